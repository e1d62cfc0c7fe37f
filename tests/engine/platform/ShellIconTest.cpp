// Pictures of shell items: item icons of an exact size, system icons with the shell's
// icon overrides, the system image list, and thumbnails fitted to a requested size.
#include "platform/ShellIcon.h"

#include "core/Color.h"
#include "core/Image.h"
#include "core/String.h"
#include "core/Surface.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/ShellServices.h"

#include <gtest/gtest.h>

#include <commoncontrols.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// {46EB5926-582E-4017-9FDF-E8998DAA0950}
const IID imageListId = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// The colour bitmap of an icon as a 32-bit picture (rows bottom first).
Image iconPicture(HICON icon)
{
    Image picture;
    ICONINFO info;
    // A null icon or a failed query gives an empty picture, which samePixels treats as different
    // from everything.
    if (!icon || !GetIconInfo(icon, &info))
        return picture;
    picture.fromHBitmap(info.hbmColor, false, true);
    // GetIconInfo makes new copies of both bitmaps and the caller must delete them. The icon
    // itself still belongs to the caller, who also releases the returned picture.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return picture;
}

bool samePixels(const Image& a, const Image& b)
{
    // Both pictures need data, so two failed extractions do not pass as equal. The sizes are
    // compared before memcmp, which reads width * height * 4 bytes from each.
    return a.data && b.data && a.width == b.width && a.height == b.height &&
           memcmp(a.data, b.data, size_t(a.width) * size_t(a.height) * 4) == 0;
}

class ItemIcons : public testing::Test
{
protected:
    void SetUp() override
    {
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t desktop[MAX_PATH] = L"";
        SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
        // The process id keeps test runs at the same time from sharing a file. The file lies
        // directly in the desktop directory, so the desktop folder can serve as the item's parent.
        path = std::wstring(desktop) + L"\\icon-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        item = ItemIDList::fromPath(String(path.c_str()));
        ASSERT_FALSE(item.isEmpty());
    }
    void TearDown() override
    {
        item.clear();
        DeleteFileW(path.c_str());
        // Each successful CoInitializeEx, including S_FALSE for a thread already initialised,
        // needs one CoUninitialize. A failed one must not be balanced.
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    HRESULT com = E_FAIL;
    std::wstring path;
    ItemIDList item;
    ShellFolder desktop;
};

} // namespace

// Wine's extractor hands out its 32-pixel icon whatever size is asked, so a 48-pixel
// request may find nothing; an icon that does come back has exactly the asked size.
TEST_F(ItemIcons, IconOfExactlyTheAskedSizeOrNone)
{
    struct Case
    {
        int smallest, largest;
        // Tells whether a missing icon is a failure. A case that is not required may give null,
        // but an icon that does come back still goes through the size checks.
        bool required;
    } cases[] = {{32, 32, true}, {48, 48, false}, {32, 256, true}};
    for (const Case& c : cases) {
        HICON icon = WinShell::extractItemIcon(desktop, item, c.smallest, c.largest);
        if (!icon) {
            EXPECT_FALSE(c.required) << c.smallest << ".." << c.largest;
            continue;
        }
        Image picture = iconPicture(icon);
        EXPECT_GE(picture.width, c.smallest);
        EXPECT_LE(picture.width, c.largest);
        EXPECT_EQ(picture.height, picture.width);
        // With a range such as 32 to 256 the shell may return any width in between; only a range
        // of one size fixes the width.
        if (c.smallest == c.largest) {
            EXPECT_EQ(picture.width, c.smallest);
        }
        picture.release();
        DestroyIcon(icon);
    }
}

TEST_F(ItemIcons, ExtraLargeIconThroughTheSystemImageList)
{
    IImageList* list = nullptr;
    ASSERT_EQ(WinShell::getShellImageList(SHIL_EXTRALARGE, imageListId, reinterpret_cast<void**>(&list)), S_OK);
    SHFILEINFOW info = {};
    // The call returns 0 on failure, and iIcon would then not be a usable index into the list.
    ASSERT_NE(item.getFileInfo(SHGFI_SYSICONINDEX, info), DWORD_PTR(0));
    HICON icon = nullptr;
    EXPECT_EQ(list->GetIcon(info.iIcon, ILD_TRANSPARENT, &icon), S_OK);
    // GetIcon creates an icon of its own, so it stays valid after the list is released and needs
    // its own DestroyIcon.
    list->Release();
    ASSERT_NE(icon, nullptr);
    Image picture = iconPicture(icon);
    EXPECT_EQ(picture.width, 48);
    EXPECT_EQ(picture.height, 48);
    picture.release();
    DestroyIcon(icon);
}

