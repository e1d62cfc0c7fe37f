// What the menu bar's command ids mean: the contents of every sub-menu and the commands that
// run at once.
#include "shell/MenuButton.h"
#include "shell/Window.h"

#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"

#include "decorations/DecoPackage.h"
#include "decorations/Design.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

namespace {

// Command ids.
const int firstButton = 0;
const int lastButton = 6;
const int firstDesignPage = 22;
// Design pages stop here, so that no page id reaches the design commands.
const int lastDesignPage = 53;
// The 32 page ids cover 640 designs; fillDesign() lists those beyond that one by one.
const int designsPerPage = 20;
// Ids 59 to 66 are for categories 1 to 8 and 67 to 72 for 21 to 26. From 74 on come the system
// categories, counted from 9, with 84 as the last id before the unnumbered group.
const int firstGroup = 59;
const int systemGroup = 73;
const int firstSystemGroup = 74;
const int unnumberedGroup = 85;
const int menuNameGroup = 86;
// This id and the two below lie outside the ranges that open() treats as sub-menus, so choosing
// such an entry runs a command. Many entries share one id; the pointer stored in the entry tells
// them apart.
const int roomEntry = 7;
const int designEntry = 54;
const int decorationEntry = 87;
const int categoryRoomLight = 8;
const int categoryGame = 20;
const float lineHeight = 30.0f;

// A chosen decoration stands in the room with physics, movable, placed by mode 5.
void placeChosen(Room* room, DecoManager::Package* package)
{
    Window::placeDecoration(room, package);
}

// The group id of a category number; the unnumbered group for 0 and for Game.
int groupOfCategory(int category)
{
    // Category 1 gives 59 and category 8 gives 66.
    if (category >= 1 && category <= categoryRoomLight)
        return firstGroup - 1 + category;
    if (DecoManager::isSystemCategory(category))
        return firstSystemGroup + category - 9;
    // Category 21 gives 67 and 26 gives 72, the last id before systemGroup. The numbers between 8
    // and 21 are thus not passed through here, which keeps the group ids free of gaps.
    if (category >= 21 && category <= 26)
        return 67 + category - 21;
    return unnumberedGroup;
}

// "Dec" and the name in the current language, else the name itself.
bool hasMenuName(DecoManager::Package* package)
{
    return package->hasStyleGroup();
}

// Inserts before the first element that sorts after it (code units, case-sensitive).
void insertSorted(DynArray<DecoManager::Package*>& list, int& count, DecoManager::Package* package,
                  const String& (*key)(DecoManager::Package*))
{
    // If the list cannot grow, the package is left out and count stays as it was.
    if (!list.ensureSize(count + 1))
        return;
    DecoManager::Package** items = list.getData();
    // Stays at count when no element sorts after the new one, which then goes to the end. Since
    // the test is strict, equal keys keep the order in which they came in.
    int at = count;
    for (int i = 0; i < count; ++i)
        if (wcscmp(key(items[i]).getText(), key(package).getText()) > 0) {
            at = i;
            break;
        }
    // Runs from the end down so that no element is overwritten before it has moved. Inserting B
    // into A, C finds at = 1, moves C to index 2 and leaves index 1 for B.
    for (int i = count; i > at; --i)
        items[i] = items[i - 1];
    items[at] = package;
    ++count;
}

const String& packageName(DecoManager::Package* package)
{
    return package->getName();
}

const String& categoryText(DecoManager::Package* package)
{
    return package->getCategory();
}

} // namespace

// The sub-menus reach the design list and the placing of decorations through these two pointers,
// so replacing one changes what the menu uses without touching the fill methods.
Window::Menu::Services Window::Menu::services = {Design::listDesigns, placeChosen};

// Null when the bar has no window or the window shows no room; callers have to allow for that. The
// bar itself is not checked, so init() must have set it before.
Room* Window::Menu::SubMenu::shownRoom() const
{
    Window* window = menu->getWindow();
    return window ? window->getRoom() : nullptr;
}

