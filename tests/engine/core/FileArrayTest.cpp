// Memory files: seek from the end, writes on fixed and growable files, growth steps,
// copies, blocks and the whole-file save through a temporary file.
#include "core/FileArray.h"
#include "core/File.h"
#include "core/FileSystem.h"

#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// Exercises a file held in memory, from single seeks and reads up to saving it on disk. A file
// either borrows the caller's bytes, with a fixed size, or owns a buffer that grows in steps; the
// tests close the growable ones themselves. Reads and writes share one position, so many cases
// seek before they check. Test data comes from a generator with a fixed start value, which gives
// the same bytes on every run.
std::vector<uint8_t> patternBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // The multiplication wraps, which is well defined for unsigned values. Bits 16 to 23 are used
    // because the lowest bits of such a generator repeat after a short cycle.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = uint8_t(x >> 16);
    }
    return bytes;
}

std::vector<uint8_t> contentOf(FileArray& file)
{
    const uint8_t* data = file.data();
    // Takes the whole content whatever the position is, and gives an empty vector when there is no
    // buffer, as after closing an owned file.
    return data ? std::vector<uint8_t>(data, data + file.size()) : std::vector<uint8_t>();
}

// start is the position set before the seek under test; expected is both the value returned and
// the position afterwards.
struct SeekCase
{
    uint32_t size;
    int32_t offset;
    int32_t origin;
    int32_t start;
    int32_t expected;
};

} // namespace

TEST(FileArray, SeekCountsFromTheLastByteAndClampsToTheSize)
{
    // From the end the target is size - 1 - offset, so a positive offset moves backwards: 1000 - 1
    // - 768 = 231. With size 10 and offset 10 the result is -1, which as an unsigned number is
    // huge and is cut to 10.
    const SeekCase cases[] = {
        {10, 0, SeekEnd, 0, 9},        // offset 0 from the end is the last byte
        {1000, 768, SeekEnd, 0, 231},  // the PCX palette marker
        {10, 9, SeekEnd, 5, 0},
        {10, 10, SeekEnd, 5, 10},      // before the start: clamped (unsigned) to the size
        {10, 20, SeekStart, 0, 10},    // past the end stays at the size
        {10, -1, SeekStart, 4, 10},
        {10, 3, SeekCurrent, 4, 7},
        {10, -4, SeekCurrent, 4, 0},
        {10, 3, 7, 4, 4},              // unknown origin leaves the position
        {0, 0, SeekEnd, 0, 0},
    };
    for (const SeekCase& c : cases) {
        std::vector<uint8_t> bytes = patternBytes(c.size);
        FileArray file(bytes.data(), c.size, false);
        file.seek(c.start, SeekStart);
        EXPECT_EQ(c.expected, file.seek(c.offset, c.origin))
            << "size " << c.size << " offset " << c.offset << " origin " << c.origin;
        EXPECT_EQ(c.expected, file.tell());
    }
}

TEST(FileArray, ReadStopsAtTheEnd)
{
    std::vector<uint8_t> bytes = patternBytes(10);
    FileArray file(bytes.data(), 10, false);
    file.seek(6, SeekStart);
    uint8_t out[8] = {};
    // Eight bytes are asked for but only 10 - 6 = 4 are left; the count returned tells how many
    // were copied.
    EXPECT_EQ(4, file.read(out, 8));
    EXPECT_EQ(0, memcmp(out, bytes.data() + 6, 4));
    EXPECT_EQ(0, file.read(out, 8));
    EXPECT_EQ(0, file.read(out, -3));
}

TEST(FileArray, FixedFileWritesOnlyUpToItsSizeGrowableOneGrows)
{
    std::vector<uint8_t> bytes(10, 0);
    FileArray fixed(bytes.data(), 10, false);
    fixed.seek(8, SeekStart);
    // Only two bytes fit after position 8. They land in the caller's own vector, as the checks on
    // bytes show.
    EXPECT_EQ(2, fixed.write("abcde", 5));
    EXPECT_EQ(10, fixed.size());
    EXPECT_EQ('a', bytes[8]);
    EXPECT_EQ('b', bytes[9]);

    FileArray growable(64);
    growable.write(bytes.data(), 10);
    // Two bytes before the end, so the five written replace two and add three: 8 + 5 = 13.
    growable.seek(8, SeekStart);
    EXPECT_EQ(5, growable.write("abcde", 5));
    EXPECT_EQ(13, growable.size());
    EXPECT_EQ(13, growable.tell());
    growable.close();
}

