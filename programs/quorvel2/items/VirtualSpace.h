// A shell folder shown as a frosted panel floating over the object that opened it: a grid of
// icons with captions, a scroll bar, backward, forward, sort and close buttons. A folder model
// and an input handler of its window; main thread only.
#pragma once

#include "decorations/GrabInterface.h"
#include "items/DelimiterInterface.h"
#include "items/FolderManager.h"
#include "items/VirtualSpaceManager.h"

#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "render/StructTexture.h"
#include "render/TextWidget.h"

#include <stdint.h>

class Camera;
class VirtualSpace;

class VirtualSpace : public FolderManager, public GrabInterface
{
public:
    class Item;
    class Button;
    class PrevButton;
    class NextButton;
    class OrderByButton;
    class CloseButton;
    class Scrollbar;

    // A corner of a panel, a cell or a button: position, colour, texture coordinates.
    struct Vertex
    {
        vec3d position;
        uint32_t colour = 0;
        float u = 0.0f, v = 0.0f;
    };
    struct ScreenVertex
    {
        float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    };

    enum FadeState : int32_t { Idle = 0, Opening = 1, Closing = 2 };

    // Layout units; a world size is a layout size times worldScale.
    static constexpr float cell = 0.79f;
    static constexpr float gap = 0.05f;
    static constexpr float captionHeight = 0.34f;
    static constexpr float columnPitch = 0.84f;
    static constexpr float rowPitch = 1.18f;
    static constexpr float worldScale = 1.34f;
    static constexpr float floorDistance = 0.7f;
    static constexpr float frameMargin = 0.35f;

    // Loads the folder, becomes the manager's active space and one of the window's input
    // handlers.
    VirtualSpace(VirtualSpaceManager* manager, FolderRoom* room, const vec3d* anchor, const ItemIDList& folder,
                 DelimiterInterface* filter, void* filterValue);
    ~VirtualSpace() override;

    // ---- Folder-model operations.

    bool isVirtualSpace() const override { return true; }
    FolderManager::Item* createItem(const ItemIDList& child) override;
    void onFolderDeleted() override { fadeState = Closing; }
    void sortItems() override;
    int firstItemIndex() override { return firstVisible; }
    int endItemIndex() override { return endVisible; }
    void onKey(int keyCode) override;
    void onItemsChanged(History& current) override;
    void onNavigated(History* previous, const ItemIDList* itemId) override;
    int showItem(int index) override;
    // Dropped items of a tray's or pile's space move between trays, piles and the room;
    // other spaces move the files.
    bool moveItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent) override;
    // Paste of cut items into a tray's space puts them into its slot.
    void runCommand(int commandId) override;
    // The per-frame update; 0 once the closing fade has ended.
    int updateIfChanged() override;
    bool getTooltipAnchor(vec3d& position) override;

    // ---- Input of the window.

    bool onHover(InputContext& context) override;
    bool onLeftButtonDown(InputContext& context) override;
    bool onDoubleClick(InputContext& context) override;
    bool onRightButtonDown(InputContext& context) override;
    bool onContextMenu(InputContext& context) override;
    bool onWheel(InputContext& context, int notches) override;
    bool onOther(InputContext&) override { return true; }
    void onLeftButtonUp(InputContext& context) override;

    // ---- Own operations.

    // The cursor ray hits the panel (the cursor then becomes the arrow).
    bool isOverPanel(const InputContext& context) const;
    // The ray from the camera towards the point misses the panel.
    bool isPointUnobstructed(const vec3d& point) const;
    void render();
    // Every visible item ends its drag.
    void endItemDrags();
    bool isBusy() const { return fadeState != Idle; }
    bool isClosed() const { return closed != 0; }
    int getRegion() const { return region; }
    void setRegion(int value) { region = value; }
    const vec3d* getAnchor() const { return anchor; }
    // The handle that opened the space; it forgets the space when the space is deleted.
    void setHolder(VirtualSpaceManager::Handle* handle) { holder = handle; }
    VirtualSpaceManager* getSpaceManager() const { return manager; }
    const OrientedBox& getPanel() const { return panel; }
    const plane3d& getPanelPlane() const { return panelPlane; }
    int getColumns() const { return columns; }
    int getRows() const { return rows; }
    int getFirstVisible() const { return firstVisible; }
    int getEndVisible() const { return endVisible; }
    float getScroll() const { return scroll; }
    float getScrollRange() const { return scrollRange; }
    void setScroll(float value) { scroll = value; }
    float getScale() const { return scale; }
    float getOpenFraction() const { return openFraction; }
    int getFadeState() const { return fadeState; }
    bool hasItems() const { return itemCount > 0; }
    // The point where the cursor ray meets the panel plane; false when it runs parallel.
    bool rayOnPanelPlane(const InputContext& context, vec3d& point) const;
    // The window's input context (for the controls and items).
    InputContext makeContext() const;
    Scrollbar& getScrollbar() { return *scrollbar; }
    Button& getButton(int index);
    // The sort menu of the sort button: the id chosen; 0 for none.
    int showSortMenu();

    // Grid before fitting: columns and rows for n items, each at least 1.
    static void gridSize(int n, int& columns, int& rows);
    // 1 + 2.70158 t^3 + 1.70158 t^2 with t = fraction - 1.
    static float easeOutBack(float fraction);
    // The ray start and direction of an input context.
    static vec3d rayOrigin(const InputContext& context);

