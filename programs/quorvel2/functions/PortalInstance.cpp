// The placed portal: the switch to its target room, the question when it has none, and the
// room chooser that assigns one.
#include "functions/PortalInstance.h"

#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "resources/PortalResources.h"
#include "rooms/Room.h"
#include "rooms/RoomHost.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "platform/DialogMenu.h"

#include <new>

namespace {

// A click resolves the stored room file name to a room and hands it to RoomHost; when nothing
// matches, a yes/no question leads to the chooser dialog. The chooser lists the rooms of the
// window recorded in dialogWindow, so that field has to be set before the dialog opens. A list row
// is turned back into a room by building the same listing again, which ties fillList and the
// selection handler to the order of listChoices. Selecting a row changes targetRoom at once, and
// closing the dialog saves the decoration's room.
const UINT languageChanged = WM_USER + 20;

} // namespace

typedef DecoManager::Functions::Portal::Instance PortalInstance;

PortalInstance* PortalInstance::create(Portal& definition, Decoration* decoration, BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, decoration, data);
}

PortalInstance::Instance(Portal& portal, Decoration* owner, BaseEntityData* data)
    : definition(portal), decoration(owner), dialogWindow(nullptr)
{
    if (data)
        targetRoom = data->itemName;
}

PortalInstance::~Instance()
{
    // The dialog's messages are handled by a member of this object, so its window must not outlive
    // it.
    if (hwnd && IsWindow(hwnd))
        close(0);
}

void PortalInstance::onCommand(int command, Window* window)
{
    if (command != commandAssignRoom)
        return;
    openRoomChooser(window);
    FunctionHost::instance->clearMenuContext(window);
    FunctionHost::instance->wake(window);
}

void PortalInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"AssignRoom"), commandAssignRoom, MF_ENABLED);
}

bool PortalInstance::onClick(EntityManager::SubEntity*, Window*)
{
    goToTarget();
    return true;
}

void PortalInstance::writeData(BaseEntityData& record)
{
    record.itemName = targetRoom;
}

Room* PortalInstance::ownRoom() const
{
    return decoration ? static_cast<Room*>(decoration->getRoom()) : nullptr;
}

Window* PortalInstance::ownWindow() const
{
    Room* room = ownRoom();
    return room ? room->getWindow() : nullptr;
}

Room* PortalInstance::findTarget() const
{
    // An empty target is ruled out here, so a portal without an assignment cannot match a room by
    // comparison.
    if (!roomManager || targetRoom.isEmpty())
        return nullptr;
    // The room is looked up by name on each call and no pointer is kept, so a target that has
    // since gone gives null instead of a stale pointer.
    for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
        if (stringsEqual(node->element->getFileName(), targetRoom))
            return node->element;
    return nullptr;
}

void PortalInstance::goToTarget()
{
    if (Room* target = findTarget()) {
        // A target that exists while the portal has no window ends quietly; the question below is
        // only for a target that was not found.
        if (Window* window = ownWindow())
            RoomHost::instance->changeRoom(window, target, true, false);
        return;
    }
    // This is reached for a name that no longer matches a room as well as for an empty one.
    if (Modal::messageBoxKeys(nullptr, L"ChooseRoomQ", L"ChooseRoomQTitle", MB_YESNO | MB_ICONQUESTION) == IDYES)
        if (Window* window = ownWindow())
            openRoomChooser(window);
}

void PortalInstance::openRoomChooser(Window* window)
{
    // Set before open, because WM_INITDIALOG fills the list through listChoices, which returns 0
    // without a window.
    dialogWindow = window;
    DecorationWindow* owner = DecorationWindow::get(window);
    open(IDD_PORTAL, owner ? owner->getOwnerHandle() : nullptr, true);
}

int PortalInstance::listChoices(DynArray<Room*>& out) const
{
    if (!roomManager || !dialogWindow)
        return 0;
    DynArray<Room*> rooms(8);
    const int count = roomManager->getRoomsOfWindow(rooms, dialogWindow);
    const Room* own = ownRoom();
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        Room* room = *rooms.at(i);
        if (room == own)
            continue;
        // The write index trails the read index once the own room is skipped: for rooms A, own, B
        // the result is A at 0 and B at 1. When no slot can be had, the rooms stored so far are
        // returned.
        Room** slot = out.at(listed);
        if (!slot)
            break;
        *slot = room;
        ++listed;
    }
    return listed;
}

void PortalInstance::fillList()
{
    HWND list = GetDlgItem(hwnd, IDC_PORTAL_ROOMS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    DynArray<Room*> rooms(8);
    const int count = listChoices(rooms);
    for (int i = 0; i < count; ++i) {
        Room* room = *rooms.at(i);
        // Inserting at an explicit index keeps row i equal to entry i of listChoices, even in a
        // sorted list box; the selection handler depends on that.
        SendMessageW(list, LB_INSERTSTRING, WPARAM(i), LPARAM(room->getSettings()->name.getText()));
        // Setting the selection from code sends no LBN_SELCHANGE, so preselecting the current
        // target does not write targetRoom.
        if (stringsEqual(room->getFileName(), targetRoom))
            SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
    }
}

void PortalInstance::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"RoomPortal").getText());
    SetDlgItemTextW(hwnd, IDC_PORTAL_GROUP, LanguageManager::getText(L"ChooseRoom").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
    SetDlgItemTextW(hwnd, IDCANCEL, LanguageManager::getText(L"Cancel").getText());
}

void PortalInstance::saveRoom()
{
    if (Room* room = ownRoom())
        room->saveRoomSettings();
}

INT_PTR PortalInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        fillList();
        if (dialogWindow && decoration)
            FunctionHost::instance->placeDialogNear(dialogWindow, hwnd, decoration->worldOrientedBox);
        setTexts();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PORTAL_ROOMS:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // LB_GETCURSEL gives -1 without a selection, and the listing is built anew, so the
                // index is checked at both ends before it is used.
                const LRESULT selected = SendDlgItemMessageW(hwnd, IDC_PORTAL_ROOMS, LB_GETCURSEL, 0, 0);
                DynArray<Room*> rooms(8);
                const int count = listChoices(rooms);
                if (selected >= 0 && selected < count)
                    targetRoom = (*rooms.at(int(selected)))->getFileName();
            } else if (HIWORD(wParam) == LBN_DBLCLK) {
                // The room is saved and the dialog closed before the switch, while the portal's
                // own room is still the one shown.
                saveRoom();
                close(0);
                goToTarget();
            }
            return 1;
        // targetRoom already changed with the selection, so both buttons just save it, and neither
        // restores the earlier target.
        case IDOK:
        case IDCANCEL:
            saveRoom();
            close(0);
            return 1;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}
