// Item identifier lists: bounded walks over raw lists, ownership, and the list edits
// (prefix, item, split, concatenation). The shell services are in ItemIDListShell.cpp.
#include "platform/ItemIDList.h"

#include "core/CrashTrace.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Works on shell item lists: runs of items that each begin with a 16-bit count of their own bytes,
// the count included, and end at a zero count. Counting, measuring and copying rest on walk(),
// which checks a list against the size of its block first, so a broken list yields zero, null or
// an empty object. Lists made here come from the shell's allocator and go back to it through
// freeRaw(). The object methods add ownership on top: copying clones the list, moving takes the
// pointer and leaves null behind.
TRACE_FILE(L"platform/ItemIDList.cpp");

namespace {

// The shell allocator for the length of one call.
struct ShellAllocator
{
    IMalloc* malloc = nullptr;
    ShellAllocator()
    {
        // The pointer stays null when the shell gives no allocator, so each user tests it before
        // calling through it.
        if (FAILED(SHGetMalloc(&malloc)))
            malloc = nullptr;
    }
    ~ShellAllocator()
    {
        if (malloc)
            malloc->Release();
    }
    ShellAllocator(const ShellAllocator&) = delete;
    ShellAllocator& operator=(const ShellAllocator&) = delete;
};

// Bytes readable from raw: the caller's bound, or the size of the shell allocator's
// block that raw starts (0 when the allocator disowns it or cannot tell its size).
size_t blockBytes(LPCITEMIDLIST raw, size_t block)
{
    if (block != ItemIDList::shellBlock)
        return block;
    ShellAllocator allocator;
    if (!allocator.malloc)
        return 0;
    void* start = const_cast<ITEMIDLIST*>(raw);
    // DidAlloc may also answer -1 when it cannot tell. Only a definite 0 is turned away here;
    // otherwise GetSize decides.
    if (allocator.malloc->DidAlloc(start) == 0)
        return 0;
    SIZE_T size = allocator.malloc->GetSize(start);
    return size == SIZE_T(-1) ? 0 : size_t(size);
}

uint16_t readCount(const BYTE* at)
{
    uint16_t count;
    // Copied bytewise because a count may lie at an odd address: after a first item of 5 bytes the
    // next count starts at offset 5.
    memcpy(&count, at, sizeof count);
    return count;
}

// The outcome of one walk.
struct Walk
{
    bool valid = false;  // terminator reached inside the block
    int items = 0;       // items before the terminator
    size_t size = 0;     // bytes with the terminator
    size_t prefix = 0;   // bytes of the first min(stopAfter, items) items
    size_t itemAt = 0;   // offset of item stopAfter, when it exists
    bool hasItem = false;
};

// Walks raw within bytes. Every count word and every item is checked against the block
// before it is read or stepped over.
Walk walk(LPCITEMIDLIST raw, size_t bytes, int stopAfter)
{
    // Example: items of 4 and 6 bytes with stopAfter 1 give itemAt 4, prefix 4, items 2 and size
    // 12. A stopAfter of -1 matches no item, so the walk only counts and measures.
    Walk result;
    if (!raw)
        return result;
    const BYTE* base = reinterpret_cast<const BYTE*>(raw);
    size_t offset = 0;
    int n = 0;
    for (;;) {
        // The offset never passes bytes, since each step is checked below, so this subtraction
        // cannot wrap around.
        if (bytes - offset < sizeof(uint16_t))
            return result;
        uint16_t count = readCount(base + offset);
        if (count == 0)
            break;
        // A count below 2 would not even cover its own word, and one larger than the rest of the
        // block would carry the walk outside it. The result stays invalid in both cases.
        if (count >= ItemIDList::brokenItemSize || count < sizeof(uint16_t) || count > bytes - offset)
            return result;
        if (n == stopAfter) {
            result.itemAt = offset;
            result.hasItem = true;
        }
        offset += count;
        ++n;
        if (n == stopAfter)
            result.prefix = offset;
    }
    // The list ended before stopAfter items, so the prefix is all of them: with 4 and 6 bytes and
    // stopAfter 5 it is 10.
    if (stopAfter > n)
        result.prefix = offset;
    result.valid = true;
    result.items = n;
    result.size = offset + sizeof(uint16_t);
    return result;
}

// A new list of bytes list bytes followed by a zero terminator.
LPITEMIDLIST copyWithTerminator(const void* bytes, size_t size)
{
    // The two extra bytes stay zero from the allocation and form the terminator.
    LPITEMIDLIST copy = ItemIDList::allocZeroed(size + sizeof(uint16_t));
    if (copy && size)
        memcpy(copy, bytes, size);
    return copy;
}

} // namespace

// ---- Raw lists

int ItemIDList::countItems(LPCITEMIDLIST raw, size_t block)
{
    if (!raw)
        return 0;
    Walk w = walk(raw, blockBytes(raw, block), -1);
    return w.valid ? w.items : 0;
}

