// The settings dialog driven as a user would: its frame and tabs, the keyboard through the
// main loop, and what OK stores and Cancel puts back for the General, Wallpaper, Lighting,
// Insertion point and Selection pages. Message boxes, the colour dialog and the beep are
// answered through their seams; the main window is a stand-in that counts rendered frames.
#include "SettingsDialogFixture.h"

#include "render/Antialiasing.h"

#include <shlobj.h>

#include <map>

using namespace SettingsPages;

namespace {

// What the pages preview: the room's light and surface, the point, the icons' switches.
struct Live
{
    // Field order matters: now() fills this struct by position, and many neighbours are plain
    // ints, so a field moved here without moving its initialiser would compile and compare the
    // wrong things.
    uint32_t lightColour;
    int lightIntensity, lightMode;
    uint16_t angles[2];
    int shadow, corners, takenInLight;
    // The point is held twice, by TakenInPoint and by the room's surface. Both copies are taken,
    // so that a Cancel restoring just one of them fails the comparison.
    float pointX, pointY, surfaceX, surfaceY;
    int fadeIn;
    float fadeDistance;
    int dynamicPointer, arrows;
    uint32_t highlight, textHighlight;
    int selectionType;
    bool sound;

    // Copies the values out of the room, the surface, the point, the icon switches, the selection
    // and the audio object, so a snapshot stays as it was while the dialog goes on changing them.
    static Live now()
    {
        Workspace& room = quorvel->workspace;
        const TakenInPoint& point = TakenInPoint::instance();
        return {room.lightColour, room.lightIntensity, room.lightMode, {room.lightAngles[0], room.lightAngles[1]},
                room.surface.shadow, room.surface.cornerLighting, room.surface.takenInLightOn, point.point.x,
                point.point.y, room.surface.takenInPoint.x, room.surface.takenInPoint.y, Icon::fadeInFilenames,
                Icon::fadeInDistance, Icon::dynamicPointer, Icon::shortcutArrows, Icon::highlightColour,
                Icon::textHighlightColour, Workspace::Selection::getType(), Audio::instance.isActive()};
    }
};

// Compares field by field with EXPECT, so one run reports all the differences. The first argument
// is the reference: its light mode decides whether the angles are compared.
void expectSameLive(const Live& a, const Live& b)
{
    EXPECT_EQ(a.lightColour, b.lightColour);
    EXPECT_EQ(a.lightIntensity, b.lightIntensity);
    EXPECT_EQ(a.lightMode, b.lightMode);
    // The angles count only for the user's direction.
    if (a.lightMode == 3) {
        EXPECT_EQ(a.angles[0], b.angles[0]);
        EXPECT_EQ(a.angles[1], b.angles[1]);
    }
    EXPECT_EQ(a.shadow, b.shadow);
    EXPECT_EQ(a.corners, b.corners);
    EXPECT_EQ(a.takenInLight, b.takenInLight);
    EXPECT_FLOAT_EQ(a.pointX, b.pointX);
    EXPECT_FLOAT_EQ(a.pointY, b.pointY);
    EXPECT_FLOAT_EQ(a.surfaceX, b.surfaceX);
    EXPECT_FLOAT_EQ(a.surfaceY, b.surfaceY);
    EXPECT_EQ(a.fadeIn, b.fadeIn);
    EXPECT_FLOAT_EQ(a.fadeDistance, b.fadeDistance);
    EXPECT_EQ(a.dynamicPointer, b.dynamicPointer);
    EXPECT_EQ(a.arrows, b.arrows);
    EXPECT_EQ(a.highlight, b.highlight);
    EXPECT_EQ(a.textHighlight, b.textHighlight);
    EXPECT_EQ(a.selectionType, b.selectionType);
    EXPECT_EQ(a.sound, b.sound);
}

// Every value under the program's key: name -> bytes.
std::map<std::wstring, std::vector<uint8_t>> programValues()
{
    // A map keyed by name makes two snapshots comparable with one ==, whatever order the registry
    // lists the values in. Without the key the result is an empty map.
    std::map<std::wstring, std::vector<uint8_t>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Quorvel", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Length and size are in-out parameters: the call replaces them with what it found, so
        // both are set afresh for each value.
        DWORD nameLength = 256;
        std::vector<uint8_t> data(4096);
        DWORD size = DWORD(data.size());
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
            break;
        // Cuts the 4096-byte buffer to the bytes really stored, so that the comparison covers the
        // value's length as well as its content.
        data.resize(size);
        values[name] = data;
    }
    RegCloseKey(key);
    return values;
}

// Two values one after the other, x first: (20, 90) gives the four bytes of 20 followed by the
// four of 90, the form in which the insertion point is stored.
std::vector<uint8_t> pair32(int32_t x, int32_t y)
{
    std::vector<uint8_t> out = le32(uint32_t(x));
    const std::vector<uint8_t> second = le32(uint32_t(y));
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Callback for EnumThreadWindows, which passes the address of the caller's int through as count.
// "#32770" is the window class of standard dialogs; returning TRUE keeps the enumeration going.
BOOL CALLBACK countDialog(HWND window, LPARAM count)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    *reinterpret_cast<int*>(count) += std::wstring(name) == L"#32770";
    return TRUE;
}

