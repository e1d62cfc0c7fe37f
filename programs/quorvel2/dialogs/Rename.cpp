// The rename dialog: texts from the target, OK hands the name (at most nameLength characters)
// to it, Cancel tells it so; a language change relabels the dialog and resets the name.
#include "dialogs/Rename.h"

#include "base/LanguageManager.h"
#include "decorations/ObjectInterfaces.h"
#include "dialogs/DialogHost.h"

#include "resources/SmallDialogResources.h"

#include "core/CrashTrace.h"

// Keeps one modeless dialog that edits the name of whatever implements the target interface.
// Opening goes through the registry, setTexts pulls the texts from the target, and OK pushes the
// edited name back before the dialog closes. The target is held as a bare pointer, so the static
// hook RenameInterface::gone reports when it disappears, and the dialog then drops the pointer and
// closes.
TRACE_FILE(L"dialogs/Rename.cpp");

namespace {

const int languageChanged = WM_USER + 20;
const int helpPoints = 11;

} // namespace

Dialog::Rename* Dialog::createRename()
{
    TRACE_HERE();
    return obtain<Rename>(renameKind, &placeOver<Rename>);
}

void Dialog::openRename(RenameInterface* target, Window* window)
{
    if (!target)
        return;
    if (Rename* rename = createRename())
        rename->open(window, target);
}

Dialog::Rename::Rename() : owner(nullptr), target(nullptr)
{
    // The hook is one static pointer and outlives the dialog. That works because targetGone looks
    // the dialog up in the registry and returns when there is none.
    RenameInterface::gone = &targetGone;
}

void Dialog::Rename::targetGone(RenameInterface* object)
{
    Rename* rename = dialog ? static_cast<Rename*>(dialog->getKind(renameKind)) : nullptr;
    if (!rename || rename->target != object)
        return;
    // Cleared before closing, so nothing on the way can call into the object that is going.
    rename->target = nullptr;
    if (rename->hwnd)
        rename->close(0);
}

Dialog::Rename::~Rename()
{
    if (HWND window = hwnd) {
        hwnd = nullptr;
        DestroyWindow(window);
    }
}

void Dialog::Rename::open(Window* ownerWindow, RenameInterface* renamed)
{
    if (!renamed)
        return;
    if (hwnd && IsWindow(hwnd)) {
        SetForegroundWindow(hwnd);
        return;
    }
    owner = ownerWindow;
    target = renamed;
    Template::open(IDD_RENAME, owner ? DialogHost::instance->getHandle(owner) : nullptr, true);
}

void Dialog::Rename::close(INT_PTR result)
{
    Template::close(result);
    if (dialog)
        dialog->requestDestroy(renameBit);
}

void Dialog::Rename::placeOverOwner()
{
    if (owner && hwnd)
        DialogTools::centreOver(DialogHost::instance->getHandle(owner), hwnd);
}

void Dialog::Rename::setTexts()
{
    String current, caption, prompt;
    // Without a target the three strings stay empty, and the caption, prompt and name field are
    // blanked.
    if (target)
        target->getRenameTexts(current, caption, prompt);
    SetWindowTextW(hwnd, caption.getText());
    SetDlgItemTextW(hwnd, IDC_RENAME_PROMPT, prompt.getText());
    SetDlgItemTextW(hwnd, IDC_RENAME_NAME, current.getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"Rename").getText());
    SetDlgItemTextW(hwnd, IDC_RENAME_HELP, LanguageManager::getText(L"Help").getText());
}

INT_PTR Dialog::Rename::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The font and the link are made once; a relabel only changes the texts.
        setFontSize(hwnd, IDC_RENAME_HELP, helpPoints);
        const String forum = DialogHost::instance->webPage(L"/page-forum.php");
        HyperLink::attachItem(IDC_RENAME_HELP, hwnd, helpLink, forum.getText());
        setTexts();
        placeOverOwner();
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t name[nameLength + 1] = {};
            // The size counts the terminator: the buffer has 260 places, so a text of 300
            // characters arrives as its first 259.
            GetDlgItemTextW(hwnd, IDC_RENAME_NAME, name, nameLength + 1);
            // The name is handed over while the dialog still exists; close then asks for its
            // deletion.
            if (target)
                target->applyRename(String(name));
            close(IDOK);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            if (target)
                target->onRenameClosed();
            close(IDCANCEL);
            return 1;
        }
        return 0;
    case WM_DESTROY:
        // Releases the font that setFontSize made for the help link in WM_INITDIALOG.
        deleteFont(hwnd, IDC_RENAME_HELP);
        return 0;
    default:
        return 0;
    }
}
