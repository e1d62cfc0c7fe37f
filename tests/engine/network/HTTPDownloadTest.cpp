// Downloads on their worker against the local test server: handler, progress, abort, stop.
#include "NetworkTestSupport.h"

#include "core/FileArray.h"
#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>

namespace
{
    // Runs HTTPDownload on its worker and checks what reaches the handler, how progress moves and
    // how a run ends early. RecordingDownload copies the body and notes the handler's thread; the
    // tests start it, poll until isRunning is false and then read those fields. Failures and
    // aborts still reach the handler, with null, while destroying a running download does not call
    // it. The destructors of the derived classes call stop, since the worker uses their handler
    // and members, which are gone once a base destructor runs.
    class RecordingDownload : public Network::HTTPDownload
    {
    public:
        RecordingDownload(uint16_t port, const wchar_t* path)
            : HTTPDownload(String(L"127.0.0.1"), port)
        {
            setPath(String(path));
        }
        ~RecordingDownload() override { stop(); }

        // Runs on the worker. The bytes are copied out, and result is neither closed nor deleted
        // here, unlike an array returned by HTTPClient::get.
        void onDownloaded(FileArray* result) override
        {
            std::lock_guard<std::mutex> guard(lock);
            received = result != nullptr;
            body.clear();
            if (result)
                body.assign(result->data(), result->data() + result->size());
            handlerThread = GetCurrentThreadId();
            // Raised last, so a count that has gone up means that the other fields are filled.
            ++calls;
        }

        std::mutex lock;
        std::vector<uint8_t> body;
        bool received = false;
        std::atomic<int> calls{0};
        DWORD handlerThread = 0;
    };

    class HTTPDownloadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            REQUIRE_ENV("QUORVEL_HTTP_PORT");
            port = environmentPort("QUORVEL_HTTP_PORT");
        }

        uint16_t port = 0;
    };
}

TEST_F(HTTPDownloadTest, ALargeBodyArrivesWholeOnTheWorkerWithProgressReachingOne)
{
    // 8 << 20 is 8388608 bytes, large enough for the loop below to have a chance of seeing
    // progress on its way.
    const size_t size = 8 << 20;
    RecordingDownload download(port, (L"/bytes/" + std::to_wstring(size)).c_str());
    ASSERT_EQ(download.start(), 1);
    float last = 0.0f;
    bool monotonic = true;
    bool inRange = true;
    while (download.isRunning()) {
        float now = download.getProgress();
        // Progress may stand still between two samples but must not fall.
        monotonic = monotonic && now >= last;
        inRange = inRange && now >= 0.0f && now <= 1.0f;
        last = now;
        Sleep(1);
    }
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(inRange);
    EXPECT_FLOAT_EQ(download.getProgress(), 1.0f);
    EXPECT_EQ(download.calls.load(), 1);
    EXPECT_TRUE(download.received);
    // The handler ran on a thread other than the one that called start.
    EXPECT_NE(download.handlerThread, GetCurrentThreadId());
    EXPECT_TRUE(download.body == pattern(size));
}

TEST_F(HTTPDownloadTest, FailuresAndRedirectsHandNullToTheHandler)
{
    for (const wchar_t* path : {L"/status/404", L"/redirect", L"/short"}) {
        RecordingDownload download(port, path);
        ASSERT_EQ(download.start(), 1);
        ASSERT_TRUE(waitFor([&]() { return !download.isRunning(); }, 10000)) << path;
        // The handler is called once even when there is no body, so a caller waiting for it learns
        // of the failure.
        EXPECT_EQ(download.calls.load(), 1) << path;
        EXPECT_FALSE(download.received) << path;
    }
}

