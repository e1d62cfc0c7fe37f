// The download worker: one GET per start, the body to the derived class's handler.
#include "platform/HTTPDownload.h"

#include "core/CrashTrace.h"
#include "core/FileArray.h"

#include <windows.h>

TRACE_FILE(L"platform/HTTPDownload.cpp");

namespace Network
{
    HTTPDownload::HTTPDownload(const String& host, uint16_t port)
        : HTTPClient(host, port), thread(static_cast<Thread::Method*>(this), 0), result(nullptr),
          stopping(0), workerThreadId(0)
    {
    }

    HTTPDownload::~HTTPDownload()
    {
        stop();
    }

    void HTTPDownload::setPath(const String& newPath)
    {
        path = newPath;
    }

    int HTTPDownload::start()
    {
        if (thread.hasHandle())
            return 0;
        stopping.store(0);
        return thread.start(0) ? 1 : 0;
    }

    bool HTTPDownload::isRunning()
    {
        return thread.hasHandle();
    }

    void HTTPDownload::stop()
    {
        if (!thread.hasHandle())
            return;
        stopping.store(1);
        // A handler that ends its own download cannot wait for itself.
        if (workerThreadId.load() == GetCurrentThreadId())
            return;
        // Aborted again until the worker ends: a close between two exchanges clears the
        // flag.
        do
            abort();
        while (!thread.stop(true, 50));
    }

    bool HTTPDownload::prepare()
    {
        return true;
    }

    int HTTPDownload::run(Thread*, int)
    {
        TRACE_HERE();
        workerThreadId.store(GetCurrentThreadId());
        if (prepare()) {
            String location;
            // Each run reports its own transfer from 0.
            setProgress(0.0f);
            result = get(path, location);
        }
        if (stopping.load() == 0)
            onDownloaded(result);
        if (result) {
            result->close();
            delete result;
            result = nullptr;
        }
        workerThreadId.store(0);
        return 0;
    }
}
