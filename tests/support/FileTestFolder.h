// Test helper: a fresh folder under the temporary folder, removed with its contents at the
// end, plus small byte-file helpers.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

// Gives a test its own folder on disk for as long as the object lives: the constructor creates one
// under a name not yet in use, and the destructor deletes it with its contents. The static helpers
// are independent of that folder and take full paths, which operator/ can build. They report
// failure by false or an empty result rather than by an exception of their own, so a test checks
// what it gets back.
class FileTestFolder
{
public:
    FileTestFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static unsigned counter = 0;
        for (;;) {
            path = std::wstring(temp) + L"filetest-" + std::to_wstring(GetCurrentProcessId()) +
                   L"-" + std::to_wstring(++counter);
            // Creation fails when the name exists, for instance as a leftover of an earlier run
            // with the same process id, and the loop goes on to the next number.
            if (CreateDirectoryW(path.c_str(), nullptr))
                break;
        }
    }
    ~FileTestFolder() { removeTree(path); }
    // Copies would each remove the same folder, the first while the other still uses it.
    FileTestFolder(const FileTestFolder&) = delete;
    FileTestFolder& operator=(const FileTestFolder&) = delete;

    // The folder's path followed by '\\' and name.
    std::wstring operator/(const std::wstring& name) const { return path + L"\\" + name; }
    const std::wstring& getPath() const { return path; }

    static bool writeBytes(const std::wstring& file, const std::vector<uint8_t>& bytes)
    {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // An empty vector skips WriteFile and counts as success: the file is created with 0 bytes,
        // and written equals the size.
        BOOL ok = bytes.empty() ||
                  WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return ok && written == bytes.size();
    }

    static bool writeText(const std::wstring& file, const std::string& text)
    {
        return writeBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The whole file; empty when it cannot be read.
    static std::vector<uint8_t> readBytes(const std::wstring& file)
    {
        std::vector<uint8_t> bytes;
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return bytes;
        bytes.resize(GetFileSize(h, nullptr));
        DWORD got = 0;
        if (!bytes.empty() && !ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr))
            got = 0;
        // Cuts the result to what was really read, so a failed or short read leaves no zero bytes
        // at the end.
        bytes.resize(got);
        CloseHandle(h);
        return bytes;
    }

    // Names of the entries of a folder ("." and ".." left out).
    static std::vector<std::wstring> listNames(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }

    // The session's trash (XDG_DATA_HOME/Trash/files, where Wine moves deleted files) as a
    // Windows path ending in a backslash; empty when the session does not tell where it is.
    static std::wstring trashFolder()
    {
        wchar_t unixPath[MAX_PATH] = L"";
        std::wstring base;
        if (GetEnvironmentVariableW(L"XDG_DATA_HOME", unixPath, MAX_PATH))
            base = unixPath;
        else if (GetEnvironmentVariableW(L"HOME", unixPath, MAX_PATH))
            base = std::wstring(unixPath) + L"/.local/share";
        // A value that isn't an absolute Unix path can't be mapped below.
        if (base.empty() || base[0] != L'/')
            return std::wstring();
        std::wstring path = L"Z:" + base + L"/Trash/files/";
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        return path;
    }

private:
    static void removeTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = folder + L"\\" + name;
                // DeleteFileW refuses read-only files, so the attributes are reset first. The
                // directory test below reads the attributes found earlier and isn't affected.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(search, &found));
            // The search handle keeps the folder open, so it has to be closed before
            // RemoveDirectoryW, which also needs the folder empty.
            FindClose(search);
        }
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path;
};
