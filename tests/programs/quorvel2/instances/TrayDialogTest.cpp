// The tray's settings dialog opened for a pile package's definition: what it shows, picking a
// mesh for a slot, axis and direction, subdivision and test level, the editor preview's clip
// plane, and closing.
#include "InstancesFixture.h"
#include "EnglishTexts.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecoMesh.h"
#include "functions/Tray.h"

#include "resources/TrayResources.h"

#include "core/Language.h"
#include "render/Device.h"

#include <commctrl.h>

#include <string>

namespace {

// Tests the settings window of a tray definition by sending it the messages that a user's clicks
// would cause and comparing its controls with the definition's fields. The fixture loads the
// DefPile package and takes the tray definition from it; a test sets fields first and then calls
// open(), because the window shows the values found at opening. After that, changes flow from the
// controls back into the definition. Picked meshes and the preview's clip plane are handed to the
// definition directly, without an editor.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::Tray TrayDefinition;

class TrayDialog : public InstancesTest
{
protected:
    static void SetUpTestSuite()
    {
        InstancesTest::SetUpTestSuite();
        // The slider and the spin control are common control classes; a dialog template that names
        // an unregistered class cannot be created.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        // The tests compare captions literally, so the language has to be fixed before a dialog
        // opens.
        selectEnglishTexts();
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of the set-up: the language goes before the base's shared
        // state.
        Language::deleteInstance();
        InstancesTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        InstancesTest::SetUp();
        if (IsSkipped())
            return;
        pile = package(L"DefPile", DecoManager::categorySysPile);
        ASSERT_NE(nullptr, pile);
        ASSERT_TRUE(pile->load(view, nullptr, 0)->isLoaded());
        tray = static_cast<TrayDefinition*>(pile->getFunctions().getDefinition(F::Kind::Tray));
        ASSERT_NE(nullptr, tray);
    }

    void TearDown() override
    {
        // tray is null after a skipped SetUp and after the test that removes the definition. A
        // window left open by a failed test is destroyed before the base takes its own state down.
        if (tray && tray->hwnd)
            DestroyWindow(tray->hwnd);
        InstancesTest::TearDown();
    }

    void open()
    {
        tray->open(IDD_TRAY, nullptr, true);
        // Fetched anew at each opening, since a reopened dialog is a different window.
        hwnd = tray->hwnd;
        ASSERT_NE(nullptr, hwnd);
        ASSERT_TRUE(IsWindowVisible(hwnd));
    }

    HWND item(int id) const { return GetDlgItem(hwnd, id); }
    // BM_CLICK lets the button change its own state and notify the dialog, as a mouse click would;
    // setting the check mark directly would notify nobody.
    void click(int id) const { SendMessageW(item(id), BM_CLICK, 0, 0); }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    std::wstring text(HWND window) const
    {
        // Holds 127 characters and the terminator; longer texts would be cut.
        wchar_t buffer[128] = {};
        GetWindowTextW(window, buffer, 128);
        return buffer;
    }
    std::wstring text(int id) const { return text(item(id)); }
    int trackbar(UINT message) const { return int(SendMessageW(item(IDC_TRAY_TEST_LEVEL), message, 0, 0)); }
    void spin(int code) const
    {
        // The dialog tells its scrolling controls apart by the handle in the last parameter, so
        // the spin's handle goes along with the code.
        SendMessageW(hwnd, WM_VSCROLL, code, reinterpret_cast<LPARAM>(item(IDC_TRAY_SUBDIVISION_SPIN)));
    }
    void moveTrackbar(int position) const
    {
        // Setting the position does not tell the parent that the slider was scrolled. The custom
        // draw notification, which a slider otherwise sends while painting, is sent by hand so
        // that the result does not wait for a repaint.
        SendMessageW(item(IDC_TRAY_TEST_LEVEL), TBM_SETPOS, TRUE, position);
        NMHDR header = {item(IDC_TRAY_TEST_LEVEL), IDC_TRAY_TEST_LEVEL, static_cast<UINT>(NM_CUSTOMDRAW)};
        SendMessageW(hwnd, WM_NOTIFY, IDC_TRAY_TEST_LEVEL, reinterpret_cast<LPARAM>(&header));
    }