int ItemIDList::getSize(LPCITEMIDLIST raw, size_t block)
{
    TRACE_HERE();
    setLastValuesAB(int(uintptr_t(raw)), 0);
    if (!raw)
        return 0;
    Walk w = walk(raw, blockBytes(raw, block), -1);
    return w.valid ? int(w.size) : 0;
}

int ItemIDList::getPrefixSize(LPCITEMIDLIST raw, int n, size_t block)
{
    if (!raw || n <= 0)
        return 0;
    Walk w = walk(raw, blockBytes(raw, block), n);
    if (!w.valid)
        return 0;
    // The terminator is counted only when n covers the whole list. For items of 4 and 6 bytes, n =
    // 1 gives 4, while n = 2 or more gives 12.
    return n >= w.items ? int(w.size) : int(w.prefix);
}

LPCITEMIDLIST ItemIDList::nextItem(LPCITEMIDLIST item, size_t bytesLeft)
{
    if (!item || bytesLeft < sizeof(uint16_t))
        return nullptr;
    uint16_t count = readCount(reinterpret_cast<const BYTE*>(item));
    // The terminator's count of 0 ends a loop here with null. Stepping over the last item still
    // returns a pointer, to the terminator, and the caller must lower bytesLeft by each item
    // passed.
    if (count < sizeof(uint16_t) || count >= brokenItemSize || count > bytesLeft)
        return nullptr;
    return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(item) + count);
}

LPITEMIDLIST ItemIDList::allocZeroed(size_t bytes)
{
    ShellAllocator allocator;
    if (!allocator.malloc)
        return nullptr;
    void* block = allocator.malloc->Alloc(bytes);
    if (block)
        memset(block, 0, bytes);
    return static_cast<LPITEMIDLIST>(block);
}

LPITEMIDLIST ItemIDList::cloneRaw(LPCITEMIDLIST raw, size_t block)
{
    TRACE_HERE();
    int size = getSize(raw, block);
    // A size of 0 means a null or broken list; an empty but valid list has size 2 and is cloned.
    if (size <= 0 || size > cloneLimit)
        return nullptr;
    ShellAllocator allocator;
    if (!allocator.malloc)
        return nullptr;
    void* copy = allocator.malloc->Alloc(size_t(size));
    setLastValuesAB(int(uintptr_t(copy)), size);
    if (!copy)
        return nullptr;
    memcpy(copy, raw, size_t(size));
    return static_cast<LPITEMIDLIST>(copy);
}

LPITEMIDLIST ItemIDList::copyPrefix(LPCITEMIDLIST raw, int n, size_t block)
{
    if (!raw || n <= 0)
        return nullptr;
    Walk w = walk(raw, blockBytes(raw, block), n);
    if (!w.valid)
        return nullptr;
    // An n beyond the end copies the whole list, as the prefix then spans every item.
    return copyWithTerminator(raw, w.prefix);
}

LPITEMIDLIST ItemIDList::copyItem(LPCITEMIDLIST raw, int n, size_t block)
{
    if (!raw || n < 0)
        return nullptr;
    Walk w = walk(raw, blockBytes(raw, block), n);
    // Items are numbered from 0, so an n equal to the item count already finds nothing.
    if (!w.valid || !w.hasItem)
        return nullptr;
    const BYTE* item = reinterpret_cast<const BYTE*>(raw) + w.itemAt;
    return copyWithTerminator(item, readCount(item));
}

LPITEMIDLIST ItemIDList::concatRaw(LPCITEMIDLIST parent, LPCITEMIDLIST child, size_t parentBlock,
                                   size_t childBlock)
{
    TRACE_HERE();
    if (!parent)
        return cloneRaw(child, childBlock);
    if (!child)
        return cloneRaw(parent, parentBlock);
    int parentSize = getSize(parent, parentBlock);
    int childSize = getSize(child, childBlock);
    // Even an empty list measures 2 bytes, so 0 here means that a list is broken, and no partial
    // result is built.
    if (parentSize == 0 || childSize == 0)
        return nullptr;
    // Only the parent's terminator is dropped; the child's ends the new list. A parent of 12 bytes
    // and a child of 8 make 10 + 8 = 18.
    size_t parentItems = size_t(parentSize) - sizeof(uint16_t);
    LPITEMIDLIST list = allocZeroed(parentItems + size_t(childSize));
    if (!list)
        return nullptr;
    BYTE* bytes = reinterpret_cast<BYTE*>(list);
    memcpy(bytes, parent, parentItems);
    memcpy(bytes + parentItems, child, size_t(childSize));
    return list;
}

// Takes the address of the pointer so that it can be nulled, which makes a second call on the same
// variable do nothing.
void ItemIDList::freeRaw(LPITEMIDLIST* raw)
{
    if (!raw || !*raw)
        return;
    ShellAllocator allocator;
    if (allocator.malloc)
        allocator.malloc->Free(*raw);
    *raw = nullptr;
}

