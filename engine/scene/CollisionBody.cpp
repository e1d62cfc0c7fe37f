// Collision geometries of an entity and their binding to a kit body.
#include "scene/CollisionBody.h"

#include <new>

#include "core/BoundingBox.h"
#include "core/CrashTrace.h"
#include "render/CoreDeviceBindings.h"
#include "render/DebugDraw.h"
#include "render/ScreenDraw.h"
#include "scene/Entity.h"
#include "scene/Physics.h"

// Describes an entity's collision shape as a list of geometries and mirrors them on a physics kit
// body. Each geometry holds its own values; effectiveValues passes a copy through the providers,
// and the result feeds the matrix, the kit geometry, the bounds and the drawing. Kit geometries
// exist only while the shape is bound, either to a rigid or to an animated body, and attaching to
// one releases the other. Setters change the values here, and apply carries them to the kit.
// Bodies are borrowed, so they must outlive the binding.
TRACE_FILE(L"scene/CollisionBody.cpp");

EntityManager::CollisionBody::Geometry::Geometry(CollisionBody* owner, Interface* first, Interface* second)
    : position(), rotation(), size(1.0f, 1.0f, 1.0f), diameter(1.0f), height(1.0f), material(0),
      collisionBody(owner), kitGeometry(nullptr), provider(first), secondProvider(second), geometryKind(0),
      kitBody(nullptr)
{
}

// The kit body is used here, so it must still exist unless the shape was detached before.
EntityManager::CollisionBody::Geometry::~Geometry()
{
    removeKitGeometry();
}

void EntityManager::CollisionBody::Geometry::rebuildMatrix(const GeometryValues& values)
{
    matrix.setRotationDegrees(values.rotation.y, values.rotation.x, values.rotation.z);
    matrix.m41 = values.position.x;
    matrix.m42 = values.position.y;
    matrix.m43 = values.position.z;
}

// Changes the values and the matrix only; an existing kit geometry follows at the next apply.
void EntityManager::CollisionBody::Geometry::setBox(const vec3d& p, const vec3d& r, const vec3d& s)
{
    geometryKind = 0;
    position = p;
    rotation = r;
    size = s;
    rebuildMatrix(effectiveValues());
}

