// The main loop's four states (active, idle, render once, asleep), the frame, the visibility
// test, the render switches and the window's re-creation under a new shell window.
#include "shell/Quorvel.h"
#include "shell/QuorvelXXO.h"

#include "shell/CurrentDesign.h"
#include "shell/Design.h"
#include "shell/QVMiniTutorial.h"
#include "shell/Screenshot.h"
#include "shell/Settings.h"
#include "deskobjects/Game.h"

#include "core/CrashTrace.h"
#include "platform/Desktop.h"
#include "platform/OSVersion.h"
#include "platform/AudioDevice.h"
#include "render/Antialiasing.h"
#include "render/Device.h"
#include "render/SwapChain.h"

// Runs the program as one step per pass of the current loop state, and each step answers whether
// the loop may go on. Active pumps messages, updates the workspace and draws, then hands over to
// idle once everything rests. In idle the loop blocks in GetMessageW and idleTick does the work on
// a window timer whose period stretches in quiet times. Behind other windows the loop sleeps in
// long waits. Steps switch states by writing loopState, and a lost window leads through
// recreateWindow instead of ending the loop.
TRACE_FILE(L"shell/MainLoop.cpp");

namespace {

// The paint copy goes after this long unused.
const int paintCopyLifetime = 1000;

} // namespace

D3D::Device::SwapChain* Quorvel::view() const
{
    D3D::Device* device = D3D::getDevice();
    return device && device->isCreated() ? device->getMainSwapChain() : nullptr;
}

void Quorvel::mainLoop()
{
    int go = 1;
    for (;;) {
        if (quit.load() || closing)
            break;
        // A zero go is ambiguous, since the window procedure posts WM_QUIT both for a real end and
        // for a vanished shell window, so the state of the two windows decides.
        if (!go || !IsWindow(shellWindow) || !window.isWindow()) {
            // The shell destroys the window with its own before its window is gone: a lost
            // window is made again (under the new shell window once the old one has gone).
            if (IsWindow(shellWindow) && window.isWindow())
                break;
            recreateWindow();
            go = 1;
            continue;
        }
        switch (loopState) {
        case loopActive:
            go = activeFrame();
            break;
        case loopIdle: {
            MSG message;
            // Idle waits in GetMessageW; a timer or any input ends the wait.
            const BOOL got = window.isWindow() ? GetMessageW(&message, nullptr, 0, 0) : 0;
            // GetMessageW gives 0 for WM_QUIT and -1 for an error, so both count as a failed step,
            // as does a window already gone, for which no wait is begun.
            go = got > 0 && dispatchMessage(message);
            break;
        }
        case loopRenderOnce:
            go = renderOnce();
            break;
        default:
            go = asleepStep();
            break;
        }
        if (D3D::Device::SwapChain* main = view())
            main->releaseGdiCopyAfter(paintCopy, paintCopyLifetime);
    }
}

void Quorvel::noteCursorAndFocus(HWND& under)
{
    const HWND focus = GetFocus();
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    under = WindowFromPoint(cursor);
    cursorOnWindow = under && under == window.getHandle();
    // GetFocus sees only windows of this thread's queue, so null also stands for another program
    // having the focus. A dialog of this thread that holds the focus keeps it.
    if (cursorOnWindow && (!focus || focus == Desktop::instance().hWndSysListView))
        SetFocus(window.getHandle());
}

// What would make idleTick go active again is asked here too; with a condition missing, the loop
// would bounce between idle and active, saving the layout at each goIdle.
bool Quorvel::everythingRests()
{
    D3D::Device* device = D3D::getDevice();
    return workspace.isAtRest(clock()) && workspace.isReady() && !workspace.hasWork() && !workspace.isHeldAndMoved() &&
           device->isCreated() && device->isReady() && !Game::isRunning() && !workspace.isCameraBusy() &&
           !QuorvelBoards::busy() && !deskObjectsBusy();
}

void Quorvel::goIdle()
{
    loopState = loopIdle;
    // Leaving idle kills the timer but keeps the last period. Without this zero, a period still at
    // idlePeriodQuick would make quickenIdleTicks return early and no idle timer would run.
    // loopState has to be set before that call, which starts no timer in other states.
    idlePeriod = 0;
    quickenIdleTicks();
    workspace.saveLayout();
}

void Quorvel::quickenIdleTicks()
{
    quietTicks = 0;
    // SetTimer on a running timer starts its wait afresh. Mouse and key messages call this one by
    // one, so setting the timer again at an unchanged period would let a steady stream of moves
    // keep pushing the tick back.
    if (loopState != loopIdle || idlePeriod == idlePeriodQuick)
        return;
    idlePeriod = idlePeriodQuick;
    SetTimer(window.getHandle(), timerIdle, idlePeriod, nullptr);
}

void Quorvel::requestRedraw()
{
    // Nothing is drawn here: the next idle tick draws one frame for however many requests came
    // before it and clears the flag.
    redrawRequested = 1;
    quickenIdleTicks();
}