TEST_F(ItemIcons, NoListedSizeInRangeGivesNull)
{
    // The range 33 to 47 lies strictly between the sizes 32 and 48, the second call has its limits
    // reversed, and the third has a good range but an empty item. Each must give null by itself.
    EXPECT_EQ(WinShell::extractItemIcon(desktop, item, 33, 47), nullptr);
    EXPECT_EQ(WinShell::extractItemIcon(desktop, item, 48, 32), nullptr);
    EXPECT_EQ(WinShell::extractItemIcon(desktop, ItemIDList(), 32, 256), nullptr);
}

TEST(SystemIcons, LargeAndSmallIcons)
{
    HICON large = WinShell::extractSystemIcon(true, 3);
    HICON small = WinShell::extractSystemIcon(false, 3);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    Image a = iconPicture(large);
    Image b = iconPicture(small);
    // The expected widths come from the system metrics and not from fixed numbers, as they change
    // with the display settings.
    EXPECT_EQ(a.width, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(b.width, GetSystemMetrics(SM_CXSMICON));
    a.release();
    b.release();
    DestroyIcon(large);
    DestroyIcon(small);
}

TEST(SystemIcons, OverrideNamesAnotherIcon)
{
    const wchar_t* keyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
    HKEY key = 0;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, keyPath, &key) != ERROR_SUCCESS)
        GTEST_SKIP() << "the machine's Shell Icons key cannot be written here";
    HICON expectedIcon = nullptr;
    // Loads icon 5 straight from the shell's file, large size only, as the reference for what the
    // override should produce.
    ExtractIconExW(L"SHELL32.DLL", 5, &expectedIcon, nullptr, 1);
    ASSERT_NE(expectedIcon, nullptr);
    Image expected = iconPicture(expectedIcon);
    HICON plainIcon = WinShell::extractSystemIcon(true, 3);
    Image plain = iconPicture(plainIcon);
    // If icons 3 and 5 looked the same, a match below would also occur with the override ignored,
    // so the test stops here.
    ASSERT_FALSE(samePixels(expected, plain)) << "icons 3 and 5 of the shell look alike";

    // An override naming icon 5, of the shell's file or of a file that has none.
    const wchar_t* overrides[] = {L"shell32.dll,5", L"C:\\windows\\no-such-file.dll,5"};
    // Both overrides must give the shell's icon 5. In the second the file does not exist, so the
    // index is kept and applied to the shell's own file.
    for (const wchar_t* text : overrides) {
        // The value is named after the icon index being replaced, the same 3 that is passed to
        // extractSystemIcon. The size counts the terminator: "shell32.dll,5" has 13 characters, so
        // 28 bytes are stored.
        RegSetValueExW(key, L"3", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
        HICON icon = WinShell::extractSystemIcon(true, 3);
        Image picture = iconPicture(icon);
        EXPECT_TRUE(samePixels(picture, expected)) << std::string(text, text + wcslen(text));
        picture.release();
        if (icon)
            DestroyIcon(icon);
    }
    // The value changes icons for the whole machine and must not stay. The checks between setting
    // and deleting it are EXPECTs, which do not leave the test early.
    RegDeleteValueW(key, L"3");
    RegCloseKey(key);
    expected.release();
    plain.release();
    DestroyIcon(expectedIcon);
    DestroyIcon(plainIcon);
}

TEST(ShellImageList, ExtraLargeIconsAre48Pixels)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IImageList* list = nullptr;
    ASSERT_EQ(WinShell::getShellImageList(SHIL_EXTRALARGE, imageListId, reinterpret_cast<void**>(&list)), S_OK);
    ASSERT_NE(list, nullptr);
    int width = 0, height = 0;
    EXPECT_EQ(list->GetIconSize(&width, &height), S_OK);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 48);
    list->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
}

