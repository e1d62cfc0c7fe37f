// The quick guide: its window with the browser, the check box and the "X" button, the slide
// and fade on timer 0, and the start-up setting.
#include "dialogs/PopupQuickGuide.h"

#include "dialogs/DialogHost.h"
#include "dialogs/Popup.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "core/CrashTrace.h"
#include "core/Scalar.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

// Shows the guide page in its own window, with a check box that stores whether the guide is wanted
// at start-up. It does not derive from Popup but borrows its step, interval, alpha and font, and
// follows the same cycle: open creates the window, onCreate fills it and starts the timer, and
// onTimer slides it in or runs it back and ends in close. The window must exist before the browser
// is created in it, and on the way out the browser is closed before the window and released after
// it.
TRACE_FILE(L"dialogs/PopupQuickGuide.cpp");

namespace {

const UINT_PTR animationTimer = 0;
const COLORREF keyColour = RGB(255, 255, 0);

} // namespace

const wchar_t Dialog::PopupQuickGuide::className[] = L"ClassPopupQuickGuide";

// The window is 573 x 217: the browser's 550 x 170 plus 23 at the right for the button, 22 above
// for the button's row and 25 below for the check box.
Dialog::PopupQuickGuide::PopupQuickGuide()
    : state(opening), owner(nullptr), closeButton(nullptr), checkBox(nullptr), browserSize(550, 170),
      windowSize(550 + 23, 170 + 47), progress(0.0f), font(nullptr), background(nullptr)
{
}

Dialog::PopupQuickGuide::~PopupQuickGuide()
{
    // Repeats the teardown of close without the request to the registry, since the object is
    // already being deleted.
    browser.close();
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
    browser.release();
    if (font)
        DeleteObject(font);
    if (background)
        DeleteObject(background);
}

void Dialog::PopupQuickGuide::open(Window* ownerWindow, const String& pageUrl)
{
    TRACE_HERE();
    const RECT area = ownerWindow ? DialogHost::instance->getMonitor(ownerWindow).workRect : RECT{};
    // The free height sets both ends of the slide. A work area 1040 high leaves 823, so y runs
    // from 82 to 189 while x runs from -573 to 40.
    const int h = (area.bottom - area.top) - windowSize.y;
    startPosition = intvec2d(-windowSize.x, int(h * 0.1f));
    endPosition = intvec2d(40, int(h * 0.23f));
    owner = ownerWindow;
    url = pageUrl;
    // An open guide takes over the new owner, address and end points, but its browser is not sent
    // to the new page.
    if (hwnd)
        return;
    registerPopupClass(className, sharedWindowProc, backgroundColour);
    state = opening;
    progress = 0.0f;
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, startPosition.x,
                    startPosition.y, windowSize.x, windowSize.y,
                    owner ? DialogHost::instance->getHandle(owner) : nullptr, nullptr, programModule(), this);
    if (hwnd)
        SetLayeredWindowAttributes(hwnd, keyColour, 0, LWA_COLORKEY | LWA_ALPHA);
}

void Dialog::PopupQuickGuide::startClosing()
{
    state = closing;
    if (hwnd)
        SetTimer(hwnd, animationTimer, Popup::stepInterval, nullptr);
}

void Dialog::PopupQuickGuide::close(INT_PTR)
{
    TRACE_HERE();
    browser.close();
    if (closeButton && IsWindow(closeButton))
        DestroyWindow(closeButton);
    closeButton = nullptr;
    // The check box is a child and is destroyed with the window below, so only its handle is
    // cleared.
    checkBox = nullptr;
    if (HWND window = hwnd) {
        // Cleared first, so that messages sent during DestroyWindow find no window to work on.
        hwnd = nullptr;
        KillTimer(window, animationTimer);
        DestroyWindow(window);
    }
    browser.release();
    unregisterPopupClass(className);
    if (dialog)
        dialog->requestDestroy(popupQuickGuideBit);
}

