// Hyperlink controls: a subclassed static text and its subclassed parent, which colours it.
#include "platform/DialogHyperLink.h"

#include "core/CrashTrace.h"

#include <string.h>
#include <wchar.h>

// Turns a static control into a clickable link by replacing its window procedure, and its parent's
// so that the text can be coloured. attach stores the HyperLink as a window property; controlProc
// finds it there and passes each message to handle. The parent keeps its previous procedure under
// the same property name, so the two kinds of window must not be mixed up. detach undoes the
// control's side, either on WM_DESTROY or from the destructor. The underlined font and the cursor
// are shared, made with the first link and dropped with the last.
TRACE_FILE(L"platform/DialogHyperLink.cpp");

// openLink calls through this pointer, so another function of the same type can take the place of
// ShellExecuteExW.
BOOL(WINAPI* DialogTools::HyperLink::shellExecute)(SHELLEXECUTEINFOW*) = ShellExecuteExW;

namespace {

// Shared by every link of the process.
int linkCount = 0;
HFONT underlinedFont = nullptr;
HCURSOR handCursor = nullptr;

// Names the property under which a link control keeps its object and a subclassed parent
// its previous procedure.
const wchar_t* linkProperty()
{
    static const wchar_t name[] = L"_Hyperlink_Object_Pointer_\\{AFEED740-CC6D-47c5-831D-9848FD916EEF}";
    static ATOM atom = 0;
    if (!atom) {
        // An existing atom is reused before a new one is added. If neither works, the string
        // itself serves as the property name.
        atom = GlobalFindAtomW(name);
        if (!atom)
            atom = GlobalAddAtomW(name);
    }
    return atom ? MAKEINTATOM(atom) : name;
}

} // namespace

DialogTools::HyperLink::HyperLink()
    : url(nullptr), hovering(0), visited(0), savedFont(nullptr), savedProc(nullptr), control(nullptr)
{
}

DialogTools::HyperLink::~HyperLink()
{
    // The property check makes sure that the window still belongs to this link. WM_NULL tells
    // detach that there is no message to pass on.
    if (control && fromControl(control) == this)
        detach(control, WM_NULL, 0, 0);
    free(url);
}

void DialogTools::HyperLink::onEnter()
{
}

void DialogTools::HyperLink::onLeave()
{
}

bool DialogTools::HyperLink::isAllowedUrl(const wchar_t* address)
{
    if (!address)
        return false;
    static const wchar_t* const schemes[] = {L"http://", L"https://", L"mailto:"};
    for (const wchar_t* scheme : schemes) {
        if (_wcsnicmp(address, scheme, wcslen(scheme)) == 0)
            return true;
    }
    return false;
}

BOOL DialogTools::HyperLink::openLink()
{
    TRACE_HERE();
    if (!isAllowedUrl(url))
        return FALSE;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = url;
    info.nShow = SW_SHOWNORMAL;
    return shellExecute(&info);
}

DialogTools::HyperLink* DialogTools::HyperLink::fromControl(HWND control)
{
    return control ? static_cast<HyperLink*>(GetPropW(control, linkProperty())) : nullptr;
}

bool DialogTools::HyperLink::attach(const wchar_t* address, HWND target)
{
    TRACE_HERE();
    // A link takes one control, a control one link.
    if (!address || !IsWindow(target) || fromControl(target) || (control && fromControl(control) == this))
        return false;
    // The copy is made before anything changes, so a failure leaves link and control untouched.
    // Freeing the old url only afterwards also allows address to be that same string.
    wchar_t* copy = _wcsdup(address);
    if (!copy)
        return false;
    free(url);
    url = copy;

    HWND parent = GetParent(target);
    // Several links can share a parent; the property shows that it is subclassed already. A second
    // replacement would store parentProc as its own predecessor and recurse.
    if (parent && !GetPropW(parent, linkProperty())) {
        LONG_PTR old = SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parentProc));
        SetPropW(parent, linkProperty(), reinterpret_cast<HANDLE>(old));
    }
    // Without SS_NOTIFY a static control lets the mouse through to its parent and would get no
    // hover or click messages.
    SetWindowLongPtrW(target, GWL_STYLE, GetWindowLongPtrW(target, GWL_STYLE) | SS_NOTIFY);
    savedFont = reinterpret_cast<HFONT>(SendMessageW(target, WM_GETFONT, 0, 0));
    if (linkCount == 0) {
        LOGFONTW description;
        // WM_GETFONT returns null for a control that uses the system font, so a stock font is the
        // base then. The first link's font decides the underlined font of all links.
        HFONT base = savedFont ? savedFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        if (GetObjectW(base, sizeof(description), &description)) {
            description.lfUnderline = TRUE;
            underlinedFont = CreateFontIndirectW(&description);
        }
        handCursor = LoadCursorW(nullptr, IDC_HAND);
        if (!handCursor)
            handCursor = LoadCursorW(nullptr, IDC_ARROW);
    }
    ++linkCount;
    // Set before the procedure is replaced, so that controlProc finds its link from the first
    // message on.
    SetPropW(target, linkProperty(), this);
    savedProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc)));
    control = target;
    return true;
}

