// The decoration editor's Mesh page: the package's meshes, adding them from model files (XML
// meshes through importXmlMesh), textures with their mipmap levels, the figures of the
// selected mesh and the mesh tools.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"
#include "dialogs/XmlMeshImport.h"

#include "decorations/DecoMesh.h"
#include "functions/ChristmasBalls.h"
#include "functions/RecycleBin.h"
#include "functions/Tray.h"

#include "resources/CreateDecorationResources.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "core/FileSystem.h"
#include "render/StructTexture.h"

// Keeps the package's mesh list, the editor's selection and the page's controls in step.
// meshPageProc receives the page's messages, takes the mesh from getSelectedMesh and hands it to a
// mesh tool, a slider or one of the add, replace and delete methods. addMeshesFrom shows the order
// a change needs: the list is refilled before a line is chosen, since refilling drops the choice,
// and refreshMeshPage comes last because it reads both the selection and the move handle's target.
// The list box holds only names, which getMeshOfSelectedLine turns back into a mesh.
TRACE_FILE(L"dialogs/CreateDecorationMeshTab.cpp");

using namespace CreateDecorationPage;

namespace {

typedef DecoManager::Functions Functions;
// The word class is needed here: Functions::Tray is also a value, the one tellPicked passes to
// getDefinition, and that value hides the class of the same name. The next two typedefs need it
// for the same reason.
typedef class DecoManager::Functions::Tray TrayDefinition;
typedef class DecoManager::Functions::RecycleBin RecycleBinDefinition;
typedef class DecoManager::Functions::ChristmasBalls ChristmasBallsDefinition;

const int modelFilter = 3;
const int imageFilter = 2;
// The result of modelTypeFromName that sends a file through importXmlMesh in addMeshesFrom; other
// types go to importModel.
const int xmlModel = 6;

// The part of a mesh's name after the last "/" or "\".
const wchar_t* meshLine(const String& name)
{
    const wchar_t* text = name.getText();
    // The result points into the name's own buffer, so it is good only while that string lives
    // unchanged. "wood/oak\leaf" gives "leaf", a name without a separator is returned whole, and
    // one that ends in a separator gives an empty text.
    const wchar_t* line = text;
    for (const wchar_t* c = text; *c; ++c)
        if (*c == L'/' || *c == L'\\')
            line = c + 1;
    return line;
}

void labelPage(HWND page)
{
    setItemText(page, IDC_MESH_ADD, L"AddMesh", L"...");
    setItemText(page, IDC_MESH_TEXTURE, L"OpenTexture", L"...");
    setItemText(page, IDC_MESH_DELETE, L"DelMesh");
    setItemText(page, IDC_MESH_MIPMAP_GROUP, L"MipmapLevels");
    setItemText(page, IDC_MESH_VERTICES_LABEL, L"Vertices");
    setItemText(page, IDC_MESH_TRIANGLES_LABEL, L"Triangles");
    setItemText(page, IDC_MESH_TEXTURE_LABEL, L"Texture");
    setItemText(page, IDC_MESH_PARAMETER_GROUP, L"Parameter");
    setItemText(page, IDC_MESH_POSITION_LABEL, L"Position");
    setItemText(page, IDC_MESH_SCALE_LABEL, L"Scale");
    setItemText(page, IDC_MESH_TITLE_LABEL, L"Title");
    setItemText(page, IDC_MESH_RESET_TARGET, L"Reset");
    setItemText(page, IDC_MESH_FUNCTIONS_GROUP, L"Functions");
    setItemText(page, IDC_MESH_GOURAUD_LABEL, L"GouraudFactor");
    setItemText(page, IDC_MESH_CALC_GOURAUD, L"CalcGouraud");
    setItemText(page, IDC_MESH_INVERT_TRIANGLES, L"InvertTriangles");
    setItemText(page, IDC_MESH_INVERT_NORMALS, L"InvertNormals");
    setItemText(page, IDC_MESH_OPTIMIZE, L"Optimize");
    setItemText(page, IDC_MESH_RESET_GEOMETRY, L"Reset");
}

// The definitions that take meshes by picking hear of the new selection.
void tellPicked(DecoManager::Package* package, DecoManager::Mesh* mesh)
{
    // A null mesh is passed on as it is, which is how the definitions learn that nothing is
    // picked. A package need not have all three definitions, so each is tested before its cast.
    if (!package)
        return;
    Functions& functions = package->getFunctions();
    if (Functions::Definition* tray = functions.getDefinition(Functions::Tray))
        static_cast<TrayDefinition*>(tray)->onMeshPicked(mesh);
    if (Functions::Definition* bin = functions.getDefinition(Functions::RecycleBin))
        static_cast<RecycleBinDefinition*>(bin)->onMeshPicked(mesh);
    if (Functions::Definition* balls = functions.getDefinition(Functions::ChristmasBalls))
        static_cast<ChristmasBallsDefinition*>(balls)->onMeshPicked(mesh);
}

} // namespace

