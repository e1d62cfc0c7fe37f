// The tree parameter editor: a modeless dialog of its own layout that shows every parameter of a
// tree, its foliage objects and its vertex and triangle counts.
#pragma once

#include "nature/Tree.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

class TreeEditor : public Template, public Tree::Editor
{
public:
    // Control numbers.
    enum {
        idTwins = 1176,
        idFrond = 1016,
        idCapEnd = 1177,
        idAlternate = 1091,
        idVertexCount = 1118,
        idTriangleCount = 1119,
        idFoliageName = 1059,
        idFoliageAction = 1192,
        idFoliageRemove = 1058,
        idFoliageList = 1060,
        idBarkPreview = 1061,
    };

    // One level record's editors, in a child window of their own.
    struct LevelPanel {
        HWND window;
        TreeLevelParam* level;
        DialogTools::Vec3ValueSlider vectors[2];
        DialogTools::IntValueSlider segments;
        DialogTools::ValueSlider floats[7];
        DialogTools::Vec2ValueSlider pairs[3];
    };

    // Bound to the tree's fields; no window yet.
    explicit TreeEditor(Tree* edited);
    ~TreeEditor() override;

    // The dialog over parent (null: none), shown. False when it cannot be made.
    bool create(HWND parent);

    // Everything again: level panels, the other editors, 1091, bark preview, foliage, counts.
    void refresh() override;
    void objectRemoved(int) override {}
    void refreshFoliageList();
    // The first foliage object with the selected item's name; null when none.
    Tree::Foliage* selectedFoliage();
    void refreshCounts();

    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    Tree* tree;
    LevelPanel panels[4];
    DialogTools::Vec3ValueSlider vectors[2];
    DialogTools::ValueSlider floats[27];
    DialogTools::IntValueSlider ints[7];
    DialogTools::Vec2ValueSlider pairs[2];
    DialogTools::Bitmap barkPreview;
    // The child window of the editors outside the level panels (and of check box 1091).
    HWND blocksWindow;

private:
    void makeControls();
};
