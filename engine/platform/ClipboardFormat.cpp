// Writers and readers of the clipboard formats. The readers treat every block as outside
// input: each count and offset is checked against GlobalSize before it is used.
#include "platform/ClipboardFormat.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/String.h"
#include "core/StringConvert.h"
#include "platform/ItemIDList.h"

#include <stdint.h>
#include <string.h>

#include <utility>

// Converts between program data and the global memory blocks that clipboard and drag-and-drop
// formats travel in. The list, name and value writers work out the full size first, allocate a
// zero-filled block, and copy the data in, leaving final zeros to the allocation. The readers hold
// the block through Locked, check its contents against the block's size, and hand over results
// near the end. Item names come from parsingName, and listBytes and putList together keep the
// measured and written sizes of ID lists equal.
TRACE_FILE(L"platform/ClipboardFormat.cpp");

const wchar_t ClipboardFormat::shellIdListName[] = L"Shell IDList Array";
const wchar_t ClipboardFormat::dropEffectName[] = L"Preferred DropEffect";
const wchar_t ClipboardFormat::fileNameName[] = L"FileName";
const wchar_t ClipboardFormat::fileNameWName[] = L"FileNameW";
const wchar_t ClipboardFormat::fileNameMapName[] = L"FileNameMap";
const wchar_t ClipboardFormat::fileNameMapWName[] = L"FileNameMapW";
const wchar_t ClipboardFormat::fileGroupDescriptorWName[] = L"FileGroupDescriptorW";
const wchar_t ClipboardFormat::urlName[] = L"UniformResourceLocator";
const wchar_t ClipboardFormat::urlWName[] = L"UniformResourceLocatorW";
const wchar_t ClipboardFormat::mozFilePromiseUrlName[] = L"application/x-moz-file-promise-url";

namespace {

// The clipboard and OLE transfers expect movable memory. GMEM_ZEROINIT matters as well: the
// writers don't store terminators or padding themselves.
const UINT blockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;

// A block locked for the length of a scope.
struct Locked
{
    HGLOBAL block;
    BYTE* bytes;
    size_t size;

