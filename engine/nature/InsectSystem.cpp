// The insects of a render view: swarms, butterfly paths and states, and the batched drawing
// through the ring vertex buffer.
#include "nature/InsectSystem.h"

#include "core/Material.h"
#include "core/OrientedBox.h"
#include "core/Scalar.h"
#include "core/Timer.h"
#include "core/ViewFrustrum.h"
#include "nature/RingBatch.h"
#include "render/SwapChain.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Moves butterflies along random curves inside a swarm's box, lets them settle on surfaces and
// draws them in batches. InsectSystem owns the swarms and a swarm owns its insects; update
// advances an insect on its Bezier segment, rebuilds its matrix, then calls the butterfly's
// current state, which cycles through fly, land and sit. Drawing goes through one vertex buffer
// shared by the swarms: a swarm locks a batch, its insects append vertices, and a flush submits
// them. The index buffer has to exist before createVertexBuffer will do anything.
struct InsectVertex {
    vec3d position;
    vec3d normal;
    float u, v;
};

// kVertexSize sets the buffer size and the step of lockPointer, so it must match the struct: 12
// bytes of position, 12 of normal and 8 of texture coordinates.
static_assert(sizeof(InsectVertex) == InsectSystem::kVertexSize, "insect vertices are 32 bytes");

const DWORD kInsectFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Path-parameter step of the rows' look-ahead and the chords of a segment's length.
const float kHeadingStep = 0.01f;
// More chords make the measured length, and so the flying speed, more exact at the price of more
// curve evaluations per segment.
const int kLengthChords = 20;
const int kTakeOffTries = 10;
const float kTakeOffApproach = 0.4f;

uint32_t systemClock()
{
    return timeGetTime();
}

void ease(float& value, float goal, float rate, float step)
{
    value += (goal - value) * rate * step;
}

// v scaled to the given length; a zero vector stays zero.
vec3d withLength(const vec3d& v, float length)
{
    vec3d out = v.normalized();
    return out.scale(length);
}

// The rows of the rotation q (row vectors, as Quaternion::fromRotationRows reads them).
void rotationRows(const Quaternion& q, vec3d& r1, vec3d& r2, vec3d& r3)
{
    // Expects a unit quaternion. A quarter turn about z, with z and w both 0.7071, has zz and wz
    // of 0.5 and gives r1 = (0, 1, 0) and r2 = (-1, 0, 0).
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r1.set(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy));
    r2.set(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx));
    r3.set(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy));
}

void setPosition(matrix3d& m, const vec3d& p)
{
    m.m41 = p.x;
    m.m42 = p.y;
    m.m43 = p.z;
}

// Compares exactly, without tolerance, so that sit notices even the smallest change of its landing
// point.
bool equalPoints(const vec3d& a, const vec3d& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// p.x right + p.y up + p.z heading + position.
vec3d placeLocal(const matrix3d& m, float x, float y, float z)
{
    return vec3d(x * m.m11 + y * m.m21 + z * m.m31 + m.m41, x * m.m12 + y * m.m22 + z * m.m32 + m.m42,
                 x * m.m13 + y * m.m23 + z * m.m33 + m.m43);
}

} // namespace

// ---- Settings, system

InsectSystem::Settings::Settings()
    : atlasGrid(1, 1), smallestSize(0.11f), largestSize(0.15f), flySpeed(0.007f), landSpeed(0.004f),
      flyWingSpeed(0.6f), landWingSpeed(0.8f), sitWingSpeed(0.08f), flyWingBase(-50.0f), sitWingBase(2.0f),
      wingTop(85.0f), lookAheadStep(0.15f)
{
}

// The clock is a replaceable function and defaults to the system's millisecond timer. The landing
// callback and the hit hook are optional, and their callers test for null.
InsectSystem::InsectSystem(D3D::Device::SwapChain* owner)
    : view(owner), indexBufferMade(0), landingCallback(nullptr), entityHitHook(nullptr), clock(systemClock),
      vertexBuffer(nullptr), lockPointer(nullptr), batchSize(kBatchSize), ringOffset(0), capacity(kCapacity),
      batchVertices(0), batchTriangles(0), indexBuffer(nullptr)
{
}