bool Quorvel::activeFrame()
{
    HWND under = nullptr;
    noteCursorAndFocus(under);
    if (!cursorOnWindow)
        dragOutStep();
    if (!pumpMessages())
        return false;
    fitToMonitor(0);
    if (!periodicVersionCheck())
        return false;
    if (!workspace.updateFrame(1, clock()))
        return false;
    wastebasketFrame();
    Audio::instance.update(nullptr);
    renderFrame();
    if (fullScreenInFront || !desktopVisible) {
        loopState = loopAsleep;
    }
    if (everythingRests())
        goIdle();
    return true;
}

bool Quorvel::idleTick()
{
    HWND under = nullptr;
    noteCursorAndFocus(under);
    if (!cursorOnWindow && under) {
        wchar_t className[16] = {};
        GetClassNameW(under, className, 16);
        if (wcscmp(className, L"#32768") == 0)
            setCursor(1);
    }
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    ScreenToClient(window.getHandle(), &cursor);
    const bool moved = cursor.x != lastCursor.x || cursor.y != lastCursor.y;
    lastCursor = cursor;
    fitToMonitor(0);
    if (!periodicVersionCheck())
        return false;
    if (!workspace.updateFrame(0, clock()))
        return false;
    wastebasketFrame();
    if (deskObjectsBusy())
        wake();
    // A silent sound device rests, so that the resting program costs no mixing.
    Audio::instance.update(nullptr);
    const bool hover =
        (settings && (settings->fadeInFilenames || settings->dynMousePointer)) || workspace.isCameraPanelShown();
    if ((moved && cursorOnWindow && hover) || redrawRequested) {
        renderFrame();
        redrawRequested = 0;
        quietTicks = 0;
    } else {
        D3D::getDevice()->resetIfNeeded();
        // Stretching takes quietTicksBeforeStretch ticks in a row without movement or a drawn
        // frame. The counter goes on rising afterwards, and the period test keeps the timer from
        // being set again. Movement here resets the count but not the period; dispatchMessage
        // shortens that when input reaches this thread.
        if (moved)
            quietTicks = 0;
        else if (++quietTicks >= quietTicksBeforeStretch && idlePeriod != idlePeriodQuiet) {
            idlePeriod = idlePeriodQuiet;
            SetTimer(window.getHandle(), timerIdle, idlePeriod, nullptr);
        }
    }
    D3D::Device* device = D3D::getDevice();
    // The three tests run in rising priority and the last match decides loopState: a hidden
    // desktop with pending work goes active rather than asleep, and an area being drawn beats
    // both. Each of them stops the timer, since the other states do not wait for it.
    if (fullScreenInFront || !desktopVisible) {
        loopState = loopAsleep;
        KillTimer(window.getHandle(), timerIdle);
    }
    if (workspace.isHeldAndMoved() || !workspace.isReady() || workspace.hasWork() || !device->isReady() ||
        Game::isRunning() || workspace.isCameraBusy()) {
        loopState = loopActive;
        KillTimer(window.getHandle(), timerIdle);
    }
    if (workspace.isAreaBeingDrawn()) {
        loopState = loopRenderOnce;
        KillTimer(window.getHandle(), timerIdle);
    }
    return true;
}

bool Quorvel::renderOnce()
{
    if (!pumpMessages())
        return false;
    fitToMonitor(0);
    if (!workspace.updateFrame(0, clock()))
        return false;
    renderFrame();
    if (!workspace.isAreaBeingDrawn()) {
        loopState = loopIdle;
        idlePeriod = 0;
        quickenIdleTicks();
    }
    return true;
}

bool Quorvel::asleepStep()
{
    checkVisibility();
    // A full-screen program is tested first and wins over a visible desktop. The workspace is not
    // updated in this branch, whereas the merely hidden desktop below still gets updates without a
    // frame.
    if (fullScreenInFront) {
        // A message ends the wait early and is handled at once (a message left in the queue
        // would end every later wait at once).
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 300, QS_ALLINPUT);
        return pumpMessages() != 0;
    }
    if (desktopVisible) {
        loopState = loopActive;
        return true;
    }
    // Nothing is seen: a long wait that any message ends early.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, asleepWait, QS_ALLINPUT);
    if (!pumpMessages())
        return false;
    fitToMonitor(0);
    if (!periodicVersionCheck())
        return false;
    Audio::instance.update(nullptr);
    return workspace.updateFrame(0, clock()) != 0;
}

void Quorvel::redraw()
{
    // A send within the thread runs the window procedure directly, so the frame is handled before
    // this returns. Until ready is set the message gets default handling, which is why
    // recreateWindow sets that first.
    SendMessageW(window.getHandle(), messageRender, 0, 0);
}

int Quorvel::pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!dispatchMessage(message))
            return 0;
    }
    return window.isWindow() ? 1 : 0;
}

