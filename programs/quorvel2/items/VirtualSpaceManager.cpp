// The window's virtual spaces: opening through handles, the regions of the view, the drop
// target of a dragged item, the drawing order and the keys of the active space.
#include "items/VirtualSpaceManager.h"

#include "items/FolderRoom.h"
#include "items/IconManager.h"
#include "items/ItemHost.h"
#include "items/VirtualSpace.h"

#include "core/Camera.h"
#include "platform/DialogMenu.h"
#include "render/SwapChain.h"

#include <commctrl.h>

#include <algorithm>
#include <math.h>

namespace {

// Signed distances of a point right of and above the camera.
void cameraOffsets(const Camera& camera, const vec3d& point, float& x, float& y)
{
    // Taking the point relative to the camera first makes the two dot products offsets from the
    // camera, not from the world's origin. Depth is dropped: a far anchor and a near one count
    // alike when their sideways and upward distances agree.
    vec3d d;
    vec3d::minus(d, point, camera.position);
    x = vec3d::dot(d, camera.right);
    y = vec3d::dot(d, camera.up);
}

} // namespace

// ---- Without a window (the program's windows have the shell's link).

D3D::Device::SwapChain* VirtualSpaceManager::WindowLink::getView(Window*)
{
    return nullptr;
}

// Null is an ordinary answer: arrange() then keeps the arrangement and regions of its previous
// call, and VirtualSpace::render() draws nothing but still advances its fade.
const Camera* VirtualSpaceManager::WindowLink::getCamera(Window*)
{
    return nullptr;
}

intvec2d VirtualSpaceManager::WindowLink::getViewSize(Window*)
{
    return intvec2d(0, 0);
}

InputContext VirtualSpaceManager::WindowLink::makeContext(Window*)
{
    return InputContext();
}

void VirtualSpaceManager::WindowLink::showTooltip(Window*, TooltipInterface*) {}

void VirtualSpaceManager::WindowLink::hideTooltip(Window*, TooltipInterface*) {}

void VirtualSpaceManager::WindowLink::addInputHandler(Window*, GrabInterface*) {}

void VirtualSpaceManager::WindowLink::removeInputHandler(Window*, GrabInterface*) {}

void VirtualSpaceManager::WindowLink::wake(Window*) {}

bool VirtualSpaceManager::WindowLink::isSelecting(Window*)
{
    return false;
}

void VirtualSpaceManager::WindowLink::startSelection(Window*) {}

const StructTexture* VirtualSpaceManager::WindowLink::getGlassTexture(Window*)
{
    return nullptr;
}

int VirtualSpaceManager::WindowLink::trackMenu(Window*, HMENU menu)
{
    POINT cursor;
    GetCursorPos(&cursor);
    // TPM_RETURNCMD makes the chosen id come back as the result instead of being sent as a command
    // message, which matters here because no owner window is passed.
    return int(DialogMenu::trackPopup(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, nullptr, nullptr));
}

void VirtualSpaceManager::WindowLink::setMenuTarget(Window*, FolderManager*) {}

float VirtualSpaceManager::WindowLink::getFloorDepth(FolderRoom* room)
{
    return room ? room->getRoomBox().max.z : 0.0f;
}

FolderManager* VirtualSpaceManager::WindowLink::getRoomFolder(Window*)
{
    return nullptr;
}

void VirtualSpaceManager::WindowLink::setArrowCursor()
{
    ItemHost::instance->setCursor(1);
}

void VirtualSpaceManager::WindowLink::forgetSelection(Window*) {}

void VirtualSpaceManager::WindowLink::deleteEmptyPiles(Window*) {}

// ---- The manager.

VirtualSpaceManager::VirtualSpaceManager(Window* window) : arrangement(WholeView), window(window), font(nullptr) {}

VirtualSpaceManager::~VirtualSpaceManager()
{
    clear();
}

void VirtualSpaceManager::clear()
{
    // The spaces go before the font because their items use it for their captions. Clearing the
    // pointer lets the destructor run after an explicit clear() without a second release, and lets
    // createFont() make the face again.
    spaces.deleteAll();
    if (font) {
        UserInterface::UIFont::getShared().release(font);
        font = nullptr;
    }
}

