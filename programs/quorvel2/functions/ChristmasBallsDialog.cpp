// The Christmas balls' settings dialog: the three templates, the picks that set them and the
// preview's balls laid out again.
#include "functions/ChristmasBalls.h"
#include "functions/ChristmasBallsInstance.h"

#include "base/LanguageManager.h"
#include "decorations/DecoMesh.h"

#include "resources/ChristmasBallsResources.h"

// Runs the dialog through which the three templates are chosen. A Select button stores its slot in
// waitingSlot, a later onMeshPicked() fills that slot, and refresh() then updates the names and
// lays out the preview's balls again. Opening the dialog and pressing Update go through the same
// refresh().
typedef DecoManager::Functions F;

namespace {

const UINT languageChanged = WM_USER + 20;
const UINT closeCommand = 8;
// The index in both tables is also the index into templates and the value stored in waitingSlot,
// so their orders must agree.
const int meshEdits[F::ChristmasBalls::ballMeshCount] = {IDC_BALLS_MESH_1, IDC_BALLS_MESH_2, IDC_BALLS_MESH_3};
const int selectButtons[F::ChristmasBalls::ballMeshCount] = {IDC_BALLS_SELECT_1, IDC_BALLS_SELECT_2,
                                                             IDC_BALLS_SELECT_3};

// The part of a mesh name after its last "/" or "\".
String shortName(const String& name)
{
    const wchar_t* text = name.getText();
    const wchar_t* last = text;
    // "trees/red" gives "red", a name without a separator stays whole, and one that ends in a
    // separator gives an empty text.
    for (const wchar_t* p = text; p && *p; ++p)
        if (*p == L'/' || *p == L'\\')
            last = p + 1;
    return String(last ? last : L"");
}

} // namespace

void F::ChristmasBalls::registerPreview(Instance* instance)
{
    // The pointer is kept and used by every later refresh(), so it must be replaced or set to null
    // before the instance goes.
    preview = instance;
    if (instance)
        buildBalls(instance->getTreeMesh());
}

void F::ChristmasBalls::refresh()
{
    // Only the name fields need the window; the preview is laid out again even while the dialog is
    // closed.
    if (hwnd && IsWindow(hwnd))
        for (int k = 0; k < ballMeshCount; ++k) {
            const String text = templates[k] ? shortName(templates[k]->meshName) : LanguageManager::getText(L"NoSelection");
            SetDlgItemTextW(hwnd, meshEdits[k], text.getText());
        }
    if (preview)
        buildBalls(preview->getTreeMesh());
}

void F::ChristmasBalls::onMeshPicked(Mesh* mesh)
{
    if (waitingSlot < 0 || waitingSlot >= ballMeshCount)
        return;
    // Set before refresh(), which reads templates for both the names and the new layout.
    templates[waitingSlot] = mesh;
    refresh();
    waitingSlot = ballMeshCount;
}

void F::ChristmasBalls::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"ChristmasBalls").getText());
    SetDlgItemTextW(hwnd, IDC_BALLS_MESH_GROUP, LanguageManager::getText(L"Mesh").getText());
    const String select = LanguageManager::getText(L"Select").concatText(L"...");
    for (int id : selectButtons)
        SetDlgItemTextW(hwnd, id, select.getText());
    SetDlgItemTextW(hwnd, IDC_BALLS_UPDATE, LanguageManager::getText(L"Update").getText());
    SetDlgItemTextW(hwnd, IDCANCEL, LanguageManager::getText(L"Close").getText());
}

INT_PTR F::ChristmasBalls::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // Must come first: refresh() and setTexts() both reach the controls through hwnd.
        hwnd = window;
        refresh();
        setTexts();
        return TRUE;
    case languageChanged:
        setTexts();
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        for (int k = 0; k < ballMeshCount; ++k)
            if (id == selectButtons[k]) {
                // Pressing another Select before a mesh is picked moves the wait to that slot; the
                // earlier slot keeps its template.
                waitingSlot = k;
                refresh();
                return 0;
            }
        if (id == IDC_BALLS_UPDATE)
            refresh();
        else if (id == IDCANCEL || id == closeCommand)
            close(0);
        return 0;
    }
    default:
        return 0;
    }
}