bool DialogTools::HyperLink::attachItem(int id, HWND dialog, HyperLink& link, const wchar_t* address)
{
    // An unknown id gives a null window, which attach refuses.
    return link.attach(address, GetDlgItem(dialog, id));
}

void DialogTools::HyperLink::drawFocus(HWND control)
{
    HWND parent = GetParent(control);
    RECT area;
    GetWindowRect(control, &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    // One pixel larger than the control, so the frame lies on the parent and is drawn through the
    // parent's context.
    InflateRect(&area, 1, 1);
    HDC dc = GetDC(parent);
    // DrawFocusRect inverts pixels, so the call on WM_KILLFOCUS erases the frame that WM_SETFOCUS
    // drew.
    DrawFocusRect(dc, &area);
    ReleaseDC(parent, dc);
}

LRESULT DialogTools::HyperLink::handle(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(handCursor);
        return 1;
    case WM_MOUSEMOVE:
        if (!hovering) {
            hovering = 1;
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(underlinedFont), FALSE);
            InvalidateRect(control, nullptr, FALSE);
            onEnter();
            // With the capture the control still gets moves outside its area, which is how the
            // branch below notices that the pointer left.
            SetCapture(control);
        } else {
            RECT client;
            GetClientRect(control, &client);
            // The coordinates are signed: left of the control a low word of 0xFFFB means -5, not
            // 65531.
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!PtInRect(&client, point))
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Hovering ends here and not at ReleaseCapture, so it also ends when another window takes
        // the capture.
        hovering = 0;
        onLeave();
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(savedFont), FALSE);
        InvalidateRect(control, nullptr, FALSE);
        return 0;
    case WM_KEYUP:
        if (wParam != VK_SPACE)
            break;
        [[fallthrough]];
    case WM_LBUTTONUP:
        openLink();
        // Set whatever openLink returned; parentProc uses it to pick the colour at the next paint.
        visited = 1;
        return 0;
    case WM_SETFOCUS:
        onEnter();
        drawFocus(control);
        return 0;
    case WM_KILLFOCUS:
        onLeave();
        drawFocus(control);
        return 0;
    case WM_DESTROY:
        return detach(control, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(savedProc, control, message, wParam, lParam);
}

LRESULT DialogTools::HyperLink::detach(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC old = savedProc;
    // The old procedure goes back first, so the font message below reaches the control's own code
    // and not handle.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(savedFont), FALSE);
    // The control already has its own font back, so the shared one is no longer in use when the
    // last link deletes it. The cursor is a shared system one and is only forgotten.
    if (--linkCount == 0) {
        if (underlinedFont)
            DeleteObject(underlinedFont);
        underlinedFont = nullptr;
        handCursor = nullptr;
    }
    RemovePropW(window, linkProperty());
    control = nullptr;
    return message == WM_NULL ? 0 : CallWindowProcW(old, window, message, wParam, lParam);
}

LRESULT CALLBACK DialogTools::HyperLink::controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    HyperLink* link = fromControl(control);
    if (!link)
        return DefWindowProcW(control, message, wParam, lParam);
    return link->handle(control, message, wParam, lParam);
}

LRESULT CALLBACK DialogTools::HyperLink::parentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC old = reinterpret_cast<WNDPROC>(GetPropW(parent, linkProperty()));
    if (!old)
        return DefWindowProcW(parent, message, wParam, lParam);
    if (message == WM_CTLCOLORSTATIC) {
        HyperLink* link = fromControl(reinterpret_cast<HWND>(lParam));
        if (link) {
            // The previous procedure runs first because it supplies the background brush and may
            // set colours of its own; the link colour has to come after it.
            LRESULT result = CallWindowProcW(old, parent, message, wParam, lParam);
            SetTextColor(reinterpret_cast<HDC>(wParam), link->visited ? RGB(128, 0, 128) : RGB(0, 0, 255));
            return result;
        }
    } else if (message == WM_DESTROY) {
        // The parent gets WM_DESTROY before its children, so its own hook is removed here while
        // the links detach themselves later. old was read beforehand and still receives the
        // message.
        SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropW(parent, linkProperty());
    }
    return CallWindowProcW(old, parent, message, wParam, lParam);
}
