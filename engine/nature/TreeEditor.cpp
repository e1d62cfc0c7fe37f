// The tree parameter editor: controls made in code, value editors bound to the tree's fields,
// and the refresh of every control.
#include "nature/TreeEditor.h"

#include "nature/TreeFoliage.h"
#include "scene/StoredMesh.h"

#include <commctrl.h>

namespace {

// Builds the tree dialog from code instead of a resource and keeps its controls in step with the
// tree. create opens an empty window, makeControls fills it, and refresh loads the current values
// before the window is shown. Layout hands out positions and control numbers, and the bind
// functions tie each numbered control group to the address of one tree field. Those addresses
// point into the edited tree, so it has to stay in place while the editors work. The foliage list
// is matched to objects by name, because its items hold text only.
const int rowHeight = 20;
const int trackbarWidth = 120;
const int textWidth = 110;
// 120 + 110 + 10 gives columns of 240 pixels, so the four level panels span 960.
const int columnWidth = trackbarWidth + textWidth + 10;
// Trackbar steps of every editor.
const int steps = 200;

// Places controls row by row in a window, starting a new column after rowsPerColumn rows.
class Layout
{
public:
    // Numbers run upward from firstId within one parent window. Layouts with different parents may
    // therefore start at the same number, as the level panels do.
    Layout(HWND parent, int firstId, int rowsPerColumn)
        : parent(parent), nextId(firstId), rows(rowsPerColumn), row(0), column(0)
    {
    }

    // count trackbars side by side and a text after them; the ids into trackbars and text.
    void editor(int count, int* trackbars, int& text)
    {
        // The trackbars share one fixed width: one gets 120 pixels, two get 60 each and three get
        // 40 each, so the text beside them lines up in every row.
        const int width = trackbarWidth / count;
        for (int i = 0; i < count; ++i) {
            trackbars[i] = nextId++;
            make(TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_NOTICKS, x() + i * width, width, trackbars[i]);
        }
        text = nextId++;
        make(L"STATIC", L"", WS_CHILD | WS_VISIBLE, x() + trackbarWidth + 4, textWidth, text);
        next();
    }

    // Check boxes take a fixed number from the caller and leave nextId alone, so refresh can
    // address them by name.
    void check(int id, const wchar_t* label)
    {
        make(L"BUTTON", label, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, x(), columnWidth - 10, id);
        next();
    }

