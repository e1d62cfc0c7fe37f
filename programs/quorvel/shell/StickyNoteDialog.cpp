// The sticky note's dialog: live texts, the colour and the title field's Tab.
#include "shell/StickyNoteDialog.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/StickyNote.h"
#include "shell/Quorvel.h"

#include "core/ArrayStack.h"
#include "core/Color.h"

// Ties the dialog's fields to a note: opening loads its title and body, and each edit writes both
// back and redraws the desk. The title field is subclassed to catch Tab, with its former procedure
// kept in a window property under this name. The same object can be opened and closed repeatedly;
// the font is made at the first opening and reused.
const wchar_t StickyNoteDialog::propertyName[] =
    L"_Hyperlink_Object_Pointer_\\{AFEED740-CC6D-47c5-831D-9848FD916EEF}";
const COLORREF StickyNoteDialog::presets[4] = {RGB(246, 233, 154), RGB(253, 64, 252), RGB(248, 254, 22),
                                               RGB(255, 123, 38)};

StickyNoteDialog::~StickyNoteDialog()
{
    // The window goes first, because its fields still use the font deleted next.
    close();
    if (font)
        DeleteObject(font);
}

void StickyNoteDialog::open(HWND parent)
{
    // The handle alone does not prove that the window exists, so IsWindow is asked as well.
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        BringWindowToTop(hwnd);
        return;
    }
    Template::open(resource, parent, true);
}

void StickyNoteDialog::close()
{
    if (hwnd && IsWindow(hwnd))
        Template::close(0);
    // Clearing the handle makes a second call do nothing, as when the destructor follows an
    // earlier close.
    hwnd = nullptr;
}

LRESULT CALLBACK StickyNoteDialog::titleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(window, propertyName));
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        // The body is a sibling of the title field, so it is looked up through the common parent.
        // Returning 0 keeps the key from the field's own procedure.
        SetFocus(GetDlgItem(GetParent(window), bodyId));
        return 0;
    }
    // The subclassing is undone with the window. The procedure was read before the property went,
    // so it still gets this message below.
    if (message == WM_DESTROY && previous) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(window, propertyName);
    }
    return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                    : DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR StickyNoteDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        if (!font) {
            HDC screen = GetDC(nullptr);
            // Nine points in pixels: at 96 dots per inch 9 * 96 / 72 is 12. The minus sign asks
            // for the height of the characters, not of the cell.
            const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
            ReleaseDC(nullptr, screen);
            font = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
        }
        SendDlgItemMessageW(window, titleId, WM_SETFONT, WPARAM(font), 0);
        SendDlgItemMessageW(window, bodyId, WM_SETFONT, WPARAM(font), 0);
        if (note) {
            SetDlgItemTextW(window, titleId, note->getTitle());
            SetDlgItemTextW(window, bodyId, note->getBody());
        }
        // The limit does not count the terminating null, so the buffers that read the fields back
        // are one element longer.
        SendDlgItemMessageW(window, titleId, EM_LIMITTEXT, StickyNote::titleLength, 0);
        SendDlgItemMessageW(window, bodyId, EM_LIMITTEXT, StickyNote::bodyLength, 0);
        SetWindowTextW(window, Quorvel::getText(L"EditStickyNote").getText());
        SetDlgItemTextW(window, colourId, Quorvel::getText(L"Color").getText());
        HWND title = GetDlgItem(window, titleId);
        // The property is set before the procedure is exchanged, so titleEditProc finds the former
        // one from its first message on.
        SetPropW(title, propertyName, reinterpret_cast<HANDLE>(GetWindowLongPtrW(title, GWLP_WNDPROC)));
        SetWindowLongPtrW(title, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(titleEditProc));
        centreOver(GetDesktopWindow(), window);
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            close();
            return 1;
        case titleId:
        case bodyId: {
            // The body reacts to EN_UPDATE only, the title field to each of its notifications.
            // Both texts are read either way, because setNoteTexts takes them together.
            if (!note || (LOWORD(wParam) == bodyId && HIWORD(wParam) != EN_UPDATE))
                return 0;
            wchar_t title[StickyNote::titleLength + 1] = {};
            wchar_t body[StickyNote::bodyLength + 1] = {};
            GetDlgItemTextW(window, titleId, title, StickyNote::titleLength + 1);
            GetDlgItemTextW(window, bodyId, body, StickyNote::bodyLength + 1);
            note->setNoteTexts(title, body);
            if (DeskHost::instance)
                DeskHost::instance->redraw();
            return 0;
        }
        case colourId: {
            if (!note)
                return 0;
            ArrayStack<Color, 4> custom;
            for (int i = 0; i < 4; ++i)
                *custom.at(i) = Color::ColorARGB(255, GetRValue(presets[i]), GetGValue(presets[i]), GetBValue(presets[i]));
            const uint8_t* bgr = note->getColor();
            // The note keeps its colour as blue, green, red: the bytes 154, 233, 246 mean red 246,
            // green 233, blue 154. The choice is written back in the same order.
            Color colour = Color::ColorARGB(255, bgr[2], bgr[1], bgr[0]);
            // Any result but 1 leaves the note's colour as it was.
            if (chooseColor(custom, colour, GetDlgItem(window, colourId), 4) == 1) {
                const uint8_t chosen[3] = {colour.b, colour.g, colour.r};
                note->setColor(chosen);
                if (DeskHost::instance)
                    DeskHost::instance->redraw();
            }
            return 0;
        }
        default:
            return 0;
        }
    default:
        return 0;
    }
}