    explicit Locked(HGLOBAL h) : block(h), bytes(nullptr), size(0)
    {
        if (!block)
            return;
        bytes = static_cast<BYTE*>(GlobalLock(block));
        // size stays 0 and bytes null when the lock fails, so testing bytes is enough for the
        // readers.
        if (bytes)
            size = GlobalSize(block);
    }
    ~Locked()
    {
        // Unlocks only what was locked, which keeps the block's lock count balanced on every early
        // return.
        if (bytes)
            GlobalUnlock(block);
    }
    // A copy would unlock the same block a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

uint32_t readWord(const BYTE* at)
{
    uint32_t value;
    // Copying the bytes avoids any demand on the alignment of at.
    memcpy(&value, at, sizeof value);
    return value;
}

void writeWord(BYTE* at, uint32_t value)
{
    memcpy(at, &value, sizeof value);
}

// A new zero-filled block of size bytes with data copied to its start; null when it
// cannot be had.
HGLOBAL newBlock(size_t size, const void* data, size_t dataSize, HGLOBAL* output)
{
    HGLOBAL block = GlobalAlloc(blockFlags, size);
    // With no data, as for an empty name, the zero-filled block is already complete and needs no
    // lock. Otherwise dataSize must not exceed size; the bytes beyond it stay zero and serve as
    // the terminator.
    if (block && dataSize) {
        void* target = GlobalLock(block);
        if (!target) {
            GlobalFree(block);
            block = nullptr;
        } else {
            memcpy(target, data, dataSize);
            GlobalUnlock(block);
        }
    }
    if (output)
        *output = block;
    return block;
}

String parsingName(const ItemIDList& item)
{
    wchar_t name[ItemIDList::nameSize];
    item.getDisplayName(name, SHGDN_FORPARSING);
    return String(name);
}

// Bytes a list takes in a Shell IDList Array: its size, or a bare terminator.
size_t listBytes(const ItemIDList& list)
{
    // Must give the same count as putList for the same list, because writeShellIdList allocates by
    // this one and advances its offsets by the other.
    int size = ItemIDList::getSize(list.getRaw());
    return size > 0 ? size_t(size) : sizeof(uint16_t);
}

// Copies a list to at; a bare terminator (already zero) for an empty or broken one.
size_t putList(BYTE* at, const ItemIDList& list)
{
    int size = ItemIDList::getSize(list.getRaw());
    if (size <= 0)
        return sizeof(uint16_t);
    memcpy(at, list.getRaw(), size_t(size));
    return size_t(size);
}

} // namespace

// ---- Writers

HGLOBAL ClipboardFormat::writeShellIdList(Array<ItemIDList>& children, const ItemIDList& parent,
                                          HGLOBAL* output)
{
    TRACE_HERE();
    // Cleared first so that both failure returns below leave null in output.
    if (output)
        *output = nullptr;
    int n = children.getCount();
    if (n < 0)
        n = 0;
    // The header is the count, the parent's offset and one offset per child, 4 bytes each. With
    // two children it takes 16 bytes. If the parent has 22 bytes and the children 30 and 40, the
    // offsets are 16, 38 and 68, the last list ends at 108, and the block has 112 bytes, the last
    // 4 staying zero.
    size_t header = 8 + 4 * size_t(n);
    size_t size = header + listBytes(parent);
    for (int i = 0; i < n; ++i)
        size += listBytes(*children.at(i)) + sizeof(uint16_t);

    HGLOBAL block = GlobalAlloc(blockFlags, size);
    if (!block)
        return nullptr;
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    writeWord(bytes, uint32_t(n));
    size_t offset = header;
    writeWord(bytes + 4, uint32_t(offset));
    offset += putList(bytes + offset, parent);
    for (int i = 0; i < n; ++i) {
        // The child's offset is stored before putList moves offset past the child. Slot i lies at
        // 8 + 4 * i because the parent's offset takes the slot at 4.
        writeWord(bytes + 8 + 4 * size_t(i), uint32_t(offset));
        offset += putList(bytes + offset, *children.at(i));
    }
    GlobalUnlock(block);
    if (output)
        *output = block;
    return block;
}

HGLOBAL ClipboardFormat::writeDropFiles(Array<ItemIDList>& items, HGLOBAL* output)
{
    TRACE_HERE();
    int n = items.getCount();
    ArrayHeap<String> names(n);
    for (int i = 0; i < names.getCount(); ++i)
        *names.at(i) = parsingName(*items.at(i));
    String joined;
    joined.joinMultiString(names, names.getCount());
    // The length counts each name's own zero. Two names of 4 characters give 10 units, so the
    // block has 20 + 20 + 2 = 42 bytes.
    size_t units = size_t(joined.getLength());

    // Names with their zeros, then one more zero; an empty list still ends in two zeros.
    size_t size = sizeof(DROPFILES) + 2 * units + 2;
    if (units == 0)
        size += 2;
    HGLOBAL block = GlobalAlloc(blockFlags, size);
    BYTE* bytes = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    // Covers both a failed allocation and a failed lock; only the second leaves a block to free.
    if (!bytes) {
        if (block)
            GlobalFree(block);
        if (output)
            *output = nullptr;
        return nullptr;
    }
    DROPFILES header;
    memset(&header, 0, sizeof header);
    // pFiles is the distance from the block's start to the first name, and fWide marks the names
    // as UTF-16. The drop point and its flag stay zero.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    memcpy(bytes, &header, sizeof header);
    if (units)
        memcpy(bytes + sizeof(DROPFILES), joined.getText(), 2 * units);
    GlobalUnlock(block);
    if (output)
        *output = block;
    return block;
}

HGLOBAL ClipboardFormat::writeDword(DWORD value, HGLOBAL* output)
{
    return newBlock(sizeof value, &value, sizeof value, output);
}

HGLOBAL ClipboardFormat::writeFileName(const ItemIDList& item, HGLOBAL* output)
{
    TRACE_HERE();
    AnsiString text = parsingName(item).toAnsi();
    // As many bytes as the code page needs, and the zero.
    return newBlock(size_t(text.length) + 1, text.data, size_t(text.length), output);
}

HGLOBAL ClipboardFormat::writeFileNameW(const ItemIDList& item, HGLOBAL* output)
{
    TRACE_HERE();
    String name = parsingName(item);
    size_t units = size_t(name.getLength());
    // A name of 8 units gets 18 bytes, of which 16 are copied and the last 2 remain as its zero.
    return newBlock(2 * units + 2, name.getText(), 2 * units, output);
}

// ---- Readers

int ClipboardFormat::readShellIdList(HGLOBAL block, ItemIDList& parent, ArrayHeap<ItemIDList>& children)
{
    TRACE_HERE();
    Locked view(block);
    if (!view.bytes || view.size < 8)
        return 0;
    // Dividing the space left after the first 8 bytes avoids overflow in 4 * cidl. A 20-byte block
    // has room for (20 - 8) / 4 = 3 children at most.
    uint32_t cidl = readWord(view.bytes);
    // The count and the offset table must lie inside the block.
    if (cidl > (view.size - 8) / 4 || cidl > 0x7fffffff)
        return 0;
    int n = int(cidl);

    // Every list is cloned before anything is handed out, so a broken one changes nothing.
    ArrayHeap<ItemIDList> lists(n + 1);
    if (lists.getCount() != n + 1)
        return 0;
    // Entry 0 of the offset table is the parent and entries 1 to n are the children, hence n + 1
    // lists.
    for (int i = 0; i <= n; ++i) {
        uint32_t offset = readWord(view.bytes + 4 + 4 * size_t(i));
        if (offset >= view.size)
            return 0;
        LPCITEMIDLIST raw = reinterpret_cast<LPCITEMIDLIST>(view.bytes + offset);
        ItemIDList* list = lists.at(i);
        // The bytes left after offset are the limit for the list: offset 38 in a 112-byte block
        // leaves 74. A single list that comes out empty fails the whole read.
        list->assignRaw(raw, view.size - offset);
        if (list->isEmpty())
            return 0;
    }
    if (n == 0) {
        children.freeData();
    } else if (!children.resize(n)) {
        return 0;
    }
    // Moved only after children has its size, so a failed resize leaves parent unchanged.
    parent = std::move(*lists.at(0));
    for (int i = 0; i < n; ++i)
        *children.at(i) = std::move(*lists.at(i + 1));
    return 1;
}

int ClipboardFormat::readFileGroupDescriptor(HGLOBAL block, ArrayHeap<FILEDESCRIPTORW>& output)
{
    TRACE_HERE();
    Locked view(block);
    if (!view.bytes || view.size < 4)
        return 0;
    int32_t count = int32_t(readWord(view.bytes));
    if (count < 1) {
        output.freeData();
        return 1;
    }
    const size_t record = sizeof(FILEDESCRIPTORW);
    // Dividing keeps the product of count and record size from overflowing. Two records of 592
    // bytes need 1188 bytes with the count; at 1187 the quotient is 1 and the block is refused.
    if (size_t(count) > (view.size - 4) / record)
        return 0;
    const BYTE* records = view.bytes + 4;
    for (int32_t i = 0; i < count; ++i) {
        FILEDESCRIPTORW item;
        memcpy(&item, records + record * size_t(i), record);
        // A name that fills all MAX_PATH units without a zero would make later string functions
        // run past the record. All records pass this test before output is resized.
        if (wmemchr(item.cFileName, 0, MAX_PATH) == nullptr)
            return 0;
    }
    if (!output.resize(count) || output.getCount() != count)
        return 0;
    memcpy(output.getData(), records, record * size_t(count));
    return 1;
}

int ClipboardFormat::readDword(HGLOBAL block)
{
    Locked view(block);
    // Only a minimum is required, since GlobalSize may report more than was asked for at
    // allocation.
    if (!view.bytes || view.size < 4)
        return -1;
    return int(readWord(view.bytes));
}

int ClipboardFormat::readText8(HGLOBAL block, String& text)
{
    TRACE_HERE();
    Locked view(block);
    // The upper bound keeps the size within int for the conversion below.
    if (!view.bytes || view.size < 1 || view.size > 0x7ffffff0)
        return 0;
    int n = int(view.size) - 1;
    if (n == 0) {
        text = L"";
        return 1;
    }
    String read;
    if (!read.allocate(n))
        return 0;
    wchar_t* units = read.charAt(0);
    for (int i = 0; i < n; ++i)
        units[i] = wchar_t(view.bytes[i]);
    // From a 6-byte block, bytes 0 to 4 become characters and the sixth is replaced by this zero,
    // whatever it held.
    units[n] = 0;
    text = std::move(read);
    return 1;
}

int ClipboardFormat::readText16(HGLOBAL block, String& text)
{
    TRACE_HERE();
    Locked view(block);
    if (!view.bytes || view.size > 0x7ffffff0)
        return 0;
    // 13 bytes give 6 whole units, of which 5 are text. Blocks under 4 bytes give 0 or -1 and
    // count as an empty text that was read.
    int n = int(view.size / 2) - 1;
    if (n <= 0) {
        text = L"";
        return 1;
    }
    String read;
    if (!read.allocate(n))
        return 0;
    wchar_t* units = read.charAt(0);
    memcpy(units, view.bytes, 2 * size_t(n));
    units[n] = 0;
    text = std::move(read);
    return 1;
}
