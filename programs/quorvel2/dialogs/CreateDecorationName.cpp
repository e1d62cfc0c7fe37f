// The name and folder dialog of the decoration editor: the package's title and category,
// then the save.
#include "dialogs/CreateDecoration.h"

#include "base/LanguageManager.h"
#include "dialogs/DialogHost.h"

#include "resources/CreateDecorationResources.h"

namespace {

// Fills the dialog from the open editor's package, and on OK writes the category back and saves
// under the typed title. setNameAndFolderProc finds the editor on each message and passes it to
// initNameDialog, setNameTexts or onOk, so no state is kept here. One table links each category's
// number, button, stored name and text key, and the number leads to the button while the button
// leads back to the name. The dialog closes with IDOK only when saveAs succeeds.
const int languageChanged = WM_USER + 20;
const int helpPoints = 11;
const int textCapacity = 260;

// A category button: its category number, the stored name and its text key.
struct CategoryButton
{
    int id;
    int category;
    const wchar_t* name;
    const wchar_t* key;
};

// Category 0, the user's own text, and the system categories have no row; the code handles them
// apart. A new category needs a row here and a button in the dialog resource.
const CategoryButton categoryButtons[] = {
    {IDC_NAME_CLOCK, 1, L"Clock", L"DecClock"},
    {IDC_NAME_HALLOWEEN, 2, L"Halloween", L"DecHalloween"},
    {IDC_NAME_AUTUMN, 3, L"Autumn", L"DecAutumn"},
    {IDC_NAME_CHRISTMAS, 4, L"Christmas", L"DecChristmas"},
    {IDC_NAME_PLANTS, 5, L"Plants", L"DecPlants"},
    {IDC_NAME_BALLS, 6, L"Balls", L"DecBalls"},
    {IDC_NAME_ANIMALS, 7, L"Animals", L"DecAnimals"},
    {IDC_NAME_ROOMLIGHT, 8, L"RoomLight", L"DecRoomLight"},
    {IDC_NAME_GAME_ACCESSORIES, 21, L"GameAccessories", L"DecGameAccessories"},
    {IDC_NAME_GAME, 20, L"Game", L"Games"},
    {IDC_NAME_SHELVE, 22, L"Shelve", L"DecShelve"},
    {IDC_NAME_LAMP, 23, L"Lamp", L"DecLamp"},
    {IDC_NAME_DECOR, 24, L"Decor", L"DecDecor"},
    {IDC_NAME_BOX, 25, L"Box", L"DecBox"},
    {IDC_NAME_TRAY, 26, L"Tray", L"DecTray"},
};

// Runs at the start and again on a language change, so it sets only labels and leaves the title,
// the user's text and the checks alone.
void setNameTexts(HWND window, int mode)
{
    SetWindowTextW(window, LanguageManager::getText(L"SetNameAndFolder").getText());
    SetDlgItemTextW(window, IDC_NAME_TITLE_GROUP, LanguageManager::getText(L"Title").getText());
    SetDlgItemTextW(window, IDC_NAME_FOLDER_GROUP, LanguageManager::getText(L"Folder").getText());
    for (const CategoryButton& button : categoryButtons)
        SetDlgItemTextW(window, button.id, LanguageManager::getText(button.key).getText());
    SetDlgItemTextW(window, IDC_NAME_SYSTEM, LanguageManager::getText(L"DecSystem").getText());
    SetDlgItemTextW(window, IDC_NAME_USER, LanguageManager::getText(L"UserDefined").getText());
    SetDlgItemTextW(window, IDOK,
                    LanguageManager::getText(mode == Dialog::CreateDecoration::modeEdit ? L"Edit" : L"Create").getText());
    SetDlgItemTextW(window, IDC_NAME_HELP, LanguageManager::getText(L"Help").getText());
}

void initNameDialog(HWND window, Dialog::CreateDecoration& editor)
{
    DecoManager::Package& package = *editor.package;
    const int category = package.getCategoryId();
    const bool system = DecoManager::isSystemCategory(category);
    // A locked package shows its category but cannot change it. Category 20 checks the Game button
    // and disables every choice; category 4 checks Christmas and leaves all but Game and System
    // open.
    const bool locked = system || category == 20;
    SetDlgItemTextW(window, IDC_NAME_TITLE, package.getName().getText());
    for (const CategoryButton& button : categoryButtons) {
        DialogTools::setCheck(button.id, window, button.category == category);
        EnableWindow(GetDlgItem(window, button.id), !locked && button.id != IDC_NAME_GAME);
    }
    DialogTools::setCheck(IDC_NAME_SYSTEM, window, system);
    EnableWindow(GetDlgItem(window, IDC_NAME_SYSTEM), FALSE);
    EnableWindow(GetDlgItem(window, IDC_NAME_USER), !locked);
    EnableWindow(GetDlgItem(window, IDC_NAME_USER_TEXT), !locked);
    if (category == 0) {
        DialogTools::setCheck(IDC_NAME_USER, window, true);
        SetDlgItemTextW(window, IDC_NAME_USER_TEXT, package.getCategory().getText());
    }
    DialogTools::setFontSize(window, IDC_NAME_HELP, helpPoints);
    const String manual = DialogHost::instance->webPage(L"/page-manual-decoration-editor_Decoration-Editor.php");
    DialogTools::HyperLink::attachItem(IDC_NAME_HELP, window, editor.nameHyperlink, manual.getText());
    setNameTexts(window, editor.mode);
}

// Reads the controls, stores the category and saves. If the save fails the dialog stays open with
// the whole title selected for retyping.
void onOk(HWND window, Dialog::CreateDecoration& editor)
{
    wchar_t title[textCapacity] = {};
    GetDlgItemTextW(window, IDC_NAME_TITLE, title, textCapacity);
    String category;
    for (const CategoryButton& button : categoryButtons)
        if (DialogTools::isChecked(button.id, window))
            category = String(button.name);
    // Tested after the buttons, so the user's text wins over a named category. Both texts are cut
    // at 259 characters, as the last place holds the ending zero.
    if (DialogTools::isChecked(IDC_NAME_USER, window)) {
        wchar_t text[textCapacity] = {};
        GetDlgItemTextW(window, IDC_NAME_USER_TEXT, text, textCapacity);
        category = String(text);
    }
    // A system package keeps its category.
    if (!DialogTools::isChecked(IDC_NAME_SYSTEM, window))
        editor.package->category = category;
    // saveAs is given the title but no category, so the category must already be on the package.
    if (editor.package->saveAs(String(title), window, editor.owner, editor.mode, editor.getEnvMap(),
                               editor.getPreviewView())) {
        EndDialog(window, IDOK);
        return;
    }
    HWND edit = GetDlgItem(window, IDC_NAME_TITLE);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

} // namespace

// Gives the control that stands for a category number: 3 gives IDC_NAME_AUTUMN, 0 gives
// IDC_NAME_USER. A number with no control gives 0.
int Dialog::CreateDecoration::categoryButton(int category)
{
    if (DecoManager::isSystemCategory(category))
        return IDC_NAME_SYSTEM;
    if (category == 0)
        return IDC_NAME_USER;
    for (const CategoryButton& button : categoryButtons)
        if (button.category == category)
            return button.id;
    return 0;
}

INT_PTR CALLBACK Dialog::CreateDecoration::setNameAndFolderProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    CreateDecoration* editor = dialog ? dialog->getCreateDecoration() : nullptr;
    // Without a package there is nothing to name, so the dialog is ended as it starts and other
    // messages are left unhandled.
    if (!editor || !editor->package) {
        if (message == WM_INITDIALOG)
            EndDialog(window, IDCANCEL);
        return FALSE;
    }
    switch (message) {
    case WM_INITDIALOG:
        initNameDialog(window, *editor);
        return TRUE;
    // This constant repeats the value in CreateDecorationPageTools.h; the two must stay equal for
    // this dialog to follow the same message as the pages.
    case languageChanged:
        setNameTexts(window, editor->mode);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            onOk(window, *editor);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Pairs with the setFontSize call in initNameDialog for the same control.
        DialogTools::deleteFont(window, IDC_NAME_HELP);
        break;
    default:
        break;
    }
    return FALSE;
}
