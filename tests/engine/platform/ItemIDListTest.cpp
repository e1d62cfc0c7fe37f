// Item identifier lists: bounded walks over raw and broken lists, clone-on-copy ownership,
// prefixes, items, split and concatenation, and the shell services on files of the test's
// own desktop folder (names, kinds, item data, opening, the folder dialog).
#include "platform/ItemIDList.h"

#include "core/DynArray.h"
#include "core/String.h"
#include "platform/ShellAttributes.h"
#include "platform/ShellFolder.h"

#include "ComTest.h"
#include "ShellTestFiles.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Checks the list class from three sides: static functions that walk raw memory within a byte
// bound, the owning object built on them, and its calls into the shell. rawList makes the input as
// plain vectors and asList views them in place, so a result is usually compared byte for byte with
// rawList of the counts that should remain. A list held in a vector is passed with its size;
// ShellBlock puts one into allocator memory for calls that leave the bound out. The file-based
// tests share a fixture that builds a small folder on the desktop before a test and removes it
// afterwards.
typedef std::vector<BYTE> Bytes;

// A raw list of items with the given counts, then the terminator unless it is left out.
// An item's filler bytes depend on its count only, so equal counts give equal items.
Bytes rawList(std::vector<int> counts, bool terminator = true)
{
    Bytes bytes;
    for (size_t i = 0; i < counts.size(); ++i) {
        int count = counts[i];
        // The count is a little-endian word that includes its own two bytes, so filler starts at
        // index 2. A count of 4 gives 04 00 1E 1F, since 4 * 7 + 2 is 30. A count of 1 still
        // writes both count bytes, which makes a deliberately invalid item.
        bytes.push_back(BYTE(count & 0xFF));
        bytes.push_back(BYTE(count >> 8));
        for (int j = 2; j < count; ++j)
            bytes.push_back(BYTE(count * 7 + j));
    }
    if (terminator) {
        // The terminator is a count word of zero with nothing after it.
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

LPCITEMIDLIST asList(const Bytes& bytes)
{
    // Only a view: the pointer is valid as long as the vector. A temporary vector lives to the end
    // of the full expression, which is enough for a call that copies the list.
    return reinterpret_cast<LPCITEMIDLIST>(bytes.data());
}

// A raw list copied into a block of the shell allocator, freed at the end of the scope.
struct ShellBlock
{
    // Null when the allocation fails; the constructor then copies nothing, and tests that depend
    // on the block check for it.
    LPITEMIDLIST list;
    explicit ShellBlock(const Bytes& bytes) : list(ItemIDList::allocZeroed(bytes.size()))
    {
        if (list)
            memcpy(list, bytes.data(), bytes.size());
    }
    ~ShellBlock() { ItemIDList::freeRaw(&list); }
};

// Bytes of an owned list (empty for an empty list).
Bytes bytesOf(const ItemIDList& list)
{
    // No bound is passed because an owned list starts a shell block, whose size limits the walk.
    // An empty list has a null pointer and gives size 0.
    int size = ItemIDList::getSize(list.getRaw());
    const BYTE* raw = reinterpret_cast<const BYTE*>(list.getRaw());
    return raw ? Bytes(raw, raw + size) : Bytes();
}

// For raw results, where the test states how many bytes it expects. The caller must make sure that
// raw is not null and that size bytes can be read.
Bytes bytesOf(LPCITEMIDLIST raw, int size)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(raw);
    return Bytes(p, p + size);
}

// COM for the test's thread.
class ItemIDListShell : public ComTest
{
};

// A folder of the test's own on the desktop, with a file and a subfolder; removed after.
class ItemIDListFiles : public ItemIDListShell
{
protected:
    void SetUp() override
    {
        ItemIDListShell::SetUp();
        folder = desktopPath() + L"\\pidl-items";
        // What an aborted run left behind would make CreateDirectoryW fail.
        removeTree(folder);
        // A fatal failure in SetUp makes the framework skip the test body but still call TearDown,
        // so a half-built folder is removed as well.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        file = folder + L"\\Name Test.txt";
        // Ten bytes; the tests of find data and file attributes expect exactly this size.
        writeFile(file, "0123456789");
        subfolder = folder + L"\\Inner";
        ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr));
    }
    void TearDown() override
    {
        removeTree(folder);
        ItemIDListShell::TearDown();
    }
    std::wstring folder, file, subfolder;
};

} // namespace

// ---- Raw lists

struct WalkCase {
    const char* name;
    Bytes bytes;
    size_t block;  // 0: the vector's size
    int items;
    int size;
};

TEST(ItemIDListRaw, CountsAndSizesOnlyListsThatEndInsideTheirBlock)
{
    // Sizes are the counts plus the two terminator bytes: 10 + 6 + 2 = 18. An item may have at
    // most 4096 bytes and at least its own count word, so 4097 and 1 are refused. The cases with
    // an explicit block shorten the bound below the real data: 10 bytes for an item of 20, or 9
    // for a list of 8 + 2, which leaves half a terminator. One bad item makes the whole list count
    // as 0 items and 0 bytes, even after a good one.
    const WalkCase cases[] = {
        {"two items", rawList({10, 6}), 0, 2, 18},
        {"terminator only", rawList({}), 0, 0, 2},
        {"largest item", rawList({4096}), 0, 1, 4098},
        {"item of 4097", rawList({4097}), 0, 0, 0},
        {"broken second item", rawList({8, 5000}), 0, 0, 0},
        {"item count 1", rawList({8, 1}), 0, 0, 0},
        {"item past the block", rawList({20}), 10, 0, 0},
        {"no terminator", rawList({8, 6}, false), 0, 0, 0},
        {"half a terminator", rawList({8}), 9, 0, 0},
        {"block of 1 byte", rawList({}), 1, 0, 0},
    };
    for (const WalkCase& c : cases) {
        size_t block = c.block ? c.block : c.bytes.size();
        EXPECT_EQ(ItemIDList::countItems(asList(c.bytes), block), c.items) << c.name;
        EXPECT_EQ(ItemIDList::getSize(asList(c.bytes), block), c.size) << c.name;
    }
    EXPECT_EQ(ItemIDList::countItems(nullptr, 100), 0);
    EXPECT_EQ(ItemIDList::getSize(nullptr, 100), 0);
}