InsectSystem::~InsectSystem()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    settings.texture.release();
    indexBufferMade = 0;
    // Deleting a swarm runs its destructor, which deletes the insects it owns.
    swarms.deleteAll();
}

void InsectSystem::createIndexBuffer()
{
    if (indexBufferMade)
        return;
    // The six vertices form three pairs from one wing tip over the body to the other. The first
    // two triangles are one wing, the last two the other, and both use the body pair 2 and 3.
    static const uint16_t butterfly[12] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    // The flag is set only on success, so a later call tries again after a failure.
    indexBuffer = D3D::getDevice()->createRepeatedIndexBuffer(butterfly, 12, kIndexButterflies);
    if (indexBuffer)
        indexBufferMade = 1;
}

void InsectSystem::createVertexBuffer()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    // An existing buffer is kept, which makes repeated calls harmless to the batch in use.
    if (!d3d || !indexBufferMade || vertexBuffer)
        return;
    // Dynamic buffers have to live in the default pool, and Direct3D 9 requires those to be
    // released before the device is reset.
    if (FAILED(d3d->CreateVertexBuffer(static_cast<UINT>(capacity) * kVertexSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                       kInsectFvf, D3DPOOL_DEFAULT, &vertexBuffer, nullptr)))
        vertexBuffer = nullptr;
}

// Returns null when memory or the list node cannot be had, and the swarm is deleted in that case.
// Without a box there is no area for random points, so count is ignored and the swarm starts
// empty.
InsectSystem::Swarm* InsectSystem::addSwarm(const bbox3d* box, int kind, int count)
{
    Swarm* swarm = new (std::nothrow) Swarm(this, box, kind);
    if (!swarm)
        return nullptr;
    swarm->node = swarms.append(swarm);
    if (!swarm->node) {
        delete swarm;
        return nullptr;
    }
    if (box)
        swarm->populate(count);
    return swarm;
}

void InsectSystem::removeSwarm(Swarm* swarm)
{
    if (!swarm || swarm->system != this)
        return;
    // The node leaves the list before the swarm is deleted, so that update and render do not meet
    // a dangling pointer.
    if (swarm->node)
        swarm->node->unlink();
    delete swarm;
}

void InsectSystem::update()
{
    // Read once, so that the whole pass moves with the same step.
    float step = Timer::frameFactor.load();
    for (SCList<Swarm>::Node* s = swarms.getHead(); s; s = s->next)
        for (SCList<Insect>::Node* i = s->element->insects.getHead(); i; i = i->next)
            i->element->update(step);
}

void InsectSystem::render()
{
    for (SCList<Swarm>::Node* s = swarms.getHead(); s; s = s->next)
        s->element->render();
}

bool InsectSystem::isAnyVisible(const ViewFrustrum& frustum) const
{
    for (SCList<Swarm>::Node* s = swarms.getHead(); s; s = s->next) {
        const Swarm* swarm = s->element;
        if (swarm->kind != 0)
            continue;
        for (SCList<Insect>::Node* i = swarm->insects.getHead(); i; i = i->next) {
            OrientedBox local, world;
            // An insect's box is in the swarm's space and has to go through the swarm's matrix
            // before it can be compared with the frustum.
            i->element->getBox(local);
            local.transform(world, swarm->matrix);
            if (ViewFrustrum::testOBB(world, frustum) != Relation::Outside)
                return true;
        }
    }
    return false;
}

bool InsectSystem::renderVisible(const ViewFrustrum& frustum)
{
    bool drew = false;
    // The call stands in the condition by itself, so an earlier success does not keep later swarms
    // from being drawn.
    for (SCList<Swarm>::Node* s = swarms.getHead(); s; s = s->next)
        if (s->element->renderVisible(frustum))
            drew = true;
    return drew;
}

void InsectSystem::lockBatch()
{
    // The lock can yield null; writeVertices then counts its vertices but writes none.
    lockPointer = lockRingBatch(vertexBuffer, ringOffset, batchSize, kVertexSize);
    batchVertices = 0;
    batchTriangles = 0;
}

