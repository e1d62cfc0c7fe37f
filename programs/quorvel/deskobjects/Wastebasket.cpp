// The wastebasket: style, place and size values, the fill from the recycle bin, the drop test
// and the return into the room.
#include "deskobjects/Wastebasket.h"

#include "platform/Registry.h"
#include "scene/Physics.h"

#include <mmsystem.h>
#include <string.h>

const vec3d Wastebasket::defaultPosition(5.551586f, 4.148659f, 8.110794f);

namespace {

const wchar_t* const styleValue = L"Wastebasket Style";
const wchar_t* const matrixValue = L"Wastebasket";
const wchar_t* const sizeValue = L"Wastebasket Size";

struct StyleShape
{
    vec3d size;
    float fillFactor;
};

// The body of each style: the basket's box (x, y across, z its height) and how far the trash
// rises per unit of fill.
const StyleShape shapes[3] = {
    {vec3d(0.80f, 0.80f, 0.96f), 1.9f},
    {vec3d(0.84f, 0.84f, 1.04f), 1.9f},
    {vec3d(0.72f, 0.72f, 1.12f), 1.5f},
};

} // namespace

Wastebasket::Wastebasket(EntityManager* scene, Host* owner, HKEY programKey)
    : QVEntity(scene, 2), host(owner), key(programKey), style(defaultStyle), fill(0.0f), fillFactor(1.9f),
      lastPoll(0), lastDrop(0), query(RecycleBinQuery::FixedDrives), querying(false), everPolled(false)
{
    worldMatrix.m41 = defaultPosition.x;
    worldMatrix.m42 = defaultPosition.y;
    worldMatrix.m43 = defaultPosition.z;
}

Wastebasket::~Wastebasket()
{
}

matrix3d Wastebasket::importMatrix()
{
    matrix3d m;
    m.set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    return m.setScaled3x3(matrix3d(m), -0.008f);
}

void Wastebasket::build(float floorZ)
{
    if (style < 0 || style > 2)
        style = defaultStyle;
    const StyleShape& shape = shapes[style];
    fillFactor = shape.fillFactor;
    const matrix3d placed = physics ? physics->getTransformRef() : worldMatrix;
    collision.detach();
    collision.clear();
    mainPiece = nullptr;
    if (!createPhysics(1.0f, 0) || !physics->getKitBody())
        return;
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBox(vec3d(), vec3d(), shape.size);
    mainPiece->setMaterial(1);
    physics->collisionCallback = collided;
    physics->setTransform(placed);
    setScaleLimits(0.7f, 1.3f);
    massFactor = 15.0f;
    createBody(false);
    // Stand on the floor (the room's z axis points down): the lowest point on floorZ.
    matrix3d m = physics->getTransformRef();
    m.m43 = floorZ - shape.size.z * 0.5f * scale;
    physics->setTransform(m);
    physics->syncFromBody();
    setShown(host ? host->recycleBinShown() : true);
}

void Wastebasket::setStyle(int value, float floorZ)
{
    style = value < 0 || value > 2 ? defaultStyle : value;
    writeStyle();
    build(floorZ);
}

void Wastebasket::readStyle()
{
    int32_t value = 0;
    style = WinShell::queryRegistryValue(key, styleValue, &value, sizeof value) == sizeof value && value >= 0 &&
                    value <= 2
                ? value
                : defaultStyle;
}

void Wastebasket::writeStyle() const
{
    const int32_t value = style;
    WinShell::setRegistryValue(key, styleValue, &value, sizeof value, REG_BINARY);
}

void Wastebasket::readLayout()
{
    matrix3d m;
    if (WinShell::queryRegistryValue(key, matrixValue, &m, sizeof m) == sizeof m)
        worldMatrix = m;
    if (physics) {
        physics->setTransform(worldMatrix);
        physics->syncFromBody();
    }
    float size = 0.0f;
    if (WinShell::queryRegistryValue(key, sizeValue, &size, sizeof size) == sizeof size)
        setScale(size);
}

void Wastebasket::writeLayout() const
{
    WinShell::setRegistryValue(key, matrixValue, &worldMatrix, sizeof worldMatrix, REG_BINARY);
    WinShell::setRegistryValue(key, sizeValue, &scale, sizeof scale, REG_BINARY);
}

