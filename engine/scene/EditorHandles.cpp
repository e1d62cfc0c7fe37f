// The editor's move and scale handles: geometry, hit tests, the screen-step drag and drawing.
#include "scene/Editor.h"

#include "core/BoundingBox.h"
#include "core/Camera.h"
#include "platform/UserInput.h"
#include "render/SwapChain.h"

#include <cfloat>
#include <cmath>

namespace {

// Implements the move and scale handles, from geometry to hit test, drag and drawing. A hit test
// measures the pointer's ray against the three axes or face points and stores the winner as a
// highlight, 1 to 3, with 0 for none. Drag and draw then read that highlight: drag turns the
// frame's mouse movement into a step along the chosen axis and writes it to the target. Sizes are
// stored unscaled and multiplied by s, which the caller must pass alike to all calls of a frame.
// The move handle also needs update after its target moves, since the cones and their hit boxes
// are kept between calls.
const uint32_t kAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
const uint32_t kHighlightColour = 0xFFFFFF00u;
const uint32_t kScalePointColour = 0xFFFF6700u;

const vec3d& unitAxis(int k)
{
    static const vec3d axes[3] = {vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1)};
    return axes[k];
}

// The highlight counts from 1 and k from 0: highlight 2 paints axis 1, the y axis, in the
// highlight colour.
uint32_t axisColour(int k, int highlight)
{
    return highlight == k + 1 ? kHighlightColour : kAxisColours[k];
}

// Distance between the ray's line and the segment, at their closest points (clamped to the segment).
float lineSegmentDistance(const vec3d& origin, const vec3d& direction, const vec3d& a, const vec3d& b)
{
    // Solves for the closest points of two infinite lines, then clamps the segment's parameter sv
    // to 0..1. For a ray from (0, 0, 5) along -z and a segment from (1, 0, 0) to (3, 0, 0), sv
    // comes out as -0.5, is clamped to 0, and the distance is 1.
    vec3d u = direction, v, w;
    vec3d::minus(v, b, a);
    vec3d::minus(w, origin, a);
    const float uu = vec3d::dot(u, u), uv = vec3d::dot(u, v), vv = vec3d::dot(v, v);
    const float uw = vec3d::dot(u, w), vw = vec3d::dot(v, w);
    const float denominator = uu * vv - uv * uv;
    // A denominator near zero means parallel lines or a segment without length; every point is
    // then equally near, and the start a is taken.
    float sv = denominator > 1e-12f ? (uu * vw - uv * uw) / denominator : 0.0f;
    if (sv < 0.0f)
        sv = 0.0f;
    else if (sv > 1.0f)
        sv = 1.0f;
    // The nearest point of the line to the clamped segment point.
    vec3d q(a.x + v.x * sv, a.y + v.y * sv, a.z + v.z * sv);
    vec3d toQ;
    vec3d::minus(toQ, q, origin);
    // Found again from the clamped point, since clamping moves the nearest point on the ray's
    // line. It isn't clamped itself, so points behind the origin count as well.
    const float su = uu > 0.0f ? vec3d::dot(toQ, u) / uu : 0.0f;
    vec3d p(origin.x + u.x * su, origin.y + u.y * su, origin.z + u.z * su);
    return vec3d::distance(p, q);
}

// Distance of the point from the ray's line.
float pointLineDistance(const vec3d& origin, const vec3d& direction, const vec3d& point)
{
    vec3d toPoint;
    vec3d::minus(toPoint, point, origin);
    const float dd = vec3d::dot(direction, direction);
    // The projection is divided by the squared length, so the direction needn't be normalized; a
    // zero direction measures from the origin.
    const float t = dd > 0.0f ? vec3d::dot(toPoint, direction) / dd : 0.0f;
    vec3d foot(origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t);
    return vec3d::distance(foot, point);
}

