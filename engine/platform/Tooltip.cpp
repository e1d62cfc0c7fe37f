// Tooltip windows of the common controls.
#include "platform/Tooltip.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"

// Drives one common-controls tooltip window by messages, each tool being described by a record
// that tool() builds. The control finds a tool by owner window and id: control tips use the
// control's handle as id, while rectangle and tracking tips use the tooltip window's own handle.
// create() comes first, since the other operations do nothing while tooltipWindow is null.
TRACE_FILE(L"platform/Tooltip.cpp");

#if defined(__i386__)
static_assert(sizeof(TOOLINFOW) == 48, "the tool record is 48 bytes");
#endif

namespace {

// In pixels. Setting a maximum width also lets the control break long text into several lines.
const int maxTipWidth = 250;

} // namespace

// Only forgets the handles; a live window has to go through destroy() first.
void Tooltip::clear()
{
    owner = nullptr;
    tooltipWindow = nullptr;
    balloon = 0;
}

TOOLINFOW Tooltip::tool(UINT_PTR id, UINT flags, const wchar_t* text) const
{
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    // TTF_TRANSPARENT passes mouse messages over the tip on to the window beneath.
    info.uFlags = flags | (balloon ? TTF_TRANSPARENT : 0);
    info.hwnd = owner;
    info.uId = id;
    info.lpszText = const_cast<wchar_t*>(text);
    return info;
}

bool Tooltip::create(DWORD extraStyle, HWND ownerWindow, bool asBalloon, bool withTrackingTip)
{
    TRACE_HERE();
    // Stored before any tool is added, because tool() reads owner and balloon.
    owner = ownerWindow;
    balloon = asBalloon ? 1 : 0;
    HINSTANCE module = programModule();
    // asBalloon sets no window style here, so a balloon shape has to come in through extraStyle.
    // TTS_ALWAYSTIP shows tips even while the owner is inactive.
    tooltipWindow = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, extraStyle | WS_POPUP | TTS_ALWAYSTIP,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                                    nullptr, module, nullptr);
    if (!tooltipWindow)
        return false;
    if (!balloon) {
        SetWindowLongPtrW(tooltipWindow, GWL_EXSTYLE, 0);
        // The shadow is a class style, so this changes the tooltip class within the process, not
        // just this window.
        SetClassLongPtrW(tooltipWindow, GCL_STYLE,
                         GetClassLongPtrW(tooltipWindow, GCL_STYLE) & ~static_cast<ULONG_PTR>(CS_DROPSHADOW));
    }
    // Comes after the extended styles were cleared, since topmost is one of them.
    SetWindowPos(tooltipWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    if (withTrackingTip) {
        // Starts with empty text; showTrackingTip() later finds this tool by the same id and gives
        // it its text.
        TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), TTF_TRACK | TTF_ABSOLUTE, L"");
        SendMessageW(tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    return true;
}

void Tooltip::destroy()
{
    if (tooltipWindow)
        DestroyWindow(tooltipWindow);
    tooltipWindow = nullptr;
}

void Tooltip::addControlTip(const wchar_t* text, int controlId, int initialDelay)
{
    if (!tooltipWindow || !owner || !controlId || !text)
        return;
    HWND control = GetDlgItem(owner, controlId);
    if (!control)
        return;
    // TTF_IDISHWND marks the id as a window handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself, so nobody has to relay them.
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(control), TTF_IDISHWND | TTF_SUBCLASS, text);
    SendMessageW(tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    // Delay and width belong to the whole tooltip window, so the latest call decides them for its
    // other tools too.
    SendMessageW(tooltipWindow, TTM_SETDELAYTIME, TTDT_INITIAL, initialDelay);
    SendMessageW(tooltipWindow, TTM_SETMAXTIPWIDTH, 0, maxTipWidth);
}

void Tooltip::addRectTip(const RECT& rect, const wchar_t* text, int initialDelay)
{
    if (!tooltipWindow || !owner || !text)
        return;
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), TTF_SUBCLASS, text);
    // In client coordinates of the owner, as the id is not marked as a window handle.
    info.rect = rect;
    SendMessageW(tooltipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tooltipWindow, TTM_SETDELAYTIME, TTDT_INITIAL, initialDelay);
    SendMessageW(tooltipWindow, TTM_SETMAXTIPWIDTH, 0, maxTipWidth);
}

void Tooltip::updateRectTip(const RECT& rect, const wchar_t* text)
{
    if (!tooltipWindow || !owner || !text)
        return;
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), TTF_SUBCLASS, text);
    info.rect = rect;
    SendMessageW(tooltipWindow, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    // Takes down a tip still on screen.
    SendMessageW(tooltipWindow, TTM_POP, 0, 0);
}

void Tooltip::showTrackingTip(const wchar_t* text)
{
    if (!tooltipWindow || !text)
        return;
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), TTF_TRACK | TTF_ABSOLUTE, text);
    SendMessageW(tooltipWindow, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tooltipWindow, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tooltipWindow, TTM_POPUP, 0, 0);
}

void Tooltip::moveTrackingTip(POINT point)
{
    // Screen coordinates, packed as two 16-bit halves: (300, 200) becomes 200 * 65536 + 300 =
    // 13107500.
    if (tooltipWindow)
        SendMessageW(tooltipWindow, TTM_TRACKPOSITION, 0, MAKELPARAM(point.x, point.y));
}

void Tooltip::hideTrackingTip()
{
    if (!tooltipWindow)
        return;
    // Activation looks only at the window and id, so no text is needed.
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), TTF_TRACK | TTF_ABSOLUTE, nullptr);
    SendMessageW(tooltipWindow, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tooltipWindow, TTM_POP, 0, 0);
}

int Tooltip::toolCount()
{
    return tooltipWindow ? static_cast<int>(SendMessageW(tooltipWindow, TTM_GETTOOLCOUNT, 0, 0)) : 0;
}

void Tooltip::pop()
{
    if (tooltipWindow)
        SendMessageW(tooltipWindow, TTM_POP, 0, 0);
}

void Tooltip::removeTrackingTool()
{
    if (!tooltipWindow)
        return;
    TOOLINFOW info = tool(reinterpret_cast<UINT_PTR>(tooltipWindow), 0, nullptr);
    SendMessageW(tooltipWindow, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}
