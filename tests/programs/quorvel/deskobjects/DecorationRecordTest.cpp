// The desk objects' records: their bytes checked against an independent reader and writer
// (decoration_record.py, Python's struct), and the values under a test key: appending, rewriting,
// renumbering, damaged and oversized values.
#include "deskobjects/DecorationRecord.h"

#include "ScenarioSession.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Checks DecorationRecord on two levels: encode and decode on plain byte buffers, and read, save
// and saveAll on registry values. The buffers are compared with a Python script that runs outside
// the process and exchanges files with the test in the build directory. The registry tests share
// one key, which the fixture deletes and creates anew for each test, so every test starts with no
// stored count or records.
const wchar_t* const testKeyPath = L"Software\\QuorvelDecorationTest";

std::string buildFile(const std::string& name)
{
    return std::string(QUORVEL_BUILD_DIR) + "/tests/q16-" + name;
}

// Drops the drive letter and colon, so "Z:/a/b" becomes "/a/b" for the native script. The path
// must start with a drive, as the two characters are cut unseen.
std::string unixPath(const std::string& windowsPath)
{
    return windowsPath.substr(2);
}

// Runs one script command on two files and returns whether it succeeded. The order of the files
// depends on the command: "check" takes the record and then the JSON, "make" takes the JSON and
// then the record to write.
bool python(const std::string& command, const std::string& first, const std::string& second)
{
    const std::string script = unixPath(std::string(QUORVEL_TEST_SOURCE_DIR) + "/decoration_record.py");
    return runNative("python3 '" + script + "' " + command + " '" + unixPath(first) + "' '" + unixPath(second) + "'",
                     30000);
}

// The length is not checked here: the caller must pass a text that fits the field with its
// terminator.
void setText(wchar_t* field, const std::wstring& text)
{
    wcscpy(field, text.c_str());
}

// A record with values that differ from zero and from each other, all exact in binary. The single
// off-diagonal 0.5 in m12 would move to another place if rows and columns were swapped.
DecorationRecord placed(const wchar_t* name, int kind)
{
    DecorationRecord r;
    r.name = String(name);
    r.kind = kind;
    r.scale = 1.25f;
    r.matrix.m41 = 1.5f;
    r.matrix.m42 = -2.25f;
    r.matrix.m43 = 7.0f;
    r.matrix.m12 = 0.5f;
    return r;
}

class DecorationRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A key left behind by a run that was cut short would otherwise bring its old values into
        // this test.
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    }
    // Stores raw bytes without going through encode, so that a test can plant values no valid
    // record would have.
    void putValue(const wchar_t* name, const std::vector<uint8_t>& bytes)
    {
        RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }
    // Asks only whether the value exists; its bytes may be stale or unreadable and it still
    // counts.
    bool hasValue(const wchar_t* name)
    {
        return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    // A failed read gives a marker text, so a comparison of names reports it instead of stopping.
    std::wstring storedName(int index)
    {
        DecorationRecord r;
        if (!DecorationRecord::read(key, index, r))
            return L"<missing>";
        return r.name.getText();
    }
    HKEY key = nullptr;
};

// One record and the fields the script is told about it. The JSON need not name every field: the
// note case, for example, leaves out the matrix.
struct ByteCase
{
    const char* label;
    DecorationRecord record;
    const char* json;
};

