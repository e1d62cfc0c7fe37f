// The decoration's frame step, mouse events, context menu and its commands, and the room
// camera's focus on it.
#include "decorations/Decoration.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "decorations/DecorationLight.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "base/Control.h"
#include "base/LanguageManager.h"

#include "core/ViewFrustrum.h"
#include "platform/DialogMenu.h"
#include "platform/SoundInterface.h"
#include "render/SwapChain.h"

namespace {

// Drives a decoration through its frame step, its mouse events, its context menu and the camera
// pose that focuses on it. A mouse event is offered to the function controls first, then to a
// following camera, and then goes by its kind to the grab target, the folder item or the
// decoration's functions. A right click leaves the decoration with the window and shows a menu;
// the chosen id returns through runCommand, which decodes the same number ranges the menu was
// built with. The focus methods ask the room to follow, and tell the functions only when it
// agrees.
typedef DecoManager::Functions F;

bool keyDown(int key)
{
    // The high bit of GetKeyState means the key is down; the low bit is only its toggle state and
    // is masked out.
    return (GetKeyState(key) & 0x8000) != 0;
}

void setCursor(int kind)
{
    if (control)
        control->setCursor(kind);
}

} // namespace

void Decoration::frameUpdate()
{
    // For a pinned decoration that is no folder item, the glow simply mirrors the selection and is
    // brought into line each frame.
    if (!item && package && package->getFunctions().Pin) {
        if (isSelected())
            glow.start(this, nullptr, 2);
        else
            glow.stop();
    }
    functions.update();
    virtualSpace.update();
    update();
    BaseEntity::frameUpdate();
    functions.postUpdate();
    bool moving = isMoving();
    for (SCList<DecorationLight>::Node* node = lights.getHead(); node; node = node->next) {
        DecorationLight* light = node->element;
        // A light that neither moves nor flickers keeps its last pose and range, so whatever
        // changes its power has to call update() itself. The lights come last so that they follow
        // the steps above that may have moved the decoration.
        if (moving || light->getFlickerAmount() > 0.001f)
            light->update();
        light->stepChanged();
    }
}

bool Decoration::onTranslateBox(const MouseRecord& record)
{
    const FuncInstInterface* box = functions.findInstance(FunctionManager::kindBit(F::TranslateBox));
    if (!box)
        return false;
    return box->hitsPick(record.start, record.hitPoint);
}

// Event 0 is hovering, 1 a left press, 2 a short right click, 3 a held right press and 4 a double
// click. The result is 1 when the event was consumed and 0 only for other event numbers.
int Decoration::onMouse(EntityManager::SubEntity* hit, const MouseRecord& record)
{
    DecorationRoom* owner = DecorationRoom::get(getRoom());
    // A function's control (a radio's button) takes the press first; the press then ends
    // there, so the grab that would follow it is refused.
    if (record.event == 1)
        grabRefused = 0;
    if (record.event == 1 && functions.onControlClick(record.window)) {
        grabRefused = 1;
        if (owner && owner->isCameraFollowing(this))
            setCursor(1);
        return 1;
    }
    // While the camera follows this decoration, hovering and left presses are swallowed, so it
    // can't be dragged; right clicks and double clicks still get through.
    if (owner && owner->isCameraFollowing(this) && record.event <= 1) {
        setCursor(1);
        return 1;
    }
    switch (record.event) {
    case 0:
        // A bound grab target may keep the tooltip and the hover cursor away.
        if (!showsTooltip())
            return 1;
        // Icons do not test the pointer themselves: the pick under the cursor makes them hot.
        if (item)
            item->hoverBody();
        // Shift wins over the translate box: cursor 6 with Shift, 4 over the box, 2 elsewhere on
        // the body.
        if (isMovable())
            setCursor(keyDown(VK_SHIFT) ? 6 : (onTranslateBox(record) ? 4 : 2));
        return 1;
    case 1:
        // A bound grab target may refuse the press and the grab that would follow it.
        grabRefused = 0;
        if (grabTarget) {
            InputContext context;
            context.target = this;
            context.window = record.window;
            context.farPoint = record.hitPoint;
            if (grabTarget->onLeftButtonDown(context)) {
                grabRefused = 1;
                return 1;
            }
        }
        if (!isMovable())
            return 1;
        // With Shift held the press starts its own kind of drag and skips both the selection and
        // onMouseDown.
        if (keyDown(VK_SHIFT)) {
            setDragStart(true);
            return 1;
        }
        if (!item && package && package->getFunctions().Pin && owner) {
            // The others are unselected first; the other way round, this call could clear the
            // selection just made.
            owner->unselectEntities();
            setSelected(true);
        }
        onMouseDown(record);
        return 1;
    case 2:
    case 3:
        if (isGrabbed())
            return 1;
        // Set before any menu opens, so that the window knows which decoration, package and part a
        // chosen command belongs to.
        if (DecorationWindow* window = DecorationWindow::get(record.window))
            window->setMenuDecoration(this, package, hit);
        setCursor(1);
        if (hasFunction(FunctionManager::kindBit(F::Basketball)) || hasFunction(FunctionManager::kindBit(F::DazeZoda)))
            return 1;
        // Sounds stay paused while the menu is up. Nothing between here and resumeAll() may return
        // early, or they would remain paused.
        Audio::SoundInterface::pauseAll();
        if (item) {
            // The pick hit the icon: it is under the pointer even when no hover pass ran.
            item->rightPressOnBody(record.window, record.event != 2);
        } else {
            showContextMenu(hit, record);
        }
        Audio::SoundInterface::resumeAll();
        if (!item)
            if (DecorationWindow* window = DecorationWindow::get(record.window))
                window->wake();
        return 1;
    case 4:
        // A folder item opens (as a space) through its folder model; an icon in a pile opens
        // the pile's contents.
        if (!item)
            functions.onClick(hit, record.window);
        else
            item->openFromBody();
        return 1;
    default:
        return 0;
    }
}