    DecoManager::Package* pile = nullptr;
    TrayDefinition* tray = nullptr;
    // The test's own copy of the window handle. It outlives tray->hwnd, which is null after a
    // close, and so can still be asked whether the window exists.
    HWND hwnd = nullptr;
};

// These tables are indexed by slot number, the last one by the axis value as a slot stores it: 0
// for x, 1 for y, 2 for z.
const int slotRadios[3] = {IDC_TRAY_SLOT_1, IDC_TRAY_SLOT_2, IDC_TRAY_SLOT_3};
const int meshEdits[3] = {IDC_TRAY_MESH_1, IDC_TRAY_MESH_2, IDC_TRAY_MESH_3};
const int selectButtons[3] = {IDC_TRAY_SELECT_1, IDC_TRAY_SELECT_2, IDC_TRAY_SELECT_3};
const int axisRadios[3] = {IDC_TRAY_AXIS_X, IDC_TRAY_AXIS_Y, IDC_TRAY_AXIS_Z};

TEST_F(TrayDialog, OpensWithTheDefinitionsSlotsAndTexts)
{
    // Slot 1 is made current and given values of its own, so that a dialog showing slot 0 instead
    // would fail below.
    tray->slots[2].mesh = nullptr;
    tray->slots[1].axis = 2;
    tray->slots[1].invert = 1;
    tray->currentSlot = 1;
    tray->subdivision = 4;
    tray->testLevel = 0.5f;
    open();
    EXPECT_EQ(L"Tray", text(hwnd));
    EXPECT_EQ(L"Fill level mesh", text(IDC_TRAY_FILL_GROUP));
    EXPECT_EQ(L"Select", text(IDC_TRAY_SELECT_3));
    EXPECT_EQ(L"Close", text(IDCANCEL));
    EXPECT_EQ(L"Slot1", text(meshEdits[0]));
    EXPECT_EQ(L"Slot2", text(meshEdits[1]));
    EXPECT_EQ(L"No selection", text(meshEdits[2])) << "an empty slot";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i == 1, checked(slotRadios[i])) << i;
    // The current slot's axis and direction.
    EXPECT_FALSE(checked(IDC_TRAY_AXIS_Y));
    EXPECT_TRUE(checked(IDC_TRAY_AXIS_Z));
    EXPECT_TRUE(checked(IDC_TRAY_INVERT));
    EXPECT_EQ(L"4", text(IDC_TRAY_SUBDIVISION));
    // The test level in as many steps as the subdivision.
    EXPECT_EQ(4, trackbar(TBM_GETRANGEMAX));
    // Level 0.5 of 4 steps is position 2.
    EXPECT_EQ(2, trackbar(TBM_GETPOS));
    // The language request sets the texts again.
    SetWindowTextW(hwnd, L"x");
    SetDlgItemTextW(hwnd, IDC_TRAY_INVERT, L"x");
    SendMessageW(hwnd, WM_USER + 20, 0, 0);
    EXPECT_EQ(L"Tray", text(hwnd));
    EXPECT_EQ(L"Invert", text(IDC_TRAY_INVERT));
}

TEST_F(TrayDialog, SelectWaitsForTheNextPickedMesh)
{
    DecoManager::Mesh* base = pile->getFunctions().findMesh(String(L"Base"));
    ASSERT_NE(nullptr, base);
    open();
    // pendingSelection decides whether a pick counts; without a press on a Select button the slot
    // keeps its mesh.
    tray->onMeshPicked(base);
    EXPECT_STREQ(L"Slot1", tray->slots[0].mesh->meshName.getText()) << "no pick was asked for";

    // The button does two things: it marks the slot as waiting and also makes it the current one,
    // which moves the radio button.
    click(selectButtons[2]);
    EXPECT_EQ(L"Please select a mesh...", text(meshEdits[2]));
    EXPECT_EQ(2, tray->pendingSelection);
    EXPECT_EQ(2, tray->currentSlot);
    EXPECT_TRUE(checked(slotRadios[2]));
    EXPECT_FALSE(checked(slotRadios[0]));

    tray->onMeshPicked(base);
    EXPECT_EQ(base, tray->slots[2].mesh);
    EXPECT_EQ(L"Base", text(meshEdits[2]));
    EXPECT_EQ(-1, tray->pendingSelection);
    // Only one pick is taken.
    tray->onMeshPicked(nullptr);
    // The first pick has set pendingSelection back to -1, so the null here does not clear the
    // slot.
    EXPECT_EQ(base, tray->slots[2].mesh);
}

TEST_F(TrayDialog, AxisAndInvertChangeOnlyTheCurrentSlot)
{
    // Every slot filling along y, not inverted.
    for (auto& slot : tray->slots) {
        slot.axis = 1;
        slot.invert = 0;
    }
    open();
    // The slot has to be chosen first, because the axis and invert controls write to whichever
    // slot is current.
    click(slotRadios[2]);
    EXPECT_EQ(2, tray->currentSlot);
    click(IDC_TRAY_AXIS_X);
    // The box starts unchecked from the slot's 0, so one click turns it to 1.
    click(IDC_TRAY_INVERT);
    EXPECT_EQ(0, tray->slots[2].axis);
    EXPECT_EQ(1, tray->slots[2].invert);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(1, tray->slots[i].axis) << i;
        EXPECT_EQ(0, tray->slots[i].invert) << i;
    }
    // Another slot shows its own values, and back again.
    click(slotRadios[0]);
    // Switching slots only loads the controls; had it written the old state into the new slot,
    // slot 0 would now show x and inverted.
    EXPECT_TRUE(checked(IDC_TRAY_AXIS_Y));
    EXPECT_FALSE(checked(IDC_TRAY_AXIS_X));
    EXPECT_FALSE(checked(IDC_TRAY_INVERT));
    click(slotRadios[2]);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(axis == 0, checked(axisRadios[axis])) << axis;
    EXPECT_TRUE(checked(IDC_TRAY_INVERT));
}

