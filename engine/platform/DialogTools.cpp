// Stateless helpers for the controls of Win32 dialogs.
#include "platform/DialogTools.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "platform/DialogBitmap.h"

#include <commctrl.h>

#include <stdlib.h>
#include <wchar.h>

// Reads and sets child controls through window messages and keeps per-control data in the windows
// themselves; only the picker's custom colours and the replaceable dialog pointer outlive a call
// here. The scroll-bar edit pair is a lasting construction: initScrollEdit subclasses the edit
// with scrollEditProc, which from then on reserves room for the bar, and stepScrollEdit later
// moves number and bar together. Fonts also span two calls, since setFontSize creates what
// deleteFont destroys.
TRACE_FILE(L"platform/DialogTools.cpp");

BOOL(WINAPI* DialogTools::chooseColorDialog)(CHOOSECOLORW*) = ChooseColorW;

namespace {

// The custom colours of the colour picker, kept between calls.
COLORREF customColours[DialogTools::customColourCount];

// Text of an item as a number, read from at most 12 characters.
int readItemNumber(HWND dialog, int id)
{
    // The 13 counts the terminator. The zeroed buffer reads as 0 when the item is missing, and
    // _wtoi stops at the first character that is no digit, so "12 px" gives 12.
    wchar_t text[13] = {};
    GetDlgItemTextW(dialog, id, text, 13);
    return _wtoi(text);
}

void setItemNumber(HWND window, int value)
{
    // The longest int, -2147483648, takes 11 characters, so the forced terminator cuts nothing.
    wchar_t text[16];
    _snwprintf(text, 16, L"%i", value);
    text[15] = 0;
    SetWindowTextW(window, text);
}

// The edit of a scroll-bar edit pair: makes room for the scroll bar inside its right edge.
LRESULT CALLBACK scrollEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Both user data slots are taken: the edit's holds the scroll bar, the scroll bar's holds the
    // edit's former procedure. Neither may be used for anything else.
    HWND scrollBar = reinterpret_cast<HWND>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(scrollBar, GWLP_USERDATA));
    // Null when nothing is stored yet or the scroll bar is already destroyed, as GetWindowLongPtrW
    // then returns 0.
    if (!old)
        return DefWindowProcW(edit, message, wParam, lParam);
    // The former procedure runs first, so that rgrc[0] below is already the client area inside the
    // edit's border.
    LRESULT result = CallWindowProcW(old, edit, message, wParam, lParam);
    if (message == WM_NCCALCSIZE && wParam == TRUE) {
        // For a child window the rectangle is in the parent's client coordinates, which MoveWindow
        // also expects for the sibling scroll bar. With a client area from x 10 to 110 and a bar
        // 17 wide, the edit now ends at 95 and the bar covers 94 to 111.
        NCCALCSIZE_PARAMS* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        const RECT before = sizes->rgrc[0];
        RECT bar;
        GetWindowRect(scrollBar, &bar);
        const int width = bar.right - bar.left;
        sizes->rgrc[0].right = before.right - width + 2;
        MoveWindow(scrollBar, before.right - width + 1, before.top - 1, width,
                   before.bottom - before.top + 1, TRUE);
    } else if (message == WM_NCHITTEST && result == HTNOWHERE) {
        // The strip taken from the client area belongs to no part of the edit, hence HTNOWHERE.
        // HTTRANSPARENT hands the mouse on to the scroll bar lying there.
        RECT bar;
        GetWindowRect(scrollBar, &bar);
        // Screen coordinates are negative on a monitor left of or above the primary one; the casts
        // to short keep the sign.
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&bar, point))
            return HTTRANSPARENT;
    }
    return result;
}

} // namespace

