// Block records: writing, reading, skipping, named blocks and damaged lengths.
#include "base/Blob.h"

#include "core/FileArray.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Goes by data() and size() and not by the position, so a file that was just written still gives
// its whole content.
std::vector<uint8_t> contents(FileArray& file)
{
    return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

// The caller owns the returned file. Its position is left behind the written bytes, and writeBlob
// must still store the block from its beginning.
FileArray* block(const std::vector<uint8_t>& bytes)
{
    FileArray* file = new FileArray(64);
    file->write(bytes.data(), int32_t(bytes.size()));
    return file;
}

// The file is given the vector's own storage, so the vector has to outlive it; the cast only
// satisfies the constructor's parameter type.
FileArray input(const std::vector<uint8_t>& bytes)
{
    return FileArray(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
}

} // namespace

TEST(Blob, WritesLengthThenBytesAndZeroForNullOrEmpty)
{
    // The length is four bytes, lowest first: 7, 8, 9 becomes 3, 0, 0, 0 and then the three bytes.
    // A null source and an empty one both give a bare zero length.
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
    // A length of 2, two content bytes, then four bytes of whatever follows. The read must stop at
    // 4 + 2 = 6 so the next record starts there, and the target must be rewound for its own
    // reader.
    const std::vector<uint8_t> bytes = {2, 0, 0, 0, 0xAB, 0xCD, 0x2A, 0, 0, 0};
    FileArray in = input(bytes);
    FileArray target(64);
    EXPECT_TRUE(readBlob(target, in, false, false, 0));
    EXPECT_EQ(std::vector<uint8_t>({0xAB, 0xCD}), contents(target));
    EXPECT_EQ(0, target.tell());
    EXPECT_EQ(6, in.tell());
}

TEST(Blob, ZeroLengthAndSkipLeaveTheTargetUntouched)
{
    // A zero length consumes just its four bytes. A skipped block of 3 moves the input to 4 + 3 =
    // 7, with the trailing 9 still unread in both cases.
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
        // The target starts with content of its own, so that clearing or overwriting it would
        // show.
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
    String(L"Preview").writeTo(named, 1);
    FileArray* content = block({1, 2, 3, 4});
    writeBlob(content, named);
    // Writing left the position at the end; without the seek there would be no name or block to
    // read.
    named.seek(0, SeekStart);
    FileArray target(64);
    EXPECT_TRUE(readBlob(target, named, false, true, 1));
    EXPECT_EQ(contents(*content), contents(target));
    delete content;
}

TEST(Blob, DamagedLengthIsRefusedAndEndsTheRecords)
{
    // Read as signed numbers the lengths are -1, 16 with just 3 bytes behind it, and the lowest
    // 32-bit value. Negative and overlong lengths must both be refused.
    const std::vector<std::vector<uint8_t>> damaged = {
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5},
        {0x10, 0, 0, 0, 1, 2, 3},
        {0, 0, 0, 0x80, 1},
    };
    // Skipping is checked too, because a bad length would move the position even when no content
    // is copied.
    for (bool skip : {false, true})
        for (const auto& bytes : damaged) {
            FileArray in = input(bytes);
            FileArray* target = block({5});
            EXPECT_FALSE(readBlob(*target, in, skip, false, 0));
            EXPECT_EQ(std::vector<uint8_t>({5}), contents(*target));
            int32_t tag = 0;
            // The first case has five bytes after its length, enough for a tag, so refusing is not
            // sufficient: the input must also be left with nothing to read.
            EXPECT_EQ(0, in.read(&tag, 4)) << "the next tag read must fail";
            delete target;
        }
}
