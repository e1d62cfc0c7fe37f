// A placed portal: its target room (the room file's name, kept in the record's third text),
// the switch to it and the room chooser.
#pragma once

#include "core/DynArray.h"
#include "core/String.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Portal.h"
#include "platform/DialogTemplate.h"

class Decoration;
class Room;

class DecoManager::Functions::Portal::Instance : public Template, public FuncInstInterface
{
public:
    static const int commandAssignRoom = 30781;

    // Null when it cannot be allocated.
    static Instance* create(Portal& definition, Decoration* decoration, BaseEntityData* data);
    // The target from the record's third text; empty without a record.
    Instance(Portal& definition, Decoration* decoration, BaseEntityData* data);
    // The chooser closes.
    ~Instance() override;

    // ---- FuncInstInterface.
    // "AssignRoom" opens the chooser over the window.
    void onCommand(int command, Window* window) override;
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    // goToTarget; always taken.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    void writeData(BaseEntityData& record) override;

    // The first room of the room manager whose file name is the target (exact comparison)
    // becomes the window's room; without one the user is asked whether to choose one.
    void goToTarget();
    // The chooser, modeless over the window (a chooser already open comes to the front).
    void openRoomChooser(Window* window);
    void setTarget(const String& text) { targetRoom = text; }
    const String& getTarget() const { return targetRoom; }
    // The rooms the chooser lists: the rooms of dialogWindow but the decoration's own, in
    // their order; their number.
    int listChoices(DynArray<Room*>& out) const;

    // The chooser (resource 409): the list fills on creation, a selection sets the target,
    // a double click saves the room and switches, OK and Cancel save the room and close.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Room* findTarget() const;
    Room* ownRoom() const;
    // The window that shows the decoration's room, or null.
    Window* ownWindow() const;
    void fillList();
    void setTexts();
    void saveRoom();

    Portal& definition;
    Decoration* decoration;
    Window* dialogWindow;
    String targetRoom;
};
