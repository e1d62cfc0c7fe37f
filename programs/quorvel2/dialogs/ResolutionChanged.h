// The question whether a window follows its monitor's changed work area; it withdraws itself
// when the work area returns to the window's own copy.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogTemplate.h"

#include <windows.h>

class Window;

class Dialog::ResolutionChanged : public Template
{
public:
    ResolutionChanged() : window(nullptr) {}
    // A question still open is ended first.
    ~ResolutionChanged() override;

    // Asks modally over the window: IDYES, IDNO, or 0 when the work area came back (also 0
    // when the question is open already; it comes to the front).
    INT_PTR open(Window* owner);
    // Ends the question with result and asks the registry to delete it.
    void close(INT_PTR result) override;
    // Centred over the window's handle (size kept); nothing without a window.
    void placeOverOwner();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* window;

private:
    void setTexts();
    // True when the window's monitor has the work area of the window's copy again.
    bool workAreaRestored() const;
};
