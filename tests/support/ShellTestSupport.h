// A temporary folder and whole-file reads and writes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class TemporaryFolder
{
public:
    // A new empty folder under the temporary path.
    TemporaryFolder();
    // Deletes the files directly inside it, then the folder.
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's path followed by a backslash and name.
    std::wstring operator/(const std::wstring& name) const { return path + L"\\" + name; }
    const std::wstring& getPath() const { return path; }

private:
    std::wstring path;
};

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::wstring& path);
std::vector<uint8_t> readBytes(const std::string& path);
// False when the file could not be written in full and closed.
bool writeBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
