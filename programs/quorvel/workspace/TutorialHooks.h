// What the tutorial hears of the user's actions. The shell's tutorial implements it and sets
// current; the workspace, its objects and the desk objects call it on the main thread, each
// call only after checking that current is set. Every hook records an event while a lesson
// runs and does nothing otherwise.
#pragma once

class QVEntity;
class Wallpaper;

class TutorialHooks
{
public:
    // The program's tutorial; null while there is none.
    static TutorialHooks* current;

    virtual void onLeftButtonDown() = 0;
    virtual void onLeftButtonUp() = 0;
    virtual void onRightButtonDown() = 0;
    virtual void onRightButtonUp() = 0;
    virtual void onShiftDown() = 0;
    virtual void onShiftUp() = 0;
    virtual void onCtrlDown() = 0;
    virtual void onCtrlUp() = 0;
    virtual void onArrowKeySelect() = 0;
    // The character already in lower case.
    virtual void onLetterTyped(wchar_t character) = 0;
    // The first selected object, before the selection's shell menu shows.
    virtual void onIconMenuOpened(QVEntity* object) = 0;
    virtual void onIconExtraMenuOpened(QVEntity* icon) = 0;
    virtual void onIconExtraMenuClosed() = 0;
    virtual void onTrayMenuOpened() = 0;
    virtual void onDesktopMenuOpened() = 0;
    virtual void onDesktopExtraMenuOpened() = 0;
    virtual void onDesktopExtraMenuClosed() = 0;
    virtual void onWallpaperFocused(Wallpaper* wallpaper) = 0;
    virtual void onWallpaperUnfocused() = 0;
    virtual void onCameraPresetChosen() = 0;
    // Each frame while an icon is held above the wastebasket's lift, and when it is not.
    virtual void onHeldOverWastebasket(QVEntity* icon) = 0;
    virtual void onHeldAwayFromWastebasket() = 0;
    virtual void onWastebasketFilled() = 0;
    virtual void onWastebasketMenuOpened() = 0;
    virtual void onWastebasketMenuClosed() = 0;
    // Each frame while the held icon lies over another icon (the one it would drop onto), and
    // while it lies over none.
    virtual void onHeldOverIcon(QVEntity* icon) = 0;
    virtual void onHeldOverNothing() = 0;
    virtual void onDragOutStarted(QVEntity* icon) = 0;
    virtual void onDragOutCancelled() = 0;
    virtual void onItemOpened(QVEntity* icon) = 0;
    // From the icon's destructor, before the object goes.
    virtual void onIconRemoved(QVEntity* icon) = 0;
    virtual void onWallpaperRemoved(Wallpaper* wallpaper) = 0;
    // 1 (and cleared) when a lesson asked that the next icon-menu caption command be skipped.
    virtual int takeSkipCommand() = 0;

protected:
    ~TutorialHooks() = default;
};
