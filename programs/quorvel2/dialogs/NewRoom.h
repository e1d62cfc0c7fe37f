// The new-room dialog: after a first folder choice, a room for a folder, a name, a monitor and
// a design, with or without the default tray and the web search.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

class Window;

class Dialog::NewRoom : public Template
{
public:
    // The monitor list's check, every second.
    static constexpr UINT monitorTimer = 0;
    static constexpr UINT monitorPeriod = 1000;

    NewRoom() : window(nullptr) {}
    // A window still open goes with the object.
    ~NewRoom() override;

    // Stores the window and opens the dialog modeless over it (the folder choice comes
    // first); an open dialog only comes to the front.
    void open(Window* owner);
    // Centred over the stored window; nothing without one.
    void centerOnWindow();
    // Destroys the window and asks the registry to delete the dialog.
    void close(INT_PTR result) override;
    // The design list: every design's title, the manager's first one selected.
    void fillDesigns();
    // The window goes: the dialog closes.
    void forgetWindow(Window* gone);

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* window;
    DialogTools::HyperLink hyperlink;

private:
    void setTexts();
    void onOk();
    // Focus and whole text of the folder edit, after a refused folder.
    void selectFolderText();
};
