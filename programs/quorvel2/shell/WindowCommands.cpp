// The window's background menu and the command table: the port method each command identifier
// runs with the menu context, and the hand-over to the context decoration's functions.
#include "shell/WindowCommands.h"

#include "base/Control.h"
#include "base/LanguageManager.h"
#include "shell/Window.h"

#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/DynArray.h"
#include "core/Language.h"
#include "core/SCList.h"
#include "platform/DialogMenu.h"

#include <wchar.h>

namespace WindowCommands {

namespace {

// Packages with this category identifier are kept out of the groups and the plain list by
// groupPackages. The Games sub-menu picks them by the same number, written out as 20 in its loop,
// so the two values have to change together.
const int gameCategory = 20;
// A group whose first listed package has this category identifier gets no sub-menu, because
// showsGroup refuses it.
const int roomLightCategory = 8;

bool isSystem(const String& category)
{
    return DecoManager::isSystemCategoryName(category);
}

// Inserts index before the first entry that sorts after it by key, else appends it.
void insertSorted(const MenuPackage* packages, DynArray<int>& list, int& count, int index,
                  const String& (*key)(const MenuPackage&))
{
    // Entries that sort equal are stepped over, so packages with the same key keep the order in
    // which they were inserted. With B and D in the list, C passes B, stops at D and goes in at
    // position 1.
    int at = 0;
    while (at < count && !sortsAfter(key(packages[*list.at(at)]), key(packages[index])))
        ++at;
    // The slot one past the last entry is requested before anything moves. If there is none, the
    // index is dropped and both the list and its count stay as they were.
    if (!list.at(count))
        return;
    // Moving from the back copies each entry before its slot is overwritten. Going forwards would
    // spread the entry at the insert position over the whole rest.
    for (int i = count; i > at; --i)
        *list.at(i) = *list.at(i - 1);
    *list.at(at) = index;
    // The caller's count is the real length of the list, and it grows only after the entry is in
    // place.
    ++count;
}

const String& nameKey(const MenuPackage& package)
{
    return package.name;
}

const String& categoryKey(const MenuPackage& package)
{
    return package.category;
}

} // namespace

// The comparison goes by character code, not by language rules, so upper-case letters sort before
// lower-case ones: "Zoo" comes before "apple". It is strict, and equal texts give false, which
// insertSorted relies on to stop after equal entries.
bool sortsAfter(const String& a, const String& b)
{
    return wcscmp(a.getText(), b.getText()) > 0;
}

// Both results hold indexes into packages rather than copies, so the array must stay unchanged
// while they are in use. A group is represented by the first package met with its category; the
// other members are found later with belongsToGroup. Any earlier counts are discarded.
void groupPackages(const MenuPackage* packages, int count, DynArray<int>& groups, int& groupCount,
                   DynArray<int>& plain, int& plainCount)
{
    groupCount = 0;
    plainCount = 0;
    for (int i = 0; i < count; ++i) {
        const MenuPackage& package = packages[i];
        if (package.categoryId == gameCategory)
            continue;
        // Only a package with neither a category nor a menu name is plain. One with a menu name
        // but no category goes on to the groups, where showsGroup later refuses its empty
        // category.
        if (package.category.isEmpty() && !package.hasMenuName) {
            insertSorted(packages, plain, plainCount, i, nameKey);
            continue;
        }
        // With the categories Clocks, Tools, Clocks, packages 0 and 1 each open a group and
        // package 2 finds Clocks already listed, so groups ends up holding 0 and 1.
        bool listed = false;
        for (int j = 0; j < groupCount && !listed; ++j) {
            const String& other = packages[*groups.at(j)].category;
            // All system category names count as one category here, so however many of them occur,
            // they open a single group between them.
            listed = wcscmp(other.getText(), package.category.getText()) == 0 ||
                     (isSystem(other) && isSystem(package.category));
        }
        if (!listed)
            insertSorted(packages, groups, groupCount, i, categoryKey);
    }
}

// The decision rests on the one package that stands for the group, so its category identifier
// settles the matter for the whole group.
bool showsGroup(const MenuPackage& entry)
{
    return entry.categoryId != roomLightCategory && !entry.category.isEmpty() &&
           !DecoManager::isSystemCategory(entry.categoryId);
}

// The entry itself goes through the same test as the other packages. A package with a menu name
// can therefore open a group without being listed in it. The category texts must match exactly,
// including upper and lower case.
bool belongsToGroup(const MenuPackage& package, const MenuPackage& entry)
{
    const String category = isSystem(package.category) ? String(L"System") : package.category;
    return wcscmp(category.getText(), entry.category.getText()) == 0 && !package.hasMenuName &&
           !isSystem(package.category);
}

} // namespace WindowCommands

