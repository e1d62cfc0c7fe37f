// Pictures of every bit depth loaded into textures (from files and from memory) and their
// sizes, pixel for pixel against ImageMagick's own reading of each picture.
#include "TextureOpsHelpers.h"

#include "core/FileArray.h"
#include "core/Image.h"
#include "core/PictureCodec.h"
#include "core/String.h"

#include <d3dx9tex.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

const int width = 13, height = 7;

// The build's picture folder (made by make_test_pictures.py).
std::wstring picturePath(const char* name)
{
    const std::string narrow(name);
    return QUORVEL_BUILD_DIR L"/test-pictures/" + std::wstring(narrow.begin(), narrow.end());
}

std::vector<uint8_t> bytesOf(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick's reading as A8R8G8B8 words, rows top first.
std::vector<uint32_t> magickReading(const char* name)
{
    const std::vector<uint8_t> rgba = bytesOf(picturePath(name) + L".rgba");
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        words.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return words;
}

// The pictures: every depth D3DX misreads, and those it reads, for comparison.
const char* const pictures[] = {
    "gray1.png",    "gray2.png",    "gray4.png",         "gray8.png",    "gray16.png",
    "palette1.png", "palette2.png", "palette2alpha.png", "palette4.png", "palette8.png",
    "rgb8.png",     "rgb16.png",    "rgba16.png",        "magick48.png", "magick-one-colour.png",
    "bits1.bmp",    "bits4.bmp",    "bits8.bmp",         "bits24.bmp",
};

// Where the first pixel differs, as text; empty when all agree.
std::string firstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected)
{
    if (got.size() != expected.size())
        return "size " + std::to_string(got.size()) + " against " + std::to_string(expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i]) {
            char text[96];
            snprintf(text, sizeof text, "pixel %d,%d: %08X against %08X", int(i % width), int(i / width),
                     unsigned(got[i]), unsigned(expected[i]));
            return text;
        }
    return std::string();
}

} // namespace

class PictureLoad : public TextureTestDevice
{
};

TEST_F(PictureLoad, EveryDepthFromFileAndMemoryMatchesImageMagick)
{
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> expected = magickReading(name);
        ASSERT_EQ(expected.size(), size_t(width * height)) << "the picture folder was not made";
        const String path(picturePath(name).c_str());

        StructTexture fromFile;
        fromFile.loadFile(path, -2, -2, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, true);
        ASSERT_FALSE(fromFile.isEmpty());
        EXPECT_EQ(firstDifference(pixelsOf(fromFile), expected), "");

        const std::vector<uint8_t> bytes = bytesOf(picturePath(name));
        FileArray memory(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
        StructTexture fromMemory;
        fromMemory.loadFromMemory(memory, String(L"picture"), -2, -2, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                  D3DX_FILTER_NONE);
        ASSERT_FALSE(fromMemory.isEmpty());
        EXPECT_EQ(firstDifference(pixelsOf(fromMemory), expected), "");

        const intvec2d size = Image::getFileSize(path);
        EXPECT_EQ(size.x, width);
        EXPECT_EQ(size.y, height);
        const intvec2d inMemory = Image::getFileSizeInMemory(memory);
        EXPECT_EQ(inMemory.x, width);
        EXPECT_EQ(inMemory.y, height);
    }
}

TEST_F(PictureLoad, MisreadLayoutsTakeTheSizeLevelsAndPoolAsked)
{
    // The default size rounds up to powers of two (16 x 8), a full chain has five levels, the
    // file's own format is A8R8G8B8, and a bare texture in system memory for the thumbnail
    // worker is stretched to its square.
    const String path(picturePath("palette4.png").c_str());
    StructTexture rounded;
    rounded.loadFile(path, -1, -1, nullptr, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, true);
    ASSERT_FALSE(rounded.isEmpty());
    const D3DSURFACE_DESC desc = rounded.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(rounded.getD3DTexture()->GetLevelCount(), 5u);

    IDirect3DTexture9* bare =
        StructTexture::loadFileBare(String(picturePath("magick-one-colour.png").c_str()), 64, 64, 1, D3DFMT_A8R8G8B8,
                                    D3DPOOL_SYSTEMMEM, -1);
    ASSERT_NE(bare, nullptr);
    D3DSURFACE_DESC bareDesc;
    bare->GetLevelDesc(0, &bareDesc);
    EXPECT_EQ(bareDesc.Width, 64u);
    EXPECT_EQ(bareDesc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(readPixels(bare), filled(64, 64, 0xFFB400C8));
    bare->Release();
}

TEST_F(PictureLoad, CodecsTakeOnlyTheLayoutsD3DXMisreads)
{
    PictureCodec::Pixels pixels;
    EXPECT_TRUE(PictureCodec::decodeFile(picturePath("gray2.png").c_str(), pixels, true));
    EXPECT_FALSE(PictureCodec::decodeFile(picturePath("rgb8.png").c_str(), pixels, true));
    EXPECT_EQ(pixels.bgra, nullptr);
    EXPECT_TRUE(PictureCodec::decodeFile(picturePath("rgb8.png").c_str(), pixels, false));
    EXPECT_EQ(pixels.width, width);
    // Not a picture, cut short, missing.
    const std::vector<uint8_t> png = bytesOf(picturePath("palette4.png"));
    const uint8_t text[] = "just some text, no picture";
    EXPECT_FALSE(PictureCodec::decodeMemory(text, sizeof text, pixels, false));
    EXPECT_FALSE(PictureCodec::decodeMemory(png.data(), 40, pixels, false));
    EXPECT_FALSE(PictureCodec::decodeFile(picturePath("missing.png").c_str(), pixels, false));
    EXPECT_EQ(pixels.bgra, nullptr);
    int w = -1, h = -1;
    EXPECT_FALSE(PictureCodec::getMemorySize(text, sizeof text, w, h));
    EXPECT_EQ(w, 0);
}
