// The thumbnail cache Thumbs.dat against the layout's own reader and writer (thumbs_dat.py):
// the new file, records written, found and overwritten, the records kept at shut-down, damaged
// counts and keys, keys above the field, two threads at once; and the fitted picture thumbnail.
#include "workspace/Thumbs.h"

#include "NetworkTestSupport.h"
#include "ScenarioSession.h"
#include "TextureTestDevice.h"

#include "core/String.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/thumbs_dat.py";

// A fresh folder near the root. An item's key holds every level of its path, so items deep in
// the build folder of a long checkout path have keys above the cache's 512 bytes.
std::string freshUnixFolder(const std::string& name)
{
    const std::string unix = "/tmp/" + name + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount());
    return runNative("rm -rf '" + unix + "' && mkdir -p '" + unix + "'", 30000) ? unix : std::string();
}

// The pixel pattern of a seed, as thumbs_dat.py makes it.
std::vector<uint32_t> patternOf(int seed)
{
    std::vector<uint32_t> pixels(64 * 64);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(seed) * 0x01010101u + i * 0x9E3779B1u;
    return pixels;
}

void fill(Thumbs::Image& image, int seed)
{
    image.allocate(64, 64);
    const std::vector<uint32_t> pixels = patternOf(seed);
    memcpy(static_cast<void*>(image.pixels), pixels.data(), pixels.size() * 4);
}

bool holds(const Thumbs::Image& image, int seed)
{
    return image.pixels && image.width == 64 && image.height == 64 &&
           memcmp(image.pixels, patternOf(seed).data(), 64 * 64 * 4) == 0;
}

FILETIME stamp(uint32_t low, uint32_t high)
{
    FILETIME time;
    time.dwLowDateTime = low;
    time.dwHighDateTime = high;
    return time;
}

std::string hexOf(const uint8_t* bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// One record as the reader reports it.
struct Record
{
    int length = 0, used = 0;
    uint32_t low = 0, high = 0;
    std::string key;
    int seed = -1;
};

struct Parsed
{
    std::string version;
    long long count = -99;
    long long size = 0;
    std::vector<Record> records;
};

class ThumbsFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        const std::string unix = freshUnixFolder("quorvel-thumbs");
        ASSERT_FALSE(unix.empty());
        ASSERT_TRUE(runNative("mkdir -p '" + unix + "/items'", 30000));
        unixFolder = unix;
        folder = zDrivePath(unix) + L"\\";
    }
    void TearDown() override { runNative("rm -rf '" + unixFolder + "'", 30000); }

    std::wstring cachePath() const { return folder + L"Thumbs.dat"; }
    std::string unixCache() const { return unixFolder + "/Thumbs.dat"; }

    // The list of a new file in the items folder.
    ItemIDList item(const std::wstring& name)
    {
        const std::wstring path = folder + L"items\\" + name;
        EXPECT_TRUE(writeFileBytes(path, {'x'}));
        ItemIDList list = ItemIDList::fromPath(String(path.c_str()));
        EXPECT_GT(keyLength(list), 0) << "the key of " << narrow(path) << " does not fit the cache's field";
        return list;
    }

    static std::string keyHex(const ItemIDList& list)
    {
        uint8_t bytes[512];
        const int length = list.getItemBytes(bytes, 512);
        return hexOf(bytes, length);
    }

    static int keyLength(const ItemIDList& list)
    {
        uint8_t bytes[512];
        return list.getItemBytes(bytes, 512);
    }

    bool run(const std::string& arguments) { return runNative("python3 '" + script + "' " + arguments, 60000); }

    Parsed read()
    {
        Parsed parsed;
        if (!run("read '" + unixCache() + "' '" + unixFolder + "/read.txt'"))
            return parsed;
        const std::vector<uint8_t> bytes = readFileBytes(folder + L"read.txt");
        std::istringstream lines(std::string(bytes.begin(), bytes.end()));
        std::string word;
        while (lines >> word) {
            if (word == "version")
                lines >> parsed.version;
            else if (word == "count")
                lines >> parsed.count;
            else if (word == "size")
                lines >> parsed.size;
            else if (word == "records")
                lines >> word;
            else if (word == "record") {
                Record r;
                lines >> r.length >> r.used >> r.low >> r.high >> r.key >> r.seed;
                parsed.records.push_back(r);
            }
        }
        return parsed;
    }

    // The cache written by the reference writer from spec lines.
    bool write(const std::string& spec)
    {
        const std::vector<uint8_t> bytes(spec.begin(), spec.end());
        return writeFileBytes(folder + L"spec.txt", bytes) &&
               run("write '" + unixFolder + "/spec.txt' '" + unixCache() + "'");
    }

    static std::string recordLine(const ItemIDList& list, const FILETIME& time, int seed)
    {
        return "record " + keyHex(list) + " " + std::to_string(keyLength(list)) + " 1 " +
               std::to_string(time.dwLowDateTime) + " " + std::to_string(time.dwHighDateTime) + " " +
               std::to_string(seed) + "\n";
    }

    std::string unixFolder;
    std::wstring folder;
};

