// The web browser control hosted in a window of the ATL host class "AtlAxWin": loads pages off
// screen so that their picture can be captured or shown. Without the ATL host it stays inert.
#pragma once

#include "core/String.h"
#include "platform/MediaPlayer.h"

#include <windows.h>

#include <stdint.h>

struct IWebBrowser2;
struct IViewObject2;

class WebBrowser
{
public:
    // Binds "Atl.dll" and calls its AtlAxWinInit once when found; open and idle.
    WebBrowser();
    // With the given host functions (either may be null).
    WebBrowser(WinShell::AtlHostInit init, WinShell::AtlHostGetControl getControl);
    // close, then release.
    ~WebBrowser();

    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // Makes the host window with the page at url (http, https or "about:blank"; any other address
    // makes an empty host) and gets the browser and its view. False when no browser was had.
    bool create(int x, int y, int width, int height, const wchar_t* url, bool fillParent, bool visible,
                HWND parent);
    // True when the browser accepted the address (http, https or "about:blank").
    bool navigate(const wchar_t* url);
    // Optical zoom in percent.
    void setZoom(int percent);
    // The page's title; empty on any failure.
    String getTitle();
    // The longest waitReady runs, in milliseconds.
    static constexpr int32_t readyBound = 2000;

    // Pumps this thread's messages until the ready state equals done, at most readyBound
    // milliseconds; see WebBrowser.cpp.
    void waitReady(int done, int wanted) { waitReady(done, wanted, readyBound); }
    // The same, at most limit milliseconds.
    void waitReady(int done, int wanted, int32_t limit);
    // Bitmap of the page as the window shows it, owned by the caller; null without a view.
    HBITMAP capture();
    // Ends the browser's use; a running waitReady ends after the message being handled.
    void close();
    // Releases view, browser and control and destroys the window; only once closed and while
    // no waitReady runs, otherwise nothing.
    void release();

    HWND window;
    WinShell::AtlHostInit hostInit;
    WinShell::AtlHostGetControl getControl;
    IUnknown* control;
    IWebBrowser2* browser;
    IViewObject2* view;
    int open;
    int idle;
};
