// The room file: its exact bytes and digest, the registry copy read first, the fallbacks to
// the file, old versions, rewriting the window name and hostile counts.
#include "RoomsFixture.h"

#include "core/FileArray.h"
#include "core/MD5.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomSettings.h"

namespace {

// What the tests store in a room file.
struct Stored
{
    std::string windowName = "\\\\.\\DISPLAY1";
    std::string name = "Work";
    int32_t active = 1;
    // Empty by default; stored() fills in the test's own folder.
    std::string folder;
    std::string designName = "Stone";
    int32_t designRotation = 1;
    int32_t designInterval = 90;
    // With the clock the default is five records. An unforced save needs at least four.
    int32_t lights = 4;
    bool withClock = true;
    std::vector<uint8_t> preview;
    // The camera's preset 0: yaw, pitch, turn, tilt, dolly.
    float preset[5] = {0.0f, -0.2f, 0.0f, -0.1f, -0.09f};
};

// Writes the lamps first and the clock last, the same order in which makeRoom appends them, so
// that expected and saved bytes can be compared. With the defaults, i from 0 to 3 gives lamps and
// i = 4 the clock. makeRecord hands over a heap object, which is deleted here once its bytes are
// copied.
std::vector<uint8_t> recordBytes(const Stored& s)
{
    Bytes records;
    for (int i = 0; i < s.lights + (s.withClock ? 1 : 0); ++i) {
        BaseEntityData* record = i < s.lights ? makeRecord(L"ModernLamp", L"RoomLight") : makeRecord(L"Clock", L"Clock");
        FileArray file(512);
        record->write(file);
        records.raw(file.getBuffer(), size_t(file.size()));
        delete record;
    }
    return records.data;
}

// Tags 1 to 21 and the end tag, as the writer lays them out.
Bytes taggedRecords(const Stored& s)
{
    Bytes b;
    b.i32(1).text(s.windowName).i32(2).text(s.name).i32(3).i32(s.active).i32(4).text(s.folder);
    // The count of tag 6 has to come before the records of tag 7: a reader that meets tag 7
    // without it takes no records.
    b.i32(5).text(s.designName).i32(6).i32(s.lights + (s.withClock ? 1 : 0)).i32(7);
    // Each call returns its own temporary vector, alive until the statement ends. The pointer of
    // one fits the size of the other because the same Stored gives the same bytes.
    b.raw(recordBytes(s).data(), recordBytes(s).size());
    // An empty icon block: block tag 1 with a count of 0, block tag 2 with no icon records after
    // it, and the block's own end tag 0.
    b.i32(8).i32(1).i32(0).i32(2).i32(0);
    b.i32(9).f32(s.preset[0]).f32(s.preset[1]).f32(s.preset[2]).f32(s.preset[3]).f32(s.preset[4]);
    b.i32(10).i32(s.designRotation).i32(s.designInterval);
    const char* packages[11] = {"DefFile", "DefFile", "ClassicBasket", "DefPile", "DefFile", "DefFile",
                                "DefFile", "DefFile", "DefFile", "DefFile", "DefFile"};
    // Package i sits under tag 11 + i, so tag 13 stores "ClassicBasket", the entry at index 2.
    for (int tag = 11; tag <= 21; ++tag)
        b.i32(tag).text(packages[tag - 11]);
    b.i32(0);
    return b;
}

// Gives the digest as 32 narrow characters. Hex digits are plain ASCII, so cutting each wide
// character to a char loses nothing.
std::string hexDigest(const uint8_t* bytes, size_t count)
{
    MD5 md5;
    String hex = md5.hexDigest(bytes, int32_t(count));
    std::string text;
    for (int i = 0; i < hex.getLength(); ++i)
        text += char(*hex.charAt(i));
    return text;
}

// Builds the current layout: the version in bytes 0 to 3, the digest in 4 to 35, then the body.
// The body is put together first because the digest is taken over it. It opens with tag 22 at
// offset 36, the preview size at 40 and the preview at 44, with the tagged records behind. An
// empty preview still stores its tag and a size of 0.
std::vector<uint8_t> expectedFile(const Stored& s)
{
    Bytes body;
    body.i32(22).i32(int32_t(s.preview.size())).raw(s.preview.data(), s.preview.size()).append(taggedRecords(s));
    Bytes file;
    file.ascii("v1.2").ascii(hexDigest(body.data.data(), body.data.size()).c_str()).append(body);
    return file.data;
}

// Cuts each wide character to one char, so it keeps the text only while the path stays within
// ASCII.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class RoomFileTest : public RoomsTest
{
protected:
    // A new room whose settings hold what s says.
    Room* makeRoom(const std::wstring& file, const Stored& s)
    {
        // The caller owns the room and deletes it. Nothing reaches the disk or the registry until
        // the caller saves the settings.
        Room* room = new Room(String(file.c_str()), 1);
        Room::Settings* settings = room->getSettings();
        // Records already in the list would be saved ahead of those appended below and would upset
        // both the count and the bytes.
        settings->entityRecords.clear(true);
        settings->windowName.setNarrowText(s.windowName.c_str());
        settings->name.setNarrowText(s.name.c_str());
        settings->active = s.active;
        settings->setFolder(String(s.folder.c_str()));
        settings->designName.setNarrowText(s.designName.c_str());
        settings->designRotation = s.designRotation;
        settings->designInterval = s.designInterval;
        for (int i = 0; i < s.lights; ++i)
            settings->entityRecords.append(makeRecord(L"ModernLamp", L"RoomLight"));
        if (s.withClock)
            settings->entityRecords.append(makeRecord(L"Clock", L"Clock"));
        // An empty preview is not written at all, which matches the stored size of 0 in
        // expectedFile.
        if (!s.preview.empty())
            settings->preview.write(s.preview.data(), int32_t(s.preview.size()));
        return room;
    }

    // Starts each test from the defaults with a folder that exists on disk.
    Stored stored() const
    {
        Stored s;
        s.folder = narrow(folder.getPath());
        return s;
    }
};

} // namespace