void Decoration::buildContextMenu(EntityManager::SubEntity* hit, const MouseRecord& record, DialogMenu& menu,
                                  DialogMenu& styles, DialogMenu& roomLights)
{
    // Without a package the menus stay empty.
    if (!package)
        return;
    DecoManager::Functions& settings = package->getFunctions();
    if (settings.style && stylePackage) {
        DynArray<DecoManager::Package*> group(8);
        // The position in this list is the command: the third style (i = 2) gets 30016, and
        // runCommand passes 2 to selectStyle. Both sides must therefore see the styles in the same
        // order.
        int count = getStylePackages(group);
        for (int i = 0; i < count; ++i) {
            DecoManager::Package* candidate = *group.at(i);
            styles.addItem(LanguageManager::getPackageText(candidate->getName()), 30014 + i, MF_ENABLED);
            styles.check(candidate == stylePackage, 30014 + i);
        }
        if (count > 0)
            menu.addSubMenu(LanguageManager::getPackageText(settings.styleTitle), styles.getMenu());
    }
    if (settings.LightChangePower && lights.getHead()) {
        int index = -1;
        findNearestLight(record.hitPoint, index);
        // The light nearest to the clicked point is encoded in the id: index 1 becomes 30749,
        // which runCommand turns back into light 1. The index stays -1 when no light is found, and
        // the entry is left out.
        if (index >= 0 && index < BaseEntityData::lightCount)
            menu.addItem(LanguageManager::getText(L"LightPower"), 30748 + index, MF_ENABLED);
    }
    functions.addMenuItems(hit, record.window, menu);
    if (package->getCategoryId() == DecoManager::categoryRoomLight && decoManager) {
        DynArray<DecoManager::Package*> candidates(8);
        int count = 0;
        decoManager->getPackagesOfCategory(candidates, count, DecoManager::categoryRoomLight);
        // runCommand accepts maxMenuPackages ids from 30075 on, so entries past that count could
        // not be chosen.
        if (count > maxMenuPackages)
            count = maxMenuPackages;
        for (int i = 0; i < count; ++i) {
            DecoManager::Package* candidate = *candidates.at(i);
            roomLights.addItem(LanguageManager::getPackageText(candidate->getName()), 30075 + i, MF_ENABLED);
            roomLights.check(candidate == package, 30075 + i);
        }
        if (count > 0)
            menu.addSubMenu(LanguageManager::getText(L"Style"), roomLights.getMenu());
    }
    // Room lights are exchanged through their style menu instead of being deleted; the recycle bin
    // and undeletable decorations get no Delete entry either.
    if (!isUndeletable() && package->getCategoryId() != DecoManager::categoryRoomLight &&
        !hasFunction(FunctionManager::kindBit(F::RecycleBin)))
        menu.addItem(LanguageManager::getText(L"Delete"), 30013, MF_ENABLED);
}

