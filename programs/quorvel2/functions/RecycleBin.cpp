// The recycle bin's definition: its stored trash mesh, the fill plane, the editor preview's
// clip plane, the settings dialog and the shell verb of its menu.
#include "functions/RecycleBin.h"

#include "base/LanguageManager.h"
#include "decorations/DecoMesh.h"
#include "functions/FunctionRecords.h"
#include "resources/RecycleBinResources.h"

#include "core/BoundingBox.h"
#include "platform/RecycleBinQuery.h"
#include "render/Device.h"

#include <shellapi.h>
#include <wchar.h>

using namespace FunctionRecords;

namespace {

// Keeps the package mesh chosen as the trash, stores it under a tag, and cuts its editor preview
// at a test level with a clip plane. Choosing the mesh takes two steps: the Select button arms
// selecting, and the next onMeshPicked takes the mesh and disarms it. The slider works on
// testLevel, which pushEditorClipPlane reads while the dialog is open. Push and pop test the same
// condition and must enclose the same drawing.
const UINT languageChanged = WM_USER + 20;
const int closeCommand = 8;

// Pairs a control with its language key, so setTexts can load the whole table again when the
// language changes.
struct ControlText
{
    int id;
    const wchar_t* key;
};

const ControlText controlTexts[] = {
    {IDC_RECYCLE_BIN_TRASH_GROUP, L"Trash"},
    {IDC_RECYCLE_BIN_SELECT, L"Select"},
    {IDC_RECYCLE_BIN_TEST_GROUP, L"TestFillLevel"},
    {IDCANCEL, L"Close"},
};

// The part of a name after its last "/" or "\".
const wchar_t* fileNamePart(const wchar_t* name)
{
    // For "a/b\c.x" the result moves to "b\c.x" and then to "c.x"; a name without a separator
    // comes back whole, and one that ends in a separator gives an empty text. The result points
    // into the argument and lives no longer than it.
    const wchar_t* part = name;
    for (const wchar_t* c = name; *c; ++c)
        if (*c == L'/' || *c == L'\\')
            part = c + 1;
    return part;
}

} // namespace

typedef class DecoManager::Functions::RecycleBin RecycleBinDefinition;

RecycleBinDefinition::RecycleBin(Functions* block)
    : owner(block), selecting(0), trash(nullptr), previewInstance(nullptr), testLevel(0.5f)
{
    // The slider receives the address of testLevel, so both have to stay members of the same
    // object.
    testSlider.init(100, &testLevel, IDC_RECYCLE_BIN_TEST_LEVEL, 0, 2, 0.0f, 1.0f, true);
}

RecycleBinDefinition::~RecycleBin()
{
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool RecycleBinDefinition::write(FileInterface& file)
{
    return writeInt(file, 1) && writeMesh(file, trash) && writeInt(file, 0);
}

bool RecycleBinDefinition::read(FileInterface& file)
{
    // Only a failed mesh read reports false; a tag other than 1 reads nothing here and counts as
    // success.
    return readPayload(file, [&](int32_t tag) { return tag != 1 || readMesh(file, *owner, trash); });
}

void RecycleBinDefinition::onMeshRemoved(Mesh* mesh)
{
    forgetMesh(&trash, 1, mesh);
}

void RecycleBinDefinition::onMeshPicked(Mesh* mesh)
{
    // Picks made while the dialog is not waiting leave the trash as it is.
    if (selecting != 1)
        return;
    trash = mesh;
    // The pick counts even if the dialog was closed meanwhile; only the display needs the window.
    if (hwnd && IsWindow(hwnd))
        showTrash();
    selecting = 0;
}

plane3d RecycleBinDefinition::fillPlane(const vec3d& bottom, const vec3d& top, const vec3d& axis, float level)
{
    vec3d point, upper;
    // With bottom y 0, top y 8 and level 0.25 the point lies at 0 x 0.75 + 8 x 0.25 = 2. An axis
    // of (0, 3, 0) gives the normal (0, -1, 0), so -y >= -2 keeps everything up to y = 2.
    vec3d::scaled(point, bottom, 1.0f - level);
    vec3d::scaled(upper, top, level);
    point.addAssign(upper);
    vec3d normal = axis.normalized();
    normal.scale(-1.0f);
    // The device keeps normal . x >= normal . point: what lies at or below the level.
    plane3d plane;
    plane.setNormalPoint(normal, point);
    return plane;
}

bool RecycleBinDefinition::editorPlaneApplies(Mesh* mesh) const
{
    // The null test comes first, because a null mesh would otherwise equal an unassigned trash.
    return mesh && mesh == trash && hwnd && IsWindow(hwnd);
}

void RecycleBinDefinition::pushEditorClipPlane(Mesh* mesh)
{
    D3D::Device* device = D3D::getDevice();
    if (!editorPlaneApplies(mesh) || !device)
        return;
    matrix3d world;
    mesh->getWorldMatrix(world);
    bbox3d box;
    mesh->getWorldBox(box);
    // Box and axis are both taken in world space, so the cut follows the mesh's placement; the
    // second row is its own up direction.
    device->pushClipPlane(fillPlane(box.min, box.max, world.getRow(2), testLevel));
}

void RecycleBinDefinition::popEditorClipPlane(Mesh* mesh)
{
    D3D::Device* device = D3D::getDevice();
    // The condition is evaluated afresh, so the trash and the dialog's open state must not change
    // between push and pop, or the device's plane stack loses its balance.
    if (editorPlaneApplies(mesh) && device)
        device->popClipPlane();
}

int RecycleBinDefinition::onShellVerb(HWND window, const wchar_t* verb)
{
    // The comparison ignores case, so "Empty" is accepted too.
    if (!verb || _wcsicmp(verb, L"empty") != 0)
        return 0;
    RecycleBinQuery::emptyAll(window, SHERB_NOSOUND);
    return 1;
}

// ---- The settings dialog.

void RecycleBinDefinition::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"RecycleBin").getText());
    for (const ControlText& entry : controlTexts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).getText());
}

void RecycleBinDefinition::showTrash()
{
    const String name = trash ? String(fileNamePart(trash->meshName.getText())) : LanguageManager::getText(L"NoSelection");
    SetDlgItemTextW(hwnd, IDC_RECYCLE_BIN_TRASH, name.getText());
}

INT_PTR RecycleBinDefinition::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        testSlider.attach(hwnd);
        showTrash();
        setTexts();
        return 1;
    case languageChanged:
        setTexts();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_RECYCLE_BIN_SELECT) {
            const String waiting = LanguageManager::getText(L"PleaseSelectMesh").concatText(L"...");
            SetDlgItemTextW(hwnd, IDC_RECYCLE_BIN_TRASH, waiting.getText());
            // The waiting text stays until onMeshPicked replaces it through showTrash.
            selecting = 1;
        } else if (id == IDCANCEL || id == closeCommand) {
            close(0);
            // Returns at once, so the slider is not handed a message for a dialog that has just
            // been closed.
            return 1;
        }
        break;
    }
    default:
        break;
    }
    // Whatever did not return above reaches the slider, including the Select command; the 0
    // afterwards leaves the message to the default dialog handling.
    testSlider.handleMessage(hwnd, wParam, message, lParam);
    return 0;
}
