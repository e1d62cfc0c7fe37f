// Pack archives: entries read through archive paths, equal and case-different names,
// entry seeks, the directory cache, and corrupt or hostile archives.
#include "core/FileSystem.h"
#include "core/Pack.h"

#include "FileTestFolder.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> patternBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
    return bytes;
}

class PackArchiveTest : public ::testing::Test
{
protected:
    // Saves an archive under a name of its own and answers its path.
    std::wstring save(const PackWriter& writer, const std::wstring& name)
    {
        std::wstring path = folder / name;
        EXPECT_TRUE(writer.save(path));
        return path;
    }
    std::wstring saveRaw(const std::vector<uint8_t>& stored, const std::wstring& name)
    {
        std::wstring path = folder / name;
        EXPECT_TRUE(PackWriter::saveBytes(path, stored));
        return path;
    }

    // Opens archive:entry; the caller closes it.
    static FileInterface* openEntry(const std::wstring& archive, const std::wstring& entry)
    {
        std::wstring path = archive + L":" + entry;
        return FileSystem::open(String(path.c_str()), false, true, true);
    }

    // The whole entry, or nothing when it does not open.
    static std::vector<uint8_t> readEntry(const std::wstring& archive, const std::wstring& entry)
    {
        FileInterface* file = openEntry(archive, entry);
        std::vector<uint8_t> bytes;
        if (file->isOpen()) {
            bytes.resize(size_t(file->size()) + 16);
            int32_t got = file->read(bytes.data(), int32_t(bytes.size()));
            bytes.resize(got > 0 ? size_t(got) : 0);
        }
        file->close();
        return bytes;
    }

    static bool entryOpens(const std::wstring& archive, const std::wstring& entry)
    {
        FileInterface* file = openEntry(archive, entry);
        bool open = file->isOpen();
        file->close();
        return open;
    }

    void TearDown() override { Pack::clearCache(); }

    FileTestFolder folder;
};

} // namespace

TEST_F(PackArchiveTest, EntriesRoundTripByteExact)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> large = patternBytes(100000, 7);
    PackWriter writer;
    writer.add("dir/x.bmp", all).add("empty", std::vector<uint8_t>()).add("large.bin", large);
    std::wstring archive = save(writer, L"data.pack");

    EXPECT_EQ(all, readEntry(archive, L"dir/x.bmp"));
    EXPECT_EQ(large, readEntry(archive, L"large.bin"));
    EXPECT_TRUE(entryOpens(archive, L"empty"));
    EXPECT_TRUE(readEntry(archive, L"empty").empty());

    // Reading in small chunks gives the same bytes.
    FileInterface* file = openEntry(archive, L"large.bin");
    ASSERT_TRUE(file->isOpen());
    EXPECT_EQ(nullptr, file->data());
    std::vector<uint8_t> chunks;
    uint8_t chunk[777];
    for (int32_t got; (got = file->read(chunk, sizeof(chunk))) > 0;)
        chunks.insert(chunks.end(), chunk, chunk + got);
    EXPECT_EQ(large, chunks);
    EXPECT_EQ(-1, file->read(nullptr, 4));
    EXPECT_EQ(-1, file->write(chunk, 4));
    file->close();
}

TEST_F(PackArchiveTest, FirstOfTwoEqualNamesWinsAndCaseMatters)
{
    PackWriter writer;
    writer.add("Data/a.bmp", "first").add("data/a.bmp", "lower").add("Data/a.bmp", "second");
    std::wstring archive = save(writer, L"names.pack");
    EXPECT_EQ(bytesOf("first"), readEntry(archive, L"Data/a.bmp"));
    EXPECT_EQ(bytesOf("lower"), readEntry(archive, L"data/a.bmp"));
    EXPECT_FALSE(entryOpens(archive, L"DATA/A.BMP"));
    EXPECT_FALSE(entryOpens(archive, L"Data/a.bm"));
}