void Decoration::showContextMenu(EntityManager::SubEntity* hit, const MouseRecord& record)
{
    // Context menu: the menus exist before their entries; the window hears the chosen
    // command (WM_COMMAND) and hands it to this decoration.
    DialogMenu menu, styles, roomLights;
    menu.reset();
    styles.reset();
    roomLights.reset();
    buildContextMenu(hit, record, menu, styles, roomLights);
    DecorationWindow* window = DecorationWindow::get(record.window);
    menu.track(window ? window->getOwnerHandle() : nullptr, nullptr, nullptr);
}

bool Decoration::runCommand(int command, Window* window)
{
    if (command == 30013) {
        // The method returns straight after remove() without touching the decoration again.
        remove();
        return true;
    }
    switch (command) {
    case 30714: toggleFixation(); return true;
    case 30715: startGrow(); return true;
    case 30716: startShrink(); return true;
    case 30717: resetScale(); return true;
    case 30730: restoreOrientation(); return true;
    default: break;
    }
    // The functions see each command not consumed above, and their answer is not used, so the id
    // ranges below are still tested.
    functions.onCommand(command, window);
    // Ranges are tested in order and the first match wins. Styles start at 30014 and room lights
    // at 30075, so a maxMenuPackages above 61 would let style ids swallow room light ids.
    if (command >= 30014 && command < 30014 + maxMenuPackages) {
        selectStyle(command - 30014, nullptr);
        return true;
    }
    if (command >= 30748 && command < 30748 + BaseEntityData::lightCount) {
        openLightDialog(command - 30748, window);
        return true;
    }
    // A pile's "Style" sub-menu.
    if (command >= 30111 && command < 30111 + maxMenuPackages && package &&
        package->getCategoryId() == DecoManager::categorySysPile) {
        if (DecorationRoom* owner = DecorationRoom::get(getRoom()))
            owner->changeDecoPackage(this, command - 30111);
        return true;
    }
    if (command >= 30075 && command < 30075 + maxMenuPackages) {
        if (DecorationRoom* owner = DecorationRoom::get(getRoom()))
            owner->changeDecoPackage(this, command - 30075);
        return true;
    }
    return false;
}

void Decoration::startCameraFocus()
{
    DecorationRoom* owner = DecorationRoom::get(getRoom());
    // If the room declines to follow, the functions are not told and the window is not woken.
    if (!owner || !owner->startCameraFollow(this))
        return;
    functions.onCameraFocus();
    if (DecorationWindow* window = DecorationWindow::get(owner->getWindow()))
        window->wake();
}

void Decoration::endCameraFocus()
{
    DecorationRoom* owner = DecorationRoom::get(getRoom());
    // onCameraRelease runs only when the room reports that a follow has ended, which keeps it
    // paired with onCameraFocus.
    if (!owner || !owner->endCameraFollow())
        return;
    functions.onCameraRelease();
    if (DecorationWindow* window = DecorationWindow::get(owner->getWindow()))
        window->wake();
}

