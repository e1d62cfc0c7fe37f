// The information dialog: the program's file name, version and date, the developer and a link
// to the maker's web site.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

class Window;

class Dialog::Info : public Template
{
public:
    // A link that opens only http and https addresses, through the engine's web-address call.
    class WebLink : public DialogTools::HyperLink
    {
    public:
        BOOL openLink() override;
    };

    Info() : owner(nullptr) {}
    // A window still open goes with the object.
    ~Info() override;

    // Opens the dialog modeless over the owner; an open one comes to the front.
    void open(Window* ownerWindow);
    // Destroys the window and asks the registry to delete the dialog.
    void close(INT_PTR result) override;
    // Centred over the owner's window; nothing without owner or window.
    void placeOverOwner();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* owner;
    WebLink link;

private:
    // Caption, labels and values in the current language; the link keeps its address.
    void setTexts();
};
