// An FTP client that runs login, the derived class's transfer and quit on a worker thread
// of its own; the upload dialogs poll isRunning and the data socket's progress, and cancel
// with abort.
#pragma once

#include "core/Thread.h"
#include "platform/FTPClient.h"

#include <atomic>

namespace Network
{
    class FTPClientModeless : public FTPClient, public Thread::Method
    {
    public:
        FTPClientModeless(const String& host, uint16_t port);
        // Stops a running worker (see stop). A derived class whose transfer uses its own
        // fields calls stop in its destructor, before those fields go.
        ~FTPClientModeless() override;

        // 0 while the worker runs, or when none could be made; else keeps user and password
        // for the run, starts the worker and gives 1.
        int start(const String& user, const String& password);
        // True while the worker runs.
        bool isRunning();
        // The data socket's progress, so that the dialogs see the upload.
        float getProgress() override;

        // On the worker: login; when it succeeded, transfer, then quit. The password is
        // forgotten afterwards. Gives 0, so the worker ends after one run.
        int run(Thread* thread, int parameter) override;
        // The derived class's uploads (store, storeFiles), on the worker after the login.
        virtual void transfer() = 0;

    protected:
        // Ends a running worker: the control connection is aborted (its next reply reads
        // as Socket::abortedLine, so a list store ends after the file in transfer), the
        // data connection too, and the worker is joined.
        void stop();

    private:
        Thread thread;
        String user;
        String password;
        std::atomic<unsigned long> workerThreadId;
    };
}
