// The dialog registry: holds the one instance of each registered dialog, creates it on first
// use and deletes it at the frame after it was closed.
#pragma once

#include <cstdint>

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
