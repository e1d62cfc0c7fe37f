// The selection: clicks with and without Ctrl, the lasso or box, select all, the initial letter,
// the arrow keys, the selection's shell menu and opening its items.
#include "workspace/Workspace.h"
#include "workspace/TutorialHooks.h"

#include "workspace/Icon.h"
#include "workspace/PileLink.h"
#include "workspace/Wallpaper.h"

#include "core/Color.h"
#include "platform/DialogMenu.h"
#include "render/Device.h"

#include <mmsystem.h>
#include <wctype.h>

#include <algorithm>
#include <math.h>

// Keeps the list of selected objects and changes it on presses, area drags, letters, arrow keys
// and menu commands. onPress decides between an object and an area, and onRelease reads that state
// to settle the selection before resetting it. During an area drag, frame feeds in the mouse
// points and onChange rebuilds the selection from the copy made by onBegin. The order of the list
// matters, because its front object is where letter and arrow searches start. The list holds plain
// pointers, so an object that goes away has to be passed to forget.
int Workspace::Selection::type = 0;

namespace {

// The cosine of 45 degrees: a unit vector whose component exceeds it points within 45 degrees of
// that axis.
const float diagonal = 0.7071067f;

// The direction code of a horizontal offset: 0 towards -y, 1 +x, 2 +y, 3 -x (screen down,
// right, up, left as the room is seen).
int directionCode(float nx, float ny)
{
    // The first bit says whether the offset runs mainly along x, the second whether it is on the
    // +y or -x side. For (-1, 0) both are 1, giving 3; for (0, 1) only the second is, giving 2.
    const int a = fabsf(nx) > diagonal ? 1 : 0;
    const int b = (ny > diagonal || nx < -diagonal) ? 1 : 0;
    return 2 * b + a;
}

} // namespace

// The screen size is a placeholder until an area press finds a ready view and stores the real one.
Workspace::Selection::Selection(Workspace& owner)
    : screenSize{640, 480}, pressState(pressNone), pressedObject(nullptr), pressSeen(0), workspace(owner)
{
}

// Drops the pointers without calling the objects, which may already be gone.
Workspace::Selection::~Selection()
{
    forgetAll();
}

vec3d Workspace::Selection::positionOf(QVEntity* object)
{
    const matrix3d& m = object->worldMatrix;
    return vec3d(m.m41, m.m42, m.m43);
}

void Workspace::Selection::clear()
{
    // The list is emptied first and a copy is walked, so code reached through setSelected sees an
    // empty selection and cannot disturb the loop.
    const std::vector<QVEntity*> was(selected);
    selected.clear();
    for (QVEntity* object : was)
        object->setSelected(false);
}

// Null and already selected objects are ignored, so the list holds no duplicates. New objects go
// to the end, which leaves the front one in place.
void Workspace::Selection::add(QVEntity* object)
{
    if (!object || std::find(selected.begin(), selected.end(), object) != selected.end())
        return;
    object->setSelected(true);
    selected.push_back(object);
}

void Workspace::Selection::remove(QVEntity* object)
{
    auto at = std::find(selected.begin(), selected.end(), object);
    if (at == selected.end())
        return;
    selected.erase(at);
    object->setSelected(false);
}

void Workspace::Selection::forget(QVEntity* object)
{
    // The object is going away: its look is not touched again.
    selected.erase(std::remove(selected.begin(), selected.end(), object), selected.end());
    // The copy from before the area drag must lose the pointer too, or the next onChange would add
    // the object again.
    beforeArea.erase(std::remove(beforeArea.begin(), beforeArea.end(), object), beforeArea.end());
    if (pressedObject == object)
        pressedObject = nullptr;
}

// Null leaves the present selection as it is.
void Workspace::Selection::selectOnly(QVEntity* object)
{
    if (!object)
        return;
    clear();
    add(object);
}

void Workspace::Selection::selectAll()
{
    clear();
    for (QVEntity* object : workspace.getIcons())
        add(object);
}

