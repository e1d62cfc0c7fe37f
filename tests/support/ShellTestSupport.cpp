// Test tools of the shell tests.
#include "ShellTestSupport.h"

#include <cstdio>

// Gives a test a scratch folder that lasts as long as its TemporaryFolder object, and moves whole
// files between disk and byte vectors. The folder's name joins the process id and a counter, so
// test programs running side by side, and several folders within one, get different paths. The
// readBytes and writeBytes overloads differ only in how they open the file; readAll and writeAll
// then own the FILE, accept null, and close it.
TemporaryFolder::TemporaryFolder()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    wchar_t name[MAX_PATH + 64];
    swprintf(name, MAX_PATH + 64, L"%lsqvshell%lu_%d", base, GetCurrentProcessId(), ++counter);
    path = name;
    CreateDirectoryW(path.c_str(), nullptr);
}

TemporaryFolder::~TemporaryFolder()
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring entry = path + L"\\" + found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(entry.c_str());
            else
                DeleteFileW(entry.c_str());
        } while (FindNextFileW(search, &found));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

namespace {

// Reads an opened file to its end and closes it; empty without a file.
std::vector<uint8_t> readAll(FILE* file)
{
    std::vector<uint8_t> bytes;
    if (!file)
        return bytes;
    uint8_t block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

bool writeAll(FILE* file, const std::vector<uint8_t>& bytes)
{
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write; it also flushes the buffer, so
    // its failure means lost data.
    return fclose(file) == 0 && written;
}

} // namespace

std::vector<uint8_t> readBytes(const std::wstring& path)
{
    return readAll(_wfopen(path.c_str(), L"rb"));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    return readAll(fopen(path.c_str(), "rb"));
}

bool writeBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    return writeAll(_wfopen(path.c_str(), L"wb"), bytes);
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return writeAll(fopen(path.c_str(), "wb"), bytes);
}
