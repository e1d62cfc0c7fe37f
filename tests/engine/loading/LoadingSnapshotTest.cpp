// The waiting screen's pictures: grey conversion, blur, the snapshot file and its refusal of
// files it did not write.
#include "LoadingTestFiles.h"

#include "core/BlockImage.h"
#include "core/FileArray.h"
#include "core/LoadingProgress.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// A view whose capture gives a fixed picture, or fails.
class FakeView : public LoadingProgress::View
{
public:
    // When set, captureImage returns false and leaves the image unallocated.
    bool fails = false;
    Color24 top{255, 255, 255};
    Color24 bottom{255, 255, 255};
    int calls = 0;
    int askedWidth = 0, askedHeight = 0;

    bool captureImage(surface2d<Color24>& image, int width, int height) override
    {
        // Recorded before the failure check, so a refused capture is counted too.
        ++calls;
        askedWidth = width;
        askedHeight = height;
        if (fails)
            return false;
        image.allocate(width, height);
        // The halves meet at height / 2: for 256 rows, 0 to 127 take the top colour and 128 to 255
        // the bottom one.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                image.pixel(x, y) = y < height / 2 ? top : bottom;
        return true;
    }
};

// Decodes a snapshot file's bytes; empty when they do not decode to 256 x 256 grey.
std::vector<uint8_t> decodeSnapshot(const std::vector<uint8_t>& bytes)
{
    surface1d<unsigned char> picture;
    if (!LoadingProgress::decodePicture(bytes.data(), int32_t(bytes.size()), 256, 256, picture))
        return {};
    return std::vector<uint8_t>(picture.getData(), picture.getData() + 256 * 256);
}

bool allPixelsAre(const std::vector<uint8_t>& pixels, uint8_t value)
{
    // An empty vector means that decoding failed, and that must not pass as a uniform picture.
    if (pixels.empty())
        return false;
    for (uint8_t p : pixels)
        if (p != value)
            return false;
    return true;
}

// Returns a copy, so the result stays good when the same FileArray is built again.
std::vector<uint8_t> bytesOf(FileArray& file)
{
    return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

} // namespace

TEST(LoadingSnapshot, GreyUsesTheWeightedSumCutTowardZero)
{
    // The values fit the usual luma weights 0.299, 0.587 and 0.114: 100 of red gives 29.9, cut to
    // 29, and (10, 20, 30) gives 2.99 + 11.74 + 3.42 = 18.15, cut to 18. Equal channels must come
    // back unchanged, so the cut may not turn 255 into 254.
    struct Case { uint8_t r, g, b, grey; } cases[] = {
        {0, 0, 0, 0}, {255, 255, 255, 255}, {63, 63, 63, 63},
        {100, 0, 0, 29}, {0, 100, 0, 58}, {0, 0, 100, 11}, {10, 20, 30, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        EXPECT_EQ(c.grey, LoadingProgress::greyOf(c.r, c.g, c.b));
    }
}

TEST(LoadingSnapshot, GreyBecomesR5G6B5ForSixteenBitScreens)
{
    // Red and blue keep the top five bits and green the top six. So 7 gives 0, 1, 0, which is
    // 0x0020, and 8 gives 1, 2, 1, which is 0x0841.
    struct Case { uint8_t grey; uint16_t word; } cases[] = {
        {255, 0xFFFF}, {128, 0x8410}, {0, 0x0000}, {8, 0x0841}, {7, 0x0020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.grey));
        EXPECT_EQ(c.word, LoadingProgress::Screen::toR5G6B5(c.grey));
    }
}

TEST(LoadingSnapshot, BoxBlurClampsAtTheEdges)
{
    // One pass over a 4 x 4 picture with 90 in the top-left corner: the corner counts four
    // times for itself, twice for its edge neighbours, once for its diagonal one.
    surface1d<unsigned char> picture(4, 4);
    // The other pixels are left as the surface starts, at zero. Over nine samples the corner
    // becomes 4 * 90 / 9 = 40, its edge neighbours 2 * 90 / 9 = 20 and the diagonal one 90 / 9 =
    // 10.
    picture.pixel(0, 0) = 90;
    LoadingProgress::boxBlur(picture);
    const uint8_t expected[4][4] = {{40, 20, 0, 0}, {20, 10, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x], picture.pixel(x, y)) << x << "," << y;
}