// The shortcut in the user's Startup folder that the autostart box creates. The file name has to
// match the product name the dialog uses. Empty when the folder can't be found.
std::wstring startupLink()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, 0, folder)))
        return L"";
    return std::wstring(folder) + L"\\Quorvel.lnk";
}

} // namespace

// ---- The frame

TEST_F(SettingsDialogTest, OpeningTwiceBringsTheOneDialogBack)
{
    HWND first = open();
    ASSERT_TRUE(IsWindow(first));
    EXPECT_EQ(first, open());
    int dialogs = 0;
    // Counting the thread's top-level dialogs catches a second dialog that was made but whose
    // handle was not handed back by the settings.
    EnumThreadWindows(GetCurrentThreadId(), countDialog, reinterpret_cast<LPARAM>(&dialogs));
    EXPECT_EQ(1, dialogs);
    EXPECT_EQ(quorvel->getWindow(), GetWindow(first, GW_OWNER));
    EXPECT_EQ(L"Settings", text(first));
    HWND tabs = GetDlgItem(first, SettingsDialog::tabControl);
    const wchar_t* titles[] = {L"General", L"Wallpaper", L"Lighting", L"Insertion point", L"Selection", L"Icons",
                               L"Atmosphere", L"Design", L"Snapshot", L"Multimonitor", L"Language"};
    // Asserted before the loop, since the loop reads exactly as many tabs as the titles table has
    // entries.
    ASSERT_EQ(11, SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < 11; ++i) {
        wchar_t title[64] = {};
        TCITEMW tab = {};
        tab.mask = TCIF_TEXT;
        tab.pszText = title;
        tab.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab));
        EXPECT_STREQ(titles[i], title);
    }
    // Closing clears the handle; the next open makes a new dialog.
    press(IDCANCEL);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(nullptr, settings->getDialog());
    // This second dialog is left open; the fixture's TearDown destroys it.
    EXPECT_TRUE(IsWindow(open()));
}

// Walks the tabs with the arrow keys and counts frames per step. A frame is due when page 3, the
// insertion point, is entered or left: 2 to 3 and 3 to 4 give one each, 1 to 2 gives none. Every
// step starts from the tab the previous one reached, so the rows can't be reordered alone. The
// last step, 2 to 0, passes tab 1 on its way and still expects none.
TEST_F(SettingsDialogTest, TabsShowOnePageAndThePointPageRendersOnEnteringAndLeaving)
{
    open();
    // From each tab to the next: the frames rendered by the switch alone.
    const struct { int to; int frames; } steps[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {3, 1}, {2, 1}, {0, 0}};
    for (const auto& step : steps) {
        // The difference is taken because opening the dialog and earlier steps may have counted
        // frames already.
        const int before = renders;
        selectTab(step.to);
        EXPECT_EQ(step.frames, renders - before) << "to " << step.to;
        // Checks all pages, not just the chosen one: a page left visible beneath the new one would
        // fail here.
        for (int i = 0; i < SettingsDialog::pageKindCount; ++i)
            EXPECT_EQ(i == step.to, IsWindowVisible(page(i)) != 0) << "page " << i << " after " << step.to;
    }
}

