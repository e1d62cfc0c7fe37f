// The browser window: a web page in a dialog filled by the embedded web browser, with the
// page's title as its caption.
#pragma once

#include "dialogs/Dialog.h"

#include "core/String.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class WebBrowser;
class Window;

class Dialog::BrowserWindow : public Template
{
public:
    // Mode 802 is the window mode (modeless, with a caption); any other mode opens modally
    // without a caption. While a window of a mode other than these two is open, the tray's
    // exit is refused.
    static constexpr int32_t quietMode = 801;
    static constexpr int32_t windowMode = 802;

    // The embedded browser of a new window (the system's ATL host); tests replace it.
    static WebBrowser* (*makeBrowser)();

    BrowserWindow();
    // A window still open goes first, then the browser.
    ~BrowserWindow() override;

    // Stores owner, address and mode and opens the window owned by the owner's window:
    // modeless in mode 802, else modal (the result of the modal dialog). width and height, when
    // both are above 0, are the client size, else the resource's. A window that exists comes to
    // the front with its old page (0).
    INT_PTR open(Window* ownerWindow, const String& address, int32_t pageMode, int width = 0, int height = 0);
    // Ends the window and asks the registry to delete the dialog.
    void close(INT_PTR result) override;
    // Centred over the owner's window; nothing without owner or window.
    void placeOverOwner();
    // The mode of the last open.
    int32_t getMode() const { return mode; }
    // True while the window is open in a mode other than 801 and 802.
    bool blocksExit() const { return hwnd && mode != quietMode && mode != windowMode; }

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* owner;
    WebBrowser* browser;
    int32_t mode;
    String url;

private:
    void initDialog();
    // Closes and deletes the browser (its window goes with it).
    void dropBrowser();

    int clientWidth;
    int clientHeight;
};
