// What the desktop items ask of the program around them: its quit state, the mouse cursor,
// a room's deletion, the window manager's textures and the folder side of a window. The
// program shell implements it.
#pragma once

class FolderRoom;
class FolderWindow;
class StructTexture;
class Window;

class ItemHost
{
public:
    virtual ~ItemHost() {}

    // True once the program was asked to end.
    virtual bool isQuitRequested() = 0;
    // The cursor of kind (1 arrow ... 11 hand) for all program windows.
    virtual void setCursor(int kind) = 0;
    // The room's folder went away: the room is deleted (with its window's next room shown).
    virtual void deleteRoomOfFolder(FolderRoom* room) = 0;
    // The window manager's empty icon picture; null without a window manager.
    virtual StructTexture* getEmptyIconTexture() = 0;
    // The folder side of a program window; null for none and before the window's input parts.
    virtual FolderWindow* folderSideOf(Window* window) = 0;

    // The program's host, set by the shell before any item exists; never null.
    static ItemHost* instance;
};
