// The version request on its worker.
#include "shell/VersionCheck.h"

#include "core/FileArray.h"
#include "platform/ServiceSettings.h"

// Passes one downloaded text from the worker to the main thread: onDownloaded stores the body
// before it raises finished, and takeReply reads it only with the flag up and the worker ended, so
// answer needs no lock.
VersionCheck::VersionCheck() : Network::HTTPDownload(String(), defaultPort), finished(0) {}

VersionCheck::~VersionCheck()
{
    stop();
}

bool VersionCheck::begin(const String& newHost, const String& path)
{
    if (isRunning())
        return false;
    int32_t newPort = ServiceSettings::getInt(L"HttpPort", defaultPort);
    // A setting outside 1 to 65535 falls back to the default, so the cast below cannot wrap: 65616
    // would otherwise become 80.
    if (newPort <= 0 || newPort > 0xFFFF)
        newPort = defaultPort;
    setHost(newHost);
    port = uint16_t(newPort);
    setPath(path);
    answer = String();
    finished.store(0);
    return start() != 0;
}

bool VersionCheck::takeReply(String& reply)
{
    if (!finished.load() || isRunning())
        return false;
    finished.store(0);
    reply = answer;
    answer = String();
    return true;
}

void VersionCheck::cancel()
{
    stop();
    finished.store(0);
    answer = String();
}

void VersionCheck::onDownloaded(FileArray* result)
{
    String text;
    if (result)
        text.loadFromFileArray(*result);
    answer = text;
    finished.store(1);
}
