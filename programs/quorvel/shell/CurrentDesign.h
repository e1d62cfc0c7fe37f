// The "Send current design?" dialog: the current look saved as a theme file under a new name,
// then the "Send Design" dialog for it.
#pragma once

#include <windows.h>

class String;

class CurrentDesign
{
public:
    static const int dialogId = 250;
    enum Control { nameField = 1028, nameLabel = 1183 };
    static const int nameLength = 8192;
    // The settings page's refresh command.
    static const int refreshCommand = 1122;

    CurrentDesign() : hwnd(nullptr) {}

    void show();
    void closeDialog();
    HWND getWindow() const { return hwnd; }

    // OK with the field's name: refused names keep the dialog (a message box says why); a
    // free one is saved as a theme and sent. True when the dialog may close.
    bool accept(const String& name);

    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND hwnd;
};

extern CurrentDesign currentDesign;
