// The window's background menu and the command table: what each command identifier does with
// the menu context, and the hand-over to the context decoration's functions.
#include "shell/WindowCommands.h"

#include "base/Control.h"
#include "base/LanguageManager.h"
#include "shell/Window.h"
#include "shell/WindowParts.h"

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

const int gameCategory = 20;
const int roomLightCategory = 8;

bool isSystem(const String& category)
{
    return DecoManager::isSystemCategoryName(category);
}

// Inserts index before the first entry that sorts after it by key, else appends it.
void insertSorted(const MenuPackage* packages, DynArray<int>& list, int& count, int index,
                  const String& (*key)(const MenuPackage&))
{
    int at = 0;
    while (at < count && !sortsAfter(key(packages[*list.at(at)]), key(packages[index])))
        ++at;
    if (!list.at(count))
        return;
    for (int i = count; i > at; --i)
        *list.at(i) = *list.at(i - 1);
    *list.at(at) = index;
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

bool sortsAfter(const String& a, const String& b)
{
    return wcscmp(a.getText(), b.getText()) > 0;
}

void groupPackages(const MenuPackage* packages, int count, DynArray<int>& groups, int& groupCount,
                   DynArray<int>& plain, int& plainCount)
{
    groupCount = 0;
    plainCount = 0;
    for (int i = 0; i < count; ++i) {
        const MenuPackage& package = packages[i];
        if (package.categoryId == gameCategory)
            continue;
        if (package.category.isEmpty() && !package.hasMenuName) {
            insertSorted(packages, plain, plainCount, i, nameKey);
            continue;
        }
        bool listed = false;
        for (int j = 0; j < groupCount && !listed; ++j) {
            const String& other = packages[*groups.at(j)].category;
            listed = wcscmp(other.getText(), package.category.getText()) == 0 ||
                     (isSystem(other) && isSystem(package.category));
        }
        if (!listed)
            insertSorted(packages, groups, groupCount, i, categoryKey);
    }
}

bool showsGroup(const MenuPackage& entry)
{
    return entry.categoryId != roomLightCategory && !entry.category.isEmpty() &&
           !DecoManager::isSystemCategory(entry.categoryId);
}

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
    SCList<DialogMenu> menus;

    DialogMenu* add()
    {
        DialogMenu* menu = new (std::nothrow) DialogMenu();
        if (!menu)
            return nullptr;
        if (!menus.append(menu)) {
            delete menu;
            return nullptr;
        }
        menu->reset();
        return menu;
    }
};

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
    menuContext.room = room;
    menuContext.design = nullptr;
    parts->contextDesign(*this);
    GetCursorPos(&menuContext.point);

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
    if (!top || !rooms || !camera || !settings || !designs || !decorations || !games || !community || !sortBy)
        return;

    // Rooms of this window, at most the identifier range's 32.
    DynArray<Room*> windowRooms;
    const int roomCount = roomManager ? roomManager->getRoomsOfWindow(windowRooms, this) : 0;
    for (int i = 0; i < roomCount && i < roomCap; ++i) {
        Room* listed = *windowRooms.at(i);
        rooms->addItem(listed->getSettings()->name, UINT(firstRoom + i), listed == room ? 1 : 0);
    }
    rooms->addSeparator();
    rooms->addItem(text(L"New"), 30175, 0);
    rooms->addItem(text(L"Delete"), 30006, parts->ask(*this, WindowParts::roomCount, 0) < 2 ? 1 : 0);
    rooms->addSeparator();
    rooms->addItem(text(L"Settings"), 30103, 0);
    top->addSubMenu(text(L"Room"), rooms->getMenu());

    static const wchar_t* const cameraKeys[] = {L"CamDefault",       L"CamAbove",    L"CamDownHalfLeft",
                                                L"CamDownHalfRight", L"CamDownLeft", L"CamDownRight",
                                                L"CamUserA",         L"CamUserB"};
    for (int i = 0; i < 8; ++i)
        camera->addItem(text(cameraKeys[i]), UINT(30091 + i),
                        parts->ask(*this, WindowParts::cameraGreyed, i) ? 1 : 0);
    camera->addSeparator();
    camera->addItem(text(L"Settings"), 30176, 0);
    top->addSubMenu(text(L"Camera"), camera->getMenu());

    settings->addItem(text(L"General"), 30177, 0);
    settings->addItem(text(L"Performance"), 30178, 0);
    top->addSubMenu(text(L"Settings"), settings->getMenu());

    ArrayHeap<String> designNames;
    const int shownDesign = parts->listDesigns(*this, designNames);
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
    parts->listDecorationPackages(*this, packages);
    const int packageCount = packages.getCount() < packageCap ? packages.getCount() : packageCap;
    DynArray<int> groups, plain;
    int groupCount = 0, plainCount = 0;
    groupPackages(packages.getData(), packageCount, groups, groupCount, plain, plainCount);
    for (int g = 0; g < groupCount; ++g) {
        const MenuPackage& entry = *packages.at(*groups.at(g));
        if (!showsGroup(entry))
            continue;
        DialogMenu* group = set.add();
        if (!group)
            break;
        for (int i = 0; i < packageCount; ++i)
            if (belongsToGroup(*packages.at(i), entry))
                addPackageItem(*group, *packages.at(i), i);
        decorations->addSubMenu(LanguageManager::getPackageText(entry.category), group->getMenu());
    }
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
    for (int i = 0; i < 5; ++i)
        sortBy->addItem(text(sortKeys[i]), UINT(30731 + i), 0);
    top->addSubMenu(text(L"SortBy"), sortBy->getMenu());
    top->addSeparator();
    top->addItem(text(L"Refresh").concatText(L" (F5)"), 30718, 0);
    top->addSeparator();
    const bool canPaste = DialogMenu::clipboard && DialogMenu::clipboard->canPaste();
    top->addItem(text(L"Paste"), 30780, canPaste ? 0 : 1);
    top->addSeparator();
    top->addItem(text(L"Exit"), exitCommand, 0);

    top->track(hWnd, nullptr, nullptr);
    parts->act(*this, WindowParts::wake, 0);
}

