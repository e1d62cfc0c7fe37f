// The design file: the generated default design, byte-exact writes and round trips, the
// older versions, refused and hostile files, the presets and the save under a title.
#include "DesignFiles.h"

#include "decorations/Design.h"
#include "core/StringConvert.h"
#include "resources/DesignResources.h"
#include "platform/Modal.h"

#include "core/FileArray.h"

#include <gtest/gtest.h>

#include <string.h>

namespace
{
    // Compares Design::Package with design files that DesignFields builds on its own, so reader
    // and writer are checked against a second description of the format. Most tests pass bytes to
    // put(), which stores them in the designs folder and wraps them in a package; load and
    // loadPreview then read the fields and the preview as two separate steps. The results go
    // through content and expectFields, and written() turns a package back into bytes. The preset
    // and save tests start from packages in memory instead.
    uint32_t argb(const Color& c) { return c.toARGB(); }

    std::vector<uint8_t> written(Design::Package& package)
    {
        FileArray out(1024);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a vector.
        EXPECT_TRUE(package.write(out));
        return contentOf(out);
    }

    std::vector<uint8_t> content(FileArray* file)
    {
        // A missing picture and an empty one both come back as no bytes, so tests that must tell
        // them apart check the pointer against null.
        return file ? contentOf(*file) : std::vector<uint8_t>();
    }

    // Every field the file holds, compared with what the test built.
    void expectFields(Design::Package& p, const DesignFields& f)
    {
        EXPECT_EQ(f.selectionFill, argb(p.selectionFill));
        EXPECT_EQ(f.selectionBorder, argb(p.selectionBorder));
        EXPECT_EQ(f.iconSurface, argb(p.iconSurface));
        EXPECT_EQ(f.iconText, argb(p.iconText));
        EXPECT_EQ(f.reserved7, p.reserved7);
        EXPECT_EQ(f.reserved8, contentOf(p.reserved8));
        EXPECT_EQ(f.reserved9, p.reserved9);
        EXPECT_EQ(f.mode, p.mode);
        EXPECT_EQ(f.reflection, p.reflection);
        EXPECT_EQ(f.textColor, argb(p.textColor));
        EXPECT_EQ(f.face, std::string(p.lettering.face.toAnsi().data));
        EXPECT_EQ(f.size, p.lettering.size);
        EXPECT_EQ(f.style, p.lettering.style);
        EXPECT_EQ(f.inside, argb(p.colorInside));
        EXPECT_EQ(f.outside, argb(p.colorOutside));
        // The identity is compared as 32 raw bytes, not as a string, so f.identity must hold at
        // least 32 characters.
        EXPECT_EQ(0, memcmp(f.identity.data(), p.getIdentity(), 32));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(f.repeat[i], p.surfaceRepeat[i]) << "surface " << i;
    }

    // TearDown deletes the manager before the fixture's members are destroyed, so the manager is
    // gone when DataFolder removes the folder from disk.
    struct DesignFile : ::testing::Test {
        DataFolder data;
        Design* manager = nullptr;

        void SetUp() override
        {
            manager = new Design(data.path());
            CreateDirectoryW(manager->getFolder().getText(), nullptr);
        }
        void TearDown() override { delete manager; }

        // A package over a file of these bytes in the designs folder.
        Design::Package& put(const wchar_t* name, const std::vector<uint8_t>& bytes)
        {
            String path = manager->getPath(String(name));
            EXPECT_TRUE(writeBytes(path, bytes));
            // The manager's list holds this raw pointer and the caller gets only a reference, so a
            // test must not delete the package while it is listed.
            Design::Package* package = new Design::Package(path);
            manager->getPackages().append(package);
            return *package;
        }
    };

