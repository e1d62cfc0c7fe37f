// The decoration editor on a real window: the entry commands, the one open editor, the damaged
// package, Cancel in edit mode, the swallowed release, picking in the preview, the handles of
// each page, the name and folder dialog's categories and title checks, and the preview frame.
#include "DialogsFixture.h"
#include "DialogTestTools.h"
#include "PackageFiles.h"

#include "base/LanguageManager.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "dialogs/CreateDecoration.h"
#include "dialogs/Dialog.h"
#include "functions/Clock.h"
#include "functions/Label.h"
#include "shell/MenuBar.h"
#include "shell/MenuButton.h"
#include "shell/Window.h"

#include "resources/CreateDecorationResources.h"

#include "platform/Modal.h"
#include "scene/MeshTools.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests open the decoration editor through the window's own commands and follow a package from
// its file into the editor and back. The fixture writes package files into a temporary folder,
// records message boxes in a list and notes which packages the rooms were asked to rebuild. A
// closed editor loses its window at once but is deleted only by the next dialog->update(), so
// tests that open several editors call it in between. The name and folder dialog is modal, so the
// steps inside it are queued before the editor's OK is pressed. Picks are made with rays along the
// z axis, and the last test compares the pixels of rendered frames.
typedef Dialog::CreateDecoration Editor3D;
typedef DecoManager::Functions Functions;
// Functions uses the names Clock and Label both for a kind passed to enable and for a class. The
// word class picks the type, which the other meaning would hide.
typedef class DecoManager::Functions::Clock ClockDefinition;
typedef class DecoManager::Functions::Label LabelDefinition;

// The message boxes shown so far, each as caption and then text. SetUp empties the list, as it
// outlives a single test.
std::vector<std::pair<std::wstring, std::wstring>> boxes;

// Notes the box and answers OK at once, so no test waits for a user. A null caption or text is
// stored as an empty string, because a std::wstring cannot be built from null.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT)
{
    boxes.emplace_back(caption ? caption : L"", text ? text : L"");
    return IDOK;
}

// The rooms' side: which packages had their placed decorations rebuilt.
class RecordingRooms : public DecoManager::RoomHooks
{
public:
    // Only the rebuild is recorded. The other hooks do nothing or answer that the package is not
    // in use.
    void reloadInstances(DecoManager::Package& package) override { reloaded.push_back(&package); }
    void removeInstances(DecoManager::Package&, int) override {}
    void reloadStylePackages() override {}
    bool isPackageUsed(DecoManager::Package&) override { return false; }
    bool roomHoldsPackage(Room*, DecoManager::Package&) override { return false; }

    // One entry for each call, so a package that is rebuilt twice would appear twice.
    std::vector<DecoManager::Package*> reloaded;
};

// A square of side 2 facing both ways in the x-y plane, centred at the origin of the mesh.
DecoManager::Mesh* addSquare(DecoManager::Package& package, const wchar_t* name, float z)
{
    // The vertices lie at z = 0 and the depth goes into the mesh's position, so squares at
    // different depths have the same geometry.
    DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(name));
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        VertexPointers* v = mesh->getVertex(i);
        v->position[0] = corners[i][0];
        v->position[1] = corners[i][1];
        v->position[2] = 0;
        // The normal points to negative z, the side from which the picking rays start.
        v->normal[2] = -1;
    }
    // The count is set by assignment after the four vertices have been filled in through
    // getVertex.
    mesh->vertexCount() = 4;
    // Two triangles cover the square and the next two cover it again with the opposite winding, so
    // that it can be hit from either side.
    mesh->addTriangle(0, 1, 2);
    mesh->addTriangle(0, 2, 3);
    mesh->addTriangle(2, 1, 0);
    mesh->addTriangle(3, 2, 0);
    // The bounds and the triangle tree are made from the finished vertices and triangles, so they
    // come after both.
    mesh->updateBounds();
    MeshTools::buildTriangleTree(*mesh);
    mesh->setPosition(vec3d(0, 0, z));
    package.getMeshes().append(mesh);
    return mesh;
}

