/*
 * Builds a small physics world for tests, drops simple bodies into it and steps it at a fixed
 * rate. Static triangles are kept in one process-wide list, which the collision kit reads through
 * a callback set by the constructor. Because constructing or destroying a scene empties that list,
 * floors and quads must be added after the scene is made, and two scenes cannot usefully overlap.
 * Bodies belong to the scene, which frees them before it shuts the manager down.
 */
#include "PhysicsScene.h"

#include "core/BoundingBox.h"
#include "scene/PhysicsKit.h"
#include "scene/TriangleCollision.h"

#include <math.h>

std::vector<vec3d> PhysicsScene::terrain;

namespace {

void terrainTriangles(EntityManager*)
{
    const std::vector<vec3d>& t = PhysicsScene::terrain;
    // Three points make a triangle, and an unfinished last one is left out: 7 points give two
    // triangles. Only those whose box meets the current query box are handed over.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        bbox3d box;
        box.min = t[i];
        box.max = t[i];
        box.min.minimize(t[i + 1]).minimize(t[i + 2]);
        box.max.maximize(t[i + 1]).maximize(t[i + 2]);
        if (TriangleCollision::overlaps(box, TriangleCollision::queryBox))
            TriangleCollision::addTriangle(t[i], t[i + 1], t[i + 2]);
    }
}

} // namespace

PhysicsScene::PhysicsScene(int rigid, int animated) : scene(nullptr), manager(&scene)
{
    terrain.clear();
    // add() returns a reference into this vector, so it must not grow past the reserve: a 257th
    // body would move them all.
    things.reserve(256); // tests keep references to their things
    TriangleCollision::terrainSource = terrainTriangles;
    manager.init(rigid, animated, rigid, false);
    manager.setMaterial(0, 1.0f, 1.0f);
    manager.setMaterial(1, 0.45f, 0.05f);
    manager.setMaterial(2, 0.5f, 0.83f);
}

PhysicsScene::~PhysicsScene()
{
    for (Thing& t : things) {
        delete t.shape;
        delete t.physics;
        // The pointer is cleared before the entity goes, so its destructor does not meet the
        // physics object just deleted.
        t.entity->physics = nullptr;
        delete t.entity;
    }
    manager.shutdown();
    TriangleCollision::terrainSource = nullptr;
    terrain.clear();
}

void PhysicsScene::addQuad(const vec3d& a, const vec3d& b, const vec3d& c, const vec3d& d)
{
    terrain.insert(terrain.end(), {a, b, c, a, c, d});
}

void PhysicsScene::addFloor(float y, float e)
{
    // This corner order turns the floor upwards: with e = 1, (b - a) x (c - a) is (0, 4, 0).
    addQuad(vec3d(-e, y, -e), vec3d(-e, y, e), vec3d(e, y, e), vec3d(e, y, -e));
}

PhysicsScene::Thing& PhysicsScene::add(int kind, const vec3d& size, const vec3d& position)
{
    Thing t;
    t.entity = new EntityManager::Entity(&scene);
    t.physics = new EntityManager::Physics(t.entity, &manager, 1.0f);
    t.entity->physics = t.physics;
    t.shape = new EntityManager::CollisionBody();
    EntityManager::CollisionBody::Geometry* g = t.shape->addGeometry(nullptr, nullptr)->element;
    if (kind == 1) {
        bbox3d box;
        // The sphere is given by its bounding cube, so only size.x counts: a size.x of 2 gives a
        // cube from -1 to 1.
        box.min = vec3d(-size.x * 0.5f, -size.x * 0.5f, -size.x * 0.5f);
        box.max = vec3d(size.x * 0.5f, size.x * 0.5f, size.x * 0.5f);
        g->setSphereFromBounds(box);
    } else if (kind == 2) {
        g->setKind(2);
        g->diameter = size.x;
        g->height = size.y;
    } else {
        g->setBox(vec3d(), vec3d(), size);
    }
    t.shape->attachToRigidBody(t.entity);
    t.shape->applyGeometries();
    t.shape->updateMass();
    matrix3d m;
    // The translation sits in the fourth row, the same place Thing::position() reads from the
    // entity's world matrix.
    m.m41 = position.x;
    m.m42 = position.y;
    m.m43 = position.z;
    t.physics->setTransform(m);
    things.push_back(t);
    return things.back();
}

void PhysicsScene::run(int frames)
{
    for (int i = 0; i < frames; ++i)
        manager.stepBy(1.0f / 35.0f);
}

vec3d PhysicsScene::Thing::position() const
{
    const matrix3d& m = entity->worldMatrix;
    return vec3d(m.m41, m.m42, m.m43);
}

PhysicsScene::Throw PhysicsScene::runThrow(const Thing& body, int frames)
{
    // The low start lets the first frame's position replace it; with no frames it is returned as
    // it is.
    Throw result = {-1e9f, false};
    for (int i = 0; i < frames; ++i) {
        run(1);
        result.maxX = fmaxf(result.maxX, body.position().x);
        // Either sign is enough, and once set the flag stays. With the farthest x at 3.0, a body
        // at 2.7 has fallen back 0.3 and counts, however slowly it moves.
        if (body.physics->getKitBody()->getVelocity().x < -0.5f || result.maxX - body.position().x > 0.25f)
            result.cameBack = true;
    }
    return result;
}
