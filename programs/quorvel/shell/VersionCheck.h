// The request for the available version on a worker of its own: the main thread starts it
// and takes the answer at a later frame, so a slow or silent server never holds a frame.
#pragma once

#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <atomic>

class VersionCheck : public Network::HTTPDownload
{
public:
    VersionCheck();
    ~VersionCheck() override;

    // Starts the request of path on host (port: the service setting "HttpPort", else 80).
    // False while one runs or when no worker could be made.
    bool begin(const String& host, const String& path);
    // True once for each finished request, its worker ended: reply receives the body as text
    // (empty for a failed request).
    bool takeReply(String& reply);
    // Ends a running request at once and joins its worker; its answer is dropped.
    void cancel();

    void onDownloaded(FileArray* result) override;

private:
    String answer;
    std::atomic<int> finished;
};
