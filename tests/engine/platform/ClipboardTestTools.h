// Helpers of the clipboard and drag-and-drop tests: raw item lists, global blocks, and
// files in the test's own desktop folder.
#pragma once

#include "core/ArrayHeap.h"
#include "core/String.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include <string>
#include <vector>

namespace ClipboardTestTools {

typedef std::vector<BYTE> Bytes;

// A raw list of items of the given byte counts with its terminator; an item's filler
// bytes depend on its count and position.
inline Bytes rawList(std::vector<int> counts)
{
    Bytes bytes;
    for (size_t i = 0; i < counts.size(); ++i) {
        int count = counts[i];
        bytes.push_back(BYTE(count & 0xFF));
        bytes.push_back(BYTE(count >> 8));
        for (int j = 2; j < count; ++j)
            bytes.push_back(BYTE(count * 7 + j + int(i)));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

inline ItemIDList listOf(const Bytes& bytes)
{
    return ItemIDList::fromRaw(reinterpret_cast<LPCITEMIDLIST>(bytes.data()), bytes.size());
}

inline Bytes bytesOf(const ItemIDList& list)
{
    const BYTE* raw = reinterpret_cast<const BYTE*>(list.getRaw());
    int size = ItemIDList::getSize(list.getRaw());
    return raw ? Bytes(raw, raw + size) : Bytes();
}

// A movable global block holding bytes; the caller frees it.
inline HGLOBAL blockOf(const Bytes& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (block && !bytes.empty()) {
        memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// The block's bytes (its whole GlobalSize).
inline Bytes contentOf(HGLOBAL block)
{
    if (!block)
        return Bytes();
    SIZE_T size = GlobalSize(block);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(block));
    Bytes bytes = p ? Bytes(p, p + size) : Bytes();
    if (p)
        GlobalUnlock(block);
    return bytes;
}

inline void putWord(Bytes& bytes, size_t at, uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    memcpy(bytes.data() + at, &value, 4);
}

inline uint32_t wordAt(const Bytes& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline Bytes wideBytes(const std::wstring& text)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return Bytes(p, p + 2 * text.size());
}

inline std::wstring specialPath(int csidl)
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

inline bool writeFile(const std::wstring& path, const char* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
    CloseHandle(file);
    return true;
}

// An array of copies of lists.
inline void fillArray(ArrayHeap<ItemIDList>& array, const std::vector<ItemIDList>& lists)
{
    array.resize(int(lists.size()));
    for (size_t i = 0; i < lists.size(); ++i)
        *array.at(int(i)) = lists[i];
}

// Files of the test's own in a shell folder (the desktop unless told otherwise), removed
// at the end; lists holds their item lists.
class ShellFiles
{
public:
    explicit ShellFiles(int csidl = CSIDL_DESKTOPDIRECTORY) : folder(specialPath(csidl)) {}
    ~ShellFiles()
    {
        for (const std::wstring& path : paths)
            DeleteFileW(path.c_str());
    }
    ShellFiles(const ShellFiles&) = delete;
    ShellFiles& operator=(const ShellFiles&) = delete;

    // Makes the file and appends its list; false when either fails.
    bool add(const std::wstring& name)
    {
        std::wstring path = folder + L"\\" + name;
        if (!writeFile(path, "clipboard test"))
            return false;
        paths.push_back(path);
        lists.push_back(ItemIDList::fromPath(String(path.c_str())));
        return !lists.back().isEmpty();
    }

    std::wstring folder;
    std::vector<std::wstring> paths;
    std::vector<ItemIDList> lists;
};

} // namespace ClipboardTestTools
