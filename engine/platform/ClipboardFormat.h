// Byte layouts of the clipboard and drag-and-drop formats, written into and read from
// global memory blocks. Readers check every offset and count against the block's size.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <stdint.h>

template<class T> class Array;
template<class T> class ArrayHeap;
class ItemIDList;
class String;

class ClipboardFormat
{
public:
    // Registered format names.
    static const wchar_t shellIdListName[];      // "Shell IDList Array"
    static const wchar_t dropEffectName[];       // "Preferred DropEffect"
    static const wchar_t fileNameName[];         // "FileName"
    static const wchar_t fileNameWName[];        // "FileNameW"
    static const wchar_t fileNameMapName[];      // "FileNameMap"
    static const wchar_t fileNameMapWName[];     // "FileNameMapW"
    static const wchar_t fileGroupDescriptorWName[];  // "FileGroupDescriptorW"
    static const wchar_t urlName[];              // "UniformResourceLocator"
    static const wchar_t urlWName[];             // "UniformResourceLocatorW"
    static const wchar_t mozFilePromiseUrlName[];  // "application/x-moz-file-promise-url"

    // Size of one FILEDESCRIPTORW record in a file group descriptor.
    static const int descriptorSize = 592;

    // ---- Writers. Each block comes from GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT |
    // GMEM_DDESHARE) and belongs to the caller. Each returns the block, also stored through
    // output when given; null (nothing written) when the block cannot be had.

    // cidl, the offset table, the parent, the children one after another, then 2 zero bytes
    // per child. An empty or broken list is written as a bare terminator.
    static HGLOBAL writeShellIdList(Array<ItemIDList>& children, const ItemIDList& parent,
                                    HGLOBAL* output = nullptr);
    // DROPFILES {20, (0, 0), 0, wide} and the items' parsing names, each ending in a zero,
    // with one more zero at the end.
    static HGLOBAL writeDropFiles(Array<ItemIDList>& items, HGLOBAL* output = nullptr);
    // The 4-byte value.
    static HGLOBAL writeDword(DWORD value, HGLOBAL* output = nullptr);
    // The item's parsing name in the ANSI code page with its zero.
    static HGLOBAL writeFileName(const ItemIDList& item, HGLOBAL* output = nullptr);
    // The item's parsing name in UTF-16 with its zero.
    static HGLOBAL writeFileNameW(const ItemIDList& item, HGLOBAL* output = nullptr);

    // ---- Readers. Each locks the block, reads and unlocks. A null block, a failed lock or
    // a block whose contents do not fit its size reads nothing and leaves the outputs.

    // 1 when read: parent takes the list at the first offset, children (resized to cidl)
    // the lists at the following ones, relative to the parent. 0 when cidl, an offset or a
    // list runs past the block.
    static int readShellIdList(HGLOBAL block, ItemIDList& parent, ArrayHeap<ItemIDList>& children);
    // 1 when read: cItems below 1 empties the output, else it receives cItems records.
    // 0 for a block shorter than its records or a record whose name has no zero.
    static int readFileGroupDescriptor(HGLOBAL block, ArrayHeap<FILEDESCRIPTORW>& output);
    // The first 32-bit value; -1 for a missing or short block.
    static int readDword(HGLOBAL block);
    // Block of n bytes: text gets n - 1 characters, byte i as U+0000..U+00FF (the last byte
    // falls on the terminator). 1 when read, else 0.
    static int readText8(HGLOBAL block, String& text);
    // Block of n bytes: text gets n / 2 - 1 UTF-16 units (the last unit falls on the
    // terminator, an odd last byte is dropped). 1 when read, else 0.
    static int readText16(HGLOBAL block, String& text);
};

#if defined(__i386__)
static_assert(sizeof(FILEDESCRIPTORW) == ClipboardFormat::descriptorSize, "FILEDESCRIPTORW layout");
static_assert(sizeof(DROPFILES) == 20, "DROPFILES layout");
#endif
