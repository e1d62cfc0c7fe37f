// The tutorial's view of the running program: texts, the registry key, the workspace's icons
// and selection, the camera's projection and the room.
#include "shell/QVMiniTutorial.h"
#include "shell/Quorvel.h"

#include "deskobjects/Wastebasket.h"
#include "shell/Settings.h"
#include "workspace/Icon.h"
#include "workspace/PileLink.h"
#include "workspace/QVEntity.h"
#include "workspace/WorkspaceSelection.h"

#include "render/Device.h"
#include "render/SwapChain.h"
#include "render/UserInterfaceWidget.h"

namespace {

// Answers the tutorial's questions about the running program by passing them on to the quorvel and
// settings globals and the Direct3D device. It holds no state of its own, and programScene hands
// out one shared object. Where a global or the main view is missing, the methods that need it do
// nothing or return a neutral value such as null, 0 or an empty text. Icon pointers are used
// without a check, so callers must pass live objects, normally ones just obtained from icons.
class ProgramScene : public QVMiniTutorial::Scene
{
public:
    String text(const wchar_t* key) override { return Quorvel::getText(key); }
    HKEY registryKey() override { return quorvel ? quorvel->getRegistryKey() : nullptr; }
    HWND mainWindow() override { return quorvel ? quorvel->getWindow() : nullptr; }
    void requestFrame() override
    {
        // Posted, not sent: the call returns at once and the frame follows when the window's
        // message loop reaches it.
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
        // The workspace's list can hold null entries and objects that are no icons; both are left
        // out. The caller gets its own vector, though the objects still belong to the workspace.
        for (QVEntity* object : quorvel->workspace.getIcons())
            if (object && object->isIcon())
                result.push_back(object);
        return result;
    }
    vec3d positionOf(QVEntity* icon) override
    {
        const matrix3d& m = icon->worldMatrix;
        // The fourth row of the world matrix holds the translation, following Direct3D's
        // row-vector convention.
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
        // The isIcon test is what makes the downcast valid; any other object has no path and gives
        // an empty text.
        return icon->isIcon() ? static_cast<Icon*>(icon)->getPath() : String();
    }
    intvec2d project(const vec3d& point) override
    {
        D3D::Device* device = D3D::getDevice();
        // There is a view only once the device has been created. Until then the answer is (0, 0),
        // which a caller cannot tell from a point that really lands in that corner.
        D3D::Device::SwapChain* view = device && device->isCreated() ? device->getMainSwapChain() : nullptr;
        if (!view)
            return intvec2d(0, 0);
        matrix3d viewProjection;
        // View comes before projection because points are multiplied as row vectors; the other
        // order would give wrong screen positions.
        viewProjection.multiply(view->camera.view, view->camera.projection);
        // The size is taken from the current target at each call, so the pixels stay right after a
        // resize.
        const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
        vec3d p = point;
        p.projectToScreen(viewProjection, intvec2d{target.width, target.height});
        // The casts cut towards zero: 199.8 becomes 199 and -0.5 becomes 0.
        return intvec2d(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    bbox3d roomBox() override { return quorvel ? quorvel->workspace.surface.getInnerBox() : bbox3d(); }
    vec3d freeSpot(const vec3d& nearPoint, int onWalls, float weight, float minDistance, float margin) override
    {
        // Without a program there is no room to search, so the wished point comes back unchanged.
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
        // The answer rests on the widgets' flags alone: one that is visible and not mouse-through
        // is enough.
        for (UserInterface::WidgetNode* node = layer->firstWidgetNode(); node; node = node->next)
            if (node->element && node->element->isVisible() && !node->element->isMouseThrough())
                return true;
        return false;
    }

    String itemName(QVEntity* icon) override
    {
        return icon->isIcon() ? static_cast<Icon*>(icon)->getItemName() : String();
    }
    RECT trayRect() override
    {
        RECT none = {0, 0, 0, 0};
        return quorvel ? quorvel->trayIcon.findButtonRect() : none;
    }
    void showWastebasket() override
    {
        // The setting and the live object are changed separately, and either may be missing
        // without stopping the other.
        if (settings)
            settings->systemIcons.setShown(1, 1);
        if (quorvel && quorvel->wastebasket)
            quorvel->wastebasket->setShown(true);
    }
    bool wastebasketPosition(vec3d& at) override
    {
        // at is written only when the result is true; a hidden wastebasket counts as having no
        // position.
        if (!quorvel || !quorvel->wastebasket || !quorvel->wastebasket->isShown())
            return false;
        at = positionOf(quorvel->wastebasket);
        return true;
    }
    int clipboardMarks(QVEntity* icon) override
    {
        if (!icon->isIcon())
            return 0;
        const Icon* item = static_cast<Icon*>(icon);
        // The marks are bits, so an icon that is both cut and copied reports markCut | markCopied;
        // 0 means neither, or no icon.
        return (item->cut ? markCut : 0) | (item->copied ? markCopied : 0);
    }
    bool isResting(QVEntity* icon) override { return icon->isResting(); }
    bool makePile(QVEntity* const members[3]) override
    {
        PileLink* links[3];
        // All three members are checked before the first one is changed, so a refusal leaves no
        // half-made pile behind.
        for (int i = 0; i < 3; ++i) {
            links[i] = PileLink::linkOf(members[i]);
            // Each must be free: a member of another pile stays where it is.
            if (!links[i] || links[i]->inPileValue)
                return false;
        }
        // Joins the members in the order given, each link naming its neighbour before and after: 0
        // has none before it and 2 none after it.
        links[0]->set(1, nullptr, members[1]);
        links[1]->set(1, members[0], members[2]);
        links[2]->set(1, members[1], nullptr);
        links[0]->setEnds(members[0], members[2]);
        for (PileLink* link : links)
            link->setName(String(), true);
        // Rebuilding waits until all three links are joined and named, so no member is rebuilt
        // from an incomplete chain.
        for (PileLink* link : links)
            link->rebuild();
        return true;
    }
    String desktopPath() override { return quorvel ? quorvel->workspace.getDesktopPath() : String(); }
    void desktopChanged() override
    {
        if (quorvel)
            quorvel->workspace.refresh(true);
    }
};

} // namespace

QVMiniTutorial::Scene* QVMiniTutorial::programScene()
{
    // Created on the first call and kept until the program ends; callers must not delete it.
    static ProgramScene scene;
    return &scene;
}