void VirtualSpaceManager::createFont()
{
    // A second call must not overwrite the held face, since clear() releases just one.
    if (font)
        return;
    const vec2d halo(0.0f, 0.0f);
    font = UserInterface::UIFont::getShared().create(String(L"Tahoma"), 10, 600, 4, -1.0f, halo, 0.32f, Color());
}

bool VirtualSpaceManager::isBusy() const
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        if (node->element->isBusy())
            return true;
    return false;
}

int VirtualSpaceManager::assignRegions(const float* x, const float* y, int n, int* regions)
{
    // Fewer than two anchors, or more than four, leave every entry at -1 and end in WholeView.
    for (int i = 0; i < n; ++i)
        regions[i] = -1;
    if (n == 2) {
        // Two anchors are split along the axis on which they lie further apart; a tie goes to
        // lower and upper. The numbers are 0 right, 1 left, 2 lower, 3 upper. With x = {5, -2} and
        // y = {1, 0} the gaps are 7 and 1, so the first space gets 0 and the second 1.
        if (fabsf(x[0] - x[1]) > fabsf(y[0] - y[1])) {
            const bool firstRight = x[1] < x[0];
            regions[0] = firstRight ? 0 : 1;
            regions[1] = firstRight ? 1 : 0;
        } else {
            const bool firstLower = y[0] < y[1];
            regions[0] = firstLower ? 2 : 3;
            regions[1] = firstLower ? 3 : 2;
        }
        return Halves;
    }
    if (n == 3 || n == 4) {
        // Both tables need four entries even for three anchors, because the fourth then names the
        // quadrant left empty. The order must start sorted, or next_permutation would stop before
        // all 24 assignments were tried.
        int order[4] = {0, 1, 2, 3};
        int best[4] = {0, 1, 2, 3};
        float bestTotal = -3.4028235e38f;
        do {
            float total = 0.0f;
            for (int i = 0; i < n; ++i) {
                // Here the numbers mean upper left, upper right, lower left and lower right,
                // unlike in the halves, so a region can be read only together with its
                // arrangement. Each term grows the further an anchor lies towards its quadrant's
                // corner.
                switch (order[i]) {
                case 0: total += y[i] - x[i]; break;
                case 1: total += x[i] + y[i]; break;
                case 2: total += -x[i] - y[i]; break;
                default: total += x[i] - y[i]; break;
                }
            }
            // The best sum wins, so two anchors that favour the same quadrant are separated at the
            // least cost. Anchors (-3, 2), (4, 1) and (1, -5) score 5 + 5 + 6 = 16 with the
            // regions 0, 1, 3. On a tie the earlier permutation stays, which keeps the result
            // stable for unchanged input.
            if (total > bestTotal) {
                bestTotal = total;
                for (int i = 0; i < 4; ++i)
                    best[i] = order[i];
            }
        } while (std::next_permutation(order, order + 4));
        for (int i = 0; i < n; ++i)
            regions[i] = best[i];
        return Quadrants;
    }
    return WholeView;
}