// Sorts the selection into the workspace's order: with A, B, C in the workspace and C, A selected,
// the result is A, C. The front object can change through this, and with it the start of the next
// letter or arrow search.
void Workspace::Selection::restoreListOrder()
{
    std::vector<QVEntity*> ordered;
    for (QVEntity* object : workspace.getIcons())
        if (std::find(selected.begin(), selected.end(), object) != selected.end())
            ordered.push_back(object);
    selected.swap(ordered);
}

std::vector<QVEntity*> Workspace::Selection::selectedIcons() const
{
    std::vector<QVEntity*> out;
    for (QVEntity* object : selected)
        if (object->isIcon())
            out.push_back(object);
    return out;
}

// Each pile is represented by its bottom object and listed once, however many of its members are
// selected.
std::vector<QVEntity*> Workspace::Selection::selectedPiles() const
{
    std::vector<QVEntity*> piles;
    for (QVEntity* object : selected) {
        PileLink* link = PileLink::linkOf(object);
        if (!link || !PileLink::inPile(object) || !link->bottom)
            continue;
        if (std::find(piles.begin(), piles.end(), link->bottom) == piles.end())
            piles.push_back(link->bottom);
    }
    return piles;
}

void Workspace::Selection::forgetAll()
{
    selected.clear();
    beforeArea.clear();
    pressedObject = nullptr;
}

void Workspace::Selection::onPress()
{
    pressSeen = 1;
    if (pressState == pressNone && workspace.pickObjects(0)) {
        pressState = pressObject;
        return;
    }
    // No area starts while the game runs. The press is still marked as seen, so with no press
    // state set its release counts as a plain click.
    if (workspace.host && workspace.host->gameRunning())
        return;
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device ? device->getMainSwapChain() : nullptr;
    if (view && workspace.isReady()) {
        // The matrix and screen size are taken once, at the press, and screenPoint uses them for
        // the whole drag.
        viewProjection.multiply(view->camera.view, view->camera.projection);
        const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
        screenSize = intvec2d{target.width, target.height};
    }
    pressState = pressArea;
    setMode(type);
    begin(vec2d(workspace.mouse[0], workspace.mouse[1]));
}

void Workspace::Selection::onRelease()
{
    if (pressState == pressObject) {
        if (pressedObject && (pressedObject == workspace.wastebasket || pressedObject->isDecoration())) {
            // The wastebasket and the desk objects are never selected: they only let go.
            pressedObject->releaseGrab();
            pressedObject->stopScaling();
            GrabEntity::dropOnTarget();
            pressedObject = nullptr;
        } else if (QVEntity* object = pressedObject) {
            // Read before anything changes the list, because Ctrl toggles: a selected object is
            // taken out, another is added.
            const bool wasSelected = std::find(selected.begin(), selected.end(), object) != selected.end();
            if (workspace.controlDown && wasSelected) {
                // releaseAll walks the selected list, so the object is let go while it is still a
                // member and removed afterwards. In the branch below it is added first for the
                // same reason.
                releaseAll();
                remove(object);
            } else if (workspace.controlDown) {
                add(object);
                restoreListOrder();
                releaseAll();
            } else {
                releaseAll();
            }
            pressedObject = nullptr;
        }
    } else {
        // A nonzero result from end means the area counts as a plain click, and a release with no
        // area open counts as one too. Such a click clears the selection, unless Ctrl is down or
        // no press was seen here.
        const bool plainClick = pressState == pressArea ? end() != 0 : true;
        if (!(workspace.host && workspace.host->gameRunning()))
            beforeArea.clear();
        if (plainClick && pressSeen && !workspace.controlDown)
            clear();
        if (workspace.host)
            workspace.host->wakeLoop();
    }
    pressState = pressNone;
    pressSeen = 0;
}