bool Wastebasket::writeToSnapshot(FileInterface& file) const
{
    return file.write(&worldMatrix, int32_t(sizeof worldMatrix)) == int32_t(sizeof worldMatrix);
}

bool Wastebasket::readFromSnapshot(FileInterface& file)
{
    matrix3d m;
    if (file.read(&m, int32_t(sizeof m)) != int32_t(sizeof m))
        return false;
    worldMatrix = m;
    if (physics) {
        physics->setTransform(m);
        physics->syncFromBody();
    }
    setScale(scale);
    return true;
}

void Wastebasket::setShown(bool wanted)
{
    const bool show = wanted && (!host || host->recycleBinShown());
    hidden = show ? 0 : 1;
    if (physics) {
        if (show) {
            physics->syncFromBody();
            physics->setActive(true);
            physics->wake();
        } else {
            physics->setActive(false);
        }
    }
    if (host)
        host->requestFrame();
}

void Wastebasket::pollFill(DWORD now)
{
    if (querying) {
        int64_t items = 0;
        if (query.poll(items)) {
            querying = false;
            setFill(float(items) * 8.0f);
        }
        return;
    }
    if (everPolled && now - lastPoll < pollInterval)
        return;
    everPolled = true;
    lastPoll = now;
    querying = query.start();
}

void Wastebasket::setFill(float value)
{
    if (value != fill) {
        if (value == 0.0f)
            RecycleBinQuery::playEmptiedSound();
        fill = value;
        if (host)
            host->requestFrame();
    }
}

plane3d Wastebasket::trashPlane() const
{
    const vec3d z(worldMatrix.m31, worldMatrix.m32, worldMatrix.m33);
    const vec3d p(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    const float k = 0.03f + fill * 0.01f * fillFactor;
    const vec3d q(-p.x + z.x * k, -p.y + z.y * k, -p.z + z.z * k);
    plane3d plane;
    plane.setNormalPoint(z, q);
    return plane;
}

void Wastebasket::frame()
{
    if (worldBox.overlaps(roomBox) || !physics)
        return;
    matrix3d m = worldMatrix;
    m.m41 = m.m42 = m.m43 = 0.0f;
    physics->setTransform(m);
    physics->syncFromBody();
}

bool Wastebasket::pressLeft(bool shift, float mouseX, float mouseY)
{
    if (!shift)
        return false;
    startScaling(mouseX, mouseY);
    return true;
}

bool Wastebasket::isResting() const
{
    return physics ? physics->atRest != 0 : true;
}

bool Wastebasket::dropTest(QVEntity* other, DWORD now)
{
    if (!other || !mainPiece || hidden || (host && !host->recycleBinShown()))
        return false;
    if (lastDrop && now - lastDrop <= dropInterval)
        return false;
    if (other->ownerValue != 1 || !other->isSelected())
        return false;
    // The box's face on the side of -C, the wastebasket's Z axis: as the room's z points down,
    // its top.
    OrientedBox local, box;
    mainPiece->getOrientedBox(local);
    local.transform(box, worldMatrix);
    const vec3d up(-box.axis3.x, -box.axis3.y, -box.axis3.z);
    const vec3d top(box.center.x + up.x * box.half3, box.center.y + up.y * box.half3, box.center.z + up.z * box.half3);
    const vec3d p(other->worldMatrix.m41, other->worldMatrix.m42, other->worldMatrix.m43);
    const vec3d d(p.x - top.x, p.y - top.y, p.z - top.z);
    if (vec3d::dot(up, d) <= 0.001f)
        return false;
    if (host)
        host->dropIntoWastebasket();
    lastDrop = now ? now : 1;
    return true;
}

void Wastebasket::collided(EntityManager::Entity* owner, const EntityManager::Physics::Contact& contact)
{
    Wastebasket* self = dynamic_cast<Wastebasket*>(owner);
    QVEntity* other = contact.partner ? dynamic_cast<QVEntity*>(contact.partner) : nullptr;
    if (self && other)
        self->dropTest(other, timeGetTime());
}