TEST_F(RoomFileTest, SaveWritesTheExactFileAndTheSameBytesToTheRegistry)
{
    Stored s = stored();
    // Twelve bytes, so tag 1 starts at 36 + 4 + 4 + 12 = 56. The first four look like the number
    // 21, which is also a tag, but preview bytes are stored raw behind their size.
    s.preview = {21, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Room* room = makeRoom(L"abcdefghij.room", s);
    room->getSettings()->save(false);
    std::vector<uint8_t> file = FileTestFolder::readBytes(roomsPath(L"abcdefghij.room"));
    EXPECT_EQ(expectedFile(s), file);
    EXPECT_EQ(file, registryCopy(L"abcdefghij.room"));
    // The digest covers everything from offset 36 on.
    ASSERT_GT(file.size(), 36u);
    EXPECT_EQ(hexDigest(file.data() + 36, file.size() - 36), std::string(file.begin() + 4, file.begin() + 36));
    delete room;
}

TEST_F(RoomFileTest, FewerThanFourRecordsWriteNothing)
{
    Stored s = stored();
    Room* room = makeRoom(L"few.room", s);
    room->getSettings()->save(false);
    std::vector<uint8_t> before = FileTestFolder::readBytes(roomsPath(L"few.room"));
    // Without this check two empty results would compare equal below and the test would pass on a
    // save that never worked.
    ASSERT_FALSE(before.empty());

    struct Case
    {
        const char* what;
        int lights;
        bool force;
    };
    // The first case has two lamps and the clock, one record short of four. The second has five
    // records in its settings, but a forced save collects its records from the entity manager,
    // which has built nothing here, so it also falls short.
    const Case cases[] = {{"three records", 2, false}, {"forced, no built entities", 4, true}};
    for (const Case& c : cases) {
        Stored fewer = s;
        // With another name, a save that did go through would change the bytes and be noticed.
        fewer.name = "Changed";
        fewer.lights = c.lights;
        Room* other = makeRoom(L"few.room", fewer);
        other->getSettings()->save(c.force);
        EXPECT_EQ(before, FileTestFolder::readBytes(roomsPath(L"few.room"))) << c.what;
        EXPECT_EQ(before, registryCopy(L"few.room")) << c.what;
        delete other;
    }
    delete room;
}

TEST_F(RoomFileTest, VersionOneZeroFileIsReadAndSavedAsOneTwo)
{
    Stored s = stored();
    // These differ from the default preset in Stored. The pitch, 0.533, is at index 1 and is
    // checked after the load.
    const float preset4[5] = {-0.66f, 0.533f, -0.17f, 0.23f, 0.17f};
    std::copy(preset4, preset4 + 5, s.preset);
    Bytes old;
    // Version 1.0 has neither digest nor preview block: the tagged records start at offset 4.
    old.ascii("v1.0").append(taggedRecords(s));
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"old.room"), old.data));

    // With 0 as the second argument the constructor already reads the header, so name and active
    // can be checked before load is called.
    Room room(String(L"old.room"), 0);
    Room::Settings* settings = room.getSettings();
    EXPECT_TRUE(stringsEqual(settings->name, String(L"Work")));
    EXPECT_EQ(1, settings->active);
    settings->load(false);
    // The version text "v1.0" is kept as the number 10.
    EXPECT_EQ(10, settings->version);
    EXPECT_EQ(5, *settings->entityRecords.getCountRef());
    EXPECT_TRUE(stringsEqual(settings->designName, String(L"Stone")));
    EXPECT_EQ(90, settings->designInterval);
    EXPECT_EQ(0.533f, room.getCamera()->getPreset().pitch);
    // The save adds what the old layout lacked, the digest and a tag 22 with size 0, so the result
    // must equal expectedFile for the same values.
    settings->save(false);
    EXPECT_EQ(expectedFile(s), FileTestFolder::readBytes(roomsPath(L"old.room")));
}

