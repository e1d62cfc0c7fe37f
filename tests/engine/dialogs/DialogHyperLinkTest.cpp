// Hyperlink controls: which addresses open, the open call, colours and hovering.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "platform/DialogHyperLink.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Exercises hyperlink controls with the shell's open call replaced, so that no browser or mail
// program starts. HyperLinkTest swaps the shared pointer HyperLink::shellExecute for
// ShellAnswer::answer and puts the old one back afterwards, and ShellAnswer's static fields record
// what a link asked for. DialogLink extends that fixture with a link bound to a control in a real
// dialog, which the tests drive with window messages. The call counter restarts for each test,
// while the recorded verb, file and show command stay until the next call.
struct ShellAnswer
{
    static int calls;
    static std::wstring verb, file;
    static int show;

    // The hook is a plain function pointer and carries no object, so the record goes into static
    // fields. A null verb or file is stored as an empty string, because a std::wstring cannot be
    // assigned from a null pointer. TRUE tells the link that the open succeeded.
    static BOOL WINAPI answer(SHELLEXECUTEINFOW* info)
    {
        ++calls;
        verb = info->lpVerb ? info->lpVerb : L"";
        file = info->lpFile ? info->lpFile : L"";
        show = info->nShow;
        return TRUE;
    }
};
int ShellAnswer::calls = 0;
std::wstring ShellAnswer::verb, ShellAnswer::file;
int ShellAnswer::show = 0;

// The overrides count without calling the base versions, so the underline and capture seen in the
// hover test do not depend on the base handlers running.
class CountingLink : public DialogTools::HyperLink
{
public:
    void onEnter() override { ++enters; }
    void onLeave() override { ++leaves; }
    int enters = 0, leaves = 0;
};

class HyperLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer is shared by all links in the process; left replaced, it would carry over
        // into later tests.
        saved = DialogTools::HyperLink::shellExecute;
        DialogTools::HyperLink::shellExecute = ShellAnswer::answer;
        ShellAnswer::calls = 0;
    }
    void TearDown() override { DialogTools::HyperLink::shellExecute = saved; }

    BOOL(WINAPI* saved)(SHELLEXECUTEINFOW*) = nullptr;
};

struct UrlCase
{
    const wchar_t* url;
    bool opens;
};

