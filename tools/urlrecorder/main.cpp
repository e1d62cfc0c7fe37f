// urlrecorder.exe: stands in for the browser in tests.
//   urlrecorder.exe FILE ADDRESS...
// Appends each address to FILE, one a line (UTF-8, CR LF), and ends: 0 when all were written,
// else 1. Tests register it as the open command of http and https, so that an address the
// program opens lands in the file instead of a browser.
#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3)
        return 1;
    std::string lines;
    for (int i = 2; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0)
            continue;
        std::string line(size_t(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, &line[0], size, nullptr, nullptr);
        line.resize(size_t(size - 1));
        lines += line + "\r\n";
    }
    // Several openers may append at once: each takes the file for its one write.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 50 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileW(arguments[1], FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            Sleep(20);
    }
    LocalFree(arguments);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL done = WriteFile(file, lines.data(), DWORD(lines.size()), &written, nullptr);
    CloseHandle(file);
    return done && written == lines.size() ? 0 : 1;
}
