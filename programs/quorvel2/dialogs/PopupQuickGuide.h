// The quick guide: the maker's quick-guide page in an embedded browser, sliding in at the left
// of a window, with a check box that decides whether it is shown at start-up.
#pragma once

#include "dialogs/Dialog.h"

#include "core/String.h"
#include "core/Vector.h"
#include "platform/DialogTemplate.h"
#include "platform/WebBrowser.h"

#include <windows.h>

#include <stdint.h>

class Window;

class Dialog::PopupQuickGuide : public Template
{
public:
    enum State { opening = 1, closing = 2 };
    static const wchar_t className[];
    static constexpr int checkBoxId = 10001;
    static constexpr int closeButtonId = 2;
    static constexpr COLORREF backgroundColour = RGB(180, 180, 180);

    PopupQuickGuide();
    // A window still alive goes first.
    ~PopupQuickGuide() override;

    // Slides in from the left of the owner's screen area showing url; nothing when shown.
    void open(Window* owner, const String& url);
    // Runs the opening backwards.
    void startClosing();
    // The window goes at once; the registry deletes the popup at the next update.
    void close(INT_PTR result) override;
    // Horizontally centred in the owner's area, at the end height.
    void placeOverOwner();
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int32_t state;
    Window* owner;
    WebBrowser browser;
    String url;
    HWND closeButton;
    HWND checkBox;
    intvec2d startPosition;
    intvec2d endPosition;
    intvec2d browserSize;
    intvec2d windowSize;
    float progress;

private:
    void onCreate();
    void onTimer();
    HFONT font;
    HBRUSH background;
};
