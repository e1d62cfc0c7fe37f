// The main window's procedure: timers, mouse and keys, the tray, the private messages, the
// menu commands and the installer's request to quit.
#include "shell/Quorvel.h"

#include "deskobjects/Game.h"
#include "shell/QuorvelGames.h"
#include "deskobjects/Wastebasket.h"

#include "shell/Design.h"
#include "shell/QVMiniTutorial.h"
#include "shell/QuorvelXXO.h"
#include "shell/Settings.h"
#include "shell/Advert.h"
#include "shell/Update.h"
#include "shell/UpdateInfo.h"
#include "shell/VersionHistory.h"
#include "workspace/QVCamera.h"
#include "workspace/Wallpaper.h"
#include "workspace/WorkspaceSelection.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "platform/Desktop.h"
#include "platform/ShellFolder.h"
#include "platform/SingleInstance.h"
#include "render/Device.h"

#include <windowsx.h>

// Turns window messages into work for the workspace, camera, games and tutorial, and leaves the
// rest to default handling. Input handlers change state and ask for a redraw that the loop serves
// later, while painting and the render message act at once. Two gates stand before the message
// switch: one waits for the window to be ready, the other reacts to a vanished shell window.
// Timers drive idle ticks, visibility checks and the held right button. Shutdown goes through
// closeAll, whose closing flag tells a wanted destruction from a lost window.
TRACE_FILE(L"shell/MainWindow.cpp");

namespace {

const wchar_t installerMutex[] = L"QuorvelSetup";

} // namespace

LRESULT CALLBACK Quorvel::mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!quorvel)
        return DefWindowProcW(window, message, wParam, lParam);
    return quorvel->handleMessage(window, message, wParam, lParam);
}

