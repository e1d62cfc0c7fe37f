// The options in the registry: defaults of a fresh key, the bytes each setter stores, the
// display device's 32 bytes, the sound switch, the shell's hidden desktop icons and the theme
// named on the command line.
#include "SettingsFixture.h"

#include "FakeDirectSound.h"

#include "platform/AudioDevice.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "workspace/Icon.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Wallpaper.h"

#include <functional>

namespace {

// Concatenates byte pieces in order. The table below uses it for TakenInPoint, whose x and y share
// one 8-byte value.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 520 bytes: the text in UTF-16, the rest zero.
std::vector<uint8_t> text520(const std::wstring& text)
{
    // 520 bytes are 260 UTF-16 units. The loop writes by index into this fixed size, so a text may
    // have at most 260 characters; at exactly 260 no zero would be left as terminator.
    std::vector<uint8_t> out(520, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = uint8_t(text[i]);
        out[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return out;
}

} // namespace

TEST_F(SettingsTest, AFreshKeyKeepsEveryDefault)
{
    settings->load(L"");
    // The getters run while this list is built, so load() has to come first. The names only label
    // a failure: "TakenInPoint x" and "TakenInPoint y" are two halves of the single value
    // TakenInPoint.
    const std::vector<std::pair<const wchar_t*, int32_t>> expected = {
        {L"Activate Wallpaper Waiting Time", settings->getActivateWallpaperWaitingTime()},
        {L"Wallpaper Waiting Time", settings->getWallpaperWaitingTime()},
        {L"Wallpaper Keystroke", settings->getWallpaperKeystroke()},
        {L"Shadow", settings->getShadow()},
        {L"RoomCornerLighting", settings->getRoomCornerLighting()},
        {L"TakenInPoint x", settings->getTakenInPoint().x},
        {L"TakenInPoint y", settings->getTakenInPoint().y},
        {L"TakenInPoint Illumination", settings->getTakenInPointIllumination()},
        {L"FadeInFilenames", settings->getFadeInFilenames()},
        {L"FadeInFilenamesDist", settings->getFadeInFilenamesDist()},
        {L"DynMousePointer", settings->getDynMousePointer()},
        {L"ShowNewVersion", settings->getShowNewVersion()},
        {L"Sound", settings->getSound()},
        {L"ShowShortcutIconArrows", settings->getShowShortcutIconArrows()},
        {L"ThrowIntoFolder", settings->getThrowIntoFolder()},
        {L"ThumbFolder", settings->getThumbFolder()},
        {L"ThumbFile", settings->getThumbFile()},
        {L"Antialiasing", settings->getAntialiasing()},
        {L"Bloom", settings->getBloom()},
        {L"SelectionType", settings->getSelectionType()},
        {L"IconTextWidth", settings->getIconTextWidth()},
        {L"WallpaperMaxRes", settings->getWallpaperMaxRes()},
        {L"WallpaperMaxSizeExtend", settings->getWallpaperMaxSizeExtend()},
        {L"DayNightCycle", settings->getDayNightCycle()}};
    // Matched to the list above by position alone, so a new option needs its entry at the same
    // index in both. Index 4 is RoomCornerLighting with 75, index 9 FadeInFilenamesDist with 150.
    const int32_t defaults[] = {1, 6, 0, 1, 75, 70, 65, 0, 1, 150, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 95, 256, 0, 0};
    // ASSERT rather than EXPECT: the loop indexes this array by the size of the other list, and a
    // longer list would read past its end.
    ASSERT_EQ(expected.size(), sizeof defaults / sizeof defaults[0]);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(defaults[i], expected[i].second) << expected[i].first;
    EXPECT_TRUE(settings->getDisplayDevice().isEmpty());
    // No Explorer keys: only the Recycle Bin is shown.
    const int32_t shown[Settings::SystemIcons::count] = {0, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < Settings::SystemIcons::count; ++i)
        EXPECT_EQ(shown[i], settings->systemIcons.shown[i]) << i;
    // Loading stores nothing.
    EXPECT_TRUE(rawValue(L"Shadow").empty());
    // This value belongs to the current theme, so the check covers the theme's part of loading as
    // well as the plain options.
    EXPECT_TRUE(rawValue(L"Lighting Direction").empty());
}

// Runs a table of setters, compares the raw registry bytes after each one, then loads a new object
// to prove that the values survive outside memory. Sound is left out of the table; its setter is
// tested further down with an audio device in place.
TEST_F(SettingsTest, EachSetterStoresItsValueFieldByField)
{
    struct Case
    {
        const wchar_t* value;
        // The lambdas capture nothing and look up settings only when called, so each setter acts
        // on the object that is current at that moment.
        std::function<void()> set;
        std::vector<uint8_t> bytes;
    };
    // Options that also appear in the defaults test get a value different from their default, so a
    // setter that stored nothing could not pass. Some numbers show the layout: 0x01020304 must
    // come out as 4, 3, 2, 1, and the direction 315, 32 is two 16-bit numbers, 315 being 0x013B
    // and so stored as 3B 01.
    const std::vector<Case> cases = {
        {L"Activate Wallpaper Waiting Time", [] { settings->setActivateWallpaperWaitingTime(0); }, le32(0)},
        {L"Wallpaper Waiting Time", [] { settings->setWallpaperWaitingTime(999); }, le32(999)},
        {L"Wallpaper Keystroke", [] { settings->setWallpaperKeystroke(1); }, le32(1)},
        {L"Shadow", [] { settings->setShadow(0); }, le32(0)},
        {L"RoomCornerLighting", [] { settings->setRoomCornerLighting(33); }, le32(33)},
        {L"TakenInPoint", [] { settings->setTakenInPoint(intvec2d(12, -3)); }, join({le32(12), le32(uint32_t(-3))})},
        {L"TakenInPoint Illumination", [] { settings->setTakenInPointIllumination(1); }, le32(1)},
        {L"FadeInFilenames", [] { settings->setFadeInFilenames(0); }, le32(0)},
        {L"FadeInFilenamesDist", [] { settings->setFadeInFilenamesDist(400); }, le32(400)},
        {L"DynMousePointer", [] { settings->setDynMousePointer(0); }, le32(0)},
        {L"ShowNewVersion", [] { settings->setShowNewVersion(0); }, le32(0)},
        {L"ShowShortcutIconArrows", [] { settings->setShowShortcutIconArrows(0); }, le32(0)},
        {L"ThrowIntoFolder", [] { settings->setThrowIntoFolder(0); }, le32(0)},
        {L"ThumbFolder", [] { settings->setThumbFolder(0); }, le32(0)},
        {L"ThumbFile", [] { settings->setThumbFile(0); }, le32(0)},
        {L"Antialiasing", [] { settings->setAntialiasing(1); }, le32(1)},
        {L"Bloom", [] { settings->setBloom(0); }, le32(0)},
        {L"SelectionType", [] { settings->setSelectionType(1); }, le32(1)},
        {L"IconTextWidth", [] { settings->setIconTextWidth(0x01020304); }, {4, 3, 2, 1}},
        {L"WallpaperMaxRes", [] { settings->setWallpaperMaxRes(512); }, le32(512)},
        {L"WallpaperMaxSizeExtend", [] { settings->setWallpaperMaxSizeExtend(1); }, le32(1)},
        {L"DayNightCycle", [] { settings->setDayNightCycle(1); }, le32(1)},
        {L"Display Device", [] { settings->setDisplayDevice(String(L"\\\\.\\DISPLAY2")); },
         [] {
             // The device name has 12 characters, or 24 bytes, so cutting the buffer to 32 leaves
             // 8 zero bytes behind it.
             std::vector<uint8_t> b = text520(L"\\\\.\\DISPLAY2");
             b.resize(32);
             return b;
         }()},
        {L"Lighting Direction", [] { settings->getCurrentTheme().setLightingDirection(3); }, le32(3)},
        {L"User Lighting Direction", [] { settings->getCurrentTheme().setUserLightingDirection(315, 32); },
         {0x3B, 0x01, 32, 0}},
        {L"IconSelColor", [] { settings->getCurrentTheme().setIconSelColor(0x11223344u); }, {0x44, 0x33, 0x22, 0x11}},
        {L"FontName", [] { settings->getCurrentTheme().setFontName(String(L"Verdana")); }, text520(L"Verdana")},
        {L"Custom Icon Style", [] { settings->getCurrentTheme().setCustomIconStyle(String(L"C:\\p\\\u00e9.bmp")); },
         text520(L"C:\\p\\\u00e9.bmp")},
        {L"CustomSurface", [] { settings->getCurrentTheme().setCustomPicture(4, String(L"F.bmp")); }, text520(L"F.bmp")},
        {L"RepeatWallBack", [] { settings->getCurrentTheme().setRepeat(2, 25); }, le32(25)},
        {L"Ambient Lighting", [] { settings->getCurrentTheme().setAmbientLighting(92); }, le32(92)},
    };
    for (const Case& c : cases) {
        // Names the registry value in each failure of this round. Copying wide characters one by
        // one into a narrow string works because these names are plain ASCII.
        SCOPED_TRACE(std::string(c.value, c.value + wcslen(c.value)));
        c.set();
        // Starts at 0, which is not REG_BINARY, so a value that was never written fails the type
        // check too.
        DWORD type = 0;
        EXPECT_EQ(c.bytes, rawValue(c.value, &type));
        // Numbers are stored as REG_BINARY as well, not as REG_DWORD. The type is filled in by the
        // rawValue call before this, so the two checks must keep their order.
        EXPECT_EQ(DWORD(REG_BINARY), type);
    }
    // A fresh load reads every one of them back.
    delete settings;
    // The new object knows nothing of the setter calls above; whatever it returns after load()
    // came from the registry.
    settings = new Settings;
    settings->load(L"");
    EXPECT_EQ(999, settings->getWallpaperWaitingTime());
    EXPECT_EQ(12, settings->getTakenInPoint().x);
    // The sign survives: -3 is stored as FD FF FF FF and read back as a signed number.
    EXPECT_EQ(-3, settings->getTakenInPoint().y);
    EXPECT_EQ(0x01020304, settings->getIconTextWidth());
    EXPECT_STREQ(L"\\\\.\\DISPLAY2", settings->getDisplayDevice().getText());
    EXPECT_EQ(315, settings->getCurrentTheme().userLightingDirection[0]);
    EXPECT_EQ(32, settings->getCurrentTheme().userLightingDirection[1]);
    EXPECT_STREQ(L"Verdana", settings->getCurrentTheme().fontName.getText());
    EXPECT_STREQ(L"C:\\p\\\u00e9.bmp", settings->getCurrentTheme().customIconStyle.getText());
    EXPECT_EQ(25, settings->getCurrentTheme().repeat[2]);
}

TEST_F(SettingsTest, SettersApplyTheirEffectsToTheRoomAndTheIcons)
{
    // The setters run first and the checks follow together, so each effect must also withstand the
    // later setters.
    Workspace& room = quorvel->workspace;
    settings->setShadow(0);
    settings->setRoomCornerLighting(40);
    settings->setTakenInPointIllumination(1);
    settings->setTakenInPoint(intvec2d(20, 30));
    settings->setSelectionType(1);
    settings->setFadeInFilenamesDist(222);
    // Only the difference counts, because the counter is static and may already have been raised.
    // Taken here, it leaves out refreshes caused by the setters above.
    const int refreshes = Icon::Style::refreshes;
    settings->setShowShortcutIconArrows(0);
    // A new resolution reloads the frames; the same one leaves them.
    Wallpaper::maxResolution = 256;
    // maxResolution is static too. It was just set to 256 so that 512 is a real change, whatever
    // ran before.
    const int reloads = Wallpaper::reloads;
    settings->setWallpaperMaxRes(512);
    EXPECT_EQ(0, room.surface.shadow);
    EXPECT_EQ(40, room.surface.cornerLighting);
    EXPECT_EQ(1, room.surface.takenInLightOn);
    EXPECT_EQ(20, TakenInPoint::instance().percent[0]);
    EXPECT_EQ(30, TakenInPoint::instance().percent[1]);
    EXPECT_EQ(1, Workspace::Selection::getType());
    EXPECT_FLOAT_EQ(222.0f, Icon::fadeInDistance);
    EXPECT_EQ(0, Icon::shortcutArrows);
    EXPECT_EQ(refreshes + 1, Icon::Style::refreshes);
    EXPECT_EQ(512, Wallpaper::maxResolution);
    EXPECT_EQ(reloads + 1, Wallpaper::reloads);
    // 512 is already in force, so the reload count has to stay where the first call left it.
    settings->setWallpaperMaxRes(512);
    EXPECT_EQ(reloads + 1, Wallpaper::reloads);
    // The selection type is read through a static function, so the 1 set above could outlast this
    // test's settings object; 0 is the default.
    settings->setSelectionType(0);
}

TEST_F(SettingsTest, DisplayDeviceIsThirtyTwoBytesSoFifteenCharactersRoundTripAndLongValuesAreIgnored)
{
    // Fifteen characters take 30 bytes and the terminator 2, which fills the 32 bytes exactly.
    settings->setDisplayDevice(String(L"ABCDEFGHIJKLMNO"));
    EXPECT_EQ(32u, rawValue(L"Display Device").size());
    delete settings;
    settings = new Settings;
    settings->load(L"");
    EXPECT_STREQ(L"ABCDEFGHIJKLMNO", settings->getDisplayDevice().getText());

    // What the conversion of older 8-bit values writes: 520 bytes.
    setRaw(L"Display Device", text520(L"\\\\.\\DISPLAY1"));
    delete settings;
    settings = new Settings;
    settings->load(L"");
    // The 520 bytes are rejected as a whole, not cut to 32: the new object keeps its empty default
    // instead of DISPLAY1.
    EXPECT_TRUE(settings->getDisplayDevice().isEmpty());

    // Sixteen characters keep their first sixteen, without a terminator in the value.
    settings->setDisplayDevice(String(L"ABCDEFGHIJKLMNOPQRS"));
    delete settings;
    settings = new Settings;
    settings->load(L"");
    // Of the 19 characters given, A to P fill all 32 bytes. Loading must therefore end the text
    // itself instead of relying on a zero in the stored value.
    EXPECT_STREQ(L"ABCDEFGHIJKLMNOP", settings->getDisplayDevice().getText());
}

TEST_F(SettingsTest, ValuesOfAnotherSizeLeaveTheDefault)
{
    // Two bytes where four are expected. Read anyway, they could only give 0, so the 1 checked
    // below shows that the value was skipped.
    setRaw(L"Shadow", {0, 0});
    // Eight bytes where four are expected. The first four alone would read as 9, so getting 6
    // proves that the size must match exactly and that a longer value is not truncated.
    setRaw(L"Wallpaper Waiting Time", {9, 0, 0, 0, 0, 0, 0, 0});
    // Four bytes where a point needs eight. A partial read would set x to 5 instead of leaving 70.
    setRaw(L"TakenInPoint", le32(5));
    settings->load(L"");
    EXPECT_EQ(1, settings->getShadow());
    EXPECT_EQ(6, settings->getWallpaperWaitingTime());
    EXPECT_EQ(70, settings->getTakenInPoint().x);
}

TEST_F(SettingsTest, SoundSwitchesTheAudioAtOnce)
{
    fakesound::FakeDevice device;
    // The fake device and the create function are in place before init, so that the audio starts
    // on the fake rather than on real sound hardware.
    fakesound::currentDevice = &device;
    Audio::setCreateFunction(&fakesound::createDevice);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    Audio::instance.init(16, window, 1, DSSCL_PRIORITY, 44100);
    // Without active audio the switch-off check below would pass for the wrong reason, so the test
    // stops here.
    ASSERT_TRUE(Audio::instance.isActive());
    settings->setSound(0);
    EXPECT_FALSE(Audio::instance.isActive());
    EXPECT_EQ(le32(0), rawValue(L"Sound"));
    // Turning sound on again makes the audio active without another init call from the test.
    settings->setSound(1);
    EXPECT_TRUE(Audio::instance.isActive());
    // Audio::instance outlives this test while the device is a local object, so the audio is shut
    // down before the create function and the device pointer are cleared.
    Audio::instance.shutdown();
    Audio::setCreateFunction(nullptr);
    fakesound::currentDevice = nullptr;
    DestroyWindow(window);
}

TEST_F(SettingsTest, SystemIconsFollowTheUsersKeyBeforeTheMachinesAndWriteWhereTheyOpen)
{
    const wchar_t* panel = Settings::SystemIcons::newStartPanel;
    const wchar_t* classic = Settings::SystemIcons::classicStartMenu;
    // A reference into the current settings object; unlike other tests, this one must not delete
    // and recreate settings while it is in use.
    Settings::SystemIcons& icons = settings->systemIcons;
    // The table's CLSIDs.
    const wchar_t* clsids[Settings::SystemIcons::count] = {
        L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"{645FF040-5081-101B-9F08-00AA002F954E}",
        L"{450D8FBA-AD25-11D0-98A8-0800361B1103}", L"{208D2C60-3AEA-1069-A2D7-08002B30309D}",
        L"{59031a47-3f72-44a7-89c5-5595fe6b30ee}", L"{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}",
        L"{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", L"{871C5380-42A0-1069-A2EA-08002B30309D}"};
    for (int i = 0; i < Settings::SystemIcons::count; ++i)
        EXPECT_STREQ(clsids[i], Settings::SystemIcons::clsid(i));

    // No key anywhere: nothing read, nothing changed.
    EXPECT_EQ(0, icons.read());

    // Only the machine's key: My Computer shown there, the Recycle Bin hidden.
    HKEY machine = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, panel, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                                             nullptr));
    // The registry holds the opposite of shown[]: 0 means the icon is visible, 1 means it is
    // hidden.
    const DWORD zero = 0, one = 1;
    RegSetValueExW(machine, clsids[0], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    RegSetValueExW(machine, clsids[1], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    EXPECT_EQ(1, icons.read());
    EXPECT_EQ(1, icons.shown[0]);
    EXPECT_EQ(0, icons.shown[1]);
    // read() reports whether a state changed, not whether a key was found; the same values a
    // second time give 0.
    EXPECT_EQ(0, icons.read());

    // Writing goes to the machine's key while the user has none; ClassicStartMenu opens nowhere.
    icons.setShown(2, 1);
    // 7 is neither of the two states, so a read that fails to deliver a value cannot look like a
    // correct one.
    DWORD value = 7, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(machine, nullptr, clsids[2], RRF_RT_REG_DWORD, nullptr, &value, &size));
    EXPECT_EQ(0u, value);
    HKEY none = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, classic, 0, KEY_READ, &none));

    // The user's key wins; a missing value keeps its start (hidden, Recycle Bin shown).
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, panel, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr));
    RegSetValueExW(user, clsids[5], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    // Once the user's key exists, the machine's values no longer count, not even for icons the
    // user's key does not mention. Icon 0 goes from shown to its hidden start and icon 1 from
    // hidden to shown, although the machine's key still says otherwise.
    EXPECT_EQ(1, icons.read());
    const int32_t shown[Settings::SystemIcons::count] = {0, 1, 0, 0, 0, 1, 0, 0};
    for (int i = 0; i < Settings::SystemIcons::count; ++i)
        EXPECT_EQ(shown[i], icons.shown[i]) << i;
    // The same call that wrote to the machine's key before now writes to the user's, because that
    // key can be opened.
    icons.setShown(7, 1);
    value = 7;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(user, nullptr, clsids[7], RRF_RT_REG_DWORD, nullptr, &value, &size));
    EXPECT_EQ(0u, value);

    // A change already noted is not read again; restore writes the saved states back.
    icons.changed = 1;
    RegSetValueExW(user, clsids[0], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    // The registry now says that icon 0 is visible, but with changed already set refresh() does
    // not read it, so shown[0] stays 0.
    icons.refresh();
    EXPECT_EQ(0, icons.shown[0]);
    // Taking the flag also clears it, which is why the second call returns 0.
    EXPECT_EQ(1, icons.takeChanged());
    EXPECT_EQ(0, icons.takeChanged());
    icons.setShown(3, 1);
    const int refreshes = quorvel->workspace.refreshes;
    // Undoes setShown(3, 1) in three places: shown[3] returns to 0, the user's key gets 1 for
    // hidden, and the workspace is refreshed once.
    icons.restore();
    EXPECT_EQ(0, icons.shown[3]);
    value = 7;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(user, nullptr, clsids[3], RRF_RT_REG_DWORD, nullptr, &value, &size));
    EXPECT_EQ(1u, value);
    EXPECT_EQ(refreshes + 1, quorvel->workspace.refreshes);
    RegCloseKey(user);
    RegCloseKey(machine);
}

TEST_F(SettingsTest, TheCommandLinesThemeIsTheFileNameBeforeTme)
{
    // The name starts after the last slash of either kind or after a space, yet a space inside the
    // quoted path stays in "Deep Blue". Text behind the extension is dropped, the first of two
    // themes wins, and a bare ".tme" gives an empty name just like a line without a theme.
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> cases = {
        {L"", L""},
        {L"-x", L""},
        {L"Blue.tme", L"Blue"},
        {L"/start Blue.tme", L"Blue"},
        {L"\"C:\\My Themes\\Deep Blue.tme\"", L"Deep Blue"},
        {L"C:/themes/Red.tme extra", L"Red"},
        {L".tme", L""},
        {L"a.tme b.tme", L"a"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.second, Settings::themeNameOfCommandLine(c.first).getText()) << c.first;
}