// Lets the page methods be called with or without a window: a live page is used as given,
// otherwise the stored page at index is taken. An index outside 0 to pageCount - 1 gives null,
// which the callers that use the window themselves test for.
HWND Dialog::CreateDecoration::pageWindow(HWND page, int index) const
{
    if (page && IsWindow(page))
        return page;
    return index >= 0 && index < this->pageCount ? pages[index] : nullptr;
}

// Rebuilds the list box from the package in list order. The reset also drops the chosen line, so a
// caller that wants one marked calls selectMeshInList afterwards.
void Dialog::CreateDecoration::fillMeshList(HWND page)
{
    page = pageWindow(page, pageMesh);
    HWND list = page ? GetDlgItem(page, IDC_DECO_MESH_LIST) : nullptr;
    if (!list || !package)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(meshLine(node->element->meshName)));
}

// Marks the mesh's line, or no line when mesh is null. Neither message makes the list box send
// LBN_SELCHANGE, so this does not run the selection branch of meshPageProc, and the editor's
// selection has to be set by the caller.
void Dialog::CreateDecoration::selectMeshInList(HWND page, DecoManager::Mesh* mesh)
{
    page = pageWindow(page, pageMesh);
    HWND list = page ? GetDlgItem(page, IDC_DECO_MESH_LIST) : nullptr;
    if (!list)
        return;
    if (mesh)
        SendMessageW(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(meshLine(mesh->meshName)));
    else
        SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
}

// Finds the mesh by comparing the line's text with each mesh's meshLine, not by the line's index,
// so it does not depend on the order in which the list box shows its lines. The text must
// therefore be made by meshLine here and in fillMeshList alike. Null means no list, no package, no
// chosen line or no match.
DecoManager::Mesh* Dialog::CreateDecoration::getMeshOfSelectedLine(HWND page)
{
    page = pageWindow(page, pageMesh);
    HWND list = page ? GetDlgItem(page, IDC_DECO_MESH_LIST) : nullptr;
    if (!list || !package)
        return nullptr;
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT length = line == LB_ERR ? LB_ERR : SendMessageW(list, LB_GETTEXTLEN, WPARAM(line), 0);
    // LB_GETTEXT copies without knowing the buffer's size, so the length is checked first. The
    // limit of 4096 characters leaves one of the 4097 places for the ending zero.
    if (length == LB_ERR || length < 0 || length > 4096)
        return nullptr;
    wchar_t text[4097] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(line), reinterpret_cast<LPARAM>(text));
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (wcscmp(meshLine(node->element->meshName), text) == 0)
            return node->element;
    return nullptr;
}

