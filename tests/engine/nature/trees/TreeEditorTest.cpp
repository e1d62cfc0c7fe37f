// The tree parameter editor: the refresh shows every bound value, the foliage list and counts.
#include "TreeFixture.h"
#include "RenderViewFixture.h"

#include "nature/TreeEditor.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace {

// Each test puts chosen values into a tree, creates the real editor dialog on it and reads the
// controls back through Win32 calls, so the window text itself is compared and not the editor's
// own data. The tree and its editor are tied by tree.editor, which the tests set by hand; through
// that link a load brings the dialog up to date. The small helpers turn a control into numbers or
// a flag, and expectEditors walks the bound editors of a level panel or of the dialog as a whole.
class TreeEditorDialog : public RenderViewFixture
{
};

// The numbers of a text written as "a | b | c".
std::vector<float> numbersOf(HWND window, int id)
{
    // Zeroed first, so a control without text ends in an empty list of numbers.
    wchar_t text[160] = {};
    GetDlgItemTextW(window, id, text, 160);
    std::vector<float> values;
    const wchar_t* p = text;
    while (*p) {
        wchar_t* end = nullptr;
        const float value = wcstof(p, &end);
        // wcstof leaves end at p where no number starts, so one character is skipped and the scan
        // goes on. "1.5 | -2.25" gives 1.5, steps over the space and the bar, then gives -2.25.
        if (end == p) {
            ++p;
            continue;
        }
        values.push_back(value);
        p = end;
    }
    return values;
}

void expectShown(HWND window, int id, std::vector<float> expected, const char* what)
{
    const std::vector<float> shown = numbersOf(window, id);
    // A different count ends this helper before the loop can index past the shown values. The
    // calling test goes on after it.
    ASSERT_EQ(expected.size(), shown.size()) << what << " " << id;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], shown[i], 0.0006f) << what << " " << id;
}

