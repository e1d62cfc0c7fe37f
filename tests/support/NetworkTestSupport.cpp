// Test helpers for the network clients.
#include <winsock2.h>
#include <windows.h>

#include "NetworkTestSupport.h"

#include "core/String.h"
#include "platform/ServiceSettings.h"

#include <stdlib.h>

// Provides the surroundings of a network test: environment values, files, polling, temporary
// service settings and loopback sockets. ScopedServiceSettings loads a file of its own for its
// lifetime. TestPeer listens before its constructor returns, then accepts one connection on a
// worker thread and runs the test's script on it; the destructor signals the worker and joins it.
// TestPeer and closedPort share listenOnLoopback, which starts Winsock on first use.
std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

uint16_t environmentPort(const char* name)
{
    std::string text = environment(name);
    int value = atoi(text.c_str());
    // atoi gives 0 for text that is no number, and 65536 is out of range, so both give 0.
    return value > 0 && value <= 0xFFFF ? uint16_t(value) : 0;
}

std::wstring environmentPath(const char* name)
{
    std::string text = environment(name);
    if (text.empty())
        return std::wstring();
    std::wstring path = L"Z:";
    // "/tmp/a" becomes "Z:\tmp\a". The cast through uint8_t keeps bytes above 127 from turning
    // into negative values.
    for (char c : text)
        path += c == '/' ? L'\\' : wchar_t(uint8_t(c));
    return path;
}

std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // Starts 3, 10, 17; byte 36 is 255 and byte 37 wraps to 6.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t((i * 7 + 3) & 255);
    return bytes;
}

std::vector<uint8_t> readFileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    // Sharing for writing lets a file be read while another process still has it open, such as a
    // server's log. A file that cannot be opened looks the same as an empty one.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(h, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (size > 0 && !ReadFile(h, bytes.data(), size, &got, nullptr))
        got = 0;
    // Cuts the buffer to what was really read, which is nothing after a failed read.
    bytes.resize(got);
    CloseHandle(h);
    return bytes;
}

bool writeFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // An empty file needs no write, since CREATE_ALWAYS has already left it empty. A short write
    // counts as a failure.
    bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    CloseHandle(h);
    return ok;
}

// Makes only the name; no file or folder is created.
std::wstring temporaryPath(const wchar_t* stem)
{
    static unsigned counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter);
}

uint64_t nowMs()
{
    return GetTickCount64();
}

bool waitFor(const std::function<bool()>& condition, unsigned milliseconds)
{
    uint64_t end = nowMs() + milliseconds;
    for (;;) {
        if (condition())
            return true;
        // Asks once more after the deadline, so a condition that came true during the last sleep
        // still counts. It may therefore be called twice in the final round.
        if (nowMs() >= end)
            return condition();
        Sleep(10);
    }
}

ScopedServiceSettings::ScopedServiceSettings(const std::string& lines)
    : path(temporaryPath(L"Services") + L".txt")
{
    // The UTF-8 byte order mark goes in front of the lines.
    std::vector<uint8_t> bytes = {0xEF, 0xBB, 0xBF};
    bytes.insert(bytes.end(), lines.begin(), lines.end());
    writeFileBytes(path, bytes);
    ServiceSettings::loadFile(String(path.c_str()));
}

ScopedServiceSettings::~ScopedServiceSettings()
{
    // Deleted before loading: reading the missing file is what brings the defaults back.
    DeleteFileW(path.c_str());
    ServiceSettings::loadFile(String(path.c_str()));
}

namespace
{
    struct WinsockUser
    {
        WinsockUser()
        {
            WSADATA data;
            WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~WinsockUser() { WSACleanup(); }
    };

    void ensureWinsock()
    {
        // Constructed once, on the first call, even with several threads; Winsock is released when
        // the program exits.
        static WinsockUser user;
    }

    // A listening socket on 127.0.0.1 at a free port.
    SOCKET listenOnLoopback(uint16_t& port)
    {
        ensureWinsock();
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname then reports.
        address.sin_port = 0;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(s, 4);
        int length = sizeof(address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return s;
    }
}

TestPeer::TestPeer(std::function<void(uintptr_t connection)> script)
    : listener(0), port(0), stopping(false)
{
    // Already listening before the thread starts, so a client may connect at once; it waits in the
    // backlog until accept.
    SOCKET s = listenOnLoopback(port);
    listener = uintptr_t(s);
    worker = std::thread([this, s, script]() {
        for (;;) {
            // Once stopping, one last look for a connection that is already waiting.
            bool last = stopping.load();
            // select changes the set, so it is filled anew in each round. Winsock ignores the
            // first argument of select.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(s, &set);
            // 20 ms at a time, which limits how long the destructor waits when no client ever
            // came; the last look does not wait at all.
            timeval wait = {0, last ? 0 : 20000};
            if (select(0, &set, nullptr, nullptr, &wait) > 0) {
                SOCKET connection = accept(s, nullptr, nullptr);
                if (connection == INVALID_SOCKET)
                    return;
                script(uintptr_t(connection));
                shutdown(connection, SD_BOTH);
                closesocket(connection);
                return;
            }
            if (last)
                return;
        }
    });
}

TestPeer::~TestPeer()
{
    // The worker uses the listener, so it is closed only after the join. A script that still
    // blocks on its connection holds the destructor up.
    stopping = true;
    worker.join();
    closesocket(SOCKET(listener));
}

void TestPeer::sendAll(uintptr_t connection, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from there. An error ends it
        // without a report.
        int sent = send(SOCKET(connection), bytes.data() + done, int(bytes.size() - done), 0);
        if (sent <= 0)
            return;
        done += size_t(sent);
    }
}

std::string TestPeer::receive(uintptr_t connection, int count)
{
    std::string bytes;
    char buffer[4096];
    while (count < 0 || int(bytes.size()) < count) {
        int want = sizeof(buffer);
        // Never asks for more than is left: for a count of 5000 the first read takes at most 4096
        // bytes. Later bytes stay in the socket for the next call.
        if (count >= 0 && count - int(bytes.size()) < want)
            want = count - int(bytes.size());
        int got = recv(SOCKET(connection), buffer, want, 0);
        if (got <= 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    return bytes;
}

void TestPeer::waitForClose(uintptr_t connection)
{
    char buffer[256];
    while (recv(SOCKET(connection), buffer, sizeof(buffer), 0) > 0) {
    }
}

// Takes a port the system just gave out and closes it. Nothing reserves it afterwards, so use it
// soon.
uint16_t closedPort()
{
    uint16_t port = 0;
    SOCKET s = listenOnLoopback(port);
    closesocket(s);
    return port;
}