void EntityManager::CollisionBody::Geometry::setBoxFromBounds(const bbox3d& box)
{
    // Rotation is kept as it was. Bounds from x = 2 to x = 6 give size 4 and position 4.
    geometryKind = 0;
    size.set(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    position.set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    rebuildMatrix(effectiveValues());
}

void EntityManager::CollisionBody::Geometry::setSphereFromBounds(const bbox3d& box)
{
    geometryKind = 1;
    float sx = box.max.x - box.min.x, sy = box.max.y - box.min.y, sz = box.max.z - box.min.z;
    // The largest extent wins: 2, 5 and 3 give diameter 5. The sphere reaches the two faces
    // furthest apart, not the corners of the box.
    diameter = sx > sy ? sx : sy;
    if (sz > diameter)
        diameter = sz;
    position.set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
    rebuildMatrix(effectiveValues());
}

EntityManager::CollisionBody::GeometryValues EntityManager::CollisionBody::Geometry::effectiveValues() const
{
    // The initialisers follow the order of the members in GeometryValues, so reordering that
    // struct means changing this line too.
    GeometryValues v{position, rotation, size, diameter, height, material};
    if (provider) {
        // Providers work on the copy, so the geometry's own values stay and repeated calls do not
        // add up. The second sees what the first has changed, and is not asked when there is no
        // first.
        provider->adjust(geometryKind, v);
        if (secondProvider)
            secondProvider->adjust(geometryKind, v);
    }
    return v;
}

void EntityManager::CollisionBody::Geometry::apply()
{
    GeometryValues v = effectiveValues();
    // The matrix is refreshed even without a kit geometry, so it is right for an unbound shape as
    // well.
    rebuildMatrix(v);
    if (!kitGeometry)
        return;
    if (geometryKind == 1)
        kitGeometry->setSphereDiameter(v.diameter);
    else if (geometryKind == 2)
        kitGeometry->setCylinder(v.diameter, v.height);
    else
        kitGeometry->setBoxSize(v.size);
    kitGeometry->setTransform(matrix);
    kitGeometry->setMaterialIndex(v.material);
    // The kit's geometries take effect at once: the body's shape follows.
    kitBody->updateBoundingInfo();
}

void EntityManager::CollisionBody::Geometry::getOrientedBox(OrientedBox& out) const
{
    GeometryValues v = effectiveValues();
    matrix3d m;
    m.setRotationDegrees(v.rotation.y, v.rotation.x, v.rotation.z);
    // The rows of the rotation matrix are the box's axes.
    out.axis1.set(m.m11, m.m12, m.m13);
    out.axis2.set(m.m21, m.m22, m.m23);
    out.axis3.set(m.m31, m.m32, m.m33);
    out.center = v.position;
    if (geometryKind == 1) {
        // A sphere is enclosed by a cube with the diameter as its edge.
        out.half1 = out.half2 = out.half3 = v.diameter * 0.5f;
    } else if (geometryKind == 2) {
        // A cylinder stands along its second axis: diameter 2 and height 6 give halves of 1, 3 and
        // 1.
        out.half1 = out.half3 = v.diameter * 0.5f;
        out.half2 = v.height * 0.5f;
    } else {
        out.half1 = v.size.x * 0.5f;
        out.half2 = v.size.y * 0.5f;
        out.half3 = v.size.z * 0.5f;
    }
    out.updateRadius();
}

void EntityManager::CollisionBody::Geometry::draw(const matrix3d& bodyMatrix, Color colour) const
{
    if (geometryKind != 0 && geometryKind != 1)
        return;
    GeometryValues v = effectiveValues();
    matrix3d local;
    local.setRotationDegrees(v.rotation.y, v.rotation.x, v.rotation.z);
    local.m41 = v.position.x;
    local.m42 = v.position.y;
    local.m43 = v.position.z;
    matrix3d world;
    // The geometry's own placement comes first, then that of the body.
    world.multiply(local, bodyMatrix);
    if (geometryKind == 1) {
        float r = v.diameter * 0.5f;
        matrix3d scaled;
        // Scaling by the radius is put before the world matrix, so it changes the sphere's size
        // and not its position.
        scaled.set(r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1);
        scaled.multiplyAssign(world);
        D3D::drawSphere(scaled, false, colour);
        return;
    }
    D3D::setTransform(world, D3DTS_WORLD);
    // The centre and axes are not set here, since the world transform above already places the
    // box.
    OrientedBox box;
    box.half1 = v.size.x * 0.5f;
    box.half2 = v.size.y * 0.5f;
    box.half3 = v.size.z * 0.5f;
    box.updateRadius();
    D3D::drawEdges(box, colour);
}

void EntityManager::CollisionBody::Geometry::createKitGeometry()
{
    if (kitGeometry || !collisionBody)
        return;
    PhysicsKit::Body* body = collisionBody->bound();
    if (!body)
        return;
    kitGeometry = body->addGeometry();
    // kitGeometry and kitBody are set and cleared together; apply relies on this when it uses
    // kitBody after testing kitGeometry alone.
    kitBody = kitGeometry ? body : nullptr;
    apply();
}

void EntityManager::CollisionBody::Geometry::removeKitGeometry()
{
    // The body that made the geometry is remembered separately, so removal does not depend on what
    // the shape is bound to now.
    if (kitGeometry && kitBody)
        kitBody->removeGeometry(kitGeometry);
    kitGeometry = nullptr;
    kitBody = nullptr;
}

EntityManager::CollisionBody::CollisionBody() : rigidBody(nullptr), animatedBody(nullptr) {}

EntityManager::CollisionBody::~CollisionBody()
{
    clear();
}

SCList<EntityManager::CollisionBody::Geometry>::Node* EntityManager::CollisionBody::addGeometry(
    Geometry::Interface* provider, Geometry::Interface* secondProvider)
{
    Geometry* g = new (std::nothrow) Geometry(this, provider, secondProvider);
    if (!g)
        return nullptr;
    SCList<Geometry>::Node* node = geometries.append(g);
    if (!node) {
        delete g;
        return nullptr;
    }
    // The geometry is in the list by now, so detach will find it. The inertia is not recomputed
    // here; updateMass does that.
    g->createKitGeometry();
    return node;
}

void EntityManager::CollisionBody::attachToRigidBody(Entity* entity)
{
    if (rigidBody || !entity || !entity->physics || !entity->physics->getKitBody())
        return;
    // Geometries that still have a kit geometry are skipped by createKitGeometry, so those on an
    // animated body have to go first. It also clears both pointers, so it must come before the
    // assignment.
    detach();
    rigidBody = entity->physics->getKitBody();
    for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next)
        n->element->createKitGeometry();
    updateMass();
}