// Colour comes from argument 1 alone, the vertex colour, until a caller selects another source.
// Pair it with restoreDrawStates, or later meshes are drawn unlit and untextured.
void setDrawStates(IDirect3DDevice9* d3d, bool depthTest)
{
    d3d->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Writes fixed values instead of saved ones, so a caller that had other states must set them
// again.
void restoreDrawStates(IDirect3DDevice9* d3d)
{
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

} // namespace

float Editor::screenStep(D3D::Device::SwapChain* view, const vec3d& axis, float s)
{
    if (!view)
        return 0.0f;
    const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
    const intvec2d size(target.width, target.height);
    // Projects a segment from the world origin along the axis; only its direction on screen is
    // used, not the handle's own place.
    vec3d origin(0.0f, 0.0f, 0.0f);
    vec3d end(axis.x * s, axis.y * s, axis.z * s);
    origin.projectToScreen(view->camera.viewProjection, size);
    end.projectToScreen(view->camera.viewProjection, size);
    vec2d d(end.x - origin.x, end.y - origin.y);
    // Normalizing drops the projected length, so a foreshortened axis moves as fast as one seen
    // from the side.
    d.normalize();
    const vec2d& movement = getUserInput().mouseMovement;
    // At s = 9, 100 pixels along the axis give 9 * 0.0009 * 100 = 0.81 units; movement at right
    // angles to it gives 0.
    return s * 0.0009f * (movement.x * d.x + movement.y * d.y);
}

void Editor::applyHighlight(int32_t& highlight, int winner)
{
    // Going from axis 1 to axis 2 takes two calls: the first sets 0, the second 2. A repeated
    // winner leaves the highlight alone.
    if (highlight == 0)
        highlight = winner;
    else if (highlight != winner)
        highlight = 0;
}

Editor::Justification::Justification()
    : size(0.026f), lengthFactor(10.0f), cone(String(L"Cone")), target(nullptr), highlight(0)
{
    sphere.radius = size / 2.0f;
    sphere.radiusSquared = sphere.radius * sphere.radius;
    const matrix3d identity;
    cone.addCone(identity, size / 2.0f, 2.0f * size);
    for (int k = 0; k < 3; ++k) {
        // Unscaled, each line runs from 0.039 to 0.26, which leaves a gap around the pivot.
        vec3d::scaled(lines[2 * k].position, unitAxis(k), 1.5f * size);
        vec3d::scaled(lines[2 * k + 1].position, unitAxis(k), lengthFactor * size);
        lines[2 * k].colour = lines[2 * k + 1].colour = kAxisColours[k];
        lineIndices[2 * k] = static_cast<uint16_t>(2 * k);
        lineIndices[2 * k + 1] = static_cast<uint16_t>(2 * k + 1);
    }
}

void Editor::Justification::getAxisSegment(int k, float s, vec3d& start, vec3d& end)
{
    vec3d c;
    if (target)
        target->getPivot(c);
    const vec3d& a = unitAxis(k);
    // Must use the same reaches as the lines built in the constructor, or the hit test would miss
    // what is drawn. At s = 9 the segment runs from 0.351 to 2.34.
    const float nearReach = 1.5f * size * s, farReach = lengthFactor * size * s;
    start.set(c.x + a.x * nearReach, c.y + a.y * nearReach, c.z + a.z * nearReach);
    end.set(c.x + a.x * farReach, c.y + a.y * farReach, c.z + a.z * farReach);
}

void Editor::Justification::update(float s)
{
    if (!target)
        return;
    vec3d c;
    target->getPivot(c);
    sphere.center = c;
    // Each turns the cone's y axis onto its axis.
    static const float rows[3][9] = {
        {0, -1, 0, 1, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 1, 0, -1, 0},
    };
    for (int k = 0; k < 3; ++k) {
        const float* r = rows[k];
        const vec3d& a = unitAxis(k);
        // The cone's origin goes to the far end of the axis segment.
        const float reach = s * lengthFactor * size;
        conePlacements[k].setAxes(vec3d(r[0] * s, r[1] * s, r[2] * s), vec3d(r[3] * s, r[4] * s, r[5] * s),
                                  vec3d(r[6] * s, r[7] * s, r[8] * s),
                                  vec3d(c.x + a.x * reach, c.y + a.y * reach, c.z + a.z * reach));
        // The cone's box is turned and scaled with its placement, then enclosed in a world-aligned
        // box that the ray test can use.
        OrientedBox local, placed;
        local.setFromBBox(*cone.getBounds());
        local.transform(placed, conePlacements[k]);
        hitBoxes[k].setFromOBB(placed);
    }
}

bool Editor::Justification::hitTest(const vec3d& origin, const vec3d& direction, float s)
{
    if (!target)
        return false;
    int winner = 0;
    float best = FLT_MAX;
    // Serves only to hand the ray's origin to intersectRay.
    Camera probe;
    probe.position = origin;
    for (int k = 0; k < 3; ++k) {
        vec3d start, end;
        getAxisSegment(k, s, start, end);
        float distance = FLT_MAX;
        float t = 0.0f;
        // The line is tried first, with a tolerance that grows with the handle: 0.243 at s = 9.
        // Such a hit counts with the distance to the axis's far end, a cone hit with the distance
        // along the ray, and the smallest wins.
        if (lineSegmentDistance(origin, direction, start, end) < 0.027f * s)
            distance = vec3d::distance(origin, end);
        else if (hitBoxes[k].intersectRay(direction, probe, t))
            distance = t;
        else
            continue;
        if (distance < best) {
            best = distance;
            winner = k + 1;
        }
    }
    // Called for a miss too, so that the highlight goes out when the ray leaves the handle.
    applyHighlight(highlight, winner);
    return winner != 0;
}

void Editor::Justification::drag(D3D::Device::SwapChain* view, float s)
{
    if (!target || !highlight)
        return;
    vec3d p;
    target->getPosition(p);
    // The highlight indexes the coordinate directly, which relies on x, y and z lying next to each
    // other in vec3d.
    const float step = screenStep(view, unitAxis(highlight - 1), s);
    (&p.x)[highlight - 1] += step;
    target->setPosition(p);
}

void Editor::Justification::draw(bool depthTest, float s)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!target || !d3d)
        return;
    vec3d pivot;
    target->getPivot(pivot);
    matrix3d world;
    // The stored lines are unscaled and centred on zero; this matrix scales them by s and moves
    // them to the pivot.
    world.setAxes(vec3d(s, 0, 0), vec3d(0, s, 0), vec3d(0, 0, s), pivot);
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    for (int k = 0; k < 3; ++k)
        lines[2 * k].colour = lines[2 * k + 1].colour = axisColour(k, highlight);
    setDrawStates(d3d, depthTest);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d3d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 6, 3, lineIndices, D3DFMT_INDEX16, lines, sizeof(Axis::Vertex));

    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Cone vertices carry no colour, so each cone takes its axis colour from the texture factor.
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    for (int k = 0; k < 3; ++k) {
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&conePlacements[k]));
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, axisColour(k, highlight));
        cone.draw(false, false);
    }
    restoreDrawStates(d3d);
}