TEST_F(ItemIcons, ThumbnailWithoutExtractorFails)
{
    // Starts with pixels so that the null check at the end shows that a failure clears the output
    // and does not leave the old picture.
    surface1d<Color> output(4, 4);
    SIZE size = {96, 96};
    if (WinShell::extractThumbnail(desktop, item, size, output, true))
        GTEST_SKIP() << "this shell has a thumbnail extractor for text files";
    EXPECT_EQ(output.getData(), nullptr);
}

// ---- Fitting a thumbnail to the requested size

namespace {

// A w x h 32-bit picture whose pixel (x, row counted from the top) has blue = x,
// green = row, red 7, and the given alpha.
Image makePicture(int w, int h, uint8_t alpha)
{
    uint8_t* data = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
    for (int row = 0; row < h; ++row) {
        // Rows are stored bottom first.
        uint8_t* line = data + size_t(h - 1 - row) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            line[x * 4 + 0] = uint8_t(x);
            line[x * 4 + 1] = uint8_t(row);
            line[x * 4 + 2] = 7;
            line[x * 4 + 3] = alpha;
        }
    }
    return Image(data, nullptr, w, h, formatColor);
}

bool isTransparentWhite(const Color& c)
{
    return c.a == 0 && c.r == 255 && c.g == 255 && c.b == 255;
}

} // namespace

TEST(ThumbnailFit, ExactSizeCentresAPictureOfAnotherSize)
{
    // The height leaves 96 - 72 = 24 free rows, 12 above and 12 below. Rows 0 to 11 and 84 to 95
    // must be blank, and the loop tests the first and last row of both bands.
    Image picture = makePicture(96, 72, 200);
    surface1d<Color> output;
    ASSERT_TRUE(WinShell::fitThumbnail(picture, 96, 96, true, output));
    ASSERT_EQ(output.width, 96);
    ASSERT_EQ(output.height, 96);
    for (int y : {0, 11, 84, 95})
        for (int x : {0, 50, 95})
            EXPECT_TRUE(isTransparentWhite(output.pixel(x, y))) << x << "," << y;
    // Row 12 shows the picture's top row, row 83 its bottom row.
    EXPECT_EQ(output.pixel(5, 12).g, 0);
    EXPECT_EQ(output.pixel(5, 12).b, 5);
    EXPECT_EQ(output.pixel(5, 12).a, 200);
    // Output row 83 minus the offset of 12 is picture row 71, the last one.
    EXPECT_EQ(output.pixel(9, 83).g, 71);
    EXPECT_EQ(output.pixel(9, 83).b, 9);
    picture.release();
}