// Brings the enabled states and figures in line with the current selection; it changes no
// geometry. Call it after the selection and the manipulators are set, because it reads both.
void Dialog::CreateDecoration::refreshMeshPage(HWND page)
{
    page = pageWindow(page, pageMesh);
    if (!page)
        return;
    SCList<DecoManager::Mesh>::Node* node = getSelectedMesh();
    DecoManager::Mesh* mesh = node ? node->element : nullptr;
    // A mesh with a tree keeps its other tools, but its texture cannot be chosen from this page.
    const bool isTree = mesh && mesh->tree;
    enableItems(page, {IDC_MESH_DELETE}, mesh != nullptr);
    enableItems(page, {IDC_MESH_TEXTURE}, mesh && !isTree);
    enableItems(page,
           {IDC_MESH_INFO_GROUP, IDC_MESH_VERTICES_LABEL, IDC_MESH_TRIANGLES_LABEL, IDC_MESH_TEXTURE_LABEL,
            IDC_MESH_VERTICES, IDC_MESH_TEXTURE_SIZE, IDC_MESH_TRIANGLES, IDC_MESH_MIPMAP_GROUP, IDC_MESH_MIPMAP,
            IDC_MESH_MIPMAP_TEXT, IDC_MESH_FUNCTIONS_GROUP, IDC_MESH_GOURAUD_LABEL, IDC_MESH_GOURAUD,
            IDC_MESH_GOURAUD_TEXT, IDC_MESH_CALC_GOURAUD, IDC_MESH_RESET_GEOMETRY, IDC_MESH_INVERT_NORMALS,
            IDC_MESH_INVERT_TRIANGLES, IDC_MESH_OPTIMIZE},
           mesh != nullptr);
    // Position, scale and title belong to what the move handle holds, not to the selected mesh, so
    // these controls have a condition of their own.
    const bool targets = editor && editor->getMoveHandle().getTarget();
    enableItems(page,
           {IDC_MESH_PARAMETER_GROUP, IDC_MESH_POSITION_LABEL, IDC_MESH_SCALE_LABEL, IDC_MESH_TITLE_LABEL,
            IDC_DECO_TARGET_POSITION, IDC_DECO_TARGET_SCALE, IDC_DECO_TARGET_TITLE, IDC_MESH_RESET_TARGET},
           targets);
    if (mesh) {
        setItemNumber(page, IDC_MESH_VERTICES, L"%i", mesh->vertexCount());
        // Three indices make one triangle: 36 indices are shown as 12 triangles.
        setItemNumber(page, IDC_MESH_TRIANGLES, L"%i", mesh->indexCount() / 3);
        int width = 0, height = 0;
        // Level 0 is the full-size image. A mesh with an empty texture has no level to ask, so it
        // is shown as 0x0.
        if (!mesh->getTexture()->isEmpty()) {
            const D3DSURFACE_DESC desc = mesh->getTexture()->getLevelDesc(0);
            width = int(desc.Width);
            height = int(desc.Height);
        }
        String size;
        size.format(L"%ix%i", width, height);
        SetDlgItemTextW(page, IDC_MESH_TEXTURE_SIZE, size.getText());
        // The slider works through the editor's mipmapLevels, so the mesh's value is copied there
        // before the refresh. meshPageProc copies it back to the mesh when the slider has handled
        // a message.
        mipmapLevels = mesh->mipmapLevels;
        mipmapSlider.refresh(page);
    } else {
        SetDlgItemTextW(page, IDC_MESH_VERTICES, L"");
        SetDlgItemTextW(page, IDC_MESH_TRIANGLES, L"");
        SetDlgItemTextW(page, IDC_MESH_TEXTURE_SIZE, L"");
    }
    showTargetInfo();
}

// Takes a mesh out of the package and lets go of what refers to it. The functions are told first,
// while the mesh is still in the package's list. The selection is cleared whichever mesh was
// removed, and the page is left for the caller to refresh. A null mesh does nothing, which
// addMeshesFrom relies on when nothing is replaced.
void Dialog::CreateDecoration::removeMesh(DecoManager::Mesh* mesh)
{
    if (!mesh || !package)
        return;
    package->getFunctions().onMeshRemoved(mesh);
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (node->element == mesh) {
            node->remove(true);
            break;
        }
    selection.clear();
    if (editor) {
        editor->getMoveHandle().setTarget(nullptr);
        editor->getScaleHandle().setTarget(nullptr);
    }
}