namespace {

// Rows 1 to 3 of m made unit length.
void normalizeAxes(matrix3d& m)
{
    // A scaled decoration has axes longer or shorter than 1. Unit length is needed for the cosines
    // compared later and for a camera pose without scale; row 4, the position, is kept.
    vec3d x = m.getRow(1), y = m.getRow(2), z = m.getRow(3);
    m.setAxes(x.normalize(), y.normalize(), z.normalize(), m.getRow(4));
}

float clampInside(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

} // namespace

// Computes the pose from which the camera shows the whole decoration. It picks the side that faces
// the present camera, fits a view frustum around the oriented box, takes the frustum's apex as
// position, backs off by the focus distance and keeps the result inside the room. Without a view
// or usable CamFocus data the result is the identity.
matrix3d& Decoration::getCameraMatrix(matrix3d& out)
{
    int32_t tilt = 0;
    float distance = 0.0f;
    const F::Definition* focus = package ? package->getFunctions().getDefinition(F::CamFocus) : nullptr;
    if (!focus || !focus->getCameraFocus(tilt, distance) || !view) {
        out.setIdentity();
        return out;
    }
    const matrix3d& world = worldMatrix;
    // The direction from the present camera to the box centre; it serves only to choose between
    // the two sides.
    vec3d toCentre(worldOrientedBox.center.x - view->camera.position.x,
                   worldOrientedBox.center.y - view->camera.position.y,
                   worldOrientedBox.center.z - view->camera.position.z);
    toCentre.normalize();

    matrix3d turn, upright, mirrored;
    turn.setRotationX(float(tilt));
    upright = world;
    if (package->orientation[0] || package->orientation[1] || package->orientation[2]) {
        matrix3d rotation;
        rotation.setIdentity();
        rotation.setRotationDegrees(float(package->orientation[1]), float(package->orientation[0]),
                                    float(package->orientation[2]));
        // The package's own orientation is applied before the world matrix, so the mirror plane
        // follows the corrected second axis.
        upright.multiply(rotation, world);
    }
    // The decoration seen from its other side: its axes mirrored in the plane of the upright
    // second axis.
    vec3d normal = upright.getRow(2);
    normal.normalize();
    vec3d axes[3];
    for (int i = 0; i < 3; ++i) {
        axes[i] = world.getRow(i + 1);
        // Reflection v - 2(v.n)n, with the 2 already in d. For n = (0,1,0) the axis (0,1,0)
        // becomes (0,-1,0), while (1,0,0) stays. It holds only for a unit normal, hence the
        // normalize above.
        const float d = 2.0f * (axes[i].x * normal.x + axes[i].y * normal.y + axes[i].z * normal.z);
        axes[i] = vec3d(axes[i].x - d * normal.x, axes[i].y - d * normal.y, axes[i].z - d * normal.z);
    }
    mirrored.setAxes(axes[0], axes[1], axes[2], world.getRow(4));
    matrix3d front, back;
    front.multiply(turn, world);
    back.multiply(turn, mirrored);
    normalizeAxes(front);
    normalizeAxes(back);
    const vec3d frontAxis = front.getRow(3), backAxis = back.getRow(3);
    const float frontCos = frontAxis.x * toCentre.x + frontAxis.y * toCentre.y + frontAxis.z * toCentre.z;
    const float backCos = backAxis.x * toCentre.x + backAxis.y * toCentre.y + backAxis.z * toCentre.z;
    // The larger cosine marks the side whose third axis points more nearly along the present line
    // of sight: with front -0.8 and back 0.8 the back is taken. A tie keeps the front.
    out = backCos > frontCos ? back : front;

    // The view's frustum from that orientation, its sides leaned out onto the box's corners.
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    // Height over width, so 1920 by 1080 gives 0.5625. A zero width falls back to 1 instead of
    // dividing by zero.
    const float aspect =
        parameters.BackBufferWidth ? float(parameters.BackBufferHeight) / float(parameters.BackBufferWidth) : 1.0f;
    matrix3d viewMatrix, projection, viewProjection;
    viewMatrix.setInverseOf(out);
    projection.setPerspective(view->camera.fieldOfView, aspect, 0.5f, 50.0f);
    viewProjection.multiply(viewMatrix, projection);
    ViewFrustrum frustum;
    ViewFrustrum::extractFromMatrix(viewProjection, frustum);
    vec3d corners[8];
    worldOrientedBox.getCorners(corners);
    // Corner 0 seeds each side plane, and any later corner not in front of it takes the plane
    // over. Each plane thus ends on its outermost corner, with the whole box between the four
    // sides.
    for (int plane = 2; plane <= 5; ++plane)
        for (int i = 0; i < 8; ++i)
            if (i == 0 || frustum.planes[plane].classifyPoint(corners[i], 0.001f) != Relation::InFront)
                frustum.planes[plane].setPoint(corners[i]);
    matrix3d apex;
    apex.setIdentity();
    ViewFrustrum::getViewRectangle(frustum, apex, 1);
    vec3d position = apex.getRow(4);
    const vec3d axis = out.getRow(3);
    // Moves back against the viewing direction, leaving extra room around the tightly fitted box.
    position = vec3d(position.x - axis.x * distance, position.y - axis.y * distance, position.z - axis.z * distance);
    if (const DecorationRoom* owner = DecorationRoom::get(getRoom())) {
        const bbox3d& box = owner->getRoomBox();
        if (!box.isEmpty()) {
            // Keeps the camera 0.05 off the walls: in a room from -2 to 2 an x of 2.3 becomes
            // 1.95. Only x and y are limited; the height is left as computed.
            position.x = clampInside(position.x, box.min.x + 0.05f, box.max.x - 0.05f);
            position.y = clampInside(position.y, box.min.y + 0.05f, box.max.y - 0.05f);
        }
    }
    out.m41 = position.x;
    out.m42 = position.y;
    out.m43 = position.z;
    return out;
}