void VirtualSpaceManager::arrange()
{
    int n = 0;
    VirtualSpace* list[maxSpaces];
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node && n < maxSpaces; node = node->next)
        list[n++] = node->element;
    // One input context serves every panel test below, so all of them judge the same cursor state.
    InputContext context = link->makeContext(window);
    VirtualSpace* source = findDragSource();
    if (const Camera* camera = link->getCamera(window)) {
        float x[maxSpaces] = {}, y[maxSpaces] = {};
        int regions[maxSpaces] = {};
        for (int i = 0; i < n; ++i)
            cameraOffsets(*camera, *list[i]->getAnchor(), x[i], y[i]);
        arrangement = assignRegions(x, y, n, regions);
        // A lone space is not given the -1; it keeps the region it had, and the arrangement alone
        // says that it may use the whole view.
        if (n > 1)
            for (int i = 0; i < n; ++i)
                list[i]->setRegion(regions[i]);
    }
    bool targetFound = false;
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node;) {
        // The successor is read first because the node cannot be used once remove() has run.
        SCList<VirtualSpace>::Node* next = node->next;
        VirtualSpace* space = node->element;
        if (space->isClosed()) {
            node->remove(true);
        } else if (source && space != source && space->isOverPanel(context)) {
            // The loop goes on after a hit so that closed spaces further down are still removed.
            // If panels overlap under the cursor, the last one in the list ends up as the drop
            // target.
            link->showTooltip(window, space);
            source->setDropTarget(space);
            targetFound = true;
        }
        node = next;
    }
    // Falling through would replace the target just found with the room's folder, or clear it.
    if (targetFound)
        return;
    FolderManager* roomFolder = link->getRoomFolder(window);
    // With nothing dragged, or with the item still over its own panel, there is no drop target.
    // Any other position outside the panels means a drop into the room itself.
    if (!source || source->isOverPanel(context)) {
        if (source)
            source->setDropTarget(nullptr);
        // A tooltip is hidden only for its owner, so each possible owner has to be asked: the
        // room's folder and every space.
        link->hideTooltip(window, roomFolder);
        for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
            link->hideTooltip(window, node->element);
    } else {
        link->showTooltip(window, roomFolder);
        source->setDropTarget(roomFolder);
    }
}

void VirtualSpaceManager::render()
{
    // The dragged item may lie over other panels, and panels are painted without a depth test, so
    // its space has to be painted last. One pointer suffices as long as a single space drags at a
    // time.
    VirtualSpace* dragged = nullptr;
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next) {
        if (node->element->dragging)
            dragged = node->element;
        else
            node->element->render();
    }
    if (dragged)
        dragged->render();
}

VirtualSpace* VirtualSpaceManager::getActive() const
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        if (node->element->isActive())
            return node->element;
    return nullptr;
}

void VirtualSpaceManager::activate(VirtualSpace* space)
{
    // Clearing the others first keeps at most one space active, which getActive() relies on when
    // it stops at the first hit. A null space just deactivates.
    deactivateAll();
    if (space)
        space->setActive(true);
}

void VirtualSpaceManager::deactivateAll()
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        node->element->setActive(false);
}

VirtualSpace* VirtualSpaceManager::findDragSource() const
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        if (node->element->dragging)
            return node->element;
    return nullptr;
}

VirtualSpace* VirtualSpaceManager::findSpaceUnderCursor(const InputContext& context) const
{
    // Where panels overlap, the first in list order is returned, not the nearest to the camera.
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        if (node->element->isOverPanel(context))
            return node->element;
    return nullptr;
}

bool VirtualSpaceManager::isPointUnobstructed(const vec3d& point) const
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        if (!node->element->isPointUnobstructed(point))
            return false;
    return true;
}

bool VirtualSpaceManager::selectInOutline(const Array<vec2d>& outline, bool additive)
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        node->element->selectInOutline(outline, additive);
    // Tells whether there were spaces to ask, not whether the outline caught an item.
    return hasSpaces();
}

bool VirtualSpaceManager::reloadAll()
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        node->element->reload();
    return hasSpaces();
}

void VirtualSpaceManager::unselectAll()
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        node->element->unselectAll();
}

bool VirtualSpaceManager::dragOutOfWindow(bool cursorOverWindow, HWND underCursor)
{
    VirtualSpace* source = findDragSource();
    if (cursorOverWindow || !source)
        return false;
    wchar_t className[32] = {0};
    // A tooltip is a window of its own, so a cursor resting on one counts as outside although the
    // user has not left. With no window under the cursor, or if the class name can't be read, the
    // drag goes ahead.
    if (underCursor && GetClassNameW(underCursor, className, 32) && wcscmp(className, TOOLTIPS_CLASSW) == 0)
        return false;
    source->startDrag();
    // The button went up inside the drag loop.
    source->endItemDrags();
    return true;
}

void VirtualSpaceManager::onClipboardChange()
{
    for (SCList<VirtualSpace>::Node* node = spaces.getHead(); node; node = node->next)
        node->element->refreshClipboardState();
}