// Sends Tab through the program's own message loop, since moving the focus is the loop's work and
// not that of the control holding it. The steps form a chain: Bloom to Sound to the dynamic
// pointer, then with Shift back to Sound and to Bloom.
TEST_F(SettingsDialogTest, TabAndShiftTabMoveTheFocusThroughThePageInTheLoop)
{
    HWND dialog = open();
    SetForegroundWindow(dialog);
    SetFocus(item(0, generalBloom));
    ASSERT_EQ(item(0, generalBloom), GetFocus());
    BYTE keys[256] = {};
    const struct { bool shift; int expected; } steps[] = {
        {false, generalSound}, {false, generalDynamicPointer}, {true, generalSound}, {true, generalBloom}};
    for (const auto& step : steps) {
        // 0x80 is the high bit that marks a key as held down. Shift is read from the thread's key
        // state, not from the Tab message, so it has to be set before the key is posted.
        keys[VK_SHIFT] = step.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        // Posted rather than sent: a sent message would go straight to the control and bypass the
        // loop under test.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        pumpUntil(2000, [&] { return GetFocus() == item(0, step.expected); });
        EXPECT_EQ(item(0, step.expected), GetFocus()) << step.expected;
    }
    // The last step holds Shift down, and the key state belongs to the thread, so it is released
    // here for the tests that follow.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

TEST_F(SettingsDialogTest, TextsComeFromTheLanguagePackAndFollowItsChange)
{
    open();
    // Page index, control id and English text. The ids without a name are static labels; -1 finds
    // the first control on the page that has this id.
    const struct { int page; int id; const wchar_t* english; } texts[] = {
        {0, generalAutostart, L"Autostart with Windows"}, {0, 1064, L"Sensitivity:"},
        {0, generalResetRecords, L"Reset"}, {1, 1053, L"Sec."}, {1, wallpaper256, L"256p"},
        {2, lightingUserDefined, L"User defined"}, {2, 1023, L"Activate:"}, {2, 1029, L"Time:"},
        {2, -1, L"Direction"}, {3, 1013, L"Illuminate"}, {4, selectionBox, L"Square"},
        {4, 1060, L"Filling surface"}};
    for (const auto& t : texts)
        EXPECT_EQ(t.english, text(item(t.page, t.id))) << t.id;
    EXPECT_EQ(L"Cancel", text(GetDlgItem(settings->getDialog(), IDCANCEL)));

    // The test build's German carries the English texts behind "#~"; template texts stay.
    Language::instance()->select(Language::instance()->findByName(L"German"));
    for (int i = 0; i < SettingsDialog::pageKindCount; ++i)
        SendMessageW(page(i), messageRelabel, 0, 0);
    // The pages are relabelled by their message above; the frame, with its own title, needs this
    // separate call.
    settings->relabelDialog();
    for (const auto& t : texts) {
        // "Reset" is expected as "#~Reset", while "256p" stays as it is because it comes from the
        // template. The set-up selects English again, so the German choice doesn't reach the next
        // test.
        const std::wstring expected = t.id == wallpaper256 ? t.english : std::wstring(L"#~") + t.english;
        const std::wstring shown = text(item(t.page, t.id));
        // "Activate:" is the marked text and its colon.
        EXPECT_EQ(expected, shown) << t.id;
    }
    EXPECT_EQ(L"#~Settings", text(settings->getDialog()));
}

// ---- OK

TEST_F(SettingsDialogTest, OkStoresWhatEachPageShows)
{
    // Changes controls on five pages, presses OK once and compares the registry with a table. The
    // order counts in places: fading is switched off before its distance is dragged, and each
    // colour answer is queued before the click that uses it up.
    open();
    // General: every switch turned from its default; the distance moved while fading is off.
    for (int id : {generalBloom, generalSound, generalDynamicPointer, generalShortcutArrows, generalThrowIntoFolder,
                   generalThumbFolders, generalThumbFiles, generalFadeIn})
        click(0, id);
    click(0, generalAutostart);
    // Kept to show that the drag leaves the live distance alone while fading is off. The trackbar
    // itself does move, and OK stores its position, 300, as the table below expects.
    const float distance = Icon::fadeInDistance;
    drag(0, generalFadeInDistance, 300);
    EXPECT_EQ(distance, Icon::fadeInDistance) << "ignored while fading is off";
    // Wallpaper.
    click(1, wallpaperActivate);
    click(1, wallpaperKeystroke);
    click(1, wallpaperExtend);
    // The text is set directly, without going through the keyboard, so it arrives whether or not
    // the field is enabled. The 42 is stored although the waiting time has just been switched off.
    SetWindowTextW(item(1, wallpaperSeconds), L"42");
    // Set in the variable because the resolution boxes are disabled and can't be clicked. OK
    // stores the value in force, 512.
    Wallpaper::maxResolution = 512;
    // Lighting.
    click(2, lightingUserDefined);
    drag(2, lightingHorizontal, 200);
    drag(2, lightingVertical, 60);
    // Queued first, as the click opens the colour dialog and takes its answer before it returns.
    colourAnswers.push_back({true, RGB(10, 20, 30)});
    click(2, lightingColour);
    drag(2, lightingAmbient, 40);
    click(2, lightingShadow);
    drag(2, lightingCorners, 30);
    // Insertion point.
    drag(3, pointHorizontal, 20);
    drag(3, pointVertical, 90);
    click(3, pointIlluminate);
    // Selection: the text colour's dialog cancelled.
    click(4, selectionBox);
    colourAnswers.push_back({true, RGB(1, 2, 3)});
    click(4, selectionIconSurface);
    colourAnswers.push_back({false, 0});
    click(4, selectionIconText);
    colourAnswers.push_back({true, RGB(4, 5, 6)});
    click(4, selectionFill);
    colourAnswers.push_back({true, RGB(7, 8, 9)});
    click(4, selectionBorder);
    // One from the lighting page and four from the selection page, the cancelled one included.
    // Another count would mean that the queued answers went to the wrong buttons.
    EXPECT_EQ(5, colourDialogs);

    press(IDOK);
    EXPECT_EQ(nullptr, settings->getDialog());
    // The expected bytes of each value. The light's angles share one number, horizontal in the low
    // word and vertical in the high: 200 and 60 give 0x003C00C8. Colours are stored as alpha, red,
    // green, blue, so RGB(10, 20, 30) becomes 0xFF0A141E. The icon surface gets alpha 0x68 with
    // the chosen colour, and the cancelled text colour keeps its default.
    const struct { const wchar_t* name; std::vector<uint8_t> bytes; } stored[] = {
        {L"Antialiasing", le32(0)}, {L"Bloom", le32(0)}, {L"Sound", le32(0)}, {L"ShowNewVersion", le32(1)},
        {L"DynMousePointer", le32(0)}, {L"ShowShortcutIconArrows", le32(0)}, {L"ThrowIntoFolder", le32(0)},
        {L"ThumbFolder", le32(0)}, {L"ThumbFile", le32(0)}, {L"FadeInFilenames", le32(0)},
        {L"FadeInFilenamesDist", le32(300)},
        {L"Wallpaper Waiting Time", le32(42)}, {L"Activate Wallpaper Waiting Time", le32(0)},
        {L"Wallpaper Keystroke", le32(1)}, {L"WallpaperMaxRes", le32(512)}, {L"WallpaperMaxSizeExtend", le32(1)},
        {L"Lighting Direction", le32(3)}, {L"User Lighting Direction", le32(200u | 60u << 16)},
        {L"Lighting Color", le32(0xFF0A141Eu)}, {L"Ambient Lighting", le32(40)}, {L"Shadow", le32(0)},
        {L"RoomCornerLighting", le32(30)}, {L"DayNightCycle", le32(0)},
        {L"TakenInPoint", pair32(20, 90)}, {L"TakenInPoint Illumination", le32(1)},
        {L"SelectionType", le32(1)}, {L"IconSelColor", le32(0x68010203u)}, {L"IconTextSelColor", le32(0xD7316AC5u)},
        {L"LariatFillColor", le32(0xFF040506u)}, {L"LariatBorderColor", le32(0xFF070809u)}};
    for (const auto& value : stored) {
        DWORD type = 0;
        EXPECT_EQ(value.bytes, rawValue(value.name, &type)) << std::string(value.name, value.name + wcslen(value.name));
        EXPECT_EQ(DWORD(REG_BINARY), type);
    }
    // Autostart leaves two traces, a registry entry and a shortcut file, and both must be there.
    // TearDown removes both, so that a test run leaves no autostart behind.
    EXPECT_TRUE(WinShell::isAutostart(HKEY_CURRENT_USER, Quorvel::getProductName()));
    EXPECT_TRUE(exists(startupLink()));
}

TEST_F(SettingsDialogTest, WaitingTimeIsStoredAsTypedAndTheArrowsStopAtTheEnds)
{
    // Typed text is not limited: 0 and 1500 are stored as they stand. The arrows keep to 1 to 999:
    // from 998 three steps up end at 999, from 2 three steps down end at 1, and from 500 one step
    // gives 501.
    const struct { const wchar_t* typed; int code; int steps; int32_t stored; int beepsOnArrows; } cases[] = {
        {L"0", 0, 0, 0, 0},           {L"1500", 0, 0, 1500, 0},      {L"998", SB_LINEUP, 3, 999, 2},
        {L"2", SB_LINEDOWN, 3, 1, 2}, {L"500", SB_LINEUP, 1, 501, 0}};
    for (const auto& c : cases) {
        open();
        SetWindowTextW(item(1, wallpaperSeconds), c.typed);
        // The message a scroll bar sends its parent for an arrow click, with the control's handle
        // in lParam so that the page can tell which bar it was.
        for (int i = 0; i < c.steps; ++i)
            SendMessageW(page(1), WM_VSCROLL, MAKEWPARAM(c.code, 0),
                         reinterpret_cast<LPARAM>(item(1, wallpaperScroll)));
        press(IDOK);
        EXPECT_EQ(le32(uint32_t(c.stored)), rawValue(L"Wallpaper Waiting Time"))
            << std::string(c.typed, c.typed + wcslen(c.typed));
    }
}

TEST_F(SettingsDialogTest, WallpaperPageShowsTheStoredValuesWithItsFixedControlsDisabled)
{
    // A resolution of 1024 matches neither box, so both stay unticked. The activation value
    // decides whether the seconds field and its arrows are enabled.
    const struct { int32_t maxRes; bool ticked256, ticked512; int32_t activate; } cases[] = {
        {256, true, false, 1}, {512, false, true, 0}, {1024, false, false, 1}};
    for (const auto& c : cases) {
        // Set before opening, because the page takes its state from the settings when the dialog
        // is made.
        settings->setWallpaperMaxRes(c.maxRes);
        settings->setActivateWallpaperWaitingTime(c.activate);
        open();
        EXPECT_EQ(c.ticked256, isChecked(1, wallpaper256)) << c.maxRes;
        EXPECT_EQ(c.ticked512, isChecked(1, wallpaper512)) << c.maxRes;
        for (int id : {wallpaper256, wallpaper512, wallpaperNew})
            EXPECT_FALSE(IsWindowEnabled(item(1, id))) << id;
        EXPECT_EQ(c.activate != 0, IsWindowEnabled(item(1, wallpaperSeconds)) != 0);
        EXPECT_EQ(c.activate != 0, IsWindowEnabled(item(1, wallpaperScroll)) != 0);
        // Closes the dialog so that the next round gets a new one; opening again over an open
        // dialog would bring back the same pages with the old values.
        press(IDCANCEL);
    }
}

// ---- Cancel

TEST_F(SettingsDialogTest, CancelPutsBackEveryPreviewAndKeepsTheRegistry)
{
    // Everything stored once, so that the registry holds every value before the dialog opens.
    SettingsDialog::cancel();
    // Taken after the values were stored once, so a value missing beforehand can't show up later
    // as a false difference.
    const auto valuesBefore = programValues();
    const Live before = Live::now();
    // The slider percentages are compared apart from Live, which holds just the coordinates worked
    // out from them.
    const int pointBefore[2] = {TakenInPoint::instance().percent[0], TakenInPoint::instance().percent[1]};

    open();
    for (int id : {generalBloom, generalSound, generalDynamicPointer, generalShortcutArrows, generalFadeIn})
        click(0, id);
    // Turns fading back on after the loop turned it off. With it off the next drag would leave the
    // live distance alone, and the check that it changed would fail.
    click(0, generalFadeIn);
    drag(0, generalFadeInDistance, 350);
    click(2, lightingUserDefined);
    drag(2, lightingHorizontal, 300);
    drag(2, lightingVertical, 80);
    colourAnswers.push_back({true, RGB(200, 10, 10)});
    click(2, lightingColour);
    drag(2, lightingAmbient, 90);
    click(2, lightingShadow);
    drag(2, lightingCorners, 5);
    drag(3, pointHorizontal, 3);
    drag(3, pointVertical, 97);
    click(3, pointIlluminate);
    // Picks the type that is not in force (1 is the box, 0 the lasso), so that the click is a real
    // change for Cancel to undo.
    click(4, Workspace::Selection::getType() == 1 ? selectionLasso : selectionBox);
    colourAnswers.push_back({true, RGB(9, 9, 9)});
    click(4, selectionIconSurface);
    colourAnswers.push_back({true, RGB(8, 8, 8)});
    click(4, selectionIconText);
    // The previews took effect.
    const Live changed = Live::now();
    // Without these checks the comparison after Cancel would also pass if the controls had
    // previewed nothing at all.
    EXPECT_NE(before.lightColour, changed.lightColour);
    EXPECT_NE(before.lightMode, changed.lightMode);
    EXPECT_NE(before.corners, changed.corners);
    EXPECT_NE(before.pointX, changed.pointX);
    EXPECT_NE(before.highlight, changed.highlight);
    EXPECT_NE(before.fadeDistance, changed.fadeDistance);

    press(IDCANCEL);
    expectSameLive(before, Live::now());
    EXPECT_EQ(pointBefore[0], TakenInPoint::instance().percent[0]);
    EXPECT_EQ(pointBefore[1], TakenInPoint::instance().percent[1]);
    // Comparing whole maps also finds values that a preview added or removed, not just changed
    // ones.
    EXPECT_EQ(valuesBefore, programValues());
}

// ---- Lighting

TEST_F(SettingsDialogTest, PresetDirectionsDisableAndIgnoreTheAnglesUserDefinedAppliesThem)
{
    // The angles 30 and 45 differ from every slider position used below, so it shows at once which
    // of them the room has.
    settings->getCurrentTheme().setLightingDirection(0);
    settings->getCurrentTheme().setUserLightingDirection(30, 45);
    open();
    Workspace& room = quorvel->workspace;
    EXPECT_EQ(0, room.lightMode);
    EXPECT_FALSE(IsWindowEnabled(item(2, lightingHorizontal)));
    EXPECT_FALSE(IsWindowEnabled(item(2, lightingVertical)));
    // Moves the thumb and reports its release. Under a preset the slider keeps the 120, but the
    // room's angle stays at 30.
    SendMessageW(item(2, lightingHorizontal), TBM_SETPOS, TRUE, 120);
    notifyTrackbar(2, lightingHorizontal);
    drag(2, lightingVertical, 70);
    EXPECT_EQ(0, room.lightMode);
    EXPECT_EQ(30, room.lightAngles[0]);

    click(2, lightingUserDefined);
    EXPECT_EQ(3, room.lightMode);
    // Choosing the user's direction reads both sliders as they now stand, so the 120 and 70 set
    // under the preset take effect here.
    EXPECT_EQ(120, room.lightAngles[0]);
    EXPECT_EQ(70, room.lightAngles[1]);
    EXPECT_TRUE(IsWindowEnabled(item(2, lightingHorizontal)));
    const int before = renders;
    SendMessageW(item(2, lightingHorizontal), TBM_SETPOS, TRUE, 250);
    // The release notification alone is enough to apply the position, and it asks for exactly one
    // frame.
    notifyTrackbar(2, lightingHorizontal);
    EXPECT_EQ(250, room.lightAngles[0]);
    EXPECT_EQ(1, renders - before);

    click(2, lightingBehindAbove);
    EXPECT_EQ(2, room.lightMode);
    EXPECT_FALSE(IsWindowEnabled(item(2, lightingHorizontal)));
    // Nothing stored before OK.
    EXPECT_EQ(le32(0), rawValue(L"Lighting Direction"));
}

TEST_F(SettingsDialogTest, CancelledColourDialogChangesNeitherButtonNorLight)
{
    open();
    Workspace& room = quorvel->workspace;
    const uint32_t light = room.lightColour;
    // The first colour of the page's array, the one its button shows. It is compared apart from
    // the room's light because a cancelled choice must leave both alone.
    const uint32_t shown = colours(page(2))->toARGB();
    colourAnswers.push_back({false, 0});
    click(2, lightingColour);
    EXPECT_EQ(1, colourDialogs);
    EXPECT_EQ(light, room.lightColour);
    EXPECT_EQ(shown, colours(page(2))->toARGB());
    EXPECT_EQ(settings->getCurrentTheme().lightingColor, shown);
}

// The clock text has to be renewed through the message loop even while another tab is in front.
// The page is therefore left hidden and the loop is run until the text changes.
TEST_F(SettingsDialogTest, TheTimeAdvancesWhileTheLightingPageIsHidden)
{
    open();
    ASSERT_FALSE(IsWindowVisible(page(2)));
    HWND time = item(2, lightingTime);
    EXPECT_FALSE(IsWindowEnabled(time));
    EXPECT_FALSE(IsWindowEnabled(item(2, lightingDayNight)));
    // A marker no clock text can equal, so any later change proves that the page wrote the time
    // anew.
    SetWindowTextW(time, L"--");
    ASSERT_TRUE(pumpUntil(5000, [&] { return text(time) != L"--"; }));
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t expected[8];
    _snwprintf(expected, 8, L"%02d:%02d", int(now.wHour), int(now.wMinute));
    // _snwprintf adds no terminator when the text fills the buffer, so one is set by hand.
    expected[7] = 0;
    EXPECT_EQ(5u, text(time).size());
    // Just the hour is compared: the minute may turn between the page's last update and the
    // reading of the clock here.
    EXPECT_EQ(text(time).substr(0, 2), std::wstring(expected).substr(0, 2));
}

// ---- Insertion point

TEST_F(SettingsDialogTest, MovingASliderMovesThePointAtOnceWithoutALightToUpdate)
{
    open();
    Workspace& room = quorvel->workspace;
    // No device was set up, so the surface has no light for the point. The drags below must move
    // the point all the same.
    ASSERT_EQ(nullptr, room.surface.getTakenInLight());
    const int before = renders;
    drag(3, pointHorizontal, 25);
    drag(3, pointVertical, 75);
    // Floor 20 x 10 from (-10, -5), 0.5 inside the walls.
    const TakenInPoint& point = TakenInPoint::instance();
    // 25 per cent of the 19 units left is 4.75, which puts x at -4.75; 75 per cent of 9 is 6.75,
    // which puts y at 2.25.
    EXPECT_FLOAT_EQ(19.0f * 0.25f - 9.5f, point.point.x);
    EXPECT_FLOAT_EQ(9.0f * 0.75f - 4.5f, point.point.y);
    EXPECT_FLOAT_EQ(point.point.x, room.surface.takenInPoint.x);
    EXPECT_FLOAT_EQ(point.point.y, room.surface.takenInPoint.y);
    // One frame for each of the two drags.
    EXPECT_EQ(2, renders - before);
    EXPECT_TRUE(rawValue(L"TakenInPoint").empty());
}

// ---- General

TEST_F(SettingsDialogTest, GameRecordsAreResetOnlyOnYes)
{
    const struct { int answer; std::vector<uint8_t> stored; } cases[] = {{IDNO, le32(1234)}, {IDYES, le32(0)}};
    for (const auto& c : cases) {
        // Both records are written again in each round, so the Yes round starts from 1234 whatever
        // the round before it left.
        setRaw(L"GameBasketballRecord", le32(1234));
        setRaw(L"GameDazeZodaRecord", le32(1234));
        boxes.clear();
        boxAnswer = c.answer;
        open();
        click(0, generalResetRecords);
        // Asserted because the lines below read the first box.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(L"Do you really want to reset the records of all games?", boxes[0].text);
        EXPECT_EQ(L"Reset all records", boxes[0].caption);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].type);
        // Checked before Cancel is pressed: a Yes resets the records at once and does not wait for
        // OK.
        EXPECT_EQ(c.stored, rawValue(L"GameBasketballRecord")) << c.answer;
        EXPECT_EQ(c.stored, rawValue(L"GameDazeZodaRecord")) << c.answer;
        press(IDCANCEL);
    }
}

