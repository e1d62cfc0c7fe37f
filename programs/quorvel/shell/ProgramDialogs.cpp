// The language choice, info, credits, keyboard help and rename dialogs, and the main object's
// calls that open them.
#include "shell/ProgramDialogs.h"

#include "shell/LanguageList.h"
#include "shell/Quorvel.h"
#include "shell/VersionHistory.h"
#include "workspace/Icon.h"

#include "core/String.h"
#include "platform/DialogTools.h"
#include "platform/Modal.h"

#include <wchar.h>

namespace {

void setItemKey(HWND dialog, int id, const wchar_t* key)
{
    SetDlgItemTextW(dialog, id, Quorvel::getText(key).getText());
}

void centreOnScreen(HWND dialog)
{
    DialogTools::centreOver(GetDesktopWindow(), dialog);
}

// Keeps the dialog's handle in the main object while it lives.
void keep(Quorvel::ModalDialog which, HWND dialog)
{
    if (quorvel)
        quorvel->modalDialogs[which] = dialog;
}

void forget(Quorvel::ModalDialog which, HWND dialog)
{
    // The slot is cleared only while it still holds this dialog, so a late WM_DESTROY cannot wipe
    // the handle of another dialog kept since.
    if (quorvel && quorvel->modalDialogs[which] == dialog)
        quorvel->modalDialogs[which] = nullptr;
}

// Brings the kept dialog to the front; false when it is not open.
bool raise(Quorvel::ModalDialog which)
{
    const HWND open = quorvel ? quorvel->modalDialogs[which] : nullptr;
    // IsWindow() rejects a handle whose window is gone. The callers then open a new dialog instead
    // of trying to raise a dead one.
    if (!open || !IsWindow(open))
        return false;
    SetForegroundWindow(open);
    return true;
}

void languageTexts(HWND dialog)
{
    const String caption =
        String(Quorvel::getProductName()).concatText(L" - ").concatString(Quorvel::getText(L"Language"));
    SetWindowTextW(dialog, caption.getText());
    setItemKey(dialog, ProgramDialogs::languageText, L"LanguageSelect");
}

void infoTexts(HWND dialog)
{
    // Pairs each control with its key in the language pack. The whole table is applied again on
    // messageRelabel, so a text that must follow a language change belongs here and not only in
    // WM_INITDIALOG.
    static const struct
    {
        int id;
        const wchar_t* key;
    } texts[] = {{1031, L"Version_Info"}, {1028, L"Name"},       {1009, L"Version"},    {1010, L"Date"},
                 {1032, L"Product_Information"}, {1033, L"Developer"}, {1007, L"Internet"}, {1038, L"Phone"},
                 {1011, L"DeveloperCt"},  {1037, L"PhoneCt"},   {1034, L"Credits"},    {1039, L"VersionHistory"}};
    SetWindowTextW(dialog, Quorvel::getText(L"Info").getText());
    for (const auto& text : texts)
        setItemKey(dialog, text.id, text.key);
}

void keyboardTexts(HWND dialog)
{
    // The entries run in pairs, the name of a key or button followed by its explanation under the
    // same key with "Ct" added. The ids are not contiguous: 1053 is left out.
    static const struct
    {
        int id;
        const wchar_t* key;
    } texts[] = {{1040, L"Left_Mouse"}, {1041, L"Left_MouseCt"}, {1042, L"Right_Mouse"}, {1043, L"Right_MouseCt"},
                 {1044, L"Shift"},      {1045, L"ShiftCt"},      {1046, L"ShiftRM"},     {1047, L"ShiftRMCt"},
                 {1048, L"Ctrl"},       {1049, L"CtrlCt"},       {1050, L"CtrlXCV"},     {1051, L"CtrlXCVCt"},
                 {1052, L"Space"},      {1054, L"SpaceCt"}};
    SetWindowTextW(dialog, Quorvel::getText(L"Keyboard_Layout").getText());
    for (const auto& text : texts)
        setItemKey(dialog, text.id, text.key);
}

} // namespace