bool VirtualSpaceManager::pasteIntoActive()
{
    // As in the similar calls below, the result says that an active space took the request, not
    // that the command changed something.
    VirtualSpace* active = getActive();
    if (active)
        active->runCommand(DialogMenu::pasteKey);
    return active != nullptr;
}

bool VirtualSpaceManager::keyToActive(int keyCode)
{
    VirtualSpace* active = getActive();
    if (active)
        active->onKey(keyCode);
    return active != nullptr;
}

bool VirtualSpaceManager::charToActive(int character)
{
    VirtualSpace* active = getActive();
    if (active)
        active->selectByCharacter(wchar_t(character));
    return active != nullptr;
}

bool VirtualSpaceManager::selectAllInActive()
{
    VirtualSpace* active = getActive();
    if (active)
        active->selectAll();
    return active != nullptr;
}

bool VirtualSpaceManager::copyFromActive()
{
    VirtualSpace* active = getActive();
    if (active)
        active->copySelected();
    return active != nullptr;
}

bool VirtualSpaceManager::cutFromActive()
{
    VirtualSpace* active = getActive();
    if (active)
        active->cutSelected();
    return active != nullptr;
}

bool VirtualSpaceManager::renameInActive()
{
    VirtualSpace* active = getActive();
    if (active)
        active->renameSelected(active->getWindow());
    return active != nullptr;
}

int VirtualSpaceManager::deleteInActive(bool toRecycleBin, bool restoreOnCancel)
{
    VirtualSpace* active = getActive();
    // Unlike its neighbours this does not answer false without an active space, so a caller that
    // has to know must ask getActive().
    return active ? active->deleteSelected(toRecycleBin, restoreOnCancel) : 1;
}

bool VirtualSpaceManager::onWindowKey(int keyCode)
{
    // Ctrl is not tested here: 'A', 'C', 'V' and 'X' run their commands whatever the modifiers, so
    // the caller must sort out plain letters first.
    switch (keyCode) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return keyToActive(keyCode);
    case 'A':
        return selectAllInActive();
    case 'C':
        return copyFromActive();
    case 'V':
        return pasteIntoActive();
    case 'X':
        return cutFromActive();
    case VK_F2:
        return renameInActive();
    default:
        // A virtual-key code is passed on as a character. For digits and letters the two are the
        // same number, for example 0x42 for B.
        return charToActive(keyCode);
    }
}

// ---- Handles.

int VirtualSpaceManager::openSpace(SpaceHandle& handle, FolderRoom* room, const vec3d* anchor,
                                   const ItemIDList& folder, DelimiterInterface* filter, void* filterValue)
{
    // Spaces still fading out count too, so with four in the list a new one is refused until
    // arrange() or deleteSpace() has removed one. The limit also matches the fixed arrays in
    // arrange() and assignRegions().
    int count = 0;
    for (SCList<VirtualSpace>::Node* entry = spaces.getHead(); entry; entry = entry->next)
        ++count;
    if (count >= maxSpaces)
        return 0;
    VirtualSpace* space = new (std::nothrow) VirtualSpace(this, room, anchor, folder, filter, filterValue);
    if (!space)
        return 0;
    // The list owns a space only once append() succeeds; until then it must be deleted here.
    if (!spaces.append(space)) {
        delete space;
        return 0;
    }
    // Space and handle are linked to each other only after nothing can fail any more, so a refused
    // open leaves the handle untouched.
    space->setHolder(&handle);
    handle.hold(space);
    // The new space changes the division of the view for the others as well, so the regions are
    // dealt out at once instead of at the next frame.
    arrange();
    link->wake(window);
    return 1;
}

bool VirtualSpaceManager::updateSpace(VirtualSpace* space)
{
    return space->updateIfChanged();
}

void VirtualSpaceManager::reloadSpace(VirtualSpace* space)
{
    space->reload();
}

void VirtualSpaceManager::deleteSpace(VirtualSpace* space)
{
    // The pointer is only compared, not followed, so a space that has already left the list is
    // ignored. Removal is immediate, without the closing fade that arrange() waits for.
    for (SCList<VirtualSpace>::Node* entry = spaces.getHead(); entry; entry = entry->next)
        if (entry->element == space) {
            entry->remove(true);
            return;
        }
}