TEST_F(RoomFileTest, RewriteWindowNameKeepsEveryOtherByte)
{
    Stored s = stored();
    s.preview = {1, 2, 3, 4, 5};
    Room* room = makeRoom(L"move.room", s);
    room->getSettings()->save(false);
    delete room;

    Room moved(String(L"move.room"), 0);
    // Only the header has been read when the name changes, so the rewrite has to carry the records
    // and the preview over from the stored bytes. The window name lies behind offset 36, which
    // means that the digest changes with it. The registry copy must follow the file as well.
    moved.getSettings()->windowName = L"\\\\.\\DISPLAY2";
    moved.getSettings()->rewriteWindowName();
    Stored expected = s;
    expected.windowName = "\\\\.\\DISPLAY2";
    EXPECT_EQ(expectedFile(expected), FileTestFolder::readBytes(roomsPath(L"move.room")));
    EXPECT_EQ(expectedFile(expected), registryCopy(L"move.room"));
}

TEST_F(RoomFileTest, RewriteWindowNameLeavesAFileWithoutLeadingTagOne)
{
    Stored s = stored();
    Bytes body;
    // Here tag 2 comes right after the preview block, and tag 1 only later. The digest is correct,
    // so it is the order of the tags and not damage that makes the rewrite leave the file alone.
    body.i32(22).i32(0).i32(2).text("Work").i32(1).text("\\\\.\\DISPLAY1").i32(0);
    Bytes file;
    file.ascii("v1.2").ascii(hexDigest(body.data.data(), body.data.size()).c_str()).append(body);
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"odd.room"), file.data));
    Room room(String(L"odd.room"), 1);
    room.getSettings()->windowName = L"\\\\.\\DISPLAY2";
    room.getSettings()->rewriteWindowName();
    EXPECT_EQ(file.data, FileTestFolder::readBytes(roomsPath(L"odd.room")));
    // A rewrite that gives up must not create a registry copy either.
    EXPECT_TRUE(registryCopy(L"odd.room").empty());
}

TEST_F(RoomFileTest, HeaderComesFromTheRegistryCopyUnlessItIsDamaged)
{
    Stored fromFile = stored();
    fromFile.name = "FromFile";
    Room* writer = makeRoom(L"twin.room", fromFile);
    writer->getSettings()->save(false);
    delete writer;
    std::vector<uint8_t> fileBytes = FileTestFolder::readBytes(roomsPath(L"twin.room"));
    Stored fromRegistry = fromFile;
    fromRegistry.name = "FromRegistry";
    // Differs from the file only in the room name and the digest, so the name that is read tells
    // which source was used.
    const std::vector<uint8_t> good = expectedFile(fromRegistry);

    std::vector<uint8_t> badDigest = good;
    // Offset 40 is the low byte of the preview size, part of what the digest covers. The digest
    // itself is left as it was and no longer fits.
    badDigest[40] ^= 1;
    std::vector<uint8_t> wrongFormat = good;
    // Turns tag 22 at the start of the body into 23. The digest is then computed again from offset
    // 36 and put back at offset 4, so that only the format number can be the reason to refuse this
    // copy.
    wrongFormat[36] = 23;
    std::vector<uint8_t> refreshed = std::vector<uint8_t>(wrongFormat.begin() + 36, wrongFormat.end());
    std::string digest = hexDigest(refreshed.data(), refreshed.size());
    std::copy(digest.begin(), digest.end(), wrongFormat.begin() + 4);
    Stored unnamed = fromRegistry;
    unnamed.name = "";

    struct Case
    {
        const char* what;
        std::vector<uint8_t> copy;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"intact copy", good, L"FromRegistry"},
        {"a byte after offset 36 changed", badDigest, L"FromFile"},
        {"record format 23 with its digest", wrongFormat, L"FromFile"},
        {"no room name", expectedFile(unnamed), L"FromFile"},
        {"cut to 20 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 20), L"FromFile"},
    };
    for (const Case& c : cases) {
        // Each pass replaces the copy that the pass before it left behind, while the file stays
        // the same throughout.
        setRegistryCopy(L"twin.room", c.copy);
        Room room(String(L"twin.room"), 0);
        EXPECT_TRUE(stringsEqual(room.getSettings()->name, String(c.expected))) << c.what;
    }
    // Falling back to the file must not change it.
    EXPECT_EQ(fileBytes, FileTestFolder::readBytes(roomsPath(L"twin.room")));
}

