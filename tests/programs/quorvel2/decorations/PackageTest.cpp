// Decoration package files: header read, full load, refusals, the writer and the digest.
#include "PackageFiles.h"

#include "core/MD5.h"
#include "core/StringConvert.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/DefaultPackages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Each test gets its own temporary folder, so package files written by one test cannot be seen
    // by another. A test takes PackageFile::typical(), changes one thing in it, stores it with
    // put() and opens the returned path as a package.
    struct PackageTest : ::testing::Test {
        TempFolder temp;

        // The default name matters twice: the header test expects the package name "Lamp" from it,
        // and a second put() in the same test writes to the same path, as the loop over damaged
        // files does. A failed write marks the test as failed but still returns the path.
        String put(const PackageFile& file, const wchar_t* name = L"Lamp.dec")
        {
            String path = temp.file(name);
            EXPECT_TRUE(writeBytes(path, file.bytes()));
            return path;
        }

        // The names come back in list order, so comparing with a literal vector checks the order
        // of the texture entries as well as which ones are there.
        static std::vector<std::string> entryNames(DecoManager::Package& package)
        {
            std::vector<std::string> names;
            // The ANSI text is a temporary, and push_back copies it into a std::string before the
            // statement ends, so no pointer into it is kept.
            for (auto* e = package.getTextures().getHead(); e; e = e->next)
                names.push_back(e->element->name.toAnsi().data);
            return names;
        }
    };
}

// The constructor alone has to supply these values, since load() is not called here. The name
// comes from the file name, while the style group comes from record 2 and the version from the
// tag: "v1.2" gives 12.
TEST_F(PackageTest, HeaderGivesStyleGroupCategoryAndVersion)
{
    PackageFile file = PackageFile::typical();
    file.version = "v1.2";
    file.record(2) = Bytes().str("Lights");
    DecoManager::Package package(put(file));
    EXPECT_TRUE(stringsEqual(String(L"Lamp"), package.getName()));
    EXPECT_TRUE(stringsEqual(String(L"Lights"), package.getStyleGroup()));
    EXPECT_TRUE(stringsEqual(String(L"Lamp"), package.getCategory()));
    EXPECT_EQ(12, package.getVersion());
    EXPECT_FALSE(package.isLoaded());
}

// Without its first record the file starts at tag 2. The category stays empty although its own
// record is still in the file, so the reader must not skip ahead in search of a tag it knows.
TEST_F(PackageTest, FirstRecordOtherThanTagOneLoadsNothing)
{
    PackageFile file = PackageFile::typical();
    file.records.erase(file.records.begin());
    DecoManager::Package package(put(file));
    EXPECT_TRUE(package.getCategory().isEmpty());
    package.load(nullptr, nullptr, 0);
    EXPECT_FALSE(package.isLoaded());
    EXPECT_EQ(0, *package.getMeshes().getCountRef());
}

// Records 1 to 5 are enough for a load: neither the later records nor the end tag has to be there.
TEST_F(PackageTest, FileEndingAfterTagFiveLoads)
{
    PackageFile file = PackageFile::typical();
    file.records.resize(5);
    // The mesh record that would follow has been cut off, so the mesh count must become 0, else
    // the file would promise a mesh it does not hold.
    file.record(5) = Bytes().i32(0);
    file.endTag = false;
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    EXPECT_TRUE(package.isLoaded());
    // A load keeps a texture that nothing uses; it is save() that drops such entries, as a later
    // test shows.
    EXPECT_EQ(1, *package.getTextures().getCountRef());
}

