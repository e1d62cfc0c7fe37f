// Texture handles and records: sharing by name, the loaders, images, icons and the default texture.
#include "TextureTestDevice.h"

#include "core/FileArray.h"
#include "core/Image.h"
#include "core/Pack.h"
#include "core/String.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3dx9tex.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <thread>

namespace {

// The layout is A8R8G8B8: alpha in the top byte, then red, green, blue. In memory on a
// little-endian machine the bytes run blue, green, red, alpha, which the file writers below rely
// on when they copy a colour raw.
const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;

// Fixture for the tests below. Its helpers pin down the load arguments that most tests do not
// vary, so a test differs only in the name and the handle. Both helpers are static and keep no
// state of their own, so worker threads can call loadShared on separate handles.
class Texture : public TextureTestDevice
{
protected:
    // An 8 x 8 PNG of four colour bands in the test folder; its path.
    static String picture(const wchar_t* name)
    {
        std::wstring path = folder + name;
        std::vector<uint32_t> pixels;
        // Sixteen pixels make two rows of eight, so each band is two rows high: i = 16 is the
        // first pixel of row 2 and starts the green band.
        for (int i = 0; i < 64; i++)
            pixels.push_back(i < 16 ? red : i < 32 ? green : i < 48 ? blue : white);
        writePicture(path, D3DXIFF_PNG, 8, 8, pixels);
        return String(path.c_str());
    }
    static StructTexture& loadShared(StructTexture& handle, const String& name)
    {
        // The last argument is the no-share switch. With false, a record that already has this
        // name is reused; the no-share test passes true and gets a new one.
        return handle.load(name, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, -1, false);
    }
};

TEST_F(Texture, LoadsOfOneNameShareARecordThatDiesWithItsLastHandle)
{
    String name = picture(L"shared.png");
    StructTexture first, second, third;
    loadShared(first, name);
    loadShared(second, name);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.getRecord(), second.getRecord());
    EXPECT_EQ(recordCount(), 1);

    // The second handle still refers to the record, so this release must empty only the first
    // handle and leave the texture alive.
    first.release();
    EXPECT_TRUE(first.isEmpty());
    EXPECT_NE(second.getD3DTexture(), nullptr);
    EXPECT_EQ(recordCount(), 1);
    second.release();
    EXPECT_EQ(recordCount(), 0);

    // The file is still in the folder, so this load has to build a new record from it. A stale
    // list entry left by the dead record would show up here or in the count.
    loadShared(third, name);
    EXPECT_FALSE(third.isEmpty());
    EXPECT_EQ(recordCount(), 1);
}

TEST_F(Texture, NamesAreComparedCaseSensitively)
{
    String lower = picture(L"case.png");
    String upper(lower);
    wchar_t* last = upper.findLastSeparator();
    ASSERT_NE(last, nullptr);
    // The character after the last separator is the first of the file name, so "case.png" becomes
    // "Case.png" in upper alone. Windows ignores case in file names, so both names open the same
    // file, and only the name comparison can keep the records apart.
    last[1] = L'C';
    StructTexture a, b;
    loadShared(a, lower);
    loadShared(b, upper);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a.getRecord(), b.getRecord());
    EXPECT_EQ(recordCount(), 2);
}

TEST_F(Texture, NoShareMakesANewRecordAndAttachByNameFindsTheOldest)
{
    String name = picture(L"noshare.png");
    StructTexture first, second, found;
    // The name is already in use by the second call, yet with the no-share argument true each load
    // adds a record. Two records of one name then exist, which is what makes the order of the
    // search below visible.
    first.load(name, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, -1, true);
    second.load(name, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, -1, true);
    EXPECT_NE(first.getRecord(), second.getRecord());
    EXPECT_TRUE(found.attachByName(name));
    EXPECT_EQ(found.getRecord(), first.getRecord());
    // A failed search returns false and leaves the handle attached to what it held, so a caller
    // has to look at the result and not at isEmpty.
    EXPECT_FALSE(found.attachByName(String(L"nothing by this name")));
    EXPECT_EQ(found.getRecord(), first.getRecord());
}

