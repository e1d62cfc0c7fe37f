// Decoration collision shapes: their effect on the kit geometry, their link to a collision
// body and their tagged record.
#include "decorations/DecoGeometry.h"

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "base/TaggedRecord.h"

using namespace TaggedRecord;

// Holds a collision shape's offset, scale, rotation and kind, and links them to a geometry in a
// collision body. attach registers the shape as owner of a new body geometry, and adjust applies
// the shape's values to the kit values passed to it. Without a bodyNode, the methods that need the
// body geometry do nothing or fall back to the shape's own fields. The record holds the values but
// not the link, so a shape that was read still has to be attached.
DecoManager::Geometry::Geometry(Body* body)
    : selected(0), scale(1.0f, 1.0f, 1.0f), kind(0), bodyNode(nullptr)
{
    if (body)
        attach(body, nullptr);
}

DecoManager::Geometry::~Geometry() = default;

// The argument, not the member kind, selects the scaling. A box of size (2, 1, 1) with scale (1.5,
// 1, 2) becomes (3, 1, 2). The offset is added unscaled, and the angles are added one by one.
void DecoManager::Geometry::adjust(int geometryKind, Body::GeometryValues& values)
{
    if (geometryKind == 0) {
        values.size.x *= scale.x;
        values.size.y *= scale.y;
        values.size.z *= scale.z;
    } else if (geometryKind == 1) {
        values.diameter *= scale.x;
    }
    values.position.x += offset.x;
    values.position.y += offset.y;
    values.position.z += offset.z;
    values.rotation.x += rotation.x;
    values.rotation.y += rotation.y;
    values.rotation.z += rotation.z;
}

// Meant for an unattached shape: bodyNode is overwritten without removing the geometry it pointed
// to. The new geometry then receives the stored kind.
void DecoManager::Geometry::attach(Body* body, Body::Geometry::Interface* secondOwner)
{
    if (!body)
        return;
    bodyNode = body->addGeometry(this, secondOwner);
    if (bodyNode)
        bodyNode->element->setKind(kind);
}

void DecoManager::Geometry::detachFromBody()
{
    if (bodyNode)
        bodyNode->remove(true);
    // Clearing the link makes isAttached false and a repeated call harmless.
    bodyNode = nullptr;
}

void DecoManager::Geometry::fitToMesh(const OrientedBox& meshBox)
{
    Body::Geometry* g = getBodyGeometry();
    if (!g)
        return;
    vec3d corners[8];
    meshBox.getCorners(corners);
    bbox3d aligned;
    // Starting from a real corner keeps the origin out of the bounds. A box with half sizes 1
    // turned 45 degrees about z ends up about 2.83 wide in x and y.
    aligned.resetToPoint(corners[0]);
    for (int i = 1; i < 8; ++i) {
        aligned.min.minimize(corners[i]);
        aligned.max.maximize(corners[i]);
    }
    // min and max were changed directly, so the centre must be renewed before the bounds are used.
    aligned.updateCenter();
    int k = g->kind();
    if (k == 0)
        g->setBoxFromBounds(aligned);
    else if (k == 1)
        g->setSphereFromBounds(aligned);
}

void DecoManager::Geometry::setMaterial(int index)
{
    Body::Geometry* g = getBodyGeometry();
    if (!g)
        return;
    g->setMaterial(index);
    g->apply();
}

int DecoManager::Geometry::getKind() const
{
    Body::Geometry* g = getBodyGeometry();
    return g ? g->kind() : kind;
}

void DecoManager::Geometry::setKind(int value)
{
    // The field is set even while unattached, because attach passes it on and write stores it.
    kind = value;
    if (Body::Geometry* g = getBodyGeometry())
        g->setKind(value);
}

void DecoManager::Geometry::reset()
{
    offset.setZero();
    scale.set(1.0f, 1.0f, 1.0f);
    rotation.setZero();
}

void DecoManager::Geometry::draw(const matrix3d& bodyMatrix) const
{
    if (Body::Geometry* g = getBodyGeometry())
        g->draw(bodyMatrix, selected ? Color::ColorARGB(255, 127, 255, 127) : Color::ColorARGB(255, 255, 255, 255));
}

void DecoManager::Geometry::getPivot(vec3d& out)
{
    OrientedBox current;
    getBox(current);
    out = current.center;
}

int DecoManager::Geometry::getScaleAxes()
{
    if (!isAttached())
        return 0;
    int k = getKind();
    // Matches adjust: a box uses all three factors, a sphere only scale.x, a cylinder none.
    return k == 0 ? kAxisX | kAxisY | kAxisZ : k == 1 ? kAxisX : 0;
}

void DecoManager::Geometry::getBox(OrientedBox& out)
{
    // Refreshes the cached box while attached; after a detach the last known box is returned.
    if (Body::Geometry* g = getBodyGeometry())
        g->getOrientedBox(box);
    out = box;
}

bool DecoManager::Geometry::write(FileInterface& file) const
{
    return writeInt(file, 1) && writeVec(file, offset) && writeInt(file, 2) && writeVec(file, scale) &&
           writeInt(file, 3) && writeVec(file, rotation) && writeInt(file, 4) && writeInt(file, kind) &&
           writeInt(file, 0);
}

bool DecoManager::Geometry::read(FileInterface& file)
{
    return readTags(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readVec(file, offset);
        case 2: return readVec(file, scale);
        case 3: return readVec(file, rotation);
        // Sets only the field, not an attached geometry's kind.
        case 4: return readInt(file, kind);
        default: return true;
        }
    });
}
