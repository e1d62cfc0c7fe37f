// The web link on a placed decoration, over a scripted fake browser: which addresses are
// opened and navigated, the dialog's prefill and its preview one second after the last key,
// a new link made only by OK, and the worker's page picture and title, dropped when a
// refresh comes during a slow page, with a bounded stop when the link goes.
#include "FunctionKindsFixture.h"

#include "FakeHost.h"

#include "decorations/BaseEntityData.h"
#include "functions/URLInstance.h"
#include "resources/LinkResources.h"
#include "rooms/RoomEntityManager.h"

#include "platform/WebAddress.h"
#include "platform/WebBrowser.h"
#include "render/TextureLevelLock.h"
#include "scene/SubEntity.h"

#include <exdisp.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Places links in a test room, runs them against a fake browser control and checks what reached
// the shell, the browser, the dialog and the frame's texture. The fixture swaps the link's static
// hooks (browser maker, clock, clipboard) and the shell call for functions that work on globals,
// and puts them back at the end. place() builds a link from a stored record, settle() runs its
// frames in real time until the worker is done, and tick() and type() drive the dialog by messages
// at a clock the tests set by hand. The tests then read fakeLog for what the browser was asked and
// the link for its picture and title.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::URL LinkDefinition;
typedef LinkDefinition::Instance Link;

// Each address handed to the shell, in order of the calls; a repeated address appears twice.
std::vector<std::wstring> opened;
// Takes the place of the shell's open call and starts nothing. ShellExecute reports success by a
// value above 32, so 42 makes the caller see a successful open.
HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    opened.push_back(file ? file : L"");
    return reinterpret_cast<HINSTANCE>(42);
}

// Milliseconds returned by testClock(). They move only when a test assigns them, so the dialog's
// one second wait is tested without waiting.
DWORD now = 0;
DWORD testClock()
{
    return now;
}

std::wstring clipboard;
String testClipboard()
{
    return String(clipboard.c_str());
}

// Link::makeBrowser is a plain function pointer and can carry no state, so the fake's behaviour is
// set through the globals fakeLog and FakeHost.
WebBrowser* fakeBrowser()
{
    return new WebBrowser(FakeHost::init, FakeHost::getControl);
}

