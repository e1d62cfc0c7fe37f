// Test tool: design files built tag by tag, a data folder of the test's own, resources.
#include "DesignFiles.h"

#include <stdio.h>

namespace
{
    // Supplies the design tests with expected bytes and a place on disk. DataFolder creates a
    // temporary folder and clears it through removeTree both before use and at the end, while
    // DesignFields::file writes a whole v1.1 file tag by tag without using Design::Package. The
    // order of the tags there is part of the expected result.
    void removeTree(const String& folder)
    {
        WIN32_FIND_DATAW data;
        // The folder must end with a backslash, since the pattern and the names are appended
        // directly.
        HANDLE find = FindFirstFileW(folder.concatText(L"*").getText(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                String name(data.cFileName);
                // Following these two entries would recurse into the folder itself and its parent.
                if (stringsEqual(name, String(L".")) || stringsEqual(name, String(L"..")))
                    continue;
                String full = folder.concatString(name);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full.concatText(L"\\"));
                else
                    DeleteFileW(full.getText());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(folder.getText());
    }
}

DataFolder::DataFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    wchar_t name[MAX_PATH + 64];
    // The process id separates test programs running at once, the counter the folders within one.
    swprintf(name, MAX_PATH + 64, L"%lsdesigns-%lu-%i\\", base, GetCurrentProcessId(), ++counter);
    folder = name;
    // Process ids are reused, so a folder left by an interrupted run may carry this name.
    removeTree(folder);
    CreateDirectoryW(name, nullptr);
}

DataFolder::~DataFolder()
{
    removeTree(folder);
}

bool fileExists(const String& path)
{
    return GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<uint8_t> resourceBytes(uint16_t id, const wchar_t* type)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(nullptr, found));
}

Bytes& colour(Bytes& out, uint32_t argb)
{
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    return out.u8(uint8_t(argb)).u8(uint8_t(argb >> 8)).u8(uint8_t(argb >> 16)).u8(uint8_t(argb >> 24));
}

std::vector<uint8_t> DesignFields::file() const
{
    // Pairs of tag and surface index: tag 24 holds the picture of surface 2.
    static const int pictureTags[6][2] = {{22, 0}, {11, 1}, {24, 2}, {23, 3}, {12, 4}, {25, 5}};
    auto picture = [&](int tag) {
        for (const auto& p : pictureTags)
            if (p[0] == tag)
                return mode == 8 ? pictures[p[1]] : std::vector<uint8_t>();
        return std::vector<uint8_t>();
    };
    Bytes b;
    b.u8('v').u8('1').u8('.').u8('1').i32(32).block(preview);
    b.i32(1).i32(2);
    colour(b.i32(3), selectionFill);
    colour(b.i32(4), selectionBorder);
    colour(b.i32(5), iconSurface);
    colour(b.i32(6), iconText);
    b.i32(7).i32(reserved7).i32(8).block(reserved8).i32(9).i32(reserved9).i32(10).i32(mode);
    b.i32(11).block(picture(11)).i32(12).block(picture(12));
    // Tags 13 and 14 carry the repeats of surfaces 1 and 4; 16 and 17 have no value.
    b.i32(13).i32(repeat[1]).i32(14).i32(repeat[4]).i32(15).i32(reflection).i32(16).i32(17);
    colour(b.i32(18), textColor);
    b.i32(19).str(face).i32(20).i32(size).i32(21).i32(style);
    for (int tag = 22; tag <= 25; ++tag)
        b.i32(tag).block(picture(tag));
    b.i32(26).i32(repeat[0]).i32(27).i32(repeat[3]).i32(28).i32(repeat[2]).i32(29).i32(repeat[5]);
    colour(b.i32(30), inside);
    colour(b.i32(31), outside);
    b.i32(33);
    b.v.insert(b.v.end(), identity.begin(), identity.end());
    b.i32(0);
    return b.v;
}