TEST_F(PackageTest, FullLoadReadsEveryRecord)
{
    PackageFile file = PackageFile::typical();
    // Record 8 holds the number of lights, and record 9 holds that many light records back to back
    // under a single tag, so the two have to be changed together.
    file.record(8) = Bytes().i32(2);
    file.record(9) = Bytes().raw(lightRecord(0, "DefTex")).raw(lightRecord(0, "DefTex"));
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    ASSERT_TRUE(package.isLoaded());
    EXPECT_EQ(11, package.getVersion());
    ASSERT_EQ(1, *package.getMeshes().getCountRef());
    DecoManager::Mesh* mesh = package.findMesh(String(L"Body"));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(3, mesh->vertexCount());
    EXPECT_TRUE(stringsEqual(String(L"ABCDEFGHIJ"), DecoManager::Package::textureNameOf(*mesh->getTexture())));
    ASSERT_EQ(2, *package.getLights().getCountRef());
    // After a load the first light in the list is the selected one.
    EXPECT_EQ(package.getLights().getHead()->element, package.getSelectedLight());
    EXPECT_EQ(90, package.orientation[1]);
    EXPECT_EQ('q', package.getIdentity()[31]);
    // A name that belongs to no entry gives the default texture's name, not an empty string.
    EXPECT_TRUE(stringsEqual(String(L"DefTex"), package.getTextureName(String(L"nothing"))));
}

// The bytes must match the built ones exactly, so save() has to keep record order, version tag,
// default fields and texture names just as they were read.
TEST_F(PackageTest, ReSaveIsByteExactAndKeepsTextureNames)
{
    PackageFile file = PackageFile::typical();
    std::vector<uint8_t> original = file.bytes();
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    ASSERT_TRUE(package.isLoaded());
    // Saving under a second path leaves the first file alone, so the comparison cannot succeed by
    // reading bytes that were merely left in place.
    String copy = temp.file(L"Copy.dec");
    package.setPathAndName(copy, String(L"Copy"));
    ASSERT_TRUE(package.save());
    EXPECT_EQ(original, readBytes(copy));
}

// When save() decides which textures are still in use, it has to count the lights' textures as
// well as the meshes'. If only meshes counted, LIGHTTEXTR would be lost here.
TEST_F(PackageTest, TextureOnlyALightUsesSurvivesAReSave)
{
    PackageFile file = PackageFile::typical();
    // Record 4 is a count followed by pairs of name and data block. The second block has four
    // bytes, which is the size checked at the end.
    file.record(4) = Bytes().i32(2).str("ABCDEFGHIJ").block({'B', 'M', 1}).str("LIGHTTEXTR").block({'B', 'M', 7, 7});
    file.record(8) = Bytes().i32(1);
    file.record(9) = lightRecord(1, "LIGHTTEXTR");
    std::vector<uint8_t> original = file.bytes();
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    ASSERT_TRUE(package.isLoaded());
    ASSERT_TRUE(package.save());
    EXPECT_EQ(original, readBytes(package.getPath()));
    // A second package object reads the saved file afresh, so the checks below see what is on disk
    // and not the lists still held by the first object.
    DecoManager::Package again(package.getPath());
    again.load(nullptr, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"ABCDEFGHIJ", "LIGHTTEXTR"}), entryNames(again));
    ASSERT_NE(nullptr, again.getTextureData(String(L"LIGHTTEXTR")));
    EXPECT_EQ(4, again.getTextureData(String(L"LIGHTTEXTR"))->size());
}

TEST_F(PackageTest, UnusedTextureEntriesAreDroppedAndNewOnesGetStoredNames)
{
    PackageFile file = PackageFile::typical();
    // The typical mesh wears ABCDEFGHIJ, and nothing refers to the second entry. Two entries are
    // loaded, and one is left after the save.
    file.record(4) = Bytes().i32(2).str("ABCDEFGHIJ").block({1}).str("UNUSEDXXXX").block({2});
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    ASSERT_TRUE(package.save());
    DecoManager::Package again(package.getPath());
    again.load(nullptr, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"ABCDEFGHIJ"}), entryNames(again));
}

