// The scenario's room-file reader against a file made by Python's struct and hashlib
// (MakeGoldenRoom.py), and its refusals of damaged copies.
#include "ScenarioFiles.h"
#include "ScenarioSession.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The path macro is written with forward slashes, so each one is turned into a backslash before
// the file is opened.
std::vector<uint8_t> golden()
{
    std::wstring path = QUORVEL_TEST_SOURCE_DIR L"/Golden.room";
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return readBytes(path);
}

// Writes a fresh digest over the bytes from offset 36.
void sign(std::vector<uint8_t>& bytes)
{
    // The digest is 32 hex characters at offsets 4 to 35, so the bytes it covers start at 4 + 32 =
    // 36. The buffer must be longer than 36 bytes.
    const std::string digest = md5Hex(&bytes[36], bytes.size() - 36);
    std::copy(digest.begin(), digest.end(), bytes.begin() + 4);
}

} // namespace

TEST(ScenarioRoomFile, ReadsEveryTagOfAFileMadeElsewhere)
{
    RoomFile room;
    std::string why;
    ASSERT_TRUE(room.parse(golden(), why)) << why;
    EXPECT_EQ("\\\\.\\DISPLAY1", room.windowName);
    EXPECT_EQ("Desktop", room.name);
    EXPECT_EQ(1, room.active);
    EXPECT_EQ("C:\\users\\me\\Desktop", room.folder);
    EXPECT_EQ("Blue silence", room.designName);
    // Four records but two items: itemRecords leaves out the records that stand for no desktop
    // item.
    ASSERT_EQ(4u, room.records.size());
    EXPECT_EQ(2u, room.itemRecords().size());
    const EntityRecord* notes = room.findItem("Notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ("SysFile", notes->category);
    EXPECT_FLOAT_EQ(1.5f, notes->x());
    EXPECT_FLOAT_EQ(-2.0f, notes->y());
    EXPECT_FLOAT_EQ(7.9f, notes->z());
    EXPECT_EQ(2, notes->flags);
    EXPECT_EQ(1, room.trayBindings);
    EXPECT_FLOAT_EQ(4.0f, room.cameraPreset[4]);
}

TEST(ScenarioRoomFile, RefusesDamagedCopies)
{
    // One damaged copy: damage edits the bytes in place, and why is a piece of text that the
    // reader's refusal must contain.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* why;
    };
    // The cases that change bytes from offset 36 on to reach a later check sign the copy again, or
    // the digest would be refused first.
    const Case cases[] = {
        {"a byte after the digest changed", [](std::vector<uint8_t>& b) { b[60] ^= 1; }, "digest"},
        {"a digest character changed", [](std::vector<uint8_t>& b) { b[10] = b[10] == 'a' ? 'b' : 'a'; }, "digest"},
        {"another format number", [](std::vector<uint8_t>& b) { b[36] = 21; sign(b); }, "record-format"},
        {"the end tag cut off", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); sign(b); }, "end tag"},
        {"a byte after the end tag", [](std::vector<uint8_t>& b) { b.push_back(0); sign(b); }, "end tag"},
        {"another version text", [](std::vector<uint8_t>& b) { b[3] = '1'; }, "v1.2"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = golden();
        // Keeps the fixed offsets used by the cases, up to b[60], inside the buffer.
        ASSERT_GT(bytes.size(), 100u);
        c.damage(bytes);
        RoomFile room;
        std::string why;
        EXPECT_FALSE(room.parse(bytes, why)) << c.what;
        // Refusal alone is not enough: the message must name the expected reason, so a copy
        // refused by another check fails here.
        EXPECT_NE(std::string::npos, why.find(c.why)) << c.what << ": " << why;
    }
}

TEST(ScenarioRoomFile, DigestIsTheSystemsMd5)
{
    // The three letters are a published MD5 test vector, so the expected digest does not depend on
    // this code.
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", md5Hex(abc, 3));
}
