// The tagged records: each field's bytes (the expected bytes made with Python's struct
// module), short reads, counts, and block records written, read, skipped, named and damaged.
#include "base/TaggedRecord.h"

#include "FileTestFolder.h"

#include "core/File.h"
#include "core/FileArray.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace TaggedRecord;

namespace {

// Copies the whole buffer from its first byte, wherever the file's position stands, so a test can
// compare the content before or after a read without seeking.
std::vector<uint8_t> contents(FileArray& file)
{
    return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

// The caller owns the returned file and deletes it. It is not rewound after the write, so code
// handed such a block must not count on finding it at position 0.
FileArray* block(const std::vector<uint8_t>& bytes)
{
    FileArray* file = new FileArray(64);
    file->write(bytes.data(), int32_t(bytes.size()));
    return file;
}

// The file is built straight on the vector's memory, so callers keep the vector in a named
// variable that lives as long as the file. The const_cast is only there for the constructor's
// parameter type; these tests do nothing but read from such a file.
FileArray input(const std::vector<uint8_t>& bytes)
{
    return FileArray(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
}

} // namespace

// A null block and an empty one both give the same four zero bytes, so a reader cannot tell them
// apart afterwards. Three bytes of content give 3, 0, 0, 0 and then the content.
TEST(Blob, WritesLengthThenBytesAndZeroForNullOrEmpty)
{
    const struct {
        std::vector<uint8_t> content;
        bool null;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{}, true, {0, 0, 0, 0}},
        {{}, false, {0, 0, 0, 0}},
        {{7, 8, 9}, false, {3, 0, 0, 0, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        FileArray out(64);
        FileArray* source = c.null ? nullptr : block(c.content);
        writeBlob(source, out);
        EXPECT_EQ(c.expected, contents(out));
        delete source;
    }
}

TEST(Blob, ReadsTheBlockAndLeavesTheInputBehindIt)
{
    // Length 2, two bytes of content, then four bytes standing for whatever record comes next. A
    // read must stop at 4 + 2 = 6, in front of them.
    const std::vector<uint8_t> bytes = {2, 0, 0, 0, 0xAB, 0xCD, 0x2A, 0, 0, 0};
    FileArray in = input(bytes);
    FileArray target(64);
    EXPECT_TRUE(readBlob(target, in, false, false, 0));
    EXPECT_EQ(std::vector<uint8_t>({0xAB, 0xCD}), contents(target));
    // The target is left rewound, so its reader can start at the first byte without a seek.
    EXPECT_EQ(0, target.tell());
    EXPECT_EQ(6, in.tell());
}

// Both cases succeed without delivering anything. The trailing 9 shows where the input must stop:
// at 4 after a zero length, and at 4 + 3 = 7 after a skipped block of three.
TEST(Blob, ZeroLengthAndSkipLeaveTheTargetUntouched)
{
    const struct {
        std::vector<uint8_t> bytes;
        bool skip;
        int32_t position;
    } cases[] = {
        {{0, 0, 0, 0, 9}, false, 4},
        {{3, 0, 0, 0, 1, 2, 3, 9}, true, 7},
    };
    for (const auto& c : cases) {
        FileArray in = input(c.bytes);
        // The target starts with content of its own, so clearing or overwriting it would show up.
        FileArray* target = block({5, 5});
        EXPECT_TRUE(readBlob(*target, in, c.skip, false, 0));
        EXPECT_EQ(std::vector<uint8_t>({5, 5}), contents(*target));
        EXPECT_EQ(c.position, in.tell());
        delete target;
    }
}

TEST(Blob, NamedBlockGivesTheSameBlockAsTheUnnamedForm)
{
    FileArray named(64);
    // The name goes in front of the length. writeBlob puts out only length and content, so the
    // name is written separately, and readBlob is told to expect it by its fourth argument.
    String(L"Preview").writeTo(named, 1);
    FileArray* content = block({1, 2, 3, 4});
    writeBlob(content, named);
    // The writes left the position at the end; reading has to start at the name.
    named.seek(0, SeekStart);
    FileArray target(64);
    EXPECT_TRUE(readBlob(target, named, false, true, 1));
    EXPECT_EQ(contents(*content), contents(target));
    delete content;
}

TEST(Blob, DamagedLengthIsRefusedAndEndsTheRecords)
{
    // As signed lengths the first three are -1, 16 with only three bytes behind it, and the lowest
    // int32. The last three inputs end before the four bytes of the length are complete.
    const std::vector<std::vector<uint8_t>> damaged = {
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5},
        {0x10, 0, 0, 0, 1, 2, 3},
        {0, 0, 0, 0x80, 1},
        {},
        {3},
        {3, 0, 0},
    };
    // A skip moves the position by the stored length, so it has to refuse the same damaged lengths
    // as a real read.
    for (bool skip : {false, true})
        for (const auto& bytes : damaged) {
            SCOPED_TRACE(testing::Message() << "skip " << skip << ", " << bytes.size() << " bytes");
            FileArray in = input(bytes);
            FileArray* target = block({5});
            EXPECT_FALSE(readBlob(*target, in, skip, false, 0));
            EXPECT_EQ(std::vector<uint8_t>({5}), contents(*target));
            int32_t tag = 0;
            // In the first case five bytes still follow the length, enough for another four-byte
            // read. Getting 0 therefore shows that the refusal moved the input to its end, and a
            // loop over tags stops there instead of taking content for a tag.
            EXPECT_EQ(0, in.read(&tag, 4)) << "the next tag read must fail";
            delete target;
        }
}

TEST(Blob, ReadsFromAFileOnDisk)
{
    FileTestFolder folder;
    const std::wstring path = folder / L"blocks.dat";
    // Three blocks: the first takes 4 + 3 = 7 bytes, the second 4 + 2 = 6 and so ends at 13, and
    // the third claims nine bytes where only one is left.
    const std::vector<uint8_t> bytes = {3, 0, 0, 0, 7, 8, 9, 2, 0, 0, 0, 1, 2, 9, 0, 0, 0, 1};
    ASSERT_TRUE(FileTestFolder::writeBytes(path, bytes));
    File in(String(path.c_str()), false, true, true);
    ASSERT_TRUE(in.isOpen());
    FileArray target(64);
    EXPECT_TRUE(readBlob(target, in, false, false, 0));
    EXPECT_EQ(std::vector<uint8_t>({7, 8, 9}), contents(target));
    // Skipping needs no target; only the position moves, from 7 to 13.
    EXPECT_TRUE(skipBlob(in));
    EXPECT_EQ(13, in.tell());
    EXPECT_FALSE(readBlob(target, in, false, false, 0));
    // The refused third block leaves the target with the content of the first one.
    EXPECT_EQ(std::vector<uint8_t>({7, 8, 9}), contents(target));
    in.close();
}

namespace {

// One field kind: its bytes, its writer, and a read into a value that starts as a sentinel.
struct FieldCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<bool(FileInterface&)> write;
    // True when the read worked; sameAsWritten and untouched compare the value byte by byte.
    std::function<bool(FileInterface&, bool& sameAsWritten, bool& untouched)> read;
};

// Builds a case for one type. The lambdas capture the value, the sentinel and both functions by
// copy, so the case stays usable after this call returns. The value and the sentinel must differ
// in their bytes, or the untouched flag would prove nothing.
template<class T, class Write, class Read>
FieldCase field(const char* name, std::vector<uint8_t> bytes, T value, T sentinel, Write write, Read read)
{
    return {name, bytes, [=](FileInterface& file) { return write(file, value); },
            [=](FileInterface& file, bool& sameAsWritten, bool& untouched) {
                // Starting from the sentinel exposes a read that reports failure but has already
                // stored part of the value.
                T got = sentinel;
                const bool ok = read(file, got);
                // Comparing bytes instead of using == tells -0.0f from 0.0f, which the negative
                // zero case depends on. It suits only types without padding, since padding bytes
                // may differ between equal values.
                sameAsWritten = std::memcmp(&got, &value, sizeof(T)) == 0;
                untouched = std::memcmp(&got, &sentinel, sizeof(T)) == 0;
                return ok;
            }};
}

Color argb(uint32_t word)
{
    return Color::fromARGB(word);
}

// Takes the parts in the order in which they are stored, red first, and reorders them for the
// factory function, which wants alpha first.
ColorValue colourValue(float r, float g, float b, float a)
{
    return ColorValue::ColorValueARGB(a, r, g, b);
}

std::vector<FieldCase> fieldCases()
{
    auto writeInt32 = [](FileInterface& f, int32_t v) { return writeInt(f, v); };
    auto readInt32 = [](FileInterface& f, int32_t& v) { return readInt(f, v); };
    auto writeShort = [](FileInterface& f, uint16_t v) { return writeUint16(f, v); };
    auto readShort = [](FileInterface& f, uint16_t& v) { return readUint16(f, v); };
    auto writeSingle = [](FileInterface& f, float v) { return writeFloat(f, v); };
    auto readSingle = [](FileInterface& f, float& v) { return readFloat(f, v); };
    auto writeVector = [](FileInterface& f, const vec3d& v) { return writeVec(f, v); };
    auto readVector = [](FileInterface& f, vec3d& v) { return readVec(f, v); };
    // writeColor and readColor serve three colour types here. The parameter types of each lambda
    // pick the right one, which the bare function name could not do as a template argument.
    auto writeColour = [](FileInterface& f, const Color& c) { return writeColor(f, c); };
    auto readColour = [](FileInterface& f, Color& c) { return readColor(f, c); };
    auto writeColour24 = [](FileInterface& f, const Color24& c) { return writeColor(f, c); };
    auto readColour24 = [](FileInterface& f, Color24& c) { return readColor(f, c); };
    auto writeColourValue = [](FileInterface& f, const ColorValue& c) { return writeColor(f, c); };
    auto readColourValue = [](FileInterface& f, ColorValue& c) { return readColor(f, c); };
    auto writeOneByte = [](FileInterface& f, uint8_t v) { return writeByte(f, v); };
    auto readOneByte = [](FileInterface& f, uint8_t& v) { return readByte(f, v); };
    return {
        // struct.pack('<i', -2), ('<i', -2**31), ('<i', 0x12345678)
        field<int32_t>("int -2", {0xFE, 0xFF, 0xFF, 0xFF}, -2, 7, writeInt32, readInt32),
        field<int32_t>("int minimum", {0x00, 0x00, 0x00, 0x80}, INT32_MIN, 7, writeInt32, readInt32),
        field<int32_t>("int", {0x78, 0x56, 0x34, 0x12}, 0x12345678, 7, writeInt32, readInt32),
        // ('<H', 594), ('<H', 0xFEDC)
        field<uint16_t>("uint16 594", {0x52, 0x02}, 594, 7, writeShort, readShort),
        field<uint16_t>("uint16 high", {0xDC, 0xFE}, 0xFEDC, 7, writeShort, readShort),
        // ('<f', 1.5), ('<f', -0.0)
        field<float>("float 1.5", {0x00, 0x00, 0xC0, 0x3F}, 1.5f, 7.0f, writeSingle, readSingle),
        field<float>("float -0", {0x00, 0x00, 0x00, 0x80}, -0.0f, 7.0f, writeSingle, readSingle),
        // ('<3f', -0.25, 1e10, 3.0)
        field<vec3d>("vector", {0x00, 0x00, 0x80, 0xBE, 0xF9, 0x02, 0x15, 0x50, 0x00, 0x00, 0x40, 0x40},
                     vec3d(-0.25f, 1e10f, 3.0f), vec3d(7.0f, 7.0f, 7.0f), writeVector, readVector),
        // ('<I', 0x44332211): the colour's ARGB word
        field<Color>("colour", {0x11, 0x22, 0x33, 0x44}, argb(0x44332211u), argb(0x07070707u), writeColour,
                     readColour),
        // ('<3B', 0x55, 0x66, 0x77): blue, green, red
        field<Color24>("colour 24", {0x55, 0x66, 0x77}, Color24(0x77, 0x66, 0x55), Color24(7, 7, 7), writeColour24,
                       readColour24),
        // ('<4f', 0.5, 0.25, 1.0, -1.0): red, green, blue, alpha
        field<ColorValue>("colour value",
                          {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80,
                           0xBF},
                          colourValue(0.5f, 0.25f, 1.0f, -1.0f), colourValue(7.0f, 7.0f, 7.0f, 7.0f),
                          writeColourValue, readColourValue),
        field<uint8_t>("byte", {0xAB}, 0xAB, 7, writeOneByte, readOneByte),
    };
}

} // namespace

TEST(TaggedRecord, FieldsWriteTheirLittleEndianBytesAndReadThemBack)
{
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(c.name);
        FileArray out(64);
        ASSERT_TRUE(c.write(out));
        EXPECT_EQ(c.bytes, contents(out));
        FileArray in = input(c.bytes);
        bool same = false, untouched = true;
        EXPECT_TRUE(c.read(in, same, untouched));
        EXPECT_TRUE(same);
        // The read takes exactly the bytes of its field, so the next field would start in the
        // right place.
        EXPECT_EQ(int32_t(c.bytes.size()), in.tell());
    }
}