TEST(ItemIDListRaw, PrefixItemAndNextStayInsideTheList)
{
    // Items start at offsets 0, 10 and 16, the terminator is at 20 and the list ends at 22; the
    // numbers below follow from this.
    Bytes list = rawList({10, 6, 4});
    LPCITEMIDLIST raw = asList(list);
    size_t block = list.size();

    EXPECT_EQ(ItemIDList::getPrefixSize(raw, 0, block), 0);
    EXPECT_EQ(ItemIDList::getPrefixSize(raw, 1, block), 10);
    // A prefix shorter than the list is measured without a terminator: 10 + 6 = 16.
    EXPECT_EQ(ItemIDList::getPrefixSize(raw, 2, block), 16);
    // At least the item count: the whole size with the terminator.
    EXPECT_EQ(ItemIDList::getPrefixSize(raw, 3, block), 22);
    EXPECT_EQ(ItemIDList::getPrefixSize(raw, 9, block), 22);

    // The copy gets a terminator of its own, so 16 prefix bytes become a valid list of 18.
    LPITEMIDLIST prefix = ItemIDList::copyPrefix(raw, 2, block);
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(bytesOf(prefix, ItemIDList::getSize(prefix)), rawList({10, 6}));
    ItemIDList::freeRaw(&prefix);
    EXPECT_EQ(prefix, nullptr);
    // No items gives no block at all, not a list with only a terminator.
    EXPECT_EQ(ItemIDList::copyPrefix(raw, 0, block), nullptr);

    for (int n = 0; n < 3; ++n) {
        LPITEMIDLIST item = ItemIDList::copyItem(raw, n, block);
        ASSERT_NE(item, nullptr) << n;
        // The item's bytes lie between two neighbouring prefix sizes, 10 to 16 for n = 1. For the
        // last item the upper size is 22 and already contains the terminator, so 2 is taken off to
        // end at 20.
        Bytes expected(list.begin() + ItemIDList::getPrefixSize(raw, n, block),
                       list.begin() + ItemIDList::getPrefixSize(raw, n + 1, block) - (n == 2 ? 2 : 0));
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(bytesOf(item, ItemIDList::getSize(item)), expected) << n;
        ItemIDList::freeRaw(&item);
    }
    // An index equal to the item count and a negative one are both refused.
    EXPECT_EQ(ItemIDList::copyItem(raw, 3, block), nullptr);
    EXPECT_EQ(ItemIDList::copyItem(raw, -1, block), nullptr);

    LPCITEMIDLIST second = ItemIDList::nextItem(raw, block);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(second), list.data() + 10);
    // The bound must shrink by as much as the pointer advances: 12 bytes are left at offset 10 and
    // 6 at offset 16. Passing the full block again would allow reads past the end.
    LPCITEMIDLIST terminator = ItemIDList::nextItem(ItemIDList::nextItem(second, block - 10), block - 16);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(terminator), list.data() + 20);
    // The terminator can be reached, but there is nothing after it.
    EXPECT_EQ(ItemIDList::nextItem(terminator, 2), nullptr);
    // The first item needs 10 bytes, so with a bound of 9 there is no step to take.
    EXPECT_EQ(ItemIDList::nextItem(raw, 9), nullptr);
}

TEST(ItemIDListRaw, ConcatenationJoinsItemsAndCopiesAnAbsentSide)
{
    ShellBlock parent(rawList({10, 6}));
    ShellBlock child(rawList({4}));
    // The parent's terminator is dropped and the child's kept: 16 + 4 + 2 = 22.
    LPITEMIDLIST joined = ItemIDList::concatRaw(parent.list, child.list);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(ItemIDList::getSize(joined), 22);
    EXPECT_EQ(bytesOf(joined, 22), rawList({10, 6, 4}));
    ItemIDList::freeRaw(&joined);

    // A null side counts as absent, and the result is a new block the caller must free, just as
    // for a real join.
    LPITEMIDLIST copy = ItemIDList::concatRaw(nullptr, child.list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(bytesOf(copy, 6), rawList({4}));
    ItemIDList::freeRaw(&copy);

    copy = ItemIDList::concatRaw(parent.list, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(bytesOf(copy, 18), rawList({10, 6}));
    ItemIDList::freeRaw(&copy);

    // A broken side is not treated as absent: the join fails as a whole, whichever side it is on.
    ShellBlock broken(rawList({5000}));
    EXPECT_EQ(ItemIDList::concatRaw(broken.list, child.list), nullptr);
    EXPECT_EQ(ItemIDList::concatRaw(parent.list, broken.list), nullptr);
}

// The bound of a list that starts a shell block is that block, wherever its counts point.
TEST(ItemIDListRaw, ShellBlockBoundsTheWalk)
{
    Bytes runsPast = rawList({40});
    // The block keeps 12 bytes while its only item claims 40. The walk has to learn the limit from
    // the allocation, as no bound is passed below.
    runsPast.resize(12);
    ShellBlock block(runsPast);
    ASSERT_NE(block.list, nullptr);
    EXPECT_EQ(ItemIDList::getSize(block.list), 0);
    EXPECT_EQ(ItemIDList::cloneRaw(block.list), nullptr);
    EXPECT_TRUE(ItemIDList::fromRaw(block.list).isEmpty());

    ShellBlock good(rawList({10, 6}));
    EXPECT_EQ(ItemIDList::countItems(good.list), 2);

    // A list outside any shell block needs its bound given.
    Bytes onHeap = rawList({10, 6});
    EXPECT_EQ(ItemIDList::getSize(asList(onHeap)), 0);
    EXPECT_EQ(ItemIDList::getSize(asList(onHeap), onHeap.size()), 18);
}

// Counts that point past the end of a page into memory that cannot be read: refused, not
// read. A valid list that ends at the page end is read in full.
TEST(ItemIDListRaw, BrokenListBeforeAnUnreadablePageIsRefusedWithoutAFault)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    size_t page = system.dwPageSize;
    // Two neighbouring pages, of which the second is made unreadable. Lists are placed so that
    // they end at the border, and a read of even one byte too many faults instead of passing
    // unnoticed.
    BYTE* memory = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(memory + page, page, PAGE_NOACCESS, &old));

    // Puts the last byte of the list on the last byte of the readable page. The spot is reused, so
    // a pointer from an earlier call must not be used after the next one.
    auto placeAtPageEnd = [&](const Bytes& bytes) {
        BYTE* at = memory + page - bytes.size();
        memcpy(at, bytes.data(), bytes.size());
        return reinterpret_cast<LPCITEMIDLIST>(at);
    };

    const Bytes broken[] = {
        {0x00, 0x01, 1, 2, 3, 4, 5, 6},  // count 256 in 8 bytes
        rawList({8}, false),               // terminator beyond the page
        rawList({4, 4}, false),
        {0x00},                            // one byte left
    };
    for (const Bytes& bytes : broken) {
        // Every function that takes a bound is given the same broken list, since each must check
        // before it reads and answer with 0, null or an empty list.
        LPCITEMIDLIST raw = placeAtPageEnd(bytes);
        size_t left = bytes.size();
        EXPECT_EQ(ItemIDList::countItems(raw, left), 0);
        EXPECT_EQ(ItemIDList::getSize(raw, left), 0);
        EXPECT_EQ(ItemIDList::getPrefixSize(raw, 5, left), 0);
        EXPECT_EQ(ItemIDList::cloneRaw(raw, left), nullptr);
        EXPECT_EQ(ItemIDList::copyPrefix(raw, 5, left), nullptr);
        EXPECT_EQ(ItemIDList::copyItem(raw, 1, left), nullptr);
        EXPECT_EQ(ItemIDList::concatRaw(raw, raw, left, left), nullptr);
        EXPECT_TRUE(ItemIDList::fromRaw(raw, left).isEmpty());
    }
    // Stepping is checked separately: a count of 256 leads out of the 8 bytes, and a single byte
    // cannot even hold a count word.
    EXPECT_EQ(ItemIDList::nextItem(placeAtPageEnd(broken[0]), 8), nullptr);
    EXPECT_EQ(ItemIDList::nextItem(placeAtPageEnd(broken[3]), 1), nullptr);

    Bytes valid = rawList({6});
    LPCITEMIDLIST raw = placeAtPageEnd(valid);
    EXPECT_EQ(ItemIDList::getSize(raw, valid.size()), 8);
    // The object holds a block of its own, so it can be destroyed after the pages are released
    // below.
    ItemIDList copy = ItemIDList::fromRaw(raw, valid.size());
    EXPECT_EQ(bytesOf(copy), valid);

    VirtualFree(memory, 0, MEM_RELEASE);
}

