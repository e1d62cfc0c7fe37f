// The desktop's cursor, the user manual behind F1 and the drag of icons out of the window.
#include "shell/Quorvel.h"

#include "shell/Design.h"
#include "workspace/TutorialHooks.h"
#include "shell/Screenshot.h"
#include "shell/Settings.h"

#include "workspace/Icon.h"

#include "core/Language.h"
#include "platform/Modal.h"
#include "platform/OleDropSource.h"
#include "platform/SoundInterface.h"

#include <shellapi.h>

#include <wchar.h>

#include <new>
#include <vector>

// Chooses the mouse cursor, opens the manual for the current language and hands carried icons to
// other programs by an OLE drag. showManual() takes its path from manualPath() and opens it
// through this replaceable pointer, with a message box on failure. dragOutStep() decides whether
// the pointer has really left the program and then calls dragOut(), which stays in the OLE loop
// until a drop or cancel. During that loop queryContinueDrag() ends the drag once the pointer is
// back over the main window.
HINSTANCE(WINAPI* Quorvel::manualOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ShellExecuteW;

namespace {

// The program's cursor resources of kinds 2 to 6.
const int cursorResources[5] = {215, 212, 213, 214, 248};

// The drag source's question whether to go on, put to the main object.
class DragQuestion final : public WinShell::OleDragDrop::DropSource::Interface
{
public:
    explicit DragQuestion(Quorvel& asked) : owner(asked) {}
    HRESULT continueDrag() override { return owner.queryContinueDrag(); }

private:
    Quorvel& owner;
};

} // namespace

void Quorvel::setCursor(int kind)
{
    // Forcing the arrow before the comparison lets the next call bring it back after the option
    // was switched off.
    if (!settings || !settings->getDynMousePointer())
        kind = 1;
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    // Kinds 2 to 6 index the table from 0, so kind 2 loads resource 215 and kind 6 loads 248.
    HCURSOR loaded = nullptr;
    if (kind == 1)
        loaded = LoadCursorW(nullptr, IDC_ARROW);
    else if (kind >= 2 && kind <= 6)
        loaded = LoadCursorW(instance, MAKEINTRESOURCEW(cursorResources[kind - 2]));
    // A kind without a cursor of its own keeps the one shown.
    if (loaded)
        cursorHandle = loaded;
    SetCursor(cursorHandle);
}

String Quorvel::manualPath() const
{
    wchar_t program[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // Cuts the program's name but keeps the last backslash: C:\Apps\quorvel.exe becomes C:\Apps\,
    // ready for the manual's file name.
    wchar_t* slash = wcsrchr(program, L'\\');
    if (slash)
        slash[1] = 0;
    const wchar_t* file = L"Quorvel - English.chm";
    Language* language = Language::instance();
    // No language object, or a language other than German and French, leaves the English manual.
    if (language) {
        const String name = language->getNameAt(language->getCurrent());
        if (stringsEqual(name, String(L"German")))
            file = L"Quorvel - German.chm";
        else if (stringsEqual(name, String(L"French")))
            file = L"Quorvel - French.chm";
    }
    return String(program).concatText(file);
}

void Quorvel::showManual()
{
    const String path = manualPath();
    const HINSTANCE result = manualOpen(nullptr, L"open", path.getText(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32; smaller values are error codes.
    if (INT_PTR(result) > 32)
        return;
    // The path takes the text's "%s"; the text itself is no format (a pack may hold any "%").
    const String pattern = getText(L"UserManualNotFound");
    const wchar_t* mark = wcsstr(pattern.getText(), L"%s");
    String text;
    if (mark) {
        // For "File %s missing" the first 5 characters are copied, then the path, then " missing"
        // from two characters after the mark.
        text.assignCounted(int(mark - pattern.getText()), pattern.getText());
        text = text.concatString(path).concatText(mark + 2);
    } else {
        text = pattern;
    }
    Modal::messageBox(window.getHandle(), text.getText(), getText(L"Error").getText(), MB_ICONINFORMATION);
}

HRESULT Quorvel::queryContinueDrag()
{
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    const HWND under = WindowFromPoint(cursor);
    // Only the main window itself counts. DRAGDROP_S_CANCEL there lets dragOut() leave the icons
    // held, so they go on being carried inside the window.
    return under && under == window.getHandle() ? DRAGDROP_S_CANCEL : S_OK;
}

bool Quorvel::dragOutStep()
{
    if (!workspace.isIconCarried())
        return false;
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    if (!window.getHandle() || WindowFromPoint(cursor) == window.getHandle())
        return false;
    const HWND dialogs[3] = {settings ? settings->getDialog() : nullptr, screenshot.getWindow(), design.getWindow()};
    // The dialogs' rectangles are tested because WindowFromPoint may return a control inside a
    // dialog instead of the dialog. Over one of them no drag starts.
    for (HWND dialog : dialogs) {
        RECT area;
        if (dialog && IsWindow(dialog) && GetWindowRect(dialog, &area) && PtInRect(&area, cursor))
            return false;
    }
    dragOut();
    return true;
}

HRESULT Quorvel::dragOut()
{
    // The drag source keeps a pointer to this local object, so it has to live until doDragDrop has
    // returned.
    DragQuestion question(*this);
    WinShell::OleDragDrop::DropSource* source = new (std::nothrow) WinShell::OleDragDrop::DropSource(&question);
    if (!source)
        return S_FALSE;
    Audio::SoundInterface::pauseAll();
    std::vector<Icon*> dragged;
    IDataObject* data = workspace.makeDragData(DROPEFFECT_MOVE, dragged);
    // The hooks are told before the drag loop starts, since doDragDrop returns only when the drag
    // is over.
    if (TutorialHooks::current)
        for (Icon* icon : dragged)
            TutorialHooks::current->onDragOutStarted(icon);
    if (!data) {
        source->Release();
        return S_FALSE;
    }
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = WinShell::OleDragDrop::doDragDrop(data, source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect);
    // A drop that took nothing or only a copy leaves the originals here, so they return to their
    // places. After a move they are not put back.
    if (result == DRAGDROP_S_DROP && (effect == DROPEFFECT_NONE || effect == DROPEFFECT_COPY)) {
        workspace.putBackHeld();
    } else if (result == DRAGDROP_S_CANCEL) {
        if (TutorialHooks::current)
            TutorialHooks::current->onDragOutCancelled();
        // Escape away from the window: the icons go back (held, they would start the drag again).
        POINT cursor = {0, 0};
        GetCursorPos(&cursor);
        if (WindowFromPoint(cursor) != window.getHandle())
            workspace.putBackHeld();
    }
    // Saving resumes only after the icons to be returned have been put back, whichever way the
    // drag ended.
    workspace.resumeSaving();
    data->Release();
    source->Release();
    wake();
    return result;
}
