// A test program's own HTTP test server, started as a native process through Wine.
#include <winsock2.h>

#include "HttpTestServer.h"

#include "ScenarioSession.h"

#include <windows.h>

namespace
{
    // A missing or unreadable file gives an empty string, which lets the constructor poll for the
    // port file and lets requests() run before any log exists.
    std::string readText(const std::wstring& path)
    {
        const std::vector<uint8_t> bytes = readFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Widens byte by byte without a code page, so the text must be plain ASCII.
    std::wstring widened(const std::string& text)
    {
        return std::wstring(text.begin(), text.end());
    }
}

// Each step returns early when it fails, and port is set only after the owner connection has sent
// its request, so isRunning() stays false after a partial start. The destructor then cleans up
// whatever was reached.
HttpTestServer::HttpTestServer(const std::string& extraSettings) : files(0), port(0), owner(uintptr_t(INVALID_SOCKET))
{
    static int instances = 0;
    // The process id separates test programs running side by side, the counter separates several
    // servers within one program.
    folder = unixBuildDir() + "/http-test-server-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++instances);
    // The same folder seen through Wine's Z: drive: native commands take folder, Win32 calls take
    // windowsFolder.
    windowsFolder = L"Z:" + widened(folder) + L"\\";
    if (!runNative("rm -rf '" + folder + "' && mkdir -p '" + folder + "'", 30000))
        return;
    // Puts an empty table in place before the server is started with its path.
    writeTable();
    // Drops the two-character drive prefix, so "Z:/src" becomes "/src", the form a native process
    // needs.
    const std::string server = std::string(QUORVEL_SOURCE_DIR).substr(2) + "/tools/servers/http_server.py";
    // The server ends with this process's owner connection, or after the longest a test
    // program may run.
    const std::string line = "/bin/sh -c \"exec /usr/bin/python3 '" + server + "' --table '" + folder +
                             "/table.txt' --log '" + folder + "/requests.log' --port-file '" + folder +
                             "/port' --pid-file '" + folder + "/pid' --owned --lifetime 900 >'" + folder +
                             "/server.log' 2>&1\"";
    if (!startNative(line))
        return;
    if (!waitFor([&] { return !readText(windowsFolder + L"port").empty(); }, 10000))
        return;
    // Read before the port is checked, so the destructor can still stop the process when a later
    // step fails.
    pid = readText(windowsFolder + L"pid");
    const int number = atoi(readText(windowsFolder + L"port").c_str());
    if (number <= 0 || number > 65535)
        return;
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return;
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char request[] = "GET /.owner HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The length less one leaves out the terminating null. A failure must release the socket and
    // Winsock here, because owner is still INVALID_SOCKET and the destructor would skip both.
    if (connection == INVALID_SOCKET ||
        connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(connection, request, int(sizeof request - 1), 0) != int(sizeof request - 1)) {
        if (connection != INVALID_SOCKET)
            closesocket(connection);
        WSACleanup();
        return;
    }
    owner = uintptr_t(connection);
    port = uint16_t(number);
    settings.reset(new ScopedServiceSettings("HttpPort = " + std::to_string(port) +
                                             "\r\nWebHost = 127.0.0.1\r\nWeatherHost = 127.0.0.1\r\n" +
                                             extraSettings));
}

HttpTestServer::~HttpTestServer()
{
    // The settings go first, so they no longer point at the server when it stops.
    settings.reset();
    if (owner != uintptr_t(INVALID_SOCKET)) {
        closesocket(SOCKET(owner));
        WSACleanup();
    }
    // Only a text made of digits reaches the shell. The trailing "true" makes the command succeed
    // even if the process has already ended.
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos)
        runNative("kill " + pid + " 2>/dev/null; true", 10000);
    runNative("rm -rf '" + folder + "'", 30000);
}

void HttpTestServer::addRule(const std::string& line)
{
    rules.push_back(line);
    writeTable();
}

void HttpTestServer::reply(const std::string& target, const std::string& body)
{
    // A new name for each reply ("reply-1", "reply-2") keeps the bodies of earlier rules intact.
    // The file is written before its rule, so the table does not name a file that is still to
    // come.
    const std::string name = "reply-" + std::to_string(++files);
    writeFile(name, body);
    addRule(target + " file " + name);
}

void HttpTestServer::writeFile(const std::string& name, const std::string& body)
{
    writeFileBytes(windowsFolder + widened(name), std::vector<uint8_t>(body.begin(), body.end()));
}

void HttpTestServer::clearTable()
{
    rules.clear();
    writeTable();
}

void HttpTestServer::writeTable()
{
    std::string text;
    for (const std::string& rule : rules)
        text += rule + "\n";
    // Whole or not at all: the server may read it at any moment.
    const std::wstring part = windowsFolder + L"table.part";
    writeFileBytes(part, std::vector<uint8_t>(text.begin(), text.end()));
    MoveFileExW(part.c_str(), (windowsFolder + L"table.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::vector<std::string> HttpTestServer::requests() const
{
    std::vector<std::string> lines;
    const std::string text = readText(windowsFolder + L"requests.log");
    size_t start = 0;
    // A last line without a line feed is taken up to the end of the text; start then passes the
    // size and the loop ends.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void HttpTestServer::clearLog()
{
    DeleteFileW((windowsFolder + L"requests.log").c_str());
}