LRESULT Quorvel::handleMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled ahead of the ready test because ready is still 0 while recreateWindow makes a new
    // window. Timers die with their window, so this also starts them again after a shell restart,
    // the one-shot tutorial and advert timers included.
    if (message == WM_CREATE) {
        SetTimer(hWnd, timerVisibility, 500, nullptr);
        SetTimer(hWnd, timerTutorial, 2000, nullptr);
        SetTimer(hWnd, timerHideIcons, 10000, nullptr);
        SetTimer(hWnd, timerAdvert, 120000, nullptr);
        return 0;
    }
    if (!ready)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    // This WM_QUIT does not end the program: mainLoop finds the shell window missing and makes the
    // main window again. The visibility timer brings a message about twice a second, so the loss
    // is noticed without input.
    if (!IsWindow(shellWindow)) {
        PostQuitMessage(0);
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        // Without the closing flag the window was lost and not closed on purpose, so the loop has
        // to live on to make another.
        if (closing)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (D3D::getDevice()->isCreated() && wParam != SIZE_MINIMIZED) {
            D3D::getDevice()->resetIfNeeded();
            monitorChanged = 0;
            renderFrame();
            renderFrame();
            wake();
        }
        break;
    case WM_PAINT: {
        checkVisibility();
        D3D::Device::SwapChain* main = view();
        if (main) {
            main->paintFromCopy(paintCopy);
        } else {
            // BeginPaint and EndPaint validate the update region; with it left invalid, Windows
            // would keep sending WM_PAINT.
            PAINTSTRUCT paint;
            BeginPaint(hWnd, &paint);
            EndPaint(hWnd, &paint);
        }
        return 0;
    }
    case WM_SETTINGCHANGE:
        // This exact pair of values together with the existing mutex closes the program; other
        // setting changes just wake the loop.
        if (wParam == 0xFFFF && lParam == 0 && SingleInstance::isPresent(String(installerMutex))) {
            closeAll();
            return 0;
        }
        wake();
        break;
    case WM_SETCURSOR:
        SetCursor(cursorHandle);
        return 1;
    case WM_CONTEXTMENU:
        KillTimer(hWnd, timerRightHeld);
        // A button held for 250 ms has already been answered by onTimer with onContextMenu(1). The
        // WM_CONTEXTMENU that Windows makes from the later release is swallowed once, and clearing
        // the flag lets the next right click take the normal path.
        if (rightHeld) {
            rightHeld = 0;
            return -1;
        }
        workspace.onContextMenu(0);
        requestRedraw();
        return -1;
    case WM_KEYDOWN:
        if (tutorial && wParam == VK_SHIFT)
            tutorial->onShiftDown();
        if (tutorial && wParam == VK_CONTROL)
            tutorial->onCtrlDown();
        onKeyDown(wParam);
        break;
    case WM_KEYUP:
        if (tutorial && wParam == VK_SHIFT)
            tutorial->onShiftUp();
        if (tutorial && wParam == VK_CONTROL)
            tutorial->onCtrlUp();
        break;
    case WM_MOUSEWHEEL:
        // Two zoom steps a notch, only while the camera's panel is shown.
        if (camera && camera->isPanelShown()) {
            camera->zoomBy(QVCamera::wheelSteps(GET_WHEEL_DELTA_WPARAM(wParam)));
            requestRedraw();
        }
        return 0;
    case WM_CAPTURECHANGED:
    case WM_KILLFOCUS:
        // A drag of the camera's dot gives the cursor clip back when the window loses the mouse.
        if (camera)
            camera->endDrag();
        break;
    case WM_ACTIVATE:
        if (camera && LOWORD(wParam) == WA_INACTIVE)
            camera->endDrag();
        break;
    case WM_ACTIVATEAPP:
        if (camera && !wParam)
            camera->endDrag();
        break;
    case WM_COMMAND:
        requestRedraw();
        if (LOWORD(wParam) < 30000 || LOWORD(wParam) > 30086)
            break;
        onCommand(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        onTimer(UINT(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        workspace.onLeftButtonDown();
        requestRedraw();
        wake();
        break;
    case WM_LBUTTONUP:
        workspace.onLeftButtonUp();
        workspace.resumeSaving();
        requestRedraw();
        break;
    case WM_LBUTTONDBLCLK:
        workspace.onDoubleClick();
        requestRedraw();
        wake();
        break;
    case WM_RBUTTONDOWN:
        workspace.onRightButtonDown();
        requestRedraw();
        // GetKeyState is negative for a pressed key, so the timer starts only with the left button
        // up. A release before 250 ms kills it, and the plain context menu follows from default
        // handling of WM_RBUTTONUP.
        if (GetKeyState(VK_LBUTTON) >= 0)
            SetTimer(hWnd, timerRightHeld, 250, nullptr);
        break;
    case WM_RBUTTONUP:
        KillTimer(hWnd, timerRightHeld);
        workspace.onRightButtonUp();
        requestRedraw();
        break;
    case messageTray:
        if (lParam == WM_LBUTTONDBLCLK) {
            if (settings)
                settings->openDialog();
        } else if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) {
            showTrayMenu();
        }
        return 0;
    case messageRender:
        renderFrame();
        return 0;
    case messageShellChange:
        workspace.onShellChange(wParam, lParam);
        requestRedraw();
        wake();
        return 0;
    case messageAddWallpaper:
    case messageDeleteNamed:
        // Only the tutorial's lesson, in this process, may send these; a post from another
        // process finds them unarmed.
        if (tutorial && tutorial->isArmed())
            requestRedraw();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

void Quorvel::onTimer(UINT id)
{
    switch (id) {
    case timerIdle:
        // PostQuitMessage makes the waiting GetMessageW return 0, which carries the tick's failure
        // to mainLoop.
        if (!idleTick())
            PostQuitMessage(0);
        break;
    case timerVisibility:
        checkVisibility();
        // A covered desktop puts the idle loop to sleep now, not at its next (slow) tick.
        if (loopState == loopIdle && (fullScreenInFront || !desktopVisible) && !idleTick())
            PostQuitMessage(0);
        break;
    case timerTutorial:
        // SetTimer repeats until killed. Killing comes before the work, so a message loop run
        // inside it could not fire the timer a second time; the held-button and advert timers
        // follow the same order.
        KillTimer(window.getHandle(), timerTutorial);
        if (tutorial)
            tutorial->open(0);
        break;
    case timerRightHeld:
        KillTimer(window.getHandle(), timerRightHeld);
        rightHeld = 1;
        workspace.onContextMenu(1);
        requestRedraw();
        break;
    case timerHideIcons:
        workspace.saveLayout();
        Desktop::instance().hideIcons();
        break;
    case timerAdvert:
        KillTimer(window.getHandle(), timerAdvert);
        advert.check();
        break;
    default:
        break;
    }
}

void Quorvel::onKeyDown(WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (camera) {
        // The arrows steer the camera while its panel is shown; Esc returns from a focus view.
        static const struct
        {
            WPARAM key;
            int towards;
        } arrows[4] = {{VK_LEFT, 3}, {VK_UP, 2}, {VK_RIGHT, 1}, {VK_DOWN, 0}};
        // An arrow pressed while the panel is hidden matches nothing here and goes on to
        // workspace.onKey below.
        for (const auto& arrow : arrows)
            if (key == arrow.key && camera->isPanelShown()) {
                camera->nudge(arrow.towards);
                requestRedraw();
                return;
            }
        // Tested before the plain Escape case, which would otherwise also change the camera's mode
        // on the same key press.
        if (key == VK_ESCAPE && Game::isActive()) {
            // Escape ends the running game; the game returns the camera.
            Game::stop();
            requestRedraw();
            return;
        }
        if (key == VK_ESCAPE) {
            // Read before setMode replaces the mode; afterwards it could not tell whether the
            // wallpaper view was being left.
            const bool wallpaperView = camera->getMode() == QVCamera::modeWallpaper;
            camera->setMode(camera->takeReturnMode(), 0);
            if (wallpaperView)
                Wallpaper::unfocus();
            requestRedraw();
        }
        if (key == VK_SPACE && workspace.wallpaperKey(settings->getWallpaperKeystroke() != 0, Game::isRunning())) {
            requestRedraw();
            wake();
            return;
        }
    }
    if (key == VK_F1) {
        showManual();
        return;
    }
    if (key == VK_F2) {
        // Only for exactly one selected icon; the dialog renames the object commands apply to.
        const std::vector<QVEntity*>& selected = workspace.selection.getSelected();
        if (selected.size() != 1 || !selected[0]->isIcon())
            return;
        workspace.lastPicked = selected[0];
        showRename();
        requestRedraw();
        return;
    }
    if (key == VK_F5) {
        workspace.refresh(true, 2);
        requestRedraw();
        return;
    }
    // Ctrl+V is kept from the workspace for the paste below, while V alone passes: control is
    // false, so the negated bracket is true. Escape belongs to the camera block above, and Shift
    // and Ctrl by themselves are not offered as input.
    if (!(key == 'V' && control) && key != VK_ESCAPE && key != VK_SHIFT && key != VK_CONTROL &&
        workspace.onKey(key)) {
        requestRedraw();
        wake();
        return;
    }
    if (key == 'V' && control) {
        // The paste entry is found by its verb: a fixed position may hold another entry.
        ShellFolder desktop;
        DialogMenu menu;
        if (desktop.reset() && menu.loadShellBackgroundMenu(window.getHandle(), desktop)) {
            const UINT paste = menu.findCommandByVerb(L"paste");
            if (paste)
                menu.invokeShellCommand(int(paste), window.getHandle());
        }
        requestRedraw();
    }
}

void Quorvel::onCommand(UINT id)
{
    switch (id) {
    case commandExit:
        closeAll();
        break;
    case commandSettings:
    case 30024:
        if (settings)
            settings->openDialog();
        break;
    case commandInfo:
        showInfo();
        break;
    case commandKeyboardHelp:
        showKeyboardHelp();
        break;
    case commandRename:
        showRename();
        break;
    case commandTutorial:
        if (tutorial)
            tutorial->open(1);
        break;
    case commandCameraPanel:
        if (camera)
            camera->showPanel();
        break;
    case commandCameraPreset:
    case commandCameraPreset + 1:
    case commandCameraPreset + 2:
    case commandCameraPreset + 3:
    case commandCameraPreset + 4:
    case commandCameraPreset + 5:
    case commandCameraPreset + 6:
    case commandCameraPreset + 7:
        // The ids run consecutively, so commandCameraPreset + 3 chooses preset 3.
        if (camera)
            camera->choosePreset(int(id) - commandCameraPreset);
        break;
    case Wastebasket::styleCommand:
    case Wastebasket::styleCommand + 1:
    case Wastebasket::styleCommand + 2:
        if (wastebasket)
            wastebasket->onCommand(id, workspace.surface.getInnerBox().max.z);
        break;
    default:
        // The desk objects' and the boards' commands; the icon menu's commands act on the
        // selection.
        if (onDeskCommand(id) || QuorvelBoards::onCommand(id) || QuorvelGames::onCommand(id))
            break;
        // Reached just when the three handlers above have declined the id; the chain stops at the
        // first one that takes it.
        workspace.applyIconCommand(id);
        break;
    }
}

void Quorvel::closeAll()
{
    // Set before anything is destroyed, because WM_DESTROY and mainLoop use it to tell this
    // shutdown from a window lost with the shell.
    closing = 1;
    versionHistory.close();
    update.closeDialog();
    updateInfo.close(0);
    freeDesignUploads();
    if (settings && settings->getDialog() && IsWindow(settings->getDialog()))
        DestroyWindow(settings->getDialog());
    // EndDialog just marks a modal dialog for closing; its own message loop ends once control is
    // back there, so this can run from inside such a dialog. The loop variable is a reference, so
    // the stored handle itself is cleared and a second closeAll finds nothing to end.
    for (HWND& dialog : modalDialogs) {
        if (dialog && IsWindow(dialog))
            EndDialog(dialog, 0);
        dialog = nullptr;
    }
    window.destroyWindow(false);
    // An idle loop waits in GetMessageW, which a sent message does not end: it wakes to close.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void Quorvel::showTrayMenu()
{
    setCursor(1);
    // Told before tracking starts, so the tutorial hears of the menu's opening and not of its end.
    if (tutorial)
        tutorial->onTrayMenuOpened();
    trayMenu.track(window.getHandle(), nullptr, nullptr);
}
