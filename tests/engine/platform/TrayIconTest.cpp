// The notification-area icon: the version-2 record handed to the shell, the retries of
// the add, adding, changing and removing an icon with the shell, and the button search
// where the shell has no notification-area toolbar.
#include "platform/SystemTray.h"

#include "core/String.h"
#include "IsolatedDesktop.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

// Answers the shell call: fails the first failures calls, then succeeds.
struct FakeShell
{
    static int calls;
    static int failures;
    static std::vector<DWORD> messages;
    static NOTIFYICONDATAW lastRecord;
    // Has the signature of Shell_NotifyIconW, so it can be put into the notifyIcon hook. The state
    // is static because a function pointer carries no object.
    static BOOL WINAPI notify(DWORD message, PNOTIFYICONDATAW data)
    {
        ++calls;
        messages.push_back(message);
        // The record is copied, so the tests can look at it after the call has returned.
        lastRecord = *data;
        // The call is counted first: with failures at 2, calls 1 and 2 fail and call 3 succeeds.
        return calls > failures;
    }
};
int FakeShell::calls = 0;
int FakeShell::failures = 0;
std::vector<DWORD> FakeShell::messages;
NOTIFYICONDATAW FakeShell::lastRecord;

class TrayWithFakeShell : public testing::Test
{
protected:
    void SetUp() override
    {
        // The hook is shared by the program. The real shell call is kept for TearDown, as the
        // SystemTrayShell tests need it.
        saved = SystemTray::notifyIcon;
        SystemTray::notifyIcon = FakeShell::notify;
        FakeShell::calls = 0;
        FakeShell::failures = 0;
        FakeShell::messages.clear();
    }
    void TearDown() override { SystemTray::notifyIcon = saved; }

    BOOL(WINAPI* saved)(DWORD, PNOTIFYICONDATAW) = nullptr;
};

bool allBytesZero(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i])
            return false;
    return true;
}

// A hidden top-level window to own the icon.
HWND createOwner()
{
    // Without WS_VISIBLE the window is never shown, and the system's own STATIC class saves
    // registering one.
    return CreateWindowExW(0, L"STATIC", L"tray owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

TEST(SystemTray, StartsAllZero)
{
    SystemTray tray;
    EXPECT_TRUE(allBytesZero(&tray.getRecord(), sizeof(NOTIFYICONDATAW)));
}

TEST_F(TrayWithFakeShell, AddFillsTheVersionTwoRecord)
{
    SystemTray tray;
    // Made-up handles are enough, because the fake shell only stores them.
    HWND owner = reinterpret_cast<HWND>(INT_PTR(0x1234));
    HICON icon = reinterpret_cast<HICON>(INT_PTR(0x5678));
    // The tip is longer than the 128 characters of szTip. The y at index 126 marks the last one
    // that fits before the terminator, so a cut one place too early would lose it.
    std::wstring longTip(200, L'x');
    longTip[126] = L'y';
    EXPECT_TRUE(tray.add(owner, icon, String(longTip.c_str())));

    ASSERT_EQ(FakeShell::calls, 1);
    EXPECT_EQ(FakeShell::messages[0], DWORD(NIM_ADD));
    const NOTIFYICONDATAW& r = FakeShell::lastRecord;
    // The size tells the shell which layout the record has; the version 2 size is smaller than
    // that of the full structure.
    EXPECT_EQ(r.cbSize, DWORD(NOTIFYICONDATAW_V2_SIZE));
    EXPECT_EQ(r.hWnd, owner);
    EXPECT_EQ(r.uID, 1u);
    EXPECT_EQ(r.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(r.uCallbackMessage, UINT(WM_USER + 1));
    EXPECT_EQ(r.hIcon, icon);
    // 127 characters and the zero.
    EXPECT_EQ(wcslen(r.szTip), 127u);
    EXPECT_EQ(r.szTip[126], L'y');
    EXPECT_EQ(r.dwState, 0u);
    EXPECT_EQ(r.dwStateMask, 0u);
    EXPECT_EQ(r.uTimeout, 0u);
    EXPECT_EQ(r.dwInfoFlags, 0u);
}

TEST_F(TrayWithFakeShell, AddRetriesUntilTheShellTakesTheIcon)
{
    struct Case
    {
        int failures;
        int expectedCalls;
        bool added;
    } cases[] = {{0, 1, true}, {2, 3, true}, {9, 10, true}, {10, 10, false}, {50, 10, false}};
    for (const Case& c : cases) {
        // The counters are static and would otherwise run on from the case before.
        FakeShell::calls = 0;
        FakeShell::failures = c.failures;
        SystemTray tray;
        EXPECT_EQ(tray.add(nullptr, nullptr, String(L"tip")), c.added) << c.failures;
        EXPECT_EQ(FakeShell::calls, c.expectedCalls) << c.failures;
    }
}

TEST_F(TrayWithFakeShell, RemoveHandsTheSameRecordToTheShell)
{
    SystemTray tray;
    HWND owner = reinterpret_cast<HWND>(INT_PTR(0x4321));
    tray.add(owner, nullptr, String(L"tip"));
    // remove takes no arguments and must use the record kept from add, because the shell
    // recognizes an icon by its window and id.
    EXPECT_TRUE(tray.remove());
    ASSERT_EQ(FakeShell::messages.size(), 2u);
    EXPECT_EQ(FakeShell::messages[1], DWORD(NIM_DELETE));
    EXPECT_EQ(FakeShell::lastRecord.hWnd, owner);
    EXPECT_EQ(FakeShell::lastRecord.uID, 1u);
}

TEST(SystemTrayShell, AddChangeAndRemoveAnIcon)
{
    HWND owner = createOwner();
    ASSERT_NE(owner, nullptr);
    // A stock icon is shared by the system and is not destroyed by its users.
    HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    SystemTray tray;
    if (!tray.add(owner, icon, String(L"Tray test"))) {
        // GTEST_SKIP returns from the test, so the window has to go first.
        DestroyWindow(owner);
        GTEST_SKIP() << "the session's shell has no tray window to take icons";
    }
    NOTIFYICONDATAW changed = tray.getRecord();
    wcscpy(changed.szTip, L"Changed tip");
    // Only the tip is flagged, so the shell leaves the icon and the callback message as they are.
    changed.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &changed));
    EXPECT_TRUE(tray.remove());
    DestroyWindow(owner);
}

TEST(SystemTrayShell, NoNotificationToolbarGivesZeroRectangle)
{
    // On a desktop of its own no shell windows exist at all.
    bool ran = IsolatedDesktop::run([] {
        SystemTray tray;
        RECT rect = tray.findButtonRect();
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 0);
        EXPECT_EQ(rect.bottom, 0);
    });
    // If the function never ran, none of the checks inside it did either, and the test would pass
    // for nothing.
    ASSERT_TRUE(ran);
}