// Returns true just when runCommand() reports a command as run; opening a sub-menu and refusing to
// open both give false. Entries left from an earlier opening are cleared first, because the fill
// methods append to the list.
bool Window::Menu::SubMenu::open(MenuButton* entry, int command, bool byHover)
{
    if (!isClosing())
        return false;
    clear();
    // Ids 0 to 6, 22 to 53 and 59 to 86 fill a sub-menu; the rest go to runCommand().
    const bool subMenuId = (command >= firstButton && command <= lastButton) ||
                           (command >= firstDesignPage && command <= lastDesignPage) ||
                           (command >= firstGroup && command <= menuNameGroup);
    if (subMenuId) {
        fill(entry, command);
        // progress is not set back, so a slide caught halfway goes on from where it stands.
        state = stateOpening;
        return false;
    }
    return runCommand(entry, command, byHover);
}

// y is the running height shared by consecutive calls. With moveFirst, y = 3 puts the first entry
// at 33, one line down; without it, y = 1 puts the entry at 1 and leaves 31 for the next. One list
// should keep to one mode, or entries overlap or leave a gap.
Window::Menu::MenuButton* Window::Menu::SubMenu::addEntry(MenuButton* owningEntry, const String& label,
                                                          int entryKind, int command, float x, float& y,
                                                          bool moveFirst)
{
    if (moveFirst)
        y += lineHeight;
    MenuButton* entry = new MenuButton(label, menu, owningEntry, entryKind, this, vec2d(x, y), command);
    entries.append(entry);
    if (!moveFirst)
        y += lineHeight;
    if (entryKind == 2)
        entry->addFolderIcon();
    return entry;
}

// A null key makes a separator, and its id is not read. Both arrays need count elements,
// separators included, as one index serves both.
void Window::Menu::SubMenu::fillList(MenuButton* owningEntry, const wchar_t* const* keys, const int* ids, int count)
{
    float y = 3.0f;
    for (int i = 0; i < count; ++i) {
        if (!keys[i])
            addSeparator(owningEntry, y);
        else
            addEntry(owningEntry, LanguageManager::getText(keys[i]), 0, ids[i], 3.0f, y, true);
    }
}

void Window::Menu::SubMenu::fill(MenuButton* owningEntry, int command)
{
    static const wchar_t* const settingsKeys[] = {L"General", L"Performance"};
    static const int settingsIds[] = {20, 21};
    static const wchar_t* const communityKeys[] = {L"News",       L"Forum",  L"SubmitScreenshot",
                                                   L"SubmitSuggestion", L"SubmitBug", nullptr,
                                                   L"QuickGuide", L"Manual", nullptr,
                                                   L"Info"};
    static const int communityIds[] = {91, 92, 93, 94, 95, 0, 96, 97, 0, 98};
    // The same sub-menu can be filled again for another command, and fillCamera() and fillList()
    // do not set indent, so an earlier value would remain.
    indent = 0;
    switch (command) {
    case 0: fillRoom(owningEntry); return;
    case 1: fillCamera(owningEntry); return;
    case 2: fillList(owningEntry, settingsKeys, settingsIds, 2); return;
    case 3: fillDesign(owningEntry); return;
    case 4: fillDecoration(owningEntry); return;
    case 5: fillGames(owningEntry); return;
    case 6: fillList(owningEntry, communityKeys, communityIds, 10); return;
    default: break;
    }
    // Relies on open() letting through just the sub-menu ids: what is left here is 22 to 53 or 59
    // to 86. Command 24 becomes page 2.
    if (command <= lastDesignPage)
        fillDesignPage(owningEntry, command - firstDesignPage);
    else
        fillDecorationGroup(owningEntry, command);
}

