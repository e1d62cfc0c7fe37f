// The Functions page's Special, System and Game dialogs: the kinds that do not fit on the page,
// the web-search flag and the package's system or game category. Any number of copies may be
// open; a change in one shows in the others.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "decorations/DecoMesh.h"
#include "functions/ChristmasBalls.h"
#include "functions/Clock.h"
#include "functions/RecycleBin.h"
#include "functions/Weather.h"
#include "functions/WebRadio.h"

#include "resources/ChristmasBallsResources.h"
#include "resources/ClockResources.h"
#include "resources/CreateDecorationResources.h"
#include "resources/RecycleBinResources.h"
#include "resources/WeatherResources.h"
#include "resources/WebRadioResources.h"

#include "core/CrashTrace.h"
#include "scene/BoneAnim.h"

#include <algorithm>
#include <vector>

// Runs three modeless dialogs that switch a decoration package's function kinds, its web-search
// flag and its category. The box tables tie check boxes to kinds or category numbers, and the same
// tables drive reading, applying and command matching. A click on a box goes through the editor's
// apply method, which writes the boxes into the package, and then through syncFunctionDialogs,
// which makes the other open copies read the package again. That order matters, because the copies
// learn of a change only from the package. The list of open windows is shared by the three
// procedures: a copy enters it on WM_INITDIALOG and leaves it on WM_DESTROY.
TRACE_FILE(L"dialogs/CreateDecorationFunctionDialogs.cpp");

using namespace CreateDecorationPage;

