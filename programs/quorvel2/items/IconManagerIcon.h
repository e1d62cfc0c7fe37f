// One item of a room's folder shown as a physical icon: its body is a decoration of the style
// package of its kind, placed by its stored record or at a free place.
#pragma once

#include "items/IconManager.h"

#include "core/SCList.h"

class BaseEntity;
class Decoration;

class IconManager::Icon : public FolderManager::Item
{
public:
    // Builds the item and places it (mode 5).
    Icon(IconManager* manager, const ItemIDList& child);
    // The body goes with the icon.
    ~Icon() override;

    void onRenamed() override {}
    // Icons become hot through the 3D view, never by the folder model's own test.
    bool hitTest(const PointerContext*) override { return false; }
    // The centre of the body's box; false without a body.
    bool getTooltipAnchor(vec3d& position) override;

    IconManager* getIconManager() const { return static_cast<IconManager*>(manager); }
    // The package of the item's kind (mode 1 for the recycle bin); null for none.
    DecoManager::Package* getStylePackage(int32_t& mode) const;
    // Gives the icon a body unless it has one.
    void place(int32_t mode);
    // Removes the body from the room.
    void releaseDeco();
    // The body, or null.
    Decoration* getDecoration() const;
    bool hasNoDecoration() const { return decorationNode == nullptr; }
    // The room entity manager rebuilt the body: its new node.
    void replaceDecorationNode(SCList<BaseEntity>::Node* node);
    void onSelectedChanged() override { refreshDecoration(); }
    void onHoverChanged() override { refreshDecoration(); }
    // The render states of the body's meshes again.
    void refreshDecoration();
    // The body's rigid body halts.
    void stop();

    // The placement mode of a new body: 4 with a stored record; in a new room mode 5 becomes
    // 0, and 6 or 7 for the two wall shortcuts ("Twitter.lnk" wins over "Facebook.lnk").
    static int32_t placementMode(const wchar_t* parsingName, bool hasRecord, bool roomIsNew, int32_t mode);

private:
    // The node of the room entity list that holds the body; null without one.
    SCList<BaseEntity>::Node* decorationNode;
};