TEST(ItemIDListRaw, ClonesUpTo8192Bytes)
{
    // Exactly at the limit: 4095 + 4095 + 2 = 8192.
    ShellBlock largest(rawList({4095, 4095}));
    ASSERT_EQ(ItemIDList::getSize(largest.list), 8192);
    ItemIDList copy = ItemIDList::fromRaw(largest.list);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(bytesOf(copy), rawList({4095, 4095}));

    ShellBlock tooLarge(rawList({4095, 4096}));
    // One byte more is still measured correctly; only cloning refuses it. The size limit therefore
    // belongs to the copy and not to the walk.
    ASSERT_EQ(ItemIDList::getSize(tooLarge.list), 8193);
    EXPECT_EQ(ItemIDList::cloneRaw(tooLarge.list), nullptr);
    EXPECT_TRUE(ItemIDList::fromRaw(tooLarge.list).isEmpty());
}

TEST(ItemIDListRaw, RawArrayBorrowsTheElementsLists)
{
    ItemIDList items[3];
    // The vector is gone after this statement, so the list must have been copied by then. The
    // bound is 4 + 2 = 6, and for the two items below 6 + 4 + 2 = 12.
    items[0].assignRaw(asList(rawList({4})), 6);
    items[2].assignRaw(asList(rawList({6, 4})), 12);
    // The second element stays empty on purpose: its slot must be null too, so that positions in
    // the array match the elements.
    LPCITEMIDLIST* array = ItemIDList::toRawArray(items, 3);
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i], items[i].getRaw()) << i;
    // Only the array of pointers belongs to the caller and is released with free. The lists still
    // belong to the elements and must outlive any use of the array.
    free(array);
    EXPECT_EQ(ItemIDList::toRawArray(items, 0), nullptr);
    EXPECT_EQ(ItemIDList::toRawArray(nullptr, 2), nullptr);
}

// ---- Ownership

TEST(ItemIDListOwnership, CopiesCloneAndMovesHandOver)
{
    Bytes bytes = rawList({10, 6});
    ItemIDList original = ItemIDList::fromRaw(asList(bytes), bytes.size());
    ASSERT_FALSE(original.isEmpty());

    {
        ItemIDList copied(original);
        ItemIDList assigned;
        assigned = original;
        ItemIDList duplicated = ItemIDList::duplicate(original);
        for (const ItemIDList* list : {&copied, &assigned, &duplicated}) {
            // Another address with the same bytes means a real clone. With a shared block, the end
            // of this scope would free the original's memory.
            EXPECT_NE(list->getRaw(), original.getRaw());
            EXPECT_EQ(bytesOf(*list), bytes);
        }
    }
    // The copies are gone; the original's own block is untouched.
    EXPECT_EQ(bytesOf(original), bytes);

    // The address is remembered because a move must hand over this very block rather than clone
    // it.
    LPCITEMIDLIST block = original.getRaw();
    ItemIDList moved(std::move(original));
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(moved.getRaw(), block);
    // The target already owns a list, so the move has to replace one and not just fill an empty
    // object.
    ItemIDList target = ItemIDList::fromRaw(asList(rawList({4})), 6);
    target = std::move(moved);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(target.getRaw(), block);
    EXPECT_EQ(bytesOf(target), bytes);

    // Assigning a list to itself keeps it.
    ItemIDList& self = target;
    target = self;
    EXPECT_EQ(bytesOf(target), bytes);
    // The source is the object's own block. This works only if the block is not freed before its
    // bytes have been taken over.
    target.assignRaw(target.getRaw());
    EXPECT_EQ(bytesOf(target), bytes);
}

TEST(ItemIDListOwnership, AssignmentsOfNothingEmptyTheList)
{
    ItemIDList list = ItemIDList::fromRaw(asList(rawList({4})), 6);
    ItemIDList empty;
    list.assign(empty);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(ItemIDList::duplicate(empty).isEmpty());

    // setRaw reports success as 1, and the list from the temporary vector is kept as a copy.
    EXPECT_EQ(list.setRaw(asList(rawList({4})), 6), 1);
    EXPECT_FALSE(list.isEmpty());
    list.assignRaw(nullptr);
    EXPECT_TRUE(list.isEmpty());

    list.setRaw(asList(rawList({4})), 6);
    // A list that cannot be copied leaves the object empty instead of keeping the previous
    // contents, so callers cannot mistake the old list for the new one.
    list.assignRaw(asList(rawList({5000})), 5002);
    EXPECT_TRUE(list.isEmpty());

    list.setRaw(asList(rawList({4})), 6);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getRaw(), nullptr);
}

// A growing array moves its lists into new blocks: each stays with exactly one owner.
TEST(ItemIDListOwnership, ListsSurviveTheGrowthOfAnArray)
{
    // Well above the 4 passed to the constructor, so elements are relocated while they already own
    // lists.
    const int n = 40;
    {
        DynArray<ItemIDList> array(4);
        for (int i = 0; i < n; ++i) {
            // The counts run from 4 to 43, so no two lists are equal and a swapped or shared one
            // would show.
            Bytes bytes = rawList({4 + i});
            ASSERT_NE(array.at(i), nullptr);
            array.at(i)->assignRaw(asList(bytes), bytes.size());
        }
        // Copying the array must clone the lists, as both arrays free theirs at the end of this
        // scope.
        DynArray<ItemIDList> copy(array);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(bytesOf(*array.at(i)), rawList({4 + i})) << i;
            EXPECT_EQ(bytesOf(*copy.at(i)), rawList({4 + i})) << i;
            EXPECT_NE(copy.at(i)->getRaw(), array.at(i)->getRaw()) << i;
        }
    }
}

// ---- Edits

