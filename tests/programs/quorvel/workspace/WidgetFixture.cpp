/*
 * Builds a walled room out of quads, puts tiles with physics bodies in it and steps both together.
 * The room lives in static state (PhysicsScene::terrain, QVEntity::roomBox, the TakenInPoint
 * instance), so SetUp writes it anew for each test. Tiles come from add, and run then moves them.
 */
#include "WidgetFixture.h"

#include "workspace/TakenInPoint.h"

#include "core/Timer.h"
#include "scene/PhysicsKit.h"

const float WidgetFixture::floorZ = 8.1f;

Tile::Tile(EntityManager* scene) : WidgetEntity(scene, 1)
{
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBox(vec3d(), vec3d(), vec3d(1.0f, 1.0f, 0.12f));
}

void WidgetFixture::SetUp()
{
    scene.scene.physics = &scene.manager;
    scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
    QVEntity::placement = nullptr;
    // Fills QVEntity::roomBox, which the taken-in point reads next. A later setRoom call leaves
    // that point on the old box until setRoomBox is called again.
    setRoom(10.0f);
    TakenInPoint::instance().setRoomBox(QVEntity::roomBox);
    TakenInPoint::instance().setPoint(50, 50);
    TakenInPoint::instance().restartStack();
    Timer::frameFactor.store(1.0f);
    Job::runningCount = 0;
    Job::arrived.clear();
    Job::refreshRequested = 0;
}

void WidgetFixture::setRoom(float w)
{
    const float e = 10.0f, top = -1.9f;
    // Without this a second call would leave the old walls standing inside a wider room.
    PhysicsScene::terrain.clear();
    PhysicsScene::addQuad(vec3d(-w, -e, floorZ), vec3d(-w, e, floorZ), vec3d(w, e, floorZ), vec3d(w, -e, floorZ));
    // The walls, both sides of each quad facing in.
    for (float x : {-w, w}) {
        PhysicsScene::addQuad(vec3d(x, -e, top), vec3d(x, e, top), vec3d(x, e, floorZ), vec3d(x, -e, floorZ));
        PhysicsScene::addQuad(vec3d(x, -e, floorZ), vec3d(x, e, floorZ), vec3d(x, e, top), vec3d(x, -e, top));
    }
    for (float y : {-e, e}) {
        PhysicsScene::addQuad(vec3d(-w, y, top), vec3d(w, y, top), vec3d(w, y, floorZ), vec3d(-w, y, floorZ));
        PhysicsScene::addQuad(vec3d(-w, y, floorZ), vec3d(w, y, floorZ), vec3d(w, y, top), vec3d(-w, y, top));
    }
    QVEntity::roomBox.min = vec3d(-w, -e, top);
    QVEntity::roomBox.max = vec3d(w, e, floorZ);
    QVEntity::roomBox.updateCenter();
}

void WidgetFixture::TearDown()
{
    // The tiles are destroyed while the scene still has its physics manager.
    tiles.clear();
    Job::batch = nullptr;
    scene.scene.physics = nullptr;
}

void WidgetFixture::moveTo(QVEntity& e, const vec3d& at, const vec3d& degrees)
{
    matrix3d m;
    // The angle about y goes first, then x, then z.
    m.setRotationDegrees(degrees.y, degrees.x, degrees.z);
    m.m41 = at.x;
    m.m42 = at.y;
    m.m43 = at.z;
    e.physics->setTransform(m);
    e.physics->forceSync = 1;
    e.physics->syncFromBody();
}

Tile& WidgetFixture::add(const vec3d& at, const vec3d& degrees)
{
    // Held by pointer, so returned references survive growth of the vector.
    tiles.emplace_back(new Tile(&scene.scene));
    Tile& tile = *tiles.back();
    tile.place(4, nullptr, nullptr);
    tile.createBody(true);
    moveTo(tile, at, degrees);
    return tile;
}

void WidgetFixture::run(int frames)
{
    for (int i = 0; i < frames; ++i) {
        scene.run(1);
        for (auto& tile : tiles)
            tile->tick();
    }
}
