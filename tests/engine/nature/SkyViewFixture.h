// Test tool: the render view tests with a device whose main view has every sky part and the
// meadow, and the test-only loaders of sky and grass content (checked before use).
#pragma once

#include "RenderViewFixture.h"

#include "core/Color.h"
#include "nature/AnimatedSky.h"
#include "nature/Meadow.h"
#include "nature/SkyBox.h"
#include "nature/SkyCloudLayer.h"
#include "nature/SkyStars.h"

#include <cstdint>

class SkyViewFixture : public RenderViewFixture
{
public:
    // Sky object, box, dome, sun, stars, cloud layers and meadow.
    static constexpr int kFeatures = 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x2000;

    static void SetUpTestSuite();

protected:
    // The main view's camera at position, looking along direction, made current.
    static void look(const vec3d& position, const vec3d& direction);
    // Clears, renders the view's frame (update first) and returns the pixel at the screen
    // fractions as 0x00RRGGBB; ~0u when the capture fails.
    static uint32_t frameAndPixel(float fx, float fy);
};

// A managed A8R8G8B8 texture of one colour (0xAARRGGBB) and the given size; false when it
// cannot be made.
bool makeSolidTexture(StructTexture& texture, const wchar_t* name, int size, uint32_t argb);

// A box of half size s around the origin: faces +z, +x, -z, -x, +y with the five colours.
bool loadSkyBox(SkyBox& box, float s, const uint32_t colours[5]);

// A dome of the radius: sectors patches around the vertical axis, each of rings by steps
// quads from below the horizon to the zenith, under a tree of boxes; the dome must be empty.
// False, with the dome inactive, when a buffer cannot be made or the vertices do not fit.
bool loadDome(AnimatedSky& dome, float radius, int sectors, int rings, int steps);

// count white points on a circle of the radius at height y.
bool loadStars(SkyStars& stars, int count, float radius, float y);

// A square layer of half size s at height y, vertex alpha 255, texture normals up and the
// cover in the texture's alpha; appended to the list. Null when it cannot be made.
SkyCloudLayer* loadCloudLayer(SCList<SkyCloudLayer>& list, float s, float y);

// The meadow's quad index buffer (1024 quads); false when it cannot be made.
bool loadMeadowIndices(Meadow& meadow);

// A flat ground at height 0 over the square [-extent, extent]; colours and water and roads as
// configured.
class TestGround : public Meadow::Ground
{
public:
    float extent = 1000.0f;
    // The ground's colour and whether it is found; x at or beyond colourFrom finds it.
    Color groundColour = Color::ColorARGB(255, 127, 127, 127);
    float colourFrom = -1e30f;
    int colourQueries = 0;
    // Water below x = waterBelowX; a road for x in [roadFrom, roadTo].
    float waterBelowX = -1e30f;
    float roadFrom = 1.0f;
    float roadTo = -1.0f;
    Material groundMaterial;

    float height(float x, float z, int level, vec3d& normal) override;
    Color colour(float x, float z, int& found) override;
    Material material() override { return groundMaterial; }
    int isUnderWater(const vec3d& point) override { return point.x < waterBelowX ? 1 : 0; }
    int isOnRoad(float x, float) override { return x >= roadFrom && x <= roadTo ? 1 : 0; }
};

// A layer of blades of the kind on every cell (size cell) within fadeEnd, appended to the
// meadow; its values are checked against each other. Null when they do not fit.
Meadow::GrasLayer* loadGrassLayer(Meadow& meadow, int kind, float cell, float fadeStart, float fadeEnd,
                                  int bladesPerPatch);