private:
    // Steps of the per-frame update.
    void fitIntoView(const Camera& camera);
    void updateVisibleRange();
    void updateDragAndDrop(const InputContext& context);
    void layoutItems();
    void updateImageRange();
    // The frosted glass tinted (alpha, 235, 235, 235) on stage 0; endGlassStates switches the
    // generated coordinates off again.
    void applyGlassStates(const Camera& camera, uint8_t alpha);
    void endGlassStates();
    Item* itemAt(int index) const;
    // The item is not dragged and its cell (icon and caption) meets the panel: the stencil
    // hides every other cell.
    bool showsOnPanel(int index) const;
    // Items dragged from source, a tray's or pile's space on the same folder, into this
    // tray's slot.
    void takeFrom(const VirtualSpace& source, Array<ItemIDList>& ids);

    const vec3d* anchor;
    int32_t region;
    VirtualSpaceManager* manager;
    DelimiterInterface* filter;
    void* filterValue;
    CloseButton* closeButton;
    OrderByButton* orderByButton;
    PrevButton* prevButton;
    NextButton* nextButton;
    Scrollbar* scrollbar;
    ScreenVertex screenQuad[4];
    Vertex panelVertices[4];
    plane3d panelPlane;
    OrientedBox panel;
    int32_t columns;
    int32_t rows;
    int32_t firstVisible;
    int32_t endVisible;
    int32_t imageCursor;
    int32_t fadeState;
    float scale;
    float openFraction;
    float scrollRange;
    float scroll;
    float scrollAtGrab;
    int32_t closed;
    VirtualSpaceManager::Handle* holder;

};

// One item of a space: an icon quad in its cell with the caption under it.
class VirtualSpace::Item : public FolderManager::Item, public UserInterface::Text
{
public:
    Item(VirtualSpace* space, const ItemIDList& child);
    ~Item() override;

    int select(const PointerContext* pointer, bool keepOthers) override;
    int onRightClick() override;
    void onRenamed() override;
    bool hitTest(const PointerContext* pointer) override;
    bool getTooltipAnchor(vec3d& position) override;

