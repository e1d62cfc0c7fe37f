// The hosted web browser control: creation, navigation, zoom, title, waiting for the page and
// capturing its picture.
#include "platform/WebBrowser.h"

#include "core/CrashTrace.h"
#include "core/Timer.h"
#include "platform/ComRelease.h"
#include "platform/ModuleInstance.h"
#include "platform/WebAddress.h"

#include <exdisp.h>
#include <mshtml.h>
#include <oleauto.h>
#include <ocidl.h>

TRACE_FILE(L"platform/WebBrowser.cpp");

namespace {

const wchar_t blankPage[] = L"about:blank";

// Addresses the browser opens: the web, or the empty page.
bool isOpenable(const wchar_t* url)
{
    return WinShell::isWebAddress(url) || (url && _wcsicmp(url, blankPage) == 0);
}

} // namespace

WebBrowser::WebBrowser()
    : window(nullptr), hostInit(nullptr), getControl(nullptr), control(nullptr), browser(nullptr), view(nullptr),
      open(1), idle(1)
{
    WinShell::bindAtlHost(L"Atl.dll", hostInit, getControl);
    if (hostInit)
        hostInit();
}

WebBrowser::WebBrowser(WinShell::AtlHostInit init, WinShell::AtlHostGetControl get)
    : window(nullptr), hostInit(init), getControl(get), control(nullptr), browser(nullptr), view(nullptr), open(1),
      idle(1)
{
    if (hostInit)
        hostInit();
}

WebBrowser::~WebBrowser()
{
    close();
    release();
}

bool WebBrowser::create(int x, int y, int width, int height, const wchar_t* url, bool fillParent, bool visible,
                        HWND parent)
{
    TRACE_HERE();
    if (!hostInit || window)
        return false;
    if (parent && fillParent) {
        RECT client;
        if (GetClientRect(parent, &client)) {
            width = client.right - client.left;
            height = client.bottom - client.top;
        }
    }
    const wchar_t* name = isOpenable(url) ? url : L"";
    window = CreateWindowExW(0, L"AtlAxWin", name, WinShell::hostWindowStyle(visible, parent), x, y, width, height,
                             parent, nullptr, moduleInstance, nullptr);
    if (!window || !getControl)
        return false;
    if (getControl(window, &control) != S_OK || !control) {
        control = nullptr;
        return false;
    }
    void* found = nullptr;
    if (control->QueryInterface(IID_IWebBrowser2, &found) != S_OK || !found)
        return false;
    browser = static_cast<IWebBrowser2*>(found);
    found = nullptr;
    if (control->QueryInterface(IID_IViewObject2, &found) == S_OK && found)
        view = static_cast<IViewObject2*>(found);
    // Script errors raise no dialogs.
    browser->put_Silent(1);
    return true;
}

bool WebBrowser::navigate(const wchar_t* url)
{
    TRACE_HERE();
    if (!browser || !isOpenable(url))
        return false;
    BSTR address = SysAllocString(url);
    if (!address)
        return false;
    VARIANT flags, frame, postData, headers;
    VariantInit(&flags);
    VariantInit(&frame);
    VariantInit(&postData);
    VariantInit(&headers);
    HRESULT result = browser->Navigate(address, &flags, &frame, &postData, &headers);
    SysFreeString(address);
    return result == S_OK;
}

void WebBrowser::setZoom(int percent)
{
    if (!browser)
        return;
    VARIANT zoom;
    VariantInit(&zoom);
    zoom.vt = VT_I4;
    zoom.lVal = percent;
    browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

String WebBrowser::getTitle()
{
    String title;
    if (!browser)
        return title;
    IDispatch* document = nullptr;
    if (browser->get_Document(&document) != S_OK || !document)
        return title;
    void* found = nullptr;
    if (document->QueryInterface(IID_IHTMLDocument2, &found) == S_OK && found) {
        IHTMLDocument2* html = static_cast<IHTMLDocument2*>(found);
        BSTR text = nullptr;
        if (html->get_title(&text) == S_OK && text)
            title = String(text);
        if (text)
            SysFreeString(text);
        html->Release();
    }
    document->Release();
    return title;
}

// Reads the ready state before each message. The wait ends at the done state, at WM_QUIT (which
// is posted again for the caller's loop), when the browser is closed, or after a message once
// the state read before it is the wanted one. Wanted READYSTATE_INTERACTIVE also needs more than
// 2000 ms since the start, so a page that never completes is waited for about two seconds.
// Whatever the caller asks, the wait never runs longer than its limit: between messages it
// sleeps only for the time left, so a page that never loads cannot hold the thread.
void WebBrowser::waitReady(int done, int wanted, int32_t limit)
{
    TRACE_HERE();
    if (!open)
        return;
    idle = 0;
    uint32_t start = timeGetTime();
    while (open) {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        if (!browser || browser->get_ReadyState(&state) != S_OK)
            break;
        if (state == done)
            break;
        const int32_t waited = clockDifference(timeGetTime(), start);
        if (waited > limit)
            break;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(limit - waited + 1), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (wanted == READYSTATE_INTERACTIVE) {
            if (state == READYSTATE_INTERACTIVE && clockDifference(timeGetTime(), start) > 2000)
                break;
        } else if (state == wanted) {
            break;
        }
    }
    idle = 1;
}

HBITMAP WebBrowser::capture()
{
    TRACE_HERE();
    if (!window || !view)
        return nullptr;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return nullptr;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC windowDC = GetDC(window);
    if (!windowDC)
        return nullptr;
    HDC memoryDC = CreateCompatibleDC(windowDC);
    HBITMAP bitmap = memoryDC ? CreateCompatibleBitmap(windowDC, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memoryDC, bitmap);
        RECTL bounds = {0, 0, width, height};
        view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, windowDC, memoryDC, &bounds, nullptr, nullptr, 0);
        SelectObject(memoryDC, old);
    }
    if (memoryDC)
        DeleteDC(memoryDC);
    ReleaseDC(window, windowDC);
    return bitmap;
}

void WebBrowser::close()
{
    open = 0;
}

void WebBrowser::release()
{
    TRACE_HERE();
    if (open || !idle)
        return;
    releaseCom(view);
    releaseCom(browser);
    releaseCom(control);
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
}