    // A file of fields with every picture and a value in every field.
    DesignFields customFields()
    {
        // Each value differs from the DesignFields default, so a field the reader passes over
        // shows up as a mismatch. Mode 8 is the one in which file() writes the picture blocks.
        DesignFields f;
        f.preview = {1, 2, 3, 4, 5};
        f.selectionFill = 0x11223344u;
        f.selectionBorder = 0x55667788u;
        f.iconSurface = 0x99AABBCCu;
        f.iconText = 0xDDEEFF00u;
        f.reserved7 = 7;
        f.reserved8 = {8, 8, 8};
        f.reserved9 = 9;
        f.mode = 8;
        for (int i = 0; i < 6; ++i) {
            // Length and content both depend on the surface: surface 2 gets twelve bytes of 0xA2
            // and repeat 4, so swapped pictures or repeats cannot compare equal.
            f.pictures[i] = std::vector<uint8_t>(size_t(10 + i), uint8_t(0xA0 + i));
            f.repeat[i] = 2 + i;
        }
        f.reflection = 55;
        f.textColor = 0x80102030u;
        f.face = "Courier New";
        f.size = 11;
        f.style = 3;
        f.inside = 0xFF010203u;
        f.outside = 0xFF040506u;
        f.identity = "0123456789abcdef0123456789ABCDEF";
        return f;
    }
}

TEST_F(DesignFile, GeneratedDefaultDesignIsTheWholeFileWithItsValues)
{
    std::vector<uint8_t> resource = resourceBytes(IDR_DEFAULT_DESIGN, RT_RCDATA);
    ASSERT_EQ(size_t(Design::Package::defaultFileSize), resource.size());

    DesignFields f;
    // The preview picture is the generator's own; its dump header says 32 x 32 A8R8G8B8.
    f.preview.assign(resource.begin() + 12, resource.begin() + 12 + 4132);
    // The preview starts at byte 12, after four bytes each for version mark, tag and length. Its
    // 4132 bytes are the nine 32-bit words checked here (36) and 32 x 32 pixels of four bytes
    // (4096).
    Bytes header;
    header.i32(1).i32(21).i32(1).i32(0).i32(1).i32(0).i32(0).i32(32).i32(32);
    EXPECT_EQ(header.v, std::vector<uint8_t>(f.preview.begin(), f.preview.begin() + 36));
    // Fields not set here keep their DesignFields defaults, which must therefore agree with the
    // resource too.
    f.iconSurface = 0x6480FF00u;
    f.iconText = 0xC880FF3Cu;
    f.mode = 10;
    f.reflection = 30;
    f.textColor = 0xFFFFFFFFu;
    f.inside = 0xFF225CD8u;
    f.outside = 0xFF0D9CEFu;
    // Ties the test's own builder to the resource first, so that a failure further down points at
    // the package and not at the expected bytes.
    EXPECT_EQ(f.file(), resource);

    Design::Package& package = put(L"Blue silence", resource);
    package.load(false);
    ASSERT_TRUE(package.isLoaded());
    EXPECT_EQ(11, package.getVersion());
    expectFields(package, f);
    // The default pattern stands in for the pictures.
    ASSERT_NE(nullptr, package.getSurfaceImage(0));
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(nullptr, package.getSurfaceImage(i)) << i;
    package.loadPreview();
    EXPECT_EQ(f.preview, contentOf(package.preview));
    EXPECT_EQ(resource, written(package));
}

TEST_F(DesignFile, CustomDesignIsWrittenFieldByFieldAndReadBackUnchanged)
{
    const DesignFields f = customFields();
    Design::Package& package = put(L"Custom", f.file());
    package.load(false);
    package.loadPreview();
    ASSERT_TRUE(package.isLoaded());
    expectFields(package, f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.pictures[i], content(package.getSurfaceImage(i))) << "surface " << i;
    EXPECT_EQ(f.preview, contentOf(package.preview));
    EXPECT_EQ(f.file(), written(package));

    // A copy holds its own pictures and blocks.
    Design::Package copy(String(L"X:\\nowhere.tme"));
    copy.assignDesign(package);
    package.getSurfaceImage(3)->getBuffer()[0] = 0;
    package.reserved8.getBuffer()[0] = 0;
    // Picture 3 began with 0xA3 and tag 8's block with 8; both are zero in the source now, so a
    // shared buffer would show a zero here.
    EXPECT_EQ(f.pictures[3], content(copy.getSurfaceImage(3)));
    EXPECT_EQ(f.reserved8, contentOf(copy.reserved8));
    EXPECT_TRUE(copy.isLoaded());
    EXPECT_TRUE(stringsEqual(String(L"Custom"), copy.getName()));
}