int Quorvel::dispatchMessage(MSG& message)
{
    if (message.message == WM_QUIT)
        return 0;
    // Input ends the idle loop's quiet period, so hover and clicks are answered at once.
    if ((message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST) ||
        (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST))
        quickenIdleTicks();
    const HWND dialog = settings ? settings->getDialog() : nullptr;
    // IsDialogMessageW translates and dispatches what it takes, so a taken message must not go
    // through the calls below a second time.
    if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &message))
        return 1;
    for (HWND upload : {design.getWindow(), screenshot.getWindow(), currentDesign.getWindow()})
        if (upload && IsDialogMessageW(upload, &message))
            return 1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return 1;
}

void Quorvel::renderFrame()
{
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* main = view();
    if (fullScreenInFront || !desktopVisible || !main || !device->isReady() || !workspace.hasRoomSurface() ||
        renderPaused)
        return;
    if (tutorial)
        tutorial->applyStepText();
    main->makeCurrent();
    // Only the depth buffer is cleared, to the far value 1.0; without D3DCLEAR_TARGET the colour
    // argument has no effect.
    device->d3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
    main->update(true);
    main->render(0, true, true, 0, 0, false, false, false, true);
    if (OSVersion::instance().isWindows7() && !device->getBlurOverlay().isReady() &&
        SUCCEEDED(device->d3dDevice->BeginScene())) {
        main->fillAlpha(255, -1.0f);
        device->d3dDevice->EndScene();
    }
    main->present();
    main->requestCapture();
    frameCapture.serve(main, nullptr, nullptr);
}

void Quorvel::checkVisibility()
{
    const HWND foreground = GetForegroundWindow();
    fullScreenInFront = 0;
    if (foreground && !monitor.isEmpty())
        fullScreenInFront = monitor.isCoveredByForeground(window.getHandle()) ? 1 : 0;
    if (OSVersion::instance().isWindowsVista() || OSVersion::instance().isWindows7()) {
        WinShell::collectMaximizedWindows();
        desktopVisible = window.isOutsideMaximizedWindows() ? 1 : 0;
    } else {
        desktopVisible = window.hasVisibleArea() ? 1 : 0;
    }
}

bool Quorvel::recreateWindow()
{
    TRACE_HERE();
    releaseDesktop();
    trayIcon.remove();
    if (!findShellWindow())
        return false;
    // From here handleMessage leaves messages to default handling, so nothing draws or takes input
    // until the device fits the new window. WM_CREATE is exempt, so the new window still gets its
    // timers.
    ready = 0;
    // While the shell's window was gone the window procedure posted WM_QUIT to bring the loop
    // here; left in the queue it would end the loop under the new shell window.
    MSG stale;
    while (PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    takeOverDesktop();
    if (!createMainWindow())
        return false;
    addTrayIcon();
    D3D::Device* device = D3D::getDevice();
    if (D3D::Device::SwapChain* main = view()) {
        D3DPRESENT_PARAMETERS parameters = device->makePresentParameters(window.getHandle(), false);
        main->setPresentParameters(parameters);
        device->reset(&parameters);
    }
    loopState = loopActive;
    ready = 1;
    redraw();
    return true;
}

D3DMULTISAMPLE_TYPE Quorvel::multisampling(DWORD& quality)
{
    quality = 0;
    Antialiasing antialiasing;
    antialiasing.query(false);
    if (!antialiasing.isAvailable())
        return D3DMULTISAMPLE_NONE;
    // selectType takes a sample count and puts the quality to pass in its place; a count the
    // adapter does not offer gives none.
    DWORD samples = 2;
    // Bit n of supportedCounts stands for n samples and the lowest offered count wins: with 4 and
    // 8 offered (0x110), the tests for 2 and 3 fail and samples becomes 4. With none found samples
    // stays 2, its bit is clear and the check below falls back to nonMaskableLevels.
    for (DWORD count = 2; count <= DWORD(Antialiasing::kMaxSamples); ++count)
        if (antialiasing.supportedCounts & (1u << count)) {
            samples = count;
            break;
        }
    if (!(antialiasing.supportedCounts & (1u << samples)))
        samples = antialiasing.nonMaskableLevels;
    quality = samples;
    return antialiasing.selectType(quality);
}

void Quorvel::setAntialiasing(bool on)
{
    D3D::Device* device = D3D::getDevice();
    D3D::Device::PresentSettings present = device->presentSettings;
    DWORD quality = 0;
    present.multiSampleType = on ? multisampling(quality) : D3DMULTISAMPLE_NONE;
    present.multiSampleQuality = quality;
    // Type and quality both: switching from none to two samples keeps quality 0.
    if (present.multiSampleType == device->presentSettings.multiSampleType &&
        present.multiSampleQuality == device->presentSettings.multiSampleQuality)
        return;
    device->presentSettings = present;
    if (D3D::Device::SwapChain* main = view()) {
        D3DPRESENT_PARAMETERS parameters = device->makePresentParameters(window.getHandle(), false);
        main->setPresentParameters(parameters);
        device->reset(&parameters);
    }
    redraw();
}

void Quorvel::setBloom(bool on)
{
    D3D::getDevice()->getBlurOverlay().create(on ? 256 : 0, 255, 50);
    redraw();
}