namespace {

// Shortens both uses of the block: its kinds, such as F::Clock, and its nested types, such as
// F::Definition.
typedef DecoManager::Functions F;

// One check box and the kind it switches. A table of these serves both directions: reading sets
// the box from the kind's definition, applying passes the box state to enableKind.
struct KindBox
{
    int box;
    F::Kind kind;
};

// The Special dialog's kinds in the order they are applied.
const KindBox specialKinds[] = {{IDC_SPECIAL_SNOW, F::Snow},
                                {IDC_SPECIAL_CLOCK, F::Clock},
                                {IDC_SPECIAL_STICKYNOTE, F::StickyNote},
                                {IDC_SPECIAL_WALLPAPER, F::Wallpaper},
                                {IDC_SPECIAL_ZOZAZODOR, F::Zozazodor},
                                {IDC_SPECIAL_URL, F::URL},
                                {IDC_SPECIAL_BUTTERFLIES, F::Butterflies},
                                {IDC_SPECIAL_CHRISTMASBALLS, F::ChristmasBalls},
                                {IDC_SPECIAL_TEDDYBEAR, F::TeddyBear},
                                {IDC_SPECIAL_WEBRADIO, F::WebRadio},
                                {IDC_SPECIAL_MAILCHECK, F::MailCheck},
                                {IDC_SPECIAL_WEATHER, F::Weather}};

// The Game dialog's kinds in the order they are applied.
const KindBox gameKinds[] = {{IDC_GAME_TICTACTOE, F::TicTacToe},
                             {IDC_GAME_BASKETBALL, F::Basketball},
                             {IDC_GAME_DAZEZODA, F::DazeZoda},
                             {IDC_GAME_MORRIS, F::Morris}};

// The System dialog's boxes in category order (File, category 9, first).
struct CategoryBox
{
    int box;
    // Compared with the package's getCategoryId when reading, and turned into the stored category
    // text by getCategoryName when applying.
    int category;
    // Language key of the box's label only; the text saved in the package does not come from here.
    const wchar_t* key;
};
const CategoryBox systemBoxes[] = {{IDC_SYSTEM_FILE, 9, L"File"},
                                   {IDC_SYSTEM_FOLDER, 10, L"Folder"},
                                   {IDC_SYSTEM_PILE, 11, L"Pile"},
                                   {IDC_SYSTEM_MYCOMPUTER, 12, L"MyComputer"},
                                   {IDC_SYSTEM_RECYCLEBIN, 13, L"RecycleBin"},
                                   {IDC_SYSTEM_MYDOCUMENTS, 14, L"MyDocuments"},
                                   {IDC_SYSTEM_NETWORKNEIGHBORHOOD, 15, L"NetworkNeighborhood"},
                                   {IDC_SYSTEM_USERFILES, 16, L"UserFiles"},
                                   {IDC_SYSTEM_CONTROLPANEL, 17, L"ControlPanel"},
                                   {IDC_SYSTEM_NETWORK, 18, L"Network"},
                                   {IDC_SYSTEM_INTERNETEXPLORER, 19, L"InternetExplorer"}};

// The open copies of the three dialogs.
std::vector<HWND> openDialogs;

enum Which { specialDialog, systemDialog, gameDialog };

// Tells the dialogs apart by probing for a control that only one of them is expected to hold, so
// no type has to be stored per window. Special is the fallback: a window with neither the
// TicTacToe nor the Folder control is treated as Special, so those two controls must stay in their
// own templates.
Which whichDialog(HWND window)
{
    if (GetDlgItem(window, IDC_GAME_TICTACTOE))
        return gameDialog;
    if (GetDlgItem(window, IDC_SYSTEM_FOLDER))
        return systemDialog;
    return specialDialog;
}

// Runs on opening and again on languageChanged, so each caption is looked up anew in the current
// language. The four options buttons share one key.
void setSpecialTexts(HWND window)
{
    SetWindowTextW(window, LanguageManager::getText(L"Special").getText());
    setItemText(window, IDC_SPECIAL_SNOW, L"Snow");
    setItemText(window, IDC_SPECIAL_CLOCK, L"Clock");
    setItemText(window, IDC_SPECIAL_CLOCK_OPTIONS, L"Options");
    setItemText(window, IDC_SPECIAL_STICKYNOTE, L"StickyNote");
    setItemText(window, IDC_SPECIAL_WALLPAPER, L"Wallpaper");
    setItemText(window, IDC_SPECIAL_URL, L"URL");
    setItemText(window, IDC_SPECIAL_ZOZAZODOR, L"Zozazodor");
    setItemText(window, IDC_SPECIAL_BUTTERFLIES, L"Butterflies");
    setItemText(window, IDC_SPECIAL_TEDDYBEAR, L"TeddyBear");
    setItemText(window, IDC_SPECIAL_CHRISTMASBALLS, L"ChristmasBalls");
    setItemText(window, IDC_SPECIAL_CHRISTMASBALLS_OPTIONS, L"Options");
    setItemText(window, IDC_SPECIAL_WEBSEARCH, L"WebSearch");
    setItemText(window, IDC_SPECIAL_WEBRADIO, L"WebRadio");
    setItemText(window, IDC_SPECIAL_WEBRADIO_OPTIONS, L"Options");
    setItemText(window, IDC_SPECIAL_MAILCHECK, L"MailCheck");
    setItemText(window, IDC_SPECIAL_WEATHER, L"Weather");
    setItemText(window, IDC_SPECIAL_WEATHER_OPTIONS, L"Options");
    setItemText(window, IDCANCEL, L"Close");
}

void setSystemTexts(HWND window)
{
    SetWindowTextW(window, LanguageManager::getText(L"System").getText());
    // The labels come from the table, so a category added there gets its caption without a change
    // here.
    for (const CategoryBox& entry : systemBoxes)
        setItemText(window, entry.box, entry.key);
    setItemText(window, IDC_SYSTEM_RECYCLEBIN_OPTIONS, L"Options");
    setItemText(window, IDCANCEL, L"Close");
}

void setGameTexts(HWND window)
{
    SetWindowTextW(window, LanguageManager::getText(L"Game").getText());
    setItemText(window, IDC_GAME_TICTACTOE, L"TicTacToe");
    setItemText(window, IDC_GAME_BASKETBALL, L"Basketball");
    setItemText(window, IDC_GAME_DAZEZODA, L"DazeZoda");
    setItemText(window, IDC_GAME_MORRIS, L"Morris");
    setItemText(window, IDCANCEL, L"Close");
}

// A mesh is a procedural tree; a mesh's bone animation has more than one bone.
void scanMeshes(DecoManager::Package& package, bool& tree, bool& skeleton)
{
    // Both flags start false and are only raised in the loop, so one fitting mesh is enough and a
    // package without meshes reports neither.
    tree = skeleton = false;
    for (SCList<DecoManager::Mesh>::Node* node = package.getMeshes().getHead(); node; node = node->next) {
        DecoManager::Mesh* mesh = node->element;
        tree = tree || mesh->tree != nullptr;
        if (BoneAnim* bones = static_cast<BoneAnim*>(mesh->getBoneRoot()))
            skeleton = skeleton || bones->boneCount > 1;
    }
}

// The enabled states of each dialog from the package and its boxes.
void specialStates(HWND window, DecoManager::Package& package)
{
    F& functions = package.getFunctions();
    bool tree, skeleton;
    scanMeshes(package, tree, skeleton);
    // The options buttons follow the definitions, not the boxes, because the definition is what
    // opens the options window. This function therefore has to run after the kinds have been
    // applied.
    enableItems(window, {IDC_SPECIAL_CLOCK_OPTIONS}, functions.getDefinition(F::Clock) != nullptr);
    enableItems(window, {IDC_SPECIAL_CHRISTMASBALLS}, tree);
    enableItems(window, {IDC_SPECIAL_TEDDYBEAR}, skeleton);
    // Needs both conditions: a definition that is still there while no mesh is a tree does not
    // unlock the button.
    enableItems(window, {IDC_SPECIAL_CHRISTMASBALLS_OPTIONS}, tree && functions.getDefinition(F::ChristmasBalls));
    enableItems(window, {IDC_SPECIAL_WEBRADIO_OPTIONS}, functions.getDefinition(F::WebRadio) != nullptr);
    enableItems(window, {IDC_SPECIAL_WEATHER_OPTIONS}, functions.getDefinition(F::Weather) != nullptr);
}

void systemStates(HWND window)
{
    // The count has to be complete before the second loop, which takes each box's own check off it
    // to learn how many others are set.
    int checkedCount = 0;
    for (const CategoryBox& entry : systemBoxes)
        checkedCount += itemChecked(window, entry.box) ? 1 : 0;
    enableItems(window, {IDC_SYSTEM_RECYCLEBIN_OPTIONS}, itemChecked(window, IDC_SYSTEM_RECYCLEBIN));
    // At most one system category: a box is usable while no other one is checked.
    for (const CategoryBox& entry : systemBoxes) {
        // With only Folder checked the count is 1: Folder gets 1 - 1 = 0 others and stays usable
        // so it can be unchecked, while File gets 1 - 0 = 1 and is disabled. With nothing checked
        // every box gets 0 and all are usable.
        const int others = checkedCount - (itemChecked(window, entry.box) ? 1 : 0);
        enableItems(window, {entry.box}, others == 0);
    }
}

// The boxes of a copy from the package, and its enabled states.
void readPackage(HWND window, DecoManager::Package& package)
{
    F& functions = package.getFunctions();
    // Only the boxes and enabled states of the window change here, not the package, so refreshing
    // one copy does not set off another round of applying and syncing.
    switch (whichDialog(window)) {
    case specialDialog:
        for (const KindBox& entry : specialKinds)
            setChecked(window, entry.box, functions.getDefinition(entry.kind) != nullptr);
        setChecked(window, IDC_SPECIAL_WEBSEARCH, functions.WebSearch != 0);
        specialStates(window, package);
        break;
    case systemDialog: {
        // A category outside 9 to 19 matches no entry and leaves every box unchecked; systemStates
        // then enables them all.
        const int category = package.getCategoryId();
        for (const CategoryBox& entry : systemBoxes)
            setChecked(window, entry.box, entry.category == category);
        // Must follow the loop above, since the states are counted from the boxes just set.
        systemStates(window);
        break;
    }
    case gameDialog:
        for (const KindBox& entry : gameKinds)
            setChecked(window, entry.box, functions.getDefinition(entry.kind) != nullptr);
        break;
    }
}

// The common messages of the three dialogs; -1 when the dialog's own handling follows.
INT_PTR commonMessage(HWND window, UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_DESTROY:
        // Drops the handle so that later syncs skip this copy. A window that was not registered
        // leaves the list as it is.
        openDialogs.erase(std::remove(openDialogs.begin(), openDialogs.end(), window), openDialogs.end());
        return FALSE;
    case WM_COMMAND:
        // Only the control id in the low word is looked at. The dialogs are modeless, so closing
        // means DestroyWindow rather than EndDialog; it sends WM_DESTROY before it returns, so the
        // window is already off the list when TRUE goes back.
        if (LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return TRUE;
        }
        return -1;
    default:
        return -1;
    }
}

} // namespace

