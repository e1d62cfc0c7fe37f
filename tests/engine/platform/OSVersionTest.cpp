// The Windows version: codes and texts of every version row, the edition texts, and the
// version that Wine reports for the pinned prefix and for other pinned versions.
#include "platform/OSVersion.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

struct VersionCase {
    DWORD platform, major, minor, build;
    int code;
    const wchar_t* name;
};

const VersionCase versionCases[] = {
    {1, 4, 0, 949, 0, L"unknown Windows version"},
    {1, 4, 0, 950, 1, L"Windows 95"},
    {1, 4, 0, 951, 2, L"Windows 95 SP1"},
    {1, 4, 0, 1080, 2, L"Windows 95 SP1"},
    {1, 4, 3, 1081, 3, L"Windows 95 OSR2"},
    // Only the low 16 bits of a 9x build count.
    {1, 4, 0, 0x040003B6, 1, L"Windows 95"},
    {1, 4, 10, 1997, 0, L"unknown Windows version"},
    {1, 4, 10, 1998, 4, L"Windows 98"},
    {1, 4, 10, 1999, 5, L"Windows 98 SP1"},
    {1, 4, 10, 2182, 5, L"Windows 98 SP1"},
    {1, 4, 10, 2222, 6, L"Windows 98 SE"},
    {1, 4, 11, 3000, 0, L"unknown Windows version"},
    {1, 4, 89, 3000, 0, L"unknown Windows version"},
    {1, 4, 90, 3000, 7, L"Windows ME"},
    {1, 4, 91, 3000, 0, L"unknown Windows version"},
    {2, 3, 51, 1057, 101, L"Windows NT 3.51"},
    {2, 4, 0, 1381, 102, L"Windows NT 4"},
    {2, 5, 0, 2195, 103, L"Windows 2000"},
    {2, 5, 1, 2600, 104, L"Windows XP"},
    {2, 5, 2, 3790, 105, L"Windows Server 2003"},
    {2, 6, 0, 6002, 106, L"Windows Vista"},
    {2, 6, 1, 7601, 107, L"Windows 7"},
    {2, 6, 2, 9200, 108, L"Windows 8"},
    {2, 6, 3, 9600, 0, L"unknown Windows version"},
    {2, 10, 0, 19045, 0, L"unknown Windows version"},
    {3, 5, 0, 0, 201, L"Windows CE"},
    {4, 6, 1, 7601, 0, L"unknown Windows version"},
};

OSVersion versionOf(const VersionCase& c)
{
    OSVersion version;
    version.info.dwPlatformId = c.platform;
    version.info.dwMajorVersion = c.major;
    version.info.dwMinorVersion = c.minor;
    version.info.dwBuildNumber = c.build;
    return version;
}

// The Wine setting of the Windows version for this program alone.
const wchar_t* const appDefaults = L"Software\\Wine\\AppDefaults\\engine_platform_tests.exe";

// The version code that a new process of this program sees with Wine pinned to winVersion;
// -1 when it could not be run.
int codeOfChildPinnedTo(const wchar_t* winVersion)
{
    HKEY key = 0;
    if (RegCreateKeyW(HKEY_CURRENT_USER, appDefaults, &key) != ERROR_SUCCESS)
        return -1;
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(winVersion),
                   DWORD((wcslen(winVersion) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    int code = runChild(L"OSVersionChild.*", L"os-version");
    RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults);
    return code;
}

} // namespace

// Played only by the child process: its exit code is the version code it reads.
TEST(OSVersionChild, ReportsTheVersionCode)
{
    const wchar_t* role = childRole();
    if (!role || wcscmp(role, L"os-version") != 0)
        GTEST_SKIP() << "runs only as the child of the version tests";
    exit(OSVersion::instance().getCode());
}

TEST(OSVersion, CodeAndNameOfEveryVersionRow)
{
    for (const VersionCase& c : versionCases) {
        OSVersion version = versionOf(c);
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " build " << c.build);
        EXPECT_EQ(version.getCode(), c.code);
        EXPECT_STREQ(version.getName().getText(), c.name);
    }
}