TEST_F(ThumbsFile, AMissingFileBecomesTheSevenHeaderBytes)
{
    Thumbs cache;
    ASSERT_TRUE(cache.load(String(folder.c_str())));
    EXPECT_EQ((std::vector<uint8_t>{'1', '.', '0', 0, 0, 0, 0}), readFileBytes(cachePath()));
    EXPECT_EQ(0, cache.getCount());
    Thumbs::Image image;
    EXPECT_FALSE(cache.find(item(L"a.txt"), stamp(1, 2), image));
    EXPECT_EQ(nullptr, image.pixels);
    cache.close();
    EXPECT_EQ((std::vector<uint8_t>{'1', '.', '0', 0, 0, 0, 0}), readFileBytes(cachePath()));
}

// Records written by the cache read back by the reference reader field by field, and the
// reader's own writer gives the same bytes from those fields; its records are found again.
TEST_F(ThumbsFile, RecordsRoundTripWithTheReferenceReaderAndWriter)
{
    const ItemIDList first = item(L"first.png"), second = item(L"second.png");
    {
        Thumbs cache;
        ASSERT_TRUE(cache.load(String(folder.c_str())));
        Thumbs::Image a, b, empty;
        fill(a, 11);
        fill(b, 12);
        EXPECT_FALSE(cache.add(first, stamp(5, 6), empty)) << "an empty image is not stored";
        ASSERT_TRUE(cache.add(first, stamp(0x89ABCDEF, 0x01D7FFFF), a));
        ASSERT_TRUE(cache.add(second, stamp(7, 8), b));
        EXPECT_EQ(0, a.cacheSlot);
        EXPECT_EQ(1, b.cacheSlot);

        const Parsed parsed = read();
        EXPECT_EQ("1.0", parsed.version);
        EXPECT_EQ(2, parsed.count);
        EXPECT_EQ(7 + 2 * 16912, parsed.size);
        ASSERT_EQ(2u, parsed.records.size());
        EXPECT_EQ(keyHex(first), parsed.records[0].key);
        EXPECT_EQ(keyLength(first), parsed.records[0].length);
        EXPECT_EQ(1, parsed.records[0].used);
        EXPECT_EQ(0x89ABCDEFu, parsed.records[0].low);
        EXPECT_EQ(0x01D7FFFFu, parsed.records[0].high);
        EXPECT_EQ(11, parsed.records[0].seed);
        EXPECT_EQ(keyHex(second), parsed.records[1].key);
        EXPECT_EQ(12, parsed.records[1].seed);
        cache.close();
    }
    const std::vector<uint8_t> written = readFileBytes(cachePath());
    ASSERT_TRUE(run("roundtrip '" + unixCache() + "' '" + unixFolder + "/again.dat'"));
    EXPECT_EQ(written, readFileBytes(folder + L"again.dat")) << "the bytes are those of the fields alone";

    // The reference writer's file, read by the cache.
    ASSERT_TRUE(write(recordLine(first, stamp(1, 1), 21) + recordLine(second, stamp(2, 2), 22)));
    Thumbs cache;
    ASSERT_TRUE(cache.load(String(folder.c_str())));
    EXPECT_EQ(2, cache.getCount());
    Thumbs::Image found;
    EXPECT_FALSE(cache.find(second, stamp(2, 3), found)) << "another stamp misses";
    ASSERT_TRUE(cache.find(second, stamp(2, 2), found));
    EXPECT_TRUE(holds(found, 22));
    EXPECT_EQ(1, found.cacheSlot);
    cache.close();
}

