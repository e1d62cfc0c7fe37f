// Test-only content loader: small terrains from a height function (flat, slope, hill), with
// every table the terrain needs, and straight roads.
#pragma once

#include "nature/Terrain.h"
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

} // namespace TestTerrain
