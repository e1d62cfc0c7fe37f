// The test window: a top-level window of a class of its own driven by the program's window procedure.
#include "InputFixture.h"

#include "rooms/Room.h"

#include "platform/ModuleInstance.h"
#include "platform/WndProc.h"

#include <mmsystem.h>

// Builds a real but never shown popup window around recording ports and a room for each test, and
// takes it down again. The ports are set before the window is created, since creation already
// sends messages through the window procedure. Teardown detaches the room before either object is
// deleted and closes OLE last.
void InputWindow::SetUp()
{
    OleInitialize(nullptr);
    releaseKeys();
    room = new Room(String(L"InputTestRoom"), 1);
    window = new Window(nullptr);
    window->getPorts() = ports.all();
    window->windowClass = WNDCLASSW();
    window->windowClass.style = CS_DBLCLKS;
    window->windowClass.lpfnWndProc = WinShell::WndProc::windowProcedure;
    window->windowClass.hInstance = moduleInstance;
    window->registerClass(String(L"QuorvelInputTest"));
    window->create(String(L"Input test"), WS_POPUP, 0, 0, 200, 150, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window->isWindow());
    window->attach();
    window->setRoom(room);
    room->setWindow(window);
    window->createInputParts();
}

void InputWindow::TearDown()
{
    releaseKeys();
    if (room)
        room->setWindow(nullptr);
    delete window;
    window = nullptr;
    delete room;
    room = nullptr;
    OleUninitialize();
}

void InputWindow::holdKeys(std::initializer_list<int> keys)
{
    // Keys not listed count as up, because the whole state is replaced; 0x80 is the bit for a held
    // key.
    BYTE state[256] = {};
    for (int key : keys)
        state[key] = 0x80;
    SetKeyboardState(state);
}

void InputWindow::releaseKeys()
{
    holdKeys({});
}

LRESULT InputWindow::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(window->getHandle(), message, wParam, lParam);
}

void InputWindow::pump(unsigned milliseconds)
{
    const DWORD end = timeGetTime() + milliseconds;
    // The signed difference keeps the wait right when the millisecond clock wraps past zero.
    while (int32_t(timeGetTime() - end) < 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}
