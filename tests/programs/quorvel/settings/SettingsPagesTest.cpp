// The settings dialog's Icons, Atmosphere, Design, Snapshot, Multimonitor and Language pages
// driven by their controls' messages: what they preview, store at once, store on OK and give
// back on Cancel. The open dialog, the colour dialog, message boxes and the beep are answered
// through their seams; the Windows version through the version record; the monitors are the
// tests' supplied two.
#include "SettingsDialogFixture.h"

#include "NetworkTestSupport.h"
#include "SuppliedMonitors.h"

#include "platform/OSVersion.h"

#include <algorithm>
#include <set>

namespace {

// Answers for the open dialog, taken from the front. An empty queue means that the user cancelled.
std::deque<std::wstring> openAnswers;
int openDialogs = 0;

BOOL WINAPI answerOpen(OPENFILENAMEW* request)
{
    // Cancelled dialogs are counted too; that is how a test sees that a click asked for a file
    // although nothing changed.
    ++openDialogs;
    if (openAnswers.empty())
        return FALSE;
    wcsncpy(request->lpstrFile, openAnswers.front().c_str(), request->nMaxFile - 1);
    openAnswers.pop_front();
    return TRUE;
}

std::vector<std::wstring> openedFolders;

HINSTANCE WINAPI recordFolder(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    // The path is copied, since the caller's buffer need not outlive the call; a null path is
    // recorded as an empty one.
    openedFolders.push_back(file ? file : L"");
    // ShellExecuteW reports success by a value above 32, so 33 is the smallest that tells the page
    // the folder was opened.
    return reinterpret_cast<HINSTANCE>(33);
}

// The monitor hook takes no arguments, so each choice of supplyMonitors needs a function of its
// own.
void suppliedMonitors()
{
    supplyMonitors(false);
}

void oneMonitor()
{
    supplyMonitors(true);
}

// Explorer's list of hidden desktop icons, with one value for each icon named by its class id: 1
// hides the icon and 0 shows it. A checked box in the dialog therefore goes with a 0 here.
const wchar_t hideKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";
const wchar_t computerValue[] = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// The Explorer value of the computer icon under HKEY_CURRENT_USER; -1 when it is missing.
int hiddenComputer()
{
    // The result -1 cannot be mistaken for shown (0) or hidden (1). Asking for a DWORD makes a
    // value of another type count as missing.
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, hideKey, computerValue, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return int(value);
}

void setHiddenComputer(DWORD value)
{
    // RegSetKeyValueW creates the key when it is not there, which matters because the fixture's
    // SetUp has just deleted it.
    RegSetKeyValueW(HKEY_CURRENT_USER, hideKey, computerValue, REG_DWORD, &value, sizeof value);
}

// 520 bytes of UTF-16: the text, zero-filled.
std::vector<uint8_t> text520(const std::wstring& text)
{
    // 520 bytes hold 260 UTF-16 units. At most 259 are copied, low byte first, so the last unit
    // stays zero and the text is always terminated. L"14" gives 31 00 34 00 and 516 zeros.
    std::vector<uint8_t> bytes(520, 0);
    for (size_t i = 0; i < text.size() && i < 259; ++i) {
        bytes[2 * i] = uint8_t(text[i]);
        bytes[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return bytes;
}

// "Display Device": 32 bytes of UTF-16, zero-filled.
std::vector<uint8_t> deviceValue(const std::wstring& text)
{
    // Cutting to 32 bytes leaves 16 units. "Multimonitor" has 12 letters, which makes 24 bytes of
    // text and 8 of zeros.
    std::vector<uint8_t> bytes = text520(text);
    bytes.resize(32);
    return bytes;
}

// A 2 x 2 24-bit bitmap of one colour.
std::vector<uint8_t> solidBitmap(uint8_t blue, uint8_t green, uint8_t red)
{
    // The two headers take 14 + 40 = 54 bytes, which is the offset of the pixels. Two rows of 8
    // bytes follow, so the image size is 16 and the file size 70.
    std::vector<uint8_t> bytes = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                  0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            bytes.insert(bytes.end(), {blue, green, red});
        // Bitmap rows end on a multiple of 4 bytes: two pixels take 6 bytes, so 2 bytes of padding
        // bring the row to 8.
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

// Returns a copy of the preview's pixels, so that a test can keep the state before a click and
// compare it afterwards. The result is empty when the surface has no preview yet.
std::vector<uint8_t> previewPixels(int surface)
{
    DialogTools::Bitmap* preview = surfacePreview(surface);
    if (!preview)
        return {};
    // Rounds the row up to a multiple of 4 bytes: 41 pixels of 24 bits take 123 bytes and become
    // 124. The height is taken without its sign because a bitmap stored from the top down has a
    // negative one.
    const int rowBytes = ((preview->info.biWidth * preview->info.biBitCount / 8) + 3) & ~3;
    return std::vector<uint8_t>(preview->pixels, preview->pixels + rowBytes * abs(preview->info.biHeight));
}

} // namespace

// Adds the hooks for files, folders, monitors and the Windows version to the dialog fixture. The
// hooks and their records are global, so SetUp empties the records and TearDown puts the functions
// back; otherwise one test's answers would reach the next.
class SettingsPagesTest : public SettingsDialogTest
{
protected:
    // Page numbers as page() and item() take them. The tests write the numbers of the other pages
    // directly, such as 2 for lighting and 4 for selection.
    enum Tab { icons = 5, atmospherePage = 6, themes = 7, snapshots = 8, monitors = 9, languages = 10 };

    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        OSVersion& os = OSVersion::instance();
        // pinVersion writes into the shared version record, so the real one is kept here until
        // TearDown.
        savedVersion = os.info;
        DialogTools::openFileDialog = answerOpen;
        SettingsPages::openFolder = recordFolder;
        openAnswers.clear();
        openDialogs = 0;
        openedFolders.clear();
        sentDesigns.clear();
        // The hook that was set before is remembered instead of assumed, and TearDown gives back
        // exactly that one.
        previousMonitors = Quorvel::refreshMonitors;
        Quorvel::refreshMonitors = suppliedMonitors;
    }

    void TearDown() override
    {
        OSVersion::instance().info = savedVersion;
        DialogTools::openFileDialog = GetOpenFileNameW;
        SettingsPages::openFolder = ShellExecuteW;
        Quorvel::refreshMonitors = previousMonitors;
        sentDesigns.clear();
        // The base goes last, since it takes away what its own SetUp made first.
        SettingsDialogTest::TearDown();
    }

    // Changes the platform and the two version numbers and leaves the rest of the record alone.
    // Call it before open(), so that the pages are built for that version.
    static void pinVersion(DWORD major, DWORD minor)
    {
        OSVersion& os = OSVersion::instance();
        os.info.dwPlatformId = VER_PLATFORM_WIN32_NT;
        os.info.dwMajorVersion = major;
        os.info.dwMinorVersion = minor;
    }

    // Sends the notification straight to the page, with the control's handle as a real control
    // would. It neither changes the control's own state nor asks whether the control is enabled,
    // so a test can also repeat a click on a disabled button.
    static void command(int tab, int id, int code)
    {
        SendMessageW(page(tab), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(item(tab, id)));
    }
    static bool enabled(int tab, int id) { return IsWindowEnabled(item(tab, id)) != 0; }
    static int comboCount(int tab, int id) { return int(SendMessageW(item(tab, id), CB_GETCOUNT, 0, 0)); }
    static std::vector<std::wstring> comboTexts(int tab, int id)
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < comboCount(tab, id); ++i) {
            wchar_t text[256] = {};
            SendMessageW(item(tab, id), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    // The entry of that text chosen as a user would: selected, then the change notified.
    static bool pickCombo(int tab, int id, const std::wstring& text)
    {
        // Starting from -1 searches the whole list. The match must cover the whole entry but
        // ignores case.
        const LRESULT index =
            SendMessageW(item(tab, id), CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (index == CB_ERR)
            return false;
        // CB_SETCURSEL does not notify the parent, so without the command below the page would
        // never learn of the choice.
        SendMessageW(item(tab, id), CB_SETCURSEL, index, 0);
        command(tab, id, CBN_SELCHANGE);
        return true;
    }
    static std::wstring comboSelection(int tab, int id)
    {
        const LRESULT index = SendMessageW(item(tab, id), CB_GETCURSEL, 0, 0);
        // Without a selection the result is an empty string, which the test with one monitor
        // relies on.
        if (index == CB_ERR)
            return L"";
        wchar_t text[256] = {};
        SendMessageW(item(tab, id), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Returns the rows in the order in which the list shows them, so that a test can look at the
    // last one to find a new entry.
    static std::vector<std::wstring> listTexts(int tab)
    {
        std::vector<std::wstring> texts;
        HWND list = item(tab, listEntries);
        for (int i = 0; i < int(SendMessageW(list, LB_GETCOUNT, 0, 0)); ++i) {
            wchar_t text[300] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    static bool pickEntry(int tab, const std::wstring& text)
    {
        HWND list = item(tab, listEntries);
        const LRESULT index =
            SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (index == LB_ERR)
            return false;
        // Like a combo box, a list box stays silent when its selection is set by a message; the
        // page follows the selection through the notification sent next.
        SendMessageW(list, LB_SETCURSEL, index, 0);
        command(tab, listEntries, LBN_SELCHANGE);
        return true;
    }
    static void typeName(int tab, const std::wstring& name) { SetWindowTextW(item(tab, listName), name.c_str()); }
    std::wstring themesFolder() const { return settings->getThemesFolder().getText(); }

    OSVERSIONINFOEXW savedVersion;
    void (*previousMonitors)();
};

// ---- Icons

TEST_F(SettingsPagesTest, DesktopItemBoxesFollowTheWindowsVersion)
{
    // The boxes of all versions together. Each case is checked against the whole list, so a box
    // that should be absent is noticed as well as one that is missing.
    const std::vector<int> everyBox = {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032};
    // Boxes 1025 and 1028 are there in each case. Versions 6.0 and 6.1 add 1029 to 1031, and 6.0
    // alone has 1032 too. Versions 5.1 and 10.0 share the other set with 1024, 1026 and 1027, so
    // the choice is not a simple "from this version on".
    const struct { DWORD major, minor; std::set<int> present; } cases[] = {
        {6, 1, {1025, 1028, 1029, 1030, 1031}},
        {6, 0, {1025, 1028, 1029, 1030, 1031, 1032}},
        {10, 0, {1025, 1028, 1024, 1026, 1027}},
        {5, 1, {1025, 1028, 1024, 1026, 1027}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        pinVersion(c.major, c.minor);
        open();
        for (int id : everyBox)
            EXPECT_EQ(c.present.count(id) == 1, item(icons, id) != nullptr) << id;
        press(IDCANCEL);
    }
}

TEST_F(SettingsPagesTest, AnItemBoxWritesTheExplorerValueAtOnceAndCancelWritesTheOldOneBack)
{
    pinVersion(6, 1);
    // 1 means hidden, so the box starts unchecked and the click below has to write 0.
    setHiddenComputer(1);
    open();
    ASSERT_FALSE(isChecked(icons, iconsComputer));
    // The counter is read before the click, so the check holds whatever refreshes opening the
    // dialog caused.
    const int refreshes = quorvel->workspace.refreshes;
    click(icons, iconsComputer);
    EXPECT_EQ(0, hiddenComputer()) << "shown at once";
    EXPECT_EQ(refreshes + 1, quorvel->workspace.refreshes);
    press(IDCANCEL);
    EXPECT_EQ(1, hiddenComputer());

    // OK keeps what the click wrote.
    open();
    // Cancel has brought back the 1, so this click again turns hidden into shown, and this time
    // the 0 must stay.
    click(icons, iconsComputer);
    press(IDOK);
    EXPECT_EQ(0, hiddenComputer());
}

TEST_F(SettingsPagesTest, ARefillAfterASettingsChangeReadsTheItemsAgainAndKeepsEachFontOnce)
{
    setHiddenComputer(1);
    HWND dialog = open();
    const int fonts = comboCount(icons, iconsFont);
    ASSERT_GT(fonts, 0);
    // The sizes run from 6 to 20, which makes 20 - 6 + 1 = 15 entries.
    EXPECT_EQ(15, comboCount(icons, iconsFontSize));
    EXPECT_FALSE(isChecked(icons, iconsComputer));
    // Changed behind the dialog's back, as Explorer could do it. The message that follows makes
    // the pages fill themselves again.
    setHiddenComputer(0);
    SendMessageW(dialog, WM_SETTINGCHANGE, 0, 0);
    EXPECT_TRUE(isChecked(icons, iconsComputer));
    // A refill that added to the old entries instead of replacing them would give twice the fonts
    // and 30 sizes.
    EXPECT_EQ(fonts, comboCount(icons, iconsFont));
    EXPECT_EQ(15, comboCount(icons, iconsFontSize));
    const std::vector<std::wstring> names = comboTexts(icons, iconsFont);
    // A set drops duplicates, so equal sizes prove that no font name is listed twice.
    EXPECT_EQ(names.size(), std::set<std::wstring>(names.begin(), names.end()).size());
    EXPECT_EQ(L"6", comboTexts(icons, iconsFontSize).front());
    EXPECT_EQ(L"20", comboTexts(icons, iconsFontSize).back());
}

TEST_F(SettingsPagesTest, AReflectionMovedWithoutApplyIsNotStoredApplyStoresIt)
{
    settings->getCurrentTheme().setIconReflection(60);
    // The slider goes from 60 to 30 in both cases. Without Apply, OK stores the old 60 and nothing
    // beeps. With Apply it stores 30, and there are two beeps: one for the real click and one for
    // the repeated command that finds nothing to change.
    const struct { bool apply; uint32_t stored; size_t beeps; } cases[] = {{false, 60, 0}, {true, 30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apply);
        beeps.clear();
        open();
        drag(icons, iconsReflection, 30);
        // Moving the slider is what enables the button; applying disables it again.
        EXPECT_TRUE(enabled(icons, iconsApply));
        if (c.apply) {
            click(icons, iconsApply);
            EXPECT_EQ(30, Icon::Style::transparency);
            EXPECT_FALSE(enabled(icons, iconsApply));
            // Unchanged: only the sound.
            command(icons, iconsApply, BN_CLICKED);
            EXPECT_EQ(30, Icon::Style::transparency);
        }
        EXPECT_EQ(c.beeps, beeps.size());
        for (UINT beep : beeps)
            EXPECT_EQ(UINT(MB_ICONASTERISK), beep);
        press(IDOK);
        EXPECT_EQ(le32(c.stored), rawValue(L"Icon Reflection"));
        // The second case has to start from 60 as well, or its slider might begin at the value it
        // is moved to.
        settings->getCurrentTheme().setIconReflection(60);
    }
}

TEST_F(SettingsPagesTest, StyleButtonsAndSearchSetTheIconMaterialAndOkStoresIt)
{
    // Style 3 is left out because no radio click here leads to it: it is the user's own picture,
    // which the search further down selects.
    const struct { int id; int style; } radios[] = {
        {iconsMetal, 0}, {iconsWood, 1}, {iconsUltraviolet, 2}, {iconsBlackGlass, 4}};
    open();
    for (const auto& radio : radios) {
        click(icons, radio.id);
        EXPECT_EQ(radio.style, Icon::Style::number) << radio.id;
    }
    // A cancelled search changes nothing.
    command(icons, iconsSearch, BN_CLICKED);
    // The dialog did open, but the queue was empty and so it counted as cancelled. The style of
    // the last radio button, 4, must survive that.
    EXPECT_EQ(1, openDialogs);
    EXPECT_EQ(4, Icon::Style::number);
    EXPECT_TRUE(isChecked(icons, iconsBlackGlass));
    // The picture is never written to disk. Choosing it sets the style and stores the path
    // although there is no such file.
    const std::wstring picture = folder + L"\\Marble.bmp";
    openAnswers.push_back(picture);
    command(icons, iconsSearch, BN_CLICKED);
    EXPECT_EQ(3, Icon::Style::number);
    EXPECT_TRUE(isChecked(icons, iconsUserDefined));
    EXPECT_FALSE(isChecked(icons, iconsBlackGlass));
    press(IDOK);
    EXPECT_EQ(le32(3), rawValue(L"Icon Style"));
    EXPECT_EQ(text520(picture), rawValue(L"Custom Icon Style"));
}

TEST_F(SettingsPagesTest, LetteringChangesTheCaptionFontAndColourAndOkStoresThem)
{
    // Starts with an alpha of C8, so that the FF stored at the end must come from the dialog.
    settings->getCurrentTheme().setIconTextColor(0xC8FFFFFFu);
    open();
    ASSERT_TRUE(pickCombo(icons, iconsFontSize, L"14"));
    // Bold is clicked twice and italic once. Bold is therefore off again, and the two low bits of
    // the flags hold 2, the bit for italic.
    click(icons, iconsBold);
    click(icons, iconsItalic);
    click(icons, iconsBold);
    EXPECT_EQ(14, settings->font.height);
    EXPECT_EQ(2, settings->font.flags & 3);
    const std::wstring face = comboTexts(icons, iconsFont).back();
    ASSERT_TRUE(pickCombo(icons, iconsFont, face));
    EXPECT_EQ(face, std::wstring(settings->font.faceName));
    // The colour is taken also when the dialog is cancelled; OK's colour has alpha 255.
    colourAnswers.push_back({true, RGB(10, 20, 30)});
    click(icons, iconsColour);
    // RGB() puts red into the lowest byte, while the caption's colour has red above green above
    // blue: 10, 20, 30 becomes 0A141E. The mask leaves out the alpha, which is checked in the
    // stored value.
    EXPECT_EQ(0x000A141Eu, Icon::captionColour & 0xFFFFFFu);
    drag(icons, iconsTextWidth, 120);
    EXPECT_EQ(120, Icon::captionWidth);
    press(IDOK);
    EXPECT_EQ(le32(14), rawValue(L"FontSize"));
    EXPECT_EQ(le32(2), rawValue(L"FontFlags"));
    EXPECT_EQ(text520(face), rawValue(L"FontName"));
    EXPECT_EQ(le32(0xFF0A141Eu), rawValue(L"IconTextColor"));
    EXPECT_EQ(le32(120), rawValue(L"IconTextWidth"));
}

// ---- Atmosphere

TEST_F(SettingsPagesTest, APictureUnderAReadyMadeAtmosphereSwitchesTheRoomToTheUserPictures)
{
    // 2 is one of the ready-made atmospheres. They bring their own pictures, so the repeat counts
    // have no use and stay disabled.
    settings->getCurrentTheme().setAmbient(2);
    open();
    Workspace::Surface& room = quorvel->workspace.surface;
    EXPECT_EQ(nullptr, item(atmospherePage, atmosphereExtra)) << "no tenth atmosphere";
    EXPECT_TRUE(isChecked(atmospherePage, atmosphereButtons[2]));
    for (int id : surfaceRepeats)
        EXPECT_FALSE(enabled(atmospherePage, id)) << id;

    // Cancelled: nothing changes.
    click(atmospherePage, surfaceButtons[4]);
    // The click asked for a file and got none. The room, the checked button and the picture's path
    // must all be as they were.
    EXPECT_EQ(1, openDialogs);
    EXPECT_EQ(2, room.getMaterial());
    EXPECT_TRUE(isChecked(atmospherePage, atmosphereButtons[2]));
    EXPECT_TRUE(room.getFaceFile(4).isEmpty());

    const std::wstring picture = folder + L"\\Floor.bmp";
    openAnswers.push_back(picture);
    click(atmospherePage, surfaceButtons[4]);
    // Choosing a picture for a single surface moves the whole room to material 8, the one that
    // shows the user's pictures, and the button of atmosphere 2 loses its check.
    EXPECT_EQ(8, room.getMaterial());
    EXPECT_EQ(picture, std::wstring(room.getFaceFile(4).getText()));
    EXPECT_EQ(8, atmosphere(page(atmospherePage)));
    EXPECT_FALSE(isChecked(atmospherePage, atmosphereButtons[2]));
    for (int id : surfaceRepeats)
        EXPECT_TRUE(enabled(atmospherePage, id)) << id;
    drag(atmospherePage, surfaceRepeats[4], 7);
    EXPECT_EQ(7, room.getFaceTiling(4));
    drag(atmospherePage, atmosphereReflection, 44);
    EXPECT_EQ(44, room.getReflection());

    // A ready-made one again disables the counts.
    click(atmospherePage, atmosphereButtons[6]);
    EXPECT_EQ(6, room.getMaterial());
    EXPECT_FALSE(enabled(atmospherePage, surfaceRepeats[0]));
    // Going to atmosphere 6 and back to 8 loses neither the picture nor the count of the floor, so
    // OK still stores the path and the 7 set before.
    click(atmospherePage, atmosphereButtons[8]);
    press(IDOK);
    EXPECT_EQ(le32(8), rawValue(L"Ambient"));
    EXPECT_EQ(text520(picture), rawValue(Theme::pictureValues[4]));
    EXPECT_EQ(le32(7), rawValue(Theme::repeatValues[4]));
    EXPECT_EQ(le32(44), rawValue(L"Surface Reflection"));
}

TEST_F(SettingsPagesTest, CancelGivesTheRoomItsStoredMaterialPicturesAndCounts)
{
    // The values that Cancel must bring back: atmosphere 3 and a repeat count of 2 for surface 4.
    // The clicks below change them to material 8 and a count of 9.
    settings->getCurrentTheme().setAmbient(3);
    settings->getCurrentTheme().setRepeat(4, 2);
    open();
    openAnswers.push_back(folder + L"\\Floor.bmp");
    click(atmospherePage, surfaceButtons[4]);
    drag(atmospherePage, surfaceRepeats[4], 9);
    press(IDCANCEL);
    Workspace::Surface& room = quorvel->workspace.surface;
    EXPECT_EQ(3, room.getMaterial());
    EXPECT_TRUE(room.getFaceFile(4).isEmpty());
    EXPECT_EQ(2, room.getFaceTiling(4));
    // The registry must hold 3 as well, not the 8 to which the picture switched the room.
    EXPECT_EQ(le32(3), rawValue(L"Ambient"));
}

// ---- Design

TEST_F(SettingsPagesTest, NewWritesANewThemesFileAndListsIt)
{
    open();
    typeName(themes, L"Mine");
    click(themes, listNew);
    EXPECT_TRUE(boxes.empty());
    const std::wstring file = themesFolder() + L"\\Mine.tme";
    // The rest reads this file, so the test stops here when it is missing.
    ASSERT_TRUE(exists(file));
    // A new theme's values, as the tag table reads them: direction 2, metal, reflection 50.
    const std::string lines = scriptRead(L"data\\Themes\\Mine.tme");
    // Position 0 means that the text starts with the header; a match further down would not do.
    EXPECT_EQ(0u, lines.find("header 1\n")) << lines;
    // The line break in front belongs to the search. Without it "1 2" would also be found inside a
    // record such as "11 2".
    for (const char* record : {"\n1 2\n", "\n7 0\n", "\n9 50\n", "\nend 1"})
        EXPECT_NE(std::string::npos, lines.find(record)) << record << " in " << lines;
    const std::vector<std::wstring> shown = listTexts(themes);
    // A new theme goes to the end of the list and is selected, which is why its name stays in the
    // box and Remove is enabled.
    EXPECT_EQ(L"Mine", shown.back());
    EXPECT_EQ(L"Mine", text(item(themes, listName)));
    EXPECT_TRUE(enabled(themes, listRemove));
    // The current look is not taken: Save does that.
    EXPECT_NE(nullptr, settings->findTheme(String(L"Mine")));
}

TEST_F(SettingsPagesTest, NamesThatAreEmptyTakenOrNoFileNameAreRefusedWithTheirMessages)
{
    open();
    // A name with format characters is a file name like any other, and never read as a format.
    for (const wchar_t* name : {L"Mine", L"%s%n"}) {
        typeName(themes, name);
        click(themes, listNew);
    }
    EXPECT_TRUE(boxes.empty());
    // Counted after the two good names were added. Each refused name below must leave this number
    // as it is.
    const size_t files = listTexts(themes).size();
    const std::wstring taken = L"does already exist.\nPlease select a new title.";
    const std::wstring invalid = L"cannot be a file name.\nPlease select a new title.";
    // The names fall into four groups: empty, taken, not usable as a file name, and one with
    // format characters. "MINE" shows that case is ignored, and "Default" and "Sunset" that the
    // built-in names count as taken. "CON" is a device name in Windows. "%s%n" was created above,
    // so it is refused as taken and must appear in the message letter for letter.
    const struct { const wchar_t* name; std::wstring text; std::wstring caption; } cases[] = {
        {L"", L"Please enter first a title.", L"Please enter title"},
        {L"Mine", L"\"Mine\" " + taken, L"\"Mine\" does already exist"},
        {L"MINE", L"\"MINE\" " + taken, L"\"MINE\" does already exist"},
        {L"Default", L"\"Default\" " + taken, L"\"Default\" does already exist"},
        {L"Sunset", L"\"Sunset\" " + taken, L"\"Sunset\" does already exist"},
        {L"..\\..\\Evil", L"\"..\\..\\Evil\" " + invalid, L"Please select a new title"},
        {L"a/b", L"\"a/b\" " + invalid, L"Please select a new title"},
        {L"C:x", L"\"C:x\" " + invalid, L"Please select a new title"},
        {L"CON", L"\"CON\" " + invalid, L"Please select a new title"},
        {L"..", L"\"..\" " + invalid, L"Please select a new title"},
        {L"%s%n", L"\"%s%n\" " + taken, L"\"%s%n\" does already exist"}};
    for (const auto& c : cases) {
        boxes.clear();
        typeName(themes, c.name);
        click(themes, listNew);
        ASSERT_EQ(1u, boxes.size()) << std::string(c.name, c.name + wcslen(c.name));
        EXPECT_EQ(c.text, boxes[0].text);
        EXPECT_EQ(c.caption, boxes[0].caption);
        EXPECT_EQ(UINT(MB_ICONASTERISK), boxes[0].type);
        EXPECT_EQ(files, listTexts(themes).size());
    }
    // The Themes folder lies inside the data folder, so one step up from it is data and two steps
    // up is the test's own folder. "..\..\Evil" must have left a file in neither.
    EXPECT_FALSE(exists(data + L"Evil.tme"));
    EXPECT_FALSE(exists(folder + L"\\Evil.tme"));
    // The same checks guard a rename; the theme keeps its file.
    ASSERT_TRUE(pickEntry(themes, L"Mine"));
    boxes.clear();
    typeName(themes, L"Sunset");
    click(themes, listRename);
    // "Sunset" is taken, so the rename ends with one message and the file keeps its name. The next
    // name is free and moves the file.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_TRUE(exists(themesFolder() + L"\\Mine.tme"));
    typeName(themes, L"Yours");
    click(themes, listRename);
    EXPECT_TRUE(exists(themesFolder() + L"\\Yours.tme"));
    EXPECT_FALSE(exists(themesFolder() + L"\\Mine.tme"));
    const std::vector<std::wstring> after = listTexts(themes);
    // The list must show the theme once under its new name and no longer under the old one.
    EXPECT_EQ(1, std::count(after.begin(), after.end(), L"Yours"));
    EXPECT_EQ(0, std::count(after.begin(), after.end(), L"Mine"));
    EXPECT_EQ(L"Yours", text(item(themes, listName)));
}

TEST_F(SettingsPagesTest, ButtonsFollowTheSelectedThemeAndItsFileSize)
{
    // A user theme with a file of fewer than 5000 bytes, and one of 5000 bytes.
    Theme* small = Theme::fromFile(Theme::pathForName(String(L"Small")));
    // Written before the dialog opens, so that the list finds it in the folder.
    ASSERT_TRUE(small->writeFile());
    std::vector<uint8_t> large = fileBytes(small->path.getText());
    // The small theme's bytes are filled up with zeros to exactly 5000, the first size at which
    // Send is offered.
    large.resize(5000, 0);
    ASSERT_TRUE(writeFileBytes(themesFolder() + L"\\Large.tme", large));
    delete small;
    open();
    // Built-in designs can be loaded but not renamed, replaced, removed or sent. User themes allow
    // the first three as well, and sending depends on the file's size.
    const struct { const wchar_t* entry; bool rename, load, save, remove, send; } cases[] = {
        {L"Default", false, true, false, false, false},
        {L"Cold Iron", false, true, false, false, false},
        {L"Small", true, true, true, true, false},
        {L"Large", true, true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.entry, c.entry + wcslen(c.entry)));
        ASSERT_TRUE(pickEntry(themes, c.entry));
        EXPECT_EQ(c.rename, enabled(themes, listRename));
        EXPECT_EQ(c.load, enabled(themes, listLoad));
        EXPECT_EQ(c.save, enabled(themes, listSave));
        EXPECT_EQ(c.remove, enabled(themes, listRemove));
        EXPECT_EQ(c.send, enabled(themes, listSend));
        EXPECT_EQ(c.entry, text(item(themes, listName)));
    }
    // Sent once in this run: no second time.
    sentDesigns.push_back(String(L"Large"));
    // Picking the entry again makes the page work out its buttons anew, now with "Large" among the
    // designs already sent.
    ASSERT_TRUE(pickEntry(themes, L"Large"));
    EXPECT_FALSE(enabled(themes, listSend));
    // "Send current design" only while the room shows the user's pictures on all six surfaces.
    Workspace::Surface& room = quorvel->workspace.surface;
    // Each of the first two looks misses one condition: 8 with 5 pictures leaves surface 5 empty,
    // and 3 with 6 pictures has the wrong material. The third meets both.
    const struct { int material; int pictures; bool enabled; } looks[] = {{8, 5, false}, {3, 6, false}, {8, 6, true}};
    for (const auto& look : looks) {
        for (int surface = 0; surface < 6; ++surface)
            room.setFaceFile(surface, surface < look.pictures ? String(L"Z:\\p.bmp") : String());
        room.setMaterial(look.material, 1);
        // The page looks at the room on its timer. Sending the message by hand spares the test the
        // wait.
        SendMessageW(page(themes), WM_TIMER, 1, 0);
        EXPECT_EQ(look.enabled, enabled(themes, listSendCurrent)) << look.material << " " << look.pictures;
    }
    // Open folder hands the Themes folder to the shell.
    click(themes, listOpenFolder);
    EXPECT_EQ(std::vector<std::wstring>{themesFolder()}, openedFolders);
}

TEST_F(SettingsPagesTest, LoadShowsTheThemeOnTheOtherPagesAndCancelRestoresTheOneBeforeIt)
{
    // The stored theme differs from the current one in each value checked below, so that no check
    // can pass without the load.
    Theme* stored = Theme::fromFile(Theme::pathForName(String(L"Forest")));
    stored->ambient = 5;
    stored->lightingDirection = 0;
    stored->iconStyle = 1;
    stored->ambientLighting = 33;
    ASSERT_TRUE(stored->writeFile());
    delete stored;
    Theme& current = settings->getCurrentTheme();
    current.setAmbient(2);
    current.setLightingDirection(1);
    current.setIconStyle(4);
    SettingsDialog::cancel();
    // Kept to show at the end that loading a theme and cancelling leaves the registry alone.
    const auto before = rawValue(L"Ambient");

    open();
    ASSERT_TRUE(pickEntry(themes, L"Forest"));
    beeps.clear();
    click(themes, listLoad);
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, beeps);
    EXPECT_EQ(5, quorvel->workspace.surface.getMaterial());
    EXPECT_EQ(1, Icon::Style::number);
    // The dependent pages show the loaded values at once.
    EXPECT_TRUE(isChecked(atmospherePage, atmosphereButtons[5]));
    EXPECT_TRUE(isChecked(icons, iconsWood));
    // The lighting page belongs to the ones refilled: direction 0 is the button for ahead left.
    EXPECT_TRUE(isChecked(2, lightingAheadLeft));
    EXPECT_EQ(33, int(SendMessageW(item(2, lightingAmbient), TBM_GETPOS, 0, 0)));

    press(IDCANCEL);
    // Load changed what the room and the pages show. Cancel goes back to the values set at the
    // start: atmosphere 2, icon style 4 and light direction 1.
    EXPECT_EQ(2, current.ambient);
    EXPECT_EQ(2, quorvel->workspace.surface.getMaterial());
    EXPECT_EQ(4, Icon::Style::number);
    EXPECT_EQ(1, quorvel->workspace.lightMode);
    EXPECT_EQ(before, rawValue(L"Ambient"));
}

TEST_F(SettingsPagesTest, SaveStoresEveryPageAsOkDoesAndWritesTheThemeOnYesOnly)
{
    open();
    typeName(themes, L"Mine");
    click(themes, listNew);
    // The file as New wrote it. Comparing with it tells whether Save has replaced the theme.
    const std::vector<uint8_t> fresh = fileBytes(themesFolder() + L"\\Mine.tme");
    // Two changes on other pages than the one with the Save button; both must be stored with it.
    drag(2, lightingAmbient, 33);
    click(4, selectionBox);
    // No comes first, while nothing is stored yet: one question, an unchanged file and no registry
    // value. Yes then brings a second box that reports success, a changed file and the stored 33.
    const struct { int answer; bool written; } cases[] = {{IDNO, false}, {IDYES, true}};
    for (const auto& c : cases) {
        boxes.clear();
        boxAnswer = c.answer;
        click(themes, listSave);
        ASSERT_EQ(c.written ? 2u : 1u, boxes.size());
        EXPECT_EQ(L"Do you really want to replace \"Mine\" by the current settings?", boxes[0].text);
        EXPECT_EQ(L"Really replace \"Mine\" ?", boxes[0].caption);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].type);
        EXPECT_EQ(c.written, fresh != fileBytes(themesFolder() + L"\\Mine.tme"));
        EXPECT_EQ(c.written ? le32(33) : std::vector<uint8_t>{}, rawValue(L"Ambient Lighting"));
    }
    // The boxes were last cleared before the Yes round, so the first is its question and the
    // second its report.
    EXPECT_EQ(L"The changes were stored successfully in \"Mine\".", boxes[1].text);
    EXPECT_EQ(le32(1), rawValue(L"SelectionType"));
    // The theme file has to carry the new lighting too, as the record with tag 17.
    EXPECT_NE(std::string::npos, scriptRead(L"data\\Themes\\Mine.tme").find("\n17 33\n"));
    // What Save stored stays after Cancel.
    press(IDCANCEL);
    // Save makes its values the stored ones, so there is nothing older left for Cancel to return
    // to.
    EXPECT_EQ(le32(33), rawValue(L"Ambient Lighting"));
    EXPECT_EQ(33, settings->getCurrentTheme().ambientLighting);
}

TEST_F(SettingsPagesTest, RemoveMovesTheFileAwayOnYesAndUpdateRereadsTheFolder)
{
    open();
    typeName(themes, L"Mine");
    click(themes, listNew);
    const std::wstring file = themesFolder() + L"\\Mine.tme";
    // No is tried first, since the file must still be there for the Yes that follows.
    boxAnswer = IDNO;
    click(themes, listRemove);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Do you really want to remove Mine ?", boxes[0].text);
    EXPECT_TRUE(exists(file));
    boxAnswer = IDYES;
    click(themes, listRemove);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(nullptr, settings->findTheme(String(L"Mine")));
    // With "Mine" gone the three built-in designs remain.
    EXPECT_EQ(3u, listTexts(themes).size());
    // A file put there from outside shows after Update.
    Theme* outside = Theme::fromFile(Theme::pathForName(String(L"Outside")));
    // Written past the dialog, whose list does not know of it until Update reads the folder again.
    ASSERT_TRUE(outside->writeFile());
    delete outside;
    beeps.clear();
    click(themes, listUpdate);
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, beeps);
    EXPECT_EQ(L"Outside", listTexts(themes).back());
}

// ---- Snapshot

TEST_F(SettingsPagesTest, SnapshotsAreMadeLoadedWithoutOkAndForgottenWhenTheirFileGoes)
{
    open();
    // There is no snapshot yet, so nothing can be selected and loaded.
    EXPECT_FALSE(enabled(snapshots, listLoad));
    typeName(snapshots, L"Work");
    click(snapshots, listNew);
    const std::wstring file = std::wstring(settings->getSnapshotFolder().getText()) + L"\\Work.snp";
    const std::vector<uint8_t> bytes = fileBytes(file);
    // The next check reads the first four bytes, so a shorter file must stop the test here.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string("v1.0"), std::string(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(std::vector<std::wstring>{L"Work"}, listTexts(snapshots));
    EXPECT_TRUE(enabled(snapshots, listLoad));
    // The same name, an empty one or a path are refused.
    for (const wchar_t* name : {L"Work", L"", L"..\\Work"}) {
        boxes.clear();
        typeName(snapshots, name);
        click(snapshots, listNew);
        // One message for each refused name; the list checked after the loop must still have its
        // single entry.
        EXPECT_EQ(1u, boxes.size());
    }
    EXPECT_EQ(1u, listTexts(snapshots).size());

    ASSERT_TRUE(pickEntry(snapshots, L"Work"));
    // Both counters are read just before the click, so that the checks see the work of this one
    // load: one snapshot loaded and one frame drawn.
    const int loads = quorvel->workspace.snapshotLoads;
    const int frames = renders;
    beeps.clear();
    click(snapshots, listLoad);
    EXPECT_EQ(loads + 1, quorvel->workspace.snapshotLoads);
    EXPECT_EQ(frames + 1, renders);
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, beeps);
    press(IDCANCEL);
    // A snapshot takes effect with its Load button. Cancel neither undoes it nor loads anything
    // again.
    EXPECT_EQ(loads + 1, quorvel->workspace.snapshotLoads);

    open();
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    // Deleting the file alone does not change the list. Update notices that it is gone, and with
    // no entry left Remove is disabled.
    EXPECT_EQ(std::vector<std::wstring>{L"Work"}, listTexts(snapshots));
    click(snapshots, listUpdate);
    EXPECT_TRUE(listTexts(snapshots).empty());
    EXPECT_FALSE(enabled(snapshots, listRemove));
}

// A theme or snapshot file that cannot be written is reported, never announced as stored, and
// New lists nothing for it.
TEST_F(SettingsPagesTest, FilesThatCannotBeWrittenShowAnErrorAndNewListsNothing)
{
    open();
    typeName(themes, L"Mine");
    click(themes, listNew);
    typeName(snapshots, L"Work");
    click(snapshots, listNew);
    ASSERT_TRUE(boxes.empty());
    // Each folder replaced by a file: nothing can be written inside it.
    const std::wstring folders[] = {themesFolder(), settings->getSnapshotFolder().getText()};
    for (const std::wstring& folder : folders) {
        // Renaming the folder and putting a file in its place makes each write below that path
        // fail, whatever rights the user running the tests has.
        ASSERT_TRUE(MoveFileW(folder.c_str(), (folder + L".away").c_str()));
        // CREATE_NEW fails if the name is still in use, so success proves that the folder has
        // really moved.
        HANDLE file = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }
    // A row with a name tries New with it. A row without one selects the entry made at the start
    // and tries Save.
    const struct
    {
        int page, button;
        const wchar_t *name, *caption;
    } cases[] = {
        {themes, listNew, L"Blocked", L"Could not save the design"},
        {themes, listSave, nullptr, L"Could not save the design"},
        {snapshots, listNew, L"Blocked", L"Could not save the snapshot"},
        {snapshots, listSave, nullptr, L"Could not save the snapshot"},
    };
    // Save asks before it replaces a file. Without a Yes it would not get as far as writing.
    boxAnswer = IDYES;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const size_t before = listTexts(c.page).size();
        if (c.name)
            typeName(c.page, c.name);
        else
            ASSERT_TRUE(pickEntry(c.page, c.page == themes ? L"Mine" : L"Work"));
        boxes.clear();
        click(c.page, c.button);
        ASSERT_FALSE(boxes.empty());
        // The last box counts, because Save shows its question first. It has to be the error and
        // not the report of success.
        EXPECT_EQ(c.caption, boxes.back().caption);
        EXPECT_EQ(UINT(MB_ICONERROR), boxes.back().type);
        EXPECT_EQ(before, listTexts(c.page).size());
    }
    EXPECT_EQ(nullptr, settings->findTheme(String(L"Blocked")));
    EXPECT_EQ(nullptr, settings->findSnapshot(String(L"Blocked")));
    for (const std::wstring& folder : folders) {
        // The file must go before the folder can have its name back.
        EXPECT_TRUE(DeleteFileW(folder.c_str()));
        EXPECT_TRUE(MoveFileW((folder + L".away").c_str(), folder.c_str()));
    }
}

// ---- Multimonitor and Language

TEST_F(SettingsPagesTest, TheAllMonitorsEntryPickedInTheMarkedLanguageStoresTheWord)
{
    // Stored before the dialog opens, so that the list starts with this monitor selected.
    settings->setDisplayDevice(String(firstMonitor));
    open();
    EXPECT_EQ(firstMonitor, comboSelection(monitors, monitorList));
    EXPECT_EQ(L"Yes", text(item(monitors, monitorPrimary)));
    EXPECT_EQ(L"400X300", text(item(monitors, monitorSize)));

    // The texts of this language begin with the mark "#~", which makes it easy to see whether a
    // label was translated.
    ASSERT_TRUE(pickCombo(languages, languageList, L"#~German"));
    const std::vector<std::wstring> entries = comboTexts(monitors, monitorList);
    // Compared as sets, because the order of the entries does not matter here. The monitors keep
    // their names while the entry for all of them is translated.
    EXPECT_EQ((std::set<std::wstring>{firstMonitor, secondMonitor, L"#~Multimonitor"}),
              (std::set<std::wstring>{entries.begin(), entries.end()}));
    ASSERT_TRUE(pickCombo(monitors, monitorList, secondMonitor));
    EXPECT_EQ(L"#~No", text(item(monitors, monitorPrimary)));
    // A choice takes effect at once, before OK: the single monitor clears the flag and becomes the
    // current one.
    EXPECT_EQ(0, quorvel->multimonitor);
    EXPECT_STREQ(secondMonitor, quorvel->monitor.deviceName);
    ASSERT_TRUE(pickCombo(monitors, monitorList, L"#~Multimonitor"));
    // All monitors together are neither primary nor secondary, so this label is empty.
    EXPECT_EQ(L"", text(item(monitors, monitorPrimary)));
    EXPECT_EQ(1, quorvel->multimonitor);
    EXPECT_NE(std::wstring::npos, text(item(monitors, monitorDepth)).find(L" Bit"));
    press(IDOK);
    // The word is stored without the mark. If the translated entry were written, the value would
    // no longer be recognised after a change of language.
    EXPECT_EQ(deviceValue(L"Multimonitor"), rawValue(L"Display Device"));
}

TEST_F(SettingsPagesTest, WithOneMonitorAStoredMultimonitorLeavesTheListWithoutSelection)
{
    // Replaces the hook that SetUp installed and has to come before open(), which fills the list.
    // TearDown restores the original in any case.
    Quorvel::refreshMonitors = oneMonitor;
    settings->setDisplayDevice(String(L"Multimonitor"));
    open();
    // With a single monitor the list has no entry for all of them, so the stored word matches
    // nothing and no row is selected.
    EXPECT_EQ(std::vector<std::wstring>{firstMonitor}, comboTexts(monitors, monitorList));
    EXPECT_EQ(L"", comboSelection(monitors, monitorList));
    EXPECT_EQ(L"", text(item(monitors, monitorSize)));
    press(IDOK);
    // OK without a selection must leave the stored word alone, so that it is still there when a
    // second monitor returns.
    EXPECT_EQ(deviceValue(L"Multimonitor"), rawValue(L"Display Device"));
}

TEST_F(SettingsPagesTest, SwitchingTheLanguageRelabelsEverythingAndCancelReturnsToTheStoredOne)
{
    Language* language = Language::instance();
    const int english = language->findByName(L"English");
    const int german = language->findByName(L"German");
    // Puts the language into the registry first, so that Cancel has a stored one to return to.
    language->saveSelection(quorvel->getRegistryKey(), L"Language");
    // The menu must exist before the language changes, or the check of its entries would have
    // nothing to look at.
    quorvel->buildTrayMenu();
    open();
    EXPECT_EQ(L"English (English)", comboSelection(languages, languageList));
    EXPECT_EQ(31, comboCount(languages, languageList));
    ASSERT_TRUE(pickCombo(languages, languageList, L"#~German"));
    EXPECT_EQ(german, language->getCurrent());

    HWND tabs = GetDlgItem(settings->getDialog(), SettingsDialog::tabControl);
    for (int i = 0; i < SettingsDialog::pageKindCount; ++i) {
        wchar_t title[64] = {};
        TCITEMW tab = {};
        tab.mask = TCIF_TEXT;
        // The tab control copies the title into the caller's buffer, so both the buffer and its
        // length have to be set for each request.
        tab.pszText = title;
        tab.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab));
        // The title must begin with the mark. An empty or untranslated title gives npos instead of
        // 0 and fails.
        EXPECT_EQ(0u, std::wstring(title).find(L"#~")) << i;
    }
    // Labels from nine different pages, because each page has to translate its own controls.
    const struct { int tab, id; } labels[] = {
        {0, generalAutostart}, {2, lightingShadow}, {4, selectionReset}, {icons, iconsApply}, {icons, 1102},
        {atmospherePage, 1089}, {atmospherePage, 1098}, {themes, listNew}, {themes, listSendCurrent},
        {snapshots, listOpenFolder}, {monitors, 1152}, {monitors, 1150}, {languages, 1108}};
    for (const auto& label : labels)
        EXPECT_EQ(0u, text(item(label.tab, label.id)).find(L"#~")) << label.tab << " " << label.id;
    HMENU tray = quorvel->trayMenu.getMenu();
    int texts = 0;
    for (int i = 0; i < GetMenuItemCount(tray); ++i) {
        wchar_t entry[64] = {};
        // Separators have no text and are skipped.
        if (GetMenuStringW(tray, i, entry, 64, MF_BYPOSITION) > 0) {
            ++texts;
            EXPECT_EQ(0u, std::wstring(entry).find(L"#~")) << i;
        }
    }
    // Without this count an empty menu would pass the loop above unnoticed.
    EXPECT_EQ(5, texts);