using namespace WindowCommands;

namespace {

String text(const wchar_t* key)
{
    return LanguageManager::getText(key);
}

// A package's name in the current language ("Dec" + name), else the name itself.
// The sub-menus of one background menu, destroyed with it.
struct MenuSet
{
    // The menus handed out by add are held here, so their pointers are good only as long as the
    // set exists.
    SCList<DialogMenu> menus;

    // Returns null when either the allocation or the list entry fails, and in both cases nothing
    // is left for the caller to free. On success the set keeps the menu, so the caller must not
    // delete it.
    DialogMenu* add()
    {
        DialogMenu* menu = new (std::nothrow) DialogMenu();
        if (!menu)
            return nullptr;
        // A menu that did not get into the list has no owner, so it has to be deleted here.
        if (!menus.append(menu)) {
            delete menu;
            return nullptr;
        }
        menu->reset();
        return menu;
    }
};

// The identifier carries the package's index in the full package list, not its place in the menu.
// Sorting and grouping therefore don't disturb it, and the command can pass the index straight on
// to addDecoration. The last argument greys a package that can't be added.
void addPackageItem(DialogMenu& menu, const MenuPackage& package, int index)
{
    menu.addItem(LanguageManager::getPackageText(package.name), UINT(firstDecorationPackage + index),
                 package.addable ? 0 : 1);
}

} // namespace