// Pass the window whose boxes were just applied as the exception: it already shows the new state.
// Without a package the copies keep what they show.
void Dialog::CreateDecoration::syncFunctionDialogs(HWND except)
{
    if (!package)
        return;
    // Iterates over a copy of the list, because a window destroyed during the loop erases itself
    // from openDialogs and would invalidate the iterators. IsWindow then skips handles that died
    // in the meantime.
    const std::vector<HWND> copies = openDialogs;
    for (HWND window : copies)
        if (window != except && IsWindow(window))
            readPackage(window, *package);
}

void Dialog::CreateDecoration::applySpecialDialog(HWND window)
{
    if (!package || !window)
        return;
    // Every kind is applied on each click, not just the clicked one. This relies on enableKind
    // changing nothing for a kind that already is in the wanted state.
    for (const KindBox& entry : specialKinds)
        enableKind(entry.kind, itemChecked(window, entry.box));
    package->getFunctions().WebSearch = itemChecked(window, IDC_SPECIAL_WEBSEARCH) ? 1 : 0;
    // Comes last because enableKind may have made or deleted definitions, and the options buttons
    // depend on them.
    specialStates(window, *package);
}

// The category is rebuilt from the boxes alone, so calling this with no box checked empties
// whatever category the package had. That is why the procedure calls it only for a click on a
// category box.
void Dialog::CreateDecoration::applySystemDialog(HWND window)
{
    if (!package || !window)
        return;
    String text;
    // The loop does not stop at a match, so the last checked entry in table order would win;
    // systemStates keeps the choice to one by disabling the other boxes.
    for (const CategoryBox& entry : systemBoxes)
        if (itemChecked(window, entry.box))
            text = DecoManager::getCategoryName(entry.category);
    if (stringsDiffer(package->category, text))
        package->category = text;
    // Two categories carry a function as well: checking the recycle bin box turns its kind on,
    // checking File turns on the icon projection, and unchecking them turns the kinds off again.
    enableKind(F::RecycleBin, itemChecked(window, IDC_SYSTEM_RECYCLEBIN));
    enableKind(F::IconProjection, itemChecked(window, IDC_SYSTEM_FILE));
    systemStates(window);
}