TEST(ItemIDListEdit, PrefixesAndItems)
{
    Bytes bytes = rawList({10, 6, 4});
    ItemIDList list = ItemIDList::fromRaw(asList(bytes), bytes.size());

    // A negative count means the whole list, 0 means none, and a count beyond the end is cut to
    // what is there.
    EXPECT_EQ(bytesOf(list.getPrefix(-1)), bytes);
    EXPECT_TRUE(list.getPrefix(0).isEmpty());
    EXPECT_EQ(bytesOf(list.getPrefix(1)), rawList({10}));
    EXPECT_EQ(bytesOf(list.getPrefix(2)), rawList({10, 6}));
    EXPECT_EQ(bytesOf(list.getPrefix(7)), bytes);

    EXPECT_EQ(ItemIDList::countItems(list.getItem(1).getRaw()), 1);
    // A single item comes back as a list of its own: 6 + 2 = 8 bytes here, and 4 + 2 = 6 for the
    // last one.
    EXPECT_EQ(ItemIDList::getSize(list.getItem(1).getRaw()), 8);
    EXPECT_EQ(ItemIDList::getSize(list.getItem(2).getRaw()), 6);
    EXPECT_TRUE(list.getItem(3).isEmpty());
    EXPECT_TRUE(list.getItem(-1).isEmpty());
    EXPECT_TRUE(ItemIDList().getPrefix(-1).isEmpty());
}

TEST(ItemIDListEdit, SplitGivesParentAndLastItemFromTwoItemsOn)
{
    struct SplitCase {
        std::vector<int> items;
        std::vector<int> parent;  // empty: no list
        std::vector<int> last;
    };
    // A list with a single item is not split: neither output gets it. From two items on, the last
    // one goes to the second output and the rest to the parent.
    const SplitCase cases[] = {
        {{}, {}, {}},
        {{10}, {}, {}},
        {{10, 6}, {10}, {6}},
        {{10, 6, 4}, {10, 6}, {4}},
    };
    for (const SplitCase& c : cases) {
        Bytes bytes = rawList(c.items);
        ItemIDList list = ItemIDList::fromRaw(asList(bytes), bytes.size());
        // Both outputs start with an unrelated list, so a case without a result also proves that
        // split empties them rather than leaving old contents behind.
        ItemIDList parent = ItemIDList::fromRaw(asList(rawList({8})), 10);
        ItemIDList last = ItemIDList::fromRaw(asList(rawList({8})), 10);
        ItemIDList::split(list, parent, &last);
        EXPECT_EQ(parent.isEmpty(), c.parent.empty()) << c.items.size();
        // An expected empty list must not be compared by bytes: rawList of no counts gives two
        // terminator bytes, while bytesOf an empty object gives none.
        if (!c.parent.empty()) {
            EXPECT_EQ(bytesOf(parent), rawList(c.parent));
        }
        EXPECT_EQ(last.isEmpty(), c.last.empty()) << c.items.size();
        if (!c.last.empty()) {
            EXPECT_EQ(bytesOf(last), rawList(c.last));
        }
    }

    // Without a last output, and into the source itself.
    Bytes bytes = rawList({10, 6});
    ItemIDList list = ItemIDList::fromRaw(asList(bytes), bytes.size());
    // The parent output is the source itself, so split must have read the source before it
    // overwrites the output.
    ItemIDList::split(list, list, nullptr);
    EXPECT_EQ(bytesOf(list), rawList({10}));
}

TEST(ItemIDListEdit, ConcatWithAnEmptySideCopiesTheOther)
{
    ItemIDList parent = ItemIDList::fromRaw(asList(rawList({10})), 12);
    ItemIDList child = ItemIDList::fromRaw(asList(rawList({6, 4})), 12);
    // Join order matters: the parent's item comes first, then the child's two.
    EXPECT_EQ(bytesOf(ItemIDList::concat(parent, child)), rawList({10, 6, 4}));
    EXPECT_EQ(bytesOf(ItemIDList::concat(ItemIDList(), child)), rawList({6, 4}));
    EXPECT_EQ(bytesOf(ItemIDList::concat(parent, ItemIDList())), rawList({10}));
    EXPECT_TRUE(ItemIDList::concat(ItemIDList(), ItemIDList()).isEmpty());
}