bool checked(HWND window, int id)
{
    return SendDlgItemMessageW(window, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool enabled(HWND window, int id)
{
    return IsWindowEnabled(GetDlgItem(window, id)) != FALSE;
}

// Every editor of a panel or block against its bound value.
template<class Panel>
void expectEditors(HWND window, Panel& editors)
{
    // Works for a level panel and for the editor itself because both have members named floats,
    // pairs and vectors. Components are expected in the order x, y, z.
    for (auto& e : editors.floats)
        expectShown(window, e.textId, {*e.target}, "float");
    for (auto& e : editors.pairs)
        expectShown(window, e.textId, {e.target->x, e.target->y}, "pair");
    for (auto& e : editors.vectors)
        expectShown(window, e.textId, {e.target->x, e.target->y, e.target->z}, "vector");
}

} // namespace

TEST_F(TreeEditorDialog, RefreshShowsEveryBoundValue)
{
    Tree tree(0);
    TreeFixture::grow(tree, true);
    // Values apart from the defaults, some outside the trackbar ranges.
    float step = 0.125f;
    // The step grows from level to level (0.125, 0.25, 0.375 and so on), so a panel bound to the
    // wrong level would show a wrong number. Eighths are exact as floats and add no rounding of
    // their own.
    for (TreeLevelParam& level : tree.params.bone.levels) {
        level.kink += step;
        level.angleRandom.x += step;
        level.up.z = step;
        level.segments += 3;
        step += 0.125f;
    }
    // Twins and the end cap are set on different levels, so the panel loop below can tell a
    // mixed-up box from a mixed-up level.
    tree.params.bone.levels[2].twins = 1;
    tree.params.bone.levels[1].capEnd = 1;
    tree.params.bone.length = 250.5f;
    tree.params.mesh.textureRepeat.y = 7.25f;
    tree.params.bone.origin.set(1.5f, -2.25f, 3.0f);
    tree.params.bone.alternate = 1;
    tree.storedValue = 417;
    tree.barkDiffuse = 0.375f;
    // On the heap because the test deletes it before the tree goes and then looks at the pointer
    // left in the tree.
    TreeEditor* editor = new TreeEditor(&tree);
    tree.editor = editor;
    ASSERT_TRUE(editor->create(nullptr));

    for (int i = 0; i < 4; ++i) {
        TreeEditor::LevelPanel& panel = editor->panels[i];
        expectEditors(panel.window, panel);
        expectShown(panel.window, panel.segments.textId, {float(tree.params.bone.levels[i].segments)}, "segments");
        EXPECT_EQ(i == 2, checked(panel.window, TreeEditor::idTwins)) << i;
        EXPECT_FALSE(checked(panel.window, TreeEditor::idFrond)) << i;
        EXPECT_EQ(i == 1, checked(panel.window, TreeEditor::idCapEnd)) << i;
    }
    expectEditors(editor->blocksWindow, *editor);
    // The int editors are outside expectEditors and are compared here, as floats like the rest.
    for (auto& e : editor->ints)
        expectShown(editor->blocksWindow, e.textId, {float(*e.target)}, "int");
    EXPECT_TRUE(checked(editor->blocksWindow, TreeEditor::idAlternate));
    expectShown(editor->hwnd, TreeEditor::idVertexCount, {float(tree.vertexCount())}, "vertices");
    expectShown(editor->hwnd, TreeEditor::idTriangleCount, {float(tree.triangleCount())}, "triangles");

    // A load refreshes: new values show without a call.
    Tree source(0);
    // The source keeps its default for alternate, so after the load the box ticked above has to be
    // clear again, while the stored value goes from 417 to 9.
    source.storedValue = 9;
    ASSERT_TRUE(TreeFixture::load(tree, TreeFixture::save(source)));
    expectShown(editor->blocksWindow, editor->ints[6].textId, {9.0f}, "stored value");
    EXPECT_FALSE(checked(editor->blocksWindow, TreeEditor::idAlternate));
    delete editor;
    // Deleting the editor has to take it out of the tree, or the next load would refresh a window
    // that is gone.
    EXPECT_EQ(nullptr, tree.editor);
}

TEST_F(TreeEditorDialog, FoliageListSelectsTheFirstOfEqualNames)
{
    Tree tree(0);
    TreeEditor editor(&tree);
    tree.editor = &editor;
    ASSERT_TRUE(editor.create(nullptr));
    HWND list = GetDlgItem(editor.hwnd, TreeEditor::idFoliageList);
    // With no foliage there is nothing to act on, so both buttons start disabled.
    EXPECT_EQ(0, SendMessageW(list, LB_GETCOUNT, 0, 0));
    EXPECT_FALSE(enabled(editor.hwnd, TreeEditor::idFoliageAction));
    EXPECT_FALSE(enabled(editor.hwnd, TreeEditor::idFoliageRemove));

    // Two equal names and a longer one that starts with them: the lookup has to settle on one of
    // the equals and must not match by prefix.
    const wchar_t* names[4] = {L"Oak", L"Twin", L"Twin", L"Twins"};
    Tree::Foliage* objects[4];
    for (int i = 0; i < 4; ++i) {
        objects[i] = new Tree::Foliage(&tree, String(names[i]), false);
        tree.foliageList().append(objects[i]);
    }
    editor.refreshFoliageList();
    EXPECT_EQ(4, SendMessageW(list, LB_GETCOUNT, 0, 0));
    // A filled list alone selects nothing; with no remembered name the refresh leaves the action
    // disabled.
    EXPECT_EQ(nullptr, editor.selectedFoliage());
    EXPECT_FALSE(enabled(editor.hwnd, TreeEditor::idFoliageAction));

    // Row 2 is the second "Twin", yet the first one is returned. Setting the selection by message
    // sends no notification to the dialog, so the name field is written by hand next.
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(objects[1], editor.selectedFoliage());
    SetDlgItemTextW(editor.hwnd, TreeEditor::idFoliageName, L"Twin");
    // The refresh selects by the text in the name field, so the selection moves from row 2 to row
    // 1, the first row of that name.
    editor.refreshFoliageList();
    EXPECT_EQ(1, SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(objects[1], editor.selectedFoliage());
    EXPECT_TRUE(enabled(editor.hwnd, TreeEditor::idFoliageAction));
    EXPECT_TRUE(enabled(editor.hwnd, TreeEditor::idFoliageRemove));

    // The remembered name decides: "Twins" is not taken for "Twin".
    SetDlgItemTextW(editor.hwnd, TreeEditor::idFoliageName, L"Twins");
    editor.refreshFoliageList();
    EXPECT_EQ(3, SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(objects[3], editor.selectedFoliage());
    // The refresh must also leave the name field as it was, since the next refresh reads it again.
    wchar_t text[32] = {};
    GetDlgItemTextW(editor.hwnd, TreeEditor::idFoliageName, text, 32);
    EXPECT_STREQ(L"Twins", text);
    // Unties the editor, a local variable, from the tree before both are destroyed at the end of
    // the test.
    tree.editor = nullptr;
}