void InsectSystem::flushBatch()
{
    // The flush hands back the offset for the next batch, so it has to be stored before another
    // lock. A cleared lockPointer marks that no batch is open.
    ringOffset = flushRingBatch(vertexBuffer, lockPointer, ringOffset, batchSize, capacity, kVertexSize, batchVertices,
                                batchTriangles);
    lockPointer = nullptr;
}

// ---- Swarm

InsectSystem::Swarm::Swarm(InsectSystem* owner, const bbox3d* area, int kindArgument)
    : system(owner), node(nullptr), kind(kindArgument), landingAllowed(1)
{
    if (area)
        box = *area;
}

InsectSystem::Swarm::~Swarm()
{
    insects.deleteAll();
}

// Replaces the insects already present. If memory runs out, the butterflies made so far stay in
// the swarm.
void InsectSystem::Swarm::populate(int count)
{
    insects.deleteAll();
    if (kind != 0)
        return;
    for (int i = 0; i < count; ++i) {
        Butterfly* butterfly = new (std::nothrow) Butterfly(this, nullptr, nullptr);
        if (!butterfly)
            return;
        if (!insects.append(butterfly)) {
            delete butterfly;
            return;
        }
    }
}

// Starts the butterfly at a given point and sends it first towards start + offset, unlike
// populate, which picks random points.
void InsectSystem::Swarm::addButterfly(const vec3d& start, const vec3d& offset)
{
    Butterfly* butterfly = new (std::nothrow) Butterfly(this, &start, &offset);
    if (butterfly && !insects.append(butterfly))
        delete butterfly;
}

void InsectSystem::Swarm::removeLast()
{
    if (SCList<Insect>::Node* last = insects.getTail())
        last->remove(true);
}

vec3d InsectSystem::Swarm::randomPoint() const
{
    // Separate statements fix the order of the random draws; as constructor arguments their order
    // of evaluation would be left to the compiler.
    float x = box.min.x + randomFloat() * (box.max.x - box.min.x);
    float y = box.min.y + randomFloat() * (box.max.y - box.min.y);
    float z = box.min.z + randomFloat() * (box.max.z - box.min.z);
    return vec3d(x, y, z);
}

void InsectSystem::Swarm::render()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    Material material;
    d3d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material));
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&matrix));
    if (kind != 0)
        return;
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHAREF, 128);
    // A wing is a single flat surface seen from both sides, so culling would make it vanish from
    // one of them.
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // writeVertices produces wing normals as long as the insect's size, not of length 1, so the
    // device has to normalize them for lighting.
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    D3D::Device::setTransparencySupersampling(true);
    system->settings.texture.bind(0);
    d3d->SetIndices(system->indexBuffer);
    if (system->vertexBuffer) {
        d3d->SetFVF(kInsectFvf);
        system->lockBatch();
        for (SCList<Insect>::Node* i = insects.getHead(); i; i = i->next)
            i->element->writeVertices();
        // Submits the vertices still waiting; full batches were already flushed from within
        // writeVertices.
        system->flushBatch();
    }
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    D3D::Device::setTransparencySupersampling(false);
}

bool InsectSystem::Swarm::renderVisible(const ViewFrustrum& frustum)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return false;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&matrix));
    if (kind != 0)
        return false;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHAREF, 128);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // With both alpha factors zero, the target's alpha becomes 0 wherever a butterfly is drawn,
    // while the colour still uses the ordinary blend factors.
    d3d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
    d3d->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    system->settings.texture.bind(0);
    d3d->SetIndices(system->indexBuffer);
    bool drew = false;
    if (system->vertexBuffer) {
        d3d->SetFVF(kInsectFvf);
        system->lockBatch();
        for (SCList<Insect>::Node* i = insects.getHead(); i; i = i->next) {
            OrientedBox local, world;
            i->element->getBox(local);
            local.transform(world, matrix);
            // Culled insects write nothing, so drew becomes true only when at least one box
            // touches the frustum.
            if (ViewFrustrum::testOBB(world, frustum) == Relation::Outside)
                continue;
            i->element->writeVertices();
            drew = true;
        }
        system->flushBatch();
    }
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    return drew;
}

// ---- Insect

InsectSystem::Insect::Insect(Swarm* owner)
    : swarm(owner), pathCount(0), current(0), size(0.0f), speed(0.0f), t(0.0f), lookAheadMark(0.0f), rate(0.0f),
      blend(0.0f)
{
}