void Window::Menu::SubMenu::fillRoom(MenuButton* owningEntry)
{
    indent = 25;
    float y = 3.0f;
    Window* window = menu->getWindow();
    Room* current = shownRoom();
    if (roomManager && window) {
        DynArray<Room*> rooms;
        const int count = roomManager->getRoomsOfWindow(rooms, window);
        for (int i = 0; i < count; ++i) {
            Room* room = *rooms.at(i);
            MenuButton* entry = addEntry(owningEntry, room->getSettings()->name, 0, roomEntry, 25.0f, y, true);
            // The room already shown cannot be chosen again.
            entry->setInactive(room == current);
            // Read back by the room command, which has nothing else to tell it which room was
            // meant.
            entry->room = room;
            entry->addPreviewIcon(&room->getSettings()->preview);
        }
    }
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"New"), 0, 9, 25.0f, y, true);
    MenuButton* remove = addEntry(owningEntry, LanguageManager::getText(L"Delete"), 0, 10, 25.0f, y, true);
    // The last room cannot be deleted. The test uses the manager's own room count, not the number
    // of rooms listed above for this window.
    remove->setInactive(!roomManager || roomManager->getRoomCount() <= 1);
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Settings"), 0, 8, 25.0f, y, true);
}

void Window::Menu::SubMenu::fillCamera(MenuButton* owningEntry)
{
    // The order is binding: the index of a key is the preset number given to isPreset(), and
    // runCommand() gets it back as command - 11.
    static const wchar_t* const keys[] = {L"CamDefault",  L"CamAbove",     L"CamDownHalfLeft", L"CamDownHalfRight",
                                          L"CamDownLeft", L"CamDownRight", L"CamUserA",        L"CamUserB"};
    Room* room = shownRoom();
    Room::Camera* camera = room ? room->getCamera() : nullptr;
    float y = 3.0f;
    for (int i = 0; i < 8; ++i) {
        MenuButton* entry = addEntry(owningEntry, LanguageManager::getText(keys[i]), 0, 11 + i, 3.0f, y, true);
        // With no room there is no camera to compare with, so no entry is ruled out as the current
        // preset.
        bool inactive = camera && camera->isPreset(i);
        // The two user positions, at 6 and 7, also stay inactive until the global settings hold
        // one.
        if (i == 6)
            inactive = inactive || !globalSettings || !globalSettings->hasUserCameraPosition1();
        if (i == 7)
            inactive = inactive || !globalSettings || !globalSettings->hasUserCameraPosition2();
        entry->setInactive(inactive);
    }
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Settings"), 0, 19, 3.0f, y, true);
}

namespace {

// The design entry: its name, inactive when the room has that design, and its preview.
void setUpDesignEntry(Window::Menu::MenuButton* entry, BasePackage* package, Room* room)
{
    entry->setInactive(room && stringsEqual(package->getName(), room->getSettings()->designName));
    // The entry stores the pointer and the design command uses it on a later click, so the package
    // has to live at least as long as the entry.
    entry->design = package;
    entry->addPreviewIcon(package->getPreview());
}

} // namespace

void Window::Menu::SubMenu::fillDesign(MenuButton* owningEntry)
{
    indent = 33;
    float y = 3.0f;
    Room* room = shownRoom();
    DynArray<BasePackage*> designs;
    const int count = services.listDesigns(designs);
    // Whole pages only; the remainder is listed below them. 45 designs give two pages, ids 22 and
    // 23, and single entries for designs 40 to 44. Fewer than 20 designs give no page at all.
    int pages = count / designsPerPage;
    // With 700 designs the division gives 35, cut to 32, and designs 640 to 699 become single
    // entries.
    if (pages > lastDesignPage - firstDesignPage + 1)
        pages = lastDesignPage - firstDesignPage + 1;
    for (int i = 0; i < pages; ++i)
        addEntry(owningEntry, String().format(L"%02i", i + 1), 2, firstDesignPage + i, 33.0f, y, true);
    for (int i = pages * designsPerPage; i < count; ++i)
        setUpDesignEntry(addEntry(owningEntry, (*designs.at(i))->getName(), 0, designEntry, 33.0f, y, true), *designs.at(i),
                         room);
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Edit"), 0, 55, 33.0f, y, true);
    addEntry(owningEntry, LanguageManager::getText(L"Create"), 0, 56, 33.0f, y, true);
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Share"), 0, 57, 33.0f, y, true);
    addEntry(owningEntry, LanguageManager::getText(L"GetMore"), 0, 58, 33.0f, y, true);
}

