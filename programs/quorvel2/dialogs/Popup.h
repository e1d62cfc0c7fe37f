// The base of the borderless popups: a rounded window of class "ClassPopup" that slides from a
// start to an end point along easeOutBack while it fades in, and runs back when it closes.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"

#include "core/Vector.h"

#include <windows.h>

#include <cstdint>

class Window;

class Dialog::Popup : public Template
{
public:
    enum State { opening = 1, closing = 2 };

    // The popup's window class.
    static const wchar_t className[];
    // Body colour, and the colour key of the layered window (pixels of it are not shown).
    static constexpr COLORREF bodyColour = RGB(110, 110, 110);
    static constexpr COLORREF keyColour = RGB(255, 255, 0);
    // Progress per timer step, the step's interval and the alpha of the open popup.
    static constexpr float progressStep = 0.07f;
    static constexpr UINT stepInterval = 20;
    static constexpr int openAlpha = 230;
    // Id of the "X" button.
    static constexpr int closeButtonId = 2;

    explicit Popup(int cornerRadius);
    // Deletes the icon bitmap and releases the corner bitmaps; a window still alive goes
    // first.
    ~Popup() override;

    // Registers the class and makes the window at start, fully transparent, owned by the
    // owner's window; the icon bitmap (resource id, 0 for none) and the "X" button
    // (closeButton) are shown by WM_CREATE. Nothing when the window exists.
    void create(Window* owner, const intvec2d& size, const intvec2d& start, const intvec2d& end, uint16_t iconId,
                bool closeButton);
    // Runs the opening backwards from the current progress.
    void startClosing();
    // No fade: the windows go at once.
    void close(INT_PTR result) override;
    // The handler of the popup's window.
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Centred over the owner's window; nothing without owner or window.
    virtual void placeOverOwner();
    // Destroys the window and its controls (each clearing its handle) and unregisters the
    // class. Derived popups then ask the registry to delete them.
    virtual void destroyWindows();
    // The content of the derived popups; nothing here.
    virtual void paint(PAINTSTRUCT& paintStruct, HDC dc);
    // The popups' text font: Arial of 9 points, weight 500, antialiased; the caller deletes it.
    static HFONT createTextFont();

    int32_t state;
    Window* owner;
    HWND iconWindow;
    HWND cornerWindows[4];
    HWND closeButton;
    DialogTools::Bitmap cornerBitmaps[4];
    HBITMAP iconBitmap;
    HCURSOR arrowCursor;
    HCURSOR handCursor;
    int32_t closeButtonFlag;
    intvec2d startPosition;
    intvec2d endPosition;
    intvec2d size;
    RECT body;
    int32_t radius;
    float progress;

private:
    void onCreate();
    void makeCorners();
    void onTimer();
    void onPaint();
};