// Lays out three points and starts on the first segment. Missing arguments are replaced by random
// points of the swarm's box, and the third point is random in either case.
void InsectSystem::Insect::setPath(const vec3d* start, const vec3d* offset)
{
    path[0] = start ? *start : swarm->randomPoint();
    if (offset)
        vec3d::plus(path[1], path[0], *offset);
    else
        path[1] = swarm->randomPoint();
    path[2] = swarm->randomPoint();
    pathCount = 3;
    current = 0;
    computeSegment();
    t = 0.0f;
}

// Turns the path points around current into a cubic Bezier curve. The inner control points lie a
// third of the chord from the ends, in directions taken from the neighbouring points; where a
// neighbour is missing, the segment's own end stands in for it.
void InsectSystem::Insect::computeSegment()
{
    if (current + 1 >= pathCount)
        return;
    const vec3d& p0 = path[current];
    const vec3d& p3 = path[current + 1];
    const vec3d& before = current > 0 ? path[current - 1] : p0;
    const vec3d& after = current + 2 < pathCount ? path[current + 2] : p3;
    float third = vec3d::distance(p0, p3) / 3.0f;
    vec3d d;
    segment[0] = p0;
    vec3d::plus(segment[1], p0, withLength(vec3d::minus(d, p3, before), third));
    vec3d::minus(segment[2], p3, withLength(vec3d::minus(d, after, p0), third));
    segment[3] = p3;

    // A Bezier curve has no simple length formula, so the length is summed over short chords.
    float length = 0.0f;
    vec3d previous = p0;
    for (int i = 1; i <= kLengthChords; ++i) {
        vec3d point = pointAt(static_cast<float>(i) / kLengthChords);
        length += vec3d::distance(point, previous);
        previous = point;
    }
    // Makes progress per step independent of the segment's length: speed 0.007 on a segment of
    // length 3 has rate 1 and adds 0.007 to t, while length 6 adds half of that. A segment without
    // length gets rate 0, which avoids a division by zero and stops t.
    rate = length > 0.0f ? 3.0f / length : 0.0f;
}

vec3d InsectSystem::Insect::pointAt(float at) const
{
    vec3d point;
    return point.bezier(segment[0], segment[1], segment[2], segment[3], at);
}

void InsectSystem::Insect::update(float step)
{
    t += speed * step * rate;
    if (t >= 1.0f) {
        // Progress beyond the end is dropped, and the look-ahead starts again with the new
        // segment.
        t = 0.0f;
        lookAheadMark = 0.0f;
        // Drops the oldest point and keeps the one before the segment for the tangent. Starting
        // with three points, the first change only moves current to 1. The next shifts the array
        // to two points, sets current back to 1 and appends a random point, giving three again.
        if (current > 0) {
            for (int i = 1; i < pathCount; ++i)
                path[i - 1] = path[i];
            --pathCount;
            --current;
        }
        ++current;
        if (current + 2 > pathCount && pathCount < kMaxPathPoints)
            path[pathCount++] = swarm->randomPoint();
        computeSegment();
    }
    updateMatrix();
}

void InsectSystem::Insect::updateMatrix()
{
    vec3d position = pointAt(t);
    vec3d heading;
    vec3d::minus(heading, pointAt(t + kHeadingStep), position);
    // Flattening the heading keeps the insect level even on a climbing or falling curve. Up is
    // negative z in this space.
    heading.z = 0.0f;
    heading.normalize();
    vec3d up(0.0f, 0.0f, -1.0f);
    vec3d right;
    vec3d::cross(right, up, heading);
    // During landing and shortly after take-off the level flight axes are mixed with the pose on
    // the surface; at 0 the flight axes are used unchanged.
    if (blend > 0.0f) {
        Quaternion flight, turned;
        flight.fromRotationRows(right, up, heading);
        Quaternion::nlerp(landingRotation, flight, blend, turned);
        rotationRows(turned, right, up, heading);
    }
    matrix.setAxes(right, up, heading, position);
}

