// A grass layer of the meadow: streaming its cells around the camera, placing blades by the
// layer's rules, their shape and lighting, and the per-frame culling, sorting, bending and the
// choice between baking and streaming.
#include "nature/Meadow.h"

#include "core/Matrix.h"
#include "core/ViewFrustrum.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

typedef Meadow::GrasLayer::Patch Patch;

// Moves of the sample point when the ground has no colour under a blade.
const int kColourMoves = 32;
// Tries for one spot.
const int kSpotTries = 4;

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

uint8_t channelByte(float v)
{
    // Clamping comes before the cast because converting an out-of-range float to a byte is
    // undefined. The fraction is cut off, so 99.9 becomes 99.
    return static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

bool overlaps(const bbox3d& a, const bbox3d& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

float random1000()
{
    // Whole steps from 0 to 999. Callers scale by 0.001, which gives a fraction from 0 to 0.999
    // that stays below 1.
    return static_cast<float>(std::rand() % 1000);
}

// The nearest hit of the ray with the obstacle's boxes and spheres at or after the origin, with
// the surface normal there; false when it meets none.
bool nearestHit(const Meadow::Obstacle& obstacle, const vec3d& origin, const vec3d& direction, float& t,
                vec3d& normal)
{
    bool hit = false;
    t = FLT_MAX;
    for (SCList<OrientedBox>::Node* node = obstacle.boxes.getHead(); node; node = node->next) {
        float distance = 0.0f;
        int face = OrientedBox::intersectRay(distance, *node->element, direction, origin);
        // Face 7 is treated as a miss. The last test keeps the first of two equally near hits and
        // lets t shrink towards the nearest one.
        if (face == 7 || distance < 0.0f || distance >= t)
            continue;
        t = distance;
        // Face 6 has no side normal to use, so the surface is taken to face straight back along
        // the ray.
        normal = face == 6 ? vec3d(-direction.x, -direction.y, -direction.z) : OrientedBox::lastHitNormal;
        hit = true;
    }
    for (SCList<Meadow::Sphere>::Node* node = obstacle.spheres.getHead(); node; node = node->next) {
        const Meadow::Sphere& sphere = *node->element;
        vec3d offset;
        vec3d::minus(offset, origin, sphere.centre);
        // The quadratic is solved without its leading coefficient, so direction must have unit
        // length. With a sphere of radius 1 centred 5 ahead, b is -5, c is 24, the discriminant is
        // 1 and the hit lies at 5 - 1 = 4.
        float b = vec3d::dot(offset, direction);
        float c = vec3d::dot(offset, offset) - sphere.radiusSquared;
        float distance;
        // An origin inside the sphere or on its surface counts as a hit at distance 0.
        if (c <= 0.0f) {
            distance = 0.0f;
        } else {
            float discriminant = b * b - c;
            // A positive b means the ray is heading away from a sphere it starts outside of, so it
            // cannot meet it.
            if (discriminant < 0.0f || b > 0.0f)
                continue;
            distance = -b - std::sqrt(discriminant);
        }
        if (distance >= t)
            continue;
        t = distance;
        vec3d point(origin.x + direction.x * distance, origin.y + direction.y * distance,
                    origin.z + direction.z * distance);
        vec3d::minus(normal, point, sphere.centre);
        normal.normalize();
        hit = true;
    }
    return hit;
}

// True when the ray from base along direction meets one of the obstacles before length.
bool runsIntoObstacle(const Meadow::Obstacle* const* touching, int count, const vec3d& base, const vec3d& direction,
                      float length)
{
    for (int i = 0; i < count; ++i) {
        float t;
        vec3d normal;
        if (nearestHit(*touching[i], base, direction, t, normal) && t < length)
            return true;
    }
    return false;
}

void directionFromBend(Meadow::Blade& blade)
{
    // The bend is a horizontal offset, with bend.y acting on z. A rest direction of (0, 1, 0) with
    // bend (1, 0) gives about (0.707, 0.707, 0), a lean of 45 degrees. Normalizing keeps the
    // blade's length unchanged and supplies the unit direction that nearestHit needs.
    blade.currentDirection.set(blade.restDirection.x + blade.bend.x, blade.restDirection.y,
                               blade.restDirection.z + blade.bend.y);
    blade.currentDirection.normalize();
}

} // namespace

Meadow::GrasLayer::Patch::Patch(Meadow* owner, int ix, int iz)
    : meadow(owner), staticRange(nullptr), blades(nullptr), count(0), visibleBlades(0), bakedCount(0), visible(0),
      distanceSquared(0.0f), lastDirection(0.0f, 0.0f), lightWatch(0.1f), lastDynamic(0.0f), lastSteady(0.0f),
      lastDistance(0.0f), state(stateNone), touched(0)
{
    cell.x = ix;
    // cell is a two-component value, so its y holds the z index of the cell.
    cell.y = iz;
}

Meadow::GrasLayer::Patch::~Patch()
{
    releaseStatic();
    delete[] blades;
}

void Meadow::GrasLayer::Patch::releaseStatic()
{
    // Clearing the pointer makes repeated calls harmless. The patch's state is left alone, so a
    // caller that keeps the patch has to set it or rebuild.
    if (staticRange)
        staticRange->pool->free(staticRange);
    staticRange = nullptr;
}

Meadow::GrasLayer::GrasLayer(Meadow* owner)
    : meadow(owner), visibleLists{DynArray<Patch*>(32), DynArray<Patch*>(32)}, visibleCounts{0, 0}, front(0),
      smallestHeight(0.0f), largestHeight(0.0f), width(0.0f), fadeStart(0.0f), fadeEnd(0.0f), cellSize(0.0f),
      slopeMin(0.0f), slopeMax(1.0f), heightMin(-FLT_MAX), heightMax(FLT_MAX), projectionDistance(0.0f), sink(0.0f),
      inWater(0), onRoad(0), colour(Color::ColorARGB(255, 255, 255, 255)), lastCamera(1e30f, 0.0f, 1e30f),
      bladesPerPatch(0), verticesPerBlade(4), bladeKind(1), tilt(0), colourVariance(0), groundColourFactor(1.0f),
      lighting(lightingSun), changed(0), receivesProjections(0), fullSizeDistanceSquared(0.0f), placementMode(0),
      patchType(1), projectionEntries(8), projectionCount(0)
{
}

Meadow::GrasLayer::~GrasLayer()
{
    // Patches give their ranges back before the pools go.
    patches.deleteAll();
    BufferPool::deleteList(staticPools);
    texture.release();
}

int Meadow::GrasLayer::verticesForKind(int kind)
{
    // The counts must match what writeBlade emits: one to four upright quads for kinds 1 to 4 and
    // a single flat quad for kind 5. Entry 0 merely fills the table, as kinds outside 1 to 5 give
    // 0.
    static const int vertices[6] = {0, 4, 8, 12, 16, 4};
    return kind >= 1 && kind <= 5 ? vertices[kind] : 0;
}

// Compares each cell near the camera with the previous camera position and creates a patch when
// its centre has just come into range. The starting lastCamera is so far off that its squared
// distance exceeds the radius, so the first pass treats the cells in range as new.
void Meadow::GrasLayer::stream(const vec3d& camera)
{
    const float s = cellSize;
    // Range is measured to cell centres, half a cell short of fadeEnd. With fadeEnd 20 and cells
    // of 8 a centre must lie within 16 of the camera.
    const float radius = fadeEnd - s * 0.5f;
    if (!(s > 0.0f) || radius < 0.0f) {
        lastCamera = camera;
        return;
    }
    const float radiusSquared = radius * radius;
    const int x0 = static_cast<int>(std::floor((camera.x - fadeEnd) / s));
    const int x1 = static_cast<int>(std::floor((camera.x + fadeEnd) / s));
    const int z0 = static_cast<int>(std::floor((camera.z - fadeEnd) / s));
    const int z1 = static_cast<int>(std::floor((camera.z + fadeEnd) / s));
    for (int ix = x0; ix <= x1; ++ix)
        for (int iz = z0; iz <= z1; ++iz) {
            const float cx = static_cast<float>(ix) * s + s * 0.5f;
            const float cz = static_cast<float>(iz) * s + s * 0.5f;
            const bool now = (cx - camera.x) * (cx - camera.x) + (cz - camera.z) * (cz - camera.z) <= radiusSquared;
            const bool before =
                (cx - lastCamera.x) * (cx - lastCamera.x) + (cz - lastCamera.z) * (cz - lastCamera.z) <= radiusSquared;
            // A cell that yielded no patch is not tried again while it stays in range; it gets
            // another chance after the camera has left it and come back.
            if (now && !before)
                createPatch(ix, iz);
        }
    // Every patch whose cell is no longer wanted goes, also those the camera left beyond the
    // square in one jump.
    SCList<Patch>::Node* next = nullptr;
    for (SCList<Patch>::Node* node = patches.getHead(); node; node = next) {
        // The successor is fetched first, because the node's own link cannot be relied on once it
        // is unlinked.
        next = node->next;
        const float cx = static_cast<float>(node->element->cell.x) * s + s * 0.5f - camera.x;
        const float cz = static_cast<float>(node->element->cell.y) * s + s * 0.5f - camera.z;
        if (cx * cx + cz * cz > radiusSquared) {
            delete node->unlink();
            changed = 1;
        }
    }
    lastCamera = camera;
}

// Fills one cell with blades and hands the patch to the patches list, which owns it from then on.
// Returns null, with nothing kept, when an allocation or the append fails or when no blade found a
// place.
Meadow::GrasLayer::Patch* Meadow::GrasLayer::createPatch(int ix, int iz)
{
    Patch* patch = new (std::nothrow) Patch(meadow, ix, iz);
    if (!patch)
        return nullptr;
    const float s = cellSize;
    // The vertical extent starts inverted, so the first blade sets both ends through min and max.
    patch->box.min.set(static_cast<float>(ix) * s, FLT_MAX, static_cast<float>(iz) * s);
    patch->box.max.set(static_cast<float>(ix) * s + s, -FLT_MAX, static_cast<float>(iz) * s + s);
    if (patchType == 1 && bladesPerPatch > 0 && (placementMode == 0 || placementMode == 1) &&
        (patch->blades = new (std::nothrow) Blade[bladesPerPatch]())) {
        int placed = 0;
        if (placementMode == 0) {
            for (int i = 0; i < bladesPerPatch; ++i) {
                vec3d spot, normal;
                if (findSpot(*patch, spot, normal))
                    setUpBlade(patch->blades[placed++], spot, normal, 1.0f);
            }
        } else if (meadow->ground) {
            // These points are packed: x and y are the world x and z, and z is the blade's weight.
            // They bypass the slope, height, water and road rules that findSpot applies.
            for (SCList<vec3d>::Node* node = points.getHead(); node && placed < bladesPerPatch; node = node->next) {
                const vec3d& p = *node->element;
                if (p.x < patch->box.min.x || p.x > patch->box.max.x || p.y < patch->box.min.z ||
                    p.y > patch->box.max.z)
                    continue;
                vec3d normal;
                float y = meadow->ground->height(p.x, p.y, 2, normal) - sink;
                normal.normalize();
                setUpBlade(patch->blades[placed++], vec3d(p.x, y, p.y), normal, p.z);
            }
        }
        for (int i = 0; i < placed; ++i) {
            const float y = patch->blades[i].base.y;
            // The box uses the largest possible height, because the blades get their real heights
            // later in computeShape. With width 2, largestHeight 5 and a base at 10 the box
            // reaches from 9 to 16.
            patch->box.min.y = std::min(patch->box.min.y, y - width * 0.5f);
            patch->box.max.y = std::max(patch->box.max.y, y + largestHeight + width * 0.5f);
        }
        patch->count = placed;
    }
    if (patch->count == 0) {
        delete patch;
        return nullptr;
    }
    // The sideways margin is added after placement, since the point filter above uses the box as
    // the exact bounds of the cell.
    patch->box.min.x -= width * 0.5f;
    patch->box.min.z -= width * 0.5f;
    patch->box.max.x += width * 0.5f;
    patch->box.max.z += width * 0.5f;
    patch->box.updateCenter();
    if (!patches.append(patch)) {
        delete patch;
        return nullptr;
    }
    changed = 1;
    return patch;
}

// Draws random positions in the cell until one passes the layer's rules. After kSpotTries failures
// the blade is dropped, so a patch may hold fewer than bladesPerPatch.
bool Meadow::GrasLayer::findSpot(const Patch& patch, vec3d& spot, vec3d& normal)
{
    Ground* ground = meadow->ground;
    const float s = cellSize;
    const float cellX = static_cast<float>(patch.cell.x) * s;
    const float cellZ = static_cast<float>(patch.cell.y) * s;
    for (int attempt = 0; attempt < kSpotTries; ++attempt) {
        // The offset stays below a full cell: with cells of 8 the largest is 999 * 8 * 0.001 =
        // 7.992.
        const float x = cellX + random1000() * s * 0.001f;
        const float z = cellZ + random1000() * s * 0.001f;
        bool inside = true;
        // The masks narrow each other: a spot has to lie in each listed rectangle and each listed
        // circle. An empty list sets no limit.
        for (SCList<Rectangle>::Node* node = rectangles.getHead(); node && inside; node = node->next) {
            const Rectangle& r = *node->element;
            inside = x >= r.minX && x <= r.maxX && z >= r.minZ && z <= r.maxZ;
        }
        for (SCList<vec3d>::Node* node = circles.getHead(); node && inside; node = node->next) {
            const vec3d& c = *node->element;
            // A circle keeps its centre in x and y and its squared radius in z.
            inside = (x - c.x) * (x - c.x) + (z - c.y) * (z - c.y) <= c.z;
        }
        if (!inside || !ground)
            continue;
        const float y = ground->height(x, z, 2, normal) - sink;
        normal.normalize();
        // Rounding can leave y slightly above 1 on flat ground, which would fail a slopeMax of
        // exactly 1.
        if (normal.y > 1.0f)
            normal.y = 1.0f;
        // normal.y is 1 on level ground and falls towards 0 as it steepens, so slopeMin bounds the
        // steepest ground allowed. The height band is tested on the height after sink was taken
        // off.
        if (normal.y < slopeMin || normal.y > slopeMax || !(y > heightMin && y < heightMax))
            continue;
        spot.set(x, y, z);
        // The rule works both ways: inWater 1 accepts submerged spots alone, other values accept
        // dry ones alone. The road test below follows the same pattern.
        if ((ground->isUnderWater(spot) != 0) != (inWater == 1))
            continue;
        if ((ground->isOnRoad(x, z) != 0) != (onRoad == 1))
            continue;
        return true;
    }
    return false;
}

void Meadow::GrasLayer::setUpBlade(Blade& blade, const vec3d& base, const vec3d& normal, float weight)
{
    blade.base = base;
    blade.groundNormal = normal;
    blade.restDirection = normal;
    blade.currentDirection = normal;
    blade.weight = weight;
    blade.computed = 0;
    // Blades fade out at different distances, so the grass thins gradually instead of ending at
    // one line. With fadeStart 20, fadeEnd 40 and a draw of 500 the blade vanishes at 30, stored
    // as 900.
    const float fade = fadeStart + random1000() * 0.001f * (fadeEnd - fadeStart);
    blade.fadeDistanceSquared = fade * fade;
    blade.colour = colour;
    // Each channel is darkened separately by 0 to colourVariance - 1 and stops at 0. The outer
    // test also keeps the remainder from dividing by zero.
    if (colourVariance != 0) {
        uint8_t* channels[3] = {&blade.colour.r, &blade.colour.g, &blade.colour.b};
        for (uint8_t* c : channels) {
            int v = static_cast<int>(*c) - std::rand() % colourVariance;
            *c = static_cast<uint8_t>(v < 0 ? 0 : v);
        }
    }
}

void Meadow::GrasLayer::lightBlade(Blade& blade)
{
    Ground* ground = meadow->ground;
    // The blade's own colour stands when there is no ground or no light to work from.
    blade.litColour = blade.colour;
    if (lighting == lightingGround) {
        if (!ground)
            return;
        float x = blade.base.x;
        float z = blade.base.z;
        int found = 0;
        Color g = ground->colour(x, z, found);
        // Where the ground has no colour the sample wanders a little; after a bounded number of
        // moves the ground's answer is taken as it is.
        for (int move = 0; move < kColourMoves && !found; ++move) {
            // The sample drifts towards larger x and z by less than 0.5 per move, so 32 moves stay
            // within 16 on each axis.
            x += random1000() * 0.0005f;
            z += random1000() * 0.0005f;
            g = ground->colour(x, z, found);
        }
        const float f = groundColourFactor;
        // Both colours are bytes, hence the division by 255: ground 128 and blade 200 with factor
        // 1 give 100.
        blade.litColour.r = channelByte(static_cast<float>(g.r) * blade.colour.r / 255.0f * f);
        blade.litColour.g = channelByte(static_cast<float>(g.g) * blade.colour.g / 255.0f * f);
        blade.litColour.b = channelByte(static_cast<float>(g.b) * blade.colour.b / 255.0f * f);
        blade.litColour.a = g.a;
        return;
    }
    const DirectionalLight* light = D3D::Device::currentLight;
    if (!light)
        return;
    const Material material = ground ? ground->material() : Material();
    // The ground's normal is used instead of the blade's direction, so grass shades like the slope
    // it stands on and bending does not change its colour.
    float d = vec3d::dot(light->direction, blade.groundNormal);
    d = d > 0.0f ? d : 0.0f;
    const float ambient[3] = {light->ambient[0] * material.ambient.r, light->ambient[1] * material.ambient.g,
                              light->ambient[2] * material.ambient.b};
    const float diffuse[3] = {light->diffuse[0] * material.diffuse.r, light->diffuse[1] * material.diffuse.g,
                              light->diffuse[2] * material.diffuse.b};
    // Blends from the ambient product at d = 0 to the diffuse product at d = 1. With ambient 0.2,
    // diffuse 1.0 and d = 0.5 the factor is 0.6, so a channel of 200 becomes 120.
    blade.litColour.r = channelByte(blade.colour.r * (ambient[0] + d * (diffuse[0] - ambient[0])));
    blade.litColour.g = channelByte(blade.colour.g * (ambient[1] + d * (diffuse[1] - ambient[1])));
    blade.litColour.b = channelByte(blade.colour.b * (ambient[2] + d * (diffuse[2] - ambient[2])));
}

// Runs when a blade first comes into view range and again after it has been hidden by distance,
// drawing new random values each time.
void Meadow::GrasLayer::computeShape(Blade& blade)
{
    lightBlade(blade);
    blade.kind = bladeKind;
    blade.springSpeed = 0.0f;
    blade.hidden = 0;
    // Scales the remaining squared distance so that rebuild gets size 1 at fullSizeDistanceSquared
    // and 0 at the fade distance. With 400 and 900 the rate is 1/500, and a patch at 650 shows the
    // blade at half size.
    blade.fadeRate = 1.0f / (blade.fadeDistanceSquared - fullSizeDistanceSquared);
    blade.sizeFactor = 1.0f;

    const float mid = (slopeMin + slopeMax) * 0.5f;
    // Blades shrink on steep ground, down to 0.35. With slopes from 0.5 to 1 the middle is 0.75; a
    // normal.y of 0.6 gives g = 0.1 / 0.25 = 0.4 and f = 0.61, while 0.75 and above give full
    // growth.
    const float g = 1.0f - mid > 0.0f ? (blade.groundNormal.y - slopeMin) / (1.0f - mid) : 1.0f;
    const float f = clamp01(0.35f + 0.65f * g);
    // Growth scales just the part above smallestHeight. With heights 2 to 6, a draw of 50 and f
    // 0.5 the blade becomes 2 + 4 * 0.5 * 0.5 = 3 high.
    blade.height = smallestHeight + (largestHeight - smallestHeight) * static_cast<float>(std::rand() % 100) * 0.01f * f;

    matrix3d turn;
    turn.setRotationY(-static_cast<float>(std::rand() % 360));
    // Both side vectors are horizontal and at right angles. They are offsets from the base to one
    // edge, so a quad from -A to +A is twice this wide.
    const float side = width * f * blade.weight;
    vec3d::rotated(blade.sideA, vec3d(side, 0.0f, 0.0f), turn);
    vec3d::rotated(blade.sideB, vec3d(0.0f, 0.0f, side), turn);

    // The guard keeps the remainder from dividing by zero. A tilt of 10 gives angles from -5 to 4
    // degrees. The rest direction itself is leaned, so a bent blade springs back to its lean and
    // not to the ground normal.
    if (tilt > 0) {
        const float half = static_cast<float>(tilt) * 0.5f;
        const float a = static_cast<float>(std::rand() % tilt) - half;
        const float b = static_cast<float>(std::rand() % tilt) - half;
        matrix3d lean;
        lean.setRotationDegrees(a, b, 0.0f);
        vec3d rest = blade.restDirection;
        vec3d::rotated(blade.restDirection, rest, lean);
        blade.currentDirection = blade.restDirection;
    }
    blade.computed = 1;
}

void Meadow::GrasLayer::update(const vec3d& camera, float step)
{
    // stream and updatePatch both raise this flag, so it has to be cleared before either runs.
    changed = 0;
    stream(camera);
    if (patchType != 1)
        return;
    projectionCount = 0;
    // The visible list is built in the back buffer while the front one keeps the last published
    // order. The buffers swap at the end if a patch was added, removed, shown or hidden; otherwise
    // the front list stays in use.
    const int backIndex = 1 - front;
    DynArray<Patch*>& back = visibleLists[backIndex];
    int backCount = 0;
    for (SCList<Patch>::Node* node = patches.getHead(); node; node = node->next)
        updatePatch(*node->element, camera, step, back, backCount);
    visibleCounts[backIndex] = backCount;
    if (!changed)
        return;
    Patch** data = back.getData();
    // Farthest patches come first, the usual order for drawing blended surfaces.
    if (data)
        std::sort(data, data + backCount,
                  [](const Patch* a, const Patch* b) { return a->distanceSquared > b->distanceSquared; });
    front = backIndex;
}

// Decides for one patch whether it is culled, baked into lasting geometry or streamed. Grass that
// keeps its shape is baked; grass that is shrinking with distance or being bent is streamed.
void Meadow::GrasLayer::updatePatch(Patch& patch, const vec3d& camera, float step, DynArray<Patch*>& back,
                                    int& backCount)
{
    if (receivesProjections) {
        const float limit = projectionDistance * projectionDistance;
        for (SCList<TextureProj>::Node* node = meadow->projections.getHead(); node; node = node->next) {
            TextureProj* projection = node->element;
            if (projection->disabled || !(patch.distanceSquared < limit) ||
                ViewFrustrum::testBox(patch.box, projection->frustum) == Relation::Outside)
                continue;
            PatchTexProj* entry = projectionEntries.at(projectionCount);
            // Without an entry the count does not advance, so the first projectionCount entries
            // stay filled without gaps.
            if (!entry)
                continue;
            entry->projection = projection;
            entry->patch = &patch;
            ++projectionCount;
        }
    }

    const D3D::Device::SwapChain* current = D3D::Device::currentView;
    if (current && ViewFrustrum::testBox(patch.box, current->camera.worldFrustum) == Relation::Outside) {
        patch.releaseStatic();
        if (patch.visible) {
            patch.visible = 0;
            // Dropping the state makes the patch rebuild when it returns to view, as neither the
            // baked nor the streamed shortcut below accepts stateNone.
            patch.state = stateNone;
            changed = 1;
        }
        return;
    }
    const float d = vec3d::distanceSquared(camera, patch.box.center);
    patch.distanceSquared = d;
    if (!patch.visible) {
        patch.visible = 1;
        changed = 1;
    }
    Patch** slot = back.at(backCount);
    if (slot) {
        *slot = &patch;
        ++backCount;
    }

    vec2d towards(patch.box.center.x - camera.x, patch.box.center.z - camera.z);
    const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y);
    if (length > 0.0f) {
        towards.x /= length;
        towards.y /= length;
    }
    // Blades are sorted again when the horizontal view direction has turned by more than about 11
    // degrees, where the cosine drops below 0.98. lastDirection starts as zero, so the first pass
    // sorts in any case.
    if (1.0f - (towards.x * patch.lastDirection.x + towards.y * patch.lastDirection.y) > 0.02f) {
        for (int i = 0; i < patch.count; ++i) {
            Blade& blade = patch.blades[i];
            blade.distanceSquared = (blade.base.x - camera.x) * (blade.base.x - camera.x) +
                                    (blade.base.z - camera.z) * (blade.base.z - camera.z);
        }
        std::sort(patch.blades, patch.blades + patch.count,
                  [](const Blade& a, const Blade& b) { return a.distanceSquared > b.distanceSquared; });
        patch.lastDirection = towards;
    }

    const Obstacle* touching[kMaxTouching];
    int touchingCount = 0;
    for (SCList<Obstacle>::Node* node = meadow->obstacles.getHead(); node; node = node->next) {
        if (!overlaps(node->element->box, patch.box))
            continue;
        // Obstacles beyond kMaxTouching still mark the patch but do not bend it. The mark outlasts
        // the contact, so that blades can spring back; rebuild clears it.
        patch.touched = 1;
        if (touchingCount < kMaxTouching)
            touching[touchingCount++] = node->element;
    }

    const DirectionalLight* light = D3D::Device::currentLight;
    const bool lightChanged = light && patch.lightWatch.update(*light);
    // The limit applies to squared distances: at 50 from the patch, a move to 51 changes d by 101
    // and already counts as moving.
    const bool steady = std::fabs(d - patch.lastSteady) < 100.0f;
    // Up to the full-size distance sizes stay at 1, so the geometry can be kept while the camera
    // moves. Farther out it can be kept when the distance is steady.
    if (!patch.touched && (d <= fullSizeDistanceSquared || steady)) {
        if (patch.state != stateBaked || lightChanged)
            rebuild(patch, false, lightChanged, touching, touchingCount, step);
        return;
    }
    if (lightChanged) {
        // New light bakes the patch even while it moves or is touched. If it still needs
        // streaming, the next update releases the range and rebuilds it.
        rebuild(patch, false, true, touching, touchingCount, step);
        return;
    }
    // The state is still baked after this, so the shortcut below cannot return and the patch is
    // rebuilt as streamed.
    if (patch.state == stateBaked)
        patch.releaseStatic();
    // Notices that the camera has settled: once d stays within 10 of lastDistance, lastSteady
    // follows it, and the next update can find the patch steady and bake it.
    if (std::fabs(d - patch.lastDistance) >= 10.0f)
        patch.lastDistance = d;
    else
        patch.lastSteady = d;
    // Streamed blades keep their sizes over small moves. From a distance of 200, d has to go from
    // 40000 past 50000, so the next rebuild comes at about 224.
    if (patch.state == stateStreamed && std::fabs(d - patch.lastDynamic) <= 10000.0f && !patch.touched)
        return;
    rebuild(patch, true, false, touching, touchingCount, step);
    patch.lastDynamic = d;
}

