// Camera matrices, frustums and transitions.
#include "core/Camera.h"

#include "core/Resolution.h"
#include "core/Scalar.h"
#include "core/Timer.h"

#include <cmath>

namespace {

vec3d blend(const vec3d& a, float wa, const vec3d& b, float wb)
{
    return vec3d(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

// extra is added along the world axes, offsets along rows 1 to 3 of t. With unit axes, row 4 =
// (10, 0, 0), no extra and offsets (0, 2, -5) the goal is (10, 2, -5).
vec3d goalOf(const vec3d& offsets, const matrix3d& t, const vec3d& extra)
{
    vec3d goal = t.getRow(4);
    goal.addAssign(extra);
    vec3d offset;
    goal.addAssign(vec3d::scaled(offset, t.getRow(1), offsets.x));
    goal.addAssign(vec3d::scaled(offset, t.getRow(2), offsets.y));
    goal.addAssign(vec3d::scaled(offset, t.getRow(3), offsets.z));
    return goal;
}

}

Camera::Camera()
    : viewDistance(1800.0f), viewDistanceSquared(3240000.0f), angleY(0.0f), angleX(0.0f), angleZ(0.0f),
      fieldOfView(70.0f), nearPlane(0.5f), fogEnabled(0), fogStart(0.0f), fogEnd(1800.0f), fogColor(0xFF7F7F7Fu),
      forward(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f), transitionProgress(1.0f)
{
    // updateProjection rewrites only m11, m22, m33 and m43 of both projections; the other elements
    // keep the values given here.
    projection.set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    farFreeProjection = projection;
}

void Camera::setOrientation(const vec3d* direction, const vec3d& upVector)
{
    if (!direction) {
        view.setRotation3x3Degrees(angleY, angleX, angleZ);
        return;
    }
    // Up is rebuilt from the right axis, so upVector need not be perpendicular to the direction,
    // only not parallel to it. The direction is stored unscaled and has to be of unit length.
    vec3d r, u;
    vec3d::cross(r, upVector, *direction).normalize();
    vec3d::cross(u, *direction, r).normalize();
    view.m11 = r.x; view.m21 = r.y; view.m31 = r.z;
    view.m12 = u.x; view.m22 = u.y; view.m32 = u.z;
    view.m13 = direction->x; view.m23 = direction->y; view.m33 = direction->z;
}

void Camera::updateProjection(const Resolution& resolution)
{
    float h = fieldOfView * kHalfDegreesToRadians;
    float c = std::cos(h) / std::sin(h);
    float farPlane = viewDistance * 1.09f + viewDistance;
    // Depth z becomes (z - nearPlane) * q / z: 0 at the near plane and 1 at the far plane, which
    // is 3762 for a view distance of 1800.
    float q = farPlane / (farPlane - nearPlane);
    float m11 = c * static_cast<float>(resolution.height) / static_cast<float>(resolution.width);

    projection.m11 = m11;
    projection.m22 = c;
    projection.m33 = q;
    projection.m43 = -nearPlane * q;
    farFreeProjection.m11 = m11;
    farFreeProjection.m22 = c;
    farFreeProjection.m33 = 1.0f;
    farFreeProjection.m43 = -nearPlane * q;

    viewProjection.multiply(view, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, worldFrustum);
}

void Camera::copyAxesFromView()
{
    forward.set(view.m13, view.m23, view.m33);
    up.set(view.m12, view.m22, view.m32);
    right.set(view.m11, view.m21, view.m31);
}

void Camera::update()
{
    copyAxesFromView();
    // The local frustum needs the bare rotation, so the translation is zeroed for the first
    // product. setViewPosition then restores it for the second, whose result stays in
    // viewProjection.
    view.m41 = view.m42 = view.m43 = 0.0f;
    viewProjection.multiply(view, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, localFrustum);
    view.setViewPosition(position);
    viewProjection.multiply(view, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, worldFrustum);
}

void Camera::beginTransition(const vec3d&, const matrix3d&, const vec3d& pivot, const vec3d&)
{
    // forward and up date from the last copyAxesFromView(), normally through update(); an
    // orientation set since then is not part of the start pose.
    vec3d::minus(transitionStartOffset, position, pivot);
    transitionStartForward = forward;
    transitionStartUp = up;
    transitionProgress = 0.0f;
}

bool Camera::updateTransition(const vec3d& offsets, const matrix3d& target, const vec3d& pivot, const vec3d& extra,
                              float speed)
{
    vec3d goal = goalOf(offsets, target, extra);
    // With progress 1 but a goal that has moved, g below is 1 and the camera goes straight to the
    // new goal.
    if (transitionProgress == 1.0f && position.x == goal.x && position.y == goal.y && position.z == goal.z)
        return false;

    // Cosine ease of the progress before this frame's step: 0 at 0, 1 at 1.
    float g = (1.0f - std::sin((transitionProgress + 0.5f) * 3.1415927f)) / 2.0f;
    // The step counts from the next call on. With steps of 0.5 and a fixed goal, g is 0, 0.5 and 1
    // on three calls, and the fourth returns false.
    transitionProgress += Timer::frameFactor.load() * speed;
    // Forty steps of 0.025 add up to a hair below 1 in single precision: that is the end.
    if (transitionProgress > 1.0f - 1e-5f)
        transitionProgress = 1.0f;

    vec3d start;
    vec3d::plus(start, transitionStartOffset, pivot);
    position = blend(start, 1.0f - g, goal, g);
    forward = blend(transitionStartForward, 1.0f - g, target.getRow(3), g);
    up = blend(transitionStartUp, 1.0f - g, target.getRow(2), g);
    // A blend of two different unit vectors is shorter than 1, and setOrientation does not rescale
    // the direction.
    forward.normalize();
    setOrientation(&forward, up);
    update();
    return true;
}