class CreateDecorationEditor : public ::testing::Test
{
protected:
    // Builds a manager over a temporary folder in place of the global one. It opens no editor,
    // because the tests differ in how they do that.
    void SetUp() override
    {
        initCommonControls();
        saved = decoManager;
        decoManager = nullptr;
        CreateDirectoryW(temp.file(L"Decorations").getText(), nullptr);
        manager = new DecoManager(temp.path());
        // The hooks are in place before the manager loads or changes anything, so that no call to
        // the rooms goes unrecorded.
        manager->setRoomHooks(&rooms);
        manager->loadAll();
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        boxes.clear();
        Modal::messageBoxFunction = recordBox;
    }

    // The editor may be working on one of the manager's packages, so it is closed and deleted
    // first. The manager holds a pointer to rooms and is deleted while that member still exists.
    void TearDown() override
    {
        Modal::messageBoxFunction = answerOk;
        dialog->closeAll();
        dialog->update();
        delete manager;
        decoManager = saved;
    }

    // A package file of that title and category in the manager's folder.
    DecoManager::Package* writePackage(const wchar_t* title, const char* category)
    {
        // Starts from a complete package and replaces only record 3, the category. The manager
        // learns of the new file through rescan, so the lookup has to follow it.
        PackageFile file = PackageFile::typical();
        file.record(3) = Bytes().str(category);
        EXPECT_TRUE(writeBytes(manager->getPath(String(title)), file.bytes()));
        manager->rescan();
        return manager->getPackage(String(title), DecoManager::categoryNone);
    }

    void command(int id, BasePackage* package)
    {
        // The context menu's commands take their package from this shared context. It is cleared
        // first so that nothing from an earlier command remains, and a null package is what the
        // create commands get.
        Window::MenuContext& context = window->getMenuContext();
        context.clear();
        context.decorationPackage = package;
        window->onCommand(id);
    }