TEST_F(PackArchiveTest, AnsiNamesAreConvertedToUnicode)
{
    PackWriter writer;
    writer.add("caf\xE9.txt", "accent");
    std::wstring archive = save(writer, L"ansi.pack");
    EXPECT_EQ(bytesOf("accent"), readEntry(archive, L"caf\u00E9.txt"));
}

TEST_F(PackArchiveTest, SeeksAreCountedAndClampedWithinTheEntry)
{
    std::vector<uint8_t> before = patternBytes(50, 1);
    std::vector<uint8_t> entry = patternBytes(100, 2);
    std::vector<uint8_t> after = patternBytes(50, 3);
    PackWriter writer;
    writer.add("before", before).add("entry", entry).add("after", after);
    std::wstring archive = save(writer, L"seek.pack");

    FileInterface* file = openEntry(archive, L"entry");
    ASSERT_TRUE(file->isOpen());
    EXPECT_EQ(100, file->size());
    EXPECT_EQ(99, file->seek(0, SeekEnd));  // offset 0 is the last byte
    EXPECT_EQ(95, file->seek(95, SeekStart));
    uint8_t out[10];
    EXPECT_EQ(5, file->read(out, 10));
    EXPECT_EQ(0, memcmp(out, entry.data() + 95, 5));
    EXPECT_EQ(100, file->tell());
    EXPECT_EQ(0, file->read(out, 10));  // the next entry is never reached

    struct Case
    {
        int32_t start, offset, origin, expected;
    };
    const Case cases[] = {
        {10, -20, SeekCurrent, 0},   // before the entry
        {10, 500, SeekCurrent, 100}, // past the entry
        {10, -5, SeekStart, 0},
        {10, 1000, SeekStart, 100},
        {10, 100, SeekEnd, 0},
        {10, -1, SeekEnd, 100},
        {10, 3, 7, 0},               // unknown origin
    };
    for (const Case& c : cases) {
        file->seek(c.start, SeekStart);
        EXPECT_EQ(c.expected, file->seek(c.offset, c.origin)) << c.offset << " " << c.origin;
    }
    file->seek(-30, SeekStart);
    EXPECT_EQ(10, file->read(out, 10));
    EXPECT_EQ(0, memcmp(out, entry.data(), 10));
    file->close();
}

TEST_F(PackArchiveTest, TwoOpenEntriesKeepTheirOwnPositions)
{
    std::vector<uint8_t> a = patternBytes(64, 4), b = patternBytes(64, 5);
    PackWriter writer;
    writer.add("a", a).add("b", b);
    std::wstring archive = save(writer, L"two.pack");

    String archiveText(archive.c_str());
    Pack pack(archiveText, false);
    ASSERT_TRUE(pack.isOpen());
    Pack::File first(String(L"a"), &pack);
    Pack::File second(String(L"b"), &pack);
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    uint8_t x[8], y[8];
    for (int step = 0; step < 8; ++step) {
        ASSERT_EQ(8, first.read(x, 8));
        ASSERT_EQ(8, second.read(y, 8));
        EXPECT_EQ(0, memcmp(x, a.data() + 8 * step, 8));
        EXPECT_EQ(0, memcmp(y, b.data() + 8 * step, 8));
    }
    first.close();
    second.close();
}

