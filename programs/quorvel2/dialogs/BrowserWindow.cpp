// The browser window: the embedded browser fills the dialog, the dialog waits (bounded) for
// the page and takes its title as caption. Every mode closes on ids 1 and 2 (Esc), so a
// modal window can always be ended.
#include "dialogs/BrowserWindow.h"

#include "dialogs/DialogHost.h"

#include "resources/SmallDialogResources.h"

#include "core/CrashTrace.h"
#include "platform/WebAddress.h"
#include "platform/WebBrowser.h"

#include <ocidl.h>

TRACE_FILE(L"dialogs/BrowserWindow.cpp");

namespace {

WebBrowser* systemBrowser()
{
    return new (std::nothrow) WebBrowser();
}

} // namespace

WebBrowser* (*Dialog::BrowserWindow::makeBrowser)() = systemBrowser;

Dialog::BrowserWindow* Dialog::createBrowserWindow()
{
    TRACE_HERE();
    return obtain<BrowserWindow>(browserWindowKind, &placeOver<BrowserWindow>);
}

Dialog::BrowserWindow* Dialog::getBrowserWindow() const
{
    return static_cast<BrowserWindow*>(kinds[browserWindowKind]);
}

bool Dialog::browserBlocksExit() const
{
    const BrowserWindow* browser = getBrowserWindow();
    return browser && browser->blocksExit();
}

Dialog::BrowserWindow::BrowserWindow()
    : owner(nullptr), browser(nullptr), mode(0), clientWidth(0), clientHeight(0)
{
}

Dialog::BrowserWindow::~BrowserWindow()
{
    if (HWND window = hwnd) {
        hwnd = nullptr;
        if (!modeless)
            EndDialog(window, 0);
        DestroyWindow(window);
    }
    dropBrowser();
}

INT_PTR Dialog::BrowserWindow::open(Window* ownerWindow, const String& address, int32_t pageMode, int width,
                                    int height)
{
    TRACE_HERE();
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return 0;
    }
    owner = ownerWindow;
    url = address;
    mode = pageMode;
    clientWidth = width > 0 && height > 0 ? width : 0;
    clientHeight = width > 0 && height > 0 ? height : 0;
    return Template::open(IDD_BROWSER_WINDOW, owner ? DialogHost::instance->getHandle(owner) : nullptr,
                          mode == windowMode);
}

void Dialog::BrowserWindow::close(INT_PTR result)
{
    dropBrowser();
    Template::close(result);
    if (dialog)
        dialog->requestDestroy(browserWindowBit);
}

void Dialog::BrowserWindow::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::BrowserWindow::dropBrowser()
{
    if (!browser)
        return;
    browser->close();
    // A wait for the page still runs further up this thread's stack: it ends after the
    // current message, and the window's start-up drops the browser then.
    if (!browser->idle)
        return;
    browser->release();
    delete browser;
    browser = nullptr;
}

void Dialog::BrowserWindow::initDialog()
{
    if (mode == windowMode) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_CAPTION);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    if (clientWidth > 0) {
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    placeOverOwner();
    dropBrowser();
    browser = makeBrowser ? makeBrowser() : nullptr;
    if (browser) {
        // The address comes from a server: only a web page is opened.
        const wchar_t* page = WinShell::isWebAddress(url.getText()) ? url.getText() : L"about:blank";
        browser->create(0, 0, 0, 0, page, true, true, hwnd);
        WebBrowser* waiting = browser;
        waiting->waitReady(READYSTATE_COMPLETE, READYSTATE_INTERACTIVE);
        // Closed while the page loaded: the browser goes now that its wait is over.
        if (!hwnd || !waiting->open) {
            dropBrowser();
            return;
        }
        SetWindowTextW(hwnd, waiting->getTitle().getText());
    }
    SetForegroundWindow(hwnd);
}

INT_PTR Dialog::BrowserWindow::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        initDialog();
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            close(LOWORD(wParam));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
