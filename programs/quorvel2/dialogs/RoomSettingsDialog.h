// The room settings dialog: a modeless tab dialog over one room (General page; DesktopIcons
// page for a room of the desktop folder). Monitor and desktop icons act at once; name, folder
// and design shuffle are taken over when it closes.
#pragma once

#include "dialogs/Dialog.h"

#include "platform/DialogHyperLink.h"
#include "platform/DialogTab.h"

#include <windows.h>

#include <stdint.h>

class Room;
class Window;

class Dialog::RoomSettings : public Tab
{
public:
    // The shuffle wait's range in seconds.
    static constexpr int minimumWait = 10;
    static constexpr int maximumWait = 999;

    RoomSettings();
    ~RoomSettings() override;

    // Stores window and room and opens the dialog modeless over the window. An open dialog
    // only comes to the front and keeps the room its pages show.
    void open(Window* owner, Room* edited);
    // Takes the window of the room's monitor and centres the dialog over its screen rectangle.
    void centerOnWindow();
    // Destroys the windows (which takes the General page over) and asks the registry to
    // delete the dialog.
    void close(INT_PTR result) override;
    // The shuffle wait's controls follow the "Activate" box.
    void enableShuffleWait(HWND page);
    // The room, or the window, goes: the dialog closes without touching them.
    void forgetRoom(Room* gone);
    void forgetWindow(Window* gone);

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The page procedures; they reach the dialog through Dialog::getRoomSettings.
    static INT_PTR CALLBACK generalPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK desktopIconsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    // The shuffle wait taken over: held to minimumWait..maximumWait.
    static int32_t clampWait(int value);

    Window* window;
    Room* room;
    int32_t generalPage;
    int32_t desktopIconsPage;
    DialogTools::HyperLink hyperlink;

private:
    void initGeneralPage(HWND page);
    void takeOverGeneralPage(HWND page);
    void initDesktopIconsPage(HWND page);
    void setDesktopIconsTexts(HWND page);
    void onDesktopIcon(HWND page, int id);
};
