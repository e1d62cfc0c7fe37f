// The theme record: the current theme's registry form with its older values, and the ".tme"
// file checked against the tag table's own reader and writer (theme_tags.py), its pictures
// and its hostile inputs.
#include "SettingsFixture.h"

#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "shell/Theme.h"

#include <sstream>

namespace {

// A registry path value: 260 UTF-16 units in 520 bytes, low byte first and zeros behind the text.
// "C:" becomes 43 00 3A 00 and then zeros. The text must stay shorter than 260 units, since its
// length is not checked here and the zeros are what ends it.
std::vector<uint8_t> text520(const std::wstring& text)
{
    std::vector<uint8_t> out(520, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = uint8_t(text[i]);
        out[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return out;
}

// Two lower-case digits a byte, high half first, to match the picture bytes in the script's
// listing: 0x1F gives "1f". No bytes give an empty string.
std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Not a real bitmap, just a pattern that shows mix-ups: seed 1 gives 1, 8, 15 and so on. Another
// seed below 256 already changes the first byte, and because 7 and 256 share no factor the pattern
// repeats only after 256 bytes.
std::vector<uint8_t> pictureBytes(int seed, int size)
{
    std::vector<uint8_t> bytes(size_t(size), 0);
    for (int i = 0; i < size; ++i)
        bytes[size_t(i)] = uint8_t((seed + 7 * i) % 256);
    return bytes;
}

// The script's lines of the default theme's number records, tags 1 to 7 and 9, 10.
std::string defaultHead()
{
    // Stops at tag 7 because the tests put their own lines for tags 8, 9 and 10 between this and
    // the tail.
    return "header 1\n1 1\n2 30 45\n3 1748069061\n4 3610340037\n5 1686175548\n6 3363897148\n7 4\n";
}

// Has no lines for tags 11, 12 and 22 to 25: these are the surface pictures, which are expected
// only from a theme of material 8. The order matters, since the whole listing is compared as one
// text.
std::string defaultTail()
{
    return "13 1\n14 1\n15 19\n16 4294967295\n17 70\n18 3372220415\n19 Tahoma\n20 8\n21 0\n26 1\n27 1\n28 1\n29 "
           "1\nend 1\n";
}

// Tags, counts and numbers take four bytes each in the file, so a number record is two calls: the
// tag, then its value.
void appendInt(std::vector<uint8_t>& bytes, uint32_t value)
{
    const std::vector<uint8_t> v = le32(value);
    bytes.insert(bytes.end(), v.begin(), v.end());
}

} // namespace

TEST_F(SettingsTest, RegistryThemeKeepsTheSelectionAlphasAndMapsAmbientNineToZero)
{
    // The stored top bytes differ from the expected ones, so a pass shows a replacement:
    // 0xFF102030 has to come back as 0x68102030, with its lower three bytes kept.
    setRaw(L"IconSelColor", le32(0xFF102030u));
    setRaw(L"IconTextSelColor", le32(0x00405060u));
    setRaw(L"LariatFillColor", le32(0x12708090u));
    setRaw(L"LariatBorderColor", le32(0xFFA0B0C0u));
    setRaw(L"IconTextColor", le32(0x01020304u));
    setRaw(L"Ambient", le32(9));
    Theme& theme = settings->getCurrentTheme();
    theme.readRegistry();
    EXPECT_EQ(0x68102030u, theme.iconSelColor);
    EXPECT_EQ(0xD7405060u, theme.iconTextSelColor);
    EXPECT_EQ(0x64708090u, theme.lariatFillColor);
    EXPECT_EQ(0xC8A0B0C0u, theme.lariatBorderColor);
    // The caption colour keeps its stored alpha.
    EXPECT_EQ(0x01020304u, theme.iconTextColor);
    EXPECT_EQ(0, theme.ambient);
    // 8 is kept where 9 became 0, so the two reads pin both sides of the limit.
    setRaw(L"Ambient", le32(8));
    theme.readRegistry();
    EXPECT_EQ(8, theme.ambient);
    EXPECT_EQ(1, quorvel->workspace.surface.faceFilesChanged);
}

TEST_F(SettingsTest, AnOlderKeysWallValuesFanOutToTheWallsAndCeilingAndTheFloorKeepsItsOwn)
{
    setRaw(L"Custom Wall", text520(L"C:\\old\\wall.bmp"));
    setRaw(L"Wall Repeat", le32(4));
    setRaw(L"Custom Floor", text520(L"C:\\old\\floor.bmp"));
    setRaw(L"Surface Repeat", le32(9));
    Theme& theme = settings->getCurrentTheme();
    theme.readRegistry();
    // Surfaces 0 to 3 are the right, left, back and front wall and 5 is the ceiling. Index 4, the
    // floor, is left out because it has older values of its own, checked below.
    for (int surface : {0, 1, 2, 3, 5}) {
        EXPECT_STREQ(L"C:\\old\\wall.bmp", theme.pictures[surface].getText()) << surface;
        EXPECT_EQ(4, theme.repeat[surface]) << surface;
    }
    EXPECT_STREQ(L"C:\\old\\floor.bmp", theme.pictures[4].getText());
    EXPECT_EQ(9, theme.repeat[4]);

    // The newer values win over the older ones, surface by surface.
    setRaw(L"CustomWallLeft", text520(L"left.bmp"));
    setRaw(L"CustomWallBack", text520(L"back.bmp"));
    setRaw(L"RepeatWallLeft", le32(2));
    setRaw(L"RepeatCeiling", le32(6));
    // A new object, so that nothing left in the first theme can pass for a value read now. The
    // right wall has no newer value, and it is expected empty with repeat 1, not with the older
    // wall.bmp and 4.
    Theme fresh(String(L"Current"), 0);
    fresh.readRegistry();
    EXPECT_STREQ(L"left.bmp", fresh.pictures[1].getText());
    EXPECT_STREQ(L"back.bmp", fresh.pictures[2].getText());
    EXPECT_TRUE(fresh.pictures[0].isEmpty());
    EXPECT_EQ(2, fresh.repeat[1]);
    EXPECT_EQ(1, fresh.repeat[0]);
    EXPECT_EQ(6, fresh.repeat[5]);
}

TEST_F(SettingsTest, DefaultThemeFileIsTheTagTablesBytes)
{
    Theme theme(String(L"Plain"), 0);
    theme.path = String((data + L"Plain.tme").c_str());
    ASSERT_TRUE(theme.writeFile());
    EXPECT_EQ(defaultHead() + "9 90\n10 0\n" + defaultTail(), scriptRead(L"data\\Plain.tme"));
    // An empty JSON object makes the script write its own defaults. The listing above compares
    // what the records mean; this second comparison holds both writers to the same bytes.
    ASSERT_TRUE(writeFileBytes(folder + L"\\empty.json", {'{', '}'}));
    ASSERT_TRUE(script("write '" + unixPath(L"empty.json") + "' '" + unixPath(L"py.tme") + "'"));
    EXPECT_EQ(fileBytes(folder + L"\\py.tme"), fileBytes(data + L"Plain.tme"));
}

TEST_F(SettingsTest, MaterialEightCarriesSixPicturesWhoseBytesComeBackUnchanged)
{
    Theme theme(String(L"Pictures"), 0);
    theme.ambient = 8;
    // In surface order: right, left, back, front, floor, ceiling. The file uses another order, so
    // the expected text below cannot simply follow this array.
    const wchar_t* names[Theme::surfaceCount] = {L"R.bmp", L"L.bmp", L"B.bmp", L"F.bmp", L"Floor.jpg", L"C.png"};
    for (int i = 0; i < Theme::surfaceCount; ++i) {
        const std::wstring path = folder + L"\\" + names[i];
        // Seed and length both change with the surface, 30 bytes for the first and 35 for the
        // last, so two swapped pictures or a wrong byte count cannot go unnoticed.
        ASSERT_TRUE(writeFileBytes(path, pictureBytes(i, 30 + i)));
        theme.pictures[i] = String(path.c_str());
        theme.repeat[i] = 10 + i;
    }
    // The icon picture cannot be read: its name with no bytes.
    theme.customIconStyle = String((folder + L"\\missing.bmp").c_str());
    theme.path = String((data + L"Pictures.tme").c_str());
    ASSERT_TRUE(theme.writeFile());

    std::ostringstream expected;
    // Left and floor have the low tags, 11 and 12 for the pictures and 13 and 14 for the repeats.
    // Right, front, back and ceiling follow in that order as 22 to 25 and 26 to 29. Repeat is 10
    // plus the index, so tag 27, the front wall with index 3, has to show 13.
    expected << defaultHead() << "8 missing.bmp \n9 90\n10 8\n11 L.bmp " << hex(pictureBytes(1, 31)) << "\n12 Floor.jpg "
             << hex(pictureBytes(4, 34)) << "\n13 11\n14 14\n15 19\n16 4294967295\n17 70\n18 3372220415\n19 Tahoma\n20 "
             << "8\n21 0\n22 R.bmp " << hex(pictureBytes(0, 30)) << "\n23 F.bmp " << hex(pictureBytes(3, 33))
             << "\n24 B.bmp " << hex(pictureBytes(2, 32)) << "\n25 C.png " << hex(pictureBytes(5, 35))
             << "\n26 10\n27 13\n28 12\n29 15\nend 1\n";
    EXPECT_EQ(expected.str(), scriptRead(L"data\\Pictures.tme"));

    // Read back: the pictures land in Themes\Temp with their bytes, the fan-outs are overridden.
    settings->loadThemes(String());
    Theme* read = Theme::fromFile(theme.path);
    read->readFile();
    const std::wstring temp = data + L"Themes\\Temp\\";
    for (int i = 0; i < Theme::surfaceCount; ++i) {
        EXPECT_EQ(temp + names[i], std::wstring(read->pictures[i].getText())) << i;
        EXPECT_EQ(pictureBytes(i, 30 + i), fileBytes(temp + names[i])) << i;
        EXPECT_EQ(10 + i, read->repeat[i]) << i;
    }
    // A picture record with a name but no bytes must leave the path empty and create no file.
    EXPECT_TRUE(read->customIconStyle.isEmpty());
    EXPECT_FALSE(exists(temp + L"missing.bmp"));
    EXPECT_EQ(8, read->ambient);
    // Written again from what was read: the same bytes (the icon picture now not carried).
    theme.customIconStyle = String();
    ASSERT_TRUE(theme.writeFile());
    read->path = String((data + L"Again.tme").c_str());
    ASSERT_TRUE(read->writeFile());
    // The two themes take their pictures from different folders, so equal bytes also show that
    // only the file name is stored, not the path.
    EXPECT_EQ(fileBytes(data + L"Pictures.tme"), fileBytes(data + L"Again.tme"));
    delete read;
}

TEST_F(SettingsTest, OtherMaterialsCarryNoSurfacePicturesAndReadingKeepsTheCurrentOnes)
{
    Theme theme(String(L"Wood"), 0);
    theme.ambient = 6;
    const std::wstring picture = folder + L"\\wall.bmp";
    ASSERT_TRUE(writeFileBytes(picture, pictureBytes(1, 10)));
    // The picture exists and can be read, so its absence from the file below comes from the
    // material and not from a failed read.
    for (String& path : theme.pictures)
        path = String(picture.c_str());
    theme.path = String((data + L"Wood.tme").c_str());
    ASSERT_TRUE(theme.writeFile());
    EXPECT_EQ(defaultHead() + "9 90\n10 6\n" + defaultTail(), scriptRead(L"data\\Wood.tme"));

    Theme& current = settings->getCurrentTheme();
    // The file read below brings no pictures. Copying from it has to take over the material, 6,
    // but leave this path alone.
    current.pictures[3] = String(L"kept.bmp");
    Theme* read = Theme::fromFile(theme.path);
    read->readFile();
    current.copyValues(*read);
    EXPECT_STREQ(L"kept.bmp", current.pictures[3].getText());
    EXPECT_EQ(6, current.ambient);
    delete read;
}

TEST_F(SettingsTest, AFileWithoutHeaderIsReadFromItsFirstByteWithAnsiNames)
{
    const std::string fields =
        "{\"header\": false, \"ambient\": 8, \"iconReflection\": 42, "
        "\"pictureFloor\": {\"name\": \"\\u00e9te.bmp\", \"hex\": \"010203\"}}";
    ASSERT_TRUE(writeFileBytes(folder + L"\\old.json", std::vector<uint8_t>(fields.begin(), fields.end())));
    ASSERT_TRUE(script("write '" + unixPath(L"old.json") + "' '" + unixPath(L"data/Old.tme") + "'"));
    const std::vector<uint8_t> bytes = fileBytes(data + L"Old.tme");
    // Guards the access to the first byte. That byte is 1, the low byte of tag 1, where a file
    // with a header would have the "v" of "v1.0".
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(1, bytes[0]);
    settings->loadThemes(String());
    Theme* read = Theme::fromFile(String((data + L"Old.tme").c_str()));
    read->readFile();
    EXPECT_EQ(1, read->lightingDirection);
    EXPECT_EQ(42, read->iconReflection);
    EXPECT_EQ(8, read->ambient);
    const std::wstring picture = data + L"Themes\\Temp\\\u00e9te.bmp";
    EXPECT_EQ(picture, std::wstring(read->pictures[4].getText()));
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), fileBytes(picture));
    delete read;
}

