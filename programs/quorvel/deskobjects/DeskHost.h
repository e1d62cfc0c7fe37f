// What the desk objects ask of the program around them: the cursor, the press that the
// workspace's release lets go of, the context menu with its language texts and the running game.
#pragma once

#include "core/String.h"
#include "platform/DialogMenu.h"

#include <windows.h>

class Decoration;
class EntityManager;
class QVCamera;

class DeskHost
{
public:
    virtual ~DeskHost() {}
    // Quorvel::setCursor's kinds.
    virtual void setCursor(int) {}
    // A left press started a grab or scaling of the object.
    virtual void pressed(Decoration*) {}
    virtual String text(const wchar_t* key) { return String(key); }
    // Runs one workspace frame, renders, pauses the sounds, sets the arrow with the dynamic
    // pointer and shows the menu at the cursor for the main window.
    virtual void showMenu(DialogMenu&) {}
    // The running game plays with this ball.
    virtual bool isGameBall(Decoration*) { return false; }
    virtual void wakeLoop() {}
    // The note's editing dialog opened (or brought to the front); closed as the note goes.
    virtual void editNote(Decoration*) {}
    virtual void noteClosed(Decoration*) {}
    // The picture board's submission dialog opened (or brought to the front); closed, with its
    // upload stopped, as the board goes.
    virtual void submitPicture(Decoration*) {}
    virtual void boardClosed(Decoration*) {}
    // The note's texts or colour changed: a frame is wanted.
    virtual void redraw() {}
    // The camera; null when none.
    virtual QVCamera* camera() { return nullptr; }
    // Ctrl and Shift as the workspace saw them at the last press.
    virtual bool controlDown() { return GetKeyState(VK_CONTROL) < 0; }
    virtual bool shiftDown() { return GetKeyState(VK_SHIFT) < 0; }
    // The selection becomes the object alone.
    virtual void selectOnly(Decoration*) {}
    // The object goes away: the selection forgets it.
    virtual void gone(Decoration*) {}

    // Null: the objects show no menu and set no cursor.
    static DeskHost* instance;
    // The scene in which records are restored.
    static EntityManager* scene;
};
