// The clipboard-viewer chain stays whole with a program window in it: a viewer that joined
// before the window still hears every change, also after the window left.
#include "WindowFixture.h"

#include "rooms/Room.h"
#include "rooms/RoomSettings.h"

#include "platform/Multimonitor.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

// Two tests follow the clipboard-viewer chain, in which a viewer keeps the handle of the one
// behind it and forwards messages to it. The first puts a plain Viewer into the chain, creates a
// program window in front of it and counts the changes the Viewer hears, both with the window
// there and after its deletion. The second sends WM_CHANGECBCHAIN straight to the second window
// and reads back the link it keeps. Viewer's link and count are static, so they serve one viewer
// window at a time.
const wchar_t* const thirdMonitor = L"\\\\.\\DISPLAY3";

// A viewer as a well-behaved program writes it.
struct Viewer
{
    static HWND next;
    static int changes;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DRAWCLIPBOARD) {
            ++changes;
            if (next)
                SendMessageW(next, message, wParam, lParam);
            return 0;
        }
        if (message == WM_CHANGECBCHAIN) {
            // wParam is the viewer that leaves, lParam the one behind it. If the leaver is this
            // viewer's successor, the link skips over it; otherwise the message must travel on to
            // reach the viewer whose link needs the change.
            if (reinterpret_cast<HWND>(wParam) == next)
                next = reinterpret_cast<HWND>(lParam);
            else if (next)
                SendMessageW(next, message, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};
HWND Viewer::next = nullptr;
int Viewer::changes = 0;

void pump()
{
    // Twenty rounds of 10 ms give about 200 ms, since a notification can arrive after the queue
    // was found empty once.
    for (int i = 0; i < 20; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}

void changeClipboard(HWND owner, const wchar_t* text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // The terminating zero counts too: "first" takes 6 * 2 = 12 bytes.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    // Once this succeeds the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    pump();
}

} // namespace

TEST(WindowClipboardChain, ViewerThatJoinedBeforeTheWindowStillHearsChanges)
{
    WNDCLASSW viewerClass = {};
    viewerClass.lpfnWndProc = Viewer::procedure;
    viewerClass.hInstance = GetModuleHandleW(nullptr);
    viewerClass.lpszClassName = L"QuorvelTestViewer";
    RegisterClassW(&viewerClass);
    HWND viewer = CreateWindowW(L"QuorvelTestViewer", L"viewer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                viewerClass.hInstance, nullptr);
    ASSERT_NE(nullptr, viewer);
    Viewer::next = SetClipboardViewer(viewer);
    pump();
    // Joining already sends the new viewer a WM_DRAWCLIPBOARD; without the reset it would pass for
    // the change made next.
    Viewer::changes = 0;
    changeClipboard(viewer, L"first");
    if (Viewer::changes == 0) {
        ChangeClipboardChain(viewer, Viewer::next);
        DestroyWindow(viewer);
        GTEST_SKIP() << "this Wine tells no clipboard viewer of a change";
    }

    WinShell::Multimonitor& list = WinShell::Multimonitor::instance();
    // A third monitor is made from a copy of the second, and the room's windowName carries its
    // device name. The count goes back to 2 at the end.
    WinShell::Multimonitor::Monitor* slot = list.monitors.at(2);
    *slot = *list.monitors.at(1);
    slot->primary = 0;
    wcscpy(slot->deviceName, thirdMonitor);
    list.count = 3;
    Room room(String(L"chain.room"), 1);
    room.getSettings()->windowName = thirdMonitor;
    Window* window = new Window(&room);
    ASSERT_TRUE(window->isWindow());
    EXPECT_EQ(viewer, window->getNextViewer()) << "the window joined in front of the viewer";

    Viewer::changes = 0;
    changeClipboard(viewer, L"second");
    EXPECT_GE(Viewer::changes, 1) << "the window passes the change on";

    delete window;
    Viewer::changes = 0;
    changeClipboard(viewer, L"third");
    EXPECT_GE(Viewer::changes, 1) << "the chain is whole after the window left";

    // The viewer leaves the chain while its window still exists, so no neighbour keeps a dead
    // handle.
    ChangeClipboardChain(viewer, Viewer::next);
    DestroyWindow(viewer);
    UnregisterClassW(L"QuorvelTestViewer", viewerClass.hInstance);
    list.count = 2;
}

TEST(WindowClipboardChain, LeavingViewerIsTakenOutOfTheWindowsLink)
{
    Window* window = secondWindow();
    ASSERT_NE(nullptr, window);
    const HWND next = window->getNextViewer();
    ASSERT_EQ(firstWindow()->getHandle(), next) << "the second window joined in front of the first";
    const HWND stranger = reinterpret_cast<HWND>(0x1234);
    SendMessageW(window->getHandle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(stranger), 0);
    EXPECT_EQ(next, window->getNextViewer()) << "another viewer's leaving is passed on";
    const HWND successor = reinterpret_cast<HWND>(0x5678);
    SendMessageW(window->getHandle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(next),
                 reinterpret_cast<LPARAM>(successor));
    EXPECT_EQ(successor, window->getNextViewer());
    // The made-up successor must not stay in the link, so a second message puts the real next
    // window back.
    SendMessageW(window->getHandle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(successor),
                 reinterpret_cast<LPARAM>(next));
    EXPECT_EQ(next, window->getNextViewer());
}