TEST_F(SettingsTest, ACutFileKeepsTheFieldsReadBeforeTheCutAndUnknownTagsCarryNoValue)
{
    Theme source(String(L"Source"), 0);
    source.iconReflection = 33;
    source.ambient = 5;
    source.surfaceReflection = 44;
    FileArray whole(256);
    ASSERT_TRUE(source.writeTo(whole));
    const std::vector<uint8_t> bytes(whole.getBuffer(), whole.getBuffer() + whole.size());
    // Offsets: "v1.0", then 8 bytes a record; tag 9 at 4 + 7 * 8 = 60, tag 10 at 68.
    struct Case
    {
        size_t cut;
        bool complete;
        int reflection, ambient;
    };
    // Cut at 66, the value of tag 9 is only half there, so the default 90 stays; at 68 the record
    // is whole and 33 counts. Cut at 76, tag 10 is whole too and gives 5. Even cuts between two
    // records are reported as incomplete, because the end tag is missing. The cut at 3 falls
    // inside the header.
    const Case cases[] = {
        {bytes.size(), true, 33, 5}, {66, false, 90, 0}, {68, false, 33, 0}, {70, false, 33, 0},
        {76, false, 33, 5},          {62, false, 90, 0}, {3, false, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(c.cut), false);
        Theme read(String(L"Read"), 0);
        EXPECT_EQ(c.complete, read.readFrom(file, String(data.c_str())));
        EXPECT_EQ(c.reflection, read.iconReflection);
        EXPECT_EQ(c.ambient, read.ambient);
    }

    // Tag 77 carries no value: the next four bytes are the next tag.
    std::vector<uint8_t> unknown(bytes.begin(), bytes.begin() + 60);
    // Put in at offset 60, between the records of tags 7 and 9. A reader that skipped a value for
    // it would swallow tag 9 and lose the 33.
    appendInt(unknown, 77);
    unknown.insert(unknown.end(), bytes.begin() + 60, bytes.end());
    FileArray file(unknown.data(), uint32_t(unknown.size()), false);
    Theme read(String(L"Read"), 0);
    EXPECT_TRUE(read.readFrom(file, String(data.c_str())));
    EXPECT_EQ(33, read.iconReflection);
    EXPECT_EQ(44, read.surfaceReflection);
}