TEST_F(HyperLinkTest, OpensOnlyWebAndMailAddresses)
{
    const UrlCase cases[] = {
        {L"http://example.test/page", true},
        {L"https://example.test/", true},
        {L"HTTPS://EXAMPLE.TEST", true},
        {L"mailto:someone@example.test", true},
        {L"MailTo:someone@example.test", true},
        {L"file:///C:/windows/system32/calc.exe", false},
        {L"C:\\windows\\system32\\calc.exe", false},
        {L"\\\\server\\share\\run.exe", false},
        {L"javascript:alert(1)", false},
        {L"ftp://example.test/", false},
        {L"httpx://example.test/", false},
        {L"http:example.test", false},
        {L" http://example.test/", false},
        {L"notepad.exe", false},
        {L"", false},
    };
    for (const UrlCase& c : cases) {
        // Each case needs its own control, since a control takes one link and the address is set
        // when attaching.
        HWND control = CreateWindowExW(0, L"Static", L"link", WS_POPUP, 0, 0, 50, 10, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(DialogTools::HyperLink::isAllowedUrl(c.url), c.opens) << c.url;
        DialogTools::HyperLink link;
        // Attaching accepts any of these addresses, even the empty one; the refusal comes only
        // when the link is opened.
        ASSERT_TRUE(link.attach(c.url, control));
        // The counter runs on through the loop, so each case compares with its own start: the
        // fifth address takes it from 4 to 5, and the sixth has to leave it at 5.
        const int before = ShellAnswer::calls;
        EXPECT_EQ(link.openLink() != FALSE, c.opens) << c.url;
        EXPECT_EQ(ShellAnswer::calls - before, c.opens ? 1 : 0) << c.url;
        if (c.opens) {
            EXPECT_EQ(ShellAnswer::verb, L"open");
            // The address must arrive unchanged, upper case included: the check ignores the case
            // of the scheme but does not rewrite the text.
            EXPECT_EQ(ShellAnswer::file, c.url);
            EXPECT_EQ(ShellAnswer::show, SW_SHOWNORMAL);
        }
        // The control goes first here while the link object still lives, so the binding has to end
        // with the window and not with the object.
        DestroyWindow(control);
        EXPECT_EQ(DialogTools::HyperLink::fromControl(control), nullptr);
    }
    EXPECT_FALSE(DialogTools::HyperLink::isAllowedUrl(nullptr));
}

TEST_F(HyperLinkTest, AttachRefusesMissingAddressOrControl)
{
    DialogTools::HyperLink link;
    EXPECT_FALSE(link.attach(L"http://example.test/", nullptr));
    HWND control = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(link.attach(nullptr, control));
    // A refused attach leaves nothing half done: the link keeps no address and the control has no
    // link.
    EXPECT_EQ(link.url, nullptr);
    EXPECT_EQ(DialogTools::HyperLink::fromControl(control), nullptr);
    DestroyWindow(control);
}

TEST_F(HyperLinkTest, LinkGoneBeforeItsControlGivesTheControlBack)
{
    HWND control = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    // The window procedure before any link was attached; the same value has to be back once the
    // link is gone.
    const LONG_PTR original = GetWindowLongPtrW(control, GWLP_WNDPROC);
    {
        // This scope ends the link's life while its control still exists, the reverse of the order
        // in the address test.
        DialogTools::HyperLink link;
        ASSERT_TRUE(link.attach(L"http://example.test/", control));
        DialogTools::HyperLink other;
        EXPECT_FALSE(other.attach(L"http://other.test/", control)) << "a control takes one link";
        EXPECT_FALSE(link.attach(L"http://other.test/", control)) << "a link takes one control";
        // The refused second attach must not replace the address that the link already holds.
        EXPECT_STREQ(link.url, L"http://example.test/");
    }
    EXPECT_EQ(DialogTools::HyperLink::fromControl(control), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(control, GWLP_WNDPROC), original);
    // A space key would open the address if the control were still hooked; now it reaches only the
    // control's own procedure.
    SendMessageW(control, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(ShellAnswer::calls, 0);
    DestroyWindow(control);
}

class DialogLink : public HyperLinkTest
{
protected:
    void SetUp() override
    {
        // The base part runs first, so the shell call is already replaced when the link is
        // attached.
        HyperLinkTest::SetUp();
        initCommonControls();
        dialog.open(IDD_VALUES, nullptr, true);
        ASSERT_TRUE(IsWindow(dialog.hwnd));
        control = GetDlgItem(dialog.hwnd, IDC_LINK);
        ASSERT_TRUE(DialogTools::HyperLink::attachItem(IDC_LINK, dialog.hwnd, link, L"https://example.test/"));
    }
    void TearDown() override
    {
        // The dialog closes before the base puts the real shell call back, so nothing the link
        // does while closing can reach the shell.
        dialog.close(0);
        HyperLinkTest::TearDown();
    }

    // Asks for the colour the way a static control does before painting: the dialog gets
    // WM_CTLCOLORSTATIC with a device context, and the colour it leaves there is the answer.
    COLORREF textColour()
    {
        HDC dc = GetDC(dialog.hwnd);
        // A start value that equals neither expected colour, so a handler that sets nothing is
        // noticed.
        SetTextColor(dc, RGB(1, 1, 1));
        SendMessageW(dialog.hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        const COLORREF colour = GetTextColor(dc);
        ReleaseDC(dialog.hwnd, dc);
        return colour;
    }

    ProbeDialog dialog;
    CountingLink link;
    HWND control = nullptr;
};

TEST_F(DialogLink, SpaceKeyOpensAndTurnsTheLinkPurple)
{
    // Without SS_NOTIFY a static control is transparent to hit testing, and mouse input would go
    // to the dialog behind it.
    EXPECT_NE(GetWindowLongPtrW(control, GWL_STYLE) & SS_NOTIFY, 0);
    EXPECT_EQ(DialogTools::HyperLink::fromControl(control), &link);
    EXPECT_EQ(textColour(), RGB(0, 0, 255));

    // Another key must neither open the address nor mark the link as visited.
    SendMessageW(control, WM_KEYUP, 'A', 0);
    EXPECT_EQ(ShellAnswer::calls, 0);
    EXPECT_EQ(link.visited, 0);

    SendMessageW(control, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(ShellAnswer::calls, 1);
    EXPECT_EQ(ShellAnswer::file, L"https://example.test/");
    EXPECT_EQ(link.visited, 1);
    EXPECT_EQ(textColour(), RGB(128, 0, 128));

    // The point lies inside the control, so the button's release counts as a click; a visited link
    // still opens, which takes the count from 1 to 2.
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(ShellAnswer::calls, 2);
}

TEST_F(DialogLink, HoverUnderlinesUntilTheMouseLeaves)
{
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(link.hovering, 1);
    EXPECT_EQ(link.enters, 1);
    HFONT hovered = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW description = {};
    ASSERT_TRUE(GetObjectW(hovered, sizeof(description), &description));
    EXPECT_TRUE(description.lfUnderline);
    // The capture lets the control see mouse moves outside its own area; without it the move to
    // negative coordinates would not arrive in real use.
    EXPECT_EQ(GetCapture(), control);

    // Moving off the control lets the capture go, which ends the hover.
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(-20, -20));
    EXPECT_EQ(link.hovering, 0);
    EXPECT_EQ(link.leaves, 1);
    // The font from before the hover has to be back, not just another one without an underline.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), link.savedFont);
}

TEST_F(DialogLink, DestroyingTheDialogUnhooksTheLink)
{
    // Copied because closing clears the dialog's own handle.
    HWND window = dialog.hwnd;
    dialog.close(0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(ShellAnswer::calls, 0);
    // A second link after the first was unhooked starts afresh.
    dialog.open(IDD_VALUES, nullptr, true);
    // Declared inside the test, so this link is destroyed before TearDown closes the dialog and
    // has to let go of a living control.
    CountingLink second;
    ASSERT_TRUE(DialogTools::HyperLink::attachItem(IDC_LINK, dialog.hwnd, second, L"mailto:a@example.test"));
    // Reopening creates new windows, so the handle fetched in SetUp is stale by now.
    control = GetDlgItem(dialog.hwnd, IDC_LINK);
    SendMessageW(control, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(ShellAnswer::file, L"mailto:a@example.test");
    // The first link object still exists but is no longer bound, so the key pressed on the new
    // control must not mark it.
    EXPECT_EQ(link.visited, 0);
}

} // namespace
