// The user camera: the direction and its registry values, the user matrix, the view modes and
// the scene camera's flight.
#include "workspace/QVCamera.h"
#include "workspace/TutorialHooks.h"

#include "core/Resolution.h"
#include "core/Scalar.h"
#include "platform/Registry.h"
#include "render/SwapChain.h"

#include <string.h>

namespace {

// The registry name of the direction in use, rewritten each time a preset, the dot or a slider
// changes it, so the next camera built on the same key starts where this one stood.
const wchar_t currentValue[] = L"CurCamDir";
const wchar_t userValues[2][12] = {L"UserCamDirA", L"UserCamDirB"};

struct PresetValues
{
    float posX, posY, pan, tilt, zoom;
};

// Each row stays within what the controls can show: posX and posY within length 1, pan and tilt
// between -0.5 and 0.5, zoom no lower than -0.09. The row order is also the order of the preset
// buttons' captions.
const PresetValues presets[6] = {
    {0.0f, -0.2f, 0.0f, -0.1f, -0.09f},    {0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
    {-0.26f, 0.73f, 0.0f, 0.1f, -0.09f},   {0.26f, 0.73f, 0.0f, 0.1f, -0.09f},
    {-0.66f, 0.533f, -0.17f, 0.23f, 0.17f}, {0.66f, 0.533f, 0.17f, 0.23f, 0.17f},
};

// Works on the bit pattern and not on the float in memory, so the stored bytes are little-endian
// on any host and the destination needs no alignment.
void putFloat(uint8_t* at, float value)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(bits >> (8 * i));
}

float getFloat(const uint8_t* at)
{
    const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    float value = 0.0f;
    memcpy(&value, &bits, 4);
    return value;
}

// The 3 x 3 part of m applied to the row vector v.
vec3d turned(const vec3d& v, const matrix3d& m)
{
    // The fourth row is left out, so a direction stays a direction and no translation creeps in.
    return vec3d(v.x * m.m11 + v.y * m.m21 + v.z * m.m31, v.x * m.m12 + v.y * m.m22 + v.z * m.m32,
                 v.x * m.m13 + v.y * m.m23 + v.z * m.m33);
}

vec3d crossed(const vec3d& a, const vec3d& b)
{
    vec3d out;
    vec3d::cross(out, a, b);
    return out.normalize();
}

} // namespace

// ---- Direction

void QVCamera::Direction::toBytes(uint8_t* bytes) const
{
    const float fields[5] = {posX, posY, pan, tilt, zoom};
    for (int i = 0; i < 5; ++i)
        putFloat(bytes + 4 * i, fields[i]);
}

void QVCamera::Direction::fromBytes(const uint8_t* bytes)
{
    posX = getFloat(bytes);
    posY = getFloat(bytes + 4);
    pan = getFloat(bytes + 8);
    tilt = getFloat(bytes + 12);
    zoom = getFloat(bytes + 16);
}

int QVCamera::Direction::read(HKEY from, const wchar_t* name)
{
    // A value of another length is not a direction.
    uint8_t bytes[byteCount + 4] = {};
    // The buffer has four bytes to spare, so a value slightly longer than 20 bytes is told apart
    // by its length instead of being cut to fit.
    if (WinShell::queryRegistryValue(from, name, bytes, sizeof bytes) != byteCount)
        return 0;
    fromBytes(bytes);
    return byteCount;
}

void QVCamera::Direction::write(HKEY to, const wchar_t* name) const
{
    uint8_t bytes[byteCount];
    toBytes(bytes);
    WinShell::setRegistryValue(to, name, bytes, byteCount, REG_BINARY);
}

void QVCamera::Direction::setPreset(int index, HKEY from)
{
    if (index < 0 || index >= presetCount)
        return;
    if (index >= 6) {
        read(from, userValues[index - 6]);
        return;
    }
    const PresetValues& p = presets[index];
    posX = p.posX;
    posY = p.posY;
    pan = p.pan;
    tilt = p.tilt;
    zoom = p.zoom;
}

void QVCamera::Direction::save(HKEY to) const
{
    write(to, currentValue);
}

