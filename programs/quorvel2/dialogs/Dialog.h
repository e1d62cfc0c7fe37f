// The dialog registry: holds the one instance of each dialog kind, creates it on first use and
// deletes it at the frame after it was closed; small Win32 helpers shared by the dialogs.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "platform/DialogHyperLink.h"

#include <windows.h>

#include <cstdint>
#include <new>

class BasePackage;
class RenameInterface;
class Room;
class Template;
class Window;

class Dialog
{
public:
    class Performance;
    class ResolutionChanged;
    class CreateDesign;
    class CreateDecoration;
    class Popup;
    class RoomManager;
    class CameraControl;
    class PopupInfo;
    class PopupGuide;
    class PopupQuickGuide;
    class ComboBox;
    class Slider;
    class Rename;
    class Info;
    class BrowserWindow;
    class PopupAdvert;
    class PopupScoreboard;
    class Game;
    class GlobalSettings;
    class RoomSettings;
    class NewRoom;
    class Share;
    class SubmitScreenshot;

    // The kinds in table order (the order of closeAll and placeAll).
    enum Kind
    {
        newRoomKind,
        createDesignKind,
        submitScreenshotKind,
        renameKind,
        createDecorationKind,
        shareKind,
        infoKind,
        performanceKind,
        cameraControlKind,
        popupInfoKind,
        roomSettingsKind,
        globalSettingsKind,
        browserWindowKind,
        popupScoreboardKind,
        popupQuickGuideKind,
        gameKind,
        popupGuideKind,
        sliderKind,
        comboBoxKind,
        roomManagerKind,
        resolutionChangedKind,
        popupAdvertKind,
        kindCount
    };

    // The pending-deletion bit of each kind (fixed per kind, not in table order).
    static constexpr uint32_t newRoomBit = 0x1;
    static constexpr uint32_t createDesignBit = 0x2;
    static constexpr uint32_t submitScreenshotBit = 0x4;
    static constexpr uint32_t renameBit = 0x8;
    static constexpr uint32_t createDecorationBit = 0x10;
    static constexpr uint32_t shareBit = 0x20;
    static constexpr uint32_t infoBit = 0x40;
    static constexpr uint32_t performanceBit = 0x80;
    static constexpr uint32_t cameraControlBit = 0x100;
    static constexpr uint32_t popupInfoBit = 0x200;
    static constexpr uint32_t roomSettingsBit = 0x400;
    static constexpr uint32_t globalSettingsBit = 0x800;
    static constexpr uint32_t browserWindowBit = 0x1000;
    static constexpr uint32_t popupScoreboardBit = 0x2000;
    static constexpr uint32_t gameBit = 0x4000;
    static constexpr uint32_t popupGuideBit = 0x8000;
    static constexpr uint32_t popupAdvertBit = 0x400000;
    static constexpr uint32_t popupQuickGuideBit = 0x20000;
    static constexpr uint32_t sliderBit = 0x40000;
    static constexpr uint32_t comboBoxBit = 0x80000;
    static constexpr uint32_t roomManagerBit = 0x100000;
    static constexpr uint32_t resolutionChangedBit = 0x200000;

    // The bit of a kind.
    static uint32_t bitOf(Kind kind);

    // Elements of requestLines: a line of at most capacity - 1 characters and its zero.
    template<int capacity>
    struct TextLine
    {
        wchar_t text[capacity];
    };

    Dialog();
    // Deletes the dialogs still held (an open one's window goes with it).
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Calls every held dialog's close operation in table order (its window goes at once and
    // it marks itself); nothing is deleted before the next update.
    void closeAll();
    // Deletes the marked dialogs in ascending bit order and clears every bit of the mask.
    void update();
    // Marks the dialogs of the mask's bits for deletion at the next update.
    void requestDestroy(uint32_t mask) { destroyMask |= mask; }
    // Every held dialog of a placed kind is placed over its window again (after the windows
    // restored their scenes).
    void placeAll();
    // True while a dialog of a counted kind is held; the information popup and the quick
    // guide count only without ignorePopups; the slider and the combo box never count.
    bool isAnyOpen(bool ignorePopups) const;
    // True when window is the window of a held dialog.
    bool isDialogWindow(HWND window) const;
    // The held dialog of a kind, or null.
    Template* getKind(Kind kind) const { return kind >= 0 && kind < kindCount ? kinds[kind] : nullptr; }
    // The bits marked for deletion.
    uint32_t getDestroyMask() const { return destroyMask; }