// Follows the curve with straight rays from one sample to the next; step 0.1 gives about ten. The
// step has to be positive, or the loop would not end. Without a view the path counts as free.
bool InsectSystem::Insect::isPathBlocked(float step) const
{
    D3D::Device::SwapChain* view = swarm->system->view;
    if (!view)
        return false;
    for (float t0 = 0.0f; t0 < 1.0f; t0 += step) {
        vec3d end = pointAt(t0 + step);
        if (view->pickRay(0, pointAt(t0), end, nullptr, 2, nullptr, -1, false).kind == 1)
            return true;
    }
    return false;
}

// Probes along the surface normal, from one normal length before the target to one behind it, and
// asks the callback when no entity is hit. fly stores the result and sit compares it with a fresh
// one.
vec3d InsectSystem::Insect::findLandingPoint() const
{
    InsectSystem* system = swarm->system;
    vec3d start, end;
    vec3d::plus(start, target, normal);
    vec3d::minus(end, target, normal);
    int kind = system->view ? system->view->pickRay(0, start, end, nullptr, 2, nullptr, -1, false).kind : 0;
    if (kind != 1 && system->landingCallback)
        system->landingCallback(system->view, start, end);
    return end;
}

void InsectSystem::Insect::getBox(OrientedBox& out) const
{
    out.reset();
    vec3d up = matrix.getRow(2);
    // The box rises from the insect's position instead of surrounding it: size 0.12 gives a centre
    // 0.06 above and a half height of 0.06.
    vec3d::plus(out.center, matrix.getRow(4), up.scale(size / 2.0f));
    out.axis1 = matrix.getRow(1);
    out.axis2 = matrix.getRow(2);
    out.axis3 = matrix.getRow(3);
    out.half1 = size;
    out.half2 = size / 2.0f;
    out.half3 = size;
    out.updateRadius();
}

// ---- Butterfly

InsectSystem::Butterfly::Butterfly(Swarm* owner, const vec3d* start, const vec3d* offset)
    : Insect(owner), state(&Butterfly::fly), wingPhase(0.0f), wingSpeed(0.0f), wingBase(0.0f), approach(0.0f),
      leaveTime(0), neighbours(0)
{
    const Settings& settings = owner->system->settings;
    size = settings.smallestSize + randomFloat() * (settings.largestSize - settings.smallestSize);
    // Random phases keep the butterflies from beating their wings in unison.
    wingPhase = randomFloat() * 100.0f;
    wingSpeed = settings.flyWingSpeed;
    wingBase = settings.flyWingBase;
    speed = settings.flySpeed;
    setPath(start, offset);
    chooseAtlasCell();
}

void InsectSystem::Butterfly::chooseAtlasCell()
{
    const intvec2d& grid = swarm->system->settings.atlasGrid;
    float w = 1.0f / static_cast<float>(grid.x > 0 ? grid.x : 1);
    float h = 1.0f / static_cast<float>(grid.y > 0 ? grid.y : 1);
    // Picks one of ten columns in the first row. With a grid 10 wide, column 3 spans u from 0.3 to
    // 0.4 and the body lies at 0.35.
    float left = static_cast<float>(rand() % 10) * w;
    float mid = left + w / 2.0f;
    float right = left + w;
    // Even entries are the rear vertices and odd ones the front, in the order in which
    // writeVertices reads them.
    texCoords[0].set(left, h);
    texCoords[1].set(left, 0.0f);
    texCoords[2].set(mid, h);
    texCoords[3].set(mid, 0.0f);
    texCoords[4].set(right, h);
    texCoords[5].set(right, 0.0f);
}

void InsectSystem::Butterfly::update(float step)
{
    // The base update comes first because it rebuilds the matrix; land and sit then overwrite its
    // position.
    Insect::update(step);
    const Settings& settings = swarm->system->settings;
    wingPhase += wingSpeed * step;
    // Maps the sine from -1..1 to the range from wingBase to wingTop. With base -50 and top 85, a
    // sine of 0 gives 17.5 degrees.
    float angle = (wingBase + (std::sin(wingPhase) + 1.0f) / 2.0f * (settings.wingTop - wingBase)) * kDegreesToRadians;
    wing.set(size * std::cos(angle), -size * std::sin(angle));
    (this->*state)(step);
}

