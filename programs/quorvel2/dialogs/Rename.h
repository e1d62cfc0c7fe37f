// The one rename dialog: it asks its target (a room, a folder item, a decoration or design
// package) for the current name and its texts, and hands the edited name back.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"

#include <windows.h>

class RenameInterface;
class Window;

class Dialog::Rename : public Template
{
public:
    // The longest name handed to the target; longer text is cut.
    static constexpr int nameLength = 259;

    // Listens for targets that go.
    Rename();
    // A window still open goes with the object.
    ~Rename() override;

    // Opens the dialog modeless over the owner for target; nothing without a target. While the
    // window exists it comes to the front and keeps its first target.
    void open(Window* ownerWindow, RenameInterface* renamed);
    // Destroys the window and asks the registry to delete the dialog.
    void close(INT_PTR result) override;
    // Centred over the owner's window; nothing without owner or window.
    void placeOverOwner();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Window* owner;
    RenameInterface* target;
    DialogTools::HyperLink helpLink;

private:
    // A target that goes closes the dialog without a call to it.
    static void targetGone(RenameInterface* object);
    // Caption, prompt, the target's current name and the buttons in the current language.
    void setTexts();
};