// A file changed while the program runs: its image came from record 0, so the new thumbnail
// overwrites that record. A file changed while the program was not running: a new record,
// and the old one (asked for by nobody) is gone after the shut-down.
TEST_F(ThumbsFile, ChangedFilesOverwriteTheirRecordOrGetANewOneAndUnusedRecordsAreDropped)
{
    const ItemIDList running = item(L"running.png"), stopped = item(L"stopped.png"), kept = item(L"kept.png");
    ASSERT_TRUE(write(recordLine(running, stamp(1, 0), 1) + recordLine(stopped, stamp(1, 0), 2) +
                      recordLine(kept, stamp(1, 0), 3)));
    Thumbs cache;
    ASSERT_TRUE(cache.load(String(folder.c_str())));
    Thumbs::Image image;
    ASSERT_TRUE(cache.find(running, stamp(1, 0), image));
    EXPECT_EQ(0, image.cacheSlot);
    fill(image, 4);
    ASSERT_TRUE(cache.add(running, stamp(2, 0), image));
    EXPECT_EQ(3, cache.getCount()) << "the count does not grow";
    EXPECT_EQ(0, image.cacheSlot);

    Thumbs::Image fresh;
    EXPECT_FALSE(cache.find(stopped, stamp(9, 0), fresh));
    fill(fresh, 5);
    ASSERT_TRUE(cache.add(stopped, stamp(9, 0), fresh));
    EXPECT_EQ(4, cache.getCount());
    EXPECT_EQ(3, fresh.cacheSlot);
    Thumbs::Image other;
    ASSERT_TRUE(cache.find(kept, stamp(1, 0), other));
    EXPECT_TRUE(holds(other, 3));

    Parsed parsed = read();
    ASSERT_EQ(4u, parsed.records.size());
    EXPECT_EQ(2u, parsed.records[0].low);
    EXPECT_EQ(4, parsed.records[0].seed);
    cache.close();

    parsed = read();
    EXPECT_EQ(3, parsed.count);
    ASSERT_EQ(3u, parsed.records.size());
    const struct
    {
        const ItemIDList* list;
        uint32_t low;
        int seed;
    } expected[] = {{&running, 2, 4}, {&kept, 1, 3}, {&stopped, 9, 5}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(keyHex(*expected[i].list), parsed.records[i].key) << i;
        EXPECT_EQ(expected[i].low, parsed.records[i].low) << i;
        EXPECT_EQ(expected[i].seed, parsed.records[i].seed) << i;
        EXPECT_EQ(1, parsed.records[i].used) << i;
    }
}

// Damaged files: the count is held to the whole records present (and written back), a key
// length beyond its field never matches and is dropped, a file shorter than its header is
// made anew.
TEST_F(ThumbsFile, CountsBeyondTheFileAndOverlongKeysFailCleanly)
{
    const ItemIDList a = item(L"a.png"), b = item(L"b.png");
    const std::string twoRecords = recordLine(a, stamp(1, 0), 1) + recordLine(b, stamp(1, 0), 2);
    const struct
    {
        const char* name;
        std::string spec;
        int count;
        bool findsA, findsB;
    } cases[] = {
        {"a count beyond the file", "count 5\n" + twoRecords, 2, true, true},
        {"a negative count", "count -3\n" + twoRecords, 0, false, false},
        {"a record cut short", twoRecords + "cut " + std::to_string(7 + 16912 + 100) + "\n", 1, true, false},
        {"shorter than the header", twoRecords + "cut 5\n", 0, false, false},
        {"a key length of 600",
         "record " + keyHex(a) + " 600 1 1 0 1\n" + recordLine(b, stamp(1, 0), 2), 2, false, true},
        {"a negative key length", "record " + keyHex(a) + " -1 1 1 0 1\n" + recordLine(b, stamp(1, 0), 2), 2, false,
         true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write(c.spec)) << c.name;
        Thumbs cache;
        ASSERT_TRUE(cache.load(String(folder.c_str()))) << c.name;
        EXPECT_EQ(c.count, cache.getCount()) << c.name;
        EXPECT_EQ(c.count, read().count) << c.name << ": the count in the file";
        Thumbs::Image imageA, imageB;
        EXPECT_EQ(c.findsA, cache.find(a, stamp(1, 0), imageA)) << c.name;
        EXPECT_EQ(c.findsB, cache.find(b, stamp(1, 0), imageB)) << c.name;
        if (c.findsB) {
            EXPECT_TRUE(holds(imageB, 2)) << c.name;
        }
        // A new record goes after the records that count.
        Thumbs::Image made;
        fill(made, 7);
        const ItemIDList c3 = item(L"c.png");
        ASSERT_TRUE(cache.add(c3, stamp(3, 0), made)) << c.name;
        EXPECT_EQ(c.count, made.cacheSlot) << c.name;
        cache.close();
        const Parsed parsed = read();
        EXPECT_EQ(int(c.findsA) + int(c.findsB) + 1, parsed.count) << c.name;
        EXPECT_EQ(size_t(parsed.count), parsed.records.size()) << c.name;
        EXPECT_EQ(7, parsed.records.back().seed) << c.name;
        DeleteFileW(cachePath().c_str());
    }
}

