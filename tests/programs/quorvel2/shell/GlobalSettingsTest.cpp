// The global settings file: its exact default layout, round trips, damaged and hostile
// files, the write through a temporary file, and the hot key's modifiers.
#include "ShellTestSupport.h"

#include "base/GlobalSettings.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>

namespace {

// The test's source folder followed by a backslash and name.
std::wstring sourceFile(const std::wstring& name)
{
    std::wstring path = QUORVEL_TEST_SOURCE_DIR L"/" + name;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::vector<uint8_t> golden()
{
    return readBytes(sourceFile(L"GlobalSettingsDefaults.jyd"));
}

// Overwrites four bytes in place, in the machine's byte order. There is no bounds check, so offset
// + 4 must not exceed the size of bytes. Callers pass tagOffset(tag) + 4 to step over the tag and
// hit its value.
void putInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
}

// Offset of tag's int32 in a file written by this program with an empty news identifier.
size_t tagOffset(int tag)
{
    // Starts past the four-byte version mark. Each earlier record is a four-byte tag plus its
    // value: 20 bytes for tags 24 and 25, 2 for tag 33, otherwise 4. So tag 13 lies at 4 + 12 * 8
    // = 100, and tag 26 at 4 + 23 * 8 + 2 * 24 = 236. A non-empty news identifier would shift
    // everything after tag 26.
    size_t offset = 4;
    for (int t = 1; t < tag; ++t)
        offset += 4 + (t == 24 || t == 25 ? 20 : t == 33 ? 2 : 4);
    return offset;
}

class GlobalSettingsFile : public ::testing::Test
{
protected:
    // Points the settings at the temporary folder, so load and save work on a file of the test's
    // own.
    void SetUp() override { settings.filePath = String(path().c_str()); }
    std::wstring path() const { return folder / L"mkor_bgJ666l8c.jyd"; }

    TemporaryFolder folder;
    GlobalSettings settings;
};

} // namespace

TEST_F(GlobalSettingsFile, DefaultsAreTheGolden318ByteFile)
{
    ASSERT_EQ(318u, golden().size());
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(golden(), readBytes(path()));
}

TEST_F(GlobalSettingsFile, MissingFileIsWrittenWithTheDefaults)
{
    settings.load();
    EXPECT_EQ(golden(), readBytes(path()));
}

TEST_F(GlobalSettingsFile, ChangedValuesSurviveARoundTripByteForByte)
{
    settings.wallpaperIdleSeconds = 999;
    settings.shadow = 1;
    settings.cameraVelocity = 0.1f;
    settings.userCameraPosition2 = {10.0f, -20.0f, 1.5f, 2.5f, 3.5f};
    settings.lastNewsId = String(L"news-4711");
    settings.hotKey = 0x0458;
    settings.showDesktopBackground = 1;
    ASSERT_TRUE(settings.save());
    const std::vector<uint8_t> written = readBytes(path());
    // The nine characters of "news-4711" take one byte each; no other changed value alters the
    // length.
    EXPECT_EQ(318u + 9u, written.size());

    GlobalSettings read;
    read.filePath = settings.filePath;
    read.load();
    EXPECT_EQ(999, read.wallpaperIdleSeconds);
    EXPECT_EQ(1, read.shadow);
    EXPECT_EQ(0.1f, read.cameraVelocity);
    EXPECT_TRUE(read.hasUserCameraPosition2());
    EXPECT_FALSE(read.hasUserCameraPosition1());
    EXPECT_EQ(3.5f, read.userCameraPosition2.z);
    EXPECT_STREQ(L"news-4711", read.lastNewsId.getText());
    EXPECT_EQ(0x0458, read.hotKey);
    EXPECT_EQ(1, read.showDesktopBackground);
    // Saving what was read must give the same bytes, which also covers the fields not compared one
    // by one above.
    ASSERT_TRUE(read.save());
    EXPECT_EQ(written, readBytes(path()));
}

TEST_F(GlobalSettingsFile, FileCutAfterTag12KeepsTheLaterDefaults)
{
    std::vector<uint8_t> bytes = golden();
    putInt(bytes, tagOffset(12) + 4, 0);
    putInt(bytes, tagOffset(13) + 4, 0);
    putInt(bytes, tagOffset(14) + 4, 7);
    // Cuts at byte 100, just after tag 12's value. The altered tags 13 and 14 fall away, so their
    // defaults 1 and 2 must remain, while tag 12's 0 is taken.
    bytes.resize(tagOffset(13));
    ASSERT_TRUE(writeBytes(path(), bytes));
    settings.load();
    EXPECT_EQ(0, settings.picPreviewFolder);
    EXPECT_EQ(1, settings.picPreviewFile);
    EXPECT_EQ(2, settings.antialiasing);
    EXPECT_EQ(594, settings.hotKey);
}

