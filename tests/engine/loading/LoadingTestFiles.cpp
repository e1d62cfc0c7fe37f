// Test tool: temporary snapshot files and compressed test pictures.
#include "LoadingTestFiles.h"

#include "core/BlockImage.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

String testFilePath(const wchar_t* name)
{
    // The static folder is filled on the first call and kept, so one process uses one folder; the
    // process id in the name keeps parallel runs apart. It starts zeroed, and at most MAX_PATH - 1
    // characters are written, so it stays terminated.
    static wchar_t folder[MAX_PATH] = {0};
    if (!folder[0]) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        _snwprintf(folder, MAX_PATH - 1, L"%squorvel-loading-%lu\\", temp, GetCurrentProcessId());
        CreateDirectoryW(folder, nullptr);
    }
    wchar_t path[MAX_PATH];
    _snwprintf(path, MAX_PATH - 1, L"%s%s", folder, name);
    // _snwprintf writes no terminator when the text fills the count, and this array starts
    // uninitialised.
    path[MAX_PATH - 1] = 0;
    return String(path);
}

bool writeBytes(const String& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path.getText(), L"wb");
    if (!file)
        return false;
    // An empty vector still creates the file and counts as success, since 0 bytes written equals
    // size 0.
    size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return written == bytes.size();
}

std::vector<uint8_t> readBytes(const String& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = _wfopen(path.getText(), L"rb");
    // A file that cannot be opened gives the same empty vector as an empty file.
    if (!file)
        return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

std::vector<uint8_t> compressedPicture(int width, int height, int channels, uint8_t value)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels, value);
    BlockImageInfo info{width, height, channels, 1, 5};
    uint8_t* out = nullptr;
    int32_t length = 0;
    std::vector<uint8_t> bytes;
    if (compressBlockImage(info, pixels.data(), out, length))
        bytes.assign(out, out + length);
    free(out);
    return bytes;
}