TEST(LoadingSnapshot, SecondBlurPassWorksOnTheFirstPassResult)
{
    // 90 in the middle of 5 x 5: the first pass makes a 3 x 3 block of 10, the second spreads
    // it with means cut toward zero.
    surface1d<unsigned char> picture(5, 5);
    picture.pixel(2, 2) = 90;
    LoadingProgress::boxBlur(picture);
    // The centre sees nine tens and stays 10, its direct neighbours see six, 60 / 9 cut to 6, and
    // a corner sees one, 10 / 9 cut to 1. The symmetric result needs each pass to read the values
    // from before that pass, not pixels it has already blurred.
    LoadingProgress::boxBlur(picture);
    const uint8_t expected[5][5] = {
        {1, 2, 3, 2, 1}, {2, 4, 6, 4, 2}, {3, 6, 10, 6, 3}, {2, 4, 6, 4, 2}, {1, 2, 3, 2, 1},
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(expected[y][x], picture.pixel(x, y)) << x << "," << y;
}

TEST(LoadingSnapshot, WhiteCaptureGivesAllWhiteAndFailedCaptureAllSixtyThree)
{
    surface2d<Color24> white(256, 256);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            white.pixel(x, y) = Color24(255, 255, 255);
    FileArray file(4096);
    ASSERT_TRUE(LoadingProgress::buildSnapshot(&white, intvec2d(256, 256), file));
    // A uniform picture passes through both blurs unchanged, so each pixel must still be 255.
    EXPECT_TRUE(allPixelsAre(decodeSnapshot(bytesOf(file)), 255));

    // A missing capture is no error for buildSnapshot: it returns true and writes a uniform 63.
    // The same FileArray is used again, so its earlier contents have to be replaced.
    ASSERT_TRUE(LoadingProgress::buildSnapshot(nullptr, intvec2d(256, 256), file));
    EXPECT_TRUE(allPixelsAre(decodeSnapshot(bytesOf(file)), 63));

    // A capture of the wrong size counts as failed.
    surface2d<Color24> small(64, 64);
    ASSERT_TRUE(LoadingProgress::buildSnapshot(&small, intvec2d(256, 256), file));
    EXPECT_TRUE(allPixelsAre(decodeSnapshot(bytesOf(file)), 63));
}

TEST(LoadingSnapshot, SnapshotIsBlurredTwiceAcrossAnEdge)
{
    // Black left half, white right half: each row reads 0, 28, 85, 170, 226, 255 across the
    // edge after the two passes.
    surface2d<Color24> split(256, 256);
    // Columns 0 to 127 are not written and count as black.
    for (int x = 128; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            split.pixel(x, y) = Color24(255, 255, 255);
    FileArray file(4096);
    ASSERT_TRUE(LoadingProgress::buildSnapshot(&split, intvec2d(256, 256), file));
    std::vector<uint8_t> pixels = decodeSnapshot(bytesOf(file));
    ASSERT_EQ(256u * 256u, pixels.size());
    // The first pass turns columns 127 and 128 into 85 and 170. The second gives (0 + 0 + 85) / 3
    // = 28 at column 126, 85 and 170 again in the middle, and (170 + 255 + 255) / 3 = 226 at
    // column 129. Column 125 is the first one listed.
    const uint8_t expected[] = {0, 28, 85, 170, 226, 255};
    // Rows 0 and 255 check that clamping at the top and bottom gives the same values as a row in
    // the middle.
    for (int y : {0, 100, 255})
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(expected[i], pixels[size_t(y) * 256 + 125 + i]) << "row " << y << " column " << 125 + i;
}

TEST(LoadingSnapshot, SavedFileHoldsExactlyTheCodecStreamAndLoadsBack)
{
    LoadingProgress progress(256, kDefaultPictureId);
    String path = testFilePath(L"roundtrip.ls");
    LoadingProgress::Screen* screen = progress.addScreen(path);
    ASSERT_NE(nullptr, screen);
    FakeView view;
    view.top = Color24(255, 255, 255);
    view.bottom = Color24(0, 0, 0);
    screen->setView(&view);
    ASSERT_TRUE(screen->saveSnapshot());
    EXPECT_EQ(1, view.calls);
    EXPECT_EQ(256, view.askedWidth);
    EXPECT_EQ(256, view.askedHeight);

    // Rebuilds by hand the picture the view delivers: rows 0 to 127 white, the rest left black.
    surface2d<Color24> same(256, 256);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 128; ++y)
            same.pixel(x, y) = Color24(255, 255, 255);
    FileArray expected(4096);
    ASSERT_TRUE(LoadingProgress::buildSnapshot(&same, intvec2d(256, 256), expected));
    std::vector<uint8_t> onDisk = readBytes(path);
    // Byte equality shows that saving adds nothing before or after the stream that buildSnapshot
    // makes.
    EXPECT_EQ(bytesOf(expected), onDisk);

    // A second screen on the same file shows what was saved: white on top, black below.
    LoadingProgress::Screen* next = progress.addScreen(path);
    // This screen has no view: loading needs just the file.
    ASSERT_TRUE(next->loadPicture());
    const surface1d<unsigned char>& picture = next->getPicture();
    ASSERT_EQ(256, picture.width);
    ASSERT_EQ(256, picture.height);
    // Two blur passes reach two rows to either side of the edge at row 128, so rows 10 and 245
    // keep their pure colours.
    EXPECT_EQ(255, picture.pixel(10, 10));
    EXPECT_EQ(0, picture.pixel(10, 245));
    EXPECT_EQ(decodeSnapshot(onDisk), std::vector<uint8_t>(picture.getData(), picture.getData() + 256 * 256));

    EXPECT_TRUE(screen->deleteSnapshot());
    EXPECT_TRUE(readBytes(path).empty());
    // With the file already gone, deleting reports false.
    EXPECT_FALSE(screen->deleteSnapshot());
}

TEST(LoadingSnapshot, SavingReplacesTheOldFileAndAFailedCaptureSavesSixtyThree)
{
    LoadingProgress progress(256, kDefaultPictureId);
    String path = testFilePath(L"replace.ls");
    // The old contents are no snapshot, so the decoding below can succeed only if the save
    // replaced them.
    ASSERT_TRUE(writeBytes(path, std::vector<uint8_t>(100000, 0xAB)));
    LoadingProgress::Screen* screen = progress.addScreen(path);
    FakeView view;
    view.fails = true;
    screen->setView(&view);
    // True means that a file was written, not that the capture worked.
    ASSERT_TRUE(screen->saveSnapshot());
    EXPECT_TRUE(allPixelsAre(decodeSnapshot(readBytes(path)), 63));
    screen->deleteSnapshot();
}

TEST(LoadingSnapshot, NothingIsSavedWithoutAView)
{
    LoadingProgress progress(256, kDefaultPictureId);
    String path = testFilePath(L"noview.ls");
    // Removes what an earlier run may have left, so that an empty read proves nothing was written.
    DeleteFileW(path.getText());
    LoadingProgress::Screen* screen = progress.addScreen(path);
    // Having no view differs from having one that fails: here nothing is saved, while a failed
    // capture stores the uniform 63.
    EXPECT_FALSE(screen->saveSnapshot());
    EXPECT_TRUE(readBytes(path).empty());
}

TEST(LoadingSnapshot, GoodSnapshotFileIsLoaded)
{
    LoadingProgress progress(256, kDefaultPictureId);
    String path = testFilePath(L"good.ls");
    // The next test derives its damaged files from these same bytes, so loading them intact shows
    // that it is the damage that gets those refused.
    ASSERT_TRUE(writeBytes(path, compressedPicture(256, 256, 1, 40)));
    LoadingProgress::Screen* screen = progress.addScreen(path);
    ASSERT_TRUE(screen->loadPicture());
    std::vector<uint8_t> pixels(screen->getPicture().getData(), screen->getPicture().getData() + 256 * 256);
    EXPECT_TRUE(allPixelsAre(pixels, 40));
}

TEST(LoadingSnapshot, MissingOrForeignSnapshotFallsBackToTheDefaultPicture)
{
    std::vector<uint8_t> good = compressedPicture(256, 256, 1, 40);
    ASSERT_GT(good.size(), 16u);
    std::vector<uint8_t> badHeader = good;
    // XOR with 0xFF flips every bit, so both bytes are sure to differ from the originals.
    badHeader[0] ^= 0xFF;
    badHeader[1] ^= 0xFF;
    // As long as the good file, so its length alone cannot give it away. The bytes follow a
    // formula, 7, 138, 13 and so on, and are the same on every run.
    std::vector<uint8_t> garbage(good.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 131 + 7);
    // The files of another size and in colour come from the same helper as the good one; what sets
    // them apart is their dimensions or channel count.
    struct Case {
        const char* name;
        // False leaves the file absent, which is a different case from an empty file.
        bool write;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no file", false, {}},
        {"empty file", true, {}},
        {"header only", true, std::vector<uint8_t>(good.begin(), good.begin() + BlockImageInfo::headerSize)},
        {"cut in half", true, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"last byte missing", true, std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"other size", true, compressedPicture(64, 64, 1, 40)},
        {"colour picture", true, compressedPicture(256, 256, 3, 40)},
        {"damaged header", true, badHeader},
        {"garbage", true, garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingProgress progress(256, kDefaultPictureId);
        String path = testFilePath(L"foreign.ls");
        // All cases share one path, so the file of the case before has to go first.
        DeleteFileW(path.getText());
        if (c.write) {
            ASSERT_TRUE(writeBytes(path, c.bytes));
        }
        LoadingProgress::Screen* screen = progress.addScreen(path);
        // Loading reports true for the default picture as well, so the pixels are what tells which
        // picture was used.
        ASSERT_TRUE(screen->loadPicture());
        const surface1d<unsigned char>& picture = screen->getPicture();
        ASSERT_EQ(256, picture.width);
        ASSERT_EQ(256, picture.height);
        std::vector<uint8_t> pixels(picture.getData(), picture.getData() + 256 * 256);
        EXPECT_TRUE(allPixelsAre(pixels, kDefaultGrey));
    }
}

TEST(LoadingSnapshot, NoSnapshotAndNoDefaultPictureLeavesThePictureEmpty)
{
    // No picture is stored under 9999, so the fallback fails too.
    LoadingProgress progress(256, 9999);
    LoadingProgress::Screen* screen = progress.addScreen(String());
    EXPECT_FALSE(screen->loadPicture());
    // After a failed load the picture has no data, so a caller must check for null before reading
    // pixels.
    EXPECT_EQ(nullptr, screen->getPicture().getData());
}