// Brings the blades up to date and counts the visible ones; no vertices are written here. Any
// baked range is given back first when baking anew.
void Meadow::GrasLayer::rebuild(Patch& patch, bool streamed, bool relight, const Obstacle* const* touching,
                                int touchingCount, float step)
{
    if (streamed) {
        patch.state = stateStreamed;
    } else {
        patch.releaseStatic();
        patch.state = stateBaked;
    }
    const bool bending = streamed && patch.touched;
    bool keepTouched = false;
    const float d = patch.distanceSquared;
    patch.visibleBlades = 0;
    for (int i = 0; i < patch.count; ++i) {
        Blade& blade = patch.blades[i];
        // d is the distance to the patch's centre, shared by its blades. Clearing computed here is
        // what later sends the blade through computeShape, which also clears hidden.
        if (blade.fadeDistanceSquared <= d) {
            blade.hidden = 1;
            blade.computed = 0;
            continue;
        }
        if (!blade.computed)
            computeShape(blade);
        else if (relight)
            lightBlade(blade);
        blade.sizeFactor = std::min(1.0f, (blade.fadeDistanceSquared - d) * blade.fadeRate);
        directionFromBend(blade);
        if (bending)
            bendBlade(blade, touching, touchingCount, step, keepTouched);
        ++patch.visibleBlades;
    }
    // When no blade was pushed or is still springing back, the patch is free to be baked again.
    if (bending && !keepTouched)
        patch.touched = 0;
}