TEST_F(SettingsDialogTest, GeneralSwitchesPreviewAtOnceAndFixedBoxesStayDisabled)
{
    settings->setShowNewVersion(0);
    open();
    EXPECT_FALSE(IsWindowEnabled(item(0, generalAutoUpdate)));
    EXPECT_FALSE(isChecked(0, generalAutoUpdate));
    // Set after opening so that the preview has something to change: the click unticks the box and
    // must bring this to 0, with a single refresh of the icons' style.
    Icon::shortcutArrows = 1;
    const int refreshes = Icon::Style::refreshes;
    click(0, generalShortcutArrows);
    EXPECT_EQ(0, Icon::shortcutArrows);
    EXPECT_EQ(refreshes + 1, Icon::Style::refreshes);
    // Any value other than 1 would do; the click has to set the cursor back to 1.
    quorvel->cursorKind = 5;
    click(0, generalDynamicPointer);
    EXPECT_EQ(0, Icon::dynamicPointer);
    EXPECT_EQ(1, quorvel->cursorKind);
    // The distance follows the trackbar while fading is on.
    ASSERT_TRUE(isChecked(0, generalFadeIn));
    drag(0, generalFadeInDistance, 250);
    EXPECT_FLOAT_EQ(250.0f, Icon::fadeInDistance);
    click(0, generalFadeIn);
    EXPECT_FALSE(IsWindowEnabled(item(0, generalFadeInDistance)));
    EXPECT_EQ(0, Icon::fadeInFilenames);
    press(IDOK);
    EXPECT_EQ(le32(0), rawValue(L"ShowNewVersion"));
}