class WebLinks : public FunctionKindsTest
{
protected:
    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        // The base may skip the test. Returning here leaves savedMake null, which tells TearDown
        // that no hook was replaced.
        if (IsSkipped())
            return;
        FakeHost::reset();
        // The fixture keeps this control for the whole test; TearDown releases it after the links
        // are gone.
        FakeHost::hostedControl = fakeBrowserControl();
        fakeLog.withView = 1;
        fakeLog.withDocument = 1;
        // Pages count as loaded at once. A test of a slow page sets READYSTATE_LOADING before it
        // calls place(), because the link may start loading as soon as it stands.
        fakeLog.readyState = READYSTATE_COMPLETE;
        fakeLog.drawColor = RGB(200, 40, 30);
        wcscpy(fakeLog.title, L"Front page");
        savedOpen = WinShell::shellExecute;
        WinShell::shellExecute = recordOpen;
        savedMake = Link::makeBrowser;
        savedClock = Link::clock;
        savedClipboard = Link::clipboardText;
        Link::makeBrowser = fakeBrowser;
        Link::clock = testClock;
        Link::clipboardText = testClipboard;
        opened.clear();
        clipboard.clear();
        // The times the tests set later, 11000 to 32000, all lie after this start.
        now = 10000;
        // New links are made in the room's view.
        roomHost->view = view;
        source = testPackage(L"TestLink");
        ASSERT_NE(nullptr, source->getFunctions().getDefinition(F::URL));
    }
    void TearDown() override
    {
        // Null after a skipped SetUp: there is then nothing to restore and no control to release.
        if (savedMake) {
            // The links go first, so that their workers have stopped before the hooks change back
            // and the fake control is released.
            room->getEntityManager()->clear();
            WinShell::shellExecute = savedOpen;
            Link::makeBrowser = savedMake;
            Link::clock = savedClock;
            Link::clipboardText = savedClipboard;
            FakeHost::hostedControl->Release();
            FakeHost::hostedControl = nullptr;
        }
        FunctionKindsTest::TearDown();
    }

    LinkDefinition& definition()
    {
        return *static_cast<LinkDefinition*>(source->getFunctions().getDefinition(F::URL));
    }
    // A link standing in the room, from a stored record with that address (none: no record).
    Link* place(const wchar_t* address)
    {
        BaseEntityData record;
        record.matrix.m43 = 3.0f;
        // A null address is stored as an empty text; the record is passed to the decoration in
        // both cases.
        record.text = address ? address : L"";
        record.text2 = L"Stored title";
        Decoration* made = new Decoration(view, room, source, nullptr, &record, 4, false, true, nullptr);
        // Once in the room's list the decoration goes with the room's clear(), which TearDown
        // calls.
        room->getEntityManager()->getEntities().append(made);
        return Link::of(made);
    }
    // Runs the link's frames until its worker ended and its picture (if any) was taken.
    static bool settle(Link* link, DWORD most = 8000)
    {
        // Real time, not the test clock: the worker runs on its own thread while `now` stands
        // still. The unsigned difference stays right when the tick count wraps.
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < most) {
            // The frame comes before the question, so a result that is ready is taken over before
            // the link is asked whether it can idle.
            link->update();
            if (link->canIdle())
                return true;
            Sleep(10);
        }
        return false;
    }
    // The texel in the middle of the frame's texture as 0xRRGGBB.
    static uint32_t middleOf(const StructTexture& texture)
    {
        TextureLevelLock locked(texture.getD3DTexture(), 0, D3DLOCK_READONLY);
        // A failed lock gives a colour that no test expects, so the comparison fails instead of
        // reading through a bad pointer.
        if (!locked.isLocked())
            return 0x010203u;
        const uint8_t* p = locked.texel(64, 64);
        // The bytes lie in the order blue, green, red: 30, 40, 200 become 0xC8281E.
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Searches the room for the decoration that carries this link and returns the sub-entity of
    // its mesh 5, or null if the link or that mesh is not found.
    static EntityManager::SubEntity* frameOf(Link* link, Room* in)
    {
        for (SCList<BaseEntity>::Node* n = in->getEntityManager()->getEntities().getHead(); n; n = n->next)
            if (Link::of(static_cast<Decoration*>(n->element)) == link)
                if (Decoration::Mesh* entry = static_cast<Decoration*>(n->element)->findMesh(5))
                    return entry->subEntity;
        return nullptr;
    }
    // A tick of the dialog's preview timer at the test clock's time.
    static void tick(Link* link, DWORD at)
    {
        // The time is set first, because SendMessage runs the dialog's handler before it returns
        // and the handler reads the clock.
        now = at;
        SendMessageW(link->hwnd, WM_TIMER, 0, 0);
    }
    // Empties the field and sends the text key by key. All keys carry the time `at`, so the
    // preview's wait counts from there.
    static void type(Link* link, const wchar_t* text, DWORD at)
    {
        now = at;
        HWND edit = GetDlgItem(link->hwnd, IDC_LINK_ADDRESS);
        SetWindowTextW(edit, L"");
        for (const wchar_t* c = text; *c; ++c)
            SendMessageW(edit, WM_CHAR, *c, 0);
    }

    DecoManager::Package* source = nullptr;
    HINSTANCE(WINAPI* savedOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
    WebBrowser* (*savedMake)() = nullptr;
    DWORD (*savedClock)() = nullptr;
    String (*savedClipboard)() = nullptr;
};

} // namespace

