// The room camera: presets, the preset's camera matrix and the easing of the window's camera.
#include "rooms/RoomCamera.h"

#include "rooms/RoomMesh.h"

#include "base/GlobalSettings.h"

#include "core/Resolution.h"
#include "render/SwapChain.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks a stored position as empty. It is assigned and never computed, so isStored can compare
// with it exactly.
const float kUnset = -3.4028235e38f;

} // namespace

Room::Camera::Preset Room::Camera::userPositions[2] = {{0.0f, 0.0f, kUnset, kUnset, kUnset},
                                                        {0.0f, 0.0f, kUnset, kUnset, kUnset}};
// Transition progress per frame, shared by the cameras of all rooms: 1 / 0.025 gives 40 frames.
float Room::Camera::speed = 0.025f;
bool (*Room::Camera::isGameOpen)() = nullptr;
void (*Room::Camera::saveRoomFile)(Room*) = nullptr;

// Numbers 6 and 7 copy the user positions as they stand, unset markers included; any other number
// outside the table leaves the preset unchanged.
void Room::Camera::Preset::setByNumber(int number)
{
    static const Preset table[6] = {{0.0f, -0.2f, 0.0f, -0.1f, -0.09f},  {0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
                                    {-0.26f, 0.73f, 0.0f, 0.1f, -0.09f}, {0.26f, 0.73f, 0.0f, 0.1f, -0.09f},
                                    {-0.66f, 0.533f, -0.17f, 0.23f, 0.17f}, {0.66f, 0.533f, 0.17f, 0.23f, 0.17f}};
    if (number >= 0 && number < 6)
        *this = table[number];
    else if (number == 6 || number == 7)
        *this = userPositions[number - 6];
}

// Cameras that already copied a user position keep their old values until a preset is set again.
void Room::Camera::takeUserPositions(const GlobalSettings& settings)
{
    const GlobalSettings::CameraPosition* stored[2] = {&settings.userCameraPosition1, &settings.userCameraPosition2};
    for (int i = 0; i < 2; ++i)
        userPositions[i] = Preset{stored[i]->angle1, stored[i]->angle2, stored[i]->x, stored[i]->y, stored[i]->z};
}

bool Room::Camera::Preset::isStored() const
{
    return turn != kUnset && tilt != kUnset && dolly != kUnset;
}

Room::Camera::Camera(Room* owner, const Room::Mesh* roomMesh)
    : swapChain(nullptr), room(owner), mesh(roomMesh), target(nullptr), savedTarget(nullptr), mode(1), savedMode(1),
      arrived(0)
{
    preset.setByNumber(0);
}

// A target is asked anew on each call, so a moving target is followed; without one the result is
// the matrix of the last computeMatrix.
matrix3d& Room::Camera::getTargetMatrix(matrix3d& out) const
{
    if (target)
        return target->getCameraMatrix(out);
    out = matrix;
    return out;
}

// Other modes are skipped, so the saved pair stays the last state in mode 1 or 2.
void Room::Camera::remember()
{
    if (mode != 1 && mode != 2)
        return;
    savedMode = mode;
    savedTarget = target;
}

// A call with the current mode changes nothing, not even the target.
void Room::Camera::setMode(int newMode, CameraInterface* newTarget)
{
    if (newMode == mode)
        return;
    mode = newMode;
    target = newTarget;
    recompute();
}

// A ray from the origin along yaw and pitch finds the spot on the walls where the camera stands,
// facing the floor centre; tilt, turn and dolly then adjust that pose.
const matrix3d& Room::Camera::computeMatrix()
{
    const bbox3d& box = mesh->getBoundingBox();
    matrix3d pitchRotation, yawRotation;
    // Pitch -1 to 1 becomes -0.01 to -142.01; -0.2 gives -56.81. The small offset keeps pitch -1
    // off the exact z axis, where forward could be parallel to (0, 0, 1) and the cross product
    // below would vanish.
    pitchRotation.setRotationX((preset.pitch + 1.0f) * 0.5f * -142.0f - 0.01f);
    yawRotation.setRotationZ(preset.yaw * 90.0f);
    vec3d direction;
    vec3d::negated(direction, pitchRotation.getRow(3)).rotateBy(yawRotation);

    const vec3d floorCentre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.max.z);
    vec3d hit, normal;
    mesh->intersectRay(vec3d(0.0f, 0.0f, 0.0f), direction, &hit, &normal, nullptr, nullptr, nullptr);

    vec3d forward, right, up;
    vec3d::minus(forward, floorCentre, hit).normalize();
    vec3d::cross(right, vec3d(0.0f, 0.0f, 1.0f), forward).normalize();
    vec3d::cross(up, right, forward).normalize();
    // The second cross product flips right so that right x up gives forward: for forward (0, 1,
    // 0), right is first (-1, 0, 0), up is (0, 0, -1) and right ends as (1, 0, 0).
    vec3d::cross(right, up, forward).normalize();
    matrix3d orientation;
    vec3d position;
    vec3d::scaled(position, normal, 0.28f).addAssign(hit);
    // The floor lies at max z, so this limits how high the camera stands.
    position.z = std::max(position.z, 0.35f);
    orientation.setAxes(right, up, forward, position);

    matrix3d tiltRotation, turnRotation, turned;
    tiltRotation.setRotationX(preset.tilt * 50.0f);
    turnRotation.setRotationY(preset.turn * 50.0f);
    turned.multiply(tiltRotation, turnRotation);
    matrix = orientation;
    matrix.multiplyRotation(turned, orientation);

    vec3d dolly;
    // The move follows the forward axis after tilt and turn: a dolly of -0.09 steps back 0.36,
    // which is why the walls are clamped against afterwards.
    vec3d::scaled(dolly, matrix.getRow(3), preset.dolly * 4.0f);
    position.addAssign(dolly);
    position.x = std::min(std::max(position.x, box.min.x + 0.05f), box.max.x - 0.05f);
    position.y = std::max(position.y, box.min.y + 0.05f);
    matrix.m41 = position.x;
    matrix.m42 = position.y;
    matrix.m43 = position.z;
    return matrix;
}