// Pushes a blade away from the obstacles it passes through or, when none pushes it, lets it spring
// back towards rest. Sets keepTouched when further updates are needed and never clears it.
void Meadow::GrasLayer::bendBlade(Blade& blade, const Obstacle* const* touching, int touchingCount,
                                  float step, bool& keepTouched)
{
    const float length = blade.height * blade.sizeFactor;
    if (!(length > 0.0f))
        return;
    const vec3d& base = blade.base;
    const vec3d direction = blade.currentDirection;
    const vec3d tip(base.x + direction.x * length, base.y + direction.y * length, base.z + direction.z * length);
    bbox3d bladeBox;
    bladeBox.min.set(std::min(base.x, tip.x), std::min(base.y, tip.y), std::min(base.z, tip.z));
    bladeBox.max.set(std::max(base.x, tip.x), std::max(base.y, tip.y), std::max(base.z, tip.z));
    // A second ray runs from the tip back to the base, so that the two hits enclose the part of
    // the blade inside the obstacle.
    const vec3d back(-direction.x, -direction.y, -direction.z);

    bool pushed = false;
    for (int i = 0; i < touchingCount; ++i) {
        const Obstacle& obstacle = *touching[i];
        if (!overlaps(bladeBox, obstacle.box))
            continue;
        float t1, t2;
        vec3d normal, backNormal;
        if (!nearestHit(obstacle, base, direction, t1, normal) || !(t1 < length))
            continue;
        if (!nearestHit(obstacle, tip, back, t2, backNormal))
            continue;
        const float along = vec3d::dot(direction, normal);
        // Removes the part of the direction along the surface normal, leaving a slide along the
        // surface. A blade (0, 1, 0) against normal (0.6, -0.8, 0) gives (0.48, 0.36, 0), a push
        // towards +x.
        const vec3d push(direction.x - normal.x * along, direction.y - normal.y * along,
                         direction.z - normal.z * along);
        // The bracket is the buried length and strength is a percentage. With length 10, t1 4, t2
        // 3 and strength 50 the amount is 3 * 0.5 = 1.5.
        const float amount = (length - t1 - t2) * obstacle.strength * 0.01f;
        blade.bend.x += amount * push.x;
        blade.bend.y += amount * push.z;
        pushed = true;
    }
    if (pushed) {
        // A pushed blade keeps its patch touched, so that it springs back once the push ends.
        keepTouched = true;
        directionFromBend(blade);
        return;
    }
    if (blade.bend.x == 0.0f && blade.bend.y == 0.0f)
        return;
    vec3d rise;
    vec3d::minus(rise, tip, base);
    // The value before subtracting is the cosine between blade and ground normal. A blade pressed
    // more than about 72 degrees away from the normal stays down.
    if (!(vec3d::dot(rise, blade.groundNormal) / length - 0.3f > 0.0f))
        return;
    const vec2d previousBend = blade.bend;
    const vec3d previousDirection = blade.currentDirection;
    // The old speed is used for this step, so the first step after a standstill takes nothing off.
    // The speed then grows by 0.003 per unit of step until it reaches 0.02.
    const float s = blade.springSpeed;
    if (blade.springSpeed < 0.02f)
        blade.springSpeed += 0.003f * step;
    if (s > 0.0f) {
        const float takeX = s * blade.bend.x;
        const float takeZ = s * blade.bend.y;
        blade.bend.x -= takeX;
        blade.bend.y -= takeZ;
        // Once a step takes off no more than 0.0001 on either axis the blade counts as at rest,
        // with a tiny bend left over.
        if (std::fabs(takeX) > 0.0001f || std::fabs(takeZ) > 0.0001f)
            keepTouched = true;
    } else {
        // The spring has just started: nothing was taken off yet.
        keepTouched = true;
    }
    directionFromBend(blade);
    // If rising would run the blade into an obstacle, the step is undone and the spring starts
    // again from zero speed.
    if (runsIntoObstacle(touching, touchingCount, base, blade.currentDirection, length)) {
        blade.bend = previousBend;
        blade.currentDirection = previousDirection;
        blade.springSpeed = 0.0f;
    }
}