// Writers for the file types D3DX reads but does not write (all pixels one opaque colour).
bool writeBytes(const std::wstring& path, const std::string& bytes)
{
    // Binary mode matters: in text mode each byte 0x0A in the pixels would be written as two bytes
    // and shift what follows.
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands on the left so that it runs even after a short write. Its result counts too,
    // because buffered bytes may reach the disk only at this point.
    return fclose(file) == 0 && written;
}

// Builds an uncompressed true-colour Targa: an 18-byte header that stays zero except for the
// fields set here, then the pixels. Sizes are stored low byte first, so width 16 gives 0x10, 0x00.
// Rows count from the bottom in this header, which makes no difference with a single colour.
std::string targaFile(int width, int height, uint32_t colour)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width), bytes[13] = char(width >> 8);
    bytes[14] = char(height), bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 8;
    // Targa stores blue, green, red, alpha, which is the little-endian memory order of the colour,
    // so the four bytes can be copied as they are. Green 0xFF00FF00 becomes 00 FF 00 FF.
    for (int i = 0; i < width * height; i++)
        bytes.append(reinterpret_cast<const char*>(&colour), 4);
    return bytes;
}

// Builds a binary PPM: a text header with the size and the maximum 255, then three bytes per
// pixel. The alpha is dropped, since the format has none. Each cast to char keeps the low eight
// bits, so green gives 00 FF 00.
std::string pixmapFile(int width, int height, uint32_t colour)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height; i++) {
        bytes += char(colour >> 16);
        bytes += char(colour >> 8);
        bytes += char(colour);
    }
    return bytes;
}

std::string floatMapFile(int width, int height, uint32_t colour)
{
    // The negative scale in the header says that the floats are little-endian, which matches the
    // raw copy of the array below.
    std::string bytes = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    // Channels are scaled from 0-255 to 0-1 and stored red first, so green becomes 0, 1, 0 and
    // takes twelve bytes per pixel.
    const float rgb[3] = {float((colour >> 16) & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                          float(colour & 255) / 255.0f};
    for (int i = 0; i < width * height; i++)
        bytes.append(reinterpret_cast<const char*>(rgb), sizeof rgb);
    return bytes;
}

std::string radianceFile(int width, int height, uint32_t colour)
{
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                        std::to_string(width) + "\n";
    // Flat RGBE texels: mantissas 0-255 with exponent 128 give 0 to 1.
    for (int i = 0; i < width * height; i++) {
        // A reader takes a scanline that starts with the bytes 2, 2 as run-length coded. Green
        // starts with 0, 255, so these texels are read as flat; another colour has to avoid that
        // start.
        bytes += char(colour >> 16);
        bytes += char(colour >> 8);
        bytes += char(colour);
        bytes += char(128);
    }
    return bytes;
}

// Builds a DDS file of one level. The 32 words are the 4-byte magic and the 124-byte header, 128
// bytes together. Height comes before width, and the pitch is width x 4, so 64 for the 16 texels
// used here.
std::string surfaceFile(int width, int height, uint32_t colour)
{
    // Magic, then the 124-byte header of an uncompressed A8R8G8B8 surface.
    uint32_t header[32] = {0x20534444u, 124, 0x100F, uint32_t(height), uint32_t(width), uint32_t(width) * 4};
    // The pixel format block starts 76 bytes into the file, which is word 19. Its word 2, the
    // compression code, stays zero because the colour masks describe the texels.
    uint32_t* format = header + 19;
    format[0] = 32;
    format[1] = 0x41;
    format[3] = 32;
    format[4] = 0x00FF0000u, format[5] = 0x0000FF00u, format[6] = 0x000000FFu, format[7] = 0xFF000000u;
    header[27] = 0x1000;
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < width * height; i++)
        bytes.append(reinterpret_cast<const char*>(&colour), 4);
    return bytes;
}

// One file for loadEach to write and load. A non-null writer takes precedence, and format is then
// not used; with a null writer D3DX saves the picture in the given format.
struct ExtensionCase
{
    const wchar_t* file;
    // D3DX file format, or -1 for a file written here.
    int format;
    std::string (*writer)(int width, int height, uint32_t colour);
};

