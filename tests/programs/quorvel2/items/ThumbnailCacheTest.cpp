// The thumbnail cache file "thumbs2.dat": bytes built here, read and written back exactly;
// other versions, ageing over nine runs, unknown tags and damaged files.
#include "core/File.h"
#include "core/FileArray.h"
#include "core/String.h"
#include "items/FileImageManager.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Little-endian bytes of the cache file.
struct Bytes
{
    std::vector<uint8_t> data;

    // The value goes through uint32_t so that the shifts are well defined for negative numbers
    // too. Lowest byte first: 0x11223344 is stored as 44 33 22 11, and -5 as FB FF FF FF.
    Bytes& i32(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    Bytes& f32(float value)
    {
        // Copies the bit pattern, not the number: a cast to an integer would turn 2.08 into 2.
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return i32(int32_t(bits));
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

// One entry's records 2 to 6; the identifier bytes beyond length stay zero.
Bytes entryWithLength(std::vector<uint8_t> id, int32_t width, int32_t height, uint32_t low, uint32_t high,
                      int32_t useCount, uint8_t shade, int32_t idLength)
{
    Bytes b;
    b.i32(2);
    // The identifier field is always 512 bytes in the file, whatever the length stored after it
    // says. A six-byte identifier is followed by 506 zeros.
    id.resize(512, 0);
    b.data.insert(b.data.end(), id.begin(), id.end());
    // Written as given and not checked against id, so that a test can store a length that the
    // field cannot hold, such as 513 or -1.
    b.i32(idLength);
    b.i32(3).i32(width).i32(height);
    b.i32(4).i32(int32_t(low)).i32(int32_t(high));
    b.i32(5).i32(useCount);
    b.i32(6);
    // A width of 0 or a height of -1 gives a product below 1, so such an entry has its pixel tag
    // but no pixel bytes.
    for (int i = 0; i < width * height; ++i) {
        // The shade lands in the first byte, which the look-up tests read back as b. The second
        // byte counts the pixels, so swapped or lost pixels show up in a byte comparison.
        uint8_t pixel[4] = {shade, uint8_t(i), uint8_t(shade + 1), 255};
        b.data.insert(b.data.end(), pixel, pixel + 4);
    }
    return b;
}

Bytes entry(const std::vector<uint8_t>& id, int32_t width, int32_t height, uint32_t low, uint32_t high,
            int32_t useCount, uint8_t shade)
{
    return entryWithLength(id, width, height, low, high, useCount, shade, int32_t(id.size()));
}

Bytes header(float version = 2.08f)
{
    Bytes b;
    b.i32(1).f32(version);
    return b;
}

Bytes cacheFile(std::initializer_list<Bytes> entries, float version = 2.08f)
{
    Bytes b = header(version);
    for (const Bytes& e : entries)
        b.append(e);
    // Tag 0 ends the file. With no entries the result is 12 bytes: 8 of header and 4 of end tag.
    return b.i32(0);
}

// A one-item identifier list whose data bytes are id.
ItemIDList listOf(const std::vector<uint8_t>& id)
{
    std::vector<uint8_t> raw(id.size() + 4, 0);
    // The item's size counts its own two bytes, so six identifier bytes give 8. Only the low byte
    // is set, which limits id to 253 bytes. The last two zeros of raw are the empty item that ends
    // the list.
    raw[0] = uint8_t(id.size() + 2);
    memcpy(&raw[2], id.data(), id.size());
    return ItemIDList::fromRaw(reinterpret_cast<LPCITEMIDLIST>(raw.data()), raw.size());
}

class ThumbnailCache : public testing::Test
{
protected:
    ThumbnailCache() : manager(String(), String(L"2.08")) {}

    void read(const Bytes& bytes)
    {
        FileArray file(const_cast<uint8_t*>(bytes.data.data()), uint32_t(bytes.data.size()), false);
        manager.readCache(file);
    }

    // Returns just the bytes written, so that a test can compare the whole file and notice surplus
    // bytes as well as wrong ones.
    std::vector<uint8_t> written()
    {
        FileArray file(4096);
        EXPECT_TRUE(manager.writeCache(file));
        return std::vector<uint8_t>(file.getBuffer(), file.getBuffer() + file.size());
    }

    int entries() { return *manager.getCache().getCountRef(); }

    FileImageManager manager;
};

const std::vector<uint8_t> idA = {1, 2, 3, 4, 5, 6};
const std::vector<uint8_t> idB = {9, 8, 7};

TEST_F(ThumbnailCache, WritesBackWhatItReadWithUseCountsRaised)
{
    read(cacheFile({entry(idA, 2, 1, 0x11223344, 0x01D5AAAA, 0, 10), entry(idB, 1, 2, 5, 6, 7, 20)}));
    EXPECT_EQ(entries(), 2);
    // One read and one write raise each use count by one, 0 to 1 and 7 to 8; all other bytes must
    // come back unchanged.
    Bytes expected = cacheFile({entry(idA, 2, 1, 0x11223344, 0x01D5AAAA, 1, 10), entry(idB, 1, 2, 5, 6, 8, 20)});
    EXPECT_EQ(written(), expected.data);
}

TEST_F(ThumbnailCache, FileOfAnotherVersionGivesAnEmptyCache)
{
    read(cacheFile({entry(idA, 2, 1, 1, 2, 0, 10)}, 2.07f));
    EXPECT_EQ(entries(), 0);
    // What is written carries the manager's own version 2.08 and not the 2.07 that was read.
    EXPECT_EQ(written(), cacheFile({}).data);

    // A version that is no number never matches.
    FileImageManager other(String(), String(L"beta"));
    // NaN is unequal to every float, itself included.
    Bytes bytes = cacheFile({entry(idA, 2, 1, 1, 2, 0, 10)}, __builtin_nanf(""));
    FileArray file(bytes.data.data(), uint32_t(bytes.data.size()), false);
    other.readCache(file);
    EXPECT_EQ(*other.getCache().getCountRef(), 0);
}

TEST_F(ThumbnailCache, OnlyVersionAndEndGiveAnEmptyCache)
{
    read(cacheFile({}));
    EXPECT_EQ(entries(), 0);
}

TEST_F(ThumbnailCache, PassesOverUnknownTags)
{
    Bytes bytes = header();
    // An unknown tag is passed over as four bytes with nothing belonging to it, so 7 and 99 count
    // as two such tags, and reading goes on at the entry's tag 2. The -5 does the same between two
    // entries.
    bytes.i32(7).i32(99).append(entry(idA, 2, 1, 1, 2, 3, 10)).i32(-5).append(entry(idB, 1, 1, 3, 4, 0, 30)).i32(0);
    read(bytes);
    EXPECT_EQ(written(), cacheFile({entry(idA, 2, 1, 1, 2, 4, 10), entry(idB, 1, 1, 3, 4, 1, 30)}).data);
}

TEST_F(ThumbnailCache, DamagedFilesKeepTheEntriesBeforeTheDamage)
{
    Bytes good = entry(idA, 2, 1, 1, 2, 0, 10);
    Bytes goodRead = cacheFile({entry(idA, 2, 1, 1, 2, 1, 10)});
    // Takes its bytes by value, so the caller's stay whole. Dropping 3 bytes from a 2 by 2 entry
    // leaves 13 of its 16 pixel bytes; dropping 2 from a tag leaves half of it.
    auto cut = [](Bytes b, size_t dropped) {
        b.data.resize(b.data.size() - dropped);
        return b;
    };
    struct Case
    {
        const char* label;
        Bytes bytes;
        size_t expectedEntries;
    };
    // The size record comes before any tag 2, so there is no entry it could belong to. Reading
    // stops there, and the good entry behind it is not reached.
    Bytes recordsFirst = header();
    recordsFirst.i32(3).i32(1).i32(1).append(good).i32(0);
    Bytes pixelsBeforeSize = header();
    pixelsBeforeSize.append(good).i32(2);
    pixelsBeforeSize.data.resize(pixelsBeforeSize.data.size() + 512, 0);
    // The 3 is here the identifier length that completes record 2, not a size tag. The pixel tag 6
    // follows at once, while width and height are still unknown.
    pixelsBeforeSize.i32(3).i32(6).i32(16).i32(0);
    // The bad values lie just outside what is accepted: 0 and 257 for the width, 513 for the
    // identifier length. The good entry in front shows that only the damaged one is lost.
    std::vector<Case> cases = {
        {"size record before any entry", recordsFirst, 0},
        {"width 0", header().append(good).append(entry(idB, 0, 1, 1, 1, 0, 1)).i32(0), 1},
        {"width 257", header().append(good).append(entry(idB, 257, 1, 1, 1, 0, 1)).i32(0), 1},
        {"height -1", header().append(good).append(entry(idB, 1, -1, 1, 1, 0, 1)).i32(0), 1},
        {"identifier length 513", header().append(good).append(entryWithLength(idB, 1, 1, 1, 1, 0, 1, 513)).i32(0), 1},
        {"identifier length -1", header().append(good).append(entryWithLength(idB, 1, 1, 1, 1, 0, 1, -1)).i32(0), 1},
        {"pixels before the size", pixelsBeforeSize, 1},
        {"file ends inside the pixels", cut(header().append(good).append(entry(idB, 2, 2, 1, 1, 0, 1)), 3), 1},
        {"file ends inside a tag", cut(header().append(good).i32(2), 2), 1},
        {"no end tag", header().append(good), 1},
    };
    for (Case& c : cases) {
        // All cases share one manager, so each read must replace the entries of the case before;
        // otherwise the second good file would already give two.
        read(c.bytes);
        std::vector<uint8_t> bytes = written();
        EXPECT_EQ(bytes, c.expectedEntries ? goodRead.data : cacheFile({}).data) << c.label;
    }
}

TEST_F(ThumbnailCache, LookUpMatchesBytesAndTimeAndTheFirstEntryServes)
{
    // The first two entries have the same identifier and time and differ in width and shade, which
    // tells which of them was found.
    read(cacheFile({entry(idA, 2, 1, 100, 200, 0, 10), entry(idA, 1, 1, 100, 200, 0, 50),
                    entry(idB, 1, 1, 100, 200, 0, 70)}));
    FILETIME time = {100, 200};
    FileImageManager::CacheEntry* found = manager.findCacheEntry(listOf(idA), time);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->width, 2);
    EXPECT_EQ(found->pixels.pixels[0].b, 10);
    FILETIME other = {100, 201};
    EXPECT_EQ(manager.findCacheEntry(listOf(idA), other), nullptr);
    // The first five bytes of idA are not enough: the length has to match as well.
    EXPECT_EQ(manager.findCacheEntry(listOf({1, 2, 3, 4, 5}), time), nullptr);
    ASSERT_NE(manager.findCacheEntry(listOf(idB), time), nullptr);
    EXPECT_EQ(manager.findCacheEntry(listOf(idB), time)->pixels.pixels[0].b, 70);
}

// A file item's data bytes as the shell gives them: its extension block at offset 24 (22 in
// these bytes) holds the creation time at bytes 30-33 and the last-access time at 34-37.
const std::vector<uint8_t> fileItem = {
    0x32, 0x00, 0x64, 0x00, 0x00, 0x00, 0x21, 0x50, 0x00, 0x60, 0x20, 0x00, 0x70, 0x72, 0x6f, 0x62,
    0x65, 0x2e, 0x62, 0x69, 0x6e, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x50,
    0x00, 0x60, 0x21, 0x50, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x72, 0x00, 0x6f, 0x00,
    0x62, 0x00, 0x65, 0x00, 0x2e, 0x00, 0x62, 0x00, 0x69, 0x00, 0x6e, 0x00, 0x00, 0x00, 0x18, 0x00};

std::vector<uint8_t> changed(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

TEST_F(ThumbnailCache, AFileItemsLastAccessTimeTakesNoPartInTheLookUp)
{
    // Without a block that runs to the item's end the bytes count as they are.
    const std::vector<uint8_t> noBlock = changed(fileItem, 22, 0x2b);
    // The block at byte 22 is 0x2a, or 42, bytes long and ends at 64, the item's size. In noBlock
    // it claims 43 and would end at 65, so it does not count as a block. The shades 10 and 20 tell
    // the two entries apart.
    read(cacheFile({entry(fileItem, 1, 1, 100, 200, 0, 10), entry(noBlock, 1, 1, 100, 200, 0, 20)}));
    const FILETIME time = {100, 200};
    const struct
    {
        const char* name;
        std::vector<uint8_t> id;
        // -1 stands for no entry found; a colour byte cannot have that value.
        int shade;
    } cases[] = {
        {"the same bytes", fileItem, 10},
        {"another access date", changed(fileItem, 34, 0xa7), 10},
        {"another access time", changed(changed(fileItem, 36, 0xb4), 37, 0x6a), 10},
        {"another creation time", changed(fileItem, 32, 0x01), -1},
        {"another write time", changed(fileItem, 8, 0x01), -1},
        {"another name", changed(fileItem, 12, 0x71), -1},
        {"no block, the same bytes", noBlock, 20},
        {"no block, another byte 34", changed(noBlock, 34, 0xa7), -1},
    };
    for (const auto& c : cases) {
        FileImageManager::CacheEntry* found = manager.findCacheEntry(listOf(c.id), time);
        EXPECT_EQ(c.shade, found ? found->pixels.pixels[0].b : -1) << c.name;
    }
    // The file keeps the bytes as they were read.
    std::vector<uint8_t> bytes = written();
    // Skips the header's 8 bytes and the 4 of tag 2 to reach the first identifier. Leaving out the
    // access time is a matter of comparing only; the stored bytes keep it.
    EXPECT_TRUE(std::equal(fileItem.begin(), fileItem.end(), bytes.begin() + 8 + 4));
}

TEST(ThumbnailCacheFile, EntryAgesOutAfterNineRunsWithoutUse)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that go on at the same time from sharing a file.
    std::wstring path = std::wstring(temp) + L"qv-thumbs-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    Bytes start = cacheFile({entry(idA, 2, 1, 1, 2, 0, 10)});
    FileArray initial(start.data.data(), uint32_t(start.data.size()), false);
    ASSERT_TRUE(initial.saveToFile(String(path.c_str())));
    // Each run is one manager built and destroyed within its own braces, so the file is saved
    // before it is read back below. The count equals the run number up to 8; the run that would
    // make it 9 drops the entry and leaves just version and end tag.
    for (int run = 1; run <= 9; ++run) {
        { FileImageManager manager(String(path.c_str()), String(L"2.08")); }
        FileArray content(1024);
        File file(String(path.c_str()), false, true, true);
        ASSERT_TRUE(content.assignFromFile(file));
        // Closed before the next run's manager opens the same path.
        file.close();
        std::vector<uint8_t> bytes(content.getBuffer(), content.getBuffer() + content.size());
        if (run < 9)
            EXPECT_EQ(bytes, cacheFile({entry(idA, 2, 1, 1, 2, run, 10)}).data) << "run " << run;
        else
            EXPECT_EQ(bytes, cacheFile({}).data) << "run " << run;
    }
    DeleteFileW(path.c_str());
}

} // namespace
