// The room's menu of its selected objects: tile them on the floor, pin them to a wall, pile
// them, or the shell's own desktop menu.
#include "items/IconManager.h"

#include "decorations/BaseEntity.h"
#include "decorations/Decoration.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"
#include "shell/GlobalSettings.h"
#include "shell/LanguageManager.h"
#include "shell/Window.h"

#include "platform/DialogMenu.h"

namespace {

// The sort entries of the tile and pin sub-menus: name, size, type, modified.
const wchar_t* const sortEntries[] = {L"ByName", L"BySize", L"ByType", L"ByModified"};
const UINT firstTileSorted = 30719;
const UINT firstPinSorted = 30723;

void addSorted(DialogMenu& sub, UINT first)
{
    for (int i = 0; i < 4; ++i)
        sub.addItem(LanguageManager::getText(sortEntries[i]), first + UINT(i), 0);
}

} // namespace

void IconManager::buildDesktopMenu(DialogMenu& menu, DialogMenu& tile, DialogMenu& pin, int surface, int selected,
                                   int plainIcons)
{
    menu.reset();
    tile.reset();
    pin.reset();
    if (surface == 4) {
        if (selected == 1) {
            menu.addItem(LanguageManager::getText(L"TileHere"), 30727, 0);
        } else {
            addSorted(tile, firstTileSorted);
            menu.addSubMenu(LanguageManager::getText(L"TileHere"), tile.getMenu());
        }
        if (plainIcons > 0)
            menu.addItem(LanguageManager::getText(L"PileHere"), 30713, 0);
    } else if (selected > 1 && globalSettings && globalSettings->wallAlignToGrid) {
        addSorted(pin, firstPinSorted);
        menu.addSubMenu(LanguageManager::getText(L"PinHere"), pin.getMenu());
    } else {
        menu.addItem(LanguageManager::getText(L"PinHere"), 30728, 0);
    }
    menu.addSeparator();
    menu.addItem(LanguageManager::getText(L"DesktopMenu"), 30712, 0);
}

int IconManager::showDesktopMenu(Window& window)
{
    if (!room)
        return 0;
    int selected = 0, plainIcons = 0;
    for (SCList<BaseEntity>::Node* node = room->getEntityManager()->getEntities().getHead(); node; node = node->next) {
        BaseEntity* object = node->element;
        if (!object->isSelected())
            continue;
        ++selected;
        FolderManager::Item* item = static_cast<Decoration*>(object)->getItem();
        if (item && !item->isSystemItem())
            ++plainIcons;
    }
    if (selected == 0)
        return 0;
    int surface = Room::noSurface;
    D3D::Device::SwapChain* view = window.getSwapChain();
    if (view && room->getMesh()) {
        vec3d point;
        if (!room->getMesh()->intersectRay(view->camera.position, window.updateCursor().pickDirection, &point, nullptr,
                                           nullptr, &surface, nullptr))
            surface = Room::noSurface;
    }
    DialogMenu menu, tile, pin;
    buildDesktopMenu(menu, tile, pin, surface, selected, plainIcons);
    GetCursorPos(&window.getMenuContext().point);
    menu.track(window.getHandle(), nullptr, nullptr);
    window.getStandby().wake();
    return 1;
}