void Window::openBackgroundExtraContextMenu()
{
    if (control)
        control->setCursor(1);
    // The room and the design are stored before the menu opens because its commands read them from
    // the context: Delete and Settings need the room, Edit needs the design. A null field makes
    // such a command do nothing.
    menuContext.room = room;
    menuContext.design = ports.decorations->shownDesign();
    // The point is taken now because the mouse will have moved to the chosen item by the time a
    // command runs.
    GetCursorPos(&menuContext.point);

    // The set lives until the end of this method, so every sub-menu still exists while the top
    // menu is being tracked.
    MenuSet set;
    DialogMenu* top = set.add();
    DialogMenu* rooms = set.add();
    DialogMenu* camera = set.add();
    DialogMenu* settings = set.add();
    DialogMenu* designs = set.add();
    DialogMenu* decorations = set.add();
    DialogMenu* games = set.add();
    DialogMenu* community = set.add();
    DialogMenu* sortBy = set.add();
    // All the fixed menus are required. If one is missing, the method leaves before showing
    // anything, and the set disposes of those already made.
    if (!top || !rooms || !camera || !settings || !designs || !decorations || !games || !community || !sortBy)
        return;

    // Rooms of this window, at most the identifier range's 32.
    DynArray<Room*> windowRooms;
    // Without a room manager the count is 0 and the sub-menu holds only its fixed items.
    const int roomCount = roomManager ? roomManager->getRoomsOfWindow(windowRooms, this) : 0;
    for (int i = 0; i < roomCount && i < roomCap; ++i) {
        Room* listed = *windowRooms.at(i);
        // The position in the window's room list is the offset in the identifier, and switchToRoom
        // gets it back: the third room is offset 2. The room the menu was opened in is greyed.
        rooms->addItem(listed->getSettings()->name, UINT(firstRoom + i), listed == room ? 1 : 0);
    }
    rooms->addSeparator();
    rooms->addItem(text(L"New"), 30175, 0);
    // Deleting is offered only while there are at least two rooms, so the last one can't be
    // removed from here.
    rooms->addItem(text(L"Delete"), 30006, ports.room->roomCount() < 2 ? 1 : 0);
    rooms->addSeparator();
    rooms->addItem(text(L"Settings"), 30103, 0);
    top->addSubMenu(text(L"Room"), rooms->getMenu());

    static const wchar_t* const cameraKeys[] = {L"CamDefault",       L"CamAbove",    L"CamDownHalfLeft",
                                                L"CamDownHalfRight", L"CamDownLeft", L"CamDownRight",
                                                L"CamUserA",         L"CamUserB"};
    // The order of the keys is the camera position number. CamDownLeft at index 4 gets 30095, and
    // the command table turns that back into position 4, so the keys must not be reordered on
    // their own.
    for (int i = 0; i < 8; ++i)
        camera->addItem(text(cameraKeys[i]), UINT(30091 + i),
                        ports.room->isCameraPositionGreyed(i) ? 1 : 0);
    camera->addSeparator();
    camera->addItem(text(L"Settings"), 30176, 0);
    top->addSubMenu(text(L"Camera"), camera->getMenu());

    settings->addItem(text(L"General"), 30177, 0);
    settings->addItem(text(L"Performance"), 30178, 0);
    top->addSubMenu(text(L"Settings"), settings->getMenu());

    ArrayHeap<String> designNames;
    // The call fills the names and returns the index of the design being shown, whose item is
    // greyed below.
    const int shownDesign = ports.decorations->listDesigns(designNames);
    for (int i = 0; i < designNames.getCount() && i < designCap; ++i)
        designs->addItem(*designNames.at(i), UINT(firstDesign + i), i == shownDesign ? 1 : 0);
    designs->addSeparator();
    designs->addItem(text(L"Edit"), 30008, 0);
    designs->addItem(text(L"Create"), 30435, 0);
    designs->addSeparator();
    designs->addItem(text(L"Share"), 30436, 0);
    designs->addItem(text(L"GetMore"), 30437, 0);
    top->addSubMenu(text(L"Design"), designs->getMenu());

    ArrayHeap<MenuPackage> packages;
    ports.decorations->listDecorationPackages(packages);
    // Packages beyond the cap appear in none of the sub-menus. The addDecoration range, 30450 to
    // 30705, has room for 256 indexes, and the next identifier, 30706, already belongs to Create.
    const int packageCount = packages.getCount() < packageCap ? packages.getCount() : packageCap;
    DynArray<int> groups, plain;
    int groupCount = 0, plainCount = 0;
    groupPackages(packages.getData(), packageCount, groups, groupCount, plain, plainCount);
    for (int g = 0; g < groupCount; ++g) {
        const MenuPackage& entry = *packages.at(*groups.at(g));
        if (!showsGroup(entry))
            continue;
        // Group menus are made on demand. When one can't be made the remaining groups are left
        // out, but the plain packages and the fixed items still follow.
        DialogMenu* group = set.add();
        if (!group)
            break;
        // The groups are sorted by category, but the packages inside one keep the order of the
        // package list.
        for (int i = 0; i < packageCount; ++i)
            if (belongsToGroup(*packages.at(i), entry))
                addPackageItem(*group, *packages.at(i), i);
        decorations->addSubMenu(LanguageManager::getPackageText(entry.category), group->getMenu());
    }
    // The plain list is sorted by name, so its entry p is first resolved to the package index,
    // which serves both for the lookup and for the identifier.
    for (int p = 0; p < plainCount; ++p)
        addPackageItem(*decorations, *packages.at(*plain.at(p)), *plain.at(p));
    decorations->addSeparator();
    decorations->addItem(text(L"Create"), 30706, 0);
    decorations->addSeparator();
    decorations->addItem(text(L"Share"), 30707, 0);
    decorations->addItem(text(L"GetMore"), 30708, 0);
    top->addSubMenu(text(L"Decoration"), decorations->getMenu());

    for (int i = 0; i < packageCount; ++i)
        if (packages.at(i)->categoryId == 20)
            addPackageItem(*games, *packages.at(i), i);
    top->addSubMenu(text(L"Games"), games->getMenu());

    // These identifiers don't run in sequence (Forum has 30789), so each is written beside its
    // key. An entry with a null key stands for a separator.
    static const struct
    {
        const wchar_t* key;
        UINT id;
    } communityItems[] = {{L"News", 30442},         {L"Forum", 30789},      {L"SubmitScreenshot", 30443},
                          {L"SubmitSuggestion", 30444}, {L"SubmitBug", 30445}, {nullptr, 0},
                          {L"QuickGuide", 30446},   {L"Manual", 30447},     {nullptr, 0},
                          {L"Credits", 30448},      {L"Info", 30449}};
    for (const auto& item : communityItems) {
        if (item.key)
            community->addItem(text(item.key), item.id, 0);
        else
            community->addSeparator();
    }
    top->addSubMenu(text(L"Community"), community->getMenu());
    top->addSeparator();

    static const wchar_t* const sortKeys[] = {L"Nearest", L"Name", L"Modified", L"Size", L"Type"};
    // The offset becomes the order number plus one less: Size at index 3 gets 30734, which the
    // command table runs as arrangeIcons with order 4.
    for (int i = 0; i < 5; ++i)
        sortBy->addItem(text(sortKeys[i]), UINT(30731 + i), 0);
    top->addSubMenu(text(L"SortBy"), sortBy->getMenu());
    top->addSeparator();
    top->addItem(text(L"Refresh").concatText(L" (F5)"), 30718, 0);
    top->addSeparator();
    // Paste is greyed both when there is no clipboard object and when it holds nothing that can be
    // pasted.
    const bool canPaste = DialogMenu::clipboard && DialogMenu::clipboard->canPaste();
    top->addItem(text(L"Paste"), 30780, canPaste ? 0 : 1);
    top->addSeparator();
    top->addItem(text(L"Exit"), exitCommand, 0);

    top->track(hWnd, nullptr, nullptr);
    // This follows the tracking whether or not an item was chosen, since no result of track is
    // looked at.
    ports.menu->wake();
}

