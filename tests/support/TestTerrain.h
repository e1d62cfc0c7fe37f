// Test-only content loader: small terrains from a height function (flat, slope, hill), with
// every table the terrain needs, straight roads and square water areas.
#pragma once

#include "nature/Terrain.h"
#include "nature/WaterManager.h"
#include "nature/WaterPhysics.h"
#include "nature/Way.h"

#include <cstdint>
#include <functional>

namespace TestTerrain {

// Raw sample (0 to 65535) at height-map row (along x) and column.
typedef std::function<uint16_t(int row, int column)> Heights;

struct Options
{
    int patchesPerSide = 4;
    float width = 128.0f;
    float verticalScale = 1.0f;
    float levelDistanceFactor = 0.0f;
    // Colours of the ramp's ends (R5G6B5), blended by height 0 to 255.
    uint16_t lowColour = 0xF800;
    uint16_t highColour = 0x07E0;
};

// Fills the global terrain; false when its content check fails (the terrain is then empty).
bool load(const Heights& heights, const Options& options);
// Empties the global terrain and the roads.
void unload();

// World x of height-map row r and world z of column c for a loaded terrain.
float rowX(int row, const Options& options);
float columnZ(int column, const Options& options);

// A straight road along x at z = 0 from x0 to x1, half width halfWidth, sections every step,
// colour at both ends; marks the terrain patches it overlaps. The style is kept by the test.
Way::Segment* addStraightRoad(Way::Style& style, float x0, float x1, float halfWidth, float step,
                              const Color& first, const Color& last);

// Places the view's camera and makes the view current; the projection fits the back buffer
// unless a side is given (a square target).
void place(D3D::Device::SwapChain* view, const vec3d& position, const vec3d& direction, const vec3d& up,
           float viewDistance, int side = 0);

// A square water area from (x0, z0) to (x1, z1) at the level, two triangles; the caller owns it.
Water::Area* makeWaterArea(float x0, float z0, float x1, float z1, float level);
// Wave parameters with n cells per macro side (shifts 3, 2, 4, 2, divisor 32, windows 1024).
void setWaves(Water::Area::Physics& physics, int n);

} // namespace TestTerrain
