// The room's geometry: side planes, the pick ray, keeping boxes inside, the free spot and the
// camera that looks straight at one side. Nothing here needs a device.
#include "workspace/Surface.h"

#include "workspace/QVCamera.h"

#include <math.h>

namespace {

// Answers geometric questions about the room's inner box, whose sides are numbered 0 and 1 for max
// and min x, 2 and 3 for max and min y, 4 for the floor and 5 for the ceiling. Picking and box
// clamping work from outward side planes, so a negative distance means inside. The free spot
// search scores a grid of points against the objects and the camera's view. Focusing stores a side
// before it moves a camera, because the face camera is computed from that stored side.
const float lowest = -3.4028235e38f;

} // namespace

plane3d Workspace::Surface::getFacePlane(int side) const
{
    return innerBox.getFacePlane(side);
}

// Each output pointer may be null, and none is written when the ray meets no side. The distance
// counts multiples of direction, so it is a true length only for a unit direction.
bool Workspace::Surface::hitTest(const vec3d& start, const vec3d& direction, vec3d* hit, vec3d* normal, vec3d* up,
                                 int* side, float* distance) const
{
    plane3d planes[6];
    innerBox.getPlanes(planes, false);
    int best = -1;
    float bestT = lowest;
    for (int i = 0; i < 6; ++i) {
        // Only a side the start lies inside of, by more than the tolerance.
        if (planes[i].distanceTo(start) >= -0.001f)
            continue;
        float t = 0.0f;
        if (!planes[i].intersectRay(start, direction, t))
            continue;
        // A side ahead of the start has a negative t, so the greatest negative t is the nearest
        // side. With sides at -5 and -3 the second wins, the hit is start + 3 * direction and the
        // distance is 3.
        if (t < 0.0f && t > bestT) {
            best = i;
            bestT = t;
        }
    }
    if (best < 0)
        return false;
    if (hit) {
        vec3d step;
        vec3d::scaled(step, direction, bestT);
        vec3d::minus(*hit, start, step);
    }
    if (normal)
        vec3d::negated(*normal, planes[best].normal);
    // Floor and ceiling lie across z and need y as their up; on the walls up is -z, since z grows
    // downwards.
    if (up)
        *up = best >= 4 ? vec3d(0.0f, 1.0f, 0.0f) : vec3d(0.0f, 0.0f, -1.0f);
    if (side)
        *side = best;
    if (distance)
        *distance = -bestT;
    return true;
}

// Returns a new centre and leaves the box as it is; box.center must already agree with min and
// max. The loop stops before side 5, so a box may rise through the ceiling.
vec3d Workspace::Surface::keepInside(const bbox3d& box, int skipSide, int useSkip) const
{
    plane3d planes[6];
    innerBox.getPlanes(planes, false);
    vec3d moved = box.center;
    for (int i = 0; i < 5; ++i) {
        if (useSkip && i == skipSide)
            continue;
        const float a = planes[i].distanceTo(box.min);
        const float b = planes[i].distanceTo(box.max);
        // The planes are axis-aligned, so the larger of the two corner distances is how far the
        // box sticks out. With a wall at x = 10 and a box from 9 to 11 the distances are -1 and 1,
        // and the centre moves from 10 to 9.
        const float depth = a > b ? a : b;
        if (depth <= 0.0f)
            continue;
        switch (i) {
        case 0: moved.x -= depth; break;
        case 1: moved.x += depth; break;
        case 2: moved.y -= depth; break;
        case 3: moved.y += depth; break;
        default: moved.z -= depth; break;
        }
    }
    return moved;
}