// Abandons the press without releasing a grab or changing the selection.
void Workspace::Selection::endPress()
{
    pressState = pressNone;
    pressSeen = 0;
    pressedObject = nullptr;
}

void Workspace::Selection::releaseAll()
{
    for (QVEntity* object : selected) {
        object->releaseGrab();
        object->applyHighlightA();
        object->stopScaling();
    }
    // An object pressed with Ctrl but not (yet) selected lets go too.
    if (pressedObject && std::find(selected.begin(), selected.end(), pressedObject) == selected.end()) {
        pressedObject->releaseGrab();
        pressedObject->stopScaling();
    }
    // The drop comes once, after all the grabs have been released.
    GrabEntity::dropOnTarget();
}

void Workspace::Selection::frame()
{
    if (pressState == pressArea && workspace.leftDown)
        addPoint(vec2d(workspace.mouse[0], workspace.mouse[1]));
    if (pressState == pressNone)
        return;
    // Buttons released outside the window (an up read just after the press may be stale).
    const DWORD now = Workspace::motionClock();
    // The unsigned difference stays right when the clock wraps: pressed at 0xFFFFFFF0 and read at
    // 0x10, it gives 32 ms. A button state of zero or more means the button is up.
    if (workspace.leftDown && now - workspace.leftPressedAt >= Workspace::staleButtonMs &&
        buttonState(VK_LBUTTON) >= 0) {
        workspace.onLeftButtonUp();
        workspace.resumeSaving();
    }
    if (workspace.rightDown && now - workspace.rightPressedAt >= Workspace::staleButtonMs &&
        buttonState(VK_RBUTTON) >= 0)
        workspace.onRightButtonUp();
}