namespace {

typedef Window::MenuContext Context;

// The menu context's field a command needs; without it the command does nothing.
enum Needs { needsNothing, needsRoom, needsDesign, needsDecoration, needsPackage, needsFolder, needsItem };

// The commands of the identifiers first to last: the context field they need, whether the
// context is cleared and standby woken after them, and the port method they run (index:
// identifier - first).
struct Command
{
    // Both ends belong to the range, and a single command has the same number twice. Ranges within
    // one table must not overlap, because the search stops at the first match.
    int first;
    int last;
    Needs needs;
    bool clear;
    bool wake;
    // A plain function pointer, so the lambdas in the tables can't capture anything and must get
    // all they use through these arguments.
    void (*run)(WindowPorts& ports, const Context& context, int index);
};

// Named values for the two flag columns, so that a row shows which flag it sets.
const bool clear = true;
const bool wake = true;
// The orders of the selected icons' commands.
const int selectedOrders[] = {2, 4, 5, 3};

// The commands that run before the hand-over to the context decoration's functions.
const Command commands[] = {
    {30005, 30005, needsRoom, clear, false, [](WindowPorts& p, const Context& c, int) { p.dialogs->renameRoom(c.room); }},
    {30006, 30006, needsRoom, clear, false, [](WindowPorts& p, const Context& c, int) { p.room->deleteRoom(c.room, false); }},
    {30007, 30007, needsDesign, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.dialogs->renameDesign(c.design); }},
    {30008, 30008, needsDesign, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.dialogs->editDesign(c.design->getName()); }},
    {30009, 30009, needsDesign, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.decorations->deleteDesign(c.design); }},
    {30010, 30010, needsPackage, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.dialogs->renameDecorationPackage(c.decorationPackage); }},
    {30011, 30011, needsPackage, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.dialogs->editDecorationPackage(c.decorationPackage); }},
    {30012, 30012, needsPackage, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.decorations->deleteDecorationPackage(c.decorationPackage); }},
    {30013, 30013, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.decorations->removeDecoration(c.decoration); }},
    {30091, 30098, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int position) { p.room->moveCameraToMenuPosition(position); }},
    {30103, 30103, needsRoom, clear, false,
     [](WindowPorts& p, const Context& c, int) { p.dialogs->openRoomSettings(c.room); }},
    {30104, 30104, needsItem, clear, false, [](WindowPorts& p, const Context& c, int) { p.dialogs->renameItem(c.item); }},
    // Sort keys 2-5 (name, modified, size, type); directions ascending and descending.
    {30105, 30108, needsFolder, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.folder->setSortKey(c.folder, 2 + index); }},
    {30109, 30110, needsFolder, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.folder->setSortDirection(c.folder, index); }},
    {30175, 30175, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openNewRoom(); }},
    {30176, 30176, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openCameraControl(); }},
    {30177, 30177, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openGlobalSettings(); }},
    {30178, 30178, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openPerformance(); }},
    {30435, 30435, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->createDesign(); }},
    {30436, 30436, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openShare(0); }},
    {30437, 30437, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-designs.php")); }},
    {30442, 30442, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-news.php")); }},
    {30443, 30443, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openScreenshot(); }},
    {30444, 30444, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openSuggestionPage(); }},
    {30445, 30445, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openErrorReportPage(); }},
    {30446, 30446, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openQuickGuide(); }},
    {30447, 30447, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-manual.php")); }},
    {30448, 30448, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-credits.php")); }},
    {30449, 30449, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openInfo(); }},
    {30706, 30706, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->createDecoration(); }},
    {30707, 30707, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.dialogs->openShare(1); }},
    {30708, 30708, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-decorations.php")); }},
    {30712, 30712, needsNothing, false, false, [](WindowPorts& p, const Context&, int) { p.folder->showFolderMenu(); }},
    {30713, 30713, needsNothing, false, wake, [](WindowPorts& p, const Context&, int) { p.room->createPileAtMenuPoint(); }},
    {30714, 30714, needsDecoration, clear, wake,
     [](WindowPorts& p, const Context& c, int) { p.decorations->toggleFixation(c.decoration); }},
    {30715, 30715, needsDecoration, clear, wake,
     [](WindowPorts& p, const Context& c, int) { p.decorations->growDecoration(c.decoration); }},
    {30716, 30716, needsDecoration, clear, wake,
     [](WindowPorts& p, const Context& c, int) { p.decorations->shrinkDecoration(c.decoration); }},
    {30717, 30717, needsDecoration, clear, wake,
     [](WindowPorts& p, const Context& c, int) { p.decorations->resetDecorationSize(c.decoration); }},
    {30718, 30718, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) {
         // A refresh covers both the spaces and the folder, in this order.
         p.folder->refreshSpaces();
         p.folder->refreshFolder();
     }},
    // The selected icons around the menu point, in the orders 2, 4, 5, 3.
    {30719, 30722, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int index) { p.room->arrangeIcons(selectedOrders[index], true); }},
    {30723, 30726, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int index) { p.room->moveSelectionToCursor(selectedOrders[index]); }},
    {30727, 30727, needsNothing, false, wake, [](WindowPorts& p, const Context&, int) { p.room->arrangeIcons(0, true); }},
    {30728, 30728, needsNothing, false, wake, [](WindowPorts& p, const Context&, int) { p.room->moveSelectionToCursor(0); }},
    {30730, 30730, needsDecoration, clear, wake,
     [](WindowPorts& p, const Context& c, int) { p.decorations->putDecorationOnFloor(c.decoration); }},
    // All free icons in the orders 1-5 (nearest, name, modified, size, type).
    {30731, 30735, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int index) { p.room->arrangeIcons(1 + index, false); }},
    {30780, 30780, needsNothing, false, wake,
     [](WindowPorts& p, const Context&, int) {
         // The folder gets the paste only when the space reports that it did not take it, so the
         // content is pasted once.
         if (!p.folder->pasteIntoSpace())
             p.folder->pasteIntoFolder();
     }},
    {30789, 30789, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int) { p.dialogs->openWebPage(String(L"page-forum.php")); }},
};

