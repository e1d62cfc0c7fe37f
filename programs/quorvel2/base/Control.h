// The mouse cursor of all program windows: one of eleven kinds, the arrow by default.
#pragma once

#include <windows.h>

class Control
{
public:
    // No cursor, kind 0.
    Control();

    // Shows the cursor of kind (1 arrow ... 11 hand); every kind is the arrow while the
    // setting "DynMouseCursor" is off. Nothing when kind is the current one.
    void setCursor(int kind);

    HCURSOR getCursor() const { return cursor; }
    int getKind() const { return kind; }

    // The cursor resource of a kind: a program resource id, a system IDC_ value for
    // kinds 1 and 11, 0 outside 1 to 11.
    static int cursorResource(int kind);

    // LoadCursorW and SetCursor; tests replace them.
    static HCURSOR(WINAPI* loadCursor)(HINSTANCE instance, LPCWSTR name);
    static HCURSOR(WINAPI* showCursor)(HCURSOR cursor);

private:
    HCURSOR cursor;
    int kind;
};

extern Control* control;