// Fetches the list again instead of keeping it from fillDesign(), so a page matches its number as
// long as listDesigns() returns the same order. If the list has shrunk, the loop stops at count
// and the page may be short or empty.
void Window::Menu::SubMenu::fillDesignPage(MenuButton* owningEntry, int page)
{
    indent = 25;
    float y = 1.0f;
    Room* room = shownRoom();
    DynArray<BasePackage*> designs;
    const int count = services.listDesigns(designs);
    for (int i = page * designsPerPage; i < count && i < (page + 1) * designsPerPage; ++i)
        setUpDesignEntry(addEntry(owningEntry, (*designs.at(i))->getName(), 0, designEntry, 25.0f, y, false), *designs.at(i),
                         room);
}

namespace {

// A decoration entry: inactive when the package cannot be placed in the room; its preview.
void setUpDecorationEntry(Window::Menu::MenuButton* entry, DecoManager::Package* package, Room* room)
{
    // With no room shown the entry stays active, but the decoration command then does nothing.
    entry->setInactive(room && !package->canAddToRoom(room));
    entry->decoration = package;
    package->loadPreview();
    // The preview has to be loaded by now, hence the call just above.
    entry->addPreviewIcon(package->getPreview());
}

// The entry of the list with that label, or null.
Window::Menu::MenuButton* findByLabel(SCList<Window::Menu::MenuButton>& entries, const String& label)
{
    // Compares the text as displayed, so label must already be translated.
    for (SCList<Window::Menu::MenuButton>::Node* node = entries.getHead(); node; node = node->next)
        if (stringsEqual(label, String(node->element->getText())))
            return node->element;
    return nullptr;
}

// Appends text unless the array holds it already.
void collectOnce(DynArray<String>& texts, int& count, const String& text)
{
    // count grows just for a new text; fillDecorationGroup() compares it before and after the call
    // to learn whether one was added.
    for (int i = 0; i < count; ++i)
        if (stringsEqual(*texts.at(i), text))
            return;
    *texts.at(count++) = text;
}

} // namespace

void Window::Menu::SubMenu::fillDecoration(MenuButton* owningEntry)
{
    indent = 33;
    float y = 3.0f;
    Room* room = shownRoom();
    DynArray<DecoManager::Package*> plain;
    DynArray<DecoManager::Package*> grouped;
    int plainCount = 0;
    int groupedCount = 0;
    if (decoManager)
        for (SCList<DecoManager::Package>::Node* node = decoManager->getPackages().getHead(); node;
             node = node->next) {
            DecoManager::Package* package = node->element;
            // These packages appear in the sub-menu that fillGames() builds.
            if (package->getCategoryId() == categoryGame)
                continue;
            // A package stands on its own here just when it has neither a category text nor a menu
            // name. The others are sorted by category text, so those with an empty one, which go
            // by their menu name, come first.
            if (package->getCategory().isEmpty() && !hasMenuName(package))
                insertSorted(plain, plainCount, package, packageName);
            else
                insertSorted(grouped, groupedCount, package, categoryText);
        }
    for (int i = 0; i < groupedCount; ++i) {
        DecoManager::Package* package = *grouped.at(i);
        int id = groupOfCategory(package->getCategoryId());
        String text = package->getCategory();
        // The category wins over the menu name. A package with both goes into its category's
        // folder, where fillDecorationGroup() puts it in a folder of that menu name.
        if (text.isEmpty() && hasMenuName(package)) {
            text = package->getStyleGroup();
            id = menuNameGroup;
        }
        // The system categories collapse into one folder here; opening it lists them separately.
        if (DecoManager::isSystemCategoryName(text)) {
            text = LanguageManager::getText(L"System");
            id = systemGroup;
        }
        const String label = LanguageManager::getPackageText(text);
        bool exists = false;
        // Ids 85 and 86 are shared by many folders, so the label decides whether one exists. The
        // other ids stand for one folder each: a second package of category 3 gives 61 again and
        // adds nothing.
        if (id == unnumberedGroup || id == menuNameGroup)
            exists = findByLabel(entries, label) != nullptr;
        else
            for (SCList<MenuButton>::Node* node = entries.getHead(); node && !exists; node = node->next)
                exists = node->element->getCommand() == id;
        if (!exists)
            addEntry(owningEntry, label, 2, id, 33.0f, y, true);
    }
    for (int i = 0; i < plainCount; ++i) {
        const String label = LanguageManager::getPackageText((*plain.at(i))->getName());
        setUpDecorationEntry(addEntry(owningEntry, label, 0, decorationEntry, 33.0f, y, true), *plain.at(i), room);
    }
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Create"), 0, 88, 33.0f, y, true);
    addSeparator(owningEntry, y);
    addEntry(owningEntry, LanguageManager::getText(L"Share"), 0, 89, 33.0f, y, true);
    addEntry(owningEntry, LanguageManager::getText(L"GetMore"), 0, 90, 33.0f, y, true);
}