TEST_F(RoomFileTest, LoadTakesTheFileWhenTheRegistryCopyLacksRoomLights)
{
    Stored onDisk = stored();
    onDisk.designName = "FromFile";
    Room* writer = makeRoom(L"lights.room", onDisk);
    writer->getSettings()->save(false);
    delete writer;
    Stored copy = onDisk;
    copy.designName = "FromRegistry";
    // Three lamps and the clock still make four records, so the total would do. What the copy
    // lacks is a fourth record of the category RoomLight.
    copy.lights = 3;
    setRegistryCopy(L"lights.room", expectedFile(copy));

    Room room(String(L"lights.room"), 0);
    room.getSettings()->load(false);
    EXPECT_TRUE(stringsEqual(room.getSettings()->designName, String(L"FromFile")));
    // Four lamps and the clock, which can come only from the file, as the copy holds four records
    // in all.
    EXPECT_EQ(5, *room.getSettings()->entityRecords.getCountRef());
    EXPECT_EQ(1, room.getSettings()->loaded);
}

TEST_F(RoomFileTest, HostileCountsEndTheReadWithoutHarm)
{
    Stored s = stored();
    Bytes lights;
    // Five complete records, ready to be placed behind good, bad or absent counts.
    lights.raw(recordBytes(s).data(), recordBytes(s).size());
    struct Case
    {
        const char* what;
        Bytes tags;
        int records;
    };
    // An impossible count, or none at all, yields no records. An overlong text after good records
    // leaves those five in place and the name empty. In the last case 50 bytes are cut from the
    // end: the 4-byte end tag and 46 of the 64 bytes of the last light block. The fifth record
    // still counts with what was read of it.
    Case cases[] = {
        {"record count beyond the file", Bytes().i32(6).i32(0x7fffffff).i32(7).append(lights).i32(0), 0},
        {"negative record count", Bytes().i32(6).i32(-3).i32(7).append(lights).i32(0), 0},
        {"records without their count", Bytes().i32(7).append(lights).i32(0), 0},
        {"design name longer than the file", Bytes().i32(6).i32(5).i32(7).append(lights).i32(5).i32(1 << 30), 5},
        {"a cut last record", Bytes().i32(6).i32(5).i32(7).raw(lights.data.data(), lights.data.size() - 50), 5},
    };
    for (Case& c : cases) {
        Bytes file;
        // Version 1.0 carries no digest, so the bad numbers get as far as the tag reader instead
        // of being refused beforehand.
        file.ascii("v1.0").i32(1).text("W").i32(2).text("N").append(c.tags);
        ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"bad.room"), file.data));
        Room room(String(L"bad.room"), 0);
        room.getSettings()->load(true);
        EXPECT_EQ(c.records, *room.getSettings()->entityRecords.getCountRef()) << c.what;
        EXPECT_TRUE(stringsEqual(room.getSettings()->designName, String())) << c.what;
    }
}

TEST_F(RoomFileTest, RecordsThatBuildNoObjectAreWrittenBackUnchanged)
{
    // No decoration package exists here, so building the room makes no object from any
    // record: a forced save (as when the room is hidden) must still store every record.
    Stored s = stored();
    Room* writer = makeRoom(L"kept.room", s);
    // makeRoom appends the clock last, so it is the tail. Its text, option and flags are set away
    // from their defaults so that a record made afresh could not pass for the stored one.
    BaseEntityData* clock = writer->getSettings()->entityRecords.getTail()->element;
    clock->text = L"Alarm";
    clock->option = 200;
    clock->flags = 0x2 | 0x100;
    writer->getSettings()->save(false);
    delete writer;
    const std::vector<uint8_t> before = FileTestFolder::readBytes(roomsPath(L"kept.room"));

    Room room(String(L"kept.room"), 0);
    Room::Settings* settings = room.getSettings();
    settings->load(false);
    room.getEntityManager()->buildFromRecords(settings->entityRecords);
    // Building empties the settings' own list, so the forced save below has to get all five
    // records, with the clock's changed fields, from the entity manager.
    EXPECT_EQ(0, *settings->entityRecords.getCountRef());
    settings->save(true);
    EXPECT_EQ(before, FileTestFolder::readBytes(roomsPath(L"kept.room")));
    EXPECT_EQ(before, registryCopy(L"kept.room"));

    // Hidden again, the room keeps nothing built; its file stays as it was.
    room.release();
    // An unforced save goes by the settings' list, and one with fewer than four records leaves the
    // file as it is.
    settings->save(false);
    EXPECT_EQ(before, FileTestFolder::readBytes(roomsPath(L"kept.room")));
}

