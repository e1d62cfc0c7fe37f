// The decoration editor's pages on a real editor: meshes from model files (the XML meshes
// included) and the mesh tools, the shader values, the physics shapes, sounds and drop test,
// the lights with their marker, and the initial rotation.
#include "DialogsFixture.h"
#include "DialogTestTools.h"
#include "PackageFiles.h"

#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "dialogs/CreateDecoration.h"
#include "dialogs/Dialog.h"

#include "resources/CreateDecorationResources.h"

#include "platform/DialogTools.h"
#include "platform/Modal.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each test drives the decoration editor through the messages its controls would send, then reads
// the result from the package, the controls or the preview. The fixture swaps the system's file,
// colour and message boxes for functions that answer at once from file-level variables, so a test
// sets the answer first and presses the button after. SetUp opens the editor in create mode over a
// manager in a temporary folder, and TearDown closes it before that manager is deleted. Most tests
// begin with addModel, which writes a model file and loads it through the Mesh page, and then move
// to the page they examine.
typedef Dialog::CreateDecoration Editor3D;

// The path the next file dialog gives back. Empty means that the user cancels, so a test that
// wants Cancel only has to leave it empty.
std::wstring pickedFile;

BOOL WINAPI answerOpenFile(OPENFILENAMEW* request)
{
    // The extra character is the terminating null: a path of 259 characters needs nMaxFile to be
    // at least 260. One that does not fit counts as a cancelled dialog instead of writing past the
    // caller's buffer.
    if (pickedFile.empty() || pickedFile.size() + 1 > request->nMaxFile)
        return FALSE;
    wcscpy(request->lpstrFile, pickedFile.c_str());
    return TRUE;
}

COLORREF pickedColour = 0;

// Stands in for the colour dialog and confirms every time, so a press on a colour button takes
// over pickedColour without waiting for a user.
BOOL WINAPI answerPicker(CHOOSECOLORW* choice)
{
    choice->rgbResult = pickedColour;
    return TRUE;
}

// Confirms any message box unseen. A real box would hold the test in its modal loop.
int WINAPI silentBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    return IDOK;
}

// One data source of the XML mesh. The count is the number of single floats and has to agree with
// the values: four points of three coordinates give 12.
std::string xmlSource(const std::string& name, const std::string& values, int count)
{
    return "<source id=\"" + name + "\" name=\"" + name + "\">\n <float_array id=\"a\" count=\"" +
           std::to_string(count) + "\">" + values + "</float_array>\n </source>\n ";
}

// One triangle set. Each corner takes three indices in the order of the inputs, position, normal
// and texture coordinate, so one triangle needs nine numbers.
std::string xmlSet(const std::string& indices, int triangles)
{
    return "<triangles count=\"" + std::to_string(triangles) +
           "\"><input semantic=\"VERTEX\" source=\"#p\"/><input semantic=\"NORMAL\" source=\"#n\"/>"
           "<input semantic=\"TEXCOORD\" source=\"#t\"/><p>" +
           indices + "</p>\n </triangles>\n ";
}

// An XML mesh file of three triangle sets.
std::string threeSets()
{
    // All sets share four positions, one normal and three texture coordinates. The first two hold
    // one triangle each and the last holds two, so the vertex count tells the last set from the
    // others.
    return "<COLLADA><mesh>\n " + xmlSource("position", "0 0 0 1 0 0 1 1 0 0 1 0", 12) +
           xmlSource("normal", "0 0 1", 3) + xmlSource("map1", "0 0 1 0 1 1", 6) + xmlSet("0 0 0 1 0 1 2 0 2", 1) +
           xmlSet("0 0 0 2 0 1 3 0 2", 1) + xmlSet("1 0 0 2 0 1 3 0 2 0 0 0 1 0 1 3 0 2", 2) + "</mesh></COLLADA>";
}

// An OBJ box of side 200 units (1 after the readers' scale), standing on y = 0.
std::string boxObj()
{
    std::string text;
    // The three bits of i choose the side on x, y and z. For i = 5, binary 101, the corner is
    // (100, 0, 100), and for i = 2 it is (-100, 200, -100).
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i & 1 ? 100 : -100) + " " + std::to_string(i & 2 ? 200 : 0) + " " +
                std::to_string(i & 4 ? 100 : -100) + "\n";
    text += "vt 0 0\nvt 1 0\nvt 1 1\n";
    // Six four-sided faces with corner numbers from 1, as OBJ counts them. The first, 1 2 4 3, is
    // the side at z = -100. The fourth corner of each face uses texture coordinate 1 again.
    const int faces[6][4] = {{1, 2, 4, 3}, {5, 7, 8, 6}, {1, 5, 6, 2}, {3, 4, 8, 7}, {1, 3, 7, 5}, {2, 6, 8, 4}};
    for (const auto& f : faces)
        text += "f " + std::to_string(f[0]) + "/1 " + std::to_string(f[1]) + "/2 " + std::to_string(f[2]) + "/3 " +
                std::to_string(f[3]) + "/1\n";
    return text;
}

