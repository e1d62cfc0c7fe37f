// The job list: order, hand-over while the worker runs, removal and stops between jobs, with
// jobs that wait on events the test sets.
#include "interface/TCList.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex logLock;
std::vector<int> ranJobs;

// Waits for its gate (when it has one), then records its number.
class GatedJob : public TCList::Function
{
public:
    explicit GatedJob(int number, bool gated = false)
        : number(number), gate(gated ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr),
          started(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~GatedJob()
    {
        if (gate)
            CloseHandle(gate);
        CloseHandle(started);
    }
    void run() override
    {
        SetEvent(started);
        if (gate)
            WaitForSingleObject(gate, 10000);
        std::lock_guard<std::mutex> hold(logLock);
        ranJobs.push_back(number);
    }
    void open() { SetEvent(gate); }
    bool waitStarted() { return WaitForSingleObject(started, 10000) == WAIT_OBJECT_0; }

    int number;
    HANDLE gate;
    HANDLE started;
};

std::vector<int> ran()
{
    std::lock_guard<std::mutex> hold(logLock);
    return ranJobs;
}

void waitIdle(TCList& list)
{
    for (int i = 0; i < 2000 && list.isRunning(); i++)
        Sleep(5);
}

class JobList : public ::testing::Test
{
protected:
    void SetUp() override { ranJobs.clear(); }
    void TearDown() override { list.clear(); }
    TCList list{-1};
};

} // namespace

TEST_F(JobList, RunsJobsInOrderWithFreshIdentifiers)
{
    GatedJob one(1), two(2), three(3);
    EXPECT_EQ(list.add(&one), 1);
    EXPECT_EQ(list.add(&two), 2);
    list.remove(2);
    EXPECT_EQ(list.add(&two), 3);  // never reused
    EXPECT_EQ(list.add(&three), 4);
    EXPECT_EQ(list.add(nullptr), 0);
    list.flush();
    waitIdle(list);
    EXPECT_EQ(ran(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.activeCount(), 0);
}

TEST_F(JobList, FlushWhileRunningKeepsNewJobsPending)
{
    GatedJob first(1, true), second(2);
    list.add(&first);
    list.flush();
    ASSERT_TRUE(first.waitStarted());
    list.add(&second);
    list.flush();
    EXPECT_EQ(list.pendingCount(), 1);
    first.open();
    waitIdle(list);
    EXPECT_EQ(ran(), (std::vector<int>{1}));
    list.flush();
    waitIdle(list);
    EXPECT_EQ(ran(), (std::vector<int>{1, 2}));
}

TEST_F(JobList, RemovingAFinishedJobStillJoinsTheWorker)
{
    GatedJob first(1), second(2, true), third(3);
    const int id = list.add(&first);
    list.add(&second);
    list.add(&third);
    list.flush();
    ASSERT_TRUE(second.waitStarted());
    // The stop is asked while the second job waits; it ends after that job.
    std::thread opener([&] { Sleep(50); second.open(); });
    list.remove(id);  // already ran: nothing removed, but the worker is stopped between jobs
    opener.join();
    EXPECT_FALSE(list.isRunning());
    EXPECT_EQ(ran(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.activeCount(), 1);
    list.remove(0);  // no stop, nothing removed
    EXPECT_EQ(list.activeCount(), 1);
}

TEST_F(JobList, AStopBetweenJobsResumesOlderEntriesFirst)
{
    GatedJob first(1, true), second(2), third(3), newer(4);
    list.add(&first);
    list.add(&second);
    list.add(&third);
    list.flush();
    ASSERT_TRUE(first.waitStarted());
    std::thread opener([&] { Sleep(50); first.open(); });
    list.remove(3);  // stops after the first job; the second stays active
    opener.join();
    EXPECT_EQ(ran(), (std::vector<int>{1}));
    list.add(&newer);
    list.flush();
    waitIdle(list);
    EXPECT_EQ(ran(), (std::vector<int>{1, 2, 4}));
}

TEST_F(JobList, DeletingTheListWaitsForTheRunningJobAndStopsThere)
{
    GatedJob first(1, true), second(2);
    TCList* doomed = new TCList(0);
    doomed->add(&first);
    doomed->add(&second);
    doomed->flush();
    ASSERT_TRUE(first.waitStarted());
    std::thread opener([&] { Sleep(50); first.open(); });
    // The worker still reads its entries: the list goes only after the running job.
    delete doomed;
    opener.join();
    EXPECT_EQ(ran(), (std::vector<int>{1}));
}
