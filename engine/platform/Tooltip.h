// A common-controls tooltip window: tips for controls, tips for rectangles of the owner and
// one tracking tip that follows the cursor.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stdint.h>

class Tooltip
{
public:
    Tooltip() { clear(); }

    // All fields 0.
    void clear();
    // The tooltip window of owner (topmost); without balloon it has no drop shadow. With
    // withTrackingTip it also gets the tracking tool. False when the window cannot be made.
    bool create(DWORD extraStyle, HWND owner, bool balloon, bool withTrackingTip);
    void destroy();
    // A tip for the owner's control controlId; nothing without a tooltip, an owner, a
    // control id, a text or the control.
    void addControlTip(const wchar_t* text, int controlId, int initialDelay);
    // A tip for a rectangle of the owner; nothing without a tooltip, an owner or a text.
    void addRectTip(const RECT& rect, const wchar_t* text, int initialDelay);
    void updateRectTip(const RECT& rect, const wchar_t* text);
    void showTrackingTip(const wchar_t* text);
    void moveTrackingTip(POINT point);
    void hideTrackingTip();
    int toolCount();
    void pop();
    void removeTrackingTool();

    HWND owner;
    HWND tooltipWindow;
    int32_t balloon;

private:
    // The record of a tool of the owner with the given id and flags.
    TOOLINFOW tool(UINT_PTR id, UINT flags, const wchar_t* text) const;
};
