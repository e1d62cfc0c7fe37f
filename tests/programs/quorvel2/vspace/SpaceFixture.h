// Test tools of the virtual spaces: a window link of the test's own (camera, cursor ray,
// tooltips, menus, selection state) and a room of folders in a scratch folder.
#pragma once

#include "ItemsFixture.h"

#include "core/Camera.h"
#include "items/VirtualSpace.h"

#include <memory>
#include <vector>

class FakeLink : public VirtualSpaceManager::WindowLink
{
public:
    FakeLink();

    D3D::Device::SwapChain* getView(Window*) override { return nullptr; }
    const Camera* getCamera(Window*) override { return &camera; }
    intvec2d getViewSize(Window*) override { return intvec2d(1024, 768); }
    InputContext makeContext(Window*) override { return context; }
    void showTooltip(Window*, TooltipInterface* owner) override { tooltip = owner; }
    void hideTooltip(Window*, TooltipInterface* owner) override
    {
        if (owner == tooltip)
            tooltip = nullptr;
    }
    void addInputHandler(Window*, GrabInterface* handler) override { handlers.push_back(handler); }
    void removeInputHandler(Window*, GrabInterface* handler) override;
    void wake(Window*) override { ++wakes; }
    bool isSelecting(Window*) override { return selecting; }
    void startSelection(Window*) override { ++selectionStarts; }
    const StructTexture* getGlassTexture(Window*) override { return nullptr; }
    int trackMenu(Window*, HMENU menu) override;
    void setMenuTarget(Window*, FolderManager* folder) override { menuTarget = folder; }
    float getFloorDepth(FolderRoom*) override { return 8.1f; }
    FolderManager* getRoomFolder(Window*) override { return roomFolder; }
    void setArrowCursor() override {}

    // The cursor ray from the camera towards a world point.
    void pointAt(const vec3d& point);

    Camera camera;
    InputContext context;
    TooltipInterface* tooltip = nullptr;
    std::vector<GrabInterface*> handlers;
    int wakes = 0, selectionStarts = 0, menus = 0;
    bool selecting = false;
    // The id the next menu answers, and the checked ids the last menu showed.
    int menuAnswer = 0;
    std::vector<int> checkedIds;
    FolderManager* menuTarget = nullptr;
    FolderManager* roomFolder = nullptr;
};

// A fresh scratch folder, the fake link installed, a manager without a window.
class SpaceTest : public ItemsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A sub-folder of the scratch folder with the files; its path.
    std::wstring makeFolder(const std::wstring& name, const std::vector<std::wstring>& files);
    // Opens the folder through a new handle anchored at the point; the handle's space (null
    // when it did not open).
    VirtualSpace* open(const std::wstring& path, const vec3d& anchor);
    // Frames until the space has finished opening (its update and its fade step).
    void settle(VirtualSpace* space, int frames = 40);
    // Display names of the items in item order.
    static std::vector<std::wstring> names(VirtualSpace* space);
    static VirtualSpace::Item* find(VirtualSpace* space, const std::wstring& name);
    // The names of the selected items.
    static std::vector<std::wstring> selected(VirtualSpace* space);

    FakeLink link;
    std::unique_ptr<VirtualSpaceManager> manager;
    std::vector<std::unique_ptr<VirtualSpaceManager::Handle>> handles;
    std::vector<std::unique_ptr<vec3d>> anchors;
    VirtualSpaceManager::WindowLink* savedLink = nullptr;
};