LPCITEMIDLIST* ItemIDList::toRawArray(const ItemIDList* items, int count)
{
    if (!items || count <= 0)
        return nullptr;
    // The array comes from the C runtime, not the shell, and the caller must release it with free.
    // Its entries are borrowed from the items, so they must not be freed and hold only while the
    // items keep their lists.
    LPCITEMIDLIST* array = static_cast<LPCITEMIDLIST*>(malloc(sizeof(LPCITEMIDLIST) * size_t(count)));
    if (!array)
        return nullptr;
    for (int i = 0; i < count; ++i)
        array[i] = items[i].pidl;
    return array;
}

// ---- Ownership

ItemIDList::ItemIDList(const ItemIDList& other) : pidl(cloneRaw(other.pidl))
{
}

ItemIDList::ItemIDList(ItemIDList&& other) noexcept : pidl(other.pidl)
{
    // Without this both objects would free the same block.
    other.pidl = nullptr;
}

ItemIDList& ItemIDList::operator=(const ItemIDList& other)
{
    assign(other);
    return *this;
}

ItemIDList& ItemIDList::operator=(ItemIDList&& other) noexcept
{
    // Moving an object onto itself would otherwise free its list and leave it empty.
    if (this != &other) {
        freeRaw(&pidl);
        pidl = other.pidl;
        other.pidl = nullptr;
    }
    return *this;
}

ItemIDList::~ItemIDList()
{
    freeRaw(&pidl);
}

ItemIDList ItemIDList::fromRaw(LPCITEMIDLIST raw, size_t block)
{
    return ItemIDList(cloneRaw(raw, block), Adopt());
}

ItemIDList ItemIDList::duplicate(const ItemIDList& other)
{
    return ItemIDList(other);
}

void ItemIDList::assign(const ItemIDList& other)
{
    // Clone before freeing, so that assigning a list to itself keeps it.
    assignRaw(other.pidl);
}

void ItemIDList::assignRaw(LPCITEMIDLIST raw, size_t block)
{
    // When the clone fails, the object ends up empty rather than keeping its former list.
    LPITEMIDLIST copy = cloneRaw(raw, block);
    freeRaw(&pidl);
    pidl = copy;
}

int ItemIDList::setRaw(LPCITEMIDLIST raw, size_t block)
{
    assignRaw(raw, block);
    return 1;
}

void ItemIDList::clear()
{
    freeRaw(&pidl);
}

// ---- Edits

ItemIDList ItemIDList::concat(const ItemIDList& parent, const ItemIDList& child)
{
    return ItemIDList(concatRaw(parent.pidl, child.pidl), Adopt());
}

ItemIDList ItemIDList::getPrefix(int n) const
{
    // Here -1 asks for the whole list; 0 and other negative values give an empty object.
    if (!pidl || n == 0 || n < -1)
        return ItemIDList();
    if (n == -1)
        return ItemIDList(*this);
    return ItemIDList(copyPrefix(pidl, n), Adopt());
}

ItemIDList ItemIDList::getItem(int n) const
{
    return ItemIDList(copyItem(pidl, n), Adopt());
}

void ItemIDList::split(const ItemIDList& list, ItemIDList& parent, ItemIDList* last)
{
    // Read the source before clearing: it may be one of the outputs.
    int n = countItems(list.pidl);
    // A list of three items gives its first two as head and item 2 as tail. With a single item
    // there is no parent, so both outputs end up empty, and the tail is also left out when the
    // head cannot be copied.
    LPITEMIDLIST head = n > 1 ? copyPrefix(list.pidl, n - 1) : nullptr;
    LPITEMIDLIST tail = last && head ? copyItem(list.pidl, n - 1) : nullptr;
    parent.clear();
    if (last)
        last->clear();
    parent.pidl = head;
    if (last)
        last->pidl = tail;
}

int ItemIDList::getItemBytes(void* buffer, int capacity) const
{
    if (!pidl)
        return 0;
    size_t bytes = blockBytes(pidl, shellBlock);
    Walk w = walk(pidl, bytes, -1);
    if (!w.valid || w.items == 0)
        return 0;
    // Counts the data without the count words: items of 4 and 6 bytes have size 12, and 12 - 2 - 2
    // * 2 leaves 6.
    size_t total = w.size - sizeof(uint16_t) - size_t(w.items) * sizeof(uint16_t);
    // A buffer too small for everything gets nothing, and the result is the same 0 as for an empty
    // list.
    if (!buffer || capacity < 0 || total > size_t(capacity))
        return 0;
    const BYTE* item = reinterpret_cast<const BYTE*>(pidl);
    BYTE* out = static_cast<BYTE*>(buffer);
    // The walk above has checked every count against the block, so the loop steps by them without
    // testing again.
    for (int i = 0; i < w.items; ++i) {
        uint16_t count = readCount(item);
        size_t data = count - sizeof(uint16_t);
        memcpy(out, item + sizeof(uint16_t), data);
        out += data;
        item += count;
    }
    return int(total);
}
