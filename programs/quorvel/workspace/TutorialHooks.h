// What the tutorial hears of the user's actions. The shell's tutorial implements it and sets
// current; the workspace, its objects and the desk objects call it on the main thread, each
// call only after checking that current is set. Every hook records an event while a lesson
// runs and does nothing otherwise. A hook not overridden hears nothing.
#pragma once

class QVEntity;
class Wallpaper;

class TutorialHooks
{
public:
    // The program's tutorial; null while there is none.
    static TutorialHooks* current;

    virtual void onLeftButtonDown() {}
    virtual void onLeftButtonUp() {}
    virtual void onRightButtonDown() {}
    virtual void onRightButtonUp() {}
    virtual void onShiftDown() {}
    virtual void onShiftUp() {}
    virtual void onCtrlDown() {}
    virtual void onCtrlUp() {}
    virtual void onArrowKeySelect() {}
    // The character already in lower case.
    virtual void onLetterTyped(wchar_t) {}
    // The first selected object, before the selection's shell menu shows.
    virtual void onIconMenuOpened(QVEntity*) {}
    virtual void onIconExtraMenuOpened(QVEntity*) {}
    virtual void onIconExtraMenuClosed() {}
    virtual void onTrayMenuOpened() {}
    virtual void onDesktopMenuOpened() {}
    virtual void onDesktopExtraMenuOpened() {}
    virtual void onDesktopExtraMenuClosed() {}
    virtual void onWallpaperFocused(Wallpaper*) {}
    virtual void onWallpaperUnfocused() {}
    virtual void onCameraPresetChosen() {}
    // Each frame while an icon is held above the wastebasket's lift, and when it is not.
    virtual void onHeldOverWastebasket(QVEntity*) {}
    virtual void onHeldAwayFromWastebasket() {}
    virtual void onWastebasketFilled() {}
    virtual void onWastebasketMenuOpened() {}
    virtual void onWastebasketMenuClosed() {}
    // Each frame while the held icon lies over another icon (the one it would drop onto), and
    // while it lies over none.
    virtual void onHeldOverIcon(QVEntity*) {}
    virtual void onHeldOverNothing() {}
    virtual void onDragOutStarted(QVEntity*) {}
    virtual void onDragOutCancelled() {}
    virtual void onItemOpened(QVEntity*) {}
    // From the icon's destructor, before the object goes.
    virtual void onIconRemoved(QVEntity*) {}
    virtual void onWallpaperRemoved(Wallpaper*) {}
    // 1 (and cleared) when a lesson asked that the next icon-menu caption command be skipped.
    virtual int takeSkipCommand() { return 0; }

protected:
    ~TutorialHooks() = default;
};