int QVCamera::Direction::load(HKEY from)
{
    return read(from, currentValue);
}

matrix3d QVCamera::Direction::toMatrix(const Workspace::Surface& surface) const
{
    // posY -1 gives -0.01, 0 gives -71.01 and 1 gives -142.01. The extra 0.01 keeps the ray from
    // lying exactly along the z axis at posY -1, because a direction parallel to (0, 0, 1) has no
    // usable cross product with it below.
    const float a = (posY + 1.0f) * 0.5f * -142.0f - 0.01f;
    const float b = posX * 90.0f;
    matrix3d rotation;
    rotation.setRotationX(a);
    vec3d d(-rotation.m31, -rotation.m32, -rotation.m33);
    rotation.setRotationZ(b);
    d = turned(d, rotation);

    const bbox3d& inner = surface.getInnerBox();
    const vec3d floorMiddle((inner.min.x + inner.max.x) * 0.5f, (inner.min.y + inner.max.y) * 0.5f, inner.max.z);
    vec3d hit(0.0f, 0.0f, 0.0f);
    vec3d normal(0.0f, 0.0f, 0.0f);
    surface.hitTest(vec3d(0.0f, 0.0f, 0.0f), d, &hit, &normal, nullptr, nullptr, nullptr);

    vec3d toFloor;
    vec3d::minus(toFloor, floorMiddle, hit);
    const vec3d z = toFloor.normalized();
    // Three cross products give perpendicular unit axes around z, and the last one turns x to the
    // opposite side. For z = (0, 1, 0), x is first (-1, 0, 0), y becomes (0, 0, -1), and x ends as
    // (1, 0, 0).
    vec3d x = crossed(vec3d(0.0f, 0.0f, 1.0f), z);
    const vec3d y = crossed(x, z);
    x = crossed(y, z);

    // Stepping 0.28 along the surface normal keeps the camera from sitting in the surface the ray
    // struck.
    vec3d p(hit.x + 0.28f * normal.x, hit.y + 0.28f * normal.y, hit.z + 0.28f * normal.z);
    if (p.z < 0.35f)
        p.z = 0.35f;

    matrix3d axes;
    axes.setAxes(x, y, z, vec3d(0.0f, 0.0f, 0.0f));
    matrix3d tiltTurn, panTurn, turn;
    tiltTurn.setRotationX(tilt * 50.0f);
    panTurn.setRotationY(pan * 50.0f);
    // The turn is multiplied in front of the axes, so tilt and pan act about the camera's own x
    // and y axes. Slider values of -0.5 to 0.5 become -25 to 25.
    turn.multiply(tiltTurn, panTurn);
    matrix3d r;
    r.multiply(turn, axes);
    // The zoom runs along the direction after pan and tilt, so it closes in on what is in view.
    // The slider's range of -0.09 to 0.91 moves the camera from -0.36 to 3.64.
    const vec3d forward = r.getRow(3);
    p = vec3d(p.x + forward.x * zoom * 4.0f, p.y + forward.y * zoom * 4.0f, p.z + forward.z * zoom * 4.0f);

    // The zoom may not leave through the near wall or the sides.
    if (p.y < inner.min.y)
        p.y = inner.min.y + 0.01f;
    if (p.x < inner.min.x)
        p.x = inner.min.x + 0.01f;
    if (p.x > inner.max.x)
        p.x = inner.max.x - 0.01f;

    matrix3d result;
    result.setAxes(r.getRow(1), r.getRow(2), forward, p);
    return result;
}

// ---- Modes

void QVCamera::setMode(int newMode, int value)
{
    if (newMode == mode)
        return;
    const int from = mode;
    // The mode must be stored before the flight starts, since getModeMatrix chooses the target by
    // it.
    mode = newMode;
    modeValue = value;
    startFlight();
    if (modeChanged)
        modeChanged(from, newMode);
}

int QVCamera::takeReturnMode()
{
    const int taken = returnMode;
    returnMode = modeNormal;
    return taken;
}