void Workspace::Selection::draw()
{
    // Fewer than three outline points enclose no area.
    if (getOutlineCount() < 3)
        return;
    D3D::Device* device = D3D::getDevice();
    if (!device || !device->d3dDevice)
        return;
    IDirect3DDevice9* d3d = device->d3dDevice;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha writes are masked out, so the translucent fill leaves the target's alpha channel
    // unchanged.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    // The winding of the area depends on how the mouse was dragged, so culling would hide some
    // shapes.
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    UserInterface::AreaSelection::draw(Color::ColorARGB(255, 48, 96, 192), Color::ColorARGB(64, 48, 96, 192));
    // Colour mask, culling and blending are put back for whatever is drawn next; 0x0F enables all
    // four channels.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

bool Workspace::Selection::screenPoint(QVEntity* object, vec2d& point) const
{
    vec3d p = positionOf(object);
    // This is the clip-space w, the point times the matrix's fourth column. At zero or below, the
    // point is not in front of the camera and dividing by w would give a false screen position.
    const float w = p.x * viewProjection.m14 + p.y * viewProjection.m24 + p.z * viewProjection.m34 + viewProjection.m44;
    if (w <= 0.0f)
        return false;
    p.projectToScreen(viewProjection, screenSize);
    point = vec2d(p.x, p.y);
    return true;
}

bool Workspace::Selection::contains(const vec2d& p)
{
    DynArray<vec2d>& corners = getTriangles();
    for (int i = 0; i < getTriangleCount(); ++i) {
        const vec2d* t = corners.at(3 * i);
        if (!t)
            return false;
        const vec2d& a = t[0];
        const vec2d& b = t[1];
        const vec2d& c = t[2];
        // Each value tells on which side of an edge the point lies. For the triangle (0,0), (4,0),
        // (0,4), the point (1,1) gives 4, 8 and 4, so it is inside; (5,5) gives 20 and -24 for the
        // first two, so it is outside. Either winding works, and a point on an edge counts as
        // inside.
        const float d1 = (p.x - b.x) * (a.y - b.y) - (a.x - b.x) * (p.y - b.y);
        const float d2 = (p.x - c.x) * (b.y - c.y) - (b.x - c.x) * (p.y - c.y);
        const float d3 = (p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y);
        const bool negative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
        const bool positive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
        if (!(negative && positive))
            return true;
    }
    return false;
}

void Workspace::Selection::onBegin()
{
    if (!workspace.controlDown)
        clear();
    beforeArea = selected;
}

// Starting again from the earlier selection at each change lets objects that the area no longer
// covers return to their former state. With Ctrl the area toggles: A and B selected before, and an
// area over B and C, leave A and C.
void Workspace::Selection::onChange()
{
    clear();
    for (QVEntity* object : beforeArea)
        add(object);
    for (QVEntity* object : workspace.getIcons()) {
        vec2d point;
        if (!screenPoint(object, point) || !contains(point))
            continue;
        const bool isSelected = std::find(selected.begin(), selected.end(), object) != selected.end();
        if (workspace.controlDown && isSelected)
            remove(object);
        else
            add(object);
    }
}

void Workspace::Selection::showItemMenu()
{
    if (selected.empty()) {
        workspace.showShellDesktopMenu();
        return;
    }
    // Special items first, then the files and folders.
    std::vector<Icon*> icons;
    for (int pass = 0; pass < 2; ++pass)
        for (QVEntity* object : selected)
            if (object->isIcon()) {
                Icon* icon = static_cast<Icon*>(object);
                const bool special = icon->kind != kindFile && icon->kind != kindFolder;
                if (special == (pass == 0))
                    icons.push_back(icon);
            }
    // A selection without icons gets no menu at all, unlike an empty one, which gets the
    // desktop's.
    if (icons.empty())
        return;
    ArrayHeap<ItemIDList> items;
    if (!items.resize(int(icons.size())))
        return;
    for (size_t i = 0; i < icons.size(); ++i)
        *items.at(int(i)) = ItemIDList::duplicate(icons[i]->relativeList);
    const HWND owner = workspace.host ? workspace.host->viewWindow() : nullptr;
    workspace.openDesktop();
    DialogMenu menu;
    if (!menu.loadShellMenuForItems(owner, workspace.getDesktopFolder(), items))
        return;
    // Rename applies to one file or folder only. The front object must be that icon, so a mixed
    // selection led by another kind of object does not get the entry.
    if (icons.size() == 1 && selected.front()->isIcon()) {
        const int kind = static_cast<Icon*>(selected.front())->kind;
        if (kind == kindFile || kind == kindFolder) {
            menu.addSeparator();
            menu.addItem(workspace.host ? workspace.host->text(L"Rename") : String(L"Rename"), 30007, 0);
        }
    }
    if (TutorialHooks::current)
        TutorialHooks::current->onIconMenuOpened(selected.front());
    menu.track(owner, &workspace.getDesktopList(), &items);
    // A command from the menu may have changed the desktop's items, so they are checked once it
    // has closed.
    workspace.periodicCheck(true);
    workspace.updateMouse();
}

void Workspace::Selection::openItems()
{
    for (QVEntity* object : selected)
        if (object->isIcon()) {
            if (TutorialHooks::current)
                TutorialHooks::current->onItemOpened(object);
            static_cast<Icon*>(object)->absoluteList.open(String(), false);
        }
    // The view takes the frame out of the selection: found first, then shown.
    auto frame = std::find_if(selected.begin(), selected.end(), [](QVEntity* object) { return object->isWallpaper(); });
    // Only the first selected frame is shown, even if several are selected.
    if (frame != selected.end())
        Wallpaper::focus(static_cast<Wallpaper*>(*frame), false);
}

bool Workspace::Selection::selectByLetter(wchar_t character)
{
    const std::vector<QVEntity*>& list = workspace.getIcons();
    if (list.empty() || !character)
        return false;
    size_t start = 0;
    if (!selected.empty()) {
        auto at = std::find(list.begin(), list.end(), selected.front());
        // The search starts behind the front selected object, so repeating a letter steps through
        // its matches. If that object is the last in the list, the start stays 0.
        if (at != list.end() && at + 1 != list.end())
            start = size_t(at - list.begin()) + 1;
    }
    const wchar_t lower = wchar_t(towlower(character));
    for (size_t n = 0; n < list.size(); ++n) {
        // The index wraps and the full list is covered, ending with the current object. With Ant,
        // Ape and Bee and Ape selected, the letter a tries Bee and then takes Ant. A sole match is
        // selected again and still returns true.
        QVEntity* object = list[(start + n) % list.size()];
        if (!object->isIcon())
            continue;
        Icon* icon = static_cast<Icon*>(object);
        const String name = icon->name.isEmpty() ? icon->getCaptionName() : icon->name;
        const wchar_t first = name.getLength() ? name.getText()[0] : 0;
        if (first && (first == character || first == lower || wchar_t(towlower(first)) == lower)) {
            selectOnly(object);
            if (workspace.host)
                workspace.host->wakeLoop();
            return true;
        }
    }
    return false;
}

// Inside a pile the step goes to the member above or below; elsewhere it goes to the nearest
// object in that direction. The result replaces the whole selection.
bool Workspace::Selection::selectNeighbour(int direction)
{
    const std::vector<QVEntity*>& list = workspace.getIcons();
    QVEntity* current = selected.empty() ? nullptr : selected.front();
    QVEntity* winner = nullptr;
    PileLink* link = current ? PileLink::linkOf(current) : nullptr;
    if (link && PileLink::inPile(current)) {
        // Along the pile: which way is up on the screen follows the member's own z axis.
        const matrix3d& m = current->worldMatrix;
        const float zx = m.m31, zy = m.m32, zz = m.m33;
        const int a = fabsf(zx) > diagonal ? 1 : 0;
        const int b = (zy > diagonal || zx < -diagonal) ? 1 : 0;
        // Indexed by the same code as directionCode, here for the member's z axis; 1 means that
        // above in the pile is reached with directions 1 and 2.
        static const int table[4] = {1, 0, 0, 1};
        int up = table[2 * b + a];
        // An upright and an overturned member both give index 0, so the sign of z decides. For the
        // axis (0,0,1) up is 1 and direction 2 goes above; for (0,0,-1) it becomes 0 and direction
        // 2 goes below.
        if (zz < -diagonal)
            up = !up;
        const bool towardsAbove = (direction == 1 || direction == 2) ? up != 0 : up == 0;
        winner = towardsAbove ? link->above : link->below;
    } else {
        if (!current && list.empty())
            return false;
        // With nothing selected, the first object in the list serves as the starting point.
        if (!current)
            current = list.front();
        const vec3d from = positionOf(current);
        float nearest = 0.0f;
        for (QVEntity* object : list) {
            if (object == current)
                continue;
            const vec3d to = positionOf(object);
            float nx = to.x - from.x, ny = to.y - from.y;
            const float length = sqrtf(nx * nx + ny * ny);
            // An object exactly above or below has no horizontal direction, and dividing by this
            // length would fail.
            if (length <= 0.0f)
                continue;
            nx /= length;
            ny /= length;
            if (directionCode(nx, ny) != direction)
                continue;
            const float dz = to.z - from.z;
            // The direction is judged in the horizontal plane but the distance in space: an object
            // 3 across and 4 in height is 5 away and loses to one 4.5 across at the same height.
            // On a tie the earlier object in the list stays.
            const float distance = sqrtf(length * length + dz * dz);
            if (!winner || distance < nearest) {
                winner = object;
                nearest = distance;
            }
        }
        // If nothing was selected and no neighbour lies that way, the starting object itself
        // becomes the selection.
        if (!winner && selected.empty())
            winner = current;
    }
    // At the end of a pile, or with no object that way, the selection stays and the default sound
    // plays.
    if (winner)
        selectOnly(winner);
    else
        PlaySoundW(L"Default", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
    if (workspace.host)
        workspace.host->wakeLoop();
    return winner != nullptr;
}
