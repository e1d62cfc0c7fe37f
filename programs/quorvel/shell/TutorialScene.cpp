// The tutorial's view of the running program: texts, the registry key, the workspace's icons
// and selection, the camera's projection and the room.
#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"

#include "workspace/Icon.h"
#include "workspace/QVEntity.h"
#include "workspace/WorkspaceSelection.h"

#include "render/Device.h"
#include "render/SwapChain.h"
#include "render/UserInterfaceWidget.h"

namespace {

class ProgramScene : public QVMiniTutorial::Scene
{
public:
    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    HKEY registryKey() override { return quorvel ? quorvel->getRegistryKey() : nullptr; }
    HWND mainWindow() override { return quorvel ? quorvel->getWindow() : nullptr; }
    void requestFrame() override
    {
        if (HWND window = mainWindow())
            PostMessageW(window, Quorvel::messageRender, 0, 0);
    }
    void wakeLoop() override
    {
        if (!quorvel)
            return;
        quorvel->wake();
        quorvel->requestRedraw();
    }
    void openManual() override
    {
        if (quorvel)
            quorvel->showManual();
    }
    std::vector<QVEntity*> icons() override
    {
        std::vector<QVEntity*> result;
        if (!quorvel)
            return result;
        for (QVEntity* object : quorvel->workspace.getIcons())
            if (object && object->isIcon())
                result.push_back(object);
        return result;
    }
    vec3d positionOf(QVEntity* icon) override
    {
        const matrix3d& m = icon->worldMatrix;
        return vec3d(m.m41, m.m42, m.m43);
    }
    void boundsOf(QVEntity* icon, OrientedBox& box) override { icon->getBounds(box); }
    bool isSelected(QVEntity* icon) override { return icon->isSelected(); }
    float scaleOf(QVEntity* icon) override { return icon->getScale(); }
    int selectedCount() override
    {
        return quorvel ? static_cast<int>(quorvel->workspace.selection.getSelected().size()) : 0;
    }
    int selectedIconCount() override
    {
        return quorvel ? static_cast<int>(quorvel->workspace.selection.selectedIcons().size()) : 0;
    }
    void clearSelection() override
    {
        if (quorvel)
            quorvel->workspace.selection.clear();
    }
    String fullPath(QVEntity* icon) override
    {
        return icon->isIcon() ? static_cast<Icon*>(icon)->getPath() : String();
    }
    intvec2d project(const vec3d& point) override
    {
        D3D::Device* device = D3D::getDevice();
        D3D::Device::SwapChain* view = device && device->isCreated() ? device->getMainSwapChain() : nullptr;
        if (!view)
            return intvec2d(0, 0);
        matrix3d viewProjection;
        viewProjection.multiply(view->camera.view, view->camera.projection);
        const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
        vec3d p = point;
        p.projectToScreen(viewProjection, intvec2d{target.width, target.height});
        return intvec2d(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    bbox3d roomBox() override { return quorvel ? quorvel->workspace.surface.getInnerBox() : bbox3d(); }
    vec3d freeSpot(const vec3d& nearPoint, int onWalls, float weight, float minDistance, float margin) override
    {
        if (!quorvel)
            return nearPoint;
        return quorvel->workspace.surface.findFreeSpot(nearPoint, onWalls, weight, minDistance, margin);
    }
    bool cursorOverWidget() override
    {
        D3D::Device* device = D3D::getDevice();
        D3D::Device::SwapChain* view = device && device->isCreated() ? device->getMainSwapChain() : nullptr;
        UserInterface* layer = view ? view->userInterface : nullptr;
        if (!layer)
            return false;
        for (UserInterface::WidgetNode* node = layer->firstWidgetNode(); node; node = node->next)
            if (node->element && node->element->isVisible() && !node->element->isMouseThrough())
                return true;
        return false;
    }
};

} // namespace

QVMiniTutorial::Scene* QVMiniTutorial::programScene()
{
    static ProgramScene scene;
    return &scene;
}