void Window::handOverCommand(int id)
{
    if (menuContext.decoration)
        parts->act(*this, WindowParts::decorationCommand, id);
}

bool Window::onCommand(int id)
{
    if (id == exitCommand) {
        if (!parts->ask(*this, WindowParts::browserBlocksExit, 0))
            parts->act(*this, WindowParts::quit, 0);
        return true;
    }
    MenuContext& context = menuContext;
    // A single identifier's action, then (when it needs one) the context field and clear.
    struct Single
    {
        int id;
        WindowParts::Action action;
        int argument;
        // 1 room, 2 design, 3 decoration, 4 decoration package, 5 folder, 6 item; 0 none.
        int needs;
        bool clear;
        bool wake;
    };
    static const Single singles[] = {
        {30005, WindowParts::renameRoom, 0, 1, true, false},
        {30006, WindowParts::deleteRoom, 0, 1, true, false},
        {30007, WindowParts::renameDesign, 0, 2, true, false},
        {30008, WindowParts::editDesign, 0, 2, true, false},
        {30009, WindowParts::deleteDesign, 0, 2, true, false},
        {30010, WindowParts::renameDecorationPackage, 0, 4, true, false},
        {30011, WindowParts::editDecorationPackage, 0, 4, true, false},
        {30012, WindowParts::deleteDecorationPackage, 0, 4, true, false},
        {30013, WindowParts::removeDecoration, 0, 3, true, false},
        {30103, WindowParts::roomSettingsDialog, 0, 1, true, false},
        {30104, WindowParts::renameItem, 0, 6, true, false},
        {30105, WindowParts::folderSortKey, 2, 5, true, false},
        {30106, WindowParts::folderSortKey, 3, 5, true, false},
        {30107, WindowParts::folderSortKey, 4, 5, true, false},
        {30108, WindowParts::folderSortKey, 5, 5, true, false},
        {30109, WindowParts::folderSortDirection, 0, 5, true, false},
        {30110, WindowParts::folderSortDirection, 1, 5, true, false},
        {30175, WindowParts::newRoomDialog, 0, 0, false, false},
        {30176, WindowParts::cameraControlDialog, 0, 0, false, false},
        {30177, WindowParts::globalSettingsDialog, 0, 0, false, false},
        {30178, WindowParts::performanceDialog, 0, 0, false, false},
        {30435, WindowParts::createDesign, 0, 0, false, false},
        {30436, WindowParts::shareDialog, 0, 0, false, false},
        {30443, WindowParts::screenshotDialog, 0, 0, false, false},
        {30446, WindowParts::quickGuidePopup, 0, 0, false, false},
        {30449, WindowParts::infoDialog, 0, 0, false, false},
        {30706, WindowParts::createDecoration, 0, 0, false, false},
        {30707, WindowParts::shareDialog, 1, 0, false, false},
        {30712, WindowParts::shellFolderMenu, 0, 0, false, false},
        {30713, WindowParts::createPileAtMenuPoint, 0, 0, false, true},
        {30714, WindowParts::toggleFixation, 0, 3, true, true},
        {30715, WindowParts::growDecoration, 0, 3, true, true},
        {30716, WindowParts::shrinkDecoration, 0, 3, true, true},
        {30717, WindowParts::resetDecorationSize, 0, 3, true, true},
        {30719, WindowParts::arrangeIcons, 2 * 2 + 1, 0, false, false},
        {30720, WindowParts::arrangeIcons, 4 * 2 + 1, 0, false, false},
        {30721, WindowParts::arrangeIcons, 5 * 2 + 1, 0, false, false},
        {30722, WindowParts::arrangeIcons, 3 * 2 + 1, 0, false, false},
        {30723, WindowParts::moveSelectionToCursor, 2, 0, false, false},
        {30724, WindowParts::moveSelectionToCursor, 4, 0, false, false},
        {30725, WindowParts::moveSelectionToCursor, 5, 0, false, false},
        {30726, WindowParts::moveSelectionToCursor, 3, 0, false, false},
        {30727, WindowParts::arrangeIcons, 0 * 2 + 1, 0, false, true},
        {30728, WindowParts::moveSelectionToCursor, 0, 0, false, true},
        {30730, WindowParts::putOnFloor, 0, 3, true, true},
        {30731, WindowParts::arrangeIcons, 1 * 2, 0, false, false},
        {30732, WindowParts::arrangeIcons, 2 * 2, 0, false, false},
        {30733, WindowParts::arrangeIcons, 3 * 2, 0, false, false},
        {30734, WindowParts::arrangeIcons, 4 * 2, 0, false, false},
        {30735, WindowParts::arrangeIcons, 5 * 2, 0, false, false},
    };
    static const struct
    {
        int id;
        const wchar_t* page;
    } pages[] = {{30437, L"page-designs.php"},  {30442, L"page-news.php"},   {30447, L"page-manual.php"},
                 {30448, L"page-credits.php"},  {30708, L"page-decorations.php"}, {30789, L"page-forum.php"}};

    const void* fields[] = {nullptr, context.room, context.design, context.decoration, context.decorationPackage,
                            context.folder, context.item};
    for (const Single& single : singles) {
        if (single.id != id)
            continue;
        if (single.needs && !fields[single.needs])
            break;
        parts->act(*this, single.action, single.argument);
        if (single.clear)
            context.clear();
        if (single.wake)
            parts->act(*this, WindowParts::wake, 0);
        break;
    }
    for (const auto& page : pages)
        if (page.id == id)
            parts->openWebPage(String(page.page));
    if (id == 30444)
        parts->act(*this, WindowParts::openSuggestionPage, 0);
    else if (id == 30445)
        parts->act(*this, WindowParts::openErrorReportPage, 0);
    else if (id == 30718) {
        parts->act(*this, WindowParts::spacesRefresh, 0);
        parts->act(*this, WindowParts::folderRefresh, 0);
    } else if (id == 30780) {
        if (!parts->ask(*this, WindowParts::spacesPaste, 0))
            parts->act(*this, WindowParts::folderPaste, 0);
        parts->act(*this, WindowParts::wake, 0);
    }

    if (id >= 30091 && id <= 30098)
        parts->act(*this, WindowParts::moveCameraToMenuPosition, id - 30091);

    handOverCommand(id);

    // Ranges: indexes into the context decoration's lists, the rooms, designs and packages.
    struct Range
    {
        int first, last;
        WindowParts::Action action;
        bool needsDecoration;
    };
    static const Range ranges[] = {
        {30014, 30029, WindowParts::chooseDecorationPackage, true},
        {30059, 30074, WindowParts::changeDecorationPackage, true},
        {30075, 30090, WindowParts::changeDecorationPackage, true},
        {30111, 30142, WindowParts::changeDecorationPackage, true},
        {30143, 30174, WindowParts::switchRoom, false},
        {30179, 30434, WindowParts::switchDesign, false},
        {30450, 30705, WindowParts::addDecoration, false},
        {30748, 30779, WindowParts::openLightSettings, true},
    };
    for (const Range& range : ranges) {
        if (id < range.first || id > range.last)
            continue;
        if (range.needsDecoration && !context.decoration)
            break;
        parts->act(*this, range.action, id - range.first);
        if (range.needsDecoration)
            context.clear();
        break;
    }
    return false;
}
