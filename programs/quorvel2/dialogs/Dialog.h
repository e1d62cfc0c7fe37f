// The dialog registry: holds the one instance of each registered dialog, creates it on first
// use and deletes it at the frame after it was closed.
#pragma once

#include <cstdint>

class BasePackage;
class RenameInterface;
class Room;
class String;
class Window;

class Dialog
{
public:
    class Performance;
    class ResolutionChanged;
    class CreateDecoration;

    // The pending-deletion bit of each dialog.
    static constexpr uint32_t performanceBit = 128;
    static constexpr uint32_t resolutionChangedBit = 2097152;

    Dialog();
    // Deletes the dialogs still held (an open one's window goes with it).
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Closes every open dialog.
    void closeAll();
    // Deletes the dialogs marked for deletion (per frame).
    void update();
    // Marks the dialogs of the mask's bits for deletion at the next update.
    void requestDestroy(uint32_t mask) { destroyMask |= mask; }
    // Every open dialog is centred over its window again (after the windows restored their
    // scenes).
    void centreAll();
    // Opens the room-manager popup over the window under the cursor.
    void openRoomManagerPopup() {}

    // The performance dialog while its window is open, or null.
    Performance* getPerformance() const;
    // The one performance dialog, made on first use (a closed one is replaced by a new one).
    Performance* createPerformance();
    // The one resolution-changed question, made on first use (a closed one is replaced).
    ResolutionChanged* createResolutionChanged();

    // ---- The dialogs of the window's commands and the window manager's pages, for the window.
    // Least until those dialogs are built: each opens nothing.
    void openRename(RenameInterface*, Window*) {}
    void openRoomSettings(Window*, Room*) {}
    void openNewRoom(Window*) {}
    void openCameraControl(Window*) {}
    void openGlobalSettings(Window*) {}
    void openInfo(Window*) {}
    // mode 1 edits the named design, 0 makes a new one.
    void openCreateDesign(Window*, int, const String&) {}
    // mode 1 edits the package, 0 makes a new decoration.
    void openCreateDecoration(Window*, BasePackage*, int) {}
    // mode 0 designs, 1 decorations.
    void openShare(Window*, int) {}
    void openSubmitScreenshot(Window*) {}
    void openPopupQuickGuide(const String&, Window*) {}
    // A page of the maker's web server in the web popup over the window (size 0: its own).
    void openWebPopup(Window*, const wchar_t*, int, int) {}

    // The open decoration editor, or null.
    CreateDecoration* getCreateDecoration() const { return nullptr; }
    // The decoration editor's per-frame work.
    void updateCreateDecoration() {}

private:
    Performance* performance;
    ResolutionChanged* resolutionChanged;
    uint32_t destroyMask;
};

extern Dialog* dialog;
