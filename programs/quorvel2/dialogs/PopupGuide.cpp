// The guide popup: one text panel over the popup base.
#include "dialogs/PopupGuide.h"

#include "dialogs/DialogHost.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"

// Shows a block of white text in a popup that slides in from the left. show stores the text before
// create, since windowProc reads it while WM_CREATE is handled; the font and brush are made on
// first use and kept until the destructor.
TRACE_FILE(L"dialogs/PopupGuide.cpp");

Dialog::PopupGuide::PopupGuide() : Popup(8), textWindow(nullptr), font(nullptr), background(nullptr) {}

Dialog::PopupGuide::~PopupGuide()
{
    // The base version is called because the override would also send a deletion request. The text
    // control is a child and goes with the popup's window.
    Popup::destroyWindows();
    textWindow = nullptr;
    if (font)
        DeleteObject(font);
    if (background)
        DeleteObject(background);
}

void Dialog::PopupGuide::show(Window* ownerWindow, const String& guideText)
{
    TRACE_HERE();
    if (hwnd)
        return;
    text = guideText;
    // With a work area starting at x 100 the window slides from -220 to 90, and the body, 20
    // further in, ends at 110.
    const RECT area = ownerWindow ? DialogHost::instance->getMonitor(ownerWindow).workRect : RECT{};
    create(ownerWindow, intvec2d(width, height), intvec2d(area.left - width, 60), intvec2d(area.left - 10, 60), 0,
           false);
}

void Dialog::PopupGuide::destroyWindows()
{
    Popup::destroyWindows();
    if (textWindow && IsWindow(textWindow))
        DestroyWindow(textWindow);
    textWindow = nullptr;
    if (dialog)
        dialog->requestDestroy(popupGuideBit);
}

LRESULT Dialog::PopupGuide::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        if (!font)
            font = createTextFont();
        // The base goes first: it fills body, from which the text panel is placed.
        Popup::windowProc(window, message, wParam, lParam);
        textWindow = CreateWindowExW(0, L"STATIC", text.getText(), WS_CHILD | WS_VISIBLE, body.left + 5, body.top + 11,
                                     body.right - (body.left + 5) - 9, body.bottom - (body.top + 11) - 10, window,
                                     nullptr, programModule(), nullptr);
        if (textWindow && font)
            SendMessageW(textWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        if (!background)
            background = CreateSolidBrush(bodyColour);
        return reinterpret_cast<LRESULT>(background);
    default:
        break;
    }
    return Popup::windowProc(window, message, wParam, lParam);
}