TEST_F(RoomFileTest, TrayBindingsOfTheIconBlockArePassedOver)
{
    Stored s = stored();
    // Leaves the four lamps, which is why tag 6 below says 4.
    s.withClock = false;
    Bytes bindings;
    // Unknown block tags and record tags come bare, as the block's reader expects.
    bindings.i32(9).i32(77).i32(1).i32(2).i32(2);
    // Each icon record has three texts, a bare tag 4 and its own end tag 0. The 0 written after
    // the loop ends the whole block.
    for (const char* icon : {"Notes.txt", "Letters"})
        bindings.i32(1).text(icon).i32(2).text("Tray 1").i32(3).text("Slot 3").i32(4).i32(0);
    bindings.i32(0);
    Bytes file;
    file.ascii("v1.0").i32(1).text(s.windowName).i32(2).text("N").i32(6).i32(4).i32(7);
    file.raw(recordBytes(s).data(), recordBytes(s).size());
    // Tags 10 and 12 follow the block directly. If its reader took one number too many or too few,
    // the interval 45 and the package name would not be found. Tag 12 belongs to index 12 - 11 = 1
    // of the item packages.
    file.i32(8).append(bindings).i32(10).i32(1).i32(45).i32(12).text("Plain").i32(0);
    ASSERT_TRUE(FileTestFolder::writeBytes(roomsPath(L"trays.room"), file.data));

    Room room(String(L"trays.room"), 0);
    room.getSettings()->load(true);
    EXPECT_EQ(45, room.getSettings()->designInterval);
    EXPECT_TRUE(stringsEqual(room.getSettings()->itemPackages[1], String(L"Plain")));
}

TEST_F(RoomFileTest, TwoRoomLightsBecomeTheFourDefaultLampsInFront)
{
    // The default lamp package is written into this test's own data folder.
    DecoManager packages(String((folder.getPath() + L"\\").c_str()));
    // Constructing the manager sets the global pointer, through which the rest of the program
    // finds the packages.
    ASSERT_EQ(&packages, decoManager);
    Stored s = stored();
    // The list starts with the clock alone and becomes OldLamp, Clock, Plant, OldLamp: four
    // records, just enough to be saved, with a lamp at each end.
    s.lights = 0;
    Room* writer = makeRoom(L"two.room", s);
    SCList<BaseEntityData>& records = writer->getSettings()->entityRecords;
    records.append(makeRecord(L"Plant", L"Plant"));
    records.prepend(makeRecord(L"OldLamp", L"RoomLight"));
    records.append(makeRecord(L"OldLamp", L"RoomLight"));
    writer->getSettings()->save(false);
    delete writer;
    ASSERT_FALSE(FileTestFolder::readBytes(roomsPath(L"two.room")).empty());

    // The registry copy lacks lights too, so the file is read and mended.
    Room room(String(L"two.room"), 0);
    room.getSettings()->load(false);
    std::vector<std::wstring> names;
    for (SCList<BaseEntityData>::Node* node = room.getSettings()->entityRecords.getHead(); node; node = node->next) {
        names.push_back(node->element->name.getText());
        // The name is already added, so sizes 1 to 4 stand for the first four records, the new
        // lamps.
        if (names.size() <= 4) {
            EXPECT_TRUE(stringsEqual(node->element->category, String(L"RoomLight")));
            EXPECT_EQ(0.67f, node->element->lightPower[0]);
        }
    }
    // Both old lamps are gone, wherever they stood. The four defaults come first, and the clock
    // and the plant keep their order: six records from a file with four.
    const std::vector<std::wstring> expected = {L"ModernLamp", L"ModernLamp", L"ModernLamp", L"ModernLamp",
                                                L"Clock", L"Plant"};
    EXPECT_EQ(expected, names);
    EXPECT_EQ(1, room.getSettings()->loaded);
}
