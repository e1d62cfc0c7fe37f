// Test helpers for the network clients: the local servers' settings from the environment
// (exported by tools/lib/servers.sh), a loopback peer for the socket layer, the byte pattern
// of the test HTTP server, files, and a scoped service-settings file.
#pragma once

#include <atomic>
#include <functional>
#include <stdint.h>
#include <string>
#include <thread>
#include <vector>

class String;

// The variable's value; empty when it is not set.
std::string environment(const char* name);
// The variable as a port; 0 when it is not set or not a port.
uint16_t environmentPort(const char* name);
// A Unix path of the environment as a Windows path on Wine's Z: drive; empty when unset.
std::wstring environmentPath(const char* name);

// Skips the test when the variable is missing (the exe was run outside tools/test).
#define REQUIRE_ENV(name)                                                                       \
    do {                                                                                        \
        if (environment(name).empty())                                                          \
            GTEST_SKIP() << name << " is not set: the local servers run only under tools/test " \
                         << "(or start them with tools/lib/servers.sh)";                       \
    } while (0)

// The test HTTP server's pattern: byte i is (i * 7 + 3) & 255.
std::vector<uint8_t> pattern(size_t count);

std::vector<uint8_t> readFileBytes(const std::wstring& path);
bool writeFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
// A fresh name under the temporary folder.
std::wstring temporaryPath(const wchar_t* stem);
// Milliseconds of a monotonic clock.
uint64_t nowMs();
// Polls condition every 10 ms for at most milliseconds; its last answer.
bool waitFor(const std::function<bool()>& condition, unsigned milliseconds);

// Writes a Services.txt with the given lines (UTF-8, CR LF) and reads it; the destructor
// removes it and goes back to the built-in defaults.
class ScopedServiceSettings
{
public:
    explicit ScopedServiceSettings(const std::string& lines);
    ~ScopedServiceSettings();
    ScopedServiceSettings(const ScopedServiceSettings&) = delete;
    ScopedServiceSettings& operator=(const ScopedServiceSettings&) = delete;

private:
    std::wstring path;
};

// A loopback peer: listens on 127.0.0.1 at a free port and runs script on its own thread
// with the first connection (a Winsock SOCKET as uintptr_t). The destructor joins it,
// after running the script for a connection made before.
class TestPeer
{
public:
    explicit TestPeer(std::function<void(uintptr_t connection)> script);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    uint16_t getPort() const { return port; }

    // Script helpers.
    static void sendAll(uintptr_t connection, const std::string& bytes);
    // Everything until the other side closes (or count bytes when count >= 0).
    static std::string receive(uintptr_t connection, int count = -1);
    // Blocks until the other side closes or resets.
    static void waitForClose(uintptr_t connection);

private:
    uintptr_t listener;
    uint16_t port;
    std::atomic<bool> stopping;
    std::thread worker;
};

// A port on which nothing listens.
uint16_t closedPort();