// Each field is cut at every length from 0 to one byte short. For the twelve-byte vector that
// includes cuts at 4 and 8, where one or two whole floats are there; even then no component may be
// stored.
TEST(TaggedRecord, ShortFieldReadFailsAndLeavesTheValue)
{
    for (const FieldCase& c : fieldCases())
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.name << " cut to " << cut);
            const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + cut);
            FileArray in = input(bytes);
            bool same = false, untouched = false;
            EXPECT_FALSE(c.read(in, same, untouched));
            EXPECT_TRUE(untouched);
        }
}

TEST(TaggedRecord, FieldWriteIntoAFullFileFails)
{
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(c.name);
        // One byte less than the field needs: 11 for the vector, and none at all for the single
        // byte. The write has to report that the field did not fit.
        std::vector<uint8_t> room(c.bytes.size() - 1, 0);
        FileArray full(room.data(), uint32_t(room.size()), false);
        EXPECT_FALSE(c.write(full));
    }
}

TEST(TaggedRecord, CountMustFitInTheBytesLeft)
{
    // Three units of 4 need 12 bytes, so 12 pass and 11 fail. The last two rows catch a product
    // taken in 32 bits: 0x40000000 x 4 would wrap to 0 and 0x7FFFFFFF x 0x7FFFFFFF to 1, and both
    // would seem to fit.
    const struct {
        int32_t stored;
        int32_t unitBytes;
        int32_t bytesAfter;
        bool ok;
    } cases[] = {
        {0, 4, 0, true},       {3, 4, 12, true},   {3, 4, 11, false},           {-1, 1, 10, false},
        {INT32_MIN, 1, 10, false}, {5, 1, 5, true}, {0x40000000, 4, 16, false}, {0x7FFFFFFF, 0x7FFFFFFF, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " x " << c.unitBytes << " in " << c.bytesAfter);
        FileArray bytes(64);
        writeInt(bytes, c.stored);
        // Only the bytes behind the stored count matter for the limit, so the filler is written
        // after it and its values are of no interest.
        const std::vector<uint8_t> rest(size_t(c.bytesAfter), 0);
        bytes.write(rest.data(), int32_t(rest.size()));
        bytes.seek(0, SeekStart);
        // A refused count must leave the variable alone, so it starts at a value that none of the
        // rows stores.
        int32_t count = -7;
        EXPECT_EQ(c.ok, readCount(bytes, count, c.unitBytes));
        EXPECT_EQ(c.ok ? c.stored : -7, count);
    }
}

TEST(TaggedRecord, BlobWrittenThroughTheModuleMatchesStructPack)
{
    // struct.pack('<i3B', 3, 1, 2, 3) followed by struct.pack('<i', 0) for an empty block.
    const std::vector<uint8_t> expected = {0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00};
    FileArray out(64);
    FileArray* content = block({1, 2, 3});
    FileArray empty(8);
    // The position of the block does not matter: the whole content is written.
    content->seek(2, SeekStart);
    EXPECT_TRUE(writeBlob(content, out));
    EXPECT_TRUE(writeBlob(&empty, out));
    EXPECT_EQ(expected, contents(out));
    delete content;

    // The block needs 4 + 3 = 7 bytes. With room for six the length fits but the content does not,
    // and the write must still report failure.
    std::vector<uint8_t> room(6, 0);
    FileArray full(room.data(), uint32_t(room.size()), false);
    FileArray* again = block({1, 2, 3});
    EXPECT_FALSE(writeBlob(again, full));
    delete again;
}