// ---- Selection

TEST_F(SettingsDialogTest, ResetRepaintsTheColoursAndBeepsWithoutTouchingTheRoom)
{
    // All four colours start away from their defaults, and the icons' live colours are given the
    // same values, so a reset that reached either place would show.
    Theme& theme = settings->getCurrentTheme();
    theme.iconSelColor = 0x68102030u;
    theme.iconTextSelColor = 0xD7102030u;
    theme.lariatFillColor = 0x64102030u;
    theme.lariatBorderColor = 0xC8102030u;
    Icon::highlightColour = 0x68102030u;
    Icon::textHighlightColour = 0xD7102030u;
    open();
    // The page has to be visible, as a hidden window collects no area to repaint.
    selectTab(4);
    // Paints whatever is still pending, so that an update area found after the reset comes from
    // the reset. The loop relies on the four button ids being consecutive.
    for (int id = selectionIconSurface; id <= selectionBorder; ++id)
        UpdateWindow(item(4, id));
    click(4, selectionReset);
    EXPECT_EQ(std::vector<UINT>{MB_ICONASTERISK}, beeps);
    for (int id = selectionIconSurface; id <= selectionBorder; ++id)
        EXPECT_TRUE(GetUpdateRect(item(4, id), nullptr, FALSE)) << id;
    // Reset changes the page's own colours; the icons keep theirs until OK.
    EXPECT_EQ(0x68102030u, Icon::highlightColour);
    EXPECT_EQ(0xD7102030u, Icon::textHighlightColour);
    const Color* shown = colours(page(4));
    // In the order of the page's colours: icon surface, icon text, fill, border.
    const uint32_t defaults[4] = {0x68316AC5u, 0xD7316AC5u, 0x6480FF3Cu, 0xC880FF3Cu};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(defaults[i], shown[i].toARGB()) << i;
    press(IDOK);
    EXPECT_EQ(le32(0x68316AC5u), rawValue(L"IconSelColor"));
    EXPECT_EQ(le32(0xC880FF3Cu), rawValue(L"LariatBorderColor"));
}