void Window::Menu::SubMenu::fillDecorationGroup(MenuButton* owningEntry, int command)
{
    indent = 33;
    float y = 1.0f;
    Room* room = shownRoom();
    // Needed for ids 85 and 86, where the command alone does not say which folder was opened.
    const String label = owningEntry->getText();
    DynArray<String> menuNames;
    DynArray<String> systemTexts;
    DynArray<int> systemNumbers;
    int menuNameCount = 0;
    int systemCount = 0;
    if (decoManager)
        for (SCList<DecoManager::Package>::Node* node = decoManager->getPackages().getHead(); node;
             node = node->next) {
            DecoManager::Package* package = node->element;
            const int category = package->getCategoryId();
            const bool numbered = (command >= firstGroup && command < systemGroup) ||
                                  (command >= firstSystemGroup && command < unnumberedGroup);
            // The cases, in order: a numbered category's own folder, the System folder for any
            // system category, an unnumbered category matched by its text, and a menu name matched
            // by its translated text whatever the category. For command 61 the packages of
            // category 3 belong.
            const bool belongs = (numbered && category != 0 && groupOfCategory(category) == command) ||
                                 (command == systemGroup && DecoManager::isSystemCategory(category)) ||
                                 (command == unnumberedGroup && category == 0 && stringsEqual(package->getCategory(), label)) ||
                                 (command == menuNameGroup && hasMenuName(package) &&
                                  stringsEqual(LanguageManager::getPackageText(package->getStyleGroup()), label));
            if (!belongs)
                continue;
            // Packages with a menu name are gathered into one folder per name. Inside such a
            // folder they must be listed themselves, or it would hold nothing but a folder of its
            // own name.
            if (hasMenuName(package) && command != menuNameGroup) {
                collectOnce(menuNames, menuNameCount, package->getStyleGroup());
            } else if (DecoManager::isSystemCategory(category) && command == systemGroup) {
                const int before = systemCount;
                collectOnce(systemTexts, systemCount, package->getCategory());
                // systemNumbers runs parallel to systemTexts, so a number is stored just when a
                // text was added. The first package with a text supplies its number.
                if (systemCount != before)
                    *systemNumbers.at(before) = category;
            } else {
                const String label = LanguageManager::getPackageText(package->getName());
                setUpDecorationEntry(addEntry(owningEntry, label, 0, decorationEntry, 25.0f, y, false), package, room);
            }
        }
    // The packages were added during the walk, so folders end up below them, menu names before
    // system categories.
    for (int i = 0; i < menuNameCount; ++i)
        addEntry(owningEntry, LanguageManager::getPackageText(*menuNames.at(i)), 2, menuNameGroup, 25.0f, y, false);
    // The same formula as in groupOfCategory(): category 11 gives 76, and opening that entry comes
    // back to this method as a numbered group.
    for (int i = 0; i < systemCount; ++i)
        addEntry(owningEntry, LanguageManager::getPackageText(*systemTexts.at(i)), 2,
                 firstSystemGroup + *systemNumbers.at(i) - 9, 25.0f, y, false);
}

void Window::Menu::SubMenu::fillGames(MenuButton* owningEntry)
{
    indent = 33;
    float y = 3.0f;
    Room* room = shownRoom();
    if (!decoManager)
        return;
    // Keeps the manager's order; unlike fillDecoration(), nothing is sorted or grouped.
    for (SCList<DecoManager::Package>::Node* node = decoManager->getPackages().getHead(); node; node = node->next)
        if (node->element->getCategoryId() == categoryGame) {
            const String label = LanguageManager::getPackageText(node->element->getName());
            setUpDecorationEntry(addEntry(owningEntry, label, 0, decorationEntry, 33.0f, y, true), node->element, room);
        }
}