TEST_F(SettingsTest, HostilePictureNamesWriteNothingOutsideTheTempFolderAndTheReadStaysInStep)
{
    settings->loadThemes(String());
    const std::wstring temp = data + L"Themes\\Temp";
    // Parent folders with both slashes, subfolders, drive prefixes, dot names, an empty name,
    // device names with and without extension, a trailing dot or blank (which Windows strips), a
    // wildcard, a control character and a name longer than a file name may be.
    const std::vector<std::wstring> names = {
        L"..\\evil.bmp", L"../evil.bmp", L"sub\\evil.bmp", L"C:evil.bmp", L"Z:\\evil.bmp", L"..", L".", L"",
        L"NUL", L"com1.bmp", L"CON.txt", L"evil.bmp.", L"evil ", L"a*b.bmp", L"a\x01.bmp", std::wstring(300, L'x')};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        std::vector<uint8_t> bytes = {'v', '1', '.', '0'};
        // A floor picture record: the tag, the name's length in UTF-16 units, the name without a
        // terminator, the byte count and the bytes.
        appendInt(bytes, 12);
        appendInt(bytes, uint32_t(name.size()));
        for (wchar_t c : name) {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        appendInt(bytes, 3);
        bytes.insert(bytes.end(), {'b', 'a', 'd'});
        // A plain number behind the refused picture. Its 57 arrives only if the name and the three
        // bytes were skipped to the exact byte. The tag 0 after it ends the read.
        appendInt(bytes, 15);
        appendInt(bytes, 57);
        appendInt(bytes, 0);
        FileArray file(bytes.data(), uint32_t(bytes.size()), false);
        Theme read(String(L"Read"), 0);
        // Filled beforehand, so the check for an empty path shows that a refused name clears the
        // field and does not just leave it.
        read.pictures[4] = String(L"before");
        EXPECT_TRUE(read.readFrom(file, String(temp.c_str())));
        EXPECT_TRUE(read.pictures[4].isEmpty());
        EXPECT_EQ(57, read.surfaceReflection);
        // Where "..\evil.bmp" would land, seen from Themes\Temp; the next line looks one folder
        // higher.
        EXPECT_FALSE(exists(data + L"Themes\\evil.bmp"));
        EXPECT_FALSE(exists(data + L"evil.bmp"));
        EXPECT_FALSE(exists(temp + L"\\sub"));
    }
    // Nothing at all came into the folders.
    WIN32_FIND_DATAW found;
    // Counts the entries except "." and "..", which catches files under changed names that the
    // checks above do not look for. If the search finds no folder, the count stays 0.
    HANDLE search = FindFirstFileW((temp + L"\\*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            entries += wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..");
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(0, entries);
}

TEST_F(SettingsTest, HugeCountsEndTheReadBeforeAnythingIsAllocated)
{
    struct Case
    {
        const char* label;
        uint32_t nameCount, byteCount;
    };
    // As signed numbers these are 2147483632, the lowest negative value, and -1. The first is 15
    // below the signed limit, so adding it to a position of 16 or more would overflow.
    const Case cases[] = {{"byte count", 4, 0x7FFFFFF0u},
                          {"negative byte count", 4, 0x80000000u},
                          {"name count", 0x7FFFFFF0u, 3},
                          {"negative name count", 0xFFFFFFFFu, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = {'v', '1', '.', '0'};
        appendInt(bytes, 9);
        appendInt(bytes, 12);
        appendInt(bytes, 8);
        appendInt(bytes, c.nameCount);
        // Four units, which matches the name count of the first two cases, so these get past the
        // name and fail at the byte count.
        for (char ch : std::string("a.bm"))
            bytes.insert(bytes.end(), {uint8_t(ch), 0});
        appendInt(bytes, c.byteCount);
        bytes.insert(bytes.end(), {1, 2, 3});
        // The end tag is present, so a read reported as failed is due to the count and not to a
        // missing end. The 12 of tag 9, read before the picture, has to remain.
        appendInt(bytes, 0);
        FileArray file(bytes.data(), uint32_t(bytes.size()), false);
        Theme read(String(L"Read"), 0);
        EXPECT_FALSE(read.readFrom(file, String(data.c_str())));
        EXPECT_EQ(12, read.iconReflection);
        EXPECT_TRUE(read.customIconStyle.isEmpty());
        EXPECT_FALSE(exists(data + L"a.bm"));
    }
}

TEST_F(SettingsTest, TheGoldenThemeIsWrittenAndReadByteForByte)
{
    const std::wstring golden = std::wstring(QUORVEL_TEST_SOURCE_DIR L"\\Golden.tme");
    settings->loadThemes(String());
    Theme* theme = Theme::fromFile(String(golden.c_str()));
    theme->readFile();
    EXPECT_EQ(3, theme->lightingDirection);
    EXPECT_EQ(300, theme->userLightingDirection[0]);
    EXPECT_EQ(40, theme->userLightingDirection[1]);
    EXPECT_EQ(0x6811AA22u, theme->iconSelColor);
    EXPECT_EQ(0xD7334455u, theme->iconTextSelColor);
    EXPECT_EQ(0x64102030u, theme->lariatFillColor);
    EXPECT_EQ(0xC8405060u, theme->lariatBorderColor);
    EXPECT_EQ(0xC8F0E0D0u, theme->iconTextColor);
    EXPECT_STREQ(L"Verdana", theme->fontName.getText());
    EXPECT_EQ(11, theme->fontSize);
    EXPECT_EQ(3, theme->fontFlags);
    EXPECT_EQ(3, theme->iconStyle);
    EXPECT_EQ(61, theme->iconReflection);
    EXPECT_EQ(8, theme->ambient);
    EXPECT_EQ(33, theme->surfaceReflection);
    EXPECT_EQ(0xFFFFEEDDu, theme->lightingColor);
    EXPECT_EQ(81, theme->ambientLighting);
    const int repeats[Theme::surfaceCount] = {3, 2, 6, 4, 5, 7};
    const wchar_t* names[Theme::surfaceCount] = {L"Right.bmp", L"Left.bmp", L"Back.bmp",
                                                 L"Front.bmp", L"Floor.bmp", L"Ceiling.bmp"};
    // The seed also sets the length, 19 plus the seed: the right wall has seed 4 and therefore 23
    // bytes.
    const int seeds[Theme::surfaceCount] = {4, 2, 6, 5, 3, 7};
    for (int i = 0; i < Theme::surfaceCount; ++i) {
        EXPECT_EQ(repeats[i], theme->repeat[i]) << i;
        EXPECT_EQ(data + L"Themes\\Temp\\" + names[i], std::wstring(theme->pictures[i].getText())) << i;
        EXPECT_EQ(pictureBytes(seeds[i], 19 + seeds[i]),
                  fileBytes(data + L"Themes\\Temp\\" + names[i]))
            << i;
    }
    EXPECT_EQ(pictureBytes(1, 40), fileBytes(data + L"Themes\\Temp\\Icon.bmp"));
    // The path must change before the write, which would otherwise go to the golden file itself.
    // The pictures now come from their copies in Themes\Temp.
    theme->path = String((data + L"Golden.tme").c_str());
    ASSERT_TRUE(theme->writeFile());
    EXPECT_EQ(fileBytes(golden), fileBytes(data + L"Golden.tme"));
    delete theme;
}