TEST_F(TrayDialog, SubdivisionStepsWithinItsRangeAndSetsTheTestSteps)
{
    struct Case {
        int start;
        int code;
        int expected;
    };
    // The range is 3 to 100 with both ends included: a step beyond either end leaves the value as
    // it is. SB_LINEUP counts up and SB_LINEDOWN down.
    const Case cases[] = {{10, SB_LINEUP, 11}, {10, SB_LINEDOWN, 9}, {100, SB_LINEUP, 100}, {3, SB_LINEDOWN, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " code " + std::to_string(c.code));
        tray->subdivision = c.start;
        open();
        spin(c.code);
        EXPECT_EQ(c.expected, tray->subdivision);
        EXPECT_EQ(std::to_wstring(c.expected), text(IDC_TRAY_SUBDIVISION));
        EXPECT_EQ(c.expected, trackbar(TBM_GETRANGEMAX));
        // The page is a tenth of the steps in whole numbers: 11 gives 1, 100 gives 10, and 9 and 3
        // give 0.
        EXPECT_EQ(c.expected / 10, trackbar(TBM_GETPAGESIZE));
        // The next pass needs a new window, as the start value is taken over at opening.
        DestroyWindow(hwnd);
    }
}

TEST_F(TrayDialog, TheTestSliderSetsTheTestLevel)
{
    tray->subdivision = 4;
    open();
    moveTrackbar(3);
    // Position 3 of 4 steps is 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, tray->testLevel);
    moveTrackbar(0);
    EXPECT_FLOAT_EQ(0.0f, tray->testLevel);
}

TEST_F(TrayDialog, ThePreviewClipsTheCurrentSlotsMeshAtTheTestLevel)
{
    D3D::Device* d3d = D3D::getDevice();
    ASSERT_NE(nullptr, d3d);
    DecoManager::Mesh* mesh = tray->slots[0].mesh;
    ASSERT_NE(nullptr, mesh);
    // Filling along y (the cases set the direction).
    tray->slots[0].axis = 1;
    bbox3d box;
    mesh->getWorldBox(box);
    // The point at a part of the box's height, in the middle of the other axes.
    auto at = [&](float part) {
        // Part 0 is the bottom of the box and part 1 its top, so 0.4 and 0.6 lie just below and
        // just above a test level of 0.5.
        return vec3d((box.min.x + box.max.x) * 0.5f, box.min.y + (box.max.y - box.min.y) * part,
                     (box.min.z + box.max.z) * 0.5f);
    };
    tray->testLevel = 0.5f;
    tray->pushEditorClipPlane(mesh);
    // The plane is pushed only while the dialog is open and only for the current slot's mesh;
    // otherwise the call leaves the device's count alone.
    EXPECT_EQ(0, d3d->clipPlaneCount) << "no dialog open";

    open();
    tray->pushEditorClipPlane(tray->slots[1].mesh);
    EXPECT_EQ(0, d3d->clipPlaneCount) << "not the current slot's mesh";
    struct Case {
        int invert;
        float kept;
        float cut;
    };
    // Without invert the part below the level stays, so 0.4 is kept and 0.6 cut; with invert the
    // two change places.
    for (const Case& c : {Case{0, 0.4f, 0.6f}, Case{1, 0.6f, 0.4f}}) {
        SCOPED_TRACE(c.invert);
        tray->slots[0].invert = c.invert;
        tray->pushEditorClipPlane(mesh);
        ASSERT_EQ(1, d3d->clipPlaneCount);
        float plane[4] = {};
        ASSERT_EQ(D3D_OK, D3D::Device::device->GetClipPlane(0, plane));
        // Direct3D keeps the points for which this sum is not negative, so its sign tells the kept
        // side from the cut one.
        auto side = [&](const vec3d& p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; };
        EXPECT_GT(side(at(c.kept)), 0.0f);
        EXPECT_LT(side(at(c.cut)), 0.0f);
        // Every push that took effect needs its pop: the next pass expects a count of exactly 1
        // again.
        tray->popEditorClipPlane(mesh);
        EXPECT_EQ(0, d3d->clipPlaneCount);
    }
}

TEST_F(TrayDialog, CloseAndDeletingTheDefinitionEndTheDialog)
{
    for (int command : {IDCANCEL, 8}) {
        SCOPED_TRACE(command);
        open();
        SendMessageW(hwnd, WM_COMMAND, command, 0);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(nullptr, tray->hwnd);
    }

    open();
    ASSERT_TRUE(IsWindow(hwnd));
    pile->getFunctions().disable(F::Kind::Tray);
    // The definition is gone after disable, so the pointer is cleared before TearDown could read
    // hwnd through it.
    tray = nullptr;
    EXPECT_FALSE(IsWindow(hwnd)) << "no window is left without its definition";
}

} // namespace