void InsectSystem::Butterfly::fly(float step)
{
    InsectSystem* system = swarm->system;
    const Settings& settings = system->settings;
    ease(speed, settings.flySpeed, 0.09f, step);
    ease(wingSpeed, settings.flyWingSpeed, 0.08f, step);
    ease(wingBase, settings.flyWingBase, 0.01f, step);
    vec3d position = matrix.getRow(4);
    if (blend != 0.0f) {
        float d2 = vec3d::distanceSquared(position, target);
        // Fades the surface pose out after take-off. approach is then 0.4 in squared units: at
        // squared distance 0.1 the blend is about 0.43, and from 0.4 on it is 0.
        blend = approach > 0.0f ? std::fmax(0.0f, 1.0f - std::pow(d2 / approach, 0.4f)) : 0.0f;
    }
    // A ray is cast only when t has passed the mark, not on each update. With a step of 0.15 the
    // probes start near t = 0, 0.15, 0.3 and so on, each reaching to the next mark.
    if (!swarm->landingAllowed || !(lookAheadMark < t))
        return;
    vec3d a = pointAt(t);
    lookAheadMark += settings.lookAheadStep;
    vec3d b = pointAt(lookAheadMark);
    EntityPickResult hit = {0, nullptr};
    if (system->view)
        hit = system->view->pickRay(0, a, b, nullptr, 2, nullptr, -1, false);
    // Kind 1 is a hit on an entity. Otherwise the callback decides whether there is a surface to
    // land on, and without one the butterfly flies on.
    if (hit.kind != 1) {
        if (!system->landingCallback || !system->landingCallback(system->view, a, b))
            return;
    } else if (system->entityHitHook && hit.hit) {
        system->entityHitHook(hit.hit->owner);
    }
    // This is shared state of the latest pick, so it has to be read before findLandingPoint casts
    // another ray. A callback that reports a landing is expected to leave its normal here as well.
    normal = EntityManager::lastHitNormal.normalized();
    vec3d lift;
    vec3d::plus(target, b, vec3d::scaled(lift, normal, 0.05f));
    // While landing, the mark holds the smallest squared distance so far; the largest float lets
    // the first comparison in land succeed.
    lookAheadMark = FLT_MAX;
    approach = vec3d::distanceSquared(position, target);
    blend = 0.0f;
    state = &Butterfly::land;

    vec3d z, x;
    // Builds a pose whose up axis is the surface normal and which stays close to the present
    // heading, so the butterfly does not spin as it lands.
    vec3d::cross(z, matrix.getRow(1), normal).normalize();
    vec3d::cross(x, normal, z).normalize();
    landingRotation.fromRotationRows(x, normal, z);
    landingPoint = findLandingPoint();
}

void InsectSystem::Butterfly::land(float step)
{
    const Settings& settings = swarm->system->settings;
    ease(speed, settings.landSpeed, 0.07f, step);
    ease(wingSpeed, settings.landWingSpeed, 0.07f, step);
    float d2 = vec3d::distanceSquared(matrix.getRow(4), target);
    // The blend grows from 0 towards 1 on the way: with approach 4, a squared distance of 1 gives
    // about 0.43.
    blend = approach > 0.0f ? std::fmin(1.0f, 1.0f - std::pow(d2 / approach, 0.4f)) : 1.0f;
    // The curve need not pass through the target, so landing ends when the distance stops
    // shrinking. If the segment ends first, Insect::update sets the mark to 0 and the butterfly
    // settles at once.
    if (d2 < lookAheadMark) {
        lookAheadMark = d2;
        return;
    }
    // The closest approach has passed: sit down on the target.
    blend = 1.0f;
    speed = 0.0f;
    // With the default clock and the Windows rand, the rest lasts between 2 and about 18.4
    // seconds.
    leaveTime = swarm->system->clock() + static_cast<uint32_t>(rand() / 2) + 2000u;
    state = &Butterfly::sit;
    // The order matters: updateMatrix places the insect on its curve, the target then replaces
    // that position, and the neighbour count needs the finished matrix for its box.
    updateMatrix();
    setPosition(matrix, target);
    neighbours = countNeighbours();
}

