// The tray's settings dialog: which package meshes show the fill level, along which axis and
// direction, in how many steps, and the level the editor preview shows.
#include "functions/Tray.h"

#include "decorations/DecoMesh.h"
#include "base/LanguageManager.h"

#include "resources/TrayResources.h"

namespace {

// Edits the tray definition in place: each change goes straight into its members, so there is no
// OK step and IDCANCEL merely closes the window. setTexts and refreshControls carry state to the
// controls, and dialogProc carries input back. currentSlot decides which slot the axis and invert
// controls edit. Selecting a mesh only starts here: a Select button records its slot in
// pendingSelection, and this code never assigns a slot's mesh itself.
const UINT languageChanged = WM_USER + 20;
const UINT closeCommand = 8;
const int minimumSubdivision = 3;
const int maximumSubdivision = 100;

// These three arrays run parallel by slot index, so position i in each must name controls of the
// same slot. indexOf turns a control id back into that index.
const int slotRadios[DecoManager::Functions::Tray::slotCount] = {IDC_TRAY_SLOT_1, IDC_TRAY_SLOT_2, IDC_TRAY_SLOT_3};
const int meshEdits[DecoManager::Functions::Tray::slotCount] = {IDC_TRAY_MESH_1, IDC_TRAY_MESH_2, IDC_TRAY_MESH_3};
const int selectButtons[DecoManager::Functions::Tray::slotCount] = {IDC_TRAY_SELECT_1, IDC_TRAY_SELECT_2,
                                                                   IDC_TRAY_SELECT_3};
// The position is the value stored in a slot's axis: 0, 1 or 2.
const int axisRadios[3] = {IDC_TRAY_AXIS_X, IDC_TRAY_AXIS_Y, IDC_TRAY_AXIS_Z};

struct ControlText
{
    int id;
    const wchar_t* key;
};

const ControlText controlTexts[] = {
    {IDC_TRAY_FILL_GROUP, L"FillLevelMesh"},     {IDC_TRAY_SELECT_1, L"Select"},
    {IDC_TRAY_SELECT_2, L"Select"},              {IDC_TRAY_SELECT_3, L"Select"},
    {IDC_TRAY_AXIS_GROUP, L"Axis"},              {IDC_TRAY_INVERT, L"Invert"},
    {IDC_TRAY_SUBDIVISION_GROUP, L"Subdivision"}, {IDC_TRAY_TEST_GROUP, L"TestFillLevel"},
    {IDCANCEL, L"Close"},
};

// The index of id in ids, or -1.
template<int count>
int indexOf(const int (&ids)[count], int id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id)
            return i;
    return -1;
}

} // namespace

void DecoManager::Functions::Tray::setTexts()
{
    SetWindowTextW(hwnd, LanguageManager::getText(L"Tray").getText());
    for (const ControlText& entry : controlTexts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).getText());
}

void DecoManager::Functions::Tray::refreshControls()
{
    // currentSlot indexes slots below, so a value outside the range, such as -1 or 3, falls back
    // to slot 0 first.
    if (currentSlot < 0 || currentSlot >= slotCount)
        currentSlot = 0;
    for (int i = 0; i < slotCount; ++i) {
        setCheck(slotRadios[i], hwnd, i == currentSlot);
        const String name = slots[i].mesh ? slots[i].mesh->meshName : LanguageManager::getText(L"NoSelection");
        SetDlgItemTextW(hwnd, meshEdits[i], name.getText());
    }
    const Slot& slot = slots[currentSlot];
    for (int axis = 0; axis < 3; ++axis)
        setCheck(axisRadios[axis], hwnd, slot.axis == axis);
    setCheck(IDC_TRAY_INVERT, hwnd, slot.invert != 0);
    testSlider.refresh(hwnd);
}

INT_PTR DecoManager::Functions::Tray::dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        setTexts();
        initScrollEdit(hwnd, IDC_TRAY_SUBDIVISION, IDC_TRAY_SUBDIVISION_SPIN, minimumSubdivision,
                       maximumSubdivision, subdivision);
        // A subdivision of zero or less still gives the slider one step.
        testSlider.slider.steps = subdivision > 0 ? subdivision : 1;
        testSlider.attach(hwnd);
        refreshControls();
        return 1;
    case languageChanged:
        setTexts();
        refreshControls();
        return 1;
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, IDC_TRAY_SUBDIVISION_SPIN)) {
            stepScrollEdit(reinterpret_cast<HWND>(lParam), hwnd, LOWORD(wParam), IDC_TRAY_SUBDIVISION, 1);
            // Starts from the stored value, and a number outside 3 to 100 isn't taken over: if 20
            // is stored and the field reads 150, subdivision and the slider both stay at 20.
            int read = subdivision;
            getItemInt(IDC_TRAY_SUBDIVISION, read, hwnd);
            if (read >= minimumSubdivision && read <= maximumSubdivision)
                subdivision = read;
            testSlider.slider.steps = subdivision;
            testSlider.slider.setSteps();
            testSlider.refresh(hwnd);
            return 1;
        }
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int slot = indexOf(slotRadios, id);
        const int select = indexOf(selectButtons, id);
        const int axis = indexOf(axisRadios, id);
        // Only the slot radios are updated here. A call to refreshControls would write the slot's
        // mesh name back over the waiting text.
        if (select >= 0) {
            const String waiting = LanguageManager::getText(L"PleaseSelectMesh").concatText(L"...");
            SetDlgItemTextW(hwnd, meshEdits[select], waiting.getText());
            pendingSelection = currentSlot = select;
            for (int i = 0; i < slotCount; ++i)
                setCheck(slotRadios[i], hwnd, i == select);
        } else if (slot >= 0) {
            currentSlot = slot;
            refreshControls();
        } else if (axis >= 0) {
            slots[currentSlot].axis = axis;
        } else if (id == IDC_TRAY_INVERT) {
            slots[currentSlot].invert = isChecked(IDC_TRAY_INVERT, hwnd) ? 1 : 0;
        } else if (id == IDCANCEL || id == int(closeCommand)) {
            // Returns at once, so the test slider isn't handed a message for a dialog that has
            // just been closed.
            close(0);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    // Commands handled above also get here, apart from the closing ones, as do scroll messages
    // that don't come from the subdivision spin control.
    testSlider.handleMessage(hwnd, wParam, message, lParam);
    return 0;
}