    press(IDCANCEL);
    EXPECT_EQ(english, language->getCurrent());
    wchar_t first[64] = {};
    // The menu is fetched again instead of using the handle from above, which stays right even if
    // Cancel builds a new menu.
    GetMenuStringW(quorvel->trayMenu.getMenu(), 0, first, 64, MF_BYPOSITION);
    EXPECT_STREQ(L"Settings", first);
    // The registry holds the language's number and not its name, and trying out German has not
    // changed it.
    EXPECT_EQ(le32(uint32_t(english)), rawValue(L"Language"));

    // OK stores the number of the one chosen.
    open();
    ASSERT_TRUE(pickCombo(languages, languageList, L"#~German"));
    press(IDOK);
    EXPECT_EQ(le32(uint32_t(german)), rawValue(L"Language"));
}

// ---- On a device: the previews are copies of the surface's textures

TEST_F(SettingsDeviceTest, APictureChangesAllSixPreviewsAndTheTicksUserDefined)
{
    const std::wstring picture = folder + L"\\Red.bmp";
    // The parameters come in the order of the file's bytes, blue, green, red, so this is pure red.
    ASSERT_TRUE(writeFileBytes(picture, solidBitmap(0, 0, 255)));
    settings->getCurrentTheme().ambient = 0;
    DialogTools::openFileDialog = answerOpen;
    open();
    std::vector<uint8_t> before[6];
    for (int surface = 0; surface < 6; ++surface) {
        // Copies are needed, since the click below changes the previews themselves.
        before[surface] = previewPixels(surface);
        ASSERT_FALSE(before[surface].empty()) << surface;
    }
    openAnswers.push_back(picture);
    click(6, surfaceButtons[4]);
    // This test runs on the device fixture, so it puts the dialog function back itself, right
    // after the one click that needs it.
    DialogTools::openFileDialog = GetOpenFileNameW;
    EXPECT_TRUE(isChecked(6, atmosphereUserDefined));
    // One picture was chosen, yet all six previews must change, because the whole room leaves
    // atmosphere 0 for the user's pictures.
    for (int surface = 0; surface < 6; ++surface)
        EXPECT_NE(before[surface], previewPixels(surface)) << surface;
    // The floor's preview is the red picture.
    const std::vector<uint8_t> floor = previewPixels(4);
    DialogTools::Bitmap* preview = surfacePreview(4);
    ASSERT_EQ(32, preview->info.biBitCount);
    // The byte offset of the pixel in row 19 and column 20, at 4 bytes a pixel. With a width of
    // 40, for example, it is (19 * 40 + 20) * 4 = 3120.
    const size_t middle = (size_t(19) * size_t(preview->info.biWidth) + 20) * 4;
    // The bytes of a pixel are blue, green, red and a fourth, so red is two bytes further on.
    // Limits instead of exact values leave room for small changes on the way through the texture.
    EXPECT_GT(floor[middle + 2], 200) << "red";
    EXPECT_LT(floor[middle], 50) << "blue";
    press(IDCANCEL);
}