    static Editor3D* editor() { return dialog ? dialog->getCreateDecoration() : nullptr; }
    // Null as soon as the window is gone, even while the editor object still waits to be deleted.
    // That is why tests ask for frame() to learn whether the editor closed and for editor() to
    // learn whether it was deleted.
    static HWND frame()
    {
        Editor3D* open = editor();
        return open && open->hwnd && IsWindow(open->hwnd) ? open->hwnd : nullptr;
    }
    // Sends the command straight to the editor's window, so it arrives even if the button is
    // disabled.
    static void press(int id) { SendMessageW(frame(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static bool enabled(int id) { return IsWindowEnabled(GetDlgItem(frame(), id)) != FALSE; }
    // Shows the page as a click on its tab does.
    static void showPage(int index)
    {
        // Selecting a tab by message notifies nobody, so both notifications are sent by hand, one
        // before the change and one after it.
        HWND tabs = GetDlgItem(frame(), IDC_DECO_TABS);
        NMHDR header = {tabs, UINT_PTR(IDC_DECO_TABS), UINT(TCN_SELCHANGING)};
        SendMessageW(frame(), WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
        TabCtrl_SetCurSel(tabs, index);
        header.code = UINT(TCN_SELCHANGE);
        SendMessageW(frame(), WM_NOTIFY, IDC_DECO_TABS, reinterpret_cast<LPARAM>(&header));
    }
    // A pick straight down the z axis through (x, y).
    static void pickAt(float x, float y) { editor()->pickRay(vec3d(x, y, -10.0f), vec3d(0, 0, 1)); }
    // Turns the selection into a word that can be compared: the mesh's name, "object" for a hit on
    // a function object, or "none".
    static std::wstring selectedName()
    {
        const Editor3D::Hit& hit = editor()->getSelection();
        if (hit.mesh)
            return hit.mesh->meshName.getText();
        return hit.object ? L"object" : L"none";
    }
    // Ends the editor and deletes it as the main loop does.
    static void finish()
    {
        // The editor may have closed itself already, in which case only the deletion is left to
        // do.
        if (frame())
            press(IDCANCEL);
        dialog->update();
    }

    // Runs the name and folder dialog from the editor's OK; during acts while it shows and
    // may end it. The dialog's result as the editor saw it: true when the editor closed.
    bool runNameDialog(std::function<void(HWND)> during)
    {
        // Has to be queued before OK is pressed, because that press does not return until the name
        // dialog has ended. The action waits until a dialog with the user text field exists. If
        // during leaves the dialog open, it is cancelled, or the press would never come back.
        runWhenReady([] { return findDialogWithControl(IDC_NAME_USER_TEXT) != nullptr; },
                     [&] {
                         HWND name = findDialogWithControl(IDC_NAME_USER_TEXT);
                         during(name);
                         if (IsWindow(name) && IsWindowVisible(name))
                             SendMessageW(name, WM_COMMAND, IDCANCEL, 0);
                     },
                     [] {}, 20000);
        press(IDOK);
        // A cancelled name dialog leaves the editor's window open, so a missing window means that
        // the package was saved.
        return !frame();
    }

    TempFolder temp;
    DecoManager* saved = nullptr;
    DecoManager* manager = nullptr;
    RecordingRooms rooms;
    Window* window = nullptr;
};

} // namespace

TEST_F(CreateDecorationEditor, EntryCommandsOpenTheEditorInTheirModes)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    struct Case
    {
        const char* label;
        int command;
        bool withPackage;
        int mode;
        const wchar_t* caption;
        const wchar_t* ok;
    };
    // Both create commands must give the same result. Only 30011 carries a package, and its editor
    // has other texts for the title and the OK button.
    const Case cases[] = {
        {"menu bar 88", 88, false, Editor3D::modeCreate, L"Create decoration", L"Create"},
        {"context 30706", 30706, false, Editor3D::modeCreate, L"Create decoration", L"Create"},
        {"context 30011", 30011, true, Editor3D::modeEdit, L"Edit decoration", L"Edit"},
    };
    for (const Case& c : cases) {
        // The menu bar's entry is opened through a submenu on the window's button 4, while the
        // other two arrive as plain commands with a context.
        if (c.command == 88) {
            Window::Menu::SubMenu bar;
            bar.init(1, window->getMenu(), nullptr);
            bar.open(window->getMenu()->getButton(4), 88, false);
        } else {
            command(c.command, c.withPackage ? lamp : nullptr);
        }
        ASSERT_NE(nullptr, frame()) << c.label;
        EXPECT_EQ(c.mode, editor()->getMode()) << c.label;
        // A new decoration is built in the package inside the editor itself. Edit mode works
        // directly on the manager's package.
        EXPECT_EQ(c.withPackage ? lamp : &editor()->embeddedPackage, editor()->getPackage()) << c.label;
        EXPECT_EQ(c.caption, windowText(frame())) << c.label;
        EXPECT_EQ(c.ok, windowText(GetDlgItem(frame(), IDOK))) << c.label;
        EXPECT_NE(nullptr, editor()->getPreviewView()) << c.label;
        // Each case needs an editor of its own: while one is open, a further request only returns
        // that one.
        finish();
        EXPECT_EQ(nullptr, editor()) << c.label << ": deleted at the registry's next update";
    }
}

TEST_F(CreateDecorationEditor, ASecondRequestReturnsTheOpenEditorWithItsPackageAndMode)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    command(30011, lamp);
    Editor3D* first = editor();
    ASSERT_NE(nullptr, first);
    // Asks for a new decoration while a lamp is being edited. The open editor must keep its mode
    // and package, or the changes to the lamp would be lost.
    command(30706, nullptr);
    EXPECT_EQ(first, editor());
    EXPECT_EQ(Editor3D::modeEdit, editor()->getMode());
    EXPECT_EQ(lamp, editor()->getPackage());
}

TEST_F(CreateDecorationEditor, ADamagedPackageGivesOneErrorBoxWithItsNameAndNoEditor)
{
    // The mesh record ends inside its vertex stream.
    PackageFile file = PackageFile::typical();
    // Keeps the first 40 bytes of the mesh record. The record and what follows it are dropped, the
    // short one is put in their place and the end tag is left out, so reading stops in the middle
    // of the data.
    Bytes cut;
    const Bytes mesh = file.record(6);
    cut.v.assign(mesh.v.begin(), mesh.v.begin() + 40);
    file.records.resize(5);
    file.records.emplace_back(6, cut);
    file.endTag = false;
    // The percent sign is in the title on purpose: the message must show it as it stands and not
    // take it for a format character.
    ASSERT_TRUE(writeBytes(manager->getPath(String(L"Broken 100%")), file.bytes()));
    manager->rescan();
    DecoManager::Package* broken = manager->getPackage(String(L"Broken 100%"), DecoManager::categoryNone);
    // The manager lists the package in spite of the damage, which only shows when the editor asks
    // for its contents.
    ASSERT_NE(nullptr, broken);
    command(30011, broken);
    // Has to stop the test on failure, since the next lines read the first entry.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Damaged decoration", boxes[0].first);
    EXPECT_EQ(L"The decoration \"Broken 100%\" is damaged and cannot be edited.", boxes[0].second);
    EXPECT_EQ(nullptr, frame());
    dialog->update();
    EXPECT_EQ(nullptr, editor());
    // The editor never got as far as changing the package, so the rooms have nothing to rebuild.
    EXPECT_TRUE(rooms.reloaded.empty());
}

TEST_F(CreateDecorationEditor, CancelInEditModeRestoresThePackageFromItsFileAndRebuildsItsDecorations)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    // The file's bytes before editing, to show later that Cancel left it alone.
    const std::vector<uint8_t> before = readBytes(lamp->getPath());
    command(30011, lamp);
    ASSERT_NE(nullptr, frame());
    DecoManager::Mesh* body = lamp->findMesh(String(L"Body"));
    ASSERT_NE(nullptr, body);
    // This and the new category change only the package in memory. Cancel has to take back both.
    body->setPosition(vec3d(3, 4, 5));
    lamp->category = String(L"Box");
    press(IDCANCEL);
    EXPECT_EQ(nullptr, frame());
    // Cancel reads the package again from its file, so the old mesh pointer may not be used and
    // the mesh is looked up by name.
    body = lamp->findMesh(String(L"Body"));
    ASSERT_NE(nullptr, body);
    vec3d position;
    body->getPosition(position);
    EXPECT_EQ(0.0f, position.x);
    EXPECT_EQ(0.0f, position.z);
    EXPECT_EQ(L"Lamp", std::wstring(lamp->getCategory().getText()));
    EXPECT_EQ(before, readBytes(lamp->getPath())) << "Cancel writes nothing";
    // One rebuild is expected, because the placed decorations must drop the changes that were
    // cancelled.
    ASSERT_EQ(1u, rooms.reloaded.size());
    EXPECT_EQ(lamp, rooms.reloaded[0]);
}