// Writes each case's file and loads it. Files the platform's D3DX cannot read at all must
// leave the handle empty; their extensions are gathered in unreadable.
void loadEach(const std::wstring& folder, const std::vector<ExtensionCase>& cases, std::string& unreadable)
{
    // The picture is 16 x 8 and not square, so a loader that swaps width and height fails the size
    // checks below. The count has to match the size passed to writePicture.
    std::vector<uint32_t> pixels(16 * 8, green);
    for (const ExtensionCase& c : cases) {
        std::wstring path = folder + c.file;
        // Narrowed character by character, for the failure messages and the extension only; the
        // file itself is opened by the wide path.
        const std::string shown(path.begin(), path.end());
        const bool written = c.writer ? writeBytes(path, c.writer(16, 8, green))
                                      : TextureTestDevice::writePicture(path, c.format, 16, 8, pixels);
        // A fatal failure leaves loadEach but not the test that called it, so the checks after the
        // call still run.
        ASSERT_TRUE(written) << shown;
        StructTexture handle;
        handle.loadFile(String(path.c_str()), -1, -1, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, false);
        D3DXIMAGE_INFO info;
        // D3DX itself is asked whether it can read the file, so the expected result follows the
        // platform and not a fixed list. The load has already happened by then, and an unreadable
        // file must have left the handle empty.
        if (FAILED(D3DXGetImageInfoFromFileW(path.c_str(), &info))) {
            EXPECT_TRUE(handle.isEmpty()) << shown;
            // Adds a space and the extension, so two refused files give for example " .hdr .pfm",
            // ready to be put into a sentence.
            unreadable += " " + shown.substr(shown.rfind('.'));
            continue;
        }
        ASSERT_FALSE(handle.isEmpty()) << shown;
        D3DSURFACE_DESC desc = handle.getLevelDesc(0);
        EXPECT_EQ(desc.Width, 16u) << shown;
        EXPECT_EQ(desc.Height, 8u) << shown;
    }
}

TEST_F(Texture, PictureExtensionsLoadInAnyCase)
{
    const std::vector<ExtensionCase> cases = {
        {L"pic.bmp", D3DXIFF_BMP, nullptr}, {L"pic.dds", -1, surfaceFile},      {L"pic.dib", D3DXIFF_BMP, nullptr},
        {L"pic.jpg", D3DXIFF_JPG, nullptr}, {L"pic.jpeg", D3DXIFF_JPG, nullptr}, {L"pic.png", D3DXIFF_PNG, nullptr},
        {L"pic.tga", -1, targaFile},        {L"UPPER.PNG", D3DXIFF_PNG, nullptr}, {L"Mixed.JpEg", D3DXIFF_JPG, nullptr},
    };
    std::string unreadable;
    loadEach(folder, cases, unreadable);
    // These formats are required: one that D3DX cannot read fails the test here, while the next
    // test only skips.
    EXPECT_EQ(unreadable, "");
}

TEST_F(Texture, HighRangeAndPixmapExtensionsLoad)
{
    const std::vector<ExtensionCase> cases = {
        {L"pic.hdr", -1, radianceFile}, {L"pic.pfm", -1, floatMapFile}, {L"pic.ppm", -1, pixmapFile},
        {L"PIC.PPM", -1, pixmapFile},
    };
    std::string unreadable;
    loadEach(folder, cases, unreadable);
    if (!unreadable.empty())
        GTEST_SKIP() << "this D3DX reads no" << unreadable << " files (Wine); the loader left the handles empty";
}

