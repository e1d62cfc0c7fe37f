// The stored entity record: its exact bytes, round trips and partial records.
#include "RoomsFixture.h"

#include "core/FileArray.h"

#include <algorithm>

namespace {

// Serialises one record to a byte vector. The default record alone takes 336 bytes, more than the
// 256 passed to the array, so the end of the data comes from size() and not from that number.
std::vector<uint8_t> written(BaseEntityData& record)
{
    FileArray file(256);
    record.write(file);
    return std::vector<uint8_t>(file.getBuffer(), file.getBuffer() + file.size());
}

BaseEntityData readBack(const std::vector<uint8_t>& bytes)
{
    // The constructor takes a mutable pointer, hence the cast. The array reads straight from the
    // vector's storage, so bytes must live until read returns.
    FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    BaseEntityData record;
    record.read(file);
    return record;
}

} // namespace

TEST(BaseEntityData, DefaultRecordIsTheExact336Bytes)
{
    Bytes expected;
    expected.i32(1).i32(0).i32(2).i32(0).i32(3).i32(0).i32(4).i32(0).i32(5);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected.f32(row == column ? 1.0f : 0.0f);
    // Tag 7 and tag 19 each carry 16 of the 32 light powers, 64 bytes a block.
    expected.i32(6).f32(1.0f).i32(7);
    for (int i = 0; i < 16; ++i)
        expected.f32(0.5f);
    expected.i32(8).i32(0).i32(9).i32(0).i32(10).i32(0);
    expected.i32(11).byte(0).byte(0).byte(0).i32(12).byte(0).byte(0).byte(0);
    expected.i32(13).i32(0).i32(14).i32(0).i32(15).i32(0).i32(16).byte(0).i32(17).byte(0);
    expected.i32(18).f32(0).f32(0).f32(0).i32(19);
    for (int i = 0; i < 16; ++i)
        expected.f32(0.5f);
    expected.i32(0);

    BaseEntityData record;
    // The sum is 36 bytes up to tag 5, 64 for the matrix, 12 and 64 through the first light block,
    // 92 for tags 8 to 18 and the number 19, then 64 and the 4-byte end tag: 336.
    EXPECT_EQ(336u, expected.data.size());
    EXPECT_EQ(expected.data, written(record));
}

TEST(BaseEntityData, RoundTripKeepsEveryFieldAndTheColourByteOrder)
{
    BaseEntityData record;
    record.name = L"ModernLamp";
    record.category = L"RoomLight";
    record.itemName = L"Notes.txt";
    record.itemName2 = L"Tray 2";
    // Walks the matrix as 16 consecutive floats from m11. The values run from -1.0 to 2.75 in
    // quarters, which a float holds exactly.
    for (int i = 0; i < 16; ++i)
        (&record.matrix.m11)[i] = float(i) * 0.25f - 1.0f;
    record.scale = 1.73f;
    for (int i = 0; i < BaseEntityData::lightCount; ++i)
        record.lightPower[i] = float(i) / 32.0f;
    record.style = L"Classic";
    record.text = L"C:\\Pictures";
    record.text2 = L"second";
    record.color = Color24(10, 20, 30);
    record.color2 = Color24(200, 100, 50);
    record.value = 30000;
    record.value2 = -7;
    record.flags = 0x2 | 0x200 | 0x1000;
    record.option = 200;
    record.option2 = 255;
    record.position.set(1.5f, -2.5f, 6.2f);

    std::vector<uint8_t> bytes = written(record);
    BaseEntityData copy = readBack(bytes);
    // Compares the two writings instead of each field. A field that write left out would be absent
    // from both, so some fields are also checked directly.
    EXPECT_EQ(bytes, written(copy));
    // 200 and 255 lie above 127, so reading the byte as signed would give -56 and -1.
    EXPECT_EQ(200, copy.option);
    EXPECT_EQ(255, copy.option2);
    EXPECT_EQ(31.0f / 32.0f, copy.lightPower[BaseEntityData::lightCount - 1]);
    EXPECT_TRUE(stringsEqual(copy.text, String(L"C:\\Pictures")));

    // Tag 11 holds blue, green, red.
    Bytes colour;
    colour.i32(11).byte(30).byte(20).byte(10);
    auto at = std::search(bytes.begin(), bytes.end(), colour.data.begin(), colour.data.end());
    EXPECT_NE(bytes.end(), at);
}

TEST(BaseEntityData, ReadsOnlyTheTagsItMeets)
{
    Bytes names;
    names.i32(1).text("Clock").i32(2).text("Clock").i32(0);
    BaseEntityData record = readBack(names.data);
    EXPECT_TRUE(stringsEqual(record.name, String(L"Clock")));
    EXPECT_TRUE(stringsEqual(record.category, String(L"Clock")));
    BaseEntityData fresh;
    fresh.name = L"Clock";
    fresh.category = L"Clock";
    // Comparing whole writings shows that the tags not met left their fields at the defaults.
    EXPECT_EQ(written(fresh), written(record));
}

TEST(BaseEntityData, CutOrHostileRecordsKeepWhatWasRead)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // None of these records has an end tag, so the reader must also stop when the data runs out.
    // The order matters: the last check picks the unknown tag case by index 3.
    Case cases[] = {
        {"cut inside the scale", Bytes().i32(1).text("Lamp").i32(6).raw("\x00\x00", 2)},
        {"text longer than the record", Bytes().i32(1).text("Lamp").i32(9).i32(1000000).ascii("ab")},
        {"negative text length", Bytes().i32(1).text("Lamp").i32(3).i32(-5)},
        {"unknown tag passed over bare", Bytes().i32(1).text("Lamp").i32(77).i32(13).i32(42)},
    };
    for (Case& c : cases) {
        BaseEntityData record = readBack(c.bytes.data);
        EXPECT_TRUE(stringsEqual(record.name, String(L"Lamp"))) << c.what;
        EXPECT_EQ(1.0f, record.scale) << c.what;
        EXPECT_TRUE(record.text.isEmpty()) << c.what;
    }
    // Tag 77 takes only its own four bytes. The next number, 13, is then read as a tag and 42 as
    // its value.
    EXPECT_EQ(42, readBack(cases[3].bytes.data).value);
}
