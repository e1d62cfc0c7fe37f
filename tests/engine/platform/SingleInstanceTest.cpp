// One running instance: a second process finds the first one's mutex; probing leaves
// nothing behind.
#include "platform/SingleInstance.h"

#include "ChildProcess.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

// The values stay clear of 0 and 1, which a googletest program returns for success and failure. A
// child that skipped its test or failed is thus not taken for an answer.
const int childSawOtherInstance = 3;
const int childIsOnlyInstance = 4;

// Asks a second process of this program whether it may start.
int secondStart()
{
    // The filter limits the child to its one test, and the second text is the role that test
    // expects from childRole.
    return runChild(L"SingleInstanceChild.*", L"single-instance");
}

} // namespace

// Played only by the child process: its exit code tells what acquire answered.
TEST(SingleInstanceChild, ReportsWhetherAnotherInstanceRuns)
{
    const wchar_t* role = childRole();
    if (!role || wcscmp(role, L"single-instance") != 0)
        GTEST_SKIP() << "runs only as the child of the single-instance tests";
    SingleInstance single;
    // exit ends the process with this code before googletest can return its own. Locals are not
    // destroyed by exit, so a mutex held here goes when the process ends.
    exit(single.acquire() ? childSawOtherInstance : childIsOnlyInstance);
}

TEST(SingleInstance, SecondProcessSeesFirstAndStartsAfterItClosed)
{
    SingleInstance first;
    // Mind the sense of the answer: true means that another instance is running, false that this
    // one may start.
    ASSERT_FALSE(first.acquire());
    EXPECT_NE(first.mutex, HANDLE(0));
    EXPECT_EQ(secondStart(), childSawOtherInstance);

    first.close();
    EXPECT_EQ(first.mutex, HANDLE(0));
    EXPECT_EQ(secondStart(), childIsOnlyInstance);
}

TEST(SingleInstance, MutexIsNamedAfterTheProgramFileNotItsPath)
{
    SingleInstance single;
    ASSERT_FALSE(single.acquire());
    // Only the file name is passed, without a folder, so a copy started from another folder counts
    // as the same program.
    EXPECT_TRUE(SingleInstance::isPresent(String(L"engine_platform_tests.exe")));
    single.close();
    EXPECT_FALSE(SingleInstance::isPresent(String(L"engine_platform_tests.exe")));
}

TEST(SingleInstance, SecondAcquireInTheSameObjectKeepsTheMutex)
{
    SingleInstance single;
    ASSERT_FALSE(single.acquire());
    HANDLE held = single.mutex;
    // The object already holds the mutex and must not mistake it for another instance's.
    EXPECT_FALSE(single.acquire());
    EXPECT_EQ(single.mutex, held);
    EXPECT_TRUE(SingleInstance::isPresent(String(L"engine_platform_tests.exe")));
}

TEST(SingleInstance, SecondObjectInTheSameProcessSeesTheFirst)
{
    SingleInstance first;
    SingleInstance second;
    ASSERT_FALSE(first.acquire());
    EXPECT_TRUE(second.acquire());
    // The loser keeps no handle. Holding one would keep the mutex alive after the first instance
    // had closed.
    EXPECT_EQ(second.mutex, HANDLE(0));
}

TEST(SingleInstance, ProbeFindsOnlyExistingMutexesAndLeavesNoneBehind)
{
    String name(L"QuorvelSetupProbeTest");
    EXPECT_FALSE(SingleInstance::isPresent(name));
    // The probe's own mutex is gone again.
    EXPECT_FALSE(SingleInstance::isPresent(name));

    // A mutex created by someone else is found too, and it lives exactly as long as a handle to it
    // is open.
    HANDLE setup = CreateMutexW(nullptr, FALSE, name.getText());
    ASSERT_NE(setup, HANDLE(0));
    EXPECT_TRUE(SingleInstance::isPresent(name));
    CloseHandle(setup);
    EXPECT_FALSE(SingleInstance::isPresent(name));
}

TEST(SingleInstance, DestructorReleasesTheMutex)
{
    {
        SingleInstance single;
        ASSERT_FALSE(single.acquire());
    }
    EXPECT_FALSE(SingleInstance::isPresent(String(L"engine_platform_tests.exe")));
}
