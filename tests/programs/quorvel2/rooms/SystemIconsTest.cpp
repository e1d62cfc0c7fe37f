// Explorer's desktop-icon values: the defaults of missing values, the two roots, writing.
#include "RoomsFixture.h"

namespace {

// Runs SystemIcons against a private registry key: the fixture points its two key paths below the
// test's own key, setValue prepares values under the user or machine root, and read() or write()
// is then checked. A stored 0 means shown and a non-zero value means hidden. In the bits of shown,
// the computer is 0x4, the recycle bin 0x8 and the documents 0x10.
const wchar_t computer[] = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const wchar_t recycleBin[] = L"{645FF040-5081-101B-9F08-00AA002F954E}";
const wchar_t documents[] = L"{450D8FBA-AD25-11D0-98A8-0800361B1103}";

// The record on keys of the test's own instead of Explorer's.
class SystemIconsTest : public RoomsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it makes keyName, from which both paths are built.
        RoomsTest::SetUp();
        newStartPanel = keyName + L"\\NewStartPanel";
        classicStartMenu = keyName + L"\\ClassicStartMenu";
        icons.newStartPanelKey = newStartPanel.c_str();
        icons.classicStartMenuKey = classicStartMenu.c_str();
    }
    void TearDown() override
    {
        // The base class cleans up only the current user's root, so the machine root is cleared
        // here. In tests that never wrote there, the calls find no key and their results are
        // ignored.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyName.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyName.c_str());
        RoomsTest::TearDown();
    }

    void setValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
    {
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(root, path.c_str(), &k));
        // A null name leaves the key without a value, which is how a test sets up a key that
        // exists while its values are missing.
        if (name)
            RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(k);
    }
    // The stored DWORD, -1 when missing.
    int64_t value(HKEY root, const std::wstring& path, const wchar_t* name)
    {
        DWORD stored = 0;
        DWORD size = sizeof(stored);
        HKEY k = nullptr;
        if (RegOpenKeyW(root, path.c_str(), &k) != ERROR_SUCCESS)
            return -1;
        // A value larger than a DWORD fails with ERROR_MORE_DATA and so also reads as -1. The
        // 64-bit result keeps -1 apart from a stored 0xFFFFFFFF.
        LONG result = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size);
        RegCloseKey(k);
        return result == ERROR_SUCCESS ? int64_t(stored) : -1;
    }

    std::wstring newStartPanel;
    std::wstring classicStartMenu;
    Room::Settings::SystemIcons icons;
};

} // namespace

TEST_F(SystemIconsTest, MissingValuesShowOnlyTheRecycleBin)
{
    EXPECT_FALSE(icons.read());
    EXPECT_EQ(0, icons.shown);
    setValue(HKEY_CURRENT_USER, newStartPanel, nullptr, 0);
    EXPECT_TRUE(icons.read());
    EXPECT_EQ(0x8, icons.shown);
    // Nothing changed since the last read, so the result is false although shown is still 0x8.
    EXPECT_FALSE(icons.read());
}

TEST_F(SystemIconsTest, AnyNonZeroValueHides)
{
    setValue(HKEY_CURRENT_USER, newStartPanel, computer, 0);
    setValue(HKEY_CURRENT_USER, newStartPanel, recycleBin, 2);
    setValue(HKEY_CURRENT_USER, newStartPanel, documents, 1);
    EXPECT_TRUE(icons.read());
    EXPECT_EQ(0x4, icons.shown);
}

TEST_F(SystemIconsTest, TheMachineKeyServesWhenTheUserHasNone)
{
    setValue(HKEY_LOCAL_MACHINE, newStartPanel, documents, 0);
    EXPECT_TRUE(icons.read());
    // The recycle bin has no value here and adds its default 0x8 to the documents' 0x10.
    EXPECT_EQ(0x8 | 0x10, icons.shown);
}

TEST_F(SystemIconsTest, WriteStoresEveryItemInExistingKeysOnly)
{
    setValue(HKEY_CURRENT_USER, newStartPanel, nullptr, 0);
    setValue(HKEY_LOCAL_MACHINE, classicStartMenu, nullptr, 0);
    icons.setShown(0x4, true).setShown(0x8, false);
    icons.write();
    // The user's key takes the first, the machine's the second key; no key is created.
    EXPECT_EQ(0, value(HKEY_CURRENT_USER, newStartPanel, computer));
    EXPECT_EQ(1, value(HKEY_CURRENT_USER, newStartPanel, recycleBin));
    // The documents were never passed to setShown; their bit is still clear, so write() stores
    // them as hidden.
    EXPECT_EQ(1, value(HKEY_CURRENT_USER, newStartPanel, documents));
    EXPECT_EQ(0, value(HKEY_LOCAL_MACHINE, classicStartMenu, computer));
    EXPECT_EQ(1, value(HKEY_LOCAL_MACHINE, classicStartMenu, L"{871C5380-42A0-1069-A2EA-08002B30309D}"));
    EXPECT_EQ(-1, value(HKEY_CURRENT_USER, classicStartMenu, computer));
    EXPECT_EQ(-1, value(HKEY_LOCAL_MACHINE, newStartPanel, computer));
    // Read back, the user's key gives the same bits.
    Room::Settings::SystemIcons again;
    again.newStartPanelKey = newStartPanel.c_str();
    EXPECT_TRUE(again.read());
    EXPECT_EQ(0x4, again.shown);
}