void DialogTools::centreOver(HWND reference, HWND window)
{
    RECT outer, own;
    GetWindowRect(reference, &outer);
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // Reference 100 to 500 and a window 200 wide give (600 - 200) >> 1 = 200, so the window spans
    // 200 to 400. Both rectangles are in screen coordinates, which suits a top-level window.
    SetWindowPos(window, nullptr, (outer.left + outer.right - width) >> 1,
                 (outer.top + outer.bottom - height) >> 1, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

int DialogTools::getItemInt(int id, int& out, HWND dialog)
{
    // A 0 does not tell an empty or unreadable text from a typed 0.
    out = readItemNumber(dialog, id);
    return out;
}

void DialogTools::clearRtlLayout(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(style & WS_EX_LAYOUTRTL))
        return;
    SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
    InvalidateRect(window, nullptr, TRUE);
}

// Meant to run once per pair: a second call would store scrollEditProc as its own former
// procedure.
void DialogTools::initScrollEdit(HWND dialog, int editId, int scrollId, int minimum, int maximum,
                                 int position)
{
    TRACE_HERE();
    HWND edit = GetDlgItem(dialog, editId);
    HWND scrollBar = GetDlgItem(dialog, scrollId);
    if (!edit || !scrollBar)
        return;
    SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(scrollBar));
    const LONG_PTR old = SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(scrollEditProc));
    SetWindowLongPtrW(scrollBar, GWLP_USERDATA, old);
    // Nothing moves, but SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE, and scrollEditProc
    // then narrows the edit and places the bar. Both user data slots must be filled by now.
    SetWindowPos(edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetScrollRange(scrollBar, SB_CTL, minimum, maximum, TRUE);
    SetScrollPos(scrollBar, SB_CTL, position, TRUE);
    // The text takes position as passed while the scroll bar clamps its own, so the two agree for
    // a position inside the range.
    setItemNumber(edit, position);
}

void DialogTools::stepScrollEdit(HWND scrollBar, HWND dialog, int code, int editId, int step)
{
    int number = readItemNumber(dialog, editId);
    if (code == SB_LINEUP)
        number += step;
    else if (code == SB_LINEDOWN)
        number -= step;
    // The scroll bar does the clamping: with range 0 to 10, a 9 stepped by 3 asks for 12, reads
    // back 10, beeps and shows 10. Other codes leave the number unstepped but still clamp what was
    // typed.
    SetScrollPos(scrollBar, SB_CTL, number, TRUE);
    const int actual = GetScrollPos(scrollBar, SB_CTL);
    if (actual != number)
        MessageBeep(MB_OK);
    setItemNumber(GetDlgItem(dialog, editId), actual);
}

HRESULT DialogTools::enableThemeDialogTexture(HWND window)
{
    typedef HRESULT(WINAPI * EnableTexture)(HWND, DWORD);
    HRESULT result = HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED);
    HMODULE theme = LoadLibraryW(L"uxtheme.dll");
    if (!theme)
        return result;
    EnableTexture enable = reinterpret_cast<EnableTexture>(
        reinterpret_cast<void*>(GetProcAddress(theme, "EnableThemeDialogTexture")));
    if (enable)
        result = enable(window, 6);
    // The function pointer is good only while the library is loaded, so the call comes before this
    // and the pointer is not kept.
    FreeLibrary(theme);
    return result;
}

void DialogTools::setCheck(int id, HWND dialog, bool checked)
{
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0);
}