void ProgramDialogs::nameSelection(const wchar_t* name, bool isFile, int& start, int& end)
{
    // The defaults select the whole name, which stays the answer for a null name, for anything but
    // a file and for a name without a usable dot.
    start = 0;
    end = -1;
    // The last dot counts: "report.final.txt" gives 0 to 12, which leaves ".txt" unselected. In
    // ".profile" the dot is the first character, so the whole name stays selected.
    const wchar_t* dot = isFile && name ? wcsrchr(name, L'.') : nullptr;
    if (dot && dot != name)
        end = int(dot - name);
}

// Applies a choice as soon as it is made in the list and relabels itself by sending
// messageRelabel. The handle is not kept in the main object, unlike those of the other dialogs
// here.
INT_PTR CALLBACK ProgramDialogs::languageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        LanguageList::fill(GetDlgItem(dialog, languageList));
        centreOnScreen(dialog);
        languageTexts(dialog);
        return TRUE;
    case messageRelabel:
        languageTexts(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == languageList && HIWORD(wParam) == CBN_SELCHANGE) {
            // The new language shows at once, also when the dialog then ends with Cancel.
            if (LanguageList::selectChosen(GetDlgItem(dialog, languageList)) >= 0)
                SendMessageW(dialog, messageRelabel, 0, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // chooseLanguage() passes this on as its own result: 1 for OK, 0 for Cancel.
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Sets the pack's texts first, then the version, the date and the links, which need the main
// object. The handle is kept from WM_INITDIALOG to WM_DESTROY, so showInfo() can raise the open
// dialog and the credits can return to it.
INT_PTR CALLBACK ProgramDialogs::infoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        keep(Quorvel::dialogInfo, dialog);
        centreOnScreen(dialog);
        infoTexts(dialog);
        if (quorvel) {
            SetDlgItemTextW(dialog, infoVersion, quorvel->getFullVersion().getText());
            SetDlgItemTextW(dialog, infoDate, quorvel->buildDate.getText());
            // The shown texts of the web and mail links are the template's; the targets the pack's.
            quorvel->hyperLinks[0].attach(Quorvel::getText(L"InternetCt").getText(), GetDlgItem(dialog, infoWebLink));
            quorvel->hyperLinks[1].attach(Quorvel::getText(L"EMailCt").getText(), GetDlgItem(dialog, infoMailLink));
            // The openLink() of this object shows the credits dialog, which runs while the info
            // dialog is still open.
            quorvel->creditsDialog.attach(L"", GetDlgItem(dialog, infoCreditsLink));
        }
        versionHistory.attach(L"", GetDlgItem(dialog, infoHistoryLink));
        return TRUE;
    case messageRelabel:
        infoTexts(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 2);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Leaves the switch with FALSE, so the dialog manager still does its own work for the
        // message.
        forget(Quorvel::dialogInfo, dialog);
        break;
    default:
        break;
    }
    return FALSE;
}

// Sets its texts only once, in WM_INITDIALOG; it has no case for messageRelabel, so a language
// change would not reach it while it is open.
INT_PTR CALLBACK ProgramDialogs::creditsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        keep(Quorvel::dialogCredits, dialog);
        centreOnScreen(dialog);
        SetWindowTextW(dialog, Quorvel::getText(L"Credits").getText());
        setItemKey(dialog, creditsDevelopment, L"Development");
        setItemKey(dialog, creditsTranslation, L"Translation");
        return TRUE;
    case WM_COMMAND:
        // Only OK ends it (it has no close box; Escape does nothing), back to the info dialog.
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 1);
            // Does nothing when the info dialog is not open, since raise() checks the kept handle
            // first.
            raise(Quorvel::dialogInfo);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL)
            return TRUE;
        break;
    case WM_DESTROY:
        forget(Quorvel::dialogCredits, dialog);
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK ProgramDialogs::keyboardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        keep(Quorvel::dialogKeyboard, dialog);
        centreOnScreen(dialog);
        keyboardTexts(dialog);
        return TRUE;
    case messageRelabel:
        keyboardTexts(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        // Escape arrives as IDCANCEL. It is reported as handled without EndDialog(), so OK is the
        // way out.
        if (LOWORD(wParam) == IDCANCEL)
            return TRUE;
        break;
    case WM_DESTROY:
        forget(Quorvel::dialogKeyboard, dialog);
        break;
    default:
        break;
    }
    return FALSE;
}