    // The creating getters' rule: the dialog of kind, made when absent, with place as its
    // placement; a marked one loses its mark and is handed out again. Null when it cannot
    // be made.
    template<class T>
    T* obtain(Kind kind, void (*place)(Template*))
    {
        destroyMask &= ~bitOf(kind);
        if (!kinds[kind]) {
            kinds[kind] = new (std::nothrow) T();
            placers[kind] = place;
        }
        return static_cast<T*>(kinds[kind]);
    }
    // The placement of a kind that has placeOverOwner.
    template<class T>
    static void placeOver(Template* object)
    {
        static_cast<T*>(object)->placeOverOwner();
    }

    // Every hot key message: the room-manager popup over the window under the cursor, or its
    // close time moved ahead.
    void openRoomManagerPopup();
    // A left press in the window: the slider and combo box popups it owns close, then the
    // closed dialogs are deleted at once.
    void clickPopups(Window* window);

    // The creating and plain getters of the popups (null when one cannot be made).
    RoomManager* createRoomManager();
    CameraControl* createCameraControl();
    PopupInfo* createPopupInfo();
    PopupInfo* getPopupInfo() const;
    PopupGuide* createPopupGuide();
    PopupGuide* getPopupGuide() const;
    PopupQuickGuide* createPopupQuickGuide();
    ComboBox* createComboBox();
    ComboBox* getComboBox() const;
    Slider* createSlider();
    Slider* getSlider() const;
    // The ball games' scoreboard and game window.
    PopupScoreboard* createPopupScoreboard();
    PopupScoreboard* getPopupScoreboard() const;
    Game* createGame();
    Game* getGame() const;
    // True while the global registry holds a game window (the camera's hook).
    static bool isGameWindowOpen();

    // The performance dialog while its window is open, or null.
    Performance* getPerformance() const;
    // The one performance dialog, made on first use (null without the global settings).
    Performance* createPerformance();
    // The one resolution-changed question, made on first use.
    ResolutionChanged* createResolutionChanged();
    // The one rename dialog, information dialog, browser window and web popup, each made on
    // first use (null when it cannot be made).
    Rename* createRename();
    Info* createInfo();
    BrowserWindow* createBrowserWindow();
    PopupAdvert* createPopupAdvert();
    // The browser window while it is held, or null.
    BrowserWindow* getBrowserWindow() const;

    // ---- The settings dialogs, each made on first use (null when it cannot be made).
    GlobalSettings* createGlobalSettings();
    GlobalSettings* getGlobalSettings() const;
    RoomSettings* createRoomSettings();
    RoomSettings* getRoomSettings() const;
    NewRoom* createNewRoom();
    NewRoom* getNewRoom() const;
    // The global settings over the window (needs the global settings record).
    void openGlobalSettings(Window* window);
    // The settings of the room over the window (nothing without a room).
    void openRoomSettings(Window* window, Room* room);
    // The new-room dialog over the window, after the first folder choice.
    void openNewRoom(Window* window);
    // An open room settings dialog is placed over its room's window (after a room move).
    void followRoomSettings();
    // The room, or the window, goes: a room settings dialog that edits it closes without
    // touching it; the other dialogs forget the window.
    void forgetRoom(Room* room);
    void forgetWindow(Window* window);

