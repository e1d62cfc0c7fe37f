// The virtual spaces of a window: at most four open folder panels, the share of the view each
// may use, the drop target of a dragged item, the drawing order, the caption font of their
// items and the keys that reach the active space first. Main thread only.
#pragma once

#include "core/SCList.h"
#include "core/Vector.h"
#include "decorations/GrabInterface.h"
#include "decorations/SpaceHandle.h"
#include "render/UIFont.h"

#include <windows.h>

#include <stdint.h>

template<class T> class Array;
class Camera;
class DelimiterInterface;
class FolderManager;
class ItemIDList;
class FolderRoom;
class StructTexture;
class TooltipInterface;
class VirtualSpace;
class Window;

class VirtualSpaceManager : public SpaceHandle::Manager
{
public:
    typedef SpaceHandle Handle;
    class WindowLink;

    // How the view is divided: every space the whole view, halves, quadrants.
    enum Arrangement : int32_t { WholeView = 0, Halves = 1, Quadrants = 2 };
    static const int maxSpaces = 4;

    explicit VirtualSpaceManager(Window* window);
    ~VirtualSpaceManager() override;
    VirtualSpaceManager(const VirtualSpaceManager&) = delete;
    VirtualSpaceManager& operator=(const VirtualSpaceManager&) = delete;

    // Deletes every space and releases the caption font.
    void clear();
    // The caption font "Tahoma" of every item of this window's spaces.
    void createFont();
    Window* getWindow() const { return window; }
    UserInterface::UIFont::Face* getFont() const { return font; }
    int getArrangement() const { return arrangement; }
    SCList<VirtualSpace>& getSpaces() { return spaces; }

    // True while a space is open.
    bool hasSpaces() const { return spaces.getHead() != nullptr; }
    // True while a space opens or closes.
    bool isBusy() const;
    // Per frame: regions, spaces that finished closing, the drop target of a dragged item.
    void arrange();
    // Draws the spaces; the one with a dragged item last.
    void render();

    // SpaceHandle::Manager.
    int openSpace(SpaceHandle& handle, FolderRoom* room, const vec3d* anchor, const ItemIDList& folder,
                  DelimiterInterface* filter, void* filterValue) override;
    bool updateSpace(VirtualSpace* space) override;
    void reloadSpace(VirtualSpace* space) override;
    void deleteSpace(VirtualSpace* space) override;

    VirtualSpace* getActive() const;
    void activate(VirtualSpace* space);
    void deactivateAll();
    VirtualSpace* findDragSource() const;
    VirtualSpace* findSpaceUnderCursor(const InputContext& context) const;
    // True when no panel lies between the camera and the point.
    bool isPointUnobstructed(const vec3d& point) const;
    // The rubber-band selection of a polygon of back-buffer pixels in every space; false
    // without spaces.
    bool selectInOutline(const Array<vec2d>& outline, bool additive);
    bool reloadAll();
    // Every space unselects its items.
    void unselectAll();
    void onClipboardChange();

    // Each of these is false without an active space (the room gets the key then).
    bool pasteIntoActive();
    bool keyToActive(int keyCode);
    bool charToActive(int character);
    bool selectAllInActive();
    bool copyFromActive();
    bool cutFromActive();
    bool renameInActive();
    // The active space's delete; 1 without an active space.
    int deleteInActive(bool toRecycleBin, bool restoreOnCancel);
    // A key of the window: arrows, Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, F2, else a character.
    // True when the active space took it.
    bool onWindowKey(int keyCode);
    // While the cursor is outside the window (and not over a tooltip), an item dragged in a
    // space leaves as a shell drag; true when one ran.
    bool dragOutOfWindow(bool cursorOverWindow, HWND underCursor);

    // The regions of n anchors given as distances right (x) and up (y) of the camera: -1 for
    // every space with fewer than two, halves for two, quadrants for three or four. The
    // arrangement that goes with them.
    static int assignRegions(const float* x, const float* y, int n, int* regions);

    // The window services the manager and its spaces use; the shell's link by default.
    static WindowLink* link;

private:
    int32_t arrangement;
    Window* window;
    SCList<VirtualSpace> spaces;
    UserInterface::UIFont::Face* font;
};

// What the spaces need of their window; the base answers as for no window, the shell's link
// serves the program's windows.
class VirtualSpaceManager::WindowLink
{
public:
    virtual ~WindowLink() {}
    // The window's render view; null without one.
    virtual D3D::Device::SwapChain* getView(Window* window);
    // The camera of the window's render view; null without one.
    virtual const Camera* getCamera(Window* window);
    // The render view's size in pixels.
    virtual intvec2d getViewSize(Window* window);
    virtual InputContext makeContext(Window* window);
    virtual void showTooltip(Window* window, TooltipInterface* owner);
    // Hides the tooltip when it belongs to owner.
    virtual void hideTooltip(Window* window, TooltipInterface* owner);
    virtual void addInputHandler(Window* window, GrabInterface* handler);
    virtual void removeInputHandler(Window* window, GrabInterface* handler);
    virtual void wake(Window* window);
    // The rubber-band selection runs / starts.
    virtual bool isSelecting(Window* window);
    virtual void startSelection(Window* window);
    // The window's frosted glass; null before it was made.
    virtual const StructTexture* getGlassTexture(Window* window);
    // Shows a popup menu at the cursor; the chosen id, 0 for none.
    virtual int trackMenu(Window* window, HMENU menu);
    // The menu context records the folder as the menu's target.
    virtual void setMenuTarget(Window* window, FolderManager* folder);
    // The room box's floor (its largest z).
    virtual float getFloorDepth(FolderRoom* room);
    // The folder model of the window's room; null without one.
    virtual FolderManager* getRoomFolder(Window* window);
    // The program's cursor becomes the arrow.
    virtual void setArrowCursor();
    // The rubber-band selection forgets its band.
    virtual void forgetSelection(Window* window);
    // The window manager deletes the empty piles of the window's room at its next step.
    virtual void deleteEmptyPiles(Window* window);
};