// Each case puts one bad payload into an otherwise good file. Refusal must also undo what was
// already read: a bad record 10 comes after the textures of record 4 and the meshes, yet both
// lists have to end up empty.
TEST_F(PackageTest, DamagedOrHostileFilesAreRefusedWhole)
{
    struct Case {
        const char* what;
        int32_t tag;
        Bytes payload;
    } cases[] = {
        {"kind record past the file", 10, Bytes().i32(1).i32(1).i32(9).i32(1).i32(2).i32(1 << 20)},
        {"tree mesh", 6, Bytes().i32(1).i32(0).i32(2).i32(0).i32(0)},
        {"texture count past the file", 4, Bytes().i32(0x7fffffff)},
        {"negative texture count", 4, Bytes().i32(-1)},
        {"texture block past the file", 4, Bytes().i32(1).str("ABCDEFGHIJ").i32(1 << 30)},
        {"mesh count past the file", 5, Bytes().i32(1000000)},
        {"light count past the file", 8, Bytes().i32(1000000)},
        {"category text past the file", 3, Bytes().i32(1 << 20)},
    };
    for (Case& c : cases) {
        PackageFile file = PackageFile::typical();
        file.record(c.tag) = c.payload;
        // Record 9 is emptied as well, so that no light data stands behind the claimed million
        // lights.
        if (c.tag == 8)
            file.record(9) = Bytes();
        DecoManager::Package package(put(file));
        package.load(nullptr, nullptr, 0);
        EXPECT_FALSE(package.isLoaded()) << c.what;
        // The list checks below make sense for a refused package only, so a wrongly accepted case
        // reports one failure and the loop goes on to the next.
        if (package.isLoaded())
            continue;
        EXPECT_EQ(0, *package.getMeshes().getCountRef()) << c.what;
        EXPECT_EQ(0, *package.getTextures().getCountRef()) << c.what;
    }
}

// Damage is found by load() and remembered. A plain load() then gives up without touching the
// file, and a non-zero third argument makes it read again, clearing the mark on success.
TEST_F(PackageTest, DamagedFileIsReadOnceUntilAForcedLoad)
{
    PackageFile file = PackageFile::typical();
    // The indices count from zero while record() takes the tag, so this swaps tags 4 and 5. The
    // header reader needs the tags before them only, which is why the package is not yet damaged
    // after construction.
    std::swap(file.records[3], file.records[4]);
    DecoManager::Package package(put(file));
    EXPECT_FALSE(package.isDamaged());
    package.load(nullptr, nullptr, 0);
    EXPECT_TRUE(package.isDamaged());
    // Mended on disk: a plain load does not read it again, a forced one does.
    ASSERT_TRUE(writeBytes(package.getPath(), PackageFile::typical().bytes()));
    package.load(nullptr, nullptr, 0);
    EXPECT_FALSE(package.isLoaded());
    package.load(nullptr, nullptr, 1);
    EXPECT_TRUE(package.isLoaded());
    EXPECT_FALSE(package.isDamaged());
    // A file that has gone is damaged too.
    DecoManager::Package missing(package.getPath().concatText(L".gone"));
    missing.load(nullptr, nullptr, 0);
    EXPECT_TRUE(missing.isDamaged());
}

// Both swapped records are well formed in themselves; their order alone makes the load stop. The
// texture list has to come before the mesh count.
TEST_F(PackageTest, RecordsOneToFiveOutOfOrderStopTheLoad)
{
    PackageFile file = PackageFile::typical();
    std::swap(file.records[3], file.records[4]);
    DecoManager::Package package(put(file));
    package.load(nullptr, nullptr, 0);
    EXPECT_FALSE(package.isLoaded());
}