TEST(FileArray, CapacityGrowsInWholeSteps)
{
    FileArray file(4096);
    EXPECT_EQ(1, file.write("x", 1));
    EXPECT_EQ(4096, file.getCapacity());
    std::vector<uint8_t> bytes = patternBytes(4096);
    // The end moves to 1 + 4096 = 4097, one byte past the first step, so a second whole step is
    // added.
    EXPECT_EQ(4096, file.write(bytes.data(), 4096));
    EXPECT_EQ(8192, file.getCapacity());
    EXPECT_EQ(4097, file.size());
    // Reading from 1 crosses the old limit at 4096, so it covers bytes on both sides of the
    // growth.
    file.seek(1, SeekStart);
    std::vector<uint8_t> back(4096);
    EXPECT_EQ(4096, file.read(back.data(), 4096));
    EXPECT_EQ(bytes, back);
    file.close();
}

TEST(FileArray, WriteIsCutWhenTheBufferCannotGrow)
{
    FileArray file(16);
    // Sixteen bytes are enough although the second write claims far more: 10 + 0x7ffffffc exceeds
    // 0x7fffffff, so only the 16 - 10 = 6 bytes of room are copied.
    uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(10, file.write(source, 10));
    // The end would pass the largest 32-bit size: only the room left is written.
    EXPECT_EQ(6, file.write(source, 0x7ffffffc));
    EXPECT_EQ(16, file.size());
    EXPECT_EQ(16, file.getCapacity());
    EXPECT_EQ(1, file.data()[10]);
    EXPECT_EQ(6, file.data()[15]);
    file.close();
}

TEST(FileArray, CopiesKeepEveryByte)
{
    std::vector<uint8_t> bytes = patternBytes(3000);
    FileArray source(bytes.data(), uint32_t(bytes.size()), false);
    source.seek(1000, SeekStart);
    FileArray fromPosition(source);  // reads from the current position, no seek
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1000, bytes.end()), contentOf(fromPosition));

    FileArray whole(512);
    // Takes all 3000 bytes wherever the source stood, unlike the copy constructor above, which
    // took the last 2000.
    EXPECT_TRUE(whole.assignFromFile(source));  // seeks the source to 0
    EXPECT_EQ(bytes, contentOf(whole));

    FileArray other(512);
    EXPECT_TRUE(other.assign(whole));
    EXPECT_EQ(bytes, contentOf(other));
    // A growable copy keeps its content when it grows on the next write.
    other.seek(0, SeekEnd);
    // Seeking to the end stops on the last byte, 2999. Without this extra step the write would
    // replace that byte instead of appending at 3000.
    other.seek(1, SeekCurrent);
    EXPECT_EQ(3, other.write("end", 3));
    std::vector<uint8_t> expected = bytes;
    expected.insert(expected.end(), {'e', 'n', 'd'});
    EXPECT_EQ(expected, contentOf(other));
    fromPosition.close();
    whole.close();
    other.close();
}

TEST(FileArray, CloseEmptiesAnOwnedBufferButNotABorrowedOne)
{
    FileArray owned(64);
    owned.write("abc", 3);
    owned.close();
    EXPECT_EQ(0, owned.size());
    EXPECT_EQ(nullptr, owned.data());

    char text[4] = "xyz";
    FileArray borrowed(text, 3, false);
    // Moved off 0 so that the check after close can tell a kept position from a reset one.
    borrowed.seek(2, SeekStart);
    borrowed.close();
    EXPECT_EQ(3, borrowed.size());
    EXPECT_EQ(2, borrowed.tell());
}

TEST(FileArray, BlocksRoundTripAndRefuseHostileLengths)
{
    std::vector<uint8_t> bytes = patternBytes(700);
    FileArray payload(bytes.data(), 700, false);
    FileArray stream(64);
    ASSERT_TRUE(FileArray::saveBlock(payload, stream));
    // Four bytes of length, lowest byte first, and then the 700 bytes of content. The two low
    // bytes are enough to check the value 700.
    ASSERT_EQ(704, stream.size());
    EXPECT_EQ(700u, uint32_t(stream.data()[0] | stream.data()[1] << 8));

    // Saving leaves the position behind the block, so the stream has to go back before the length
    // can be read.
    stream.seek(0, SeekStart);
    FileArray target(64);
    ASSERT_TRUE(FileArray::loadBlock(stream, target));
    EXPECT_EQ(bytes, contentOf(target));
    EXPECT_EQ(0, target.tell());

    // 701 is one more than the 700 bytes that follow the length. The first two values are negative
    // when taken as signed 32-bit numbers, and the last is the largest positive one.
    const uint32_t hostile[] = {0xFFFFFFFFu, 0x80000000u, 701u, 0x7FFFFFFFu};
    for (uint32_t length : hostile) {
        std::vector<uint8_t> block = patternBytes(704);
        for (int i = 0; i < 4; ++i)
            block[i] = uint8_t(length >> (8 * i));
        FileArray source(block.data(), 704, false);
        FileArray untouched(64);
        // A refused load must leave the target's size at 4, so the length has to be judged before
        // the target is emptied.
        untouched.write("keep", 4);
        EXPECT_FALSE(FileArray::loadBlock(source, untouched)) << length;
        EXPECT_EQ(4, untouched.size());
        untouched.close();
    }
    target.close();
    stream.close();
}