    // The cell of index i on the panel, the caption under it.
    void layout(int index);
    // Follows the cursor while armed; true while armed.
    bool dragStep(const InputContext& context);
    void endDrag();
    bool isDragged() const { return !dragOffset.isZero(); }
    bool isArmed() const { return dragArmed != 0; }
    void renderFrame();
    void renderIcon(uint8_t alpha);
    void renderCaption(uint8_t alpha);
    const OrientedBox& getBox() const { return box; }
    const vec3d& getDragOffset() const { return dragOffset; }
    void setDragOffset(const vec3d& offset) { dragOffset = offset; }
    // The shown caption.
    const wchar_t* getCaption() const { return getText(); }
    // The caption of a name: without its extension for files (kind 2) as the shell shows
    // them, ".lnk" and ".url" always removed.
    static String captionOf(const wchar_t* name, int kind, bool extensionsShown);
    VirtualSpace* getSpace() const { return static_cast<VirtualSpace*>(manager); }

private:
    OrientedBox box;
    Vertex quad[4];
    vec3d grabPoint;
    vec3d dragOffset;
    int32_t dragArmed;
};

// A button beside the panel.
class VirtualSpace::Button : public TooltipInterface
{
public:
    Button(VirtualSpace* space, const wchar_t* tooltipKey);
    ~Button() override;

    void getTooltipText(String& text) override;
    bool getTooltipAnchor(vec3d& position) override;
    virtual void onClick() = 0;
    virtual void onAltClick() {}
    // Places the box; the base makes the quad from it.
    virtual void layout();
    // Laid out, drawn and hit only while shown.
    virtual bool isShown() const { return true; }
    void render();
    // The cursor over the box; a hovered button shows its tooltip.
    bool hoverTest(const InputContext& context);
    // Clicks when hovered; 1 then.
    int clickIfHovered();
    bool isHovered() const { return hovered != 0; }
    bool isDisabled() const { return disabled != 0; }
    const OrientedBox& getBox() const { return box; }

protected:
    // The box in the panel's frame: half extents and the centre offsets along X and Y.
    void place(float halfX, float halfY, float alongX, float alongY);
    void loadTextures(const wchar_t* grey, int greyId, const wchar_t* normal, int normalId, const wchar_t* hover,
                      int hoverId);

    VirtualSpace* space;
    const wchar_t* tooltipKey;
    OrientedBox box;
    Vertex quad[4];
    StructTexture greyTexture, texture, hoverTexture;
    int32_t disabled;
    int32_t hovered;
};

class VirtualSpace::PrevButton : public VirtualSpace::Button
{
public:
    explicit PrevButton(VirtualSpace* space);
    void onClick() override;
    void layout() override;
};

class VirtualSpace::NextButton : public VirtualSpace::Button
{
public:
    explicit NextButton(VirtualSpace* space);
    void onClick() override;
    void layout() override;
};

class VirtualSpace::OrderByButton : public VirtualSpace::Button
{
public:
    explicit OrderByButton(VirtualSpace* space);
    void onClick() override;
    void onAltClick() override { onClick(); }
    void layout() override;
    bool isShown() const override { return space->hasItems(); }
};

class VirtualSpace::CloseButton : public VirtualSpace::Button
{
public:
    explicit CloseButton(VirtualSpace* space);
    void onClick() override;
    void layout() override;
};

// The scroll bar beside the panel's +X edge: a track and a triangular thumb.
class VirtualSpace::Scrollbar
{
public:
    explicit Scrollbar(VirtualSpace* space);
    void layout();
    void render(const Camera& camera, uint8_t alpha);
    // The thumb's outline in its vertex colours.
    void renderOutline();
    bool hoverTest(const InputContext& context);
    // Starts a thumb drag when hovered; 1 then.
    int press();
    void release() { dragging = 0; }
    bool isDragging() const { return dragging != 0; }
    bool isHovered() const { return hovered != 0; }
    const OrientedBox& getThumb() const { return thumb; }
    const OrientedBox& getTrack() const { return track; }

private:
    VirtualSpace* space;
    OrientedBox track;
    OrientedBox thumb;
    Vertex trackQuad[4];
    Vertex thumbTriangle[3];
    int32_t hovered;
    int32_t dragging;
};
