// Shared by the installation tests: program images, a dummy program that can really be
// started, a chain of update files and the command line that names them.
#pragma once

#include "PatchWriter.h"

#include "core/String.h"
#include "FileTestFolder.h"

#include <windows.h>

#include <string>
#include <vector>

namespace UpdateTestSupport
{
    // This test program's own bytes: a valid program for the dummy.
    inline std::vector<uint8_t> ownProgram()
    {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        return FileTestFolder::readBytes(path);
    }

    // A version of the dummy: the program with a trailer that differs per version (a longer
    // trailer for later versions, and some bytes changed inside the program's last units).
    inline std::vector<uint8_t> dummyVersion(const std::vector<uint8_t>& program, int version)
    {
        std::vector<uint8_t> bytes = program;
        for (int i = 0; i < 40 + 13 * version; ++i)
            bytes.push_back(uint8_t('A' + (i * version) % 26));
        return bytes;
    }

    // Small images for the tests that never start the program.
    inline std::vector<uint8_t> smallVersion(int version)
    {
        std::vector<uint8_t> bytes(size_t(3000 + 333 * version));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i / 16 % 7 == size_t(version % 7) ? 0x40 + version : i * 13 + (i >> 8));
        return bytes;
    }

    // The percent-encoded form of a path, as the program's caller writes it.
    inline std::wstring encodePath(const std::wstring& path)
    {
        String encoded = String(path.c_str()).urlEscape();
        return std::wstring(encoded.getText(), size_t(encoded.getLength()));
    }

    // The update file of an identifier in a folder.
    inline std::wstring updateFile(const std::wstring& folder, int id)
    {
        return folder + L"\\update_" + std::to_wstring(id) + L".dat";
    }

    // True when the file exists.
    inline bool exists(const std::wstring& path)
    {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Waits up to timeoutMs for a file to appear.
    inline bool waitForFile(const std::wstring& path, DWORD timeoutMs)
    {
        DWORD start = GetTickCount();
        while (!exists(path)) {
            if (GetTickCount() - start > timeoutMs)
                return false;
            Sleep(50);
        }
        return true;
    }
}