// Small reads come from a read-ahead block; reads crossing its end, long reads past it,
// seeks back into it and reads of another entry of the same pack in between must all give
// the entry's own bytes.
TEST_F(PackArchiveTest, MixedReadsAndSeeksGiveTheEntrysBytes)
{
    std::vector<uint8_t> large = patternBytes(300000, 8), other = patternBytes(5000, 9);
    PackWriter writer;
    writer.add("large", large).add("other", other);
    std::wstring archive = save(writer, L"mixed.pack");

    String archiveText(archive.c_str());
    Pack pack(archiveText, false);
    ASSERT_TRUE(pack.isOpen());
    Pack::File file(String(L"large"), &pack);
    Pack::File second(String(L"other"), &pack);
    ASSERT_TRUE(file.isOpen());
    ASSERT_TRUE(second.isOpen());

    struct Step
    {
        int32_t seekTo;  // -1: read on from where the last step ended
        int32_t count;
        int32_t expected;
    };
    const Step steps[] = {
        {0, 10, 10},
        {-1, 65520, 65520},      // ends 6 bytes before the block's end
        {-1, 100, 100},          // crosses into the next block
        {-1, 70000, 70000},      // longer than a block: read directly
        {5, 3, 3},               // back before the block
        {65530, 20, 20},
        {65531, 4, 4},           // inside what was just read
        {299990, 100, 10},       // the entry's end
        {-1, 10, 0},
        {150000, 150000, 150000},
        {1000, 4096, 4096},
    };
    std::vector<uint8_t> out(200000);
    uint8_t small[16];
    int32_t at = 0;
    for (const Step& step : steps) {
        if (step.seekTo >= 0)
            at = file.seek(step.seekTo, SeekStart);
        ASSERT_EQ(step.expected, file.read(out.data(), step.count)) << step.seekTo;
        EXPECT_EQ(0, memcmp(out.data(), large.data() + at, size_t(step.expected))) << step.seekTo;
        at += step.expected;
        EXPECT_EQ(at, file.tell());
        // The other entry moves the archive file in between.
        second.seek(at % 4000, SeekStart);
        ASSERT_EQ(16, second.read(small, 16));
        EXPECT_EQ(0, memcmp(small, other.data() + at % 4000, 16));
    }
    file.close();
    second.close();
}

TEST_F(PackArchiveTest, MissingEntriesAndEmptyArchivesGiveClosedFiles)
{
    PackWriter writer;
    writer.add("present", "x");
    std::wstring archive = save(writer, L"some.pack");
    FileInterface* missing = openEntry(archive, L"absent");
    EXPECT_FALSE(missing->isOpen());
    EXPECT_EQ(0, missing->size());
    EXPECT_EQ(0, missing->seek(0, SeekEnd));
    uint8_t buffer[4];
    EXPECT_EQ(0, missing->read(buffer, 4));
    missing->close();

    std::wstring empty = save(PackWriter(), L"empty.pack");
    Pack pack(String(empty.c_str()), false);
    EXPECT_TRUE(pack.isOpen());
    ASSERT_NE(nullptr, pack.getDirectory());
    EXPECT_EQ(nullptr, pack.getDirectory()->entries.getHead());
    EXPECT_FALSE(entryOpens(empty, L"present"));
    EXPECT_FALSE(entryOpens(empty, L""));

    EXPECT_FALSE(entryOpens(folder / L"nowhere.pack", L"present"));
}

TEST_F(PackArchiveTest, OpensFromAReadOnlyFileAndNeverWithCreate)
{
    PackWriter writer;
    writer.add("entry", "content");
    std::wstring archive = save(writer, L"readonly.pack");
    std::vector<uint8_t> stored = FileTestFolder::readBytes(archive);
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(bytesOf("content"), readEntry(archive, L"entry"));

    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::wstring path = archive + L":entry";
    FileInterface* created = FileSystem::open(String(path.c_str()), true, true, false);
    EXPECT_FALSE(created->isOpen());
    created->close();
    EXPECT_EQ(stored, FileTestFolder::readBytes(archive));  // the archive is untouched
}

TEST_F(PackArchiveTest, TheFirstDirectoryOfAPathIsKept)
{
    PackWriter first;
    first.add("entry", "old bytes");
    std::wstring archive = save(first, L"cached.pack");
    EXPECT_EQ(bytesOf("old bytes"), readEntry(archive, L"entry"));

    PackWriter second;
    second.add("other", "new").add("entry", "replaced!");
    ASSERT_TRUE(second.save(archive));
    // The cached offsets still apply: the old entry name opens, the new one does not.
    EXPECT_TRUE(entryOpens(archive, L"entry"));
    EXPECT_FALSE(entryOpens(archive, L"other"));

    Pack::clearCache();
    EXPECT_EQ(bytesOf("replaced!"), readEntry(archive, L"entry"));
    EXPECT_EQ(bytesOf("new"), readEntry(archive, L"other"));
}