TEST_F(HTTPDownloadTest, StartWhileRunningStartsNothingAndARunCanFollowAnother)
{
    // At the server's pace of about 20 KB a second this body takes around a second, so the second
    // start meets a run in progress.
    RecordingDownload download(port, L"/slow/20000");
    ASSERT_EQ(download.start(), 1);
    EXPECT_EQ(download.start(), 0);
    ASSERT_TRUE(waitFor([&]() { return !download.isRunning(); }, 20000));
    EXPECT_EQ(download.calls.load(), 1);
    EXPECT_TRUE(download.body == pattern(20000));

    // The same object runs again with a new path; its progress starts over.
    download.setPath(String(L"/hello.txt"));
    ASSERT_EQ(download.start(), 1);
    ASSERT_TRUE(waitFor([&]() { return !download.isRunning(); }, 10000));
    // The count covers both runs, one call for each.
    EXPECT_EQ(download.calls.load(), 2);
    std::string text(download.body.begin(), download.body.end());
    EXPECT_EQ(text, "Hello from the test server.\n");
}

TEST_F(HTTPDownloadTest, AbortStopsASlowDownload)
{
    // 2 MB at 20 KB a second would take 100 s.
    RecordingDownload download(port, L"/slow/2000000");
    ASSERT_EQ(download.start(), 1);
    // Waits for the first bytes, so the abort hits a transfer in progress and not the connection
    // phase.
    ASSERT_TRUE(waitFor([&]() { return download.getProgress() > 0.0f; }, 10000));
    uint64_t start = nowMs();
    download.abort();
    EXPECT_TRUE(waitFor([&]() { return !download.isRunning(); }, 5000));
    EXPECT_LT(nowMs() - start, 5000u);
    // An aborted run still calls the handler, with null in place of the part that had arrived.
    EXPECT_EQ(download.calls.load(), 1);
    EXPECT_FALSE(download.received);
    EXPECT_LT(download.getProgress(), 1.0f);
}

TEST_F(HTTPDownloadTest, AbortEndsADownloadWhoseServerWentSilent)
{
    RecordingDownload download(port, L"/stall");
    ASSERT_EQ(download.start(), 1);
    // Gives the run time to connect and start waiting for data, so the abort has to break a read
    // that receives nothing.
    Sleep(500);
    ASSERT_TRUE(download.isRunning());
    download.abort();
    EXPECT_TRUE(waitFor([&]() { return !download.isRunning(); }, 5000));
    EXPECT_FALSE(download.received);
}

TEST_F(HTTPDownloadTest, TheReadTimeOutEndsADownloadWhoseServerWentSilent)
{
    // Set before start, so that the run reads under this limit of 500 ms. No abort is called: the
    // time-out alone has to end the run.
    ScopedServiceSettings settings("SocketReadTimeout = 500\r\n");
    RecordingDownload download(port, L"/stall");
    uint64_t start = nowMs();
    ASSERT_EQ(download.start(), 1);
    EXPECT_TRUE(waitFor([&]() { return !download.isRunning(); }, 10000));
    // The bound is far above the time-out, which leaves room for a slow machine.
    EXPECT_LT(nowMs() - start, 10000u);
    EXPECT_EQ(download.calls.load(), 1);
    EXPECT_FALSE(download.received);
}

TEST_F(HTTPDownloadTest, DestroyingARunningDownloadStopsItWithoutCallingTheHandler)
{
    class CountingDownload : public Network::HTTPDownload
    {
    public:
        CountingDownload(uint16_t port, std::atomic<int>& calls)
            : HTTPDownload(String(L"127.0.0.1"), port), calls(calls)
        {
            setPath(String(L"/stall"));
        }
        ~CountingDownload() override { stop(); }
        void onDownloaded(FileArray*) override { ++calls; }

        // A reference to a counter outside the object, because the count is read after the
        // download has been destroyed.
        std::atomic<int>& calls;
    };

    std::atomic<int> calls(0);
    uint64_t start = nowMs();
    {
        CountingDownload download(port, calls);
        ASSERT_EQ(download.start(), 1);
        // Lets the run reach the silent server, so the destructor at the end of this block stops a
        // worker that is waiting.
        Sleep(300);
    }
    // Covers the destructor too: stop has to break the wait rather than sit it out.
    EXPECT_LT(nowMs() - start, 5000u);
    EXPECT_EQ(calls.load(), 0);
}