// Reads a model file into the package, selects the last mesh added and returns it. An XML file can
// give several meshes, other types give one.
DecoManager::Mesh* Dialog::CreateDecoration::addMeshesFrom(HWND page, const String& path,
                                                           DecoManager::Mesh* replaced)
{
    TRACE_HERE();
    if (!package)
        return nullptr;
    const int type = MeshTools::modelTypeFromName(path);
    removeMesh(replaced);
    const String fileName = path.getFileName();
    DecoManager::Mesh* added = nullptr;
    if (type == xmlModel) {
        ArrayHeap<XmlMesh> imported;
        int count = 0;
        importXmlMesh(path, imported, count);
        for (int i = 0; i < count; ++i) {
            String name;
            // The index keeps the meshes of one file apart: "lamp" with three meshes gives lamp_0,
            // lamp_1 and lamp_2. A mesh that is turned down leaves a gap, so without the second
            // the names are lamp_0 and lamp_2.
            name.format(L"%s_%i", fileName.getText(), i);
            DecoManager::Mesh* mesh = new DecoManager::Mesh(package, name);
            // Until it is appended the mesh belongs to this loop, so one that takes no geometry is
            // deleted here and the loop goes on with the next.
            if (!mesh->takeGeometry(*imported.at(i), &defaultTexture, &simulationBody)) {
                delete mesh;
                continue;
            }
            package->getMeshes().append(mesh);
            added = mesh;
        }
    } else {
        DecoManager::Mesh* mesh = new DecoManager::Mesh(package, fileName);
        if (mesh->importModel(path, type, &defaultTexture, &simulationBody)) {
            package->getMeshes().append(mesh);
            added = mesh;
        } else {
            delete mesh;
            return nullptr;
        }
    }
    // Leaves at most one mesh flagged. If no XML mesh was accepted, added is null, matches no
    // element and all flags end at 0.
    for (SCList<DecoManager::Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        node->element->selected = node->element == added ? 1 : 0;
    if (added)
        selection = Hit(added, nullptr, 0.0f);
    fillMeshList(page);
    selectMeshInList(page, added);
    updateManipulators();
    refreshMeshPage(page);
    swallowClick = 1;
    return added;
}

// Asks for the file first, so cancelling the dialog leaves the mesh that was to be replaced in the
// package.
void Dialog::CreateDecoration::addMeshes(HWND page, DecoManager::Mesh* replaced)
{
    String path;
    if (!DialogTools::askOpenFile(nullptr, path, pageWindow(page, pageMesh), modelFilter, nullptr))
        return;
    addMeshesFrom(page, path, replaced);
}

void Dialog::CreateDecoration::openMeshTexture(HWND page, DecoManager::Mesh* mesh)
{
    String path;
    if (!mesh || !DialogTools::askOpenFile(nullptr, path, pageWindow(page, pageMesh), imageFilter, nullptr))
        return;
    mesh->loadTextureFile(path);
    refreshMeshPage(page);
    swallowClick = 1;
}

// Handles the page's start and language change at once and returns. Other messages go on to the
// sliders at the end, WM_COMMAND included, after its own switch has run.
INT_PTR CALLBACK Dialog::CreateDecoration::meshPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    if (!self)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    if (message == WM_INITDIALOG) {
        self->mipmapSlider.attach(page);
        self->gouraudSlider.attach(page);
        self->fillMeshList(page);
        self->refreshMeshPage(page);
        labelPage(page);
        return TRUE;
    }
    if (message == languageChanged) {
        labelPage(page);
        return TRUE;
    }
    SCList<DecoManager::Mesh>::Node* node = self->getSelectedMesh();
    DecoManager::Mesh* mesh = node ? node->element : nullptr;
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDC_MESH_INVERT_NORMALS:
            if (mesh) {
                MeshTools::negateNormals(*mesh);
                // The triangle tree is built from the mesh, so it is rebuilt after the geometry is
                // altered; the winding, weld and reset commands do the same.
                MeshTools::buildTriangleTree(*mesh);
            }
            break;
        case IDC_MESH_INVERT_TRIANGLES:
            if (mesh) {
                MeshTools::flipWinding(*mesh);
                MeshTools::buildTriangleTree(*mesh);
            }
            break;
        case IDC_MESH_OPTIMIZE:
            if (mesh) {
                MeshTools::weldVertices(*mesh);
                MeshTools::buildTriangleTree(*mesh);
                // Welding can lower the vertex count, so the figures are shown anew. The two
                // invert commands leave the counts alone and need no refresh.
                self->refreshMeshPage(page);
            }
            break;
        case IDC_MESH_CALC_GOURAUD:
            if (mesh)
                MeshTools::smoothNormals(*mesh, self->gouraudFactor);
            break;
        case IDC_MESH_RESET_GEOMETRY:
            if (mesh) {
                // The geometry as it was read; the texture stays.
                StructTexture texture;
                // The texture is held in a local while the base part is cleared and refilled from
                // backup, then put back. The bounds are taken from backup too, and the tree is
                // built last, from the restored geometry.
                texture.assign(*mesh->getTexture());
                mesh->Base::clear();
                DecoManager::Mesh::Base::append(*mesh, mesh->backup);
                mesh->setBounds(*mesh->backup.getBounds());
                mesh->setTexture(texture);
                MeshTools::buildTriangleTree(*mesh);
                self->refreshMeshPage(page);
            }
            break;
        case IDC_MESH_RESET_TARGET:
            // Each handle has its own target and may have none, so they are reset one by one:
            // position and rotation to 0, the three sizes to 1.
            if (Editor* tools = self->editor) {
                if (EditorJustificationInterface* target = tools->getMoveHandle().getTarget())
                    target->setPosition(vec3d(0, 0, 0));
                if (EditorScaleInterface* target = tools->getScaleHandle().getTarget()) {
                    target->setSizeX(1.0f);
                    target->setSizeY(1.0f);
                    target->setSizeZ(1.0f);
                }
                if (EditorRotationInterface* target = tools->getRotationHandle().getTarget())
                    target->setRotation(vec3d(0, 0, 0));
                self->showTargetInfo();
            }
            break;
        case IDC_MESH_ADD:
            self->addMeshes(page, nullptr);
            break;
        case IDC_DECO_MESH_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE && self->package) {
                // All flags are cleared before the chosen one is set, so that a single mesh stays
                // marked. If the line gives no mesh, the selection is cleared and the functions
                // are told null.
                for (SCList<DecoManager::Mesh>::Node* n = self->package->getMeshes().getHead(); n; n = n->next)
                    n->element->selected = 0;
                DecoManager::Mesh* chosen = self->getMeshOfSelectedLine(page);
                if (chosen) {
                    chosen->selected = 1;
                    self->selection = Hit(chosen, nullptr, 0.0f);
                } else {
                    self->selection.clear();
                }
                tellPicked(self->package, chosen);
                self->updateManipulators();
                self->refreshMeshPage(page);
            } else if (HIWORD(wParam) == LBN_DBLCLK) {
                self->updateManipulators();
                // A double click replaces: the mesh selected when the message arrived goes to
                // addMeshes as the one to remove once a file is chosen.
                self->addMeshes(page, mesh);
            }
            break;
        case IDC_MESH_TEXTURE:
            if (mesh)
                self->openMeshTexture(page, mesh);
            break;
        case IDC_MESH_DELETE:
            if (mesh) {
                self->removeMesh(mesh);
                self->fillMeshList(page);
                self->refreshMeshPage(page);
            }
            break;
        default:
            break;
        }
        // The commands may have removed the mesh.
        node = self->getSelectedMesh();
        mesh = node ? node->element : nullptr;
    }
    // The mesh was looked up again after the commands, so a deleted one is not touched here. The
    // level count is stored before the reload, which works on the mesh alone and is not given the
    // count.
    if (self->mipmapSlider.handleMessage(page, wParam, message, lParam) && mesh) {
        mesh->mipmapLevels = self->mipmapLevels;
        mesh->reloadTexture();
    }
    self->gouraudSlider.handleMessage(page, wParam, message, lParam);
    return FALSE;
}