void InsectSystem::Butterfly::sit(float step)
{
    InsectSystem* system = swarm->system;
    const Settings& settings = system->settings;
    // The base update has just put the insect back on its curve, so the target is set again on
    // each step.
    setPosition(matrix, target);
    ease(speed, 0.0f, 0.08f, step);
    ease(wingSpeed, settings.sitWingSpeed, 0.06f, step);
    ease(wingBase, settings.sitWingBase, 0.06f, step);
    int count = countNeighbours();
    vec3d point = findLandingPoint();
    // Stays while the neighbour count and landing point are unchanged and leaveTime is still
    // ahead. Something coming near or a moving surface therefore scares the butterfly off early.
    if (count == neighbours && equalPoints(point, landingPoint) && clockDifference(system->clock(), leaveTime) < 0)
        return;

    vec3d offset;
    vec3d::scaled(offset, normal, 2.0f);
    for (int i = 0; i < kTakeOffTries; ++i) {
        // The first two points stay the same, but the new random third point changes the curve's
        // tangent and so its shape. After ten blocked tries the last path is used anyway.
        setPath(&target, &offset);
        if (!isPathBlocked(0.1f))
            break;
    }
    speed = settings.flySpeed;
    state = &Butterfly::fly;
    t = 0.0f;
    // The blend is still 1 here; fly needs this distance to fade it out as the butterfly leaves
    // the target.
    approach = kTakeOffApproach;
}

int InsectSystem::Butterfly::countNeighbours() const
{
    D3D::Device::SwapChain* view = swarm->system->view;
    if (!view || !view->entities)
        return 0;
    OrientedBox box;
    getBox(box);
    int count = 0;
    // The count need not exclude the surface itself; sit only looks for a change against the
    // number stored on landing.
    view->entities->queryBox(box, &count);
    return count;
}

void InsectSystem::Butterfly::writeVertices()
{
    InsectSystem* system = swarm->system;
    // The comparison is strict, so a batch stays below batchSize: with a size of 12, the second
    // butterfly already causes a flush. The branch below then counts this butterfly as the first
    // of the new batch.
    if (system->batchVertices + 6 < system->batchSize) {
        system->batchVertices += 6;
        system->batchTriangles += 4;
    } else {
        system->flushBatch();
        system->lockBatch();
        system->batchVertices = 6;
        system->batchTriangles = 4;
    }
    if (!system->lockPointer)
        return;

    float s = size, re = wing.x, im = wing.y;
    vec3d right = matrix.getRow(1), up = matrix.getRow(2), heading = matrix.getRow(3);
    vec3d d;
    vec3d::scaled(d, heading, 2.0f * s);
    vec3d a, b;
    vec3d leftNormal, rightNormal;
    // Each wing's normal is perpendicular to its line from body to tip, so it turns with the
    // stroke; the body keeps the plain up axis.
    vec3d::minus(leftNormal, vec3d::scaled(a, up, re), vec3d::scaled(b, right, im));
    vec3d::minus(rightNormal, vec3d::scaled(a, right, -im), vec3d::scaled(b, up, re));
    // The body moves against the wings. With wing.y = -0.1 and wingSpeed 0.6 the tips are at +0.1
    // and the body at -0.036.
    const vec3d points[3] = {placeLocal(matrix, -re, -im, -s), placeLocal(matrix, 0.0f, 0.6f * wingSpeed * im, -s),
                             placeLocal(matrix, re, -im, -s)};
    const vec3d normals[3] = {leftNormal, up, rightNormal};

    InsectVertex* out = reinterpret_cast<InsectVertex*>(system->lockPointer);
    // Writes rear and front vertex in turn for one tip, the body and the other tip, which is the
    // numbering the index buffer expects.
    for (int k = 0; k < 3; ++k) {
        InsectVertex& low = out[2 * k];
        InsectVertex& high = out[2 * k + 1];
        low.position = points[k];
        vec3d::plus(high.position, points[k], d);
        low.normal = normals[k];
        high.normal = normals[k];
        low.u = texCoords[2 * k].x;
        low.v = texCoords[2 * k].y;
        high.u = texCoords[2 * k + 1].x;
        high.v = texCoords[2 * k + 1].y;
    }
    // The next butterfly of the batch continues behind these six vertices.
    system->lockPointer += 6 * kVertexSize;
}