TEST_F(DecorationRecordTest, RecordsMatchAnIndependentReaderByteForByte)
{
    std::vector<ByteCase> cases;
    {
        DecorationRecord r = placed(L"[DECORATION_0007]", 5);
        // The percent signs would change or vanish if a text were ever used as a format string on
        // its way.
        setText(r.text1, L"100% sure");
        setText(r.text2, L"Call %s at 5%d\r\nand \u00e9t\u00e9");
        // Three different bytes, so a swapped colour order would show; the JSON lists them in the
        // same order as the array.
        r.colour[0] = 154;
        r.colour[1] = 233;
        r.colour[2] = 246;
        cases.push_back({"note", r,
                         "{\"name\": \"[DECORATION_0007]\", \"kind\": 5, \"title\": \"100% sure\", "
                         "\"body\": \"Call %s at 5%d\\r\\nand \\u00e9t\\u00e9\", \"bgr\": [154, 233, 246], "
                         "\"scale\": 1.25}"});
    }
    {
        DecorationRecord r = placed(L"Board", 13);
        r.hasFixation = 1;
        r.pinned = 1;
        r.side = 2;
        r.point[0] = 0.5f;
        r.point[1] = -3.0f;
        r.point[2] = 4.75f;
        r.standFlag = 1;
        cases.push_back({"pinned", r,
                         "{\"name\": \"Board\", \"kind\": 13, \"fixation\": 1, \"pinned\": 1, \"side\": 2, "
                         "\"point\": [0.5, -3.0, 4.75], \"stand\": 1, \"matrix\": [1.0, 0.5, 0.0, 0.0, 0.0, "
                         "1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.5, -2.25, 7.0, 1.0]}"});
    }
    {
        DecorationRecord r = placed(L"Pflanze \u00e4", 2);
        r.variant = 3;
        r.pot = 2;
        cases.push_back({"plant", r, "{\"name\": \"Pflanze \\u00e4\", \"kind\": 2, \"variant\": 3, \"pot\": 2}"});
    }
    {
        DecorationRecord r = placed(L"Link", 11);
        r.variant = 1;
        cases.push_back({"url", r, "{\"name\": \"Link\", \"kind\": 11, \"variant\": 1, \"fixation\": 0}"});
    }
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = c.record.encode();
        // The label is part of each file name, so the cases do not overwrite each other's files.
        const std::string record = buildFile(std::string(c.label) + ".bin");
        const std::string json = buildFile(std::string(c.label) + ".json");
        ASSERT_TRUE(writeBytes(record, bytes));
        ASSERT_TRUE(writeBytes(json, std::vector<uint8_t>(c.json, c.json + strlen(c.json))));
        // First direction: the bytes from encode are read by the script.
        EXPECT_TRUE(python("check", record, json));

        // Python's record of the same fields reads back to the same fields and bytes.
        const std::string made = buildFile(std::string(c.label) + "-made.bin");
        ASSERT_TRUE(python("make", json, made));
        const std::vector<uint8_t> theirs = readBytes(made);
        DecorationRecord back;
        ASSERT_TRUE(back.decode(theirs.data(), int(theirs.size())));
        EXPECT_EQ(back.kind, c.record.kind);
        EXPECT_STREQ(back.name.getText(), c.record.name.getText());
        EXPECT_STREQ(back.text1, c.record.text1);
        EXPECT_STREQ(back.text2, c.record.text2);
        // Last, the record's own bytes must survive decode and encode unchanged, which also covers
        // fields not compared one by one above.
        DecorationRecord again;
        ASSERT_TRUE(again.decode(bytes.data(), int(bytes.size())));
        EXPECT_EQ(again.encode(), bytes);
    }
}

TEST_F(DecorationRecordTest, NoteTextsAreCutToTheirFieldsKeepingTheTerminator)
{
    DecorationRecord r = placed(L"Note", 5);
    // The title of 120 characters is longer than its stored field of 80 bytes, or 40 wide
    // characters: 39 and the terminator stay. The body's 499 characters and terminator fill 1000
    // bytes exactly, so nothing is cut there.
    setText(r.text1, std::wstring(120, L'T'));
    setText(r.text2, std::wstring(499, L'b'));
    const std::vector<uint8_t> bytes = r.encode();
    // The sum is 1175 bytes; the last three are the colour.
    EXPECT_EQ(bytes.size(), size_t(4 + 4 + 64 + 20 + 80 + 1000 + 3));
    const std::string record = buildFile("cut.bin");
    const std::string json = buildFile("cut.json");
    const std::string expected = "{\"title\": \"" + std::string(39, 'T') + "\", \"body\": \"" +
                                 std::string(499, 'b') + "\", \"bgr\": [255, 255, 255]}";
    ASSERT_TRUE(writeBytes(record, bytes));
    ASSERT_TRUE(writeBytes(json, std::vector<uint8_t>(expected.begin(), expected.end())));
    EXPECT_TRUE(python("check", record, json));
}

TEST_F(DecorationRecordTest, ShortAndDamagedRecords)
{
    DecorationRecord plant = placed(L"Plant", 2);
    plant.pot = 4;
    plant.variant = 2;
    std::vector<uint8_t> bytes = plant.encode();

    // Missing bytes read as zero: the pot is gone, the rest stays.
    std::vector<uint8_t> shortened(bytes.begin(), bytes.end() - 4);
    DecorationRecord r;
    ASSERT_TRUE(r.decode(shortened.data(), int(shortened.size())));
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.variant, 2);
    EXPECT_EQ(r.pot, 0);

    // A name count past the record, or negative, is refused.
    for (int32_t count : {100000, 1752, -1}) {
        std::vector<uint8_t> damaged = bytes;
        // The first four bytes hold the name count. Each count goes into a fresh copy, and -1
        // makes sure that a negative number does not slip past a check for the upper bound.
        memcpy(damaged.data(), &count, 4);
        EXPECT_FALSE(r.decode(damaged.data(), int(damaged.size()))) << count;
    }

    putValue(L"DC001", std::vector<uint8_t>(2000, 1));
    putValue(L"DC002", std::vector<uint8_t>());
    putValue(L"DC003", bytes);
    // The four reads cover a value that is too large, an empty one, a good one and one that does
    // not exist.
    EXPECT_FALSE(DecorationRecord::read(key, 1, r));
    // The same r held kind 2 after the decode above, so a refused read must not leave the old kind
    // in place.
    EXPECT_EQ(r.kind, 0);
    EXPECT_FALSE(DecorationRecord::read(key, 2, r));
    EXPECT_TRUE(DecorationRecord::read(key, 3, r));
    EXPECT_FALSE(DecorationRecord::read(key, 4, r));
}