TEST_F(SettingsDialogTest, TheSurfaceHighlightTakesAlpha104AlsoWhenTheColourDialogIsCancelled)
{
    // Starts with alpha 0xFF, so that the change to 0x68 (104) shows. After the cancelled dialog
    // the colour part 112233 stays and just the alpha differs.
    settings->getCurrentTheme().iconSelColor = 0xFF112233u;
    open();
    const int refreshes = Icon::Style::refreshes;
    colourAnswers.push_back({false, 0});
    click(4, selectionIconSurface);
    EXPECT_EQ(0x68112233u, Icon::highlightColour);
    EXPECT_EQ(refreshes + 1, Icon::Style::refreshes);
    // The type goes to the selection at once.
    click(4, selectionBox);
    EXPECT_EQ(1, Workspace::Selection::getType());
    click(4, selectionLasso);
    EXPECT_EQ(0, Workspace::Selection::getType());
}

// Finds the spot by comparing frames drawn with and without it, then checks that each slider moves
// it along its own direction in the picture. The frames are the ones the page itself asks for, so
// a preview that moved the point but drew too early would fail.
TEST_F(SettingsDeviceTest, MovingASliderMovesTheSpotOnTheFloorInTheFrameItAsksFor)
{
    ASSERT_NE(nullptr, quorvel->workspace.surface.getTakenInLight());
    // Set before opening, so that the Illuminate box comes up ticked and the first click switches
    // the spot off.
    settings->setTakenInPointIllumination(1);
    open();
    drawRoom = true;
    // The frame without the spot, from the page's own Illuminate box.
    ASSERT_TRUE(isChecked(3, pointIlluminate));
    click(3, pointIlluminate);
    ASSERT_FALSE(lastFrame.empty());
    // A copy, because the next frame overwrites lastFrame.
    const std::vector<uint32_t> dark = lastFrame;
    click(3, pointIlluminate);

    // Each drag asks one frame, which already shows the spot where the sliders put it.
    struct Place
    {
        // Slider positions in per cent. The first two places differ just in the horizontal slider,
        // the last two just in the vertical one; x and y receive the spot found for them.
        int horizontal, vertical;
        float x, y;
    } places[] = {{20, 50, 0, 0}, {80, 50, 0, 0}, {80, 20, 0, 0}, {80, 80, 0, 0}};
    for (Place& place : places) {
        SCOPED_TRACE(testing::Message() << place.horizontal << ", " << place.vertical);
        const int before = renders;
        // Emptied so that an old frame can't pass for the new one: with no pixels to compare,
        // spotCentre returns false.
        lastFrame.clear();
        drag(3, pointHorizontal, place.horizontal);
        drag(3, pointVertical, place.vertical);
        EXPECT_GE(renders - before, 1);
        ASSERT_TRUE(spotCentre(lastFrame, dark, place.x, place.y)) << "a spot on the floor";
    }
    // Left to right along the width; the other slider moves it up or down the picture.
    EXPECT_GT(places[1].x - places[0].x, width / 10.0f);
    // With a 320 by 180 picture the spot must move more than 32 pixels to the right and stay
    // within 9 of its height.
    EXPECT_LT(fabsf(places[1].y - places[0].y), height / 20.0f);
    // The absolute difference is used, so the test does not fix whether a larger vertical value
    // lies higher or lower in the picture.
    EXPECT_GT(fabsf(places[3].y - places[2].y), height / 20.0f);
    EXPECT_LT(fabsf(places[3].x - places[2].x), fabsf(places[3].y - places[2].y));

    // Cancel's frame has the spot back where the stored point puts it.
    settings->setTakenInPoint(intvec2d(80, 80));
    // Moves the spot away from the stored (80, 80), so that its return on Cancel can be seen. That
    // point is also places[3], whose measured centre serves as the expected one below.
    drag(3, pointHorizontal, 20);
    lastFrame.clear();
    press(IDCANCEL);
    float x = 0, y = 0;
    ASSERT_TRUE(spotCentre(lastFrame, dark, x, y));
    EXPECT_NEAR(places[3].x, x, 2.0f);
    EXPECT_NEAR(places[3].y, y, 2.0f);
}