TEST_F(DesignFile, PicturesAreWrittenOnlyInTheirOwnMode)
{
    DesignFields f = customFields();
    Design::Package& package = put(L"Pictures", f.file());
    package.load(false);
    package.loadPreview();
    // One package goes through all three modes, so a write that dropped the held pictures would
    // show at the null check.
    for (int32_t mode : {10, 0, 9}) {
        package.mode = mode;
        f.mode = mode;
        // The reference writes empty blocks outside mode 8 although the pictures are held.
        EXPECT_EQ(f.file(), written(package)) << "mode " << mode;
        EXPECT_NE(nullptr, package.getSurfaceImage(2)) << "mode " << mode;
    }
}

TEST_F(DesignFile, OlderVersionsSkipTheirBlockNamesAndTagThirteenSetsFiveRepeats)
{
    struct Case {
        const char* label;
        int32_t version;
    };
    for (const Case& c : {Case{"v1.0", 10}, Case{"untagged", 0}}) {
        Bytes b;
        if (c.version == 10)
            b.u8('v').u8('1').u8('.').u8('0');
        auto name = [&](const std::string& text) {
            if (c.version == 10) {
                // The v1.0 form counts characters, not bytes: "reserved" is stored as 8 followed
                // by sixteen bytes.
                b.i32(int32_t(text.size()));
                for (char ch : text)
                    b.u16(uint16_t(ch));
            } else {
                b.str(text);
            }
        };
        // In these layouts tags 1 and 2 are each followed by a zero word, and 16 and 17 further
        // down by -1, whereas the v1.1 builder writes these four tags bare. A reader that does not
        // step over the words would take them for tags.
        b.i32(1).i32(0).i32(2).i32(0);
        colour(b.i32(3), 0x01020304u);
        colour(b.i32(4), 0x05060708u);
        colour(b.i32(5), 0x090A0B0Cu);
        b.i32(8);
        name("reserved");
        b.block({1, 2});
        b.i32(10).i32(9).i32(11);
        name("C:\\walls.bmp");
        b.block({'B', 'M', 7});
        b.i32(12);
        name("floor");
        b.block({});
        // Tag 13 carries repeat 3 for surfaces 0, 1, 2, 3 and 5, tag 14 repeat 2 for surface 4.
        // Tag 15 comes after 16 and 17, so the tags are not in rising order.
        b.i32(13).i32(3).i32(14).i32(2).i32(16).i32(-1).i32(17).i32(-1).i32(15).i32(44).i32(0);

        Design::Package& package = put(c.version ? L"Old10" : L"Old0", b.v);
        package.load(false);
        ASSERT_TRUE(package.isLoaded()) << c.label;
        EXPECT_EQ(c.version, package.getVersion()) << c.label;
        EXPECT_EQ((std::vector<uint8_t>{'B', 'M', 7}), content(package.getSurfaceImage(1))) << c.label;
        // Tag 12 was present with a length of zero, which leaves surface 4 without a picture
        // object.
        EXPECT_EQ(nullptr, package.getSurfaceImage(4)) << c.label;
        EXPECT_EQ((std::vector<uint8_t>{1, 2}), contentOf(package.reserved8)) << c.label;
        for (int i : {0, 1, 2, 3, 5})
            EXPECT_EQ(3, package.surfaceRepeat[i]) << c.label << " surface " << i;
        EXPECT_EQ(2, package.surfaceRepeat[4]) << c.label;
        EXPECT_EQ(44, package.reflection) << c.label;
        EXPECT_EQ(9, package.mode) << c.label;
        EXPECT_EQ(0x090A0B0Cu, package.iconSurface.toARGB()) << c.label;
        // Older files have no preview.
        package.loadPreview();
        EXPECT_FALSE(package.isPreviewLoaded()) << c.label;
    }
}

TEST_F(DesignFile, FilesThatAreNotReadLeaveThePackageUnloaded)
{
    const std::vector<uint8_t> good = customFields().file();
    auto replaceAt = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = uint8_t(uint32_t(value) >> (8 * k));
        return bytes;
    };
    // Offset of the first tag after the preview block of five bytes.
    const size_t firstTag = 4 + 4 + 4 + 5;
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> newer = good;
    // The mark becomes v1.2, which counts as version 12.
    newer[3] = '2';
    // The first tag is at byte 17, and a colour adds four bytes to its tag, so tags 1 to 5 start
    // at 17, 21, 25, 33 and 41. The last case therefore turns tag 5 into a second tag 6.
    std::vector<Case> cases = {
        {"version above 11", newer},
        {"no preview tag", replaceAt(4, 31)},
        {"first tag 2", replaceAt(firstTag, 2)},
        {"second tag 3", replaceAt(firstTag + 4, 3)},
        {"fifth tag missing", replaceAt(firstTag + 8 + 8 + 8, 6)},
    };
    for (const Case& c : cases) {
        Design::Package& package = put(L"Refused", c.bytes);
        package.reflection = 77;
        package.load(false);
        EXPECT_FALSE(package.isLoaded()) << c.label;
    }
    // A file that cannot be opened.
    Design::Package missing(manager->getPath(String(L"Missing")));
    missing.load(false);
    EXPECT_FALSE(missing.isLoaded());
}

