// The slider popup: a trackbar whose range the client gives and whose every move it hears,
// closed by a left press into its owner window.
#include "dialogs/Slider.h"

#include "dialogs/DialogHost.h"
#include "functions/SliderInterface.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

#include <commctrl.h>

// Runs a small popup window around one trackbar and passes its position on to a client object.
// open() stores owner and client and creates the window; WM_CREATE then builds the trackbar, asks
// the client for range and position and places the popup near the client's bounds. From then on
// the trackbar's notifications drive client->setPosition(). close() tears down trackbar, window
// and window class in that order and asks the registry to delete the object. Owner and client are
// plain pointers that must stay valid while the window lives.
TRACE_FILE(L"dialogs/Slider.cpp");

namespace {

const COLORREF backgroundColour = RGB(110, 110, 110);
// Pixels of exactly this colour are left out when the layered window is drawn.
const COLORREF keyColour = RGB(255, 255, 0);

} // namespace

const wchar_t Dialog::Slider::className[] = L"ClassSlider";

Dialog::Slider::Slider()
    : trackbar(nullptr), trackbarControlId(trackbarId), owner(nullptr), client(nullptr), background(nullptr)
{
}

Dialog::Slider::~Slider()
{
    // hwnd is cleared before the call, so messages sent during the destruction find the object
    // already without a window.
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
    // The brush goes after the window, which may still paint with it until it is destroyed.
    if (background)
        DeleteObject(background);
}

void Dialog::Slider::open(Window* ownerWindow, SliderInterface* sliderClient)
{
    TRACE_HERE();
    if (hwnd)
        return;
    registerPopupClass(className, sharedWindowProc, backgroundColour);
    // Both are set before CreateWindowExW because WM_CREATE arrives inside that call and reads
    // them.
    owner = ownerWindow;
    client = sliderClient;
    CreateWindowExW(OSVersion::instance().isWindowsXP() ? 0 : WS_EX_LAYERED, className, L"", WS_POPUP | WS_VISIBLE, 300, 300, 100, 25,
                    owner ? DialogHost::instance->getHandle(owner) : nullptr, nullptr, programModule(), this);
    if (hwnd)
        SetLayeredWindowAttributes(hwnd, keyColour, 0, LWA_COLORKEY);
}

void Dialog::Slider::close(INT_PTR)
{
    if (trackbar && IsWindow(trackbar))
        DestroyWindow(trackbar);
    trackbar = nullptr;
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
    // Windows can unregister a class only when no window of it is left, so this follows
    // DestroyWindow.
    unregisterPopupClass(className);
    if (dialog)
        dialog->requestDestroy(sliderBit);
}

void Dialog::Slider::onWindowClicked(Window* window)
{
    // The null test matters for a popup opened without an owner: a null window would otherwise
    // equal it and close the popup.
    if (window && window == owner)
        close(0);
}

LRESULT Dialog::Slider::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        trackbar = CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS | TBS_BOTH,
                                   0, 0, 100, 25, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(trackbarControlId)), programModule(), nullptr);
        // These values stand when there is no client: 0 to 100, page 5, position 0.
        int minimum = 0, maximum = 100, pageSize = 5;
        int position = 0;
        if (client) {
            client->getRange(minimum, maximum, pageSize);
            position = client->getPosition();
        }
        initTrackbar(window, trackbarControlId, minimum, maximum, pageSize, position);
        if (owner && client) {
            bbox3d box;
            client->getBounds(box);
            DialogHost::instance->placeNearObject(owner, window, box);
        }
        return 0;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Trackbars also notify while drawing, so the client may hear the same position
        // repeatedly. The member is still null while the control is being created, which keeps
        // early notifications from the client.
        if (header && int(header->idFrom) == trackbarControlId && trackbar && client)
            client->setPosition(int(SendMessageW(trackbar, TBM_GETPOS, 0, 0)));
        break;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // Made at the first request and kept: the system does not free a brush returned from this
        // message.
        if (!background)
            background = CreateSolidBrush(backgroundColour);
        return reinterpret_cast<LRESULT>(background);
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // The window can also go without close(), for instance together with its owner window; the
        // object must then forget the handle.
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