// Tries 33 by 33 points on the max y wall (onWalls) or on the floor and keeps the one with the
// highest score. If no point qualifies, nearPoint comes back unchanged.
vec3d Workspace::Surface::findFreeSpot(const vec3d& nearPoint, int onWalls, float weight, float minDistance,
                                       float margin) const
{
    vec3d low = innerBox.min;
    vec3d high = innerBox.max;
    if (onWalls) {
        // On the wall only the floor edge is inset by the margin; on the floor all four edges are.
        high.z -= margin;
    } else {
        low.x += margin;
        high.x -= margin;
        low.y += margin;
        high.y -= margin;
    }
    const float stepX = (high.x - low.x) / 32.0f;
    const float stepY = (high.y - low.y) / 32.0f;
    const float stepZ = (high.z - low.z) / 32.0f;
    const int count = objects ? objects->objectCount() : 0;
    float bestScore = lowest;
    vec3d best = nearPoint;
    for (int outer = 0; outer <= 32; ++outer)
        for (int inner = 0; inner <= 32; ++inner) {
            vec3d p(low.x + stepX * float(inner), high.y, high.z);
            if (onWalls)
                p.z = high.z - stepZ * float(outer);
            else
                p.y = high.y - stepY * float(outer);
            const float v = vec3d::distanceSquared(p, nearPoint);
            float smallest = 3.4028235e38f;
            float nearestSquared = 3.4028235e38f;
            for (int i = 0; i < count; ++i) {
                if (onWalls && !objects->isObjectPinned(i))
                    continue;
                const float squared = vec3d::distanceSquared(p, objects->objectPosition(i));
                // The score rises with the distance to an object and falls with the distance to
                // nearPoint, scaled by weight. v is the same for all objects, so the smallest
                // score belongs to the nearest object.
                const float score = squared - weight * v;
                if (score < smallest) {
                    smallest = score;
                    nearestSquared = squared;
                }
            }
            // minDistance is compared with a squared distance: 4 keeps the spot more than 2 away
            // from objects. Without objects each point has the same score, so the first one on
            // screen is kept.
            if (smallest <= bestScore || nearestSquared <= minDistance)
                continue;
            if (camera) {
                float x = p.x * camera->viewProjection.m11 + p.y * camera->viewProjection.m21 +
                          p.z * camera->viewProjection.m31 + camera->viewProjection.m41;
                float y = p.x * camera->viewProjection.m12 + p.y * camera->viewProjection.m22 +
                          p.z * camera->viewProjection.m32 + camera->viewProjection.m42;
                const float w = p.x * camera->viewProjection.m14 + p.y * camera->viewProjection.m24 +
                                p.z * camera->viewProjection.m34 + camera->viewProjection.m44;
                // A point with w at or below zero is not in front of the camera, and dividing by
                // it would mirror the point onto the screen.
                if (w <= 0.0f)
                    continue;
                // Maps -1..1 to pixels: with a width of 800, x / w = 0 gives 400. The y axis is
                // turned over because rows count downwards.
                const float screenX = (x / w + 1.0f) * 0.5f * float(targetWidth);
                const float screenY = (1.0f - y / w) * 0.5f * float(targetHeight);
                if (screenX < 0.0f || screenX > float(targetWidth) || screenY < 0.0f || screenY > float(targetHeight))
                    continue;
            }
            bestScore = smallest;
            best = p;
        }
    return best;
}

void Workspace::Surface::focusFace(int side, int towardsPoint, const vec3d& point)
{
    focusedSide = side;
    focusTowardsPoint = towardsPoint;
    focusPoint = point;
    if (side == noSide)
        return;
    if (userCamera) {
        // Through mode 1 so that a new side starts a flight even while the side mode is on.
        userCamera->setMode(QVCamera::modeNormal, 0);
        userCamera->setMode(QVCamera::modeSide, 0);
        return;
    }
    if (!view)
        return;
    // No user camera yet: the scene camera takes the face camera's placement at once.
    const matrix3d& placement = getFaceCamera();
    Camera& c = view->camera;
    c.position = placement.getRow(4);
    const vec3d forward = placement.getRow(3);
    c.setOrientation(&forward, placement.getRow(2));
    c.update();
}