// The commands that run after the hand-over: indexes into the context decoration's lists, the
// window's rooms, the designs and the decoration packages.
const Command listCommands[] = {
    {30014, 30029, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.decorations->chooseStyle(c.decoration, index); }},
    {30059, 30074, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.decorations->changeDecorationPackage(c.decoration, index); }},
    {30075, 30090, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.decorations->changeDecorationPackage(c.decoration, index); }},
    {30111, 30142, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.decorations->changeDecorationPackage(c.decoration, index); }},
    {30143, 30174, needsNothing, false, false, [](WindowPorts& p, const Context&, int index) { p.room->switchToRoom(index); }},
    {30179, 30434, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int index) { p.decorations->switchDesign(index); }},
    {30450, 30705, needsNothing, false, false,
     [](WindowPorts& p, const Context&, int index) { p.decorations->addDecoration(index); }},
    {30748, 30779, needsDecoration, clear, false,
     [](WindowPorts& p, const Context& c, int index) { p.decorations->openLightSettings(c.decoration, index); }},
};

// needsNothing falls to the default and always passes. A new value in Needs must get its own case
// here, or its commands would run with a null field.
bool hasField(const Context& context, Needs needs)
{
    switch (needs) {
    case needsRoom: return context.room != nullptr;
    case needsDesign: return context.design != nullptr;
    case needsDecoration: return context.decoration != nullptr;
    case needsPackage: return context.decorationPackage != nullptr;
    case needsFolder: return context.folder != nullptr;
    case needsItem: return context.item != nullptr;
    default: return true;
    }
}