TEST(WebLinkAddresses, OnlyWebAddressesAreOpenedAndWwwGetsTheScheme)
{
    const struct
    {
        const wchar_t* typed;
        const wchar_t* web;
    } cases[] = {
        {L"http://pages.test/a", L"http://pages.test/a"},
        {L"HTTPS://pages.test/", L"HTTPS://pages.test/"},
        {L"www.x.org", L"http://www.x.org"},
        {L"see www.x.org", L""},
        {L"javascript:x", L""},
        {L"file:///C:/", L""},
        {L"C:\\x.exe", L""},
        {L"\\\\server\\share", L""},
        {L"http://", L""},
        {L"http://a b/", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.web, Link::webAddress(String(c.typed)).getText()) << std::wstring(c.typed).c_str();
}

TEST(WebLinkAddresses, TheClipboardPrefillsTheAddressOfANewLink)
{
    const struct
    {
        const wchar_t* clipboard;
        const wchar_t* prefill;
    } cases[] = {
        {L"see www.x.org", L"see www.x.org"},
        {L"http://a/", L"http://a/"},
        {L"ftp://x", L"http://"},
        {L"https://a/", L"http://"},
        {L"", L"http://"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.prefill, Link::prefill(String(c.clipboard)).getText());
}

TEST_F(WebLinks, AClickAndOpenOpenOnlyWebAddresses)
{
    const struct
    {
        const wchar_t* address;
        const wchar_t* opened;
    } cases[] = {
        {L"http://pages.test/a", L"http://pages.test/a"},
        {L"www.x.org", L"http://www.x.org"},
        {L"javascript:x", nullptr},
        {L"file:///C:/", nullptr},
        {L"C:\\x.exe", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.address).c_str());
        Link* link = place(c.address);
        ASSERT_NE(nullptr, link);
        opened.clear();
        // The click counts as handled for a refused address too; only the list of opened addresses
        // tells the cases apart.
        EXPECT_TRUE(link->onClick(nullptr, shownBy));
        link->onCommand(Link::commandOpen, shownBy);
        if (c.opened)
            EXPECT_EQ(std::vector<std::wstring>(2, c.opened), opened);
        else
            EXPECT_TRUE(opened.empty());
        ASSERT_TRUE(settle(link));
    }
    // Refused addresses start no page either.
    EXPECT_EQ(2, fakeLog.navigateCalls);
}

TEST_F(WebLinks, ThePreviewLoadsOneSecondAfterTheLastKeyAndFillsTheTitle)
{
    Link* link = place(L"http://pages.test/old");
    ASSERT_NE(nullptr, link);
    // The old page has to finish first, or its navigation could be counted as the preview's.
    ASSERT_TRUE(settle(link));
    link->onCommand(Link::commandChangeURL, shownBy);
    ASSERT_NE(nullptr, link->hwnd);
    EXPECT_EQ(std::wstring(L"Edit web link"), textOf(link->hwnd));
    EXPECT_EQ(std::wstring(L"http://pages.test/old"), textOf(item(link->hwnd, IDC_LINK_ADDRESS)));
    EXPECT_FALSE(IsWindowEnabled(item(link->hwnd, IDOK)));
    const int before = fakeLog.navigateCalls;
    wcscpy(fakeLog.title, L"New page");
    type(link, L"http://pages.test/new", 20000);
    tick(link, 20500);
    // A further key at 20900 restarts the wait: the page is due at 21900, not at 21000. The tick
    // at 21800 must therefore do nothing and the one at 21950 must load.
    now = 20900;
    SendMessageW(GetDlgItem(link->hwnd, IDC_LINK_ADDRESS), WM_CHAR, L'x', 0);
    tick(link, 21800);
    EXPECT_EQ(before, fakeLog.navigateCalls) << "900 ms after the last key";
    tick(link, 21950);
    EXPECT_EQ(before + 1, fakeLog.navigateCalls) << "1050 ms after the last key";
    // The late x was added to the typed address, so the preview takes the field's text at the time
    // of loading.
    EXPECT_STREQ(L"http://pages.test/newx", fakeLog.navigatedUrl);
    EXPECT_EQ(std::wstring(L"New page"), textOf(item(link->hwnd, IDC_LINK_TITLE)));
    EXPECT_TRUE(IsWindowEnabled(item(link->hwnd, IDOK)));
    tick(link, 25000);
    EXPECT_EQ(before + 1, fakeLog.navigateCalls) << "once per text";
    // Refused addresses enable OK but are not navigated; the bare scheme does nothing.
    for (const wchar_t* refused : {L"javascript:x", L"file:///C:/", L"C:\\x.exe", L"http://"}) {
        // The tick comes 1500 ms after the keys, well past the wait, so an unchanged count is due
        // to the address and not to the time.
        type(link, refused, 30000);
        tick(link, 31500);
    }
    EXPECT_EQ(before + 1, fakeLog.navigateCalls);
    SendMessageW(link->hwnd, WM_COMMAND, IDCANCEL, 0);
    // Cancel alone does not end the dialog; its window is gone after the next timer message, so
    // hwnd is checked only then.
    tick(link, 32000);
    EXPECT_EQ(nullptr, link->hwnd);
    EXPECT_STREQ(L"http://pages.test/old", link->getAddress().getText()) << "Cancel changes nothing";
}

TEST_F(WebLinks, ANewLinkIsMadeOnlyByOkWithTheTypedAddressAndTitle)
{
    const int before = *room->getEntityManager()->getEntities().getCountRef();
    clipboard = L"ftp://x";
    Link* asking = Link::placeNew(definition(), room);
    ASSERT_NE(nullptr, asking);
    EXPECT_EQ(std::wstring(L"New web link"), textOf(asking->hwnd));
    EXPECT_EQ(std::wstring(L"http://"), textOf(item(asking->hwnd, IDC_LINK_ADDRESS)));
    SendMessageW(asking->hwnd, WM_COMMAND, IDCANCEL, 0);
    // This tick also removes the first dialog. The next one has the same title, and FindWindowW
    // below must not find the old one.
    tick(asking, 11000);
    EXPECT_EQ(before, *room->getEntityManager()->getEntities().getCountRef()) << "Cancel makes no decoration";

    // Through the room, as the menu places a package.
    clipboard = L"see www.x.org";
    // Null, because the dialog is only open at this point; the decoration is made after OK.
    EXPECT_EQ(nullptr, room->getEntityManager()->addDecoration(source, false, true, nullptr, 5));
    HWND dialog = FindWindowW(nullptr, L"New web link");
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(std::wstring(L"see www.x.org"), textOf(item(dialog, IDC_LINK_ADDRESS)));
    SetWindowTextW(item(dialog, IDC_LINK_ADDRESS), L"http://pages.test/made");
    SetWindowTextW(item(dialog, IDC_LINK_TITLE), L"Made 100%");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // OK hides the dialog at once, and the timer message that follows destroys it.
    EXPECT_FALSE(IsWindowVisible(dialog));
    now = 12000;
    SendMessageW(dialog, WM_TIMER, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    ASSERT_EQ(before + 1, *room->getEntityManager()->getEntities().getCountRef());
    Link* made = Link::of(static_cast<Decoration*>(room->getEntityManager()->getEntities().getTail()->element));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ(L"http://pages.test/made", made->getAddress().getText());
    EXPECT_STREQ(L"Made 100%", made->getTitle().getText());
    ASSERT_TRUE(settle(made));
    BaseEntityData stored;
    made->writeData(stored);
    EXPECT_STREQ(L"http://pages.test/made", stored.text.getText());
    // The typed "Made 100%" holds until the page has loaded; then the page's own title replaces it
    // in what is stored.
    EXPECT_STREQ(L"Front page", stored.text2.getText()) << "the page's title came with its picture";
}

// The menu's packages are listed with their headers only: the room reads the whole package
// before it asks whether a dialog places it, so a listed link still asks for its address.
TEST_F(WebLinks, AListedPackageReadOnlyToItsHeaderStillAsksForTheAddress)
{
    const String path = String((folder.getPath() + L"\\").c_str()).concatText(L"ListedLink.dec");
    ASSERT_TRUE(FunctionPackages::writeFile(String(L"TestLink"), path));
    // The test owns this package and frees it on return. Cancel leaves no decoration in the room
    // that could still refer to it.
    std::unique_ptr<DecoManager::Package> listed(new DecoManager::Package(path));
    ASSERT_EQ(nullptr, listed->getFunctions().getDefinition(F::URL)) << "the header alone names no function";
    const int before = *room->getEntityManager()->getEntities().getCountRef();
    EXPECT_EQ(nullptr, room->getEntityManager()->addDecoration(listed.get(), false, true, nullptr, 5))
        << "the link was placed without its dialog";
    HWND dialog = FindWindowW(nullptr, L"New web link");
    ASSERT_NE(nullptr, dialog) << "no address dialog";
    EXPECT_EQ(before, *room->getEntityManager()->getEntities().getCountRef()) << "a link before OK";
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    now = 12000;
    SendMessageW(dialog, WM_TIMER, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(before, *room->getEntityManager()->getEntities().getCountRef()) << "Cancel makes no decoration";
}

TEST_F(WebLinks, ThePagePictureAndTitleReachTheFrame)
{
    Link* link = place(L"http://pages.test/a");
    ASSERT_NE(nullptr, link);
    EntityManager::SubEntity* onFrame = frameOf(link, room);
    ASSERT_NE(nullptr, onFrame);
    ASSERT_TRUE(settle(link));
    EXPECT_STREQ(L"http://pages.test/a", fakeLog.navigatedUrl);
    EXPECT_EQ(65, fakeLog.zoomValue);
    EXPECT_STREQ(L"Front page", link->getTitle().getText());
    ASSERT_FALSE(link->getPicture().isEmpty());
    // The frame's material holds the link's own texture, not a copy of it.
    EXPECT_EQ(link->getPicture().getD3DTexture(), onFrame->material.textures[0].getD3DTexture());
    const D3DSURFACE_DESC level = link->getPicture().getLevelDesc(0);
    EXPECT_EQ(128u, level.Width);
    EXPECT_EQ(128u, level.Height);
    EXPECT_EQ(0xC8281Eu, middleOf(link->getPicture()));
    // In a drawn frame the board's middle shows the page's colour.
    Decoration* decoration = static_cast<Decoration*>(room->getEntityManager()->getEntities().getTail()->element);
    OffscreenTarget target(view, side, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(frame(target, decoration, false));
    // The decoration stands at z = 3, so the point lies just in front of it. The target was
    // cleared to black, so the red can only come from the drawn board.
    const uint32_t shown = target.pixelAt(vec3d(0.0f, 0.0f, 3.0f - 0.05f));
    EXPECT_GT(int(shown >> 16 & 0xFF), 100) << std::hex << shown;
    EXPECT_LT(int(shown >> 8 & 0xFF), 60) << std::hex << shown;
}

TEST_F(WebLinks, ARefreshDuringASlowPageDropsItsPicture)
{
    fakeLog.readyState = READYSTATE_LOADING;
    Link* link = place(L"http://pages.test/slow");
    ASSERT_NE(nullptr, link);
    // Gives the worker time to begin the first page, so that the refresh meets a load in progress.
    Sleep(200);
    const int32_t first = link->getGeneration();
    // The page is still loading when the link is refreshed; the next one completes.
    link->refresh();
    EXPECT_EQ(first + 1, link->getGeneration());
    // The colour changes before the state, so a page seen as complete is already drawn in the new
    // one: 30, 40, 200 is 0x1E28C8.
    fakeLog.drawColor = RGB(30, 40, 200);
    fakeLog.readyState = READYSTATE_COMPLETE;
    ASSERT_TRUE(settle(link));
    ASSERT_FALSE(link->getPicture().isEmpty());
    EXPECT_EQ(0x1E28C8u, middleOf(link->getPicture())) << "only the refreshed page's picture";
}

TEST_F(WebLinks, ALinkGoingDuringAHungPageStopsItsWorkerWithinTheBound)
{
    fakeLog.readyState = READYSTATE_LOADING;
    Link* link = place(L"http://pages.test/hung");
    ASSERT_NE(nullptr, link);
    Sleep(300);
    EXPECT_TRUE(link->isWorking());
    const DWORD start = GetTickCount();
    // Clearing the room destroys the link, which waits for its worker. Less than stopWaitMs means
    // that the worker ended by itself and the wait did not run out.
    room->getEntityManager()->clear();
    const DWORD took = GetTickCount() - start;
    EXPECT_LT(took, DWORD(Link::stopWaitMs)) << "the page wait ends when the link goes";
}

TEST_F(WebLinks, TheSystemsBrowserWithoutHtmlEngineLeavesTheDialogWorking)
{
    // Puts the real browser maker back for this test; the clock and the clipboard stay the test's
    // own.
    Link::makeBrowser = savedMake;
    const DWORD start = GetTickCount();
    Link* asking = Link::placeNew(definition(), room);
    ASSERT_NE(nullptr, asking);
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_TRUE(IsWindowVisible(asking->hwnd));
    SendMessageW(asking->hwnd, WM_COMMAND, IDCANCEL, 0);
    tick(asking, 11000);
}
