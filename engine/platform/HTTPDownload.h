// A download on a worker thread of its own: one GET per start, the body handed to the
// derived class's onDownloaded on the worker. The owner's thread polls isRunning and
// getProgress and may call abort.
#pragma once

#include "core/Thread.h"
#include "platform/HTTPClient.h"

#include <atomic>

namespace Network
{
    class HTTPDownload : public Thread::Method, public HTTPClient
    {
    public:
        HTTPDownload(const String& host, uint16_t port);
        // Stops a running download (see stop). A derived class whose onDownloaded uses its
        // own fields calls stop in its destructor, before those fields go.
        ~HTTPDownload() override;

        // The request path (path and query) of the next start.
        void setPath(const String& path);
        // 0 while a download runs, or when no worker could be made; else starts one GET on a
        // new worker and gives 1.
        int start();
        // True while the worker runs.
        bool isRunning();

        // On the worker: when prepare answers true, get(path) from progress 0; then, unless
        // the download is being stopped, onDownloaded with the body (null on failure). The
        // body is destroyed afterwards. Gives 0, so the worker ends after one request.
        int run(Thread* thread, int parameter) override;
        // Called on the worker before the request; false skips it (onDownloaded gets null).
        virtual bool prepare();
        // Receives the body on the worker; the file lives only during the call.
        virtual void onDownloaded(FileArray* result) = 0;

    protected:
        // Ends a running download: onDownloaded is no longer called, the connection is shut
        // (which ends a read that waits for the server), and the worker is joined.
        void stop();

    private:
        Thread thread;
        FileArray* result;
        String path;
        std::atomic<int> stopping;
        std::atomic<unsigned long> workerThreadId;
    };
}
