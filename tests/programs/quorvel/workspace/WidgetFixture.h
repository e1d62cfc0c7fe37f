// Icon-like tiles in a physics scene without a device: a floor at z 8.1 inside a room box of
// 20 x 20 x 10 (z down), the taken-in point on it, frames of 1/35 s at frame factor 1.
#pragma once

#include "workspace/WidgetEntity.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class Tile : public WidgetEntity
{
public:
    explicit Tile(EntityManager* scene);
    void attach() override {}
    void detach() override {}
    bool isIcon() const override { return true; }
    String getName() const override { return String(L"Tile"); }
    void showCaption(bool on) override { captionShown = on; }

    bool captionShown = true;
};

class WidgetFixture : public ::testing::Test
{
protected:
    static const float floorZ;

    void SetUp() override;
    void TearDown() override;

    // The room box and its floor and walls: x within +-halfWidth, y within +-10.
    void setRoom(float halfWidth);
    // A tile at the point, turned by the rotation (degrees, as setRotationDegrees takes them).
    Tile& add(const vec3d& at, const vec3d& degrees = vec3d());
    // Frames: physics, then every tile's tick.
    void run(int frames);
    static vec3d position(const QVEntity& e) { return vec3d(e.worldMatrix.m41, e.worldMatrix.m42, e.worldMatrix.m43); }
    static void moveTo(QVEntity& e, const vec3d& at, const vec3d& degrees = vec3d());

    PhysicsScene scene{128, 16};
    std::vector<std::unique_ptr<Tile>> tiles;
};