TEST_F(GlobalSettingsFile, HostileNewsCountEndsReadingWithoutReadingPastTheFile)
{
    std::vector<uint8_t> bytes = golden();
    putInt(bytes, tagOffset(3) + 4, 77);
    putInt(bytes, tagOffset(26) + 4, 0x7FFFFFFF);
    // If reading went on after the bad count, this 0 would replace the default 1 of
    // subFolderVirtualSpace, checked below. Tag 3 comes before the count, so its 77 is kept.
    putInt(bytes, tagOffset(27) + 4, 0);
    ASSERT_TRUE(writeBytes(path(), bytes));
    settings.load();
    EXPECT_EQ(77, settings.wallpaperIdleSeconds);
    EXPECT_TRUE(settings.lastNewsId.isEmpty());
    EXPECT_EQ(1, settings.subFolderVirtualSpace);
}

TEST_F(GlobalSettingsFile, UnknownTagsArePassedOverOneInt32AtATime)
{
    std::vector<uint8_t> bytes = {'v', '1', '.', '0'};
    // Only the 99 is skipped, so 3 is read as a tag with value 5. Skipping a value along with the
    // unknown tag would swallow the 3 and lose the setting.
    const int32_t records[] = {99, 3, 5, 0};
    bytes.resize(4 + sizeof records);
    std::memcpy(&bytes[4], records, sizeof records);
    ASSERT_TRUE(writeBytes(path(), bytes));
    settings.load();
    EXPECT_EQ(5, settings.wallpaperIdleSeconds);
}

TEST_F(GlobalSettingsFile, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(writeBytes(path(), {1, 2, 3}));
    // A folder with the temporary file's name keeps that file from being created, so the save
    // fails before the old file is touched.
    ASSERT_TRUE(CreateDirectoryW((path() + L".tmp").c_str(), nullptr));
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), readBytes(path()));
}

namespace {

struct HotKeyCall
{
    int id;
    UINT modifiers;
    UINT key;
};
std::vector<HotKeyCall> registered;

BOOL WINAPI recordRegister(HWND, int id, UINT modifiers, UINT key)
{
    registered.push_back({id, modifiers, key});
    return TRUE;
}

BOOL WINAPI ignoreUnregister(HWND, int)
{
    return TRUE;
}

} // namespace

// The high byte holds the hot key control's flags: shift 1, control 2, alt 4, extended 8.
// RegisterHotKey uses alt 1, control 2, shift 4, so the bits can't be passed straight through; the
// extended flag gives no modifier.
TEST(GlobalSettingsHotKey, ControlFlagsBecomeTheRegisteredModifiers)
{
    const struct {
        uint16_t hotKey;
        UINT modifiers;
    } cases[] = {
        {0x0252, MOD_CONTROL},
        {0x0458, MOD_ALT},
        {0x0141, MOD_SHIFT},
        {0x0741, MOD_SHIFT | MOD_CONTROL | MOD_ALT},
        {0x0841, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.modifiers, GlobalSettings::hotKeyModifiers(c.hotKey)) << std::hex << c.hotKey;
}

TEST(GlobalSettingsHotKey, ApplyRegistersHotKeyOneWithTheVirtualKey)
{
    GlobalSettings settings;
    settings.hotKey = 0x0458;
    registered.clear();
    GlobalSettings::registerHotKey = recordRegister;
    GlobalSettings::unregisterHotKey = ignoreUnregister;
    settings.apply();
    // The real functions go back before the first assertion, because a failing ASSERT leaves the
    // test at once and later tests would keep the replacements.
    GlobalSettings::registerHotKey = RegisterHotKey;
    GlobalSettings::unregisterHotKey = UnregisterHotKey;
    ASSERT_EQ(1u, registered.size());
    EXPECT_EQ(1, registered[0].id);
    EXPECT_EQ(UINT(MOD_ALT), registered[0].modifiers);
    // The low byte of 0x0458 is 0x58, the virtual key of X.
    EXPECT_EQ(UINT('X'), registered[0].key);
}
