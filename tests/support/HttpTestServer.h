// A test program's own HTTP test server (tools/servers/http_server.py) on a free port: replies
// from a table the test writes, every request in a log. The service settings point
// "HttpPort" and the hosts at it while it lives; the destructor stops it by its process id.
// An owner connection held open by this object ends the server also when the test program
// dies without running the destructor.
#pragma once

#include "NetworkTestSupport.h"

#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class HttpTestServer
{
public:
    // Starts the instance; extraSettings are further "Key = Value\r\n" lines of the
    // service settings file. isRunning tells whether it came up.
    explicit HttpTestServer(const std::string& extraSettings = std::string());
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool isRunning() const { return port != 0; }
    uint16_t getPort() const { return port; }

    // Adds a table line "target action arguments" (see http_server.py); the server reads
    // the table for each request.
    void addRule(const std::string& line);
    // target answers 200 with body.
    void reply(const std::string& target, const std::string& body);
    // A file beside the table, for the rules that name one.
    void writeFile(const std::string& name, const std::string& body);
    // Empties the table.
    void clearTable();

    // The requests so far, "METHOD TARGET HOST" each, in order.
    std::vector<std::string> requests() const;
    void clearLog();

private:
    void writeTable();

    std::string folder;
    std::wstring windowsFolder;
    std::vector<std::string> rules;
    int files;
    uint16_t port;
    std::string pid;
    uintptr_t owner;
    std::unique_ptr<ScopedServiceSettings> settings;
};
