// The FTP worker: login, the derived class's transfer, quit.
#include "platform/FTPClientModeless.h"

#include "core/CrashTrace.h"

#include <windows.h>

// Runs one whole FTP session on a worker thread: start stores the account and launches run, which
// logs in, calls transfer and quits, while the owner's thread polls or calls stop.
TRACE_FILE(L"platform/FTPClientModeless.cpp");

namespace Network
{
    FTPClientModeless::FTPClientModeless(const String& host, uint16_t port)
        : FTPClient(host, port), thread(static_cast<Thread::Method*>(this), 0), workerThreadId(0)
    {
    }

    FTPClientModeless::~FTPClientModeless()
    {
        stop();
    }

    int FTPClientModeless::start(const String& newUser, const String& newPassword)
    {
        // Checked before the fields are written, since a running worker reads them.
        if (thread.hasHandle())
            return 0;
        user = newUser;
        password = newPassword;
        return thread.start(0) ? 1 : 0;
    }

    bool FTPClientModeless::isRunning()
    {
        return thread.hasHandle();
    }

    float FTPClientModeless::getProgress()
    {
        return dataSocket.getProgress();
    }

    void FTPClientModeless::stop()
    {
        // On the worker itself stop must return, as it would otherwise wait for its own end.
        if (!thread.hasHandle() || workerThreadId.load() == GetCurrentThreadId())
            return;
        // Aborted again until the worker ends: a close between two exchanges clears the
        // flag.
        do {
            // The worker may be blocked on either socket, so both are aborted.
            abort();
            dataSocket.abort();
        } while (!thread.stop(true, 50));
    }

    int FTPClientModeless::run(Thread*, int)
    {
        TRACE_HERE();
        workerThreadId.store(GetCurrentThreadId());
        if (login(user, password)) {
            transfer();
            quit();
        }
        password = String();
        workerThreadId.store(0);
        return 0;
    }
}