TEST_F(ThumbsFile, ItemsWithKeysAbove512BytesAreNotCached)
{
    // A deep path within MAX_PATH: every level adds its item bytes.
    std::wstring path = folder + L"items";
    for (int level = 0; path.size() + 40 < MAX_PATH - 10; ++level) {
        path += L"\\" + std::wstring(36, wchar_t(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    }
    path += L"\\d.png";
    ASSERT_TRUE(writeFileBytes(path, {'x'}));
    const ItemIDList deep = ItemIDList::fromPath(String(path.c_str()));
    uint8_t bytes[8192];
    ASSERT_GT(deep.getItemBytes(bytes, sizeof bytes), 512) << "the list is short enough to fit";

    Thumbs cache;
    ASSERT_TRUE(cache.load(String(folder.c_str())));
    Thumbs::Image image;
    fill(image, 9);
    EXPECT_FALSE(cache.add(deep, stamp(1, 0), image));
    EXPECT_FALSE(cache.find(deep, stamp(1, 0), image));
    EXPECT_EQ(0, cache.getCount());
    EXPECT_EQ(7, read().size);
    cache.close();
}

// Finds and adds from two threads at once: every record whole, under its own key.
TEST_F(ThumbsFile, TwoThreadsFindAndAddWithoutMixingRecords)
{
    std::vector<ItemIDList> lists;
    for (int i = 0; i < 24; ++i)
        lists.push_back(item(L"t" + std::to_wstring(i) + L".png"));
    Thumbs cache;
    ASSERT_TRUE(cache.load(String(folder.c_str())));
    auto work = [&](int first) {
        for (int round = 0; round < 10; ++round)
            for (int i = first; i < 24; i += 2) {
                Thumbs::Image image;
                if (!cache.find(lists[size_t(i)], stamp(uint32_t(i), 0), image)) {
                    fill(image, i + 1);
                    cache.add(lists[size_t(i)], stamp(uint32_t(i), 0), image);
                } else if (!holds(image, i + 1)) {
                    ADD_FAILURE() << "record " << i << " holds another record's pixels";
                }
            }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_EQ(24, cache.getCount());
    const Parsed parsed = read();
    ASSERT_EQ(24u, parsed.records.size());
    std::map<std::string, int> seeds;
    for (const Record& r : parsed.records)
        seeds[r.key] = r.seed;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(i + 1, seeds[keyHex(lists[size_t(i)])]) << i;
    cache.close();
}

// The picture made into a thumbnail: its own aspect, centred on transparent black, the
// bottom of the picture in row 0; and the made thumbnail lands in the cache.
class PictureThumbnails : public TextureTestDevice
{
protected:
    static void SetUpTestSuite()
    {
        OleInitialize(nullptr);
        TextureTestDevice::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        TextureTestDevice::TearDownTestSuite();
        OleUninitialize();
    }
};

TEST_F(PictureThumbnails, PicturesKeepTheirAspectCentredOnTransparentBlack)
{
    if (!device)
        GTEST_SKIP() << "no Direct3D device";
    const std::string unix = freshUnixFolder("quorvel-thumb-pictures");
    ASSERT_FALSE(unix.empty());
    const std::wstring pictures = zDrivePath(unix) + L"\\";
    const struct
    {
        int width, height;
        int left, right, top, bottom;
    } cases[] = {
        // 300 x 600: a 32 x 64 stripe with 16 transparent columns on each side.
        {300, 600, 16, 48, 0, 64},
        {600, 300, 0, 64, 16, 48},
        {640, 480, 0, 64, 8, 56},
        {64, 64, 0, 64, 0, 64},
    };
    Thumbs& cache = Thumbs::instance();
    ASSERT_TRUE(cache.load(String(pictures.c_str())));
    for (const auto& c : cases) {
        const std::string name = "p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        ASSERT_TRUE(runNative("python3 '" + script + "' png '" + unix + "/" + name + "' " + std::to_string(c.width) +
                                  " " + std::to_string(c.height),
                              60000));
        const std::wstring path = pictures + std::wstring(name.begin(), name.end());
        const ItemIDList list = ItemIDList::fromPath(String(path.c_str()));
        Thumbs::Image image;
        ASSERT_TRUE(image.fetch(list, stamp(uint32_t(c.width), 0), true, true, list, String(path.c_str())))
            << name;
        ASSERT_EQ(64, image.width);
        int wrong = 0;
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column) {
                const Color& p = image.pixel(column, row);
                const bool inside = column >= c.left && column < c.right && row >= c.top && row < c.bottom;
                if (!inside) {
                    wrong += (p.a | p.r | p.g | p.b) != 0;
                    continue;
                }
                // Row 0 is the picture's bottom (blue); the last row inside its top (red). The
                // loader's filter may mix the two rows at the seam.
                const int middle = (c.top + c.bottom) / 2;
                const bool lowerHalf = row < middle;
                const bool seam = row == middle - 1 || row == middle;
                wrong += p.a != 255 || (!seam && (lowerHalf ? (p.b < 200 || p.r > 50) : (p.r < 200 || p.b > 50)));
            }
        EXPECT_EQ(0, wrong) << name;
        Thumbs::Image again;
        EXPECT_TRUE(cache.find(list, stamp(uint32_t(c.width), 0), again)) << name << ": cached";
    }
    EXPECT_EQ(4, cache.getCount());
    cache.close();
    runNative("rm -rf '" + unix + "'", 30000);
}

} // namespace
