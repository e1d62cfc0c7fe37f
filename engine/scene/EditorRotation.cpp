// The editor's rotation handle: the ring mesh, ring placements in the target's frame, picking
// a ring and turning the target by the angle dragged on the ring's plane.
#include "scene/Editor.h"

#include <cfloat>
#include <cmath>

namespace {

// Opaque ARGB values indexed by ring: red for x, green for y, blue for z.
const uint32_t kRingColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
const uint32_t kHighlightColour = 0xFFFFFF00u;
const float kDegreesPerRadian = 57.29578f;

// Angles (x, y, z) of a rotation built as setRotationDegrees(y, x, z).
vec3d eulerFromMatrix(const matrix3d& m)
{
    // Rounding in matrix products can push m23 just past 1 or -1, where asin would return NaN. At
    // that pitch the y and z turns share one axis, so z is fixed at 0 and y carries the combined
    // turn.
    if (m.m23 > 1.0f || m.m23 < -1.0f)
        return vec3d(m.m23 * 90.0f, std::atan2(-m.m31, m.m11) * -kDegreesPerRadian, 0.0f);
    // With m23 = 0.5, asin(-0.5) is about -0.5236 radians, and multiplying by -57.29578 gives x =
    // 30 degrees.
    return vec3d(std::asin(-m.m23) * -kDegreesPerRadian, std::atan2(m.m13, m.m33) * -kDegreesPerRadian,
                 std::atan2(m.m21, m.m22) * -kDegreesPerRadian);
}

// The 3x3 part of m (translation cleared).
matrix3d rotationPart(const matrix3d& m)
{
    matrix3d r = m;
    r.m41 = r.m42 = r.m43 = 0.0f;
    return r;
}

// Keeps the parts of source on the back of both planes and on the front of both.
void keepOutsideWedge(Editor::Rotation::RingMesh& source, Editor::Rotation::RingMesh& result, const plane3d& a,
                      const plane3d& b)
{
    Editor::Rotation::RingMesh front(String(L"")), back(String(L"")), frontFront(String(L"")),
        backBack(String(L""));
    // Each half of the first split is cut again by the second plane; the two mixed quarters go to
    // null outputs and are dropped.
    Editor::Rotation::RingMesh::splitByPlane(&front, &back, source, a);
    Editor::Rotation::RingMesh::splitByPlane(&frontFront, nullptr, front, b);
    Editor::Rotation::RingMesh::splitByPlane(nullptr, &backBack, back, b);
    // The parts are appended, so anything already in the result has to be emptied first.
    result.vertexCount() = 0;
    result.indexCount() = 0;
    Editor::Rotation::RingMesh::append(result, backBack);
    Editor::Rotation::RingMesh::append(result, frontFront);
}

plane3d planeThroughOrigin(float x, float y, float z)
{
    plane3d p;
    p.setNormalPoint(vec3d(x, y, z).normalized(), vec3d(0.0f, 0.0f, 0.0f));
    return p;
}

} // namespace

// One ring mesh serves all three axes; update gives it three placements and a scale. Until a
// target is set, updating, picking, dragging and drawing return at once.
Editor::Rotation::Rotation()
    : ringSize(0.25f), ring(String(L"EditorRing")), target(nullptr), state(idle), startValue(0.0f), angle(0.0f)
{
    buildRing(ring, ringSize);
    ring.updateBounds();
    MeshTools::buildTriangleTree(ring);
}

Editor::Rotation::~Rotation()
{
    MeshTools::freeTriangleTree(ring);
}

// The first cut keeps points with |x| > |y|, the second those with |z| > |y|. At size 0.25 the
// point (0.2, 0.01, 0.15) stays, while (0.249, 0.01, 0.005) goes, which leaves gaps where the band
// crosses the local x and z axes.
void Editor::Rotation::buildRing(RingMesh& result, float size)
{
    RingMesh cylinder(String(L""));
    const matrix3d identity;
    cylinder.addCylinder(identity, size, 0.12f * size);
    RingMesh cut(String(L""));
    keepOutsideWedge(cylinder, cut, planeThroughOrigin(1, 1, 0), planeThroughOrigin(1, -1, 0));
    keepOutsideWedge(cut, result, planeThroughOrigin(0, 1, 1), planeThroughOrigin(0, -1, 1));
}

// Dereferences target without a test; update checks it before calling.
void Editor::Rotation::frameOf(const vec3d& angles, matrix3d& out)
{
    matrix3d reference;
    target->getReferenceMatrix(reference);
    matrix3d rotation;
    rotation.setRotationDegrees(angles.y, angles.x, angles.z);
    if (state >= dragX) {
        matrix3d turn;
        if (state == dragX)
            turn.setRotationX(angle);
        else if (state == dragY)
            turn.setRotationY(angle);
        else
            turn.setRotationZ(angle);
        // The turn stands on the left, so it acts about the target's own axes, before its rotation
        // and the reference frame.
        rotation.multiply(turn, rotation);
    }
    out.multiply(rotation, rotationPart(reference));
}