TEST_F(PackArchiveTest, ADifferentMagicGivesAClosedFile)
{
    PackWriter writer;
    writer.add("entry", "content");
    std::vector<uint8_t> plain = writer.plain();
    plain[6] = '!';
    std::wstring archive = saveRaw(PackWriter::encode(plain), L"magic.pack");
    EXPECT_FALSE(entryOpens(archive, L"entry"));

    // Bytes stored without substitution are no archive either.
    std::wstring unencoded = saveRaw(writer.plain(), L"plain.pack");
    EXPECT_FALSE(entryOpens(unencoded, L"entry"));
}

TEST_F(PackArchiveTest, CountsLengthsAndSizesBeyondTheFileAreRefused)
{
    PackWriter writer;
    writer.add("first", "12345").add("second", "abc");
    const std::vector<uint8_t> plain = writer.plain();
    // Plain offsets: count at 7; first record: L at 11, name at 15, S at 20, data at 24;
    // second record: L at 29, name at 33, S at 39, data at 43 (end 46).
    ASSERT_EQ(46u, plain.size());
    struct Case
    {
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {7, 3},            // one record more than stored
        {7, 0xFFFFFFFFu},  // count far beyond the file
        {7, 0x20000000u},  // count whose byte total overflows 32 bits
        {11, 100},         // name longer than the file
        {11, 0xFFFFFFF0u},
        {29, 14},          // second name runs into the end
        {20, 6},           // first data one byte longer: the next record is misread
        {39, 4},           // last data one byte past the end
        {39, 0xFFFFFFFFu},
        {20, 0x80000000u},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = plain;
        PackWriter::putField(bad, c.offset, c.value);
        std::wstring name = L"bad" + std::to_wstring(index++) + L".pack";
        std::wstring archive = saveRaw(PackWriter::encode(bad), name);
        EXPECT_FALSE(entryOpens(archive, L"first")) << c.offset << " = " << c.value;
        EXPECT_FALSE(entryOpens(archive, L"second")) << c.offset << " = " << c.value;
    }
}

TEST_F(PackArchiveTest, EveryTruncationOfAnArchiveIsRefused)
{
    PackWriter writer;
    writer.add("first", "12345").add("second", "abc");
    const std::vector<uint8_t> stored = writer.encoded();
    for (size_t length = 0; length < stored.size(); ++length) {
        std::vector<uint8_t> cut(stored.begin(), stored.begin() + long(length));
        std::wstring name = L"cut" + std::to_wstring(length) + L".pack";
        std::wstring archive = saveRaw(cut, name);
        EXPECT_FALSE(entryOpens(archive, L"first")) << length;
        EXPECT_FALSE(entryOpens(archive, L"second")) << length;
    }
    std::wstring whole = saveRaw(stored, L"whole.pack");
    EXPECT_EQ(bytesOf("abc"), readEntry(whole, L"second"));
}

TEST_F(PackArchiveTest, TheWriterStoresTheLayoutThroughTheTable)
{
    PackWriter writer;
    writer.add("ab", "xyz");
    const uint8_t expectedPlain[] = {'_', 'P', 'A', 'C', 'K', '_', 0, 1, 0, 0, 0,
                                     2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0, 'x', 'y', 'z'};
    std::vector<uint8_t> plain = writer.plain();
    ASSERT_EQ(sizeof(expectedPlain), plain.size());
    EXPECT_EQ(0, memcmp(expectedPlain, plain.data(), plain.size()));
    std::vector<uint8_t> stored = writer.encoded();
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i], Coding::inverse[stored[i]]) << i;

    // The table is a permutation with its inverse.
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; ++i) {
        ++seen[Coding::table[i]];
        EXPECT_EQ(i, Coding::inverse[Coding::table[i]]);
    }
    EXPECT_EQ(std::vector<int>(256, 1), seen);
}