// The result is one static matrix, overwritten by the next call on whichever surface, so copy it
// to keep it. For the floor or no side it is the current camera's own placement, or a default
// matrix without a camera.
const matrix3d& Workspace::Surface::getFaceCamera() const
{
    static matrix3d result;
    if (focusedSide == 4 || focusedSide < 0 || focusedSide > 5) {
        result = matrix3d();
        if (camera) {
            result.setAxes(camera->right, camera->up, camera->forward, camera->position);
        }
        return result;
    }
    const plane3d plane = getFacePlane(focusedSide);
    // Adding to z tilts the view towards the floor: a normal of (1, 0, 0) becomes about (0.96, 0,
    // 0.29) after normalizing, some 17 degrees down.
    vec3d forward(plane.normal.x, plane.normal.y, plane.normal.z + 0.3f);
    forward.normalize();
    // The ceiling looks straight up, along the up vector of the walls: it takes the floor's up.
    const vec3d upVector = focusedSide == 5 ? vec3d(0.0f, 1.0f, 0.0f) : vec3d(0.0f, 0.0f, -1.0f);
    vec3d right;
    vec3d::cross(right, upVector, forward);
    // The tilted forward is not perpendicular to upVector, so the cross product is shorter than 1.
    // The second cross product then gives a true up for this view.
    right.normalize();
    vec3d up;
    vec3d::cross(up, forward, right);

    // The side's four corners.
    vec3d corners[8];
    innerBox.getCorners(corners);
    vec3d sideCorners[4];
    int n = 0;
    for (int i = 0; i < 8 && n < 4; ++i)
        if (fabsf(plane.distanceTo(corners[i])) < 0.001f)
            sideCorners[n++] = corners[i];

    const float fov = camera ? camera->fieldOfView : 60.0f;
    // fov is the full vertical angle in degrees, so pi / 360 yields half of it in radians: 60
    // gives a tangent of 0.577, and a 4:3 target widens tanH to 0.77.
    const float tanV = tanf(fov * 3.14159265f / 360.0f);
    const float ratio = targetWidth > 0 && targetHeight > 0 ? float(targetHeight) / float(targetWidth) : 0.75f;
    const float tanH = tanV / ratio;
    // Edge planes moved onto the corners farthest outside: x - tanH z <= X - tanH Z (right),
    // x + tanH z >= X + tanH Z (left), and the same in y for top and bottom.
    float a = lowest, b = 3.4028235e38f, c = lowest, d = 3.4028235e38f;
    for (int i = 0; i < n; ++i) {
        const float x = vec3d::dot(sideCorners[i], right);
        const float y = vec3d::dot(sideCorners[i], up);
        const float z = vec3d::dot(sideCorners[i], forward);
        a = fmaxf(a, x - tanH * z);
        b = fminf(b, x + tanH * z);
        c = fmaxf(c, y - tanV * z);
        d = fminf(d, y + tanV * z);
    }
    // The position solves x - tanH z = a and x + tanH z = b. With corners at x = -3 and 3, z = 10
    // and tanH 0.77, a is -4.7 and b is 4.7, so x is 0 and z about 6.1, or 3.9 before the wall.
    const float x = (a + b) * 0.5f;
    const float y = (c + d) * 0.5f;
    // The smaller z is the one farther back, so the side fits in both width and height.
    const float z = fminf((b - a) / (2.0f * tanH), (d - c) / (2.0f * tanV));
    vec3d position(right.x * x + up.x * y + forward.x * z, right.y * x + up.y * y + forward.y * z,
                   right.z * x + up.z * y + forward.z * z);
    if (focusTowardsPoint)
        position = vec3d(position.x * 0.4f + focusPoint.x * 0.6f, position.y * 0.4f + focusPoint.y * 0.6f,
                         position.z * 0.4f + focusPoint.z * 0.6f);
    result.setAxes(right, up, forward, position);
    return result;
}