// Looks the icon up again for each message through renameTarget() and keeps no pointer between
// messages, so a pick that was cleared while the dialog is open shows up as null here.
INT_PTR CALLBACK ProgramDialogs::renameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    // The icon picked last; a dialog whose icon went away handles nothing but its end.
    Icon* icon = quorvel ? quorvel->renameTarget() : nullptr;
    switch (message) {
    case WM_INITDIALOG: {
        keep(Quorvel::dialogRename, dialog);
        centreOnScreen(dialog);
        SetWindowTextW(dialog, Quorvel::getText(L"Rename").getText());
        const HWND edit = GetDlgItem(dialog, renameEdit);
        // The edit's limit and the buffer read on OK belong together: 260 characters, plus one
        // place for the terminator.
        SendMessageW(edit, EM_LIMITTEXT, nameLimit, 0);
        if (!icon)
            return TRUE;
        const String name = icon->getCaptionName();
        SetWindowTextW(edit, name.getText());
        int start = 0, end = -1;
        // For a file shown as "photo.jpg" the range is 0 to 5, so typing replaces "photo" and
        // keeps ".jpg".
        nameSelection(name.getText(), icon->kind == Workspace::kindFile, start, end);
        // After the dialog has put the focus on the edit, which selects all of it.
        PostMessageW(edit, EM_SETSEL, WPARAM(start), LPARAM(end));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t name[nameLimit + 1] = {};
            GetDlgItemTextW(dialog, renameEdit, name, nameLimit + 1);
            // The dialog ends only after a successful rename; a missing icon is treated like a
            // refused name.
            if (icon && icon->rename(String(name))) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            // Refused: the whole name selected for another try.
            const HWND edit = GetDlgItem(dialog, renameEdit);
            // A click on OK has moved the focus to the button, so it goes back to the edit before
            // the selection is set.
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        forget(Quorvel::dialogRename, dialog);
        break;
    default:
        break;
    }
    return FALSE;
}

BOOL Quorvel::CreditsDialog::openLink()
{
    if (quorvel)
        quorvel->showCredits();
    return TRUE;
}

// Raises the dialog when it is already open, so there is never a second one beside it. Otherwise
// the call returns only once the modal dialog has ended; its result is not used. The credits and
// the keyboard help work the same way.
void Quorvel::showInfo()
{
    if (!raise(dialogInfo))
        Modal::dialogBox(ProgramDialogs::infoDialog, window.getHandle(), ProgramDialogs::infoProc, 0);
}

void Quorvel::showCredits()
{
    if (!raise(dialogCredits))
        Modal::dialogBox(ProgramDialogs::creditsDialog, window.getHandle(), ProgramDialogs::creditsProc, 0);
}

void Quorvel::showKeyboardHelp()
{
    if (!raise(dialogKeyboard))
        Modal::dialogBox(ProgramDialogs::keyboardDialog, window.getHandle(), ProgramDialogs::keyboardProc, 0);
}

void Quorvel::showRename()
{
    // An open dialog is raised whatever is picked now; a new one needs an icon to rename.
    if (raise(dialogRename) || !renameTarget())
        return;
    Modal::dialogBox(ProgramDialogs::renameDialog, window.getHandle(), ProgramDialogs::renameProc, 0);
}

// Gives null when nothing was picked last or the pick is not an icon. The isIcon() test is what
// makes the cast valid.
Icon* Quorvel::renameTarget() const
{
    QVEntity* picked = workspace.lastPicked;
    return picked && picked->isIcon() ? static_cast<Icon*>(picked) : nullptr;
}

int Quorvel::chooseLanguage()
{
    // Only a positive result counts as a choice, so a negative one is taken like Cancel. The
    // dialog has no owner window.
    return Modal::dialogBox(ProgramDialogs::languageDialog, nullptr, ProgramDialogs::languageProc, 0) > 0 ? 1 : 0;
}
