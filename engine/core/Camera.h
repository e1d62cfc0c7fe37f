// The camera of a render view: position and view distance, orientation, projection, fog, the
// view matrices, the camera axes, two frustums and a smooth transition towards a pose.
#pragma once

#include "core/Matrix.h"
#include "core/ViewFrustrum.h"

#include <cstdint>

struct Resolution;

class Camera {
public:
    // Eye point, view distance (the far plane lies at 2.09 times it) and its square.
    vec3d position;
    float viewDistance;
    float viewDistanceSquared;
    // Orientation in degrees used when no direction is given: setRotation3x3Degrees(angleY, angleX, angleZ).
    float angleY, angleX, angleZ;
    // Vertical field of view in degrees.
    float fieldOfView;
    float nearPlane;
    int fogEnabled;
    float fogStart, fogEnd;
    // Colour bytes B, G, R, A in memory (0xAARRGGBB).
    uint32_t fogColor;
    // Frustum of the orientation at the origin, and in world space.
    ViewFrustrum localFrustum;
    ViewFrustrum worldFrustum;
    matrix3d projection;
    // The projection with m33 = 1.
    matrix3d farFreeProjection;
    // World to camera.
    matrix3d view;
    // view times projection.
    matrix3d viewProjection;
    // Camera axes in world space (columns 3, 2 and 1 of the view matrix).
    vec3d forward, up, right;
    // Transition start: position minus pivot, forward and up.
    vec3d transitionStartOffset;
    vec3d transitionStartForward, transitionStartUp;
    // 0..1; a transition runs while it lies strictly between 0 and 1.
    float transitionProgress;

    Camera();

    // The view matrix's 3x3 part: columns right, up and direction from a direction and an up
    // vector, or from the three angles when direction is null. The translation row is kept.
    void setOrientation(const vec3d* direction, const vec3d& upVector);
    // Projections for a view size, then the view-projection and the world frustum.
    void updateProjection(const Resolution& resolution);
    // After a move: axes, local frustum, view translation, view-projection and world frustum.
    void update();
    // forward, up and right from the view matrix.
    void copyAxesFromView();

    // A pose relative to a target matrix T: T row 4 + extra + offsets along T's axes.
    // Remembers the start pose and sets the progress to 0.
    void beginTransition(const vec3d& offsets, const matrix3d& target, const vec3d& pivot, const vec3d& extra);
    // One frame of the transition, advancing by the published animation time factor times speed.
    // False when it is over and the camera is exactly at the goal; the start position follows the
    // pivot.
    bool updateTransition(const vec3d& offsets, const matrix3d& target, const vec3d& pivot, const vec3d& extra,
                          float speed);
};
