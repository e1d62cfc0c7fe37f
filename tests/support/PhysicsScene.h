// A small physics scene for the tests: a manager with the windows' budgets and materials, a
// scene without a view, and static triangles handed to the kit as its terrain.
#pragma once

#include <vector>

#include "scene/CollisionBody.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"

struct PhysicsScene {
    // A body with its entity and collision shape, dropped into the scene.
    struct Thing {
        EntityManager::Entity* entity;
        EntityManager::CollisionBody* shape;
        EntityManager::Physics* physics;

        // The entity's world position.
        vec3d position() const;
    };

    // What a body thrown along +x did: the farthest x it reached, and whether it came back: its
    // x velocity turned below -0.5, or it fell back more than 0.25 from the farthest x (a bounce
    // that tumbles the body can be slower; the 64-bit build's rounding gives one).
    struct Throw {
        float maxX;
        bool cameBack;
    };

    // Static triangles seen by every scene's query (process-wide, like the kit's buffers).
    static std::vector<vec3d> terrain;

    EntityManager scene;
    EntityManager::PhysicsManager manager;
    std::vector<Thing> things;

    explicit PhysicsScene(int rigid = 128, int animated = 16);
    ~PhysicsScene();

    // A floor quad at height y (normal +y) spanning -extent..extent in x and z.
    static void addFloor(float y, float extent);
    // A quad from four corners (a b c, a c d).
    static void addQuad(const vec3d& a, const vec3d& b, const vec3d& c, const vec3d& d);

    // A body of one geometry: kind 0 box of size, 1 sphere of diameter size.x, 2 cylinder of
    // diameter size.x and height size.y; placed at position.
    Thing& add(int kind, const vec3d& size, const vec3d& position);
    // Frames of 1/35 s.
    void run(int frames);
    // Runs the frames, following the body as it flies along +x.
    Throw runThrow(const Thing& body, int frames);
};
