// Files and folders of the test's own desktop folder, shared by the shell tests.
#pragma once

#include <gtest/gtest.h>

#include <shlobj.h>
#include <string.h>

#include <string>

inline std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The desktop folder of the test session (its own HOME).
inline std::wstring desktopPath()
{
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
    return path;
}

inline void writeFile(const std::wstring& path, const char* text, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << narrow(path);
    DWORD written = 0;
    WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// Deletes a folder and everything in it, retrying a while for files a child process holds.
inline void removeTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(full);
            } else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                for (int i = 0; i < 50 && !DeleteFileW(full.c_str()); ++i)
                    Sleep(100);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}