TEST_F(CreateDecorationEditor, TheReleaseThatClosedAFileDialogMovesNothing)
{
    command(30706, nullptr);
    ASSERT_NE(nullptr, frame());
    DecoManager::Package& package = *editor()->getPackage();
    addSquare(package, L"Near", 0.0f);
    pickAt(0, 0);
    ASSERT_EQ(L"Near", selectedName());
    // Sets the flag by hand to the state after a file dialog was closed by a double click, whose
    // last button release then lands on the editor.
    editor()->swallowClick = 1;
    // The release uses up the flag, so the next one counts as a normal click again.
    SendMessageW(frame(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(0, editor()->swallowClick);
    EXPECT_EQ(L"Near", selectedName()) << "the release reached neither picking nor the handles";
}

TEST_F(CreateDecorationEditor, RepeatedPicksStepThroughTheHitsFromNearToFar)
{
    struct Case
    {
        const char* label;
        // Meshes in list order with their depth along the ray (the ray starts at z = -10).
        std::vector<std::pair<const wchar_t*, float>> meshes;
        bool label3D;
        std::vector<std::wstring> picks;
    };
    // The list order matters here, not only the depth. With Far listed first, the picks go to
    // Near, to Far and back to Near. With Near listed first, each pick stays on Near. An object in
    // front of a mesh takes turns with it.
    const Case cases[] = {
        {"farther mesh first", {{L"Far", 2.0f}, {L"Near", 0.0f}}, false, {L"Near", L"Far", L"Near"}},
        {"nearer mesh first", {{L"Near", 0.0f}, {L"Far", 2.0f}}, false, {L"Near", L"Near", L"Near"}},
        {"a mesh behind an object", {{L"Near", 0.0f}}, true, {L"object", L"Near", L"object"}},
    };
    for (const Case& c : cases) {
        command(30706, nullptr);
        ASSERT_NE(nullptr, frame()) << c.label;
        DecoManager::Package& package = *editor()->getPackage();
        for (const auto& m : c.meshes)
            addSquare(package, m.first, m.second);
        if (c.label3D) {
            // The label serves as an object that is not a mesh. At z = -2 it lies between the
            // ray's start at -10 and the square at 0, so it is hit first.
            Functions::BaseFunction* object =
                static_cast<Functions::BaseFunction*>(package.getFunctions().enable(Functions::Label));
            ASSERT_NE(nullptr, object);
            object->position = vec3d(0, 0, -2.0f);
            object->scale = vec3d(1, 1, 1);
            // The matrix and the box do not follow the assigned position by themselves. They are
            // brought up to date here so that the pick meets the object where it was put.
            object->updateMatrix();
            object->boxFromTransform(object->box);
        }
        std::vector<std::wstring> seen;
        for (size_t i = 0; i < c.picks.size(); ++i) {
            // The point lies inside the squares, which reach from -1 to 1, and off the diagonal x
            // = y where their two triangles meet.
            pickAt(0.2f, 0.1f);
            seen.push_back(selectedName());
        }
        EXPECT_EQ(c.picks, seen) << c.label;
        // The flags are added up after the last pick. The sum is 1 when a mesh is selected and 0
        // when the last hit was the object, as in the third case.
        int flagged = 0;
        for (SCList<DecoManager::Mesh>::Node* n = package.getMeshes().getHead(); n; n = n->next)
            flagged += n->element->selected;
        EXPECT_EQ(editor()->getSelection().mesh ? 1 : 0, flagged) << c.label << ": only the selection is flagged";
        // The next case gets a fresh editor, and with it a package without these squares.
        finish();
    }
}

TEST_F(CreateDecorationEditor, EmptySpaceClearsTheSelectionAndDisablesMoveAndRotate)
{
    command(30706, nullptr);
    ASSERT_NE(nullptr, frame());
    addSquare(*editor()->getPackage(), L"Near", 0.0f);
    pickAt(0, 0);
    ASSERT_EQ(L"Near", selectedName());
    // Move counts as available when its button can be pressed or when it is already the active
    // tool.
    EXPECT_TRUE(enabled(IDC_DECO_MOVE) || (editor()->getEditor()->getCurrentTools() & ::Editor::toolMove));
    EXPECT_EQ(editor()->getSelection().mesh, editor()->getEditor()->getMoveHandle().getTarget());
    // The square ends at 1, so a ray at (5, 5) passes it by.
    pickAt(5, 5);
    EXPECT_EQ(L"none", selectedName());
    EXPECT_EQ(nullptr, editor()->getSelectedMesh());
    EXPECT_FALSE(enabled(IDC_DECO_MOVE));
    EXPECT_FALSE(enabled(IDC_DECO_ROTATE));
    EXPECT_EQ(nullptr, editor()->getEditor()->getMoveHandle().getTarget());
}

TEST_F(CreateDecorationEditor, PageRulesForTheHandles)
{
    command(30706, nullptr);
    ASSERT_NE(nullptr, frame());
    DecoManager::Package& package = *editor()->getPackage();
    DecoManager::Mesh* hand = addSquare(package, L"Hand", 0.0f);
    ClockDefinition* clock = static_cast<ClockDefinition*>(package.getFunctions().enable(Functions::Clock));
    ASSERT_NE(nullptr, clock);
    // Makes the square the clock's minute hand. It can still be picked, but the clock now decides
    // how it stands.
    clock->hands[ClockDefinition::minuteHand] = hand;
    pickAt(0, 0);
    ASSERT_EQ(L"Hand", selectedName());
    ::Editor* tool = editor()->getEditor();
    // A clock hand: no handle may act on it.
    tool->resetTools();
    EXPECT_FALSE(enabled(IDC_DECO_MOVE));
    EXPECT_FALSE(enabled(IDC_DECO_ROTATE));
    // The command is sent although the button is disabled, and it must not switch the tool on.
    press(IDC_DECO_MOVE);
    EXPECT_FALSE(enabled(IDC_DECO_MOVE));

    // The Light page without lights: no target and no button.
    clock->hands[ClockDefinition::minuteHand] = nullptr;
    // The targets are emptied first, so any target found on the Light page would have been set by
    // that page.
    tool->getMoveHandle().setTarget(nullptr);
    tool->getRotationHandle().setTarget(nullptr);
    showPage(Editor3D::pageLight);
    EXPECT_EQ(nullptr, tool->getMoveHandle().getTarget());
    EXPECT_EQ(nullptr, tool->getRotationHandle().getTarget());
    EXPECT_FALSE(enabled(IDC_DECO_MOVE));
    EXPECT_FALSE(enabled(IDC_DECO_ROTATE));

    // Back on the Mesh page the selected mesh takes move and scale, never rotation.
    showPage(Editor3D::pageMesh);
    // Move and scale see the same mesh through two different interfaces, so each comparison casts
    // to the one its handle uses.
    EXPECT_EQ(static_cast<EditorJustificationInterface*>(hand), tool->getMoveHandle().getTarget());
    EXPECT_EQ(static_cast<EditorScaleInterface*>(hand), tool->getScaleHandle().getTarget());
    EXPECT_EQ(nullptr, tool->getRotationHandle().getTarget());
    EXPECT_FALSE(enabled(IDC_DECO_ROTATE));
    // The Shader page turns the editor off.
    showPage(Editor3D::pageShader);
    // Turning to another page must bring the editor back, as the check after the return to the
    // Mesh page shows.
    EXPECT_FALSE(tool->isEnabled());
    showPage(Editor3D::pageMesh);
    EXPECT_TRUE(tool->isEnabled());
}

TEST_F(CreateDecorationEditor, TheNameAndFolderDialogShowsAndStoresTheCategory)
{
    struct Case
    {
        const char* label;
        const char* category;
        int checked;
        bool locked;
        // The user-defined text typed before OK, or null.
        const wchar_t* typed;
        const wchar_t* stored;
    };
    // The first two categories are locked: the dialog shows them but lets nobody change them. A
    // null in the last column means that the file must keep the category it had.
    const Case cases[] = {
        {"recycle bin", "SysRecycleBin", IDC_NAME_SYSTEM, true, nullptr, nullptr},
        {"game", "Game", IDC_NAME_GAME, true, nullptr, L"Game"},
        {"user category", "My things", IDC_NAME_USER, false, L"Other things", L"Other things"},
        {"lamp", "Lamp", IDC_NAME_LAMP, false, nullptr, L"Lamp"},
    };
    for (const Case& c : cases) {
        std::wstring title = L"Package ";
        // Widens the label character by character, which is enough because the labels are plain
        // ASCII.
        title += std::wstring(c.label, c.label + strlen(c.label));
        DecoManager::Package* package = writePackage(title.c_str(), c.category);
        ASSERT_NE(nullptr, package) << c.label;
        // Taken before the editor opens, for comparison with the file in the case that names no
        // stored text.
        const std::wstring storedBefore = package->getCategory().getText();
        command(30011, package);
        ASSERT_NE(nullptr, frame()) << c.label;
        std::vector<int> checkedIds;
        bool anyEnabled = false, userEnabled = false;
        std::wstring userText, shownTitle, caption;
        // Runs while the dialog is on screen. Everything is copied into local variables, because
        // the dialog's controls are gone by the time of the checks.
        const bool closed = runNameDialog([&](HWND name) {
            caption = windowText(name);
            shownTitle = windowText(GetDlgItem(name, IDC_NAME_TITLE));
            userText = windowText(GetDlgItem(name, IDC_NAME_USER_TEXT));
            const int ids[] = {IDC_NAME_CLOCK, IDC_NAME_HALLOWEEN, IDC_NAME_AUTUMN, IDC_NAME_CHRISTMAS,
                               IDC_NAME_PLANTS, IDC_NAME_BALLS, IDC_NAME_ANIMALS, IDC_NAME_ROOMLIGHT,
                               IDC_NAME_GAME_ACCESSORIES, IDC_NAME_GAME, IDC_NAME_SHELVE, IDC_NAME_LAMP,
                               IDC_NAME_DECOR, IDC_NAME_BOX, IDC_NAME_TRAY, IDC_NAME_SYSTEM, IDC_NAME_USER};
            // Goes through all the category buttons, so the comparison below shows both that the
            // right one is checked and that no other is.
            for (int id : ids) {
                if (DialogTools::isChecked(id, name))
                    checkedIds.push_back(id);
                // One enabled button is enough to break the rule for a locked category.
                if (IsWindowEnabled(GetDlgItem(name, id)))
                    anyEnabled = true;
            }
            userEnabled = IsWindowEnabled(GetDlgItem(name, IDC_NAME_USER_TEXT)) != FALSE;
            if (c.typed)
                SetDlgItemTextW(name, IDC_NAME_USER_TEXT, c.typed);
            // The unchanged title passes the duplicate check in edit mode.
            SendMessageW(name, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(L"Name and folder", caption) << c.label;
        EXPECT_EQ(title, shownTitle) << c.label;
        EXPECT_EQ(std::vector<int>{c.checked}, checkedIds) << c.label;
        // The button for the category after saving must be the one that was checked, so the
        // mapping has to agree in both directions.
        EXPECT_EQ(Editor3D::categoryButton(package->getCategoryId()), c.checked) << c.label;
        EXPECT_EQ(!c.locked, anyEnabled) << c.label;
        EXPECT_EQ(!c.locked, userEnabled) << c.label;
        if (c.checked == IDC_NAME_USER) {
            EXPECT_EQ(L"My things", userText) << c.label;
        }
        EXPECT_TRUE(closed) << c.label << ": a successful save closes the editor";
        EXPECT_TRUE(boxes.empty()) << c.label;
        DecoManager::Package* after = manager->getPackage(String(title.c_str()), DecoManager::categoryNone);
        ASSERT_NE(nullptr, after) << c.label;
        // What the file holds now, read by a package of its own.
        DecoManager::Package reread(after->getPath());
        // Reads the file and not the package in memory. "My things" must have become "Other
        // things", and the recycle bin's category must be as it was.
        EXPECT_EQ(c.stored ? std::wstring(c.stored) : storedBefore, std::wstring(reread.getCategory().getText()))
            << c.label;
        // Deletes the closed editor, so that the next case opens its own and does not get this one
        // back.
        dialog->update();
        boxes.clear();
    }
}

TEST_F(CreateDecorationEditor, AnEmptyTitleKeepsTheDialogOpenWithTheFocusInTheTitle)
{
    command(30706, nullptr);
    ASSERT_NE(nullptr, frame());
    addSquare(*editor()->getPackage(), L"Body", 0.0f);
    bool stillOpen = false, focusInTitle = false;
    std::wstring storedCategory;
    const bool closed = runNameDialog([&](HWND name) {
        SetDlgItemTextW(name, IDC_NAME_TITLE, L"");
        // Moves the check mark from the user-defined category to Box by hand, as setting one
        // button does not clear the other here.
        DialogTools::setCheck(IDC_NAME_USER, name, false);
        DialogTools::setCheck(IDC_NAME_BOX, name, true);
        // The call returns after the title has been refused, so the next lines see the dialog as
        // the refusal left it.
        SendMessageW(name, WM_COMMAND, IDOK, 0);
        stillOpen = IsWindow(name) && IsWindowVisible(name);
        // Has to be asked while the dialog is open, since the focus moves on when it closes.
        focusInTitle = GetFocus() == GetDlgItem(name, IDC_NAME_TITLE);
        // Read between the two presses of OK, so the value can only come from the refused one.
        storedCategory = editor()->getPackage()->getCategory().getText();
        // Then a title that can be a file: the package is written and listed.
        SetDlgItemTextW(name, IDC_NAME_TITLE, L"Fresh box");
        SendMessageW(name, WM_COMMAND, IDOK, 0);
    });
    // The empty title gives one box. The second OK, with a usable title, must not add another.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(std::wstring(LanguageManager::getText(L"EnterTitleHL").getText()), boxes[0].first);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusInTitle);
    EXPECT_EQ(L"Box", storedCategory) << "the category is stored before the title is checked";
    EXPECT_TRUE(closed);
    DecoManager::Package* fresh = manager->getPackage(String(L"Fresh box"), DecoManager::categoryNone);
    ASSERT_NE(nullptr, fresh);
    // Opens the file anew, so the category is shown to be on disk and not only in the manager's
    // list.
    DecoManager::Package reread(fresh->getPath());
    EXPECT_EQ(L"Box", std::wstring(reread.getCategory().getText()));
}

TEST_F(CreateDecorationEditor, ThePreviewFrameShowsTheGreyClearTheMeshAndItsSelectionBox)
{
    DecoManager::Package* lamp = writePackage(L"Desk lamp", "Lamp");
    ASSERT_NE(nullptr, lamp);
    command(30011, lamp);
    ASSERT_NE(nullptr, frame());
    Editor3D* open = editor();
    DecoManager::Mesh* body = lamp->findMesh(String(L"Body"));
    ASSERT_NE(nullptr, body);
    // The preview without handles, so that only the package and the selection differ.
    open->getEditor()->getMoveHandle().setTarget(nullptr);
    open->getEditor()->getScaleHandle().setTarget(nullptr);
    // Without the flag no selection box is drawn, which gives a frame to compare the later ones
    // with.
    body->selected = 0;
    open->update();
    // A reference to the editor's image, so each later update changes what it shows. A frame that
    // is needed again has to be copied.
    const surface2d<Color24>& image = open->getPreviewImage();
    ASSERT_TRUE(image.columns != nullptr);
    ASSERT_GT(image.width, 20);
    // A corner: the clear colour alone.
    const Color24 corner = image.columns[2][2];
    // Equal parts of 153, which is 0.6 of 255, make the grey of an untouched background.
    EXPECT_EQ(153, corner.r);
    EXPECT_EQ(153, corner.g);
    EXPECT_EQ(153, corner.b);

    // Counts the pixels of the current frame that pass the test. The parameter is a plain function
    // pointer, so the lambda handed in may not capture anything.
    auto count = [&](bool (*test)(const Color24&)) {
        int n = 0;
        for (int x = 0; x < image.width; ++x)
            for (int y = 0; y < image.height; ++y)
                n += test(image.columns[x][y]) ? 1 : 0;
        return n;
    };
    auto pureRed = [](const Color24& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    // The red already in the picture without a selection box. Later counts are measured against
    // it, so red in the mesh itself does no harm.
    const int unselected = count(pureRed);

    // The mesh's pixels: the frame against one without the mesh, the triangle turned both
    // ways so that its front faces the camera in one of them.
    SCList<DecoManager::Mesh>::Node* node = lamp->getMeshes().getHead();
    ASSERT_NE(nullptr, node);
    // Takes the mesh out of the list without deleting it, since it is put back after the empty
    // frame has been copied.
    node->unlink();
    open->update();
    // The copy is stored row by row: in an image 100 wide, the pixel at x = 3 and y = 2 goes to 2
    // * 100 + 3 = 203.
    std::vector<Color24> empty(size_t(image.width) * size_t(image.height));
    for (int x = 0; x < image.width; ++x)
        for (int y = 0; y < image.height; ++y)
            empty[size_t(y) * size_t(image.width) + size_t(x)] = image.columns[x][y];
    lamp->getMeshes().prepend(body);
    int meshPixels = 0;
    // A surface seen from behind may not be drawn, so the mesh is shown from both sides and the
    // larger difference counts.
    for (float turn : {0.0f, 180.0f}) {
        body->setRotation(vec3d(0, turn, 0));
        open->update();
        int changed = 0;
        for (int x = 0; x < image.width; ++x)
            for (int y = 0; y < image.height; ++y) {
                const Color24& a = image.columns[x][y];
                const Color24& b = empty[size_t(y) * size_t(image.width) + size_t(x)];
                // A pixel counts once, however many of its three colour parts differ from the
                // empty frame.
                changed += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        meshPixels = std::max(meshPixels, changed);
    }
    EXPECT_GT(meshPixels, 50) << "the package's mesh is not in the preview";

    body->selected = 1;
    open->update();
    // The margin of 10 keeps a few stray pixels from passing as the box.
    EXPECT_GT(count(pureRed), unselected + 10) << "the selection box's red corners";
    // Five updates have been requested by now, so a counter that follows the drawn frames must be
    // above 2.
    EXPECT_GT(open->getFrameCount(), 2);
    // The selection box shows on the Mesh and Physics pages only.
    showPage(Editor3D::pageShader);
    open->update();
    // The mesh is still selected, so the red can only have gone because of the page. Two pixels of
    // difference are allowed.
    EXPECT_LE(count(pureRed), unselected + 2);
}