    HWND make(const wchar_t* kind, const wchar_t* text, DWORD style, int left, int width, int id)
    {
        // For a child window the menu argument carries the control number. The height is two
        // pixels less than the row, which leaves a gap between rows.
        return CreateWindowExW(0, kind, text, style, left, 4 + row * rowHeight, width, rowHeight - 2, parent,
                               reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    }

    int x() const { return 4 + column * columnWidth; }
    int bottom() const { return 4 + rows * rowHeight; }

private:
    void next()
    {
        // With 13 rows, the control after row 12 goes to row 0 of the next column.
        if (++row == rows) {
            row = 0;
            ++column;
        }
    }

    HWND parent;
    int nextId;
    int rows;
    int row;
    int column;
};

void bindFloat(Layout& layout, DialogTools::ValueSlider& editor, float* target, float minimum, float maximum)
{
    // The numbers go to init, while later attach and refresh calls pass only the window. The same
    // editor must therefore be used with the window its controls were made in.
    int trackbar, text;
    layout.editor(1, &trackbar, text);
    editor.init(steps, target, trackbar, text, 3, minimum, maximum, true);
}

void bindInt(Layout& layout, DialogTools::IntValueSlider& editor, int32_t* target, int minimum, int maximum)
{
    int trackbar, text;
    layout.editor(1, &trackbar, text);
    editor.init(steps, target, trackbar, text, minimum, maximum, true, false);
}

void bindPair(Layout& layout, DialogTools::Vec2ValueSlider& editor, vec2d* target, float minimum, float maximum)
{
    int trackbars[2], text;
    layout.editor(2, trackbars, text);
    editor.init(steps, trackbars, target, text, 3, minimum, maximum, true);
}

void bindVector(Layout& layout, DialogTools::Vec3ValueSlider& editor, vec3d* target, float minimum, float maximum)
{
    int trackbars[3], text;
    layout.editor(3, trackbars, text);
    editor.init(steps, trackbars, target, text, 3, minimum, maximum, true);
}

void markCheckBox(HWND window, int id, int32_t flag)
{
    // Any nonzero flag shows as checked. BM_SETCHECK sends no click notification, so a refresh
    // does not look like user input.
    SendDlgItemMessageW(window, id, BM_SETCHECK, flag ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The child window of a level panel answers nothing itself.
INT_PTR CALLBACK panelProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets Windows set the default focus; FALSE leaves the message to
    // default handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// An empty dialog of the size (dialog units) in memory, for CreateDialogIndirectParamW.
struct EmptyDialog {
    DLGTEMPLATE head;
    // A dialog template is followed in memory by these three words. Zero in each means no menu,
    // the standard dialog class and an empty title.
    WORD menu, windowClass, title;
};

HWND emptyDialog(HWND parent, DWORD style, DLGPROC procedure, LPARAM parameter)
{
    // Zeroing also sets the control count and the size to 0, so callers size the window afterwards
    // with SetWindowPos.
    EmptyDialog dialog = {};
    dialog.head.style = style;
    // The template may live on the stack, since Windows needs it only during this call.
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialog.head, parent, procedure, parameter);
}

} // namespace

// panels() zeroes the window and level pointers, which stay null until makeControls fills them.
TreeEditor::TreeEditor(Tree* edited) : tree(edited), panels(), blocksWindow(nullptr) {}

TreeEditor::~TreeEditor()
{
    barkPreview.release();
    // The tree's link is cleared only if it still names this editor, so another editor that has
    // taken its place stays registered.
    if (tree && tree->editor == this)
        tree->editor = nullptr;
    modeless = 1;
    close(0);
}

bool TreeEditor::create(HWND parent)
{
    // Registers the trackbar window class. Without it the trackbars made by Layout could not be
    // created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    modeless = 1;
    // Windows passes this to the dialog procedure with WM_INITDIALOG. The returned handle is not
    // used: success is judged by hwnd, which has to be set during the call.
    emptyDialog(parent, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, sharedDialogProc, LPARAM(this));
    if (!hwnd)
        return false;
    SetWindowTextW(hwnd, L"Tree");
    makeControls();
    // The width covers four columns and the foliage strip at the right. The height covers 17 panel
    // rows and 14 rows for the other blocks, 31 x 20 pixels, and 40 more for the frame.
    SetWindowPos(hwnd, nullptr, 0, 0, 4 * columnWidth + 230, 31 * rowHeight + 40, SWP_NOMOVE | SWP_NOZORDER);
    // The window has no WS_VISIBLE style, so the values are in place before ShowWindow reveals it.
    refresh();
    ShowWindow(hwnd, SW_SHOW);
    return true;
}

// Needs hwnd, as every window made here descends from it. Within each block the controls come
// first and attach follows, because attach works on controls that exist.
void TreeEditor::makeControls()
{
    TreeBoughParam& p = tree->params;
    for (int i = 0; i < 4; ++i) {
        LevelPanel& panel = panels[i];
        // Kept for refresh, which reads the three check box flags through it; they have no value
        // editor.
        panel.level = &p.bone.levels[i];
        panel.window = emptyDialog(hwnd, WS_CHILD | WS_VISIBLE | DS_CONTROL, panelProc, 0);
        SetWindowPos(panel.window, nullptr, i * columnWidth, 0, columnWidth, 17 * rowHeight, SWP_NOZORDER);
        // A panel uses 16 of the 17 rows: two vectors, one integer, seven floats, three pairs and
        // three check boxes. It therefore stays in one column.
        Layout layout(panel.window, 3000, 17);
        TreeLevelParam& level = *panel.level;
        bindVector(layout, panel.vectors[0], &level.attraction, -1.0f, 1.0f);
        bindVector(layout, panel.vectors[1], &level.up, -1.0f, 1.0f);
        bindInt(layout, panel.segments, &level.segments, 1, 100);
        // The position in this array decides which floats editor shows which field. Index 3 is
        // kink, the one value that ranges to 5 instead of 1.
        float* values[7] = {&level.boneShare,   &level.childZoneStart,    &level.childZoneEnd,    &level.kink,
                            &level.childShare, &level.childLengthAtBase, &level.childLengthAtEnd};
        for (int k = 0; k < 7; ++k)
            bindFloat(layout, panel.floats[k], values[k], 0.0f, k == 3 ? 5.0f : 1.0f);
        bindPair(layout, panel.pairs[0], &level.angleStep, -180.0f, 180.0f);
        bindPair(layout, panel.pairs[1], &level.angleOffset, -180.0f, 180.0f);
        bindPair(layout, panel.pairs[2], &level.angleRandom, 0.0f, 360.0f);
        layout.check(idTwins, L"Twins");
        layout.check(idFrond, L"Frond");
        layout.check(idCapEnd, L"Cap end");
        panel.vectors[0].attach(panel.window);
        panel.vectors[1].attach(panel.window);
        panel.segments.attach(panel.window);
        for (DialogTools::ValueSlider& editor : panel.floats)
            editor.attach(panel.window);
        for (DialogTools::Vec2ValueSlider& editor : panel.pairs)
            editor.attach(panel.window);
    }

    // The other blocks below the panels, in a child window of their own.
    blocksWindow = emptyDialog(hwnd, WS_CHILD | WS_VISIBLE | DS_CONTROL, panelProc, 0);
    HWND others = blocksWindow;
    SetWindowPos(others, nullptr, 0, 17 * rowHeight, 4 * columnWidth, 14 * rowHeight, SWP_NOZORDER);
    // 2 vectors, 27 floats, 7 integers, 2 pairs and a check box make 39 rows, which fill three
    // columns of 13 exactly. One more editor would open a fourth column, the last that fits the
    // window's width.
    Layout layout(others, 2000, 13);
    bindVector(layout, vectors[0], &p.bone.origin, -10.0f, 10.0f);
    bindVector(layout, vectors[1], &p.bone.direction, -1.0f, 1.0f);
    struct FloatField {
        float* value;
        float maximum;
    };
    // Entry k belongs to floats[k] and has a minimum of 0. A new entry needs the array size here,
    // the loop bound below and the size of floats in the class changed together.
    const FloatField fields[27] = {
        {&p.bone.length, 100.0f},          {&p.bone.childCountExponent, 4.0f}, {&p.bone.radius, 10.0f},
        {&p.bone.minRadius, 5.0f},         {&p.bone.taperExponent, 5.0f},      {&p.bone.bendAway, 2.0f},
        {&p.bone.childThicknessMin, 1.0f}, {&p.bone.radiusLoss, 2.0f},         {&p.mesh.frondWidthBase, 5.0f},
        {&p.mesh.frondWidthEnd, 5.0f},     {&p.mesh.ringDensity, 1.0f},        {&p.mesh.bendThreshold, 1.0f},
        {&p.mesh.radiusThreshold, 1.0f},   {&p.mesh.radiusJitter, 1.0f},       {&p.mesh.textureTwist, 10.0f},
        {&p.root.sidesExponent, 4.0f},     {&p.root.ringDensity, 1.0f},        {&p.root.ringDensityExponent, 4.0f},
        {&p.root.zone, 1.0f},              {&p.root.thicknessMin, 5.0f},       {&p.root.thicknessMax, 5.0f},
        {&p.root.spreadAtGround, 10.0f},   {&p.root.spreadAtTop, 10.0f},       {&p.root.spreadExponent, 4.0f},
        {&p.root.spreadRandom, 1.0f},      {&tree->barkAmbient, 2.0f},         {&tree->barkDiffuse, 2.0f}};
    for (int k = 0; k < 27; ++k)
        bindFloat(layout, floats[k], fields[k].value, 0.0f, fields[k].maximum);
    // Index 3, sidesAtGround, goes up to 200 and the others up to 360.
    int32_t* integers[7] = {&p.bone.frondBlades, &p.mesh.sides,      &p.root.count,        &p.root.sidesAtGround,
                            &p.root.angleStep,   &p.root.angleJitter, &tree->storedValue};
    for (int k = 0; k < 7; ++k)
        bindInt(layout, ints[k], integers[k], 0, k == 3 ? 200 : 360);
    bindPair(layout, pairs[0], &p.mesh.textureRepeat, 0.0f, 20.0f);
    bindPair(layout, pairs[1], &p.mesh.textureExponent, 0.0f, 4.0f);
    layout.check(idAlternate, L"Alternate");
    for (DialogTools::Vec3ValueSlider& editor : vectors)
        editor.attach(others);
    for (DialogTools::ValueSlider& editor : floats)
        editor.attach(others);
    for (DialogTools::IntValueSlider& editor : ints)
        editor.attach(others);
    for (DialogTools::Vec2ValueSlider& editor : pairs)
        editor.attach(others);

    // Foliage, counts and the bark preview at the right of the other blocks.
    const int left = 4 * columnWidth + 8, top = 4;
    HINSTANCE module = GetModuleHandleW(nullptr);
    // These controls are direct children of the dialog, so GetDlgItem with hwnd finds them. The
    // check boxes sit in child windows and must be looked up there.
    auto make = [&](const wchar_t* kind, DWORD style, int x, int y, int width, int height, int id) {
        CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | style, x, y, width, height, hwnd,
                        reinterpret_cast<HMENU>(INT_PTR(id)), module, nullptr);
    };
    // There is no LBS_SORT style, so items keep the order in which they are inserted.
    make(L"LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, left, top, 200, 160, idFoliageList);
    make(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, left, top + 164, 200, 20, idFoliageName);
    make(L"BUTTON", BS_PUSHBUTTON, left, top + 188, 96, 22, idFoliageAction);
    make(L"BUTTON", BS_PUSHBUTTON, left + 104, top + 188, 96, 22, idFoliageRemove);
    SetDlgItemTextW(hwnd, idFoliageAction, L"Textures");
    SetDlgItemTextW(hwnd, idFoliageRemove, L"Remove");
    make(L"STATIC", 0, left, top + 220, 200, 20, idVertexCount);
    make(L"STATIC", 0, left, top + 244, 200, 20, idTriangleCount);
    make(L"STATIC", 0, left, top + 272, 128, 128, idBarkPreview);
    // Comes after the static control is made, because the preview is given that control's handle.
    barkPreview.create(GetDlgItem(hwnd, idBarkPreview), true, 0, 0);
}

void TreeEditor::refresh()
{
    // Without a window there are no controls to update.
    if (!hwnd)
        return;
    for (LevelPanel& panel : panels) {
        panel.vectors[0].refresh(panel.window);
        panel.vectors[1].refresh(panel.window);
        panel.segments.refresh(panel.window);
        for (DialogTools::ValueSlider& editor : panel.floats)
            editor.refresh(panel.window);
        for (DialogTools::Vec2ValueSlider& editor : panel.pairs)
            editor.refresh(panel.window);
        markCheckBox(panel.window, idTwins, panel.level->twins);
        markCheckBox(panel.window, idFrond, panel.level->frond);
        markCheckBox(panel.window, idCapEnd, panel.level->capEnd);
    }
    HWND others = blocksWindow;
    for (DialogTools::Vec3ValueSlider& editor : vectors)
        editor.refresh(others);
    for (DialogTools::ValueSlider& editor : floats)
        editor.refresh(others);
    for (DialogTools::IntValueSlider& editor : ints)
        editor.refresh(others);
    for (DialogTools::Vec2ValueSlider& editor : pairs)
        editor.refresh(others);
    markCheckBox(others, idAlternate, tree->params.bone.alternate);
    // The preview is redrawn only when the bark texture could be copied into it.
    if (tree->barkTexture.copyToBitmap(barkPreview))
        barkPreview.show(POINT{1, 0});
    refreshFoliageList();
    refreshCounts();
}

void TreeEditor::refreshFoliageList()
{
    HWND list = GetDlgItem(hwnd, idFoliageList);
    // Emptying the list loses its selection, so the name is saved first. It comes from the edit
    // box, so an object renamed to the text in that box is selected again.
    wchar_t remembered[261] = {};
    const bool selected = SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    if (selected)
        GetDlgItemTextW(hwnd, idFoliageName, remembered, 261);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (SCList<Tree::Foliage>::Node* node = tree->foliageList().getHead(); node; node = node->next)
        SendMessageW(list, LB_INSERTSTRING, WPARAM(-1), LPARAM(node->element->name.getText()));
    // The first item of exactly that name.
    if (selected) {
        const LRESULT found = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(remembered));
        if (found != LB_ERR)
            SendMessageW(list, LB_SETCURSEL, WPARAM(found), 0);
    }
    // Selecting by message sends no LBN_SELCHANGE, so the buttons and the name box are updated
    // here. With nothing selected both buttons are disabled and the name box keeps its text.
    Tree::Foliage* object = selectedFoliage();
    EnableWindow(GetDlgItem(hwnd, idFoliageAction), object != nullptr);
    EnableWindow(GetDlgItem(hwnd, idFoliageRemove), object != nullptr);
    if (object)
        SetDlgItemTextW(hwnd, idFoliageName, object->name.getText());
}

Tree::Foliage* TreeEditor::selectedFoliage()
{
    HWND list = GetDlgItem(hwnd, idFoliageList);
    const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (item == LB_ERR)
        return nullptr;
    // LB_GETTEXT copies without a limit, so the length is checked first: 260 characters and the
    // terminator fill the buffer. An LB_ERR result is negative and fails the same test.
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(item), 0);
    wchar_t text[261] = {};
    if (length < 0 || length > 260 || SendMessageW(list, LB_GETTEXT, WPARAM(item), LPARAM(text)) == LB_ERR)
        return nullptr;
    // The result points at an element of the tree's own list and must not be kept past that
    // object's removal.
    for (SCList<Tree::Foliage>::Node* node = tree->foliageList().getHead(); node; node = node->next)
        if (wcscmp(node->element->name.getText(), text) == 0)
            return node->element;
    return nullptr;
}

void TreeEditor::refreshCounts()
{
    wchar_t text[32];
    // _snwprintf adds no terminator when the text fills the limit, so the last place is set by
    // hand.
    _snwprintf(text, 31, L"%i", tree->vertexCount());
    text[31] = 0;
    SetDlgItemTextW(hwnd, idVertexCount, text);
    _snwprintf(text, 31, L"%i", tree->triangleCount());
    text[31] = 0;
    SetDlgItemTextW(hwnd, idTriangleCount, text);
}

INT_PTR TreeEditor::dialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