TEST(FileArray, WriteFileAsBlockWritesZeroLengthForAMissingFile)
{
    FileTestFolder folder;
    FileArray target(64);
    // The result is false, yet a length of zero is still written, so a reader finds an empty block
    // at this place.
    EXPECT_FALSE(writeFileAsBlock(target, String((folder / L"missing.bin").c_str())));
    ASSERT_EQ(4, target.size());
    EXPECT_EQ(0, memcmp(target.data(), "\0\0\0\0", 4));

    std::vector<uint8_t> bytes = patternBytes(300);
    ASSERT_TRUE(FileTestFolder::writeBytes(folder / L"present.bin", bytes));
    FileArray second(64);
    EXPECT_TRUE(writeFileAsBlock(second, String((folder / L"present.bin").c_str())));
    ASSERT_EQ(304, second.size());
    EXPECT_EQ(std::vector<uint8_t>(second.data() + 4, second.data() + 304), bytes);
    target.close();
    second.close();
}

// Each test starts with 5000 old bytes on disk and 70000 different ones in memory, so the file's
// content shows whether the save replaced it or left it alone.
class FileArraySave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldBytes = patternBytes(5000);
        newBytes = patternBytes(70000);
        target = folder / L"settings.dat";
        ASSERT_TRUE(FileTestFolder::writeBytes(target, oldBytes));
        // Leaves the position at the end, so a save that wrote from the current position would
        // write nothing.
        content.write(newBytes.data(), int32_t(newBytes.size()));
    }
    void TearDown() override { content.close(); }

    // Only the target itself is left in the folder: no temporary file stays behind.
    void expectOnlyTarget()
    {
        std::vector<std::wstring> names = FileTestFolder::listNames(folder.getPath());
        // Fatal, so names[0] is not read from an empty list. It leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(1u, names.size());
        EXPECT_EQ(L"settings.dat", names[0]);
    }

    FileTestFolder folder;
    std::wstring target;
    std::vector<uint8_t> oldBytes, newBytes;
    // The content is larger than one step of 51200, so the saved buffer has grown at least once.
    FileArray content{51200};
};

TEST_F(FileArraySave, ReplacesTheTargetByteExact)
{
    EXPECT_TRUE(content.saveToFile(String(target.c_str())));
    EXPECT_EQ(0, content.tell());
    EXPECT_EQ(newBytes, FileTestFolder::readBytes(target));
    expectOnlyTarget();
}

TEST_F(FileArraySave, KeepsTheOldFileWhenTheTargetIsLocked)
{
    // A share mode of 0 keeps everyone else from opening the file while this handle is open.
    HANDLE lock = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_FALSE(content.saveToFile(String(target.c_str())));
    // Released before the check, since reading the target back would fail under the lock too.
    CloseHandle(lock);
    EXPECT_EQ(oldBytes, FileTestFolder::readBytes(target));
    expectOnlyTarget();
}

TEST_F(FileArraySave, KeepsTheOldFileWhenTheTargetIsReadOnly)
{
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(content.saveToFile(String(target.c_str())));
    // Windows does not delete a file while it is read-only, so the attribute is cleared before the
    // test ends.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(oldBytes, FileTestFolder::readBytes(target));
    expectOnlyTarget();
}

TEST_F(FileArraySave, FailsWithoutCreatingAnythingInAMissingFolder)
{
    std::wstring missing = folder / L"no such folder\\settings.dat";
    EXPECT_FALSE(content.saveToFile(String(missing.c_str())));
    // The save must not create the missing parent folder on its way to failing.
    EXPECT_FALSE(FileSystem::pathExists(String((folder / L"no such folder").c_str())));
    expectOnlyTarget();
}

TEST_F(FileArraySave, RefusesAnArchivePath)
{
    // On NTFS a colon after a file name selects a stream of that file, so an ordinary create could
    // leave a data.pack behind; the check of the folder would find it.
    std::wstring archivePath = folder / L"data.pack:settings.dat";
    EXPECT_FALSE(content.saveToFile(String(archivePath.c_str())));
    expectOnlyTarget();
}