// Two triangles folded along a shared edge by a small angle.
std::string foldObj()
{
    // The first triangle lies in the plane z = 0, while the second has its far corner at z = 30,
    // which tilts it by about 23 degrees. The file has no normals, so the mesh gets them from the
    // reader, and smoothing has a real difference to even out across the edge from 2 to 3.
    return "v 0 0 0\nv 100 0 0\nv 0 100 0\nv 100 100 30\nvt 0 0\nvt 1 0\nvt 0 1\n"
           "f 1/1 2/2 3/3\nf 2/2 4/1 3/3\n";
}

class DecorationEditorPages : public ::testing::Test
{
protected:
    // Runs before each test. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        initCommonControls();
        // The global manager is set aside and put back in TearDown, so that the tests work only on
        // the temporary folder and leave the shared program state as it was.
        saved = decoManager;
        decoManager = nullptr;
        CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
        manager = new DecoManager(temp.path());
        manager->loadAll();
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        // The real dialog functions are kept before they are replaced, because TearDown has to put
        // them back for the tests that follow.
        savedOpen = DialogTools::openFileDialog;
        savedPicker = DialogTools::chooseColorDialog;
        DialogTools::openFileDialog = answerOpenFile;
        DialogTools::chooseColorDialog = answerPicker;
        Modal::messageBoxFunction = silentBox;
        // The variable outlives a single test, so a path left by an earlier one would answer this
        // test's first file dialog.
        pickedFile.clear();
        dialog->openCreateDecoration(window, nullptr, Editor3D::modeCreate);
        ASSERT_NE(nullptr, editor());
    }

    // Undoes SetUp. The dialogs are closed and then deleted by update while the manager still
    // exists, and only after that is the manager deleted and the global restored.
    void TearDown() override
    {
        DialogTools::openFileDialog = savedOpen;
        DialogTools::chooseColorDialog = savedPicker;
        Modal::messageBoxFunction = answerOk;
        dialog->closeAll();
        dialog->update();
        delete manager;
        decoManager = saved;
    }

    static Editor3D* editor() { return dialog ? dialog->getCreateDecoration() : nullptr; }
    // Needs an open editor. SetUp asserts that there is one, so the tests call this without a
    // check.
    static HWND page(int index) { return editor()->pages[index]; }
    static bool enabled(int index, int id) { return IsWindowEnabled(GetDlgItem(page(index), id)) != FALSE; }
    static bool checked(int index, int id) { return IsDlgButtonChecked(page(index), id) == BST_CHECKED; }
    // Sends the page the WM_COMMAND that the control would send to its parent. The message arrives
    // even when the control is disabled, and it has been handled by the time the call returns.
    // Another code, such as LBN_DBLCLK, makes it serve the list box too.
    static void press(int index, int id, int code = BN_CLICKED)
    {
        SendMessageW(page(index), WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(page(index), id)));
    }
    // Checks one radio button of a group and tells the page, as a click does.
    static void choose(int index, int id, std::initializer_list<int> others)
    {
        // The message sent by press does not move the check mark itself, so the group is first
        // brought into the state that a real click leaves behind.
        for (int other : others)
            CheckDlgButton(page(index), other, BST_UNCHECKED);
        CheckDlgButton(page(index), id, BST_CHECKED);
        press(index, id);
    }
    // Moves a trackbar and tells the page, as a drag does, and lets the thumb go.
    static void slide(int index, int id, int position)
    {
        // TBM_SETPOS moves the thumb but sends the parent no scroll message. The page is therefore
        // told by hand, first with the custom draw notification and then with the end of the drag.
        HWND trackbar = GetDlgItem(page(index), id);
        SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
        NMHDR header = {trackbar, UINT_PTR(id), UINT(NM_CUSTOMDRAW)};
        SendMessageW(page(index), WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header));
        SendMessageW(page(index), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
    }
    static void showPage(int index)
    {
        // TabCtrl_SetCurSel sends no notification of its own. TCN_SELCHANGING goes out while the
        // old tab is still current and TCN_SELCHANGE once the new one is, which is the order of a
        // real click.
        HWND tabs = GetDlgItem(editor()->hwnd, IDC_DECO_TABS);
        NMHDR header = {tabs, UINT_PTR(IDC_DECO_TABS), UINT(TCN_SELCHANGING)};
        SendMessageW(editor()->hwnd, WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
        TabCtrl_SetCurSel(tabs, index);
        header.code = UINT(TCN_SELCHANGE);
        SendMessageW(editor()->hwnd, WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
    }
    static std::wstring itemText(int index, int id)
    {
        // The buffer starts as zeros, so a control without text gives an empty string. Text beyond
        // 255 characters is cut off.
        wchar_t text[256] = {};
        GetDlgItemTextW(page(index), id, text, 256);
        return text;
    }
    static std::vector<std::wstring> meshNames()
    {
        std::vector<std::wstring> names;
        for (auto* node = editor()->getPackage()->getMeshes().getHead(); node; node = node->next)
            names.push_back(node->element->meshName.getText());
        return names;
    }
    // Null when nothing is selected, which is also how addModel reports a file that brought no
    // mesh.
    static DecoManager::Mesh* selectedMesh()
    {
        auto* node = editor()->getSelectedMesh();
        return node ? node->element : nullptr;
    }
    // A model file written into the temporary folder, added through the Add button.
    DecoManager::Mesh* addModel(const wchar_t* name, const std::string& text)
    {
        // The path is offered only for this one press and then cleared, so that later file dialogs
        // in the same test are cancelled. When a file holds several meshes, the returned one is
        // the last, since that one ends up selected.
        const String path = temp.file(name);
        EXPECT_TRUE(writeBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        pickedFile = path.getText();
        press(Editor3D::pageMesh, IDC_MESH_ADD);
        pickedFile.clear();
        return selectedMesh();
    }

    TempFolder temp;
    DecoManager* saved = nullptr;
    DecoManager* manager = nullptr;
    Window* window = nullptr;
    // The program's own dialog functions, held here between SetUp and TearDown.
    BOOL(WINAPI* savedOpen)(OPENFILENAMEW*) = nullptr;
    BOOL(WINAPI* savedPicker)(CHOOSECOLORW*) = nullptr;
};

} // namespace

TEST_F(DecorationEditorPages, XmlMeshesJoinTheListNamedAfterTheFileAndADoubleClickReplacesOne)
{
    addModel(L"box.obj", boxObj());
    DecoManager::Mesh* last = addModel(L"ball.dae", threeSets());
    // A file with one mesh gives the mesh its plain name, while the three sets of ball.dae are
    // numbered from 0 in file order.
    EXPECT_EQ((std::vector<std::wstring>{L"box.obj", L"ball.dae_0", L"ball.dae_1", L"ball.dae_2"}), meshNames());
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(std::wstring(L"ball.dae_2"), last->meshName.getText());
    // Two triangles with three corners each. The last set uses the corner 3 0 2 twice, and a count
    // of 6 shows that equal corners are not merged.
    EXPECT_EQ(6, last->vertexCount());
    int flagged = 0;
    // Counts the flags over the whole list: each added mesh has to take the selection away from
    // the one before, or the sum would be above 1.
    for (auto* node = editor()->getPackage()->getMeshes().getHead(); node; node = node->next)
        flagged += node->element->selected;
    EXPECT_EQ(1, flagged);
    HWND list = GetDlgItem(page(Editor3D::pageMesh), IDC_DECO_MESH_LIST);
    // Rows count from 0, so the fourth mesh stands at 3.
    EXPECT_EQ(3, SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(L"6", itemText(Editor3D::pageMesh, IDC_MESH_VERTICES));
    EXPECT_EQ(L"2", itemText(Editor3D::pageMesh, IDC_MESH_TRIANGLES));
    // Every new mesh brings its collision shape.
    EXPECT_NE(nullptr, last->getSelectedGeometry());

    // A double click on the line of ball.dae_0 replaces it by the file's meshes, at the end.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL does not notify the parent, so the change of line is reported separately. The
    // replacement below depends on it, because it acts on the selected mesh.
    press(Editor3D::pageMesh, IDC_DECO_MESH_LIST, LBN_SELCHANGE);
    EXPECT_EQ(std::wstring(L"ball.dae_0"), selectedMesh()->meshName.getText());
    const String other = temp.file(L"second.obj");
    const std::string obj = boxObj();
    ASSERT_TRUE(writeBytes(other, std::vector<uint8_t>(obj.begin(), obj.end())));
    pickedFile = other.getText();
    press(Editor3D::pageMesh, IDC_DECO_MESH_LIST, LBN_DBLCLK);
    // The new mesh does not take over the old place. The two remaining ball meshes move up and
    // second.obj comes last.
    EXPECT_EQ((std::vector<std::wstring>{L"box.obj", L"ball.dae_1", L"ball.dae_2", L"second.obj"}), meshNames());
    EXPECT_EQ(std::wstring(L"second.obj"), selectedMesh()->meshName.getText());
    EXPECT_EQ(3, SendMessageW(list, LB_GETCURSEL, 0, 0));

    // An XML file without a set adds nothing and leaves no selection.
    addModel(L"empty.dae", "<mesh></mesh>");
    // The four earlier meshes stay, yet the selection is gone both in the package and in the list
    // box.
    EXPECT_EQ(4u, meshNames().size());
    EXPECT_EQ(nullptr, selectedMesh());
    EXPECT_EQ(LB_ERR, SendMessageW(list, LB_GETCURSEL, 0, 0));
}

TEST_F(DecorationEditorPages, SmoothingChangesOnlyTheNormals)
{
    DecoManager::Mesh* mesh = addModel(L"fold.obj", foldObj());
    ASSERT_NE(nullptr, mesh);
    // The counts are copied as plain numbers so that they can be compared after the mesh has been
    // worked on.
    const int vertices = mesh->vertexCount(), indices = mesh->indexCount();
    // Flat copies taken before smoothing: five floats a vertex for position and texture
    // coordinates, three for the normal. For vertex 2, the first texture coordinate is at 5 * 2 +
    // 3 = 13.
    std::vector<float> before, normals;
    for (int i = 0; i < vertices; ++i) {
        const VertexPointers* v = mesh->getVertex(i);
        before.insert(before.end(), {v->position[0], v->position[1], v->position[2], v->texCoords[0], v->texCoords[1]});
        normals.insert(normals.end(), {v->normal[0], v->normal[1], v->normal[2]});
    }
    // The tree depends on positions and triangles, which smoothing leaves alone. The same pointer
    // afterwards shows that it was not built anew.
    MeshTools::BinaryTiangleTree* tree = mesh->getTriangleTree();
    press(Editor3D::pageMesh, IDC_MESH_CALC_GOURAUD);
    EXPECT_EQ(vertices, mesh->vertexCount());
    EXPECT_EQ(indices, mesh->indexCount());
    EXPECT_EQ(tree, mesh->getTriangleTree());
    int changed = 0;
    for (int i = 0; i < vertices; ++i) {
        const VertexPointers* v = mesh->getVertex(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(before[5 * i + k], v->position[k]);
        EXPECT_FLOAT_EQ(before[5 * i + 3], v->texCoords[0]);
        EXPECT_FLOAT_EQ(before[5 * i + 4], v->texCoords[1]);
        // Counts normal components that moved by more than rounding. The check below needs at
        // least one, since a button that did nothing would pass all the others.
        for (int k = 0; k < 3; ++k)
            changed += std::fabs(normals[3 * i + k] - v->normal[k]) > 1e-4f;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(DecorationEditorPages, ShaderTransparencyColoursAndReflection)
{
    DecoManager::Mesh* mesh = addModel(L"box.obj", boxObj());
    ASSERT_NE(nullptr, mesh);
    showPage(Editor3D::pageShader);
    // Position 25 of the trackbar is a transparency of 0.25, so the alpha becomes 1 - 0.25 = 0.75.
    // It goes into all four material colours, not just the diffuse one.
    slide(Editor3D::pageShader, IDC_SHADER_TRANSPARENCY, 25);
    const Material& material = mesh->shader.material;
    for (float alpha : {material.diffuse.a, material.ambient.a, material.specular.a, material.emissive.a})
        EXPECT_FLOAT_EQ(0.75f, alpha);
    // Read back from the diffuse alpha.
    editor()->transparency = 0.0f;
    // The editor's own value has just been set to 0, so the 0.25 found afterwards can only come
    // from the mesh, as 1 - 0.75.
    editor()->refreshShaderPage(nullptr);
    EXPECT_FLOAT_EQ(0.25f, editor()->transparency);
    EXPECT_EQ(25, SendDlgItemMessageW(page(Editor3D::pageShader), IDC_SHADER_TRANSPARENCY, TBM_GETPOS, 0, 0));

    // A colour keeps the alpha the transparency gave.
    pickedColour = RGB(255, 0, 51);
    // The picker works in bytes and the material in fractions: 255 becomes 1 and 51 becomes 51 /
    // 255 = 0.2. The picked colour has no alpha, so the 0.75 must survive.
    press(Editor3D::pageShader, IDC_SHADER_DIFFUSE);
    EXPECT_FLOAT_EQ(1.0f, material.diffuse.r);
    EXPECT_FLOAT_EQ(0.0f, material.diffuse.g);
    EXPECT_FLOAT_EQ(0.2f, material.diffuse.b);
    EXPECT_FLOAT_EQ(0.75f, material.diffuse.a);

    // Reflection from the texture alpha disables the power; back to global enables it.
    mesh->shader.reflectionPower = 90;
    // The power was set to 90 beforehand. It must still be on the trackbar after the way to
    // texture alpha and back, so disabling the control may not reset the value.
    choose(Editor3D::pageShader, IDC_SHADER_TEXALPHA, {IDC_SHADER_GLOBAL});
    EXPECT_EQ(1, mesh->shader.reflectionMode);
    EXPECT_FALSE(enabled(Editor3D::pageShader, IDC_SHADER_REFLECTION));
    choose(Editor3D::pageShader, IDC_SHADER_GLOBAL, {IDC_SHADER_TEXALPHA});
    EXPECT_EQ(0, mesh->shader.reflectionMode);
    EXPECT_TRUE(enabled(Editor3D::pageShader, IDC_SHADER_REFLECTION));
    EXPECT_EQ(90, SendDlgItemMessageW(page(Editor3D::pageShader), IDC_SHADER_REFLECTION, TBM_GETPOS, 0, 0));

    // Without a selection everything but culling is disabled.
    mesh->selected = 0;
    // Clearing the flag alone does not touch the controls. The refresh looks for a selected mesh,
    // finds none and disables what belongs to a mesh.
    editor()->refreshShaderPage(nullptr);
    EXPECT_FALSE(enabled(Editor3D::pageShader, IDC_SHADER_TRANSPARENCY));
    EXPECT_FALSE(enabled(Editor3D::pageShader, IDC_SHADER_DIFFUSE));
    EXPECT_TRUE(enabled(Editor3D::pageShader, IDC_SHADER_CULLING));
}

TEST_F(DecorationEditorPages, PhysicsShapesAndSounds)
{
    DecoManager::Mesh* mesh = addModel(L"box.obj", boxObj());
    ASSERT_NE(nullptr, mesh);
    showPage(Editor3D::pagePhysics);
    // The one shape is the one that the mesh received when it was added.
    EXPECT_EQ(L"1", itemText(Editor3D::pagePhysics, IDC_PHYS_COUNT));
    press(Editor3D::pagePhysics, IDC_PHYS_ADD);
    EXPECT_EQ(L"2", itemText(Editor3D::pagePhysics, IDC_PHYS_COUNT));
    EXPECT_TRUE(enabled(Editor3D::pagePhysics, IDC_PHYS_NEXT));
    choose(Editor3D::pagePhysics, IDC_PHYS_SPHERE, {IDC_PHYS_CUBE});
    EXPECT_EQ(1, mesh->getSelectedGeometry()->getKind());
    press(Editor3D::pagePhysics, IDC_PHYS_REMOVE);
    EXPECT_EQ(L"1", itemText(Editor3D::pagePhysics, IDC_PHYS_COUNT));
    // Next needs a second shape to step to, while Remove works down to the last one.
    EXPECT_FALSE(enabled(Editor3D::pagePhysics, IDC_PHYS_NEXT));
    EXPECT_TRUE(enabled(Editor3D::pagePhysics, IDC_PHYS_REMOVE));
    press(Editor3D::pagePhysics, IDC_PHYS_REMOVE);
    EXPECT_EQ(L"0", itemText(Editor3D::pagePhysics, IDC_PHYS_COUNT));
    for (int id : {IDC_PHYS_CUBE, IDC_PHYS_SPHERE, IDC_PHYS_REMOVE, IDC_PHYS_NEXT})
        EXPECT_FALSE(enabled(Editor3D::pagePhysics, id)) << id;
    EXPECT_TRUE(enabled(Editor3D::pagePhysics, IDC_PHYS_ADD));
    // With the last shape gone, the move handle must not keep a target either.
    EXPECT_EQ(nullptr, editor()->getEditor()->getMoveHandle().getTarget());

    // Cancelling the file for an own sound keeps the default.
    DecoManager::Physics& physics = editor()->getPackage()->getPhysics();
    ASSERT_EQ(1, physics.defaultBodySound);
    // addModel left pickedFile empty, so the dialog opened by this choice is cancelled. The page
    // then has to move the check mark back by itself.
    choose(Editor3D::pagePhysics, IDC_PHYS_COLL_OWN, {IDC_PHYS_COLL_DEFAULT});
    EXPECT_TRUE(checked(Editor3D::pagePhysics, IDC_PHYS_COLL_DEFAULT));
    EXPECT_FALSE(checked(Editor3D::pagePhysics, IDC_PHYS_COLL_OWN));
    EXPECT_EQ(1, physics.defaultBodySound);

    // Friction and restitution only for the user-defined material, keeping their values.
    physics.friction = 0.4f;
    // The friction of 0.4 was set just before. Going to the default material and back must leave
    // it alone, and the trackbar shows it in hundredths as 40.
    choose(Editor3D::pagePhysics, IDC_PHYS_DEFAULT, {IDC_PHYS_BALL, IDC_PHYS_USER});
    EXPECT_FALSE(enabled(Editor3D::pagePhysics, IDC_PHYS_FRICTION));
    choose(Editor3D::pagePhysics, IDC_PHYS_USER, {IDC_PHYS_BALL, IDC_PHYS_DEFAULT});
    EXPECT_EQ(3, physics.material);
    EXPECT_TRUE(enabled(Editor3D::pagePhysics, IDC_PHYS_FRICTION));
    EXPECT_EQ(40, SendDlgItemMessageW(page(Editor3D::pagePhysics), IDC_PHYS_FRICTION, TBM_GETPOS, 0, 0));
}

TEST_F(DecorationEditorPages, TheDropTestFallsFrom15RestsOnTheFloorAndRestartsOnASecondStart)
{
    ASSERT_NE(nullptr, addModel(L"box.obj", boxObj()));
    showPage(Editor3D::pagePhysics);
    // Start creates the falling body and the floor, and it turns the editing handles off for as
    // long as the drop runs.
    press(Editor3D::pagePhysics, IDC_PHYS_START);
    EntityManager::Entity* entity = editor()->getSimulationEntity();
    ASSERT_NE(nullptr, entity);
    ASSERT_NE(nullptr, editor()->getPreviewFloor());
    EXPECT_FALSE(editor()->getEditor()->isEnabled());
    EntityManager::PhysicsManager* physics = editor()->getPreviewView()->entities->physics;
    ASSERT_NE(nullptr, physics);
    DecoManager::Mesh* box = selectedMesh();
    // The element m42 is the y part of the translation, so this is the height of the body's origin
    // and not of its lowest point.
    auto height = [&] {
        matrix3d m;
        entity->getPhysics()->getTransform(m);
        return m.m42;
    };
    // The lowest corner of the box as the body holds it.
    auto bottom = [&] {
        // The body may have turned while falling, so each of the eight corners is transformed and
        // the smallest y kept. Only the y column of the matrix is needed for that. The start value
        // of 1e9 lies above any corner here.
        matrix3d m;
        entity->getPhysics()->getTransform(m);
        vec3d corners[8];
        box->getLocalBox().getCorners(corners);
        float lowest = 1e9f;
        for (const vec3d& c : corners)
            lowest = std::fmin(lowest, c.x * m.m12 + c.y * m.m22 + c.z * m.m32 + m.m42);
        return lowest;
    };
    EXPECT_FLOAT_EQ(15.0f, height());
    // The simulation is stepped by hand, so the result does not depend on how fast the machine
    // runs. Twenty steps of 1/35 second are about 0.57 seconds of falling.
    for (int i = 0; i < 20; ++i)
        physics->stepBy(1.0f / 35.0f);
    EXPECT_LT(height(), 14.0f);
    // A second Start drops it again from 15.
    press(Editor3D::pagePhysics, IDC_PHYS_START);
    // The running body is used again and put back at the top, not replaced by a second one.
    EXPECT_EQ(entity, editor()->getSimulationEntity());
    EXPECT_FLOAT_EQ(15.0f, height());
    // A damping change reaches the falling body at once.
    slide(Editor3D::pagePhysics, IDC_PHYS_ANGULAR, 100);
    // Read from the body itself, so a value stored only in the package would not pass. The end
    // position 100 of the trackbar stands for 0.03.
    EXPECT_FLOAT_EQ(0.03f, entity->getPhysics()->getAngularDamping());
    // Three seconds of simulated time: at rest on the floor, the box's bottom at 0.
    for (int i = 0; i < 105; ++i)
        physics->stepBy(1.0f / 35.0f);
    // Checks the lowest corner because the origin's height depends on how the box came to lie. The
    // speed is checked as well, since a bouncing box can pass height 0 while still moving.
    EXPECT_NEAR(0.0f, bottom(), 0.1f);
    EXPECT_LT(entity->getPhysics()->getVelocity().length(), 0.2f);
    // The page's timer ends the test.
    SendMessageW(page(Editor3D::pagePhysics), WM_TIMER, 0, 0);
    // The timer message is sent directly, so the test need not wait for it. Body and floor both
    // go, and the handles come back.
    EXPECT_EQ(nullptr, editor()->getSimulationEntity());
    EXPECT_EQ(nullptr, editor()->getPreviewFloor());
    EXPECT_TRUE(editor()->getEditor()->isEnabled());
}

TEST_F(DecorationEditorPages, LightsAndTheirMarker)
{
    showPage(Editor3D::pageLight);
    EXPECT_EQ(L"0", itemText(Editor3D::pageLight, IDC_LIGHT_COUNT));
    EXPECT_TRUE(enabled(Editor3D::pageLight, IDC_LIGHT_ADD));
    // Without a light there is nothing for these controls to change, so only Add stays usable.
    for (int id : {IDC_LIGHT_REMOVE, IDC_LIGHT_NEXT, IDC_LIGHT_POINT, IDC_LIGHT_COLOR, IDC_LIGHT_POWER,
                   IDC_LIGHT_SHADOW, IDC_LIGHT_ANGLE, IDC_LIGHT_OPEN})
        EXPECT_FALSE(enabled(Editor3D::pageLight, id)) << id;

    press(Editor3D::pageLight, IDC_LIGHT_ADD);
    EXPECT_EQ(L"1", itemText(Editor3D::pageLight, IDC_LIGHT_COUNT));
    // Add also selects the new light, and a new light starts as a spot.
    DecoManager::Light* light = editor()->getPackage()->getSelectedLight();
    ASSERT_NE(nullptr, light);
    ASSERT_TRUE(light->isSpot());
    EXPECT_TRUE(checked(Editor3D::pageLight, IDC_LIGHT_SPOT));
    EXPECT_TRUE(enabled(Editor3D::pageLight, IDC_LIGHT_ANGLE));
    EXPECT_TRUE(enabled(Editor3D::pageLight, IDC_LIGHT_NO_TEXTURE));
    EXPECT_FALSE(enabled(Editor3D::pageLight, IDC_LIGHT_NEXT));
    // The handle knows its target by this interface, so the light is cast to the same base before
    // the two pointers are compared.
    EXPECT_EQ(static_cast<EditorJustificationInterface*>(light), editor()->getEditor()->getMoveHandle().getTarget());
    choose(Editor3D::pageLight, IDC_LIGHT_POINT, {IDC_LIGHT_SPOT});
    EXPECT_FALSE(light->isSpot());
    // The cone angle and the projected texture belong to a spot, so they go off with the change to
    // a point light.
    for (int id : {IDC_LIGHT_ANGLE, IDC_LIGHT_TEXTURE_GROUP, IDC_LIGHT_NO_TEXTURE, IDC_LIGHT_USE_TEXTURE})
        EXPECT_FALSE(enabled(Editor3D::pageLight, id)) << id;

    // The shadow trackbar stands for exactly 64, 128, 256 and 512.
    HWND shadow = GetDlgItem(page(Editor3D::pageLight), IDC_LIGHT_SHADOW);
    // The range is read from the control, so the loop covers every position the user can reach.
    // Four positions mean a difference of 3.
    const int low = int(SendMessageW(shadow, TBM_GETRANGEMIN, 0, 0));
    const int high = int(SendMessageW(shadow, TBM_GETRANGEMAX, 0, 0));
    EXPECT_EQ(3, high - low);
    std::vector<int> offered;
    for (int position = low; position <= high; ++position) {
        // Each step doubles the resolution: the lowest position gives 64, the next 128, and the
        // highest 512.
        slide(Editor3D::pageLight, IDC_LIGHT_SHADOW, position);
        offered.push_back(light->shadowResolution);
    }
    EXPECT_EQ((std::vector<int>{64, 128, 256, 512}), offered);

    // Two lights: Next steps between them; removing both leaves only Add.
    press(Editor3D::pageLight, IDC_LIGHT_ADD);
    EXPECT_TRUE(enabled(Editor3D::pageLight, IDC_LIGHT_NEXT));
    // The second light was selected when it was added, so one step wraps round to the first.
    press(Editor3D::pageLight, IDC_LIGHT_NEXT);
    EXPECT_EQ(light, editor()->getPackage()->getSelectedLight());
    press(Editor3D::pageLight, IDC_LIGHT_REMOVE);
    // Both lights are gone after this, so the pointer light may not be used any more.
    press(Editor3D::pageLight, IDC_LIGHT_REMOVE);
    EXPECT_EQ(L"0", itemText(Editor3D::pageLight, IDC_LIGHT_COUNT));
    EXPECT_FALSE(enabled(Editor3D::pageLight, IDC_LIGHT_REMOVE));
    EXPECT_FALSE(enabled(Editor3D::pageLight, IDC_LIGHT_POWER));

    // The marker: 65 vertices and 128 indices in managed buffers.
    const Editor3D::LightMarker& marker = editor()->lightMarker;
    ASSERT_NE(nullptr, marker.vertices);
    ASSERT_NE(nullptr, marker.indices);
    D3DVERTEXBUFFER_DESC vertices;
    D3DINDEXBUFFER_DESC indices;
    marker.vertices->GetDesc(&vertices);
    marker.indices->GetDesc(&indices);
    // Twelve bytes are three floats, so a vertex holds a position and nothing else. The 128
    // indices take two bytes each.
    EXPECT_EQ(65u * 12u, vertices.Size);
    EXPECT_EQ(D3DPOOL_MANAGED, vertices.Pool);
    EXPECT_EQ(128u * 2u, indices.Size);
    EXPECT_EQ(D3DPOOL_MANAGED, indices.Pool);
    uint16_t* list = nullptr;
    // Offset and size of 0 lock the whole buffer, for reading only.
    ASSERT_TRUE(SUCCEEDED(marker.indices->Lock(0, 0, reinterpret_cast<void**>(&list), D3DLOCK_READONLY)));
    EXPECT_EQ(0, list[0]);
    EXPECT_EQ(1, list[1]);
    // The indices go in pairs that begin at vertex 0. The first pair is 0 and 1, the last 0 and
    // 64, which fits 64 lines from one point to the 64 others: 64 * 2 = 128.
    EXPECT_EQ(0, list[126]);
    EXPECT_EQ(64, list[127]);
    marker.indices->Unlock();
}

TEST_F(DecorationEditorPages, InitialRotationStopsAndAZMoveWritesAllThree)
{
    showPage(Editor3D::pageRotation);
    std::vector<int> stops;
    // Each position of the trackbar is a quarter turn, so position 3 gives 270 degrees.
    for (int position = 0; position <= 3; ++position) {
        slide(Editor3D::pageRotation, IDC_ROTATION_X, position);
        stops.push_back(editor()->getPackage()->orientation[0]);
    }
    EXPECT_EQ((std::vector<int>{0, 90, 180, 270}), stops);
    DecoManager::Package* package = editor()->getPackage();
    // The editor's copy is set directly while the package holds 0 for x and y. When only Z is
    // moved, 90 and 180 can reach the package only if all three values are written together.
    editor()->initialRotation[0] = 90;
    editor()->initialRotation[1] = 180;
    package->orientation[0] = package->orientation[1] = 0;
    slide(Editor3D::pageRotation, IDC_ROTATION_Z, 3);
    EXPECT_EQ(90, package->orientation[0]);
    EXPECT_EQ(180, package->orientation[1]);
    EXPECT_EQ(270, package->orientation[2]);
}

TEST_F(DecorationEditorPages, TheClassNameIsStoredAsTyped)
{
    // Setting the text makes the edit control report the change, so no button is pressed. The
    // spaces at both ends must be kept.
    SetDlgItemTextW(page(Editor3D::pageVariation), IDC_VARIATION_CLASS, L" Lamp Shade ");
    EXPECT_EQ(std::wstring(L" Lamp Shade "), editor()->getPackage()->styleGroup.getText());
    // Emptying the field has to clear the stored name and not keep the last one.
    SetDlgItemTextW(page(Editor3D::pageVariation), IDC_VARIATION_CLASS, L"");
    EXPECT_TRUE(editor()->getPackage()->styleGroup.isEmpty());
}