void Dialog::CreateDecoration::applyGameDialog(HWND window)
{
    if (!package || !window)
        return;
    // One checked game is enough for the category, however many are on. With Basketball and Morris
    // checked the text is "Game"; after both are unchecked it is empty. Unlike the system boxes,
    // the games do not exclude each other.
    bool any = false;
    for (const KindBox& entry : gameKinds)
        any = any || itemChecked(window, entry.box);
    for (const KindBox& entry : gameKinds)
        enableKind(entry.kind, itemChecked(window, entry.box));
    const String text = any ? String(L"Game") : String();
    if (stringsDiffer(package->category, text))
        package->category = text;
}

INT_PTR CALLBACK Dialog::CreateDecoration::specialDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    // Looked up anew for each message and possibly null, so the branches below test it. The common
    // messages need no editor, which lets the dialog close and unregister without one.
    CreateDecoration* self = CreateDecorationPage::editor();
    const INT_PTR common = commonMessage(window, message, wParam);
    if (common != -1)
        return common;
    switch (message) {
    case WM_INITDIALOG:
        // Reading has to come before applying: the boxes of a fresh window do not show the package
        // yet, and applying them first would switch off kinds the package has. Applied after the
        // read, they confirm the existing kinds and give one without a preview instance its
        // preview.
        openDialogs.push_back(window);
        if (self && self->package) {
            readPackage(window, *self->package);
            self->applySpecialDialog(window);
        }
        setSpecialTexts(window);
        return TRUE;
    case languageChanged:
        setSpecialTexts(window);
        return TRUE;
    case WM_COMMAND: {
        if (!self || !self->package)
            return 0;
        F& functions = self->package->getFunctions();
        switch (LOWORD(wParam)) {
        case IDC_SPECIAL_SNOW:
        case IDC_SPECIAL_CLOCK:
        case IDC_SPECIAL_STICKYNOTE:
        case IDC_SPECIAL_WALLPAPER:
        case IDC_SPECIAL_ZOZAZODOR:
        case IDC_SPECIAL_BUTTERFLIES:
        case IDC_SPECIAL_TEDDYBEAR:
        case IDC_SPECIAL_CHRISTMASBALLS:
        case IDC_SPECIAL_URL:
        case IDC_SPECIAL_WEBSEARCH:
        case IDC_SPECIAL_WEBRADIO:
        case IDC_SPECIAL_MAILCHECK:
        case IDC_SPECIAL_WEATHER:
            // Apply first, then sync, since the other copies read the result from the package. The
            // clicked window updates its own enabled states inside applySpecialDialog.
            self->applySpecialDialog(window);
            self->syncFunctionDialogs(window);
            break;
        case IDC_SPECIAL_CLOCK_OPTIONS:
            // The lookup is repeated at the click, so a kind without a definition opens nothing.
            // In the cast, the word class is needed because the enumerator Clock hides the class
            // of the same name; the cast itself relies on each kind's definition being of the
            // matching class.
            if (F::Definition* clock = functions.getDefinition(F::Clock))
                static_cast<class DecoManager::Functions::Clock*>(clock)->open(IDD_CLOCK, window, true);
            break;
        case IDC_SPECIAL_CHRISTMASBALLS_OPTIONS:
            if (F::Definition* balls = functions.getDefinition(F::ChristmasBalls))
                static_cast<class DecoManager::Functions::ChristmasBalls*>(balls)->open(IDD_CHRISTMAS_BALLS, window,
                                                                                       true);
            break;
        case IDC_SPECIAL_WEATHER_OPTIONS:
            if (F::Definition* weather = functions.getDefinition(F::Weather))
                static_cast<class DecoManager::Functions::Weather*>(weather)->open(IDD_WEATHER_PAGE, window, true);
            break;
        case IDC_SPECIAL_WEBRADIO_OPTIONS:
            if (F::Definition* radio = functions.getDefinition(F::WebRadio))
                static_cast<class DecoManager::Functions::WebRadio*>(radio)->open(IDD_WEBRADIO_PAGE, window, true);
            break;
        default:
            break;
        }
        return 0;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK Dialog::CreateDecoration::systemDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    const INT_PTR common = commonMessage(window, message, wParam);
    if (common != -1)
        return common;
    switch (message) {
    case WM_INITDIALOG:
        openDialogs.push_back(window);
        // Opening shows the package as it is: the category changes only with a box.
        if (self && self->package)
            readPackage(window, *self->package);
        setSystemTexts(window);
        return TRUE;
    case languageChanged:
        setSystemTexts(window);
        return TRUE;
    case WM_COMMAND: {
        if (!self || !self->package)
            return 0;
        const int id = LOWORD(wParam);
        // Handled before the table search because this button is no category box and must not
        // rewrite the category.
        if (id == IDC_SYSTEM_RECYCLEBIN_OPTIONS) {
            if (F::Definition* bin = self->package->getFunctions().getDefinition(F::RecycleBin))
                static_cast<class DecoManager::Functions::RecycleBin*>(bin)->open(IDD_RECYCLE_BIN, window, true);
            return 0;
        }
        // Ids that are not in the table fall through without touching the package.
        for (const CategoryBox& entry : systemBoxes)
            if (entry.box == id) {
                self->applySystemDialog(window);
                self->syncFunctionDialogs(window);
                break;
            }
        return 0;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK Dialog::CreateDecoration::gameDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    const INT_PTR common = commonMessage(window, message, wParam);
    if (common != -1)
        return common;
    switch (message) {
    case WM_INITDIALOG:
        openDialogs.push_back(window);
        // Opening shows the package as it is: the category changes only with a box.
        if (self && self->package)
            readPackage(window, *self->package);
        setGameTexts(window);
        return TRUE;
    case languageChanged:
        setGameTexts(window);
        return TRUE;
    case WM_COMMAND:
        if (!self || !self->package)
            return 0;
        // The table decides which commands count as a game box. One match applies all four boxes
        // at once, so the loop can stop there.
        for (const KindBox& entry : gameKinds)
            if (entry.box == LOWORD(wParam)) {
                self->applyGameDialog(window);
                self->syncFunctionDialogs(window);
                break;
            }
        return 0;
    default:
        return FALSE;
    }
}