namespace {

typedef Window::Menu::MenuButton Entry;

// The commands of the ids first to last and the method each runs, for the bar's window, the
// room it shows (null when none) and the chosen entry (index: id - first).
struct Command
{
    // Both ends are inclusive; a single command has first equal to last.
    int first;
    int last;
    // A plain function pointer, so the lambdas in the table cannot capture and get what they need
    // as arguments.
    void (*run)(Window& window, Room* room, Entry& entry, int index);
};

// The ids must agree with those the fill methods give their entries. runCommand() takes the first
// row that fits, so ranges must not overlap, and an id that open() counts as a sub-menu does not
// get this far.
const Command commands[] = {
    {roomEntry, roomEntry,
     [](Window& w, Room*, Entry& e, int) {
         if (e.room)
             w.changeRoom(e.room, true, false);
     }},
    {8, 8, [](Window& w, Room* room, Entry&, int) { w.getPorts().dialogs->openRoomSettings(room); }},
    {9, 9, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openNewRoom(); }},
    {10, 10,
     [](Window& w, Room* room, Entry&, int) {
         if (room)
             w.getPorts().room->deleteRoom(room, true);
     }},
    {11, 18, [](Window& w, Room*, Entry&, int position) { w.getPorts().room->moveCameraToMenuPosition(position); }},
    {19, 19, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openCameraControl(); }},
    {20, 20, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openGlobalSettings(); }},
    {21, 21, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openPerformance(); }},
    {designEntry, designEntry,
     [](Window& w, Room*, Entry& e, int) {
         if (e.design)
             w.changeDesign(e.design);
     }},
    {55, 55,
     [](Window& w, Room* room, Entry&, int) {
         // The design to edit is the one the room uses, so without a room nothing opens.
         if (room)
             w.getPorts().dialogs->editDesign(room->getSettings()->designName);
     }},
    {56, 56, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->createDesign(); }},
    {57, 57, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openShare(0); }},
    {58, 58, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openWebPage(String(L"page-designs.php")); }},
    // Packages of a system category and room lights are not placed from the bar.
    {decorationEntry, decorationEntry,
     [](Window&, Room* room, Entry& e, int) {
         // A refused decoration still counts as run: runCommand() goes on to clearKeepOpen() and
         // returns true.
         if (room && e.decoration && !DecoManager::isSystemCategoryName(e.decoration->getCategory()) &&
             e.decoration->getCategoryId() != categoryRoomLight)
             Window::Menu::services.addDecoration(room, e.decoration);
     }},
    {88, 88, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->createDecoration(); }},
    {89, 89, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openShare(1); }},
    {90, 90, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openWebPage(String(L"page-decorations.php")); }},
    {91, 91, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openWebPage(String(L"page-news.php")); }},
    {92, 92, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openWebPage(String(L"page-forum.php")); }},
    {93, 93, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openScreenshot(); }},
    {94, 94, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openSuggestionPage(); }},
    {95, 95, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openErrorReportPage(); }},
    {96, 96, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openQuickGuide(); }},
    {97, 97, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openWebPage(String(L"page-manual.php")); }},
    {98, 98, [](Window& w, Room*, Entry&, int) { w.getPorts().dialogs->openInfo(); }},
};

} // namespace

// Pointing at an entry does not run its command; that takes a call with byHover false. Without a
// window, or with an id not in the table, nothing runs but the result is still true.
bool Window::Menu::SubMenu::runCommand(MenuButton* entry, int command, bool byHover)
{
    if (byHover)
        return false;
    if (Window* window = menu->getWindow())
        for (const Command& listed : commands)
            if (command >= listed.first && command <= listed.last) {
                // For command 13 the row 11 to 18 fits and index is 2, the third camera preset.
                listed.run(*window, shownRoom(), *entry, command - listed.first);
                break;
            }
    // The bar is used after the command has run, so a command must not destroy it or this
    // sub-menu.
    menu->clearKeepOpen();
    return true;
}
