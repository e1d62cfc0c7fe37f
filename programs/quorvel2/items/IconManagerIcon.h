// One item of a room's folder shown as a physical icon: its body is a decoration of the style
// package of its kind, placed by its stored record or at a free place.
#pragma once

#include "items/IconManager.h"

#include "core/SCList.h"
#include "scene/EntityManager.h"

class BaseEntity;
class Decoration;
class Window;

class IconManager::Icon : public FolderManager::Item
{
public:
    // Builds the item and places it (mode 5).
    Icon(IconManager* manager, const ItemIDList& child);
    // The body goes with the icon.
    ~Icon() override;

    // The caption takes the new display name.
    void onRenamed() override;
    // The body's render states take the new picture.
    void onIconLoaded() override;
    void applyThumbnail() override;
    // Icons become hot through the 3D view, never by the folder model's own test.
    bool hitTest(const PointerContext*) override { return false; }
    // The centre of the body's box; false without a body.
    bool getTooltipAnchor(vec3d& position) override;
    // A held right press also shows the icon's own menu; a double click on an icon lying in a
    // pile shows the pile's contents.
    void rightPressOnBody(Window* window, bool held) override;
    void openFromBody() override;

    IconManager* getIconManager() const { return static_cast<IconManager*>(manager); }
    // The package of the item's kind (mode 1 for the recycle bin); null for none.
    DecoManager::Package* getStylePackage(int32_t& mode) const;
    // Gives the icon a body unless it has one.
    void place(int32_t mode);
    // Removes the body from the room.
    void releaseDeco();
    // Window input: without a package for its kind the body goes; an icon outside a tray gets
    // one when it has none.
    void checkPlacement();
    // The body, or null.
    Decoration* getDecoration() const;
    bool hasNoDecoration() const { return decorationNode == nullptr; }
    // The room entity manager rebuilt the body: its new node.
    void replaceDecorationNode(SCList<BaseEntity>::Node* node);
    // The caption takes the selected or unselected look; the render states follow.
    void onSelectedChanged() override;
    void onHoverChanged() override { refreshDecoration(); }
    // The render states of the body's meshes again.
    void refreshDecoration();
    // The hot flag goes unless the body is the object under the cursor (or there is none).
    void unhover(const BaseEntity* underCursor);
    // The body's rigid body halts.
    void stop();
    // The icon's own menu at the cursor (its entries, then the item's); the menu context
    // holds the icon and its body. 1.
    int showContextMenu(Window& window);
    // The caption (when the body has one) wraps at size pixels.
    void applyLabelSize(int32_t size);

    // ---- Trays and piles.
    // The tray slot (a sub-entity of a tray decoration) that holds the icon, or null.
    EntityManager::SubEntity* getTraySlot() const { return traySlot; }
    // A slot: the body goes and the slot holds the icon. Null: the body is made again by
    // mode (3 at the raster's placement matrix, falling back to 5 without a raster).
    void setTraySlot(EntityManager::SubEntity* slot, int32_t mode);
    // The decoration whose accumulation area holds the body, or null.
    Decoration* getPile() const { return pile; }
    void setPile(Decoration* owner) { pile = owner; }
    // Virtual spaces of trays and piles: the icon's absolute or relative identifier is one
    // of the list's.
    bool isAmong(const ItemIDList* ids, int count) const;
    // The icon of a room folder's item, or null for an item of another model.
    static Icon* of(FolderManager::Item* item);

    // The placement mode of a new body: 4 with a stored record; in a new room mode 5 becomes
    // 0, and 6 or 7 for the two wall shortcuts ("Twitter.lnk" wins over "Facebook.lnk").
    static int32_t placementMode(const wchar_t* parsingName, bool hasRecord, bool roomIsNew, int32_t mode);

private:
    // The bindings of the manager that name this item: the first tray slot found for each.
    void rejoinTray();

    EntityManager::SubEntity* traySlot;
    Decoration* pile;
    // The node of the room entity list that holds the body; null without one.
    SCList<BaseEntity>::Node* decorationNode;
};