void QVCamera::keepSideReturn()
{
    if (mode == modeSide)
        returnMode = modeSide;
}

QVCamera::ModeTarget QVCamera::modeTargets[8] = {};
void (*QVCamera::modeChanged)(int, int) = nullptr;

matrix3d QVCamera::getModeMatrix() const
{
    switch (mode) {
    case modeSide:
        return surface ? surface->getFaceCamera() : matrix3d();
    case modeWallpaper:
    case modeStickyNote:
    case modeGame:
    case modeBoard: {
        // The framed objects are not the workspace's; their owners fill the target.
        matrix3d target;
        if (modeTargets[mode] && modeTargets[mode](target))
            return target;
        // A new matrix is returned because the callback may have written part of target before it
        // said false.
        return matrix3d();
    }
    default:
        return userMatrix;
    }
}

// ---- Direction changes

void QVCamera::choosePreset(int index)
{
    // The direction is saved before anything else reacts. A user preset with no stored value
    // leaves the direction as it was, and the flight then leads to the same placement.
    direction.setPreset(index, key);
    direction.save(key);
    startFlight();
    refreshControls();
    if (TutorialHooks::current)
        TutorialHooks::current->onCameraPresetChosen();
}

int QVCamera::hasUserA() const
{
    // A scratch record takes the value, so asking never disturbs the direction in use.
    Direction scratch;
    return scratch.read(key, userValues[0]);
}

int QVCamera::hasUserB() const
{
    Direction scratch;
    return scratch.read(key, userValues[1]);
}

void QVCamera::zoomBy(int steps)
{
    zoomSlider.setValue(zoomSlider.value + steps);
    zoomSlider.apply();
}

// Each try starts again from the old offset and reaches one pixel further, until the snapped
// result differs. From (0, 0), 3 pixels already round to 4. Near the rim the circle may swallow
// several tries; if all of them fail, the dot stays put.
void QVCamera::nudge(int towards)
{
    PosDot& dot = pad.dot;
    const intvec2d from = dot.dotOffset;
    for (int s = 3; s <= 14; ++s) {
        switch (towards) {
        case 0: dot.setDotPosition(from.x, from.y + s); break;
        case 1: dot.setDotPosition(from.x + s, from.y); break;
        case 2: dot.setDotPosition(from.x, from.y - s); break;
        case 3: dot.setDotPosition(from.x - s, from.y); break;
        default: break;
        }
        if (dot.dotOffset.x != from.x || dot.dotOffset.y != from.y)
            break;
    }
    dot.apply();
}

// ---- Matrices and flight

void QVCamera::computeUserMatrix()
{
    userMatrix = surface ? direction.toMatrix(*surface) : matrix3d();
}

void QVCamera::startFlight()
{
    // Done even without a view, so getUserMatrix agrees with the direction.
    computeUserMatrix();
    if (!view)
        return;
    const vec3d zero(0.0f, 0.0f, 0.0f);
    view->camera.beginTransition(zero, getModeMatrix(), zero, zero);
}

void QVCamera::applyDirect()
{
    computeUserMatrix();
    if (!view)
        return;
    Camera& c = view->camera;
    c.viewDistance = 50.0f;
    // The square of viewDistance; the two must change together.
    c.viewDistanceSquared = 2500.0f;
    c.nearPlane = 0.015f;
    c.position = userMatrix.getRow(4);
    const vec3d forward = userMatrix.getRow(3);
    c.setOrientation(&forward, userMatrix.getRow(2));
    c.update();
    // Marks any flight as finished, so an earlier one does not carry the camera off again.
    c.transitionProgress = 1.0f;
    const intvec2d size = getViewSize();
    if (size.x > 0 && size.y > 0)
        c.updateProjection(Resolution(size.x, size.y));
}

bool QVCamera::advanceFlight()
{
    if (!view)
        return false;
    const vec3d zero(0.0f, 0.0f, 0.0f);
    // The target is asked for anew on each step, so a framed object that moves during the flight
    // is still reached.
    return view->camera.updateTransition(zero, getModeMatrix(), zero, zero, flightSpeed);
}
