// The room's menu of its selected objects (tile them on the floor, pin them to a wall, pile
// them, or the shell's own desktop menu) and the menu of one icon.
#include "items/IconManager.h"
#include "items/IconManagerIcon.h"

#include "decorations/BaseEntity.h"
#include "decorations/DecoListeners.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "items/FolderRoom.h"
#include "items/IconFunctions.h"
#include "items/ItemHost.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "core/Language.h"
#include "platform/DialogMenu.h"
#include "render/SwapChain.h"

namespace {

// The sort entries of the tile and pin sub-menus: name, size, type, modified.
const wchar_t* const sortEntries[] = {L"ByName", L"BySize", L"ByType", L"ByModified"};
// Each sub-menu uses four consecutive commands, tile 30719 to 30722 and pin 30723 to 30726. A
// fifth sort entry would run into the next range.
const UINT firstTileSorted = 30719;
const UINT firstPinSorted = 30723;

// The command is first plus the entry's position, so the order of sortEntries is part of the
// command numbers: ByType in the tile menu is 30719 + 2 = 30721.
void addSorted(DialogMenu& sub, UINT first)
{
    for (int i = 0; i < 4; ++i)
        sub.addItem(LanguageManager::getText(sortEntries[i]), first + UINT(i), 0);
}

UINT greyedUnless(bool enabled)
{
    return enabled ? MF_ENABLED : MF_GRAYED;
}

} // namespace

int IconManager::collectStylePackages(int kind, DynArray<DecoManager::Package*>& out)
{
    int count = 0;
    if (!decoManager)
        return 0;
    int category = DecoManager::getCategoryForShellKind(kind);
    // A kind without a category of its own is treated as a plain file.
    if (category == DecoManager::categoryNone)
        category = DecoManager::categorySysFile;
    decoManager->getPackagesOfCategory(out, count, category);
    // Skipped for the file category, whose packages would otherwise be listed twice, and for the
    // recycle bin, which wears only its own.
    if (category != DecoManager::categorySysFile && category != DecoManager::categorySysRecycleBin)
        decoManager->getPackagesOfCategory(out, count, DecoManager::categorySysFile);
    // Only the returned number is limited. The array may hold more packages, so callers must loop
    // to this count.
    return count < Decoration::maxMenuPackages ? count : Decoration::maxMenuPackages;
}

// The package's settings decide which entries appear, and the decoration's present state decides
// which are greyed or checked. Without a package the attach and scale entries are left out.
void IconManager::appendIconEntries(DialogMenu& menu, Decoration& decoration, int kind)
{
    DecoManager::Package* own = decoration.getDecoPackage();
    DynArray<DecoManager::Package*> candidates(8);
    const int count = collectStylePackages(kind, candidates);
    if (count > 0) {
        // The parent menu owns the sub-menu and destroys it with itself.
        HMENU styles = CreatePopupMenu();
        for (int i = 0; i < count; ++i) {
            DecoManager::Package* candidate = *candidates.at(i);
            const String label = LanguageManager::getPackageText(candidate->getName());
            // The command carries only the index, so the third package gets 30113. Whoever handles
            // it has to collect the packages for the same kind in the same order to find the one
            // chosen.
            AppendMenuW(styles, MF_STRING, UINT(firstStyleCommand + i), label.getText());
            DialogMenu::checkInMenu(own && stringsEqual(candidate->getName(), own->getName()), styles,
                                    UINT(firstStyleCommand + i));
        }
        menu.addSubMenu(LanguageManager::getText(L"Style"), styles);
    }
    FunctionManager& functions = decoration.getFunctions();
    const DecoManager::Functions* settings = own ? &own->getFunctions() : nullptr;
    if (settings && settings->Fix) {
        menu.addItem(LanguageManager::getText(L"Attach"), 30714, greyedUnless(FunctionManager::FixationListener::canFix(&decoration)));
        menu.check(functions.getFixation() != nullptr, 30714);
    }
    // Depends on a pin being there now, not on the package, so the entry shows only while there is
    // something to detach.
    if (functions.getPin())
        menu.addItem(LanguageManager::getText(L"Detach"), 30729, MF_ENABLED);
    if (settings && settings->Resize) {
        menu.addItem(LanguageManager::getText(L"ScaleUp"), 30715, greyedUnless(decoration.canGrow()));
        menu.addItem(LanguageManager::getText(L"ScaleDown"), 30716, greyedUnless(decoration.canShrink()));
        menu.addItem(LanguageManager::getText(L"DefSize"), 30717, greyedUnless(!decoration.isDefaultScale()));
    }
    using Label = IconCaption;
    if (Label* label = Label::of(&decoration)) {
        menu.addItem(LanguageManager::getText(L"ShowFilename"), Label::commandShowFilename, MF_ENABLED);
        menu.check(!label->isHidden(), Label::commandShowFilename);
        // Fading means nothing for a hidden caption, so the entry is greyed then but keeps its
        // check mark.
        menu.addItem(LanguageManager::getText(L"FadeOutFilename"), Label::commandFadeOutFilename,
                     greyedUnless(!label->isHidden()));
        menu.check(!label->isFadeOff(), Label::commandFadeOutFilename);
    }
    menu.addItem(LanguageManager::getText(L"DefOrientation"), 30730, MF_ENABLED);
}