TEST_F(Texture, UnsupportedNamesAndMissingFilesLeaveTheHandleAsItWas)
{
    String kept = picture(L"kept.png");
    // A PNG file under names the loader must refuse.
    std::vector<uint32_t> pixels(64, red);
    // The content is a valid PNG, so a refusal can only come from the name and not from a failed
    // decode.
    writePicture(folder + L"pic.gif", D3DXIFF_PNG, 8, 8, pixels);
    writePicture(folder + L"noextension", D3DXIFF_PNG, 8, 8, pixels);
    const std::wstring refused[] = {folder + L"pic.gif", folder + L"noextension", folder + L"missing.png", L""};
    StructTexture handle;
    // The handle starts out with a record, so a loader that lets go of it before it knows the new
    // file is good would be caught by the pointer and the count.
    loadShared(handle, kept);
    TextureData* before = handle.getRecord();
    for (const std::wstring& path : refused) {
        loadShared(handle, String(path.c_str()));
        // Both entry points are tried with each name, load with sharing and loadFile without, so
        // neither path may add a record or detach the handle.
        handle.loadFile(String(path.c_str()), -1, -1, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
        EXPECT_EQ(handle.getRecord(), before);
        EXPECT_EQ(recordCount(), 1);
    }
}

TEST_F(Texture, ImagePixelsReachLevelZeroTopRowFirst)
{
    // 3 x 2 picture, rows stored bottom row first.
    const uint32_t bottom[3] = {red, green, blue};
    // The texel with alpha 0x80 shows that alpha is carried over unchanged and that the colour is
    // not multiplied by it.
    const uint32_t top[3] = {white, 0x80112233u, 0xFF445566u};
    uint8_t* data = static_cast<uint8_t*>(malloc(24));
    memcpy(data, bottom, 12);
    memcpy(data + 12, top, 12);
    Image image(data, nullptr, 3, 2, formatColor);
    StructTexture handle;
    handle.createFromImage(String(L"image"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The image is released before the texture is read, so the pixels compared below have to be
    // the texture's own copy.
    image.release();
    ASSERT_FALSE(handle.isEmpty());
    std::vector<uint32_t> pixels = readPixels(handle.getD3DTexture());
    const std::vector<uint32_t> expected = {white, 0x80112233u, 0xFF445566u, red, green, blue};
    EXPECT_EQ(pixels, expected);
}

TEST_F(Texture, ImageTexturesGetAlphaWeightedMipLevels)
{
    // 2 x 2 opaque: the one texel of level 1 is (3 x centre + right + below) / 5 per channel.
    const uint32_t rows[4] = {0xFF0A1400u, 0xFF000000u, 0xFF64C832u, 0xFF0A1400u}; // bottom row first
    uint8_t* data = static_cast<uint8_t*>(malloc(16));
    memcpy(data, rows, 16);
    Image image(data, nullptr, 2, 2, formatColor);
    StructTexture handle;
    handle.createFromImage(String(L"mips"), &image, nullptr, 2, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    image.release();
    ASSERT_FALSE(handle.isEmpty());
    // Top row: centre 0xFF64C832, right 0xFF0A1400; below: 0xFF0A1400.
    std::vector<uint32_t> level1 = readPixels(handle.getD3DTexture(), 1);
    ASSERT_EQ(level1.size(), 1u);
    // Worked out: red (300 + 10 + 10) / 5 = 64, green (600 + 20 + 20) / 5 = 128, blue 150 / 5 =
    // 30, so the texel is 0xFF40801E.
    const int r = (3 * 0x64 + 0x0A + 0x0A) / 5, g = (3 * 0xC8 + 0x14 + 0x14) / 5, b = (3 * 0x32) / 5;
    EXPECT_EQ(level1[0], 0xFF000000u | uint32_t(r << 16) | uint32_t(g << 8) | uint32_t(b));
}

TEST_F(Texture, NothingIsCreatedWithoutAReadyDeviceOrBelowTwoTexels)
{
    uint8_t* data = static_cast<uint8_t*>(calloc(16, 1));
    Image image(data, nullptr, 2, 2, formatColor);
    StructTexture handle;
    // The device pointer is shared by the whole program, so it has to be put back before anything
    // else draws on it. Only calls that cannot leave the test early stand between the two
    // assignments. The sizes used meanwhile are valid, which leaves the missing device as the
    // reason for the refusal.
    D3D::getDevice()->d3dDevice = nullptr;
    handle.createFromImage(String(L"lost"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    handle.create(String(L"lost"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3D::getDevice()->d3dDevice = device;
    image.release();
    EXPECT_TRUE(handle.isEmpty());
    // With the device back, only the size can be at fault. Each side is tried at one texel while
    // the other is four, so checking just one of them is not enough.
    handle.create(String(L"thin"), 1, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    handle.create(String(L"flat"), 4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    EXPECT_TRUE(handle.isEmpty());
    EXPECT_EQ(recordCount(), 0);
}

TEST_F(Texture, EmptyHandlesShowTheDefaultCheckerboard)
{
    StructTexture empty;
    // An empty handle still returns a texture, the default one. Whether something was loaded is
    // therefore told by isEmpty and not by a null pointer.
    ASSERT_NE(empty.getD3DTexture(), nullptr);
    std::vector<uint32_t> level0 = readPixels(empty.getD3DTexture(), 0);
    std::vector<uint32_t> level2 = readPixels(empty.getD3DTexture(), 2);
    ASSERT_EQ(level0.size(), 32u * 32u);
    ASSERT_EQ(level2.size(), 8u * 8u);
    EXPECT_EQ(level0[0], 0xFFFF0000u);
    EXPECT_EQ(level0[3], 0xFFFF0000u);
    // Squares are 4 texels wide at level 0: x = 3 is still in the first square and x = 4 in the
    // next. Index 4 x 32 + 4 is one square right and one down, so the first colour returns.
    EXPECT_EQ(level0[4], 0xFF000084u);
    EXPECT_EQ(level0[4 * 32 + 4], 0xFFFF0000u);
    // Level 2 is 32 >> 2 = 8 texels wide and a square shrinks to one texel. Index 1 is the right
    // neighbour and index 8 the one below, both of the other colour.
    EXPECT_EQ(level2[0], 0xFFFF0000u);
    EXPECT_EQ(level2[1], 0xFF000084u);
    EXPECT_EQ(level2[8], 0xFF000084u);
}

TEST_F(Texture, BindingFollowsTheRecordAndItsBusyFlag)
{
    StructTexture empty, made;
    made.create(String(L"made"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_FALSE(made.isEmpty());
    IDirect3DBaseTexture9* bound = nullptr;
    empty.bind(0);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(empty.getD3DTexture()));
    // GetTexture adds a reference to what it returns, so each successful query needs its own
    // Release or the texture outlives its handle.
    if (bound)
        bound->Release();
    made.bind(0);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture9*>(made.getD3DTexture()));
    if (bound)
        bound->Release();
    // The flag sits on the record, not on the handle. While it is set, bind must clear the stage;
    // neither the record's texture nor the default one may show.
    made.getRecord()->busy = 1;
    made.bind(0);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    if (bound)
        bound->Release();
    // The device holds a reference to a bound texture, so the stage is cleared before the handles
    // go.
    device->SetTexture(0, nullptr);
}

TEST_F(Texture, AssigningAnEmptyHandleFreesTheLastRecord)
{
    StructTexture made, copy, empty;
    made.create(String(L"made"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    copy.assign(made);
    EXPECT_EQ(copy.getRecord(), made.getRecord());
    // Assigning a handle to itself must keep the record. An assign that releases its target before
    // reading the source would end up empty here.
    copy.assign(copy);
    EXPECT_FALSE(copy.isEmpty());
    // After this, copy is the only holder, so assigning the empty handle below drops the last
    // reference and must free the record.
    made.release();
    EXPECT_EQ(recordCount(), 1);
    copy.assign(empty);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(recordCount(), 0);
}

TEST_F(Texture, LevelDescriptionOfARecordWithoutTextureIsAnEmptySurface)
{
    StructTexture cube;
    cube.createCube(String(L"cube"), 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_NE(cube.getCubeTexture(), nullptr);
    EXPECT_EQ(cube.getLevelDesc(0).Width, 16u);
    TextureData* record = cube.getRecord();
    // Takes the texture away but leaves the record attached, so getLevelDesc meets a record with
    // nothing to describe. It has to return the blank description and not reach through a null
    // interface.
    D3D::releaseInterface(&record->cubeTexture);
    D3DSURFACE_DESC desc = cube.getLevelDesc(0);
    EXPECT_EQ(desc.Format, D3DFMT_UNKNOWN);
    EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(desc.Width, 0u);
    EXPECT_EQ(desc.Height, 0u);
}

TEST_F(Texture, MemoryFilesAndPackEntriesLoadWithoutSharing)
{
    String path = picture(L"memory.png");
    FILE* file = _wfopen(path.getText(), L"rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(4096);
    // The buffer is first sized to the most that is read, then cut to the count fread returned.
    // The 8 x 8 picture has to fit into 4096 bytes, or the copy would be truncated.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);

    FileArray memory(bytes.data(), uint32_t(bytes.size()), false);
    StructTexture first, second;
    first.loadFromMemory(memory, String(L"memory"), -1, -1, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1);
    second.loadFromMemory(memory, String(L"memory"), -1, -1, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first.getRecord(), second.getRecord());

    // One-entry archive: magic, count, name length, name, size, data; every byte substituted.
    std::vector<uint8_t> plain = {'_', 'P', 'A', 'C', 'K', '_', 0, 1, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 'p', 'n', 'g'};
    const uint32_t size = uint32_t(bytes.size());
    // The size is written low byte first, like the count and name length before it: 300 would give
    // 2C 01 00 00.
    for (int i = 0; i < 4; i++)
        plain.push_back(uint8_t(size >> (8 * i)));
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    // The substitution runs last and in place over the finished archive, so the magic, lengths and
    // name are coded along with the data.
    for (uint8_t& b : plain)
        b = Coding::table[b];
    std::wstring packPath = folder + L"textures.pack";
    FILE* packFile = _wfopen(packPath.c_str(), L"wb");
    ASSERT_NE(packFile, nullptr);
    fwrite(plain.data(), 1, plain.size(), packFile);
    // Closed before the pack is opened, so that the buffered bytes are in the file when Pack reads
    // it.
    fclose(packFile);
    Pack pack(String(packPath.c_str()), false);
    ASSERT_TRUE(pack.isOpen());
    Pack::File entry(String(L"a.png"), &pack);
    ASSERT_TRUE(entry.isOpen());
    StructTexture fromPack;
    fromPack.loadFromMemory(entry, String(L"a.png"), -1, -1, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1);
    ASSERT_FALSE(fromPack.isEmpty());
    // The same PNG went in by both routes, so equal pixels show that the pack entry gives back the
    // original bytes.
    EXPECT_EQ(readPixels(fromPack.getD3DTexture()), readPixels(first.getD3DTexture()));
    entry.close();
}

TEST_F(Texture, ResourcesCheckTheirExtensionAsGiven)
{
    StructTexture upper, lower, again;
    // The refused spelling is tried first, while no record is called "resource"; later the name
    // could be found in the list and hide the refusal. Unlike file names, which load in any case,
    // the extension here has to be lower case.
    upper.loadResource(String(L"resource"), String(L"BMP"), 7301, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8,
                       D3DPOOL_MANAGED, -1, false);
    EXPECT_TRUE(upper.isEmpty());
    lower.loadResource(String(L"resource"), String(L"bmp"), 7301, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8,
                       D3DPOOL_MANAGED, -1, false);
    ASSERT_FALSE(lower.isEmpty());
    EXPECT_EQ(lower.getLevelDesc(0).Width, 2u);
    again.loadResource(String(L"resource"), String(L"bmp"), 7301, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8,
                       D3DPOOL_MANAGED, -1, false);
    EXPECT_EQ(again.getRecord(), lower.getRecord());
    StructTexture missing;
    // The name is new, so there is nothing to share and the load has to go to the resource itself,
    // which has no entry under this number.
    missing.loadResource(String(L"missing"), String(L"bmp"), 7399, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8,
                         D3DPOOL_MANAGED, -1, false);
    EXPECT_TRUE(missing.isEmpty());
}

// A 32-bit icon of the size, every pixel the colour (alpha included).
HICON makeIcon(int size, uint32_t colour)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    // A negative height makes the rows run top-down. The rows of a 32-bit bitmap need no padding,
    // so the loop below can fill size x size pixels in one run.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colourBitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    for (int i = 0; i < size * size; i++)
        static_cast<uint32_t*>(bits)[i] = colour;
    // One mask bit per pixel, zero meaning opaque. CreateBitmap expects rows in multiples of 16
    // bits, so size has to be a multiple of 16: 32 needs 128 bytes and 48 needs 288.
    std::vector<uint8_t> maskBytes(size_t(size) * size_t(size) / 8, 0);
    HBITMAP maskBitmap = CreateBitmap(size, size, 1, 1, maskBytes.data());
    ICONINFO iconInfo = {TRUE, 0, 0, maskBitmap, colourBitmap};
    HICON icon = CreateIconIndirect(&iconInfo);
    // CreateIconIndirect copies both bitmaps, so they are deleted here. The icon belongs to the
    // caller, who ends it with DestroyIcon.
    DeleteObject(colourBitmap);
    DeleteObject(maskBitmap);
    return icon;
}

TEST_F(Texture, IconsComposeOverTheBackgroundAtPowerOfTwoSizes)
{
    const Color background = Color::ColorARGB(0, 0, 0, 0);
    HICON opaque = makeIcon(32, 0xFF204060u);
    StructTexture exact;
    exact.createFromIcon(opaque, String(L"icon"), &background, 1, false);
    DestroyIcon(opaque);
    ASSERT_FALSE(exact.isEmpty());
    std::vector<uint32_t> pixels = readPixels(exact.getD3DTexture());
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // Alpha mode: (c x 255) >> 8 per channel, alpha 255.
    EXPECT_EQ(pixels[0], 0xFF1F3F5Fu);

    HICON wide = makeIcon(48, 0xFF204060u);
    StructTexture scaled;
    scaled.createFromIcon(wide, String(L"icon48"), &background, 1, false);
    DestroyIcon(wide);
    ASSERT_FALSE(scaled.isEmpty());
    // 48 is not a power of two and goes up to the next one, 64. The texel checked below, row 10
    // and column 10, keeps the colour because the icon is uniform.
    EXPECT_EQ(scaled.getLevelDesc(0).Width, 64u);
    EXPECT_EQ(readPixels(scaled.getD3DTexture())[64 * 10 + 10], 0xFF1F3F5Fu);

    // No alpha anywhere: the mask (all 0 = opaque) decides, and the colour stays.
    HICON masked = makeIcon(32, 0x00204060u);
    StructTexture fromMask;
    fromMask.createFromIcon(masked, String(L"mask"), &background, 1, false);
    DestroyIcon(masked);
    ASSERT_FALSE(fromMask.isEmpty());
    // The colour arrives without the loss of the alpha mode, 0x20 and not 0x1F, and the alpha is
    // filled in as 255 although the icon had 0.
    EXPECT_EQ(readPixels(fromMask.getD3DTexture())[0], 0xFF204060u);

    StructTexture none;
    none.createFromIcon(nullptr, String(L"none"), &background, 1, false);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(Texture, ConcurrentLoadsAndReleasesKeepTheListConsistent)
{
    String names[3] = {picture(L"thread0.png"), picture(L"thread1.png"), picture(L"thread2.png")};
    std::atomic<int> failures(0);
    // Each round takes two neighbouring names, and the seeds put the threads one name apart: at i
    // = 0 one loads names 0 and 1, the other 1 and 2. The handles end with each round, so records
    // are dropped and rebuilt while the other thread searches the list. Failures are counted
    // atomically and checked after the joins.
    auto worker = [&](int seed) {
        for (int i = 0; i < 60; i++) {
            StructTexture a, b;
            loadShared(a, names[(i + seed) % 3]);
            loadShared(b, names[(i + seed + 1) % 3]);
            StructTexture c;
            c.assign(a);
            if (a.isEmpty() || b.isEmpty() || c.getRecord() != a.getRecord())
                failures++;
        }
    };
    StructTexture held;
    // Loaded before the threads start and kept to the end, so the record of name 0 survives their
    // releases and can be compared afterwards.
    loadShared(held, names[0]);
    std::thread one(worker, 0), two(worker, 1);
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    // Only the held texture is left, and a new load of its name still finds it.
    EXPECT_EQ(recordCount(), 1);
    StructTexture again;
    loadShared(again, names[0]);
    EXPECT_EQ(again.getRecord(), held.getRecord());
}

TEST_F(Texture, TwoThreadsLoadingOneNameEndOnOneRecord)
{
    String name = picture(L"race.png");
    for (int round = 0; round < 10; round++) {
        // Fresh handles each round, so the record of the round before is gone and both threads
        // start without one. The round is repeated because the threads may interleave differently
        // each time.
        StructTexture a, b;
        std::thread one([&] { loadShared(a, name); });
        std::thread two([&] { loadShared(b, name); });
        one.join();
        two.join();
        ASSERT_FALSE(a.isEmpty());
        // Both threads can look for the name before either has added it. Even then they must end
        // on the same record, with no second one left in the list.
        EXPECT_EQ(a.getRecord(), b.getRecord());
        EXPECT_EQ(recordCount(), 1);
    }
}

} // namespace