TEST(ItemIDListEdit, ItemBytesDropTheCountWords)
{
    Bytes bytes = rawList({5, 2, 4});
    ItemIDList list = ItemIDList::fromRaw(asList(bytes), bytes.size());
    BYTE buffer[16];
    memset(buffer, 0xEE, sizeof buffer);
    // The payloads are 5 - 2, 2 - 2 and 4 - 2 bytes, so 3 + 0 + 2 = 5 are written. The middle item
    // has only a count word and adds nothing.
    ASSERT_EQ(list.getItemBytes(buffer, sizeof buffer), 5);
    // The items start at 0, 5 and 7, so their payloads are at 2 to 4 and at 9 to 10. The sixth
    // byte must still be the fill value, which shows that nothing is written past the returned
    // length.
    const BYTE expected[] = {bytes[2], bytes[3], bytes[4], bytes[9], bytes[10], 0xEE};
    EXPECT_EQ(memcmp(buffer, expected, sizeof expected), 0);

    memset(buffer, 0xEE, sizeof buffer);
    // Four bytes cannot hold the five needed. The call returns 0 and leaves the first byte alone
    // instead of delivering a part.
    EXPECT_EQ(list.getItemBytes(buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(ItemIDList().getItemBytes(buffer, sizeof buffer), 0);
    // The oversized item is already refused by fromRaw, so this asks an empty list.
    EXPECT_EQ(ItemIDList::fromRaw(asList(rawList({4097})), 4099).getItemBytes(buffer, sizeof buffer), 0);
}

TEST(ItemIDListEdit, AttributeBitsSpreadIntoTheirFlags)
{
    struct Flag {
        int bit;
        size_t offset;
    };
    // The rows follow the order of the fields, not of the bits: bit 24 comes after bit 31. The row
    // index must equal the offset, so a new or moved field has to be put at its place here. Bits 7
    // and 9 to 12 have no field.
    const Flag flags[] = {
        {0, offsetof(ShellAttributes, canCopy)},
        {1, offsetof(ShellAttributes, canMove)},
        {2, offsetof(ShellAttributes, canLink)},
        {3, offsetof(ShellAttributes, storage)},
        {4, offsetof(ShellAttributes, canRename)},
        {5, offsetof(ShellAttributes, canDelete)},
        {6, offsetof(ShellAttributes, hasPropertySheet)},
        {8, offsetof(ShellAttributes, dropTarget)},
        {13, offsetof(ShellAttributes, encrypted)},
        {14, offsetof(ShellAttributes, isSlow)},
        {15, offsetof(ShellAttributes, ghosted)},
        {16, offsetof(ShellAttributes, link)},
        {17, offsetof(ShellAttributes, share)},
        {18, offsetof(ShellAttributes, readOnly)},
        {19, offsetof(ShellAttributes, hidden)},
        {28, offsetof(ShellAttributes, fileSystemAncestor)},
        {29, offsetof(ShellAttributes, folder)},
        {30, offsetof(ShellAttributes, fileSystem)},
        {31, offsetof(ShellAttributes, hasSubfolder)},
        {24, offsetof(ShellAttributes, validate)},
        {25, offsetof(ShellAttributes, removable)},
        {26, offsetof(ShellAttributes, compressed)},
        {27, offsetof(ShellAttributes, browsable)},
        {20, offsetof(ShellAttributes, nonEnumerated)},
        {21, offsetof(ShellAttributes, newContent)},
        {22, offsetof(ShellAttributes, stream)},
        {23, offsetof(ShellAttributes, storageAncestor)},
    };
    // The fields lie in the listed order.
    for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i)
        EXPECT_EQ(flags[i].offset, i);

    for (const Flag& flag : flags) {
        ShellAttributes attributes;
        // The fill is neither 0 nor 1, so a field that decodeAttributes does not write is noticed.
        memset(&attributes, 0xAA, sizeof attributes);
        ItemIDList::decodeAttributes(attributes, 1u << flag.bit);
        // The structure is read as plain bytes, one per flag. For one set bit, exactly the byte at
        // its offset must be 1 and the others 0.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&attributes);
        for (size_t i = 0; i < sizeof attributes; ++i)
            EXPECT_EQ(bytes[i], i == flag.offset ? 1 : 0) << "bit " << flag.bit << " field " << i;
    }
    // Bits without a flag set nothing.
    ShellAttributes attributes;
    // The structure has no initial value here, so the zeros have to be written by
    // decodeAttributes.
    ItemIDList::decodeAttributes(attributes, (1u << 7) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&attributes);
    for (size_t i = 0; i < sizeof attributes; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

// ---- Shell services

TEST_F(ItemIDListFiles, ParsesPathsAndSpecialFoldersAndComparesThem)
{
    ItemIDList list = ItemIDList::fromPath(file.c_str());
    // Stops here when parsing fails, since two empty lists count as equal and later comparisons
    // would mean little.
    ASSERT_FALSE(list.isEmpty());
    wchar_t path[MAX_PATH];
    EXPECT_STREQ(list.getPath(path), file.c_str());

    // The two lists are parsed separately and lie in different blocks, so equality is about the
    // items and not the pointer.
    EXPECT_TRUE(ItemIDList::isEqual(list, ItemIDList::fromPath(file.c_str())));
    EXPECT_TRUE(ItemIDList::isNotEqual(list, ItemIDList::fromPath(subfolder.c_str())));
    EXPECT_TRUE(ItemIDList::isEqual(ItemIDList::fromSpecialFolder(CSIDL_DESKTOPDIRECTORY),
                                    ItemIDList::fromPath(desktopPath().c_str())));
    // Two empty lists are equal, while an empty one differs from a real one on either side of the
    // comparison.
    EXPECT_TRUE(ItemIDList::isEqual(ItemIDList(), ItemIDList()));
    EXPECT_FALSE(ItemIDList::isEqual(list, ItemIDList()));
    EXPECT_FALSE(ItemIDList::isEqual(ItemIDList(), list));

    // The folder and one of its items make the item's list.
    ItemIDList parent, last;
    ItemIDList::split(list, parent, &last);
    EXPECT_TRUE(ItemIDList::isEqual(parent, ItemIDList::fromPath(folder.c_str())));
    EXPECT_TRUE(ItemIDList::isEqual(ItemIDList::concat(parent, last), list));

    EXPECT_TRUE(ItemIDList::fromPath(L"").isEmpty());
    EXPECT_TRUE(ItemIDList::fromPath((folder + L"\\missing.txt").c_str()).isEmpty());
    EXPECT_TRUE(ItemIDList::fromSpecialFolder(0x7F).isEmpty());
    // An empty list still returns the caller's buffer, now holding an empty string, so the result
    // can be used directly. Null comes back only for a null buffer.
    EXPECT_EQ(ItemIDList().getPath(path), path);
    EXPECT_STREQ(path, L"");
    EXPECT_EQ(list.getPath(nullptr), nullptr);
}

TEST_F(ItemIDListFiles, NamesForDisplayParsingAndEditing)
{
    struct NameCase {
        const wchar_t* path;  // null: My Computer
        DWORD flags;
        std::wstring expected;  // compared without case
    };
    const std::wstring computer = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
    const NameCase cases[] = {
        {file.c_str(), SHGDN_NORMAL, L"Name Test.txt"},
        {file.c_str(), SHGDN_FOREDITING, L"Name Test.txt"},
        {file.c_str(), SHGDN_FORPARSING, file},
        {file.c_str(), SHGDN_INFOLDER | SHGDN_FORPARSING, L"Name Test.txt"},
        {subfolder.c_str(), SHGDN_FORPARSING, subfolder},
        {subfolder.c_str(), SHGDN_INFOLDER, L"Inner"},
        {nullptr, SHGDN_NORMAL, L"My Computer"},
        {nullptr, SHGDN_FORPARSING, computer},
    };
    for (const NameCase& c : cases) {
        // The row without a path stands for an item that has no file system path and is reached
        // through its folder id.
        ItemIDList list = c.path ? ItemIDList::fromPath(c.path) : ItemIDList::fromSpecialFolder(CSIDL_DRIVES);
        ASSERT_FALSE(list.isEmpty());
        wchar_t name[MAX_PATH];
        // The returned pointer is the buffer itself, which lets the call be used inside an
        // expression.
        EXPECT_EQ(list.getDisplayName(name, c.flags), name);
        EXPECT_EQ(_wcsicmp(name, c.expected.c_str()), 0)
            << "flags " << c.flags << ": " << std::string(name, name + wcslen(name));
    }

    // An empty list names the desktop itself.
    wchar_t name[MAX_PATH];
    // Unlike getPath, which gives an empty string for an empty list, the display name falls back
    // to the desktop and its real path.
    EXPECT_STREQ(ItemIDList().getDisplayName(name, SHGDN_FORPARSING), desktopPath().c_str());
    EXPECT_EQ(ItemIDList().getDisplayName(nullptr, 0), nullptr);
}

// Works from a name and attribute bits alone. The paths and servers in the table need not exist,
// so the test uses neither the folder fixture nor COM.
TEST(ItemIDListKind, ParsingNamesAndAttributesGiveTheKind)
{
    struct KindCase {
        const wchar_t* name;
        ULONG attributes;
        bool known;
        DWORD kind;
        // Null in the rows whose kind is unknown; it is dereferenced only after both the result
        // and the row say known.
        const CLSID* clsid;
    };
    const ULONG file = SFGAO_FILESYSTEM | SFGAO_STREAM;
    const ULONG folder = SFGAO_FILESYSTEM | SFGAO_FOLDER;
    // For names of the form ::{...} the last class decides, so the control panel inside My
    // Computer gives its own class; letter case is ignored and trailing text is refused. A network
    // name with one part is a server and with two a share, while deeper paths depend on the
    // attributes. The .zip row has both the stream and the folder bit and counts as a file. A
    // drive path without attribute bits stays unknown.
    const KindCase cases[] = {
        {L"::{20d04fe0-3aea-1069-a2d8-08002b30309d}", SFGAO_FOLDER, true, SHDID_ROOT_REGITEM, &CLSID_MyComputer},
        {L"::{645FF040-5081-101B-9F08-00AA002F954E}", 0, true, SHDID_ROOT_REGITEM, &CLSID_RecycleBin},
        {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{21EC2020-3AEA-1069-A2DD-08002B30309D}", 0, true,
         SHDID_ROOT_REGITEM, &CLSID_ControlPanel},
        {L"::{not a class}", 0, false, 0, nullptr},
        {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}x", 0, false, 0, nullptr},
        {L"C:\\", folder, true, SHDID_COMPUTER_FIXED, &GUID_NULL},
        {L"\\\\server", 0, true, SHDID_NET_SERVER, &GUID_NULL},
        {L"\\\\server\\share", folder, true, SHDID_NET_SHARE, &GUID_NULL},
        {L"\\\\server\\share\\dir", folder, true, SHDID_FS_DIRECTORY, &GUID_NULL},
        {L"\\\\server\\share\\a.txt", file, true, SHDID_FS_FILE, &GUID_NULL},
        {L"\\\\", 0, false, 0, nullptr},
        {L"C:\\users", folder, true, SHDID_FS_DIRECTORY, &GUID_NULL},
        {L"C:\\users\\a.txt", file, true, SHDID_FS_FILE, &GUID_NULL},
        {L"C:\\users\\a.zip", file | SFGAO_FOLDER, true, SHDID_FS_FILE, &GUID_NULL},
        {L"C:\\users\\a.txt", 0, false, 0, nullptr},
        {L"", folder, false, 0, nullptr},
    };
    for (const KindCase& c : cases) {
        SHDESCRIPTIONID record;
        // A name that is not recognised must leave the record untouched, so the fill has to come
        // back as 0x5A5A5A5A.
        memset(&record, 0x5A, sizeof record);
        bool known = ItemIDList::describeByName(c.name, c.attributes, record);
        std::wstring name = c.name;
        EXPECT_EQ(known, c.known) << std::string(name.begin(), name.end());
        if (known && c.known) {
            EXPECT_EQ(record.dwDescriptionId, c.kind) << std::string(name.begin(), name.end());
            EXPECT_TRUE(IsEqualGUID(record.clsid, *c.clsid)) << std::string(name.begin(), name.end());
        } else {
            EXPECT_EQ(record.dwDescriptionId, 0x5A5A5A5Au);
        }
    }
    SHDESCRIPTIONID record;
    EXPECT_FALSE(ItemIDList::describeByName(nullptr, SFGAO_FILESYSTEM, record));
}

TEST_F(ItemIDListFiles, KindsOfFilesFoldersDrivesAndRootItems)
{
    struct ItemCase {
        std::wstring path;
        DWORD kind;
        const CLSID* clsid;
    };
    const ItemCase cases[] = {
        {file, SHDID_FS_FILE, &GUID_NULL},
        {subfolder, SHDID_FS_DIRECTORY, &GUID_NULL},
        {L"C:\\", SHDID_COMPUTER_FIXED, &GUID_NULL},
        {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", SHDID_ROOT_REGITEM, &CLSID_MyComputer},
        {L"::{645FF040-5081-101B-9F08-00AA002F954E}", SHDID_ROOT_REGITEM, &CLSID_RecycleBin},
    };
    for (const ItemCase& c : cases) {
        std::string label(c.path.begin(), c.path.end());
        // Class names in the ::{...} form go through the same parser as file paths.
        ItemIDList list = ItemIDList::fromPath(c.path.c_str());
        ASSERT_FALSE(list.isEmpty()) << label;
        SHDESCRIPTIONID record;
        memset(&record, 0, sizeof record);
        EXPECT_EQ(list.getDescriptionId(record), S_OK) << label;
        EXPECT_EQ(record.dwDescriptionId, c.kind) << label;
        EXPECT_TRUE(IsEqualGUID(record.clsid, *c.clsid)) << label;
        // The same answer through the already bound folder that holds the item.
        int count = ItemIDList::countItems(list.getRaw());
        // The list without its last item is the folder that holds it. An item directly under the
        // root has count 1 and nothing before it, so a default ShellFolder is used, which must be
        // bound as well.
        ShellFolder parent = count > 1 ? ShellFolder::fromItemIDList(list.getPrefix(count - 1)) : ShellFolder();
        ASSERT_FALSE(parent.isEmpty()) << label;
        // Cleared again, or the second call could pass on the first call's answer.
        memset(&record, 0, sizeof record);
        EXPECT_EQ(list.getDescriptionId(record, &parent), S_OK) << label;
        EXPECT_EQ(record.dwDescriptionId, c.kind) << label;
        EXPECT_TRUE(IsEqualGUID(record.clsid, *c.clsid)) << label;
    }
    SHDESCRIPTIONID record;
    // An empty list has no last item to describe, so a failure code is expected, not an empty
    // record.
    EXPECT_TRUE(FAILED(ItemIDList().getDescriptionId(record)));
}

TEST_F(ItemIDListFiles, FindDataFileInfoAndAttributesOfAFile)
{
    ItemIDList list = ItemIDList::fromPath(file.c_str());
    ASSERT_FALSE(list.isEmpty());

    WIN32_FIND_DATAW found;
    memset(&found, 0, sizeof found);
    ASSERT_EQ(list.getFindData(found), S_OK);
    EXPECT_STREQ(found.cFileName, L"Name Test.txt");
    // Matches the ten characters the fixture wrote.
    EXPECT_EQ(found.nFileSizeLow, 10u);
    EXPECT_TRUE(FAILED(ItemIDList().getFindData(found)));

    SHFILEINFOW info;
    memset(&info, 0, sizeof info);
    // The result is a success value, not a handle, since no icon is asked for; an empty list gives
    // 0.
    EXPECT_NE(list.getFileInfo(SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES, info), 0u);
    EXPECT_STREQ(info.szDisplayName, L"Name Test.txt");
    EXPECT_TRUE(info.dwAttributes & SFGAO_FILESYSTEM);
    EXPECT_EQ(ItemIDList().getFileInfo(SHGFI_DISPLAYNAME, info), 0u);

    WIN32_FILE_ATTRIBUTE_DATA data;
    // The call returns a reference to the structure passed in, which is why the addresses are
    // compared.
    EXPECT_EQ(&WinShell::getFileAttributesEx(file.c_str(), data), &data);
    EXPECT_EQ(data.nFileSizeLow, 10u);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // There is no separate error result. A missing file shows as INVALID_FILE_ATTRIBUTES with size
    // 0, so the attributes must be tested before the other fields are used.
    WinShell::getFileAttributesEx((folder + L"\\missing").c_str(), data);
    EXPECT_EQ(data.dwFileAttributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(data.nFileSizeLow, 0u);
}

TEST_F(ItemIDListFiles, ReparseRenewsAChildThatStillExists)
{
    ItemIDList folderList = ItemIDList::fromPath(folder.c_str());
    ShellFolder shellFolder = ShellFolder::fromItemIDList(folderList);
    ASSERT_FALSE(shellFolder.isEmpty());
    ItemIDList parent, child;
    // child holds only the last item and means something only relative to the folder, which
    // reparse therefore gets as an argument.
    ItemIDList::split(ItemIDList::fromPath(file.c_str()), parent, &child);
    ASSERT_FALSE(child.isEmpty());

    EXPECT_TRUE(child.reparse(shellFolder));
    // The renewed child is still relative: joined to the folder's list it must name the same file
    // as a fresh parse of the full path.
    EXPECT_TRUE(ItemIDList::isEqual(ItemIDList::concat(folderList, child), ItemIDList::fromPath(file.c_str())));

    // Gone from the disk: the parse fails and the child is kept.
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    Bytes before = bytesOf(child);
    EXPECT_FALSE(child.reparse(shellFolder));
    EXPECT_EQ(bytesOf(child), before);
    EXPECT_FALSE(ItemIDList().reparse(shellFolder));
}

TEST_F(ItemIDListFiles, BindsToFoldersAndRefusesFiles)
{
    ShellFolder target;
    EXPECT_EQ(ItemIDList::fromPath(subfolder.c_str()).bindToFolder(target), S_OK);
    ASSERT_FALSE(target.isEmpty());
    wchar_t name[MAX_PATH];
    // An empty list passed to displayNameOf asks for the name of the folder itself.
    EXPECT_STREQ(target.displayNameOf(ItemIDList(), SHGDN_FORPARSING, name), subfolder.c_str());

    // The target is still bound from above. A failed bind must empty it, so that nobody goes on
    // working with the previous folder.
    EXPECT_TRUE(FAILED(ItemIDList().bindToFolder(target)));
    EXPECT_TRUE(target.isEmpty());
}

TEST_F(ItemIDListFiles, OpenRunsTheItemWithItsParameters)
{
    std::wstring script = folder + L"\\run.cmd";
    std::wstring mark = folder + L"\\mark.txt";
    // The redirection follows %2 without a space, since echo would write that space into the file.
    // The mark's path is quoted because it may contain spaces.
    std::string line = "@echo %1 %2>\"" + std::string(mark.begin(), mark.end()) + "\"\r\n";
    writeFile(script, line.c_str());
    ItemIDList list = ItemIDList::fromPath(script.c_str());
    ASSERT_FALSE(list.isEmpty());
    // The parameters travel as one string, and the command interpreter splits it at the space into
    // %1 and %2. The call does not wait for the script's output, hence the polling below.
    ASSERT_TRUE(list.open(L"first second", false));

    // The script writes its line in pieces: wait for the line's end.
    char text[64] = "";
    // At most 150 rounds of 100 ms, about 15 s. Waiting for the line break instead of the file
    // avoids comparing half a line.
    for (int i = 0; i < 150 && !strchr(text, '\n'); ++i) {
        // All three share modes are allowed, so that the open does not fail or disturb the script
        // while it still has the file open.
        HANDLE handle = CreateFileW(mark.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD read = 0;
            // A new handle reads from the start each round, so text is replaced and not appended
            // to. One byte is held back for the terminating zero.
            ReadFile(handle, text, sizeof text - 1, &read, nullptr);
            text[read] = 0;
            CloseHandle(handle);
        }
        if (!strchr(text, '\n'))
            Sleep(100);
    }
    EXPECT_STREQ(text, "first second\r\n");

    EXPECT_FALSE(ItemIDList().open(L"", false));
}

namespace {

// A file class of the test in the prefix's classes (Wine reads no user classes): extension ->
// class name -> its verbs, each a command line; the default verb named when given. Removed
// again at the end.
class RegisteredFileClass
{
public:
    RegisteredFileClass(const std::wstring& extension, const std::wstring& className, const wchar_t* defaultVerb,
                        const std::vector<std::pair<std::wstring, std::wstring>>& verbs)
        : extension(extension), className(className)
    {
        set(extension, nullptr, className);
        const std::wstring shell = className + L"\\shell";
        // Without a default verb the shell key gets no default value of its own, which is the
        // state the first case of the test below needs.
        if (defaultVerb)
            set(shell, nullptr, defaultVerb);
        for (const auto& verb : verbs)
            set(shell + L"\\" + verb.first + L"\\command", nullptr, verb.second);
    }
    ~RegisteredFileClass()
    {
        // Whole trees are removed because the class key has the shell key and its verbs beneath
        // it. The key names must therefore belong to the test alone.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, extension.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, className.c_str());
    }

private:
    // A null name writes the key's default value, and missing keys on the way are created. The
    // size is in bytes and includes the terminating zero: "open" takes (4 + 1) * 2 = 10.
    static void set(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring extension, className;
};

// The file's text once it holds the needle followed by a line break; what it held after about
// 15 s otherwise.
std::string waitForText(const std::wstring& path, const char* needle)
{
    char text[256] = "";
    // Looks at text anew on each call. The line break must come after the needle, so an earlier
    // one in the file does not end the wait.
    auto complete = [&] {
        const char* found = strstr(text, needle);
        return found && strchr(found, '\n');
    };
    for (int i = 0; i < 150 && !complete(); ++i) {
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD read = 0;
            ReadFile(handle, text, sizeof text - 1, &read, nullptr);
            text[read] = 0;
            CloseHandle(handle);
        }
        if (!complete())
            Sleep(100);
    }
    // After a timeout this is what the last successful read gave, or an empty string, so a failed
    // comparison shows how far the writer got.
    return text;
}

} // namespace

// A document opens with its class's default verb, as a double-click in Explorer does: the
// verb that the class's "shell" key names, else "open".
TEST_F(ItemIDListFiles, OpenRunsTheDefaultVerbOfADocumentsClass)
{
    // Each verb copies the document to a mark of its own.
    auto mark = [&](const char* verb) { return folder + L"\\opened-" + std::wstring(verb, verb + strlen(verb)) + L".txt"; };
    // The shell replaces %1 with the document's path; both paths are quoted because they may
    // contain spaces. The verb's name is part of the target file, which later tells which command
    // ran.
    auto command = [&](const char* verb) { return L"cmd.exe /c copy \"%1\" \"" + mark(verb) + L"\""; };
    struct Case
    {
        const wchar_t* extension;
        const wchar_t* defaultVerb;
        const char* expected;
        const char* other;
    };
    // The first class names no default verb and must fall back to "open". The second names "show",
    // which must win although "open" is registered too.
    const Case cases[] = {
        {L".qvopen", nullptr, "open", "show"},
        {L".qvshow", L"show", "show", "open"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.expected));
        // The two cases share their marks: the first one's result is the file that must not exist
        // in the second, so both are deleted in every round.
        DeleteFileW(mark("open").c_str());
        DeleteFileW(mark("show").c_str());
        // Stays registered until the end of this round, past the wait for the mark. Adding 1 skips
        // the dot, so .qvopen gives the class QuorvelTestqvopen.
        const RegisteredFileClass fileClass(test.extension, std::wstring(L"QuorvelTest") + (test.extension + 1),
                                            test.defaultVerb, {{L"open", command("open")}, {L"show", command("show")}});
        const std::wstring document = folder + L"\\Document" + test.extension;
        writeFile(document, "document text\r\n");
        ItemIDList list = ItemIDList::fromPath(document.c_str());
        ASSERT_FALSE(list.isEmpty());
        ASSERT_TRUE(list.open(L"", false));
        // Waiting comes first: the check for the other mark means something only once the chosen
        // verb has had time to run.
        EXPECT_EQ("document text\r\n", waitForText(mark(test.expected), "document text"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(mark(test.other).c_str())) << "the other verb ran";
    }
}

namespace {

// The folder dialog's stand-in: records what it was given and answers with a list.
struct BrowseAnswer
{
    // A copy of the structure only: the pointers in it still refer to the caller's buffers and
    // lists. The title is therefore copied into a string of its own during the call.
    static BROWSEINFOW seen;
    static std::wstring title;
    // Allocated by the test and given away to the caller of the dialog. Null stands for a
    // cancelled dialog.
    static LPITEMIDLIST answer;
    static PIDLIST_ABSOLUTE WINAPI dialog(LPBROWSEINFOW info)
    {
        seen = *info;
        title = info->lpszTitle ? info->lpszTitle : L"";
        // The display name is filled in only when a folder is chosen, so a cancelled call leaves
        // the buffer alone.
        if (info->pszDisplayName && answer)
            wcscpy(info->pszDisplayName, L"Inner");
        LPITEMIDLIST result = answer;
        // An answer is good for one call. Clearing it keeps the block from being given out twice
        // and makes the next call act as cancelled.
        answer = nullptr;
        return result;
    }
};
BROWSEINFOW BrowseAnswer::seen;
std::wstring BrowseAnswer::title;
LPITEMIDLIST BrowseAnswer::answer;

// Answers the callback's selection message.
struct SelectionWindow
{
    static LPARAM selected;
    static WPARAM byPath;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == BFFM_SETSELECTIONW) {
            // For this message wParam tells whether lParam is a path string or an item list, so
            // both are recorded.
            byPath = wParam;
            selected = lParam;
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};
LPARAM SelectionWindow::selected;
WPARAM SelectionWindow::byPath;

} // namespace

TEST_F(ItemIDListFiles, FolderDialogTakesTheChosenFolderAndItsNames)
{
    // browseDialog is a replaceable function pointer shared by the whole program, so the real one
    // is kept and put back at the end.
    PIDLIST_ABSOLUTE (WINAPI* saved)(LPBROWSEINFOW) = ItemIDList::browseDialog;
    ItemIDList::browseDialog = BrowseAnswer::dialog;

    ItemIDList initial = ItemIDList::fromPath(folder.c_str());
    ItemIDList chosen = ItemIDList::fromPath(subfolder.c_str());
    // The receiver takes over the list the dialog returns, so it gets a clone and chosen stays
    // intact for the comparison.
    BrowseAnswer::answer = ItemIDList::cloneRaw(chosen.getRaw());
    // Starts with another item, so that success has to replace the contents.
    ItemIDList list = ItemIDList::fromPath(file.c_str());
    wchar_t display[MAX_PATH] = L"", parsing[MAX_PATH] = L"";
    EXPECT_TRUE(list.browseForFolder(nullptr, L"Pick one", display, parsing, &initial));
    EXPECT_TRUE(ItemIDList::isEqual(list, chosen));
    EXPECT_STREQ(parsing, subfolder.c_str());
    EXPECT_STREQ(display, L"Inner");
    EXPECT_EQ(BrowseAnswer::title, L"Pick one");
    EXPECT_EQ(BrowseAnswer::seen.ulFlags, UINT(BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS));
    EXPECT_EQ(BrowseAnswer::seen.pidlRoot, nullptr);
    // The caller's own buffer goes to the dialog, without a copy in between.
    EXPECT_EQ(BrowseAnswer::seen.pszDisplayName, display);
    ASSERT_EQ(BrowseAnswer::seen.lpfn, ItemIDList::browseCallback);
    // The start folder is passed as a borrowed pointer, so initial must outlive the dialog and
    // also the direct callback calls below.
    EXPECT_EQ(BrowseAnswer::seen.lParam, LPARAM(initial.getRaw()));

    // The callback selects the initial folder when the dialog starts.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = SelectionWindow::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ItemIDListSelection";
    RegisterClassW(&windowClass);
    // A message-only window is enough: it receives the selection message but is never shown.
    HWND window = CreateWindowW(L"ItemIDListSelection", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SelectionWindow::selected = 0;
    // Neither TRUE nor FALSE, so the later value can only come from a received message.
    SelectionWindow::byPath = 7;
    EXPECT_EQ(ItemIDList::browseCallback(window, BFFM_INITIALIZED, 0, BrowseAnswer::seen.lParam), 1);
    EXPECT_EQ(SelectionWindow::selected, LPARAM(initial.getRaw()));
    EXPECT_EQ(SelectionWindow::byPath, WPARAM(FALSE));
    SelectionWindow::selected = 0;
    // Other notifications get the same return value but must not select anything, or the user's
    // choice would jump back to the start folder.
    EXPECT_EQ(ItemIDList::browseCallback(window, BFFM_SELCHANGED, 0, BrowseAnswer::seen.lParam), 1);
    EXPECT_EQ(SelectionWindow::selected, 0);
    // The window goes first, since a class cannot be unregistered while one of its windows exists.
    DestroyWindow(window);
    UnregisterClassW(L"ItemIDListSelection", windowClass.hInstance);

    // Cancelled: the list is empty, and without an initial folder there is no callback.
    EXPECT_FALSE(list.browseForFolder(nullptr, L"", display, nullptr, nullptr));
    // The list still held the folder chosen before; a cancelled dialog empties it rather than
    // keeping that choice.
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(BrowseAnswer::seen.lpfn, nullptr);

    ItemIDList::browseDialog = saved;
}