TEST_F(DesignFile, HostileLengthsAreRefusedWithoutReadingPastTheFile)
{
    const DesignFields f = customFields();
    const std::vector<uint8_t> good = f.file();
    // Offsets: the preview's length, tag 8's block length, tag 19's text length.
    const size_t previewLength = 8;
    size_t reserved8Length = 0, faceLength = 0, picture11Length = 0;
    // The search moves by single bytes because blocks of odd length, like the five-byte preview,
    // leave later tags unaligned. The bound keeps both words that are read inside the file.
    for (size_t at = 17; at + 8 <= good.size(); at += 1) {
        auto word = [&](size_t p) { return int32_t(uint32_t(good[p]) | uint32_t(good[p + 1]) << 8 |
                                                   uint32_t(good[p + 2]) << 16 | uint32_t(good[p + 3]) << 24); };
        // A tag is recognised together with the length customFields gives it, and the first match
        // wins. Tag 8 with length 3 is at byte 65, so its length is at 69; tag 11 with length 11
        // is at 92, which gives 96.
        if (!reserved8Length && word(at) == 8 && word(at + 4) == 3)
            reserved8Length = at + 4;
        if (!picture11Length && word(at) == 11 && word(at + 4) == 11)
            picture11Length = at + 4;
        if (!faceLength && word(at) == 19 && word(at + 4) == int32_t(f.face.size()))
            faceLength = at + 4;
    }
    ASSERT_TRUE(reserved8Length && faceLength && picture11Length);
    struct Case {
        const char* label;
        size_t at;
        int32_t value;
    };
    // The lengths fail in different ways. The reserved block starts at 73, so adding 0x7FFFFFF0
    // exceeds a signed 32-bit integer; the picture starts at 100, so a length equal to the file
    // size runs 100 bytes past the end.
    const Case cases[] = {
        {"negative reserved block", reserved8Length, -5},
        {"reserved block past the end", reserved8Length, 0x7FFFFFF0},
        {"picture past the end", picture11Length, int32_t(good.size())},
        {"font name past the end", faceLength, 100000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[c.at + k] = uint8_t(uint32_t(c.value) >> (8 * k));
        Design::Package& package = put(L"Hostile", bytes);
        package.load(false);
        // The tags before the damage stay read; nothing after it is.
        EXPECT_EQ(f.selectionFill, package.selectionFill.toARGB()) << c.label;
        // Tag 21 holds style 3 and lies behind each damaged spot, so 0 shows that reading stopped.
        EXPECT_EQ(0, package.lettering.style) << c.label;
        EXPECT_EQ(nullptr, package.getSurfaceImage(2)) << c.label;
        EXPECT_TRUE(stringsEqual(String(L"Tahoma"), package.lettering.face)) << c.label;
    }

    std::vector<uint8_t> bytes = good;
    // Patching the lowest and the highest byte turns the length 5 into 0x7F0000F0.
    bytes[previewLength] = 0xF0;
    bytes[previewLength + 3] = 0x7F;
    Design::Package& damagedPreview = put(L"HostilePreview", bytes);
    damagedPreview.loadPreview();
    EXPECT_FALSE(damagedPreview.isPreviewLoaded());
    EXPECT_EQ(0, damagedPreview.preview.size());
    damagedPreview.load(false);
    EXPECT_FALSE(damagedPreview.isLoaded());
}

TEST_F(DesignFile, PresetsSetTheirColoursAndTheBitmapPatternAsAPictureFile)
{
    struct Case {
        int32_t mode;
        uint32_t inside, outside;
    };
    // Modes 0, 1, 6 and 7 share one pair of colours and 2 to 5 have their own. Modes 8, 9 and 10
    // must leave the colours set before the call, hence the two marker values.
    const Case cases[] = {
        {0, 0xFF225CD8u, 0xFF0D9CEFu}, {1, 0xFF225CD8u, 0xFF0D9CEFu}, {2, 0xFFD4E13Eu, 0xFF8C8400u},
        {3, 0xFF0D900Bu, 0xFF0AC300u}, {4, 0xFF0080C9u, 0xFF00FFFFu}, {5, 0xFF585812u, 0xFF493901u},
        {6, 0xFF225CD8u, 0xFF0D9CEFu}, {7, 0xFF225CD8u, 0xFF0D9CEFu}, {8, 0x01020304u, 0x05060708u},
        {9, 0x01020304u, 0x05060708u}, {10, 0x01020304u, 0x05060708u},
    };
    for (const Case& c : cases) {
        Design::Package package(String(L"X:\\preset.tme"));
        package.mode = c.mode;
        package.colorInside = Color::fromARGB(0x01020304u);
        package.colorOutside = Color::fromARGB(0x05060708u);
        package.applyPreset();
        EXPECT_EQ(c.inside, package.colorInside.toARGB()) << "mode " << c.mode;
        EXPECT_EQ(c.outside, package.colorOutside.toARGB()) << "mode " << c.mode;
        // Mode 10 counts as a preset mode although applyPreset leaves its colours alone.
        EXPECT_EQ(c.mode <= 7 || c.mode == 10, package.usesPresetMode()) << "mode " << c.mode;
    }

    // The resource is the bitmap without its file header; the picture is a whole BMP file.
    std::vector<uint8_t> dib = resourceBytes(IDB_DESIGN_PATTERN, RT_BITMAP);
    // A 40-byte info header, 256 palette entries of four bytes and 256 x 256 pixels of one byte
    // make 66600 bytes.
    ASSERT_GE(dib.size(), 40u + 1024u + 65536u);
    Design::Package package(String(L"X:\\preset.tme"));
    package.applyPreset();
    std::vector<uint8_t> picture = content(package.getSurfaceImage(0));
    Bytes header;
    // The file header takes 14 bytes: the mark, the file size, one zero word for two reserved
    // fields, and the offset of the pixels, 14 + 40 + 1024 = 1078.
    header.u8('B').u8('M').i32(int32_t(dib.size() + 14)).i32(0).i32(14 + 40 + 1024);
    ASSERT_EQ(dib.size() + 14, picture.size());
    EXPECT_EQ(header.v, std::vector<uint8_t>(picture.begin(), picture.begin() + 14));
    EXPECT_EQ(dib, std::vector<uint8_t>(picture.begin() + 14, picture.end()));
    Bytes info;
    info.i32(40).i32(256).i32(256).u16(1).u16(8);
    EXPECT_EQ(info.v, std::vector<uint8_t>(dib.begin(), dib.begin() + 16));
}

TEST_F(DesignFile, ResetMakesTheEditorsNewDesign)
{
    Design::Package& package = put(L"Custom", customFields().file());
    package.load(false);
    package.loadPreview();
    package.reset();
    // The new design has the DesignFields defaults except for what is set here: the colours are
    // those of the mode 0 preset, and the identity of the loaded file is kept.
    DesignFields defaults;
    defaults.inside = 0xFF225CD8u;
    defaults.outside = 0xFF0D9CEFu;
    defaults.identity = "0123456789abcdef0123456789ABCDEF";
    // The repeats are no field of a new design; they stay.
    for (int i = 0; i < 6; ++i)
        defaults.repeat[i] = customFields().repeat[i];
    expectFields(package, defaults);
    EXPECT_FALSE(package.isLoaded());
    EXPECT_TRUE(package.getName().isEmpty());
    EXPECT_TRUE(package.getPath().isEmpty());
    EXPECT_EQ(0, package.preview.size());
    EXPECT_NE(nullptr, package.getSurfaceImage(0));
    // The custom design had a picture here, so the null shows that reset dropped it.
    EXPECT_EQ(nullptr, package.getSurfaceImage(3));
}

namespace
{
    // The message hook is a plain function pointer and cannot carry state, so the captions are
    // collected here; the test clears them before each step it counts.
    std::vector<std::string> captions;
    int WINAPI recordMessage(HWND, LPCWSTR, LPCWSTR caption, UINT)
    {
        captions.push_back(String(caption).toAnsi().data);
        return IDOK;
    }
}

TEST_F(DesignFile, SaveAsTakesATitleOnlyAsOneFileNameInTheDesignsFolder)
{
    Modal::messageBoxFunction = recordMessage;
    // The braces matter: with round brackets this line would declare a function.
    Design::Package package{String()};
    package.reset();
    // The titles try the parent folder, a subfolder, a drive prefix and a trailing dot, which
    // Windows drops from file names.
    for (const wchar_t* title : {L"..\\Escaped", L"sub/Escaped", L"C:Escaped", L"Escaped."}) {
        captions.clear();
        EXPECT_FALSE(package.saveAs(String(title), nullptr, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(1u, captions.size());
    }
    EXPECT_FALSE(fileExists(data.file(L"Escaped.tme")));
    EXPECT_FALSE(fileExists(data.file(L"Designs\\sub")));

    captions.clear();
    ASSERT_TRUE(package.saveAs(String(L"Mine"), nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(captions.empty());
    DesignFields saved;
    saved.preview = contentOf(package.preview);
    saved.inside = 0xFF225CD8u;
    saved.outside = 0xFF0D9CEFu;
    EXPECT_EQ(saved.file(), readBytes(manager->getPath(String(L"Mine"))));
    // The manager's rescan lists the new file; the same title again is refused.
    EXPECT_NE(nullptr, manager->find(String(L"MINE")));
    Design::Package other{String()};
    other.reset();
    EXPECT_FALSE(other.saveAs(String(L"mine"), nullptr, nullptr, 0, nullptr, nullptr));
    // The hook is shared by the whole program, so the real message box is put back for later
    // tests.
    Modal::messageBoxFunction = MessageBoxW;
}

// The previous desktop writes the same "v1.0" file: its golden theme reads with every value.
TEST_F(DesignFile, ThePreviousDesktopsGoldenThemeIsReadWithItsValues)
{
    const std::vector<uint8_t> golden =
        readBytes(String(QUORVEL_TEST_SOURCE_DIR L"\\..\\..\\quorvel\\settings\\Golden.tme"));
    ASSERT_FALSE(golden.empty());
    Design::Package& package = put(L"Golden", golden);
    package.load(false);
    ASSERT_TRUE(package.isLoaded());
    EXPECT_EQ(10, package.getVersion());
    EXPECT_EQ(0x6811AA22u, argb(package.selectionFill));
    EXPECT_EQ(0xD7334455u, argb(package.selectionBorder));
    EXPECT_EQ(0x64102030u, argb(package.iconSurface));
    EXPECT_EQ(0xC8405060u, argb(package.iconText));
    EXPECT_EQ(0xC8F0E0D0u, argb(package.textColor));
    EXPECT_EQ(3, package.reserved7);
    EXPECT_EQ(61, package.reserved9);
    EXPECT_EQ(8, package.mode) << "the pictures mode";
    EXPECT_EQ(33, package.reflection);
    EXPECT_EQ("Verdana", std::string(package.lettering.face.toAnsi().data));
    EXPECT_EQ(11, package.lettering.size);
    EXPECT_EQ(3, package.lettering.style);
    // The pictures' bytes: seed + 7 i, of 19 + seed bytes; the icon picture seed 1, 40 bytes.
    auto picture = [](int seed, int size) {
        // With seed 1 the bytes run 1, 8, 15 and wrap at 256: the last of 40 is 1 + 7 * 39 = 274,
        // stored as 18.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < size; ++i)
            bytes.push_back(uint8_t((seed + 7 * i) % 256));
        return bytes;
    };
    EXPECT_EQ(picture(1, 40), contentOf(package.reserved8));
    // Both rows are in surface order and repeat no value, so a picture or repeat on the wrong
    // surface is noticed. Surface 0 expects 23 bytes starting with 4.
    const int seeds[6] = {4, 2, 6, 5, 3, 7};
    const int repeats[6] = {3, 2, 6, 4, 5, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(picture(seeds[i], 19 + seeds[i]), content(package.getSurfaceImage(i))) << "surface " << i;
        EXPECT_EQ(repeats[i], package.surfaceRepeat[i]) << "surface " << i;
    }
}
