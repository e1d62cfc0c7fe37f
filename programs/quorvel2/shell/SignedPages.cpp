// The signed pages' worker.
#include "shell/SignedPages.h"

#include "shell/Quorvel.h"

#include "core/CrashTrace.h"
#include "platform/HTTPDownload.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"

#include <atomic>

// Keeps one reusable download worker whose prepare step builds the signed address off the main
// thread, opens it in the browser and then declines the download.
TRACE_FILE(L"shell/SignedPages.cpp");

namespace SignedPages {

namespace {

// Accepts 1 to 65535; a setting of 0 or 70000 falls back to the default port.
uint16_t httpPort()
{
    const int32_t port = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    return port > 0 && port <= 0xFFFF ? uint16_t(port) : Network::HTTPClient::defaultPort;
}

// Its client fetches "/ip.php", so that a stop ends a fetch that waits.
class Opener : public Network::HTTPDownload
{
public:
    Opener() : Network::HTTPDownload(ProgramHost::webHost(), httpPort()), page(suggestion), cancelled(0) {}
    ~Opener() override
    {
        // Set before the stop, so that a fetch cut short by it does not still open a page.
        cancelled.store(1);
        stop();
    }

    void open(Page which)
    {
        // The page is changed only while no worker runs, so prepare can read it without a lock.
        if (isRunning())
            return;
        page = which;
        // Host and port are read anew because the object is reused between requests.
        setHost(ProgramHost::webHost());
        port = httpPort();
        start();
    }

    bool prepare() override
    {
        TRACE_HERE();
        if (!quorvel)
            return false;
        const String address = page == suggestion ? quorvel->suggestionPage(this) : quorvel->errorReportPage(this);
        if (!cancelled.load())
            WinShell::openWebAddress(address.getText());
        // Nothing to download: the page opens in the browser.
        return false;
    }
    void onDownloaded(FileArray*) override {}

private:
    Page page;
    std::atomic<int> cancelled;
};

Opener* opener = nullptr;

} // namespace

void open(Page page)
{
    if (!opener)
        opener = new Opener();
    opener->open(page);
}

void release()
{
    delete opener;
    opener = nullptr;
}

bool isBusy()
{
    return opener && opener->isRunning();
}

} // namespace SignedPages