// An icon without a body, such as one in a tray slot, gets only the base entries, because the
// others all act on a decoration.
void IconManager::appendItemMenu(FolderWindow* window, DialogMenu& menu, Item* item)
{
    Icon* icon = Icon::of(item);
    if (icon && icon->getDecoration())
        appendIconEntries(menu, *icon->getDecoration(), item->getKind());
    FolderManager::appendItemMenu(window, menu, item);
}

FolderManager::VerbHandler IconManager::shellVerbHandler(Item* item)
{
    Icon* icon = Icon::of(item);
    Decoration* body = icon ? icon->getDecoration() : nullptr;
    const int32_t bin = FunctionManager::kindBit(DecoManager::Functions::RecycleBin);
    return body && body->hasFunction(bin) ? FunctionManager::recycleBinVerb : nullptr;
}

// The window is told the icon and its body before the menu opens, so the context is in place when
// a command is chosen. The result is 0 when the program window has no folder side.
int IconManager::Icon::showContextMenu(Window& programWindow)
{
    FolderWindow* window = ItemHost::instance->folderSideOf(&programWindow);
    if (!window)
        return 0;
    window->setMenuObject(manager, this, getDecoration());
    DialogMenu menu;
    menu.reset();
    getIconManager()->appendItemMenu(window, menu, this);
    menu.track(window->getHandle(), nullptr, nullptr);
    window->wake();
    return 1;
}

// Surface 4 gives tile entries, and any other value, including no surface, gives pin entries.
// Three selected objects on the floor get the sorted tile sub-menu, while one gets the single
// command 30727. The sorted pin sub-menu needs more than one object and the wall grid setting,
// otherwise the single command 30728 is used.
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
        // Only selected items that are not system items can be piled, so a selection without any
        // gets no pile entry.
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

// Counts over the room's objects rather than the folder's items, so selected decorations without
// an item count too. Two ordinary files and one such decoration give selected 3 and plainIcons 2.
int IconManager::showDesktopMenu(Window& programWindow)
{
    FolderWindow* window = ItemHost::instance->folderSideOf(&programWindow);
    if (!room || !window)
        return 0;
    int selected = 0, plainIcons = 0;
    for (SCList<BaseEntity>::Node* node = room->getObjects()->getHead(); node; node = node->next) {
        BaseEntity* object = node->element;
        if (!object->isSelected())
            continue;
        ++selected;
        FolderManager::Item* item = FolderManager::Item::of(static_cast<Decoration*>(object)->getItem());
        if (item && !item->isSystemItem())
            ++plainIcons;
    }
    if (selected == 0)
        return 0;
    // Stays at no surface when the window has no view or the room no walls, and the menu then
    // offers pinning.
    int surface = FolderRoom::noSurface;
    D3D::Device::SwapChain* view = window->getView();
    if (view && room->hasWalls())
        surface = room->surfaceAlong(view->camera.position, window->getCursor(true)->pickDirection);
    DialogMenu menu, tile, pin;
    buildDesktopMenu(menu, tile, pin, surface, selected, plainIcons);
    // The point is kept before the menu opens, because the cursor moves on while the user picks an
    // entry.
    window->setMenuPointAtCursor();
    menu.track(window->getHandle(), nullptr, nullptr);
    window->wake();
    return 1;
}