TEST(ThumbnailFit, PictureWithoutAlphaIsMadeOpaque)
{
    // An alpha of 0 in every pixel is taken to mean that the picture has no alpha channel, and all
    // pixels become 255. An alpha of 200, as in the test above, is kept. The colours must not
    // change.
    Image picture = makePicture(8, 8, 0);
    surface1d<Color> output;
    ASSERT_TRUE(WinShell::fitThumbnail(picture, 8, 8, true, output));
    ASSERT_EQ(output.width, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(output.pixel(x, y).a, 255) << x << "," << y;
    EXPECT_EQ(output.pixel(3, 2).b, 3);
    EXPECT_EQ(output.pixel(3, 2).g, 2);
    picture.release();
}

TEST(ThumbnailFit, LargerPictureIsCutAroundItsCentre)
{
    Image picture = makePicture(100, 100, 255);
    surface1d<Color> output;
    ASSERT_TRUE(WinShell::fitThumbnail(picture, 96, 96, true, output));
    ASSERT_EQ(output.width, 96);
    // Offset -2 on both axes.
    EXPECT_EQ(output.pixel(0, 0).b, 2);
    EXPECT_EQ(output.pixel(0, 0).g, 2);
    EXPECT_EQ(output.pixel(95, 95).b, 97);
    EXPECT_EQ(output.pixel(95, 95).g, 97);
    picture.release();
}

TEST(ThumbnailFit, WithoutExactFlagThePictureStaysAsItIs)
{
    Image picture = makePicture(96, 72, 0);
    surface1d<Color> output;
    ASSERT_TRUE(WinShell::fitThumbnail(picture, 96, 96, false, output));
    EXPECT_EQ(output.width, 96);
    EXPECT_EQ(output.height, 72);
    EXPECT_EQ(output.pixel(4, 0).b, 4);
    EXPECT_EQ(output.pixel(4, 0).g, 0);
    // Without the flag the alpha is not touched either: it stays 0, whereas the exact path would
    // have made this picture opaque.
    EXPECT_EQ(output.pixel(4, 0).a, 0);
    picture.release();
}

TEST(ThumbnailFit, EmptyPictureGivesNothing)
{
    Image empty;
    // The 2 x 2 content must be gone afterwards, so a caller that ignores the result does not see
    // an old picture.
    surface1d<Color> output(2, 2);
    EXPECT_FALSE(WinShell::fitThumbnail(empty, 96, 96, true, output));
    EXPECT_EQ(output.getData(), nullptr);
}

namespace {

// Shared between the test and recordIconInit, which has a fixed signature and cannot be given a
// parameter for them. The test must clear the vector before each run, because its length tells the
// function which call it is in.
std::vector<std::wstring> iconSizesSeen;
BOOL failAtFirst = FALSE;

// Stands in for the function behind WinShell::fileIconInit. It records the icon size that is in
// the registry at the moment of each call, which is how the test sees a value that is gone again
// once refreshShellIconCache returns.
BOOL WINAPI recordIconInit(BOOL)
{
    HKEY key;
    wchar_t value[32] = L"";
    // RegQueryValueExW does not promise a terminator. Offering 62 of the 64 bytes keeps the last
    // unit at its initial zero, so the text always ends.
    DWORD bytes = sizeof value - 2;
    RegOpenKeyExW(HKEY_CURRENT_USER, WinShell::iconMetricsKey, 0, KEY_QUERY_VALUE, &key);
    RegQueryValueExW(key, WinShell::iconSizeValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    iconSizesSeen.push_back(value);
    // The value was added just above, so a size of 1 means the first call. Only that one can fail;
    // later calls report success.
    return !(failAtFirst && iconSizesSeen.size() == 1);
}

TEST(ShellIconCache, SizeGoesOneBelowAndIsAlwaysWrittenBack)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WinShell::iconMetricsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // An existing value must come back exactly as it was. Restoring the system's icon size instead
    // would go unnoticed if this text happened to equal that size.
    const wchar_t original[] = L"33";
    RegSetValueExW(key, WinShell::iconSizeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(original),
                   sizeof original);
    // fileIconInit is a replaceable function pointer; the old one is kept and put back at the end
    // so that later code in the process does not call the recorder.
    auto saved = WinShell::fileIconInit;
    WinShell::fileIconInit = recordIconInit;
    int below = GetSystemMetrics(SM_CXICON) - 1;
    for (BOOL fail : {FALSE, TRUE}) {
        iconSizesSeen.clear();
        failAtFirst = fail;
        // A failing first call must be reported as FALSE, yet the original text still has to be
        // written back, which the check at the end of the loop confirms.
        EXPECT_EQ(WinShell::refreshShellIconCache(), !fail);
        ASSERT_FALSE(iconSizesSeen.empty());
        // The first call must see one below the system's icon size, for example 31 when SM_CXICON
        // is 32.
        EXPECT_EQ(iconSizesSeen[0], std::to_wstring(below));
        wchar_t value[32] = L"";
        DWORD bytes = sizeof value - 2;
        RegQueryValueExW(key, WinShell::iconSizeValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                         &bytes);
        EXPECT_EQ(std::wstring(value), original) << "failing first call: " << fail;
    }
    // Without a value the icon size is written.
    RegDeleteValueW(key, WinShell::iconSizeValue);
    failAtFirst = FALSE;
    EXPECT_TRUE(WinShell::refreshShellIconCache());
    wchar_t value[32] = L"";
    DWORD bytes = sizeof value - 2;
    RegQueryValueExW(key, WinShell::iconSizeValue, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    // With no value to restore, the system's own icon size is written: below + 1 is SM_CXICON
    // again.
    EXPECT_EQ(std::wstring(value), std::to_wstring(below + 1));
    WinShell::fileIconInit = saved;
    RegCloseKey(key);
}

} // namespace