void Room::Camera::recompute()
{
    computeMatrix();
    if (swapChain) {
        const vec3d zero;
        swapChain->camera.beginTransition(zero, matrix, zero, zero);
    }
}

// Puts the window's camera on the room's pose at once instead of easing to it; needs the swap
// chain for the back buffer size.
void Room::Camera::reset()
{
    if (!swapChain)
        return;
    ::Camera& camera = swapChain->camera;
    camera.viewDistance = 50.0f;
    // Must stay the square of viewDistance.
    camera.viewDistanceSquared = 2500.0f;
    camera.nearPlane = 0.015f;
    camera.fogEnabled = 0;
    computeMatrix();
    camera.view.setRigidInverse(matrix);
    camera.copyAxesFromView();
    camera.transitionStartForward = camera.forward;
    camera.transitionStartUp = camera.up;
    camera.position = matrix.getRow(4);
    const D3DPRESENT_PARAMETERS& parameters = swapChain->presentParameters();
    camera.update();
    camera.updateProjection(Resolution(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight)));
    recompute();
    // The camera stands on its goal already: a transition from that pose to itself would keep
    // the window awake for forty frames that show nothing moving.
    matrix3d goal;
    getTargetMatrix(goal);
    const vec3d at = goal.getRow(4);
    if (at.x == camera.position.x && at.y == camera.position.y && at.z == camera.position.z &&
        std::memcmp(&goal, &matrix, sizeof goal) == 0)
        camera.transitionProgress = 1.0f;
}

// The goal is fetched every frame, so a target that moves during the transition is still reached.
void Room::Camera::frameUpdate()
{
    if (!swapChain)
        return;
    matrix3d goal;
    getTargetMatrix(goal);
    const vec3d zero;
    arrived = swapChain->camera.updateTransition(zero, goal, zero, zero, speed) ? 0 : 1;
}

// The preset is saved before the camera moves, and nothing happens while a game is open.
void Room::Camera::setPreset(int number)
{
    if (isGameOpen && isGameOpen())
        return;
    preset.setByNumber(number);
    if (saveRoomFile)
        saveRoomFile(room);
    recompute();
}

bool Room::Camera::isPreset(int number) const
{
    Preset other = preset;
    other.setByNumber(number);
    // The range test is needed because setByNumber leaves the copy untouched for other numbers,
    // which would then compare equal.
    return number >= 0 && number <= 7 && other == preset;
}