// Does nothing while an animated body is bound, even for a different one; call detach first to
// change it.
void EntityManager::CollisionBody::attachToAnimatedBody(PhysicsKit::Body* body)
{
    if (animatedBody || !body)
        return;
    detach();
    animatedBody = body;
    for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next)
        n->element->createKitGeometry();
}

void EntityManager::CollisionBody::detach()
{
    // Kit geometries are removed while their body is still bound; the pointers are cleared
    // afterwards.
    for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next)
        n->element->removeKitGeometry();
    rigidBody = nullptr;
    animatedBody = nullptr;
}

void EntityManager::CollisionBody::applyGeometries()
{
    for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next)
        n->element->apply();
}

void EntityManager::CollisionBody::setMaterial(int index)
{
    // Stores the index alone; the kit receives it with the next applyGeometries.
    for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next)
        n->element->setMaterial(index);
}

void EntityManager::CollisionBody::getBounds(OrientedBox& out) const
{
    SCList<Geometry>::Node* n = geometries.getHead();
    if (!n)
        return;
    // The first geometry fixes the axes of the result, so the order of the list affects how
    // tightly the others are enclosed.
    n->element->getOrientedBox(out);
    for (n = n->next; n; n = n->next) {
        OrientedBox box;
        n->element->getOrientedBox(box);
        OrientedBox::growToEnclose(box, out);
    }
}

void EntityManager::CollisionBody::updateMass()
{
    if (rigidBody) {
        bbox3d merged;
        bool first = true;
        for (SCList<Geometry>::Node* n = geometries.getHead(); n; n = n->next) {
            OrientedBox obb;
            n->element->getOrientedBox(obb);
            bbox3d box;
            // Each turned box becomes an axis-aligned one, so that the boxes can be merged corner
            // by corner.
            box.setFromOBB(obb);
            if (first)
                merged = box;
            else
                merged.merge(box);
            first = false;
        }
        // Without geometries the inertia stays as it was.
        if (!first) {
            vec3d s(merged.max.x - merged.min.x, merged.max.y - merged.min.y, merged.max.z - merged.min.z);
            // Uses the mass the body has now, so this has to run again after a change of mass or
            // shape. Only the extents count, not where the merged box lies.
            rigidBody->setInertiaTensor(PhysicsKit::boxInertiaTensor(s, rigidBody->getMass()));
        }
        rigidBody->updateBoundingInfo();
    } else if (animatedBody) {
        animatedBody->updateBoundingInfo();
    }
}

void EntityManager::CollisionBody::clear()
{
    // Unbinding first means that geometries added after a clear get no kit geometry until the
    // shape is attached again.
    detach();
    while (geometries.getHead())
        geometries.getHead()->remove(true);
}