void Editor::Rotation::update(float s)
{
    if (!target)
        return;
    // Row triples for the ring's local axes. They carry local y to -x, y and z in turn, and all
    // three are pure rotations, so no ring is mirrored.
    static const float rows[3][9] = {
        {0, 1, 0, -1, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 1, 0, -1, 0},
    };
    vec3d angles;
    // During a drag the target already holds the turned angles. Starting from the saved ones keeps
    // the dragged angle from being added again on each move.
    if (state >= dragX)
        angles = startAngles;
    else
        target->getRotation(angles);
    frameOf(angles, targetFrame);
    vec3d center;
    target->getCenter(center);
    for (int k = 0; k < 3; ++k) {
        const float* r = rows[k];
        matrix3d local;
        local.setAxes(vec3d(r[0] * s, r[1] * s, r[2] * s), vec3d(r[3] * s, r[4] * s, r[5] * s),
                      vec3d(r[6] * s, r[7] * s, r[8] * s), vec3d(0.0f, 0.0f, 0.0f));
        ringPlacements[k].multiply(local, targetFrame);
        ringPlacements[k].m41 = center.x;
        ringPlacements[k].m42 = center.y;
        ringPlacements[k].m43 = center.z;
    }
}

bool Editor::Rotation::hitTest(const vec3d& origin, const vec3d& direction, float)
{
    if (!target)
        return false;
    int winner = 0;
    float best = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        trace.reset(FLT_MAX);
        if (trace.trace(ringPlacements[k], direction, origin, ring.getTriangleTree(), 1) && trace.maxT < best) {
            best = trace.maxT;
            winner = k + 1;
        }
    }
    // Drag states are passed on as 0, so calling this in the middle of a drag replaces the drag
    // state.
    int32_t highlight = state < dragX ? state : 0;
    applyHighlight(highlight, winner);
    state = highlight;
    return winner != 0;
}

// Relies on hitTest having put a ring number, 1 to 3, in state and on update having filled
// targetFrame, from which the axis is read.
void Editor::Rotation::beginDrag(const vec3d& origin, const vec3d& direction)
{
    if (!target || state < 1 || state > 3)
        return;
    const int k = state - 1;
    vec3d angles;
    target->getRotation(angles);
    startAngles = angles;
    startValue = (&angles.x)[k];
    angle = 0.0f;
    vec3d center;
    target->getCenter(center);
    vec3d axis = targetFrame.getRow(k + 1).normalized();
    dragPlane.setNormalPoint(axis, center);
    float t = 0.0f;
    // When the ray gives no hit on the ring's plane, state stays at the highlighted ring and drag
    // does nothing.
    if (!dragPlane.intersectRay(origin, direction, t))
        return;
    // The plane gives the negated ray parameter.
    vec3d hit(origin.x - direction.x * t, origin.y - direction.y * t, origin.z - direction.z * t);
    vec3d::minus(startDirection, hit, center).normalize();
    currentDirection = startDirection;
    vec3d signNormal;
    // This normal lies in the ring's plane at right angles to the start direction, so its front
    // side is where the angle counts as positive.
    vec3d::cross(signNormal, axis, startDirection).normalize();
    signPlane.setNormalPoint(signNormal, center);
    // States 4 to 6 mean dragging x, y or z: highlighted ring 2 becomes 5.
    state = 3 + state;
}

void Editor::Rotation::drag(const vec3d& origin, const vec3d& direction, float s)
{
    if (!target || state < dragX)
        return;
    float t = 0.0f;
    if (!dragPlane.intersectRay(origin, direction, t))
        return;
    vec3d center;
    target->getCenter(center);
    vec3d hit(origin.x - direction.x * t, origin.y - direction.y * t, origin.z - direction.z * t);
    vec3d::minus(currentDirection, hit, center).normalize();
    // Measured from the start of the drag, not from the previous move, so errors do not add up.
    angle = vec3d::angleDegrees(startDirection, currentDirection);
    vec3d tip;
    vec3d::plus(tip, center, currentDirection);
    if (signPlane.classifyPoint(tip, kPlaneTolerance) == Relation::Behind)
        angle = -angle;
    // Rebuilds targetFrame with the new angle; the conversion below reads it.
    update(s);
    matrix3d reference, inverse, relative;
    target->getReferenceMatrix(reference);
    // Removes the reference frame again, because the target expects angles relative to it.
    inverse.setInverseOf(rotationPart(reference));
    relative.multiply(targetFrame, inverse);
    // Starting from zero angles in a world frame, a 30 degree x drag gives m23 = 0.5 and sets x
    // back to 30.
    target->setRotation(eulerFromMatrix(relative));
}

void Editor::Rotation::draw(bool depthTest, float)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!target || !d3d)
        return;
    d3d->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Selecting only the texture factor gives each ring one flat colour, whatever texture is
    // bound.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // Maps a drag state back to its ring, so 5 highlights ring 2 while it is being turned.
    const int highlighted = state >= dragX ? state - 3 : state;
    for (int k = 0; k < 3; ++k) {
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&ringPlacements[k]));
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, highlighted == k + 1 ? kHighlightColour : kRingColours[k]);
        ring.draw(false, false);
    }
    // Depth testing ends switched on, even when the rings were drawn without it.
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}
