// The cascading menu of the previous desktop: items built on the push button, each owning its
// sub items and the style they show, all positioned relative to the root of their tree.
#pragma once

#include "core/SCList.h"
#include "core/String.h"
#include "render/UserInterfaceButton.h"

class MiniTutorial;

class MenuItem : public UserInterface::Button
{
public:
    // Open directions of layoutMenu and placeSubItems.
    enum Direction { openLeft = 0, openRight = 2 };

    // A root on layer: empty caption, no sub items, showing its own sub style.
    MenuItem(D3D::Device::SwapChain* swapChain, int layer, float targetAlpha, float fadeSpeed);
    // A sub item of parentItem in root's tree, on the root's layer + 1, positioned relative to
    // the root and drawn blended with point sampling.
    MenuItem(D3D::Device::SwapChain* swapChain, MiniTutorial* root, MenuItem* parentItem, const intvec2d& position,
             Style* style, const String& caption, UserInterface::UIFont::Face* font, const Color& captionColour,
             const String& name);
    ~MenuItem() override;

    // A new last sub item at (0, 0) showing this item's sub style; subWidth grows to the
    // caption's width + 17. Null, with nothing added, when it cannot be made.
    MenuItem* addSubItem(D3D::Device::SwapChain* swapChain, const String& caption, UserInterface::UIFont::Face* font,
                         const Color& captionColour, const String& name);
    // New caption for item; the parent's subWidth becomes its widest caption + 17, and when that
    // changed and relayout is set the root lays the menu out again (rebuilt, opening right).
    static void setCaption(MenuItem* item, const String& caption, bool relayout);
    // Places the sub items below origin (relative to the root), 30 pixels apart, and their own
    // sub items beside them; rebuild repaints the sub style first.
    virtual void placeSubItems(const intvec2d& origin, bool rebuild, int direction);
    virtual void showSubItems();
    // With a list: hides each of its items after all of the item's descendants. With null: the
    // same for the sub items of each direct sub item (the direct ones stay).
    void closeSubMenus(SCList<MenuItem>* list);
    // subWidth + the widest (treeWidth of a sub item + 3); 0 without sub items.
    int treeWidth();

    void onPress() override;
    void onHoverEnter() override;

    MiniTutorial* getRoot() const { return root; }

    MenuItem* parentItem;
    int subWidth;
    Style subStyle;
    String name;
    SCList<MenuItem> subItems;

protected:
    // The tree's root; the root's constructor sets it to itself.
    MiniTutorial* root;
};