TEST(OSVersion, VersionTestsFollowTheCode)
{
    OSVersion xp = versionOf({2, 5, 1, 2600, 0, nullptr});
    EXPECT_TRUE(xp.isWindowsXP());
    EXPECT_FALSE(xp.isWindowsVista());
    EXPECT_FALSE(xp.isVistaOrLater());

    OSVersion eight = versionOf({2, 6, 2, 9200, 0, nullptr});
    EXPECT_TRUE(eight.isWindows8());
    EXPECT_FALSE(eight.isWindows7());
    EXPECT_TRUE(eight.isVistaOrLater());

    // Windows 10 reporting its real version has no code, yet counts as Vista or later.
    OSVersion ten = versionOf({2, 10, 0, 19045, 0, nullptr});
    EXPECT_FALSE(ten.isWindows8());
    EXPECT_TRUE(ten.isVistaOrLater());
}

TEST(OSVersion, EditionNamesOfTheProductTypes)
{
    const struct {
        uint32_t type;
        const wchar_t* name;
    } cases[] = {
        {0, L"An unknown product"},
        {1, L"Ultimate Edition"},
        {5, L"Home Basic Edition"},
        {13, L"Server Standard Edition (core installation)"},
        {15, L"Server Enterprise Edition for Itanium-based Systems"},
        {25, L"Small Business Server Premium Edition"},
        {26, L""},
        {0xABCDABCD, L""},
    };
    for (const auto& c : cases) {
        OSVersion version;
        version.productType = c.type;
        EXPECT_STREQ(version.getEditionName().getText(), c.name) << c.type;
    }
}

TEST(OSVersion, EditionNameDoesNotFetchTheProductType)
{
    OSVersion version = versionOf({2, 6, 1, 7601, 0, nullptr});
    EXPECT_STREQ(version.getEditionName().getText(), L"An unknown product");
    EXPECT_EQ(version.productType, 0u);
}

TEST(OSVersion, ProductTypeIsFetchedOnlyForNT6)
{
    OSVersion xp = versionOf({2, 5, 1, 2600, 0, nullptr});
    xp.getCode();
    EXPECT_EQ(xp.productType, 0u);

    OSVersion seven = versionOf({2, 6, 1, 7601, 0, nullptr});
    seven.getCode();
    EXPECT_NE(seven.productType, 0u) << "GetProductInfo gave no product type";
    EXPECT_EQ(seven.getProductType(), seven.productType);
}

TEST(OSVersion, ServicePackTextIsCopiedAndEmptyWhenNone)
{
    OSVersion version;
    EXPECT_STREQ(version.getServicePack().getText(), L"");
    wcscpy(version.info.szCSDVersion, L"Service Pack 3");
    EXPECT_STREQ(version.getServicePack().getText(), L"Service Pack 3");
    // A full field without a terminator is cut at its end.
    for (int i = 0; i < 128; ++i)
        version.info.szCSDVersion[i] = L'S';
    EXPECT_EQ(version.getServicePack().getLength(), 128);
}

TEST(OSVersion, PinnedPrefixReportsWindows7)
{
    OSVersion& version = OSVersion::instance();
    EXPECT_EQ(version.info.dwOSVersionInfoSize, DWORD(sizeof(OSVERSIONINFOEXW)));
    EXPECT_EQ(version.info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(version.info.dwMajorVersion, 6u);
    EXPECT_EQ(version.info.dwMinorVersion, 1u);
    EXPECT_EQ(version.getCode(), int(OSVersion::Windows7));
    EXPECT_STREQ(version.getName().getText(), L"Windows 7");
    EXPECT_TRUE(version.isWindows7());
    EXPECT_TRUE(version.isVistaOrLater());
    // The extended record was read.
    EXPECT_NE(version.info.wProductType, 0);
    EXPECT_STRNE(version.getEditionName().getText(), L"");
}

TEST(OSVersion, OtherPinnedVersionsReachANewProcess)
{
    EXPECT_EQ(codeOfChildPinnedTo(L"win2003"), int(OSVersion::WindowsServer2003));
    EXPECT_EQ(codeOfChildPinnedTo(L"vista"), int(OSVersion::WindowsVista));
    EXPECT_EQ(codeOfChildPinnedTo(L"win8"), int(OSVersion::Windows8));
    // Later versions report 6.2 to a program without a compatibility manifest.
    EXPECT_EQ(codeOfChildPinnedTo(L"win10"), int(OSVersion::Windows8));
}
