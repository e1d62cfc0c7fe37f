// A package's preview picture rendered on the device and kept through a save.
#include "PlacedFixture.h"

#include "core/FileArray.h"

#include <algorithm>
#include <string>
#include <cstring>
#include <vector>

namespace {

// Reads a preview block: width at byte 28, height at byte 32, pixels of four bytes each from byte
// 36. The pixels stay empty unless the block's size matches both numbers exactly, so callers check
// the pixel count before they ask for an alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    explicit Picture(FileArray& block)
    {
        const uint8_t* bytes = block.getBuffer();
        if (block.size() < 36)
            return;
        std::memcpy(&width, bytes + 28, 4);
        std::memcpy(&height, bytes + 32, 4);
        if (width > 0 && height > 0 && block.size() == 36 + width * height * 4)
            pixels.assign(bytes + 36, bytes + block.size());
    }
    // Rows follow each other from y = 0, with alpha as the fourth byte of a pixel. There is no
    // bounds check: in a 64 x 64 picture (63, 63) reads byte 16383, the last one.
    uint8_t alpha(int x, int y) const { return pixels[size_t(y * width + x) * 4 + 3]; }
};

} // namespace

TEST_F(PlacedTest, ThePreviewShowsThePackageFittedIntoTheSquareWithAClearBackground)
{
    struct Case {
        const wchar_t* name;
        int category;
    } cases[] = {{L"DefFile", DecoManager::categorySysFile},
                 {L"ModernLamp", DecoManager::categoryRoomLight},
                 {L"DefPile", DecoManager::categorySysPile}};
    for (const Case& c : cases) {
        const wchar_t* name = c.name;
        DecoManager::Package* p = package(name, c.category);
        ASSERT_NE(nullptr, p) << std::wstring(name);
        p->load(view, nullptr, 0);
        // Emptied first, so the size checked below can only come from makePreview: 36 + 64 * 64 *
        // 4 = 16420.
        p->getPreview()->clear();
        p->makePreview(nullptr, view, 64);
        ASSERT_EQ(16420, p->getPreview()->size()) << std::wstring(name);
        Picture picture(*p->getPreview());
        ASSERT_EQ(64, picture.width);
        ASSERT_EQ(64 * 64 * 4, int(picture.pixels.size()));
        // The bounds start inside out, so right stays -1 if no pixel is fully opaque.
        int left = 64, right = -1, top = 64, bottom = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (picture.alpha(x, y) == 255) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << std::wstring(name) << ": nothing drawn";
        EXPECT_EQ(0, picture.alpha(0, 0)) << std::wstring(name);
        EXPECT_EQ(0, picture.alpha(63, 63)) << std::wstring(name);
        // The longer side of the drawing spans the square but for the 0.05 margin.
        const int spanX = right - left + 1, spanY = bottom - top + 1;
        EXPECT_GE(std::max(spanX, spanY), 56) << std::wstring(name) << " " << spanX << " x " << spanY;
        // Empty columns on both sides must nearly match: left = 4 and right = 59 leave 4 each.
        EXPECT_NEAR(left, 63 - right, 3) << std::wstring(name);
        EXPECT_NEAR(top, 63 - bottom, 3) << std::wstring(name);
    }
}

TEST_F(PlacedTest, ASaveUnderATitleStoresTheRenderedPreview)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    file->load(view, nullptr, 0);
    ASSERT_TRUE(file->saveAs(String(L"Card"), nullptr, nullptr, 0, nullptr, view));
    // A second package object on the saved path, so the preview does not come from the one that
    // rendered it.
    DecoManager::Package card(manager->getPath(String(L"Card")));
    card.loadPreview();
    ASSERT_EQ(16420, card.getPreview()->size());
    Picture stored(*card.getPreview());
    ASSERT_FALSE(stored.pixels.empty());
    EXPECT_EQ(0, stored.alpha(0, 0));
    EXPECT_EQ(255, stored.alpha(32, 32)) << "the card fills the middle";
}