bool DialogTools::isChecked(int id, HWND dialog)
{
    // The indeterminate state of a three-state box counts as not checked, and so does a missing
    // control.
    return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool DialogTools::isButtonChecked(HWND button)
{
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogTools::initTrackbar(HWND dialog, int id, int minimum, int maximum, int pageSize, int position)
{
    HWND trackbar = GetDlgItem(dialog, id);
    // MAKELPARAM packs both ends into 16 bits each. The range goes first because the trackbar
    // clamps the position to the range it has at that moment.
    SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    SendMessageW(trackbar, TBM_SETPAGESIZE, 0, pageSize);
    SendMessageW(trackbar, TBM_SETSEL, FALSE, MAKELPARAM(minimum, maximum));
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
}

int DialogTools::getTrackbarPos(int id, HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

int DialogTools::chooseColor(Array<Color>& list, Color& colour, HWND owner, int count)
{
    TRACE_HERE();
    // The smallest of count, the list's length and 16 wins: 30 asked of a list of 20 takes 16.
    // Slots past taken keep what earlier calls left.
    int taken = count < list.getCount() ? count : list.getCount();
    if (taken > customColourCount)
        taken = customColourCount;
    for (int i = 0; i < taken; ++i) {
        const Color* c = list.at(i);
        customColours[i] = RGB(c->r, c->g, c->b);
    }
    CHOOSECOLORW choice = {};
    choice.lStructSize = sizeof(choice);
    choice.hwndOwner = owner;
    choice.rgbResult = RGB(colour.r, colour.g, colour.b);
    // The picker expects exactly 16 entries here and writes the user's edits back into this array;
    // list does not receive them.
    choice.lpCustColors = customColours;
    choice.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!chooseColorDialog(&choice))
        return 0;
    colour.setARGB(255, GetRValue(choice.rgbResult), GetGValue(choice.rgbResult),
                   GetBValue(choice.rgbResult));
    InvalidateRect(owner, nullptr, TRUE);
    return 1;
}

void DialogTools::layoutPage(HWND tabControl, HWND dialog, HWND page)
{
    RECT area;
    GetClientRect(tabControl, &area);
    // Cuts the tabs and borders off the rectangle, leaving it relative to the tab control. If the
    // control sits at (20, 50) in the dialog, an area starting at (4, 24) moves to (24, 74) below.
    SendMessageW(tabControl, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    RECT control;
    GetWindowRect(tabControl, &control);
    POINT corner = {control.left, control.top};
    ScreenToClient(dialog, &corner);
    OffsetRect(&area, corner.x, corner.y);
    SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int DialogTools::drawPreviewButton(Bitmap* bitmap, const DRAWITEMSTRUCT* drawItem, const Color* colour)
{
    const RECT& r = drawItem->rcItem;
    HDC dc = drawItem->hDC;
    // A mere focus change matches neither block and paints nothing.
    if (drawItem->itemAction & ODA_DRAWENTIRE) {
        if (bitmap) {
            POINT at = {1, 0};
            bitmap->show(at);
        }
        if (colour) {
            HBRUSH brush = CreateSolidBrush(RGB(colour->r, colour->g, colour->b));
            HGDIOBJ old = SelectObject(dc, brush);
            // One pixel stays free on each side for the edge: a 40 by 20 button is filled from 1
            // to 38 and 1 to 18. This counts on rcItem starting at 0, 0.
            PatBlt(dc, 1, 1, r.right - 2, r.bottom - 2, PATCOPY);
            // A brush still selected into a device context cannot be deleted, so the old one goes
            // back first.
            SelectObject(dc, old);
            DeleteObject(brush);
        }
    }
    if (drawItem->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool sunken = (drawItem->itemState & ODS_SELECTED) != 0;
        // Swapping the two brushes makes the button look pressed. They belong to the system and
        // must not be deleted.
        HBRUSH topLeft = GetSysColorBrush(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
        HBRUSH bottomRight = GetSysColorBrush(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
        RECT edge = {r.left, r.top, r.right, r.top + 1};
        FillRect(dc, &edge, topLeft);
        edge = {r.left, r.top, r.left + 1, r.bottom};
        FillRect(dc, &edge, topLeft);
        // Drawn after the top and left strips, so the two shared corners take the bottom-right
        // colour.
        edge = {r.left, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &edge, bottomRight);
        edge = {r.right - 1, r.top, r.right, r.bottom};
        FillRect(dc, &edge, bottomRight);
    }
    return 1;
}

void DialogTools::setFontSize(HWND window, int id, int points)
{
    HWND control = id == -1 ? window : GetDlgItem(window, id);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // A control answers null while it uses the system font.
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW description;
    if (!GetObjectW(font, sizeof(description), &description))
        return;
    // A negative height means character height without internal leading. At 96 dpi 12 points
    // become -16, and 10 become -13, rounded.
    description.lfHeight = -MulDiv(points, 96, 72);
    // WM_SETFONT does not pass ownership to the control, so this font lives until deleteFont. The
    // replaced font is left alone, as other controls may share it.
    HFONT sized = CreateFontIndirectW(&description);
    if (sized)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(sized), TRUE);
}

// Deletes whatever font the control reports, so it must follow a setFontSize that took effect;
// otherwise it would hit a font shared with the dialog. The control still holds the dead handle
// afterwards and should not draw again without a new font.
void DialogTools::deleteFont(HWND window, int id)
{
    HWND control = id == -1 ? window : GetDlgItem(window, id);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (font)
        DeleteObject(font);
}