// Each built-in package is written to disk and then read back through the normal reader, so writer
// and reader are held to the same format. The table gives the expected category and the number of
// meshes, lights and textures.
TEST_F(PackageTest, DefaultPackagesAreVersionTenFilesThatLoad)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* category;
        int meshes;
        int lights;
        int textures;
    } cases[] = {{L"ModernLamp", L"RoomLight", 1, 1, 1},
                 {L"ClassicBasket", L"SysRecycleBin", 2, 0, 2},
                 {L"DefFile", L"SysFile", 1, 0, 1},
                 {L"DefPile", L"SysPile", 4, 0, 2}};
    for (const Case& c : cases) {
        String path = temp.file(c.name).concatText(L".dec");
        ASSERT_TRUE(DefaultPackages::writeFile(String(c.name), path));
        // This looks at the raw first four bytes, independently of the version parser that the
        // next checks rely on.
        EXPECT_EQ(0, memcmp(readBytes(path).data(), "v1.0", 4));
        DecoManager::Package package(path);
        EXPECT_EQ(10, package.getVersion());
        EXPECT_TRUE(stringsEqual(String(c.category), package.getCategory()));
        package.loadPreview();
        EXPECT_EQ(16420, package.getPreview()->size());
        package.load(nullptr, nullptr, 0);
        ASSERT_TRUE(package.isLoaded());
        EXPECT_EQ(10, package.getVersion());
        EXPECT_EQ(c.meshes, *package.getMeshes().getCountRef());
        EXPECT_EQ(c.lights, *package.getLights().getCountRef());
        ASSERT_EQ(c.textures, *package.getTextures().getCountRef());
        for (auto* t = package.getTextures().getHead(); t; t = t->next) {
            DecoManager::Package::TextureEntry* entry = t->element;
            EXPECT_EQ(10, entry->name.getLength());
            std::vector<uint8_t> picture(entry->data.getBuffer(), entry->data.getBuffer() + entry->data.size());
            // The assertion guards the indexing below. The pictures are BMP files, whose two
            // headers take 54 bytes, with the width starting at byte 18 and the height at byte 22;
            // a value of 64 fits into the lowest byte of each.
            ASSERT_GT(picture.size(), 54u);
            EXPECT_EQ('B', picture[0]);
            EXPECT_EQ(64, picture[18]);
            EXPECT_EQ(64, picture[22]);
        }
        // Every mesh wears one of the package's own textures.
        for (auto* m = package.getMeshes().getHead(); m; m = m->next) {
            // Meshes may share a texture, as the four meshes of DefPile do with its two, so the
            // test asks whether each mesh's texture is among the entries and not whether the
            // counts agree.
            bool own = false;
            for (auto* t = package.getTextures().getHead(); t; t = t->next)
                own = own || stringsEqual(t->element->name,
                                          DecoManager::Package::textureNameOf(*m->element->getTexture()));
            EXPECT_TRUE(own);
        }
    }
    // The lookup of built-in names is case-sensitive: "ModernLamp" is known, "modernlamp" is
    // refused.
    EXPECT_FALSE(DefaultPackages::writeFile(String(L"modernlamp"), temp.file(L"x.dec")));
}

// The digest is the MD5 of a text made of the mesh name, a number drawn from the vertex positions
// and the enabled function names. The expected numbers fit x * 10000 + y * 100 + z, cut towards
// zero once at the end, plus 10. For the second case that is 1.5 + 50 + 2.75 = 54.25, cut to 54,
// giving 64. In the fourth, 1e10 does not fit an int, and the x86 conversion yields -2147483648,
// so the result is -2147483638.
TEST_F(PackageTest, DigestSumsTruncatedPositionsWithTheX86Wrap)
{
    struct Case {
        float x, y, z;
        const wchar_t* sum;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, L"10"},
        {0.00015f, 0.5f, 2.75f, L"64"},
        {-0.0001f, 0.0f, -0.5f, L"9"},
        {1.0e6f, 0.0f, 0.0f, L"-2147483638"},
        {0.2f, 0.0f, 0.0f, L"2010"},
    };
    for (const Case& c : cases) {
        // The extra parentheses keep this from being parsed as the declaration of a function.
        DecoManager::Package package((String()));
        DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(L"Cube"));
        VertexPointers* v = mesh->getVertex(0);
        v->position[0] = c.x;
        v->position[1] = c.y;
        v->position[2] = c.z;
        // vertexCount() returns a reference, so this assignment is what makes the vertex filled in
        // above part of the mesh.
        mesh->vertexCount() = 1;
        package.getMeshes().append(mesh);
        package.getFunctions().LightDimming = 0;
        package.getFunctions().Resize = 1;
        // LightDimming is on in a fresh block, so it was switched off above; otherwise its name
        // would be part of this text too.
        String text = String(L"Cube").concatText(c.sum).concatText(L"Resize");
        EXPECT_TRUE(stringsEqual(md5Hex(text), package.getDigest())) << c.x;
    }
}

