// The sticky note's edit dialog: title and body edits that update the note as the user types,
// the colour picker and the help link.
#include "functions/StickyNoteInstance.h"

#include "base/LanguageManager.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "resources/StickyNoteResources.h"

#include "core/DynArray.h"

namespace {

// Lets the user edit a placed note in a dialog that writes through at once: a change in either
// edit goes to the note's text via takeTitle() or takeBody(), and a chosen colour goes to
// noteColor. WM_INITDIALOG creates the font, fills the edits and puts titleEditProc() in front of
// the title edit's own procedure; WM_DESTROY undoes this while the controls still exist. Closing
// saves the room, whichever button was used.
const UINT languageChanged = WM_USER + 20;
const int helpPoints = 11;
// The title edit's own procedure while the dialog lives.
const wchar_t* const previousProcProperty = L"QuorvelNoteTitleProc";

} // namespace

typedef DecoManager::Functions::StickyNote::Instance NoteInstance;

LRESULT CALLBACK NoteInstance::titleEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A static callback has no instance at hand, so the former procedure is kept as a property of
    // the window itself.
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(edit, previousProcProperty));
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        SetFocus(GetDlgItem(GetParent(edit), IDC_STICKYNOTE_BODY));
        return 0;
    }
    // The key press that moved the focus also produces a tab character for this edit; it is
    // swallowed so that it neither enters the title nor beeps.
    if (message == WM_CHAR && wParam == L'\t')
        return 0;
    return previous ? CallWindowProcW(previous, edit, message, wParam, lParam)
                    : DefWindowProcW(edit, message, wParam, lParam);
}

void NoteInstance::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"EditStickyNote").getText());
    SetDlgItemTextW(hwnd, IDC_STICKYNOTE_COLOR, LanguageManager::getText(L"Color").getText());
    SetDlgItemTextW(hwnd, IDC_STICKYNOTE_HELP, LanguageManager::getText(L"Help").getText());
    SetDlgItemTextW(hwnd, IDOK, LanguageManager::getText(L"OK").getText());
}

void NoteInstance::chooseColour()
{
    DynArray<Color> customs(4);
    const int given[4][3] = {{246, 233, 154}, {253, 64, 252}, {248, 254, 22}, {255, 123, 38}};
    // The custom slots offer four paper colours, the first being the note's default.
    for (int i = 0; i < 4; ++i)
        if (Color* slot = customs.at(i))
            *slot = Color::ColorARGB(255, given[i][0], given[i][1], given[i][2]);
    Color chosen = Color::ColorARGB(255, noteColor.r, noteColor.g, noteColor.b);
    // A cancelled picker leaves the note's colour as it was.
    if (!chooseColor(customs, chosen, hwnd, 4))
        return;
    noteColor = Color24(chosen.r, chosen.g, chosen.b);
    // Nothing is painted here: refresh() is what tints the paper anew from noteColor.
    FunctionHost::instance->requestNotify(decoration);
}

INT_PTR NoteInstance::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(hwnd);
        // A negative height asks for the character height without internal leading. Nine points at
        // 96 dpi give 9 * 96 / 72 = 12, so -12.
        const int height = -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(hwnd, screen);
        editFont = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, L"Arial");
        SendDlgItemMessageW(hwnd, IDC_STICKYNOTE_TITLE, WM_SETFONT, WPARAM(editFont), FALSE);
        SendDlgItemMessageW(hwnd, IDC_STICKYNOTE_BODY, WM_SETFONT, WPARAM(editFont), FALSE);
        setFontSize(hwnd, IDC_STICKYNOTE_HELP, helpPoints);
        const String manual = FunctionHost::instance->webPage(L"/page-manual.php");
        HyperLink::attachItem(IDC_STICKYNOTE_HELP, hwnd, helpLink, manual.getText());
        // Both texts are fetched before either edit is filled, because filling an edit can send a
        // change notification that writes back into the note.
        const String title = getTitle(), body = getBody();
        SetDlgItemTextW(hwnd, IDC_STICKYNOTE_TITLE, title.getText());
        SetDlgItemTextW(hwnd, IDC_STICKYNOTE_BODY, body.getText());
        HWND edit = GetDlgItem(hwnd, IDC_STICKYNOTE_TITLE);
        // The property is stored before the procedure is swapped, so titleEditProc() finds it from
        // its first message on.
        SetPropW(edit, previousProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(titleEditProc));
        if (dialogWindow && decoration)
            FunctionHost::instance->placeDialogNear(dialogWindow, hwnd, decoration->worldOrientedBox);
        setTexts();
        // Returning nonzero leaves it to the system to set the initial focus.
        return 1;
    }
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if ((id == IDC_STICKYNOTE_TITLE && HIWORD(wParam) == EN_CHANGE) ||
            (id == IDC_STICKYNOTE_BODY && HIWORD(wParam) == EN_UPDATE)) {
            // One buffer serves both edits, so titleCapacity must not exceed bodyCapacity. Longer
            // input is cut to the capacity less one and still terminated.
            const int capacity = id == IDC_STICKYNOTE_TITLE ? titleCapacity : bodyCapacity;
            wchar_t buffer[bodyCapacity] = {};
            GetDlgItemTextW(hwnd, id, buffer, capacity);
            if (id == IDC_STICKYNOTE_TITLE)
                takeTitle(buffer);
            else
                takeBody(buffer);
            if (dialogWindow)
                FunctionHost::instance->wake(dialogWindow);
            return 1;
        }
        if (id == IDC_STICKYNOTE_COLOR) {
            chooseColour();
            return 1;
        }
        // The note already holds what was typed, so there is nothing to apply or take back: Cancel
        // keeps the changes just as OK does.
        if (id == IDOK || id == IDCANCEL) {
            saveRoom();
            close(0);
            return 1;
        }
        break;
    }
    // The dialog gets this message before its child windows are destroyed, so the controls can
    // still be reached.
    case WM_DESTROY: {
        HWND edit = GetDlgItem(hwnd, IDC_STICKYNOTE_TITLE);
        if (WNDPROC previous = reinterpret_cast<WNDPROC>(RemovePropW(edit, previousProcProperty)))
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        // The edits let go of the font before it is deleted.
        SendDlgItemMessageW(hwnd, IDC_STICKYNOTE_TITLE, WM_SETFONT, 0, FALSE);
        SendDlgItemMessageW(hwnd, IDC_STICKYNOTE_BODY, WM_SETFONT, 0, FALSE);
        if (editFont)
            DeleteObject(editFont);
        editFont = nullptr;
        deleteFont(hwnd, IDC_STICKYNOTE_HELP);
        break;
    }
    default:
        break;
    }
    return 0;
}