    // ---- The dialogs of the window's commands and the window manager's pages, for the window.
    // Least until those dialogs are built: each opens nothing.
    // The rename dialog for target over the window (nothing without a target).
    void openRename(RenameInterface* target, Window* window);
    void openCameraControl(Window* owner);
    // The information dialog over the window.
    void openInfo(Window* window);
    // The design editor over the window, run to its end: mode 1 edits the named design, 0
    // makes a new one.
    void openCreateDesign(Window* window, int mode, const String& designName);
    // The design editor, made on first use (null when it cannot be made), and the held one
    // (null when none).
    CreateDesign* createCreateDesign();
    CreateDesign* getCreateDesign() const;
    // The decoration editor over the window: mode 1 edits the package, 0 makes a new
    // decoration. An open editor stays with its own package and mode.
    void openCreateDecoration(Window* window, BasePackage* package, int mode);
    // The open decoration editor, else a new one (null when it cannot be made or the package
    // could not be loaded).
    CreateDecoration* createCreateDecoration(Window* window, int mode, BasePackage* package);
    // The share dialog over the window, mode 0 designs, 1 decorations; an open one keeps
    // its mode and only comes to the front.
    void openShare(Window* window, int mode);
    // The screenshot dialog over the window, which it pictures.
    void openSubmitScreenshot(Window* window);
    // The share dialog, made on first use with the mode (null when it cannot be made), and
    // the held one (null when none).
    Share* createShare(int mode);
    Share* getShare() const;
    SubmitScreenshot* createSubmitScreenshot();
    SubmitScreenshot* getSubmitScreenshot() const;
    void openPopupQuickGuide(const String& url, Window* owner);
    // A page of the maker's web server over the window: a page with a size in the browser
    // window (mode 802) of that client size, the quick guide in its popup, any other page in
    // the web popup.
    void openWebPopup(Window* window, const wchar_t* page, int width, int height);
    // True while the browser window is open with a mode other than 801 and 802 (the tray's
    // exit is refused then).
    bool browserBlocksExit() const;

    // The held decoration editor, or null.
    CreateDecoration* getCreateDecoration() const;
    // The decoration editor's per-frame work.
    void updateCreateDecoration();

    // Registers the window class of a popup (a drop shadow but on XP, the background colour's
    // brush); a class registered before stays as it is.
    static void registerPopupClass(const wchar_t* className, WNDPROC procedure, COLORREF background);
    // Unregisters it and deletes its brush; nothing while a window of the class remains.
    static void unregisterPopupClass(const wchar_t* className);
    // ---- Helpers of the dialogs.
    // A visible child of class "SCROLLBAR" (SBS_VERT / SBS_HORZ) or "BUTTON" (with caption)
    // at (x, y) of width x height with the control id in parent; region gains the control's
    // rectangle with its corners cut by one pixel. The child, or null.
    static HWND createVerticalScrollBar(HWND parent, HRGN region, int x, int y, int width, int height, int id);
    static HWND createHorizontalScrollBar(HWND parent, HRGN region, int x, int y, int width, int height, int id);
    static HWND createButton(HWND parent, HRGN region, int x, int y, int width, int height, int id,
                             const wchar_t* caption);
    // Fills the combo box with the device names of the monitor list and selects the
    // window's monitor.
    static void fillMonitorCombo(Window* window, HWND combo);
    // The folder browser (file-system folders) owned by the dialog: the picked folder's
    // display name goes into nameId, its path into pathId, true. False on cancel, controls
    // unchanged.
    static bool selectRoomFolder(HWND dialog, int nameId, int pathId);
    // The text at path on the maker's web server, one element of lines per line (cut to the
    // element's capacity); the number of lines, 0 when nothing came.
    template<int capacity>
    static int requestLines(Array<TextLine<capacity>>& lines, const wchar_t* path)
    {
        return splitLines(requestText(path), capacity, &lineOf<capacity>, &lines);
    }
    // The text split at line feeds (one at the very start skipped, empty lines and carriage
    // returns kept); line n is copied, cut to capacity - 1 characters, into element(lines, n).
    // The number of lines.
    static int splitLines(const String& text, int capacity, wchar_t* (*element)(void* lines, int index),
                          void* lines);
    // The language dialog (resource 260), run modally; ends with 1 on OK, 0 on Cancel.
    static INT_PTR CALLBACK languageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    template<int capacity>
    static wchar_t* lineOf(void* lines, int index)
    {
        TextLine<capacity>* line = static_cast<Array<TextLine<capacity>>*>(lines)->at(index);
        return line ? line->text : nullptr;
    }
    // The text at path on the web host; empty on failure.
    static String requestText(const wchar_t* path);

    Template* kinds[kindCount];
    void (*placers[kindCount])(Template*);
    uint32_t destroyMask;
    DialogTools::HyperLink hyperlink;
};

extern Dialog* dialog;
