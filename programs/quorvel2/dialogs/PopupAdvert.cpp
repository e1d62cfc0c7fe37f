// The web popup: the popup base's window with the embedded browser in its body.
#include "dialogs/PopupAdvert.h"

#include "dialogs/BrowserWindow.h"
#include "dialogs/DialogHost.h"

#include "core/CrashTrace.h"
#include "platform/WebAddress.h"
#include "platform/WebBrowser.h"

#include <cwchar>

// Chooses how a web page is shown and runs the popup that holds one in an embedded browser.
// openWebPopup sends a page to a browser window, the quick guide or this popup; open then computes
// the geometry, lets the base create the window and only afterwards puts the browser into it.
// Closing takes the reverse order, browser before window.
TRACE_FILE(L"dialogs/PopupAdvert.cpp");

namespace {

// The popup slides this far up while it opens.
const int slideDistance = 40;
// The page of the quick guide, which has a popup of its own.
const wchar_t quickGuidePage[] = L"/page-miniquickguide_1.php";

} // namespace

Dialog::PopupAdvert* Dialog::createPopupAdvert()
{
    TRACE_HERE();
    return obtain<PopupAdvert>(popupAdvertKind, &placeOver<PopupAdvert>);
}

void Dialog::openWebPopup(Window* window, const wchar_t* page, int width, int height)
{
    if (!page)
        return;
    const String address = DialogHost::instance->webPage(page);
    // Both sizes must be above 0: 800 x 0 counts as no size and goes on to the popups.
    if (width > 0 && height > 0) {
        if (BrowserWindow* browser = createBrowserWindow())
            browser->open(window, address, BrowserWindow::windowMode, width, height);
    } else if (wcscmp(page, quickGuidePage) == 0) {
        openPopupQuickGuide(address, window);
    } else if (PopupAdvert* popup = createPopupAdvert()) {
        popup->open(window, address, 0, 0);
    }
}

Dialog::PopupAdvert::PopupAdvert() : Popup(cornerRadius), browser(nullptr) {}

Dialog::PopupAdvert::~PopupAdvert()
{
    PopupAdvert::destroyWindows();
}

void Dialog::PopupAdvert::open(Window* ownerWindow, const String& address, int width, int height)
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    url = address;
    // The popup's body starts at the base's margin: the page fits inside it.
    const bool sized = width > 0 && height > 0;
    // The 20 matches the base's margin. A 300 x 200 page gives a 340 x 240 window, whose body of
    // 320 x 220 leaves exactly 300 x 200 inside the inset.
    const intvec2d popupSize(sized ? width + 20 + 2 * inset : defaultWidth,
                             sized ? height + 20 + 2 * inset : defaultHeight);
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (ownerWindow)
        GetWindowRect(DialogHost::instance->getHandle(ownerWindow), &area);
    const intvec2d end((area.left + area.right - popupSize.x) / 2, (area.top + area.bottom - popupSize.y) / 2);
    const intvec2d start(end.x, end.y + slideDistance);
    create(ownerWindow, popupSize, start, end, 0, true);
    if (!hwnd)
        return;
    browser = BrowserWindow::makeBrowser ? BrowserWindow::makeBrowser() : nullptr;
    if (browser) {
        const wchar_t* page = WinShell::isWebAddress(url.getText()) ? url.getText() : L"about:blank";
        // body is filled by onCreate during create, so the browser cannot be placed any earlier.
        browser->create(body.left + inset, body.top + inset, body.right - body.left - 2 * inset,
                        body.bottom - body.top - 2 * inset, page, false, true, hwnd);
    }
}

void Dialog::PopupAdvert::destroyWindows()
{
    if (browser) {
        browser->close();
        browser->release();
        delete browser;
        browser = nullptr;
    }
    // Read before the base clears hwnd. A repeated call, such as the destructor's after a close,
    // finds no window and makes no second request.
    const bool shown = hwnd != nullptr;
    Popup::destroyWindows();
    if (shown && dialog)
        dialog->requestDestroy(popupAdvertBit);
}
