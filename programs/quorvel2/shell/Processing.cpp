// The main loop and its message pump.
#include "shell/Processing.h"

#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowManager.h"

#include "dialogs/Dialog.h"
#include "items/FileImageManager.h"
#include "online/News.h"
#include "online/StationsManager.h"

#include "core/ExceptionGuard.h"
#include "core/StartupSteps.h"
#include "core/Timer.h"
#include "platform/AudioDevice.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <cwchar>

Processing* processing = nullptr;
unsigned Processing::dispatchedCount = 0;

namespace {

int firstFrameLogged = 0;

// The frame capture's hook: the rooms are saved before their frame is written.
void saveRoomsBeforeCapture(void* windows)
{
    static_cast<WindowManager*>(windows)->saveAllRooms(false);
}

struct Pump
{
    Processing* owner;
    bool result;
};

void pumpAll(void* argument)
{
    Pump* pump = static_cast<Pump*>(argument);
    MSG message = {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!pump->owner->dispatch(message)) {
            pump->result = false;
            return;
        }
        message = MSG();
    }
}

// The modeless dialog of this thread that the message is for, or null: a dialog box is the
// top-level window of the message's window and of the dialog class.
HWND modelessDialogOf(const MSG& message)
{
    if (!message.hwnd)
        return nullptr;
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (!root || GetWindowThreadProcessId(root, nullptr) != GetCurrentThreadId())
        return nullptr;
    wchar_t className[8] = {};
    if (GetClassNameW(root, className, 8) != 6 || wcscmp(className, L"#32770") != 0)
        return nullptr;
    return root;
}

} // namespace

bool Processing::pumpMessages()
{
    Pump pump = {this, true};
    ExceptionGuard::call(pumpAll, &pump, nullptr, nullptr);
    return pump.result;
}

bool Processing::dispatch(MSG& message)
{
    ++dispatchedCount;
    if (message.message == WM_HOTKEY && message.wParam == 1 && dialog)
        dialog->openRoomManagerPopup();
    // Tab, Escape and Enter of a modeless dialog move its focus and press its buttons.
    if (const HWND box = modelessDialogOf(message))
        if (IsDialogMessageW(box, &message))
            return true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return message.message != WM_QUIT;
}

void Processing::runFrame()
{
    Audio::instance.update(D3D::Device::currentView ? &D3D::Device::currentView->camera : nullptr);
    getTimer().update();
    if (news)
        news->update();
    if (dialog)
        dialog->update();
    if (stationsManager)
        stationsManager->update();
    if (windowManager)
        windowManager->processDeferred();
    if (FileImageManager* images = FileImageManager::instance())
        images->update();
    if (windowManager) {
        windowManager->periodic();
        windowManager->renderAll();
        StartupSteps::stepOnce(firstFrameLogged, L"first frame");
        Window* primary = windowManager->getPrimaryWindow();
        frameCapture.serve(primary && primary->hasFirstFramePresented() ? primary->getSwapChain() : nullptr,
                           saveRoomsBeforeCapture, windowManager);
    }
    if (dialog && dialog->getCreateDecoration())
        dialog->updateCreateDecoration();
}

void Processing::mainLoop()
{
    for (;;) {
        if (!pumpMessages())
            return;
        if (quorvel && quorvel->isQuitRequested())
            return;
        runFrame();
    }
}