// Switches multisampling on and off through the General page and checks the device's settings and
// the main view's parameters after each click. It is skipped on an adapter without a multisample
// count.
TEST_F(SettingsDeviceTest, AntialiasingSwitchesTheDevicesMultisamplingBothWays)
{
    // Two samples, or the fewest the adapter offers.
    Antialiasing probe;
    probe.query(false);
    D3DMULTISAMPLE_TYPE fewest = D3DMULTISAMPLE_NONE;
    // Counts down and overwrites, so the smallest supported count is left: with 2, 4 and 8 on
    // offer the result is 2. Bit n of the mask stands for n samples, and the Direct3D type has the
    // same number as its sample count.
    for (int count = Antialiasing::kMaxSamples; count >= 2; --count)
        if (probe.supportedCounts & (1u << count))
            fewest = D3DMULTISAMPLE_TYPE(count);
    if (fewest == D3DMULTISAMPLE_NONE)
        GTEST_SKIP() << "no multisample count on this adapter";
    D3D::Device* device = D3D::getDevice();
    // The device must start without multisampling, as the first click is expected to switch it on.
    ASSERT_EQ(D3DMULTISAMPLE_NONE, device->presentSettings.multiSampleType);
    quorvel->ready = 1;
    open();
    ASSERT_TRUE(IsWindowEnabled(item(0, generalAntialiasing)));
    // On: the samples reach the device's settings and its main view; off takes them away.
    const D3DMULTISAMPLE_TYPE steps[] = {fewest, D3DMULTISAMPLE_NONE};
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "type " << int(step));
        const int before = renders;
        // The same box toggles both ways, which is why the steps must run in the order on, then
        // off.
        click(0, generalAntialiasing);
        EXPECT_EQ(step, device->presentSettings.multiSampleType);
        EXPECT_EQ(0u, device->presentSettings.multiSampleQuality);
        EXPECT_EQ(step, device->getMainSwapChain()->presentParameters().MultiSampleType);
        EXPECT_EQ(1, renders - before);
    }
    quorvel->ready = 0;
}