// Writes verticesForKind(blade.kind) vertices of kVertexSize bytes to out, which must have room
// for them; an unknown kind writes nothing. Sides and height share sizeFactor, so a fading blade
// shrinks towards its base.
void Meadow::GrasLayer::writeBlade(const Blade& blade, uint8_t* out)
{
    struct Vertex {
        float x, y, z;
        DWORD colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == Meadow::kVertexSize, "grass vertices are 24 bytes");
    const float h = blade.height * blade.sizeFactor;
    const vec3d& p = blade.base;
    const vec3d a(blade.sideA.x * blade.sizeFactor, blade.sideA.y * blade.sizeFactor, blade.sideA.z * blade.sizeFactor);
    const vec3d b(blade.sideB.x * blade.sizeFactor, blade.sideB.y * blade.sizeFactor, blade.sideB.z * blade.sizeFactor);
    const vec3d up(blade.currentDirection.x * h, blade.currentDirection.y * h, blade.currentDirection.z * h);
    const DWORD colour = blade.litColour.toARGB();
    Vertex* v = reinterpret_cast<Vertex*>(out);
    auto put = [&](const vec3d& q, float u, float tv) {
        *v++ = Vertex{q.x, q.y, q.z, colour, u, tv};
    };
    // A quad from its two lower corners, offsets from the base in multiples of A and B.
    auto quad = [&](float a1, float b1, float a2, float b2) {
        const vec3d l1(p.x + a.x * a1 + b.x * b1, p.y + a.y * a1 + b.y * b1, p.z + a.z * a1 + b.z * b1);
        const vec3d l2(p.x + a.x * a2 + b.x * b2, p.y + a.y * a2 + b.y * b2, p.z + a.z * a2 + b.z * b2);
        // Vertices go out as two lower corners, then the two above them in the same order. The
        // texture's v is 1 at the ground and 0 at the top.
        put(l1, 0.0f, 1.0f);
        put(l2, 1.0f, 1.0f);
        put(vec3d(l1.x + up.x, l1.y + up.y, l1.z + up.z), 0.0f, 0.0f);
        put(vec3d(l2.x + up.x, l2.y + up.y, l2.z + up.z), 1.0f, 0.0f);
    };
    switch (blade.kind) {
    case 1:
        quad(-1, 0, 1, 0);
        break;
    case 2:
        quad(-1, 0, 1, 0);
        quad(0, -1, 0, 1);
        break;
    case 3:
        // Three walls around a triangle with corners (0, 1), (-1, -1) and (1, -1) in multiples of
        // A and B.
        quad(0, 1, -1, -1);
        quad(0, 1, 1, -1);
        quad(-1, -1, 1, -1);
        break;
    case 4:
        quad(-1, 1, -1, -1);
        quad(1, 1, 1, -1);
        quad(-1, 1, 1, 1);
        quad(-1, -1, 1, -1);
        break;
    case 5: {
        // The single quad that does not stand up: it lies flat at the tip, spanned by both side
        // vectors, and bending moves it sideways without turning it.
        const vec3d t(p.x + up.x, p.y + up.y, p.z + up.z);
        put(vec3d(t.x - b.x + a.x, t.y - b.y + a.y, t.z - b.z + a.z), 0.0f, 1.0f);
        put(vec3d(t.x + b.x + a.x, t.y + b.y + a.y, t.z + b.z + a.z), 1.0f, 1.0f);
        put(vec3d(t.x - b.x - a.x, t.y - b.y - a.y, t.z - b.z - a.z), 0.0f, 0.0f);
        put(vec3d(t.x + b.x - a.x, t.y + b.y - a.y, t.z + b.z - a.z), 1.0f, 0.0f);
        break;
    }
    default:
        break;
    }
}