bool Editor::Scale::getPoint(int k, vec3d& out)
{
    // The scale axes are a bit mask: 1, 2 and 4 allow the first, second and third axis. On false,
    // out is left untouched.
    if (!target || !(target->getScaleAxes() & (1 << k)))
        return false;
    OrientedBox box;
    target->getBox(box);
    const vec3d* axes[3] = {&box.axis1, &box.axis2, &box.axis3};
    const float halves[3] = {box.half1, box.half2, box.half3};
    // The middle of the face on the positive side of the axis.
    out.set(box.center.x + axes[k]->x * halves[k], box.center.y + axes[k]->y * halves[k],
            box.center.z + axes[k]->z * halves[k]);
    return true;
}

bool Editor::Scale::hitTest(const vec3d& origin, const vec3d& direction, float s)
{
    if (!target)
        return false;
    int winner = 0;
    float best = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        vec3d point;
        if (!getPoint(k, point))
            continue;
        const float distance = pointLineDistance(origin, direction, point);
        // Picks the point nearest to the ray, not to the camera, within 0.18 at s = 9. The strict
        // comparison leaves a tie with the lower axis.
        if (distance < 0.02f * s && distance < best) {
            best = distance;
            winner = k + 1;
        }
    }
    applyHighlight(highlight, winner);
    return winner != 0;
}

void Editor::Scale::drag(D3D::Device::SwapChain* view, float s)
{
    if (!target || !highlight)
        return;
    OrientedBox box;
    target->getBox(box);
    const vec3d* axes[3] = {&box.axis1, &box.axis2, &box.axis3};
    const int k = highlight - 1;
    // Projects the box's own axis, not a world axis, so the drag follows a turned object.
    const float step = screenStep(view, *axes[k], s);
    float sizes[3] = {target->getSizeX(), target->getSizeY(), target->getSizeZ()};
    float value = sizes[k] + step;
    // Keeps the size positive: from 0.5 with a step of -0.81 the sum is -0.31, and 0.001 is
    // stored.
    if (value < 0.001f)
        value = 0.001f;
    if (k == 0)
        target->setSizeX(value);
    else if (k == 1)
        target->setSizeY(value);
    else
        target->setSizeZ(value);
}

void Editor::Scale::draw(bool depthTest, float)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!target || !d3d)
        return;
    // The field order must match the vertex format set below: position, point size, diffuse
    // colour.
    struct PointVertex {
        vec3d position;
        float size;
        uint32_t colour;
    } points[3];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        // A refused axis leaves its slot to the next one, so the points stay packed and count is
        // the number to draw.
        if (!getPoint(k, points[count].position))
            continue;
        // A size in pixels while point scaling is off, which is why the scale parameter goes
        // unused.
        points[count].size = 4.0f;
        points[count].colour = highlight == k + 1 ? kHighlightColour : kScalePointColour;
        ++count;
    }
    if (!count)
        return;
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    setDrawStates(d3d, depthTest);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
    d3d->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<UINT>(count), points, sizeof(PointVertex));
    restoreDrawStates(d3d);
}