TEST_F(DecorationRecordTest, CountIsBounded)
{
    // The bytes are little-endian: four 0xFF are -1 and count as 0, while 0x7FFFFFFF is positive
    // and is cut to maxCount. Two bytes are too few for a count and give 0.
    struct
    {
        std::vector<uint8_t> stored;
        int count;
    } cases[] = {
        {{}, 0},
        {{3, 0, 0, 0}, 3},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {{0xFF, 0xFF, 0xFF, 0x7F}, DecorationRecord::maxCount},
        {{3, 0}, 0},
    };
    for (const auto& c : cases) {
        // Deleted first, so the case without bytes tests a missing value and not an empty one.
        RegDeleteValueW(key, L"DC Count");
        if (!c.stored.empty())
            putValue(L"DC Count", c.stored);
        EXPECT_EQ(DecorationRecord::readCount(key), c.count);
    }
}

TEST_F(DecorationRecordTest, SaveAppendsThenRewritesItsIndex)
{
    DecorationRecord a = placed(L"A", 14), b = placed(L"B", 4);
    b.variant = 1;
    // Save returns the index used, and indexes start at 1.
    EXPECT_EQ(DecorationRecord::save(key, a), 1);
    EXPECT_EQ(DecorationRecord::save(key, b), 2);
    EXPECT_EQ(DecorationRecord::readCount(key), 2);

    a.scale = 0.75f;
    // Only the scale has changed, so the record is recognised as the stored one and rewritten at
    // index 1 without raising the count.
    EXPECT_EQ(DecorationRecord::save(key, a), 1);
    EXPECT_EQ(DecorationRecord::readCount(key), 2);
    DecorationRecord r;
    ASSERT_TRUE(DecorationRecord::read(key, 1, r));
    EXPECT_FLOAT_EQ(r.scale, 0.75f);

    // A count past the stored values: the missing ones are skipped and the new one appended.
    putValue(L"DC Count", {5, 0, 0, 0});
    DecorationRecord c = placed(L"C", 16);
    // The new index follows the count, not the last stored value: with a count of 5 and two
    // records present it is 6, not 3.
    EXPECT_EQ(DecorationRecord::save(key, c), 6);
    EXPECT_EQ(storedName(6), L"C");
}

TEST_F(DecorationRecordTest, SaveAllRenumbersAndLeavesStaleValuesUnread)
{
    std::vector<DecorationRecord> list = {placed(L"A", 14), placed(L"B", 13), placed(L"C", 16)};
    DecorationRecord::saveAll(key, list);
    EXPECT_EQ(DecorationRecord::readCount(key), 3);
    // Without A the others move up: B goes from 2 to 1 and C from 3 to 2.
    list.erase(list.begin());
    DecorationRecord::saveAll(key, list);
    EXPECT_EQ(DecorationRecord::readCount(key), 2);
    EXPECT_EQ(storedName(1), L"B");
    EXPECT_EQ(storedName(2), L"C");
    // The third value still holds C's old bytes, but a count of 2 keeps readers away from it.
    EXPECT_TRUE(hasValue(L"DC003"));
}

TEST_F(DecorationRecordTest, OversizedRecordIsNotStoredAndItsStaleValueGoes)
{
    DecorationRecord big = placed(L"", 5);
    // The name alone takes 1200 bytes, on top of 1083 for the note's texts and colour.
    big.name = String(std::wstring(600, L'n').c_str());
    ASSERT_GT(big.encode().size(), size_t(DecorationRecord::maxBytes));

    // Appending takes no index.
    EXPECT_EQ(DecorationRecord::save(key, big), 0);
    // The 0 returned above is no valid index, and the count must not rise for a record that was
    // not written.
    EXPECT_EQ(DecorationRecord::readCount(key), 0);
    EXPECT_FALSE(hasValue(L"DC001"));

    // Rewriting in place drops the old bytes instead of keeping a stale or cut record.
    std::vector<DecorationRecord> list = {placed(L"Keep", 14), placed(L"Old", 2)};
    DecorationRecord::saveAll(key, list);
    list[1] = big;
    DecorationRecord::saveAll(key, list);
    // Only Keep is counted, although the list has two entries.
    EXPECT_EQ(DecorationRecord::readCount(key), 1);
    EXPECT_FALSE(hasValue(L"DC002"));
    EXPECT_EQ(storedName(1), L"Keep");
}

} // namespace