void Dialog::PopupQuickGuide::placeOverOwner()
{
    if (!owner || !hwnd)
        return;
    const RECT area = DialogHost::instance->getMonitor(owner).workRect;
    // Both ends get the same x, so a later closing run moves straight up instead of back to the
    // left edge. A work area 1920 wide gives 673.
    startPosition.x = endPosition.x = (area.right - area.left - windowSize.x) / 2;
    SetWindowPos(hwnd, nullptr, endPosition.x, endPosition.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::PopupQuickGuide::onCreate()
{
    if (!font)
        font = Popup::createTextFont();
    checkBox = CreateWindowExW(0, L"button", LanguageManager::getText(L"QuickGuideOnStartup").getText(),
                               WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 5, windowSize.y - 25, 300, 25, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(checkBoxId)), programModule(), nullptr);
    if (checkBox) {
        if (font)
            SendMessageW(checkBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Without settings the box starts unchecked.
        SendMessageW(checkBox, BM_SETCHECK, globalSettings && globalSettings->quickGuide ? BST_CHECKED : BST_UNCHECKED,
                     0);
    }
    // Only the browser's area, a 300 wide strip for the check box and the button are visible; the
    // rest of the rectangle is cut away. The browser covers y 22 to 191 and the strip 192 to 216.
    HRGN region = CreateRectRgn(0, 22, browserSize.x, 22 + browserSize.y);
    HRGN box = CreateRectRgn(0, 22 + browserSize.y, 300, windowSize.y);
    CombineRgn(region, region, box, RGN_OR);
    DeleteObject(box);
    closeButton = createButton(hwnd, region, windowSize.x - 22, -1, 23, 22, closeButtonId, L"X");
    if (!SetWindowRgn(hwnd, region, TRUE))
        DeleteObject(region);
    browser.create(0, 22, browserSize.x, browserSize.y, url.getText(), false, true, hwnd);
    SetTimer(hwnd, animationTimer, Popup::stepInterval, nullptr);
}

void Dialog::PopupQuickGuide::onTimer()
{
    if (state == opening) {
        if (progress <= 1.0f) {
            progress += Popup::progressStep;
            if (progress >= 1.0f) {
                progress = 1.0f;
                KillTimer(hwnd, animationTimer);
            }
        }
    } else if (state == closing) {
        progress -= Popup::progressStep;
        if (progress <= 0.0f) {
            // close drops the window and asks for the object's deletion, so the handler returns at
            // once.
            close(0);
            return;
        }
    }
    // The eased value moves the window while the plain progress sets the alpha, so the fade stays
    // even.
    const float e = easeOutBack(progress);
    const int alpha = static_cast<int>(progress * Popup::openAlpha);
    const int x = startPosition.x + static_cast<int>((endPosition.x - startPosition.x) * e);
    const int y = startPosition.y + static_cast<int>((endPosition.y - startPosition.y) * e);
    SetLayeredWindowAttributes(hwnd, keyColour, static_cast<BYTE>(alpha), LWA_COLORKEY | LWA_ALPHA);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT Dialog::PopupQuickGuide::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_TIMER:
        if (wParam == animationTimer)
            onTimer();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == 1 || LOWORD(wParam) == closeButtonId) {
            startClosing();
            return 0;
        }
        if (LOWORD(wParam) == checkBoxId && globalSettings) {
            // An automatic check box has already switched when its click arrives, so the state
            // read here is the new one. It is saved at once and does not wait for the guide to
            // close.
            globalSettings->quickGuide = SendMessageW(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            globalSettings->save();
            return 0;
        }
        break;
    // Check boxes ask for their colours with this message too, not only static controls.
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        if (!background)
            background = CreateSolidBrush(backgroundColour);
        return reinterpret_cast<LRESULT>(background);
    case WM_WINDOWPOSCHANGING:
        reinterpret_cast<WINDOWPOS*>(lParam)->hwndInsertAfter = HWND_BOTTOM;
        return 1;
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
