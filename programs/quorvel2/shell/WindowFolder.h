// A program window as the folder models see it: its handle, notification slots, standby,
// drop handler, menu context, tooltips and the projection into its view.
#pragma once

#include "shell/Window.h"

#include "items/ItemInterfaces.h"

// Adapts one program window to the FolderWindow interface through which the folder models reach
// it. Short overrides forward straight to the window, and those that need checks or other
// subsystems are defined in the source file. The adapter has no state besides the window pointer,
// so what a model sets here is stored in the window and shared with its other users.
class Window::FolderSide : public FolderWindow
{
public:
    explicit FolderSide(Window* owner) : window(owner) {}

    HWND getHandle() override { return window->getHandle(); }
    int takeNotifySlot(FolderManager* model) override;
    void freeNotifySlot(int message) override;
    void wake() override { window->getStandby().wake(); }
    void forgetDropped() override;
    void resetPointerState() override;
    // The placing state is the window's drop mark; isPlacingAtCursor reads the same mark, so the
    // two must stay paired.
    void setPlacingAtCursor() override { window->setDropMark(); }
    bool isPlacingAtCursor() override { return window->hasDropMark(); }
    bool takeDroppedItem(const ItemIDList& item) override;
    // Changes the item alone; setMenuObject also replaces the folder and, given a body, the
    // decoration.
    void setMenuItem(void* item) override { window->getMenuContext().item = item; }
    void showTooltip(TooltipInterface* tooltip) override { window->showObjectTooltip(tooltip); }
    bool isDialogWindow(HWND other) override;
    bool isCoveredBySpace(const vec3d& point) override;
    bool projectToBackBuffer(const vec3d& point, vec2d& pixel) override;
    bool showsFileExtensions() override;
    bool opensFoldersInSpaces() override;
    void openRenameDialog(RenameInterface* object) override;

    // The window's 3D view and pointer.
    FolderRoom* getRoom() override;
    // The result can be null, so callers have to check it.
    D3D::Device::SwapChain* getView() override { return window->getSwapChain(); }
    // With refresh the cursor is updated first; without it the caller gets the state of the last
    // update, which may be older than the real pointer.
    const Cursor* getCursor(bool refresh) override { return refresh ? &window->updateCursor() : &window->getCursorState(); }
    bool isLeftButtonDown() override { return window->getCursorState().leftDown != 0; }
    bool isDragging() override { return window->isDragging(); }
    bool offerHover() override;
    bool pickObject(const vec3d& start, vec3d& end, const void*& owner) override;
    VirtualSpaceManager* getSpaces() override { return &window->getVirtualSpaceManager(); }
    InputContext makeInputContext() override { return window->makeInputContext(); }
    void render() override { window->render(); }
    void hideTooltip(TooltipInterface* owner) override { window->hideObjectTooltip(owner); }
    void hideCursorTooltip(TooltipInterface* owner) override { window->hideCursorTooltip(owner); }
    void setMenuObject(FolderManager* folder, void* item, Decoration* body) override;
    // GetCursorPos delivers screen coordinates, not client ones.
    void setMenuPointAtCursor() override { GetCursorPos(&window->getMenuContext().point); }

private:
    // Not owned, and used without a null check: it must be valid and outlive this object.
    Window* window;
};