// Runs the command of the table that lists id, when its context field is there.
void runCommand(const Command* table, int count, int id, WindowPorts& ports, Context& context)
{
    for (int i = 0; i < count; ++i) {
        const Command& command = table[i];
        // An identifier that no row covers runs through the whole table without effect, which is
        // what lets onCommand try both tables with the same identifier.
        if (id < command.first || id > command.last)
            continue;
        // A missing field ends the search, with the context left as it is and no wake.
        if (!hasField(context, command.needs))
            return;
        // For 30107 in the row starting at 30105 the index is 2, and that row adds 2 to it, giving
        // sort key 4.
        command.run(ports, context, id - command.first);
        // Clearing has to wait until after run, which reads its object from this same context.
        // Afterwards the context no longer refers to an object the command may have deleted.
        if (command.clear)
            context.clear();
        if (command.wake)
            ports.menu->wake();
        return;
    }
}

} // namespace

// Any identifier is passed on, including one the first table has just run, as long as the context
// still has a decoration.
void Window::handOverCommand(int id)
{
    if (menuContext.decoration)
        ports.decorations->passCommand(menuContext.decoration, id);
}

// The result is true for the exit command alone. Every other identifier gives false, even when a
// command was run for it.
bool Window::onCommand(int id)
{
    // Exit is handled ahead of both tables and never reaches the decoration. It counts as handled
    // even when the browser blocks it and the program keeps running.
    if (id == exitCommand) {
        if (!ports.dialogs->browserBlocksExit())
            ports.dialogs->quit();
        return true;
    }
    runCommand(commands, int(sizeof commands / sizeof *commands), id, ports, menuContext);
    // The hand-over sits between the tables because the list commands that need a decoration clear
    // the context when they finish. Placed after them, it would find no decoration to pass the
    // identifier to.
    handOverCommand(id);
    runCommand(listCommands, int(sizeof listCommands / sizeof *listCommands), id, ports, menuContext);
    return false;
}
