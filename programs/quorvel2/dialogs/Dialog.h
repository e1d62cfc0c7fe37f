// The dialog registry as the shell uses it: no dialog is open here.
#pragma once

class Dialog
{
public:
    class Performance;
    class CreateDecoration;

    // Closes every open dialog.
    void closeAll() {}
    // Deletes the dialogs marked for deletion (per frame).
    void update() {}
    // Opens the room-manager popup over the window under the cursor.
    void openRoomManagerPopup() {}
    // The open performance dialog, or null.
    Performance* getPerformance() const { return nullptr; }
    // The open decoration editor, or null.
    CreateDecoration* getCreateDecoration() const { return nullptr; }
    // The decoration editor's per-frame work.
    void updateCreateDecoration() {}
};

extern Dialog* dialog;