TEST_F(PackageTest, FileFacts)
{
    PackageFile file = PackageFile::typical();
    DecoManager::Package package(put(file));
    EXPECT_EQ(int(file.bytes().size()), package.getFileSize());
    MD5 md5;
    std::vector<uint8_t> bytes = file.bytes();
    // The qualified call reaches the base class digest, which covers the bytes of the whole file,
    // and not the content digest that Package::getDigest() makes.
    EXPECT_TRUE(stringsEqual(md5.hexDigest(bytes.data(), int32_t(bytes.size())), package.BasePackage::getDigest()));
    DecoManager::Package missing(temp.file(L"none.dec"));
    // A file that does not exist is no error for these getters: the size is 0 and the texts are
    // empty.
    EXPECT_EQ(0, missing.getFileSize());
    EXPECT_TRUE(missing.BasePackage::getDigest().isEmpty());
    EXPECT_TRUE(missing.getDate().isEmpty());
}

TEST_F(PackageTest, DateIsTheCreationDay)
{
    String path = put(PackageFile::typical());
    HANDLE h = CreateFileW(path.getText(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The time is UTC, and the day-of-week field is ignored by the conversion. Half past eleven at
    // night is a sharp choice: turned into local time one hour ahead it would already be the 8th,
    // while the 7th is expected.
    SYSTEMTIME when = {2009, 3, 0, 7, 23, 30, 0, 0};
    FILETIME created;
    SystemTimeToFileTime(&when, &created);
    // The null pointers leave the access and write times as they are, so only the creation time
    // can explain the date found below.
    SetFileTime(h, &created, nullptr, nullptr);
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.getText(), GetFileExInfoStandard, &data));
    // On a file system that does not store the creation time, the date would be some other day, so
    // the test is skipped instead of failing for a reason outside the package code.
    if (CompareFileTime(&data.ftCreationTime, &created) != 0)
        GTEST_SKIP() << "Wine keeps no creation time of its own on this file system";
    DecoManager::Package package(path);
    EXPECT_TRUE(stringsEqual(String(L"07.03.2009"), package.getDate()));
}

TEST(DecoMeshImport, ModelFilesAreScaledAndGetAShape)
{
    TempFolder temp;
    String obj = temp.file(L"tri.obj");
    std::string text = "v 0 0 0\nv 100 0 0\nv 0 100 0\nf 1 2 3\n";
    ASSERT_TRUE(writeBytes(obj, std::vector<uint8_t>(text.begin(), text.end())));
    // The body is declared before the mesh and so outlives it. The mesh's shapes are tied to
    // geometries inside this body, and deleting a shape removes its geometry there.
    EntityManager::CollisionBody body;
    DecoManager::Mesh mesh(nullptr, String(L"Imported"));
    ASSERT_TRUE(mesh.importModel(obj, 3, nullptr, &body));
    ASSERT_EQ(3, mesh.vertexCount());
    float largest = 0;
    for (int i = 0; i < 3; ++i)
        largest = std::max(largest, mesh.getVertex(i)->position[0]);
    // The model is 100 units wide in the file, and after import its largest x is 0.5, so sizes
    // from a model file do not reach the scene unscaled.
    EXPECT_FLOAT_EQ(0.5f, largest);
    // The import also fills the backup copy of the mesh, and it adds one collision shape to the
    // mesh together with its counterpart in the body.
    EXPECT_EQ(3, mesh.backup.vertexCount());
    ASSERT_EQ(1, *mesh.getGeometries().getCountRef());
    EXPECT_EQ(1, *body.geometries.getCountRef());

    DecoManager::Mesh tree(nullptr, String(L"Tree"));
    // The same valid file is refused for kind 5 and accepted for kind 3 above. Neither this nor a
    // missing file may leave vertices behind.
    EXPECT_FALSE(tree.importModel(obj, 5, nullptr, &body));
    EXPECT_FALSE(tree.importModel(temp.file(L"missing.obj"), 3, nullptr, &body));
    EXPECT_EQ(0, tree.vertexCount());
}
