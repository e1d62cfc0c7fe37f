// The cube projection and face views, and the mirror's reflection matrix.
#include "render/EnvMap.h"
#include "render/Mirror.h"

#include <gtest/gtest.h>

namespace {

// Checks the matrices behind the cube faces and the mirror by sending known points through them,
// without a device. transformPoint multiplies a row vector by the matrix, with the translation in
// the fourth row, and does not divide by w, so it suits views and reflections but not projections.
// The projection test therefore works out depth from the matrix elements itself. expectNear
// compares each component within 1e-4.
vec3d transformPoint(const vec3d& p, const matrix3d& m)
{
    return vec3d(p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41, p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42,
                 p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + m.m43);
}

void expectNear(const vec3d& expected, const vec3d& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

} // namespace

// Direct3D's cube faces: the direction each face looks along, its up and its right vector.
TEST(EnvMapCube, FaceViewsFollowDirect3DFaceOrder)
{
    struct Case {
        vec3d forward, up, right;
    };
    // In each row the right vector is up cross forward, as left-handed axes require: for face 0,
    // (0, 1, 0) x (1, 0, 0) = (0, 0, -1). A new or changed row has to keep this relation.
    const Case cases[6] = {
        {vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, -1)},  {vec3d(-1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1)},
        {vec3d(0, 1, 0), vec3d(0, 0, -1), vec3d(1, 0, 0)},  {vec3d(0, -1, 0), vec3d(0, 0, 1), vec3d(1, 0, 0)},
        {vec3d(0, 0, 1), vec3d(0, 1, 0), vec3d(1, 0, 0)},   {vec3d(0, 0, -1), vec3d(0, 1, 0), vec3d(-1, 0, 0)},
    };
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const matrix3d& view = EnvMap::cubeFaceView(face);
        // A view matrix turns the face's own axes into the eye's axes: forward becomes +z, up
        // becomes +y and right becomes +x.
        expectNear(vec3d(0, 0, 1), transformPoint(cases[face].forward, view));
        expectNear(vec3d(0, 1, 0), transformPoint(cases[face].up, view));
        expectNear(vec3d(1, 0, 0), transformPoint(cases[face].right, view));
    }
}

TEST(EnvMapCube, FaceViewAtCentreMapsCentreToEye)
{
    const vec3d centre(3.0f, -2.0f, 7.5f);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // This has to be a copy: cubeFaceView returns a reference, and setViewPosition changes the
        // matrix it is called on.
        matrix3d view = EnvMap::cubeFaceView(face);
        view.setViewPosition(centre);
        expectNear(vec3d(0, 0, 0), transformPoint(centre, view));
        // One unit ahead of the face stays one unit ahead.
        vec3d ahead(centre.x + view.m13, centre.y + view.m23, centre.z + view.m33);
        // The third column of the view's rotation is the forward axis in world space, so adding it
        // to the centre gives a point one unit ahead.
        expectNear(vec3d(0, 0, 1), transformPoint(ahead, view));
    }
}

TEST(EnvMapCube, ProjectionCoversNinetyDegreesUpToFar3000)
{
    const matrix3d& p = EnvMap::cubeProjection();
    // The scale is the cotangent of half the angle, and 1 means 45 degrees to each side.
    EXPECT_NEAR(1.0f, p.m11, 1e-5f);
    EXPECT_NEAR(1.0f, p.m22, 1e-5f);
    // Depth 0 at the near plane and 1 at the far plane.
    EXPECT_NEAR(0.0f, (0.1f * p.m33 + p.m43) / 0.1f, 1e-4f);
    // With w equal to z, the depth after the divide is (z * m33 + m43) / z.
    EXPECT_NEAR(1.0f, (3000.0f * p.m33 + p.m43) / 3000.0f, 1e-4f);
}

TEST(MirrorPlane, ReflectionMirrorsPointsAcrossThePlane)
{
    struct Case {
        float distance;
        vec3d point, mirrored;
    };
    // For the normal (0, 1, 0) the mirrored height is 2 * distance - y: 2 * 2 - 3 = 1 in the
    // second case and 2 * -1 - 0.5 = -2.5 in the last.
    const Case cases[] = {
        {0.0f, vec3d(1, 3, 2), vec3d(1, -3, 2)},
        {2.0f, vec3d(1, 3, 2), vec3d(1, 1, 2)},
        {2.0f, vec3d(-4, 0, 5), vec3d(-4, 4, 5)},
        {-1.0f, vec3d(0, 0.5f, 0), vec3d(0, -2.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Mirror mirror(nullptr);
        plane3d plane;
        plane.setNormalDistance(vec3d(0, 1, 0), c.distance);
        mirror.setPlane(plane);
        EXPECT_FLOAT_EQ(c.distance, mirror.getPlane().distance);
        // The reflection plane carries the opposite sign of the distance that was set.
        EXPECT_FLOAT_EQ(-c.distance, mirror.getReflectionPlane().distance);
        expectNear(c.mirrored, transformPoint(c.point, mirror.getReflection()));
    }
}

TEST(MirrorPlane, SlantedPlaneKeepsItsOwnPointsAndSwapsSides)
{
    Mirror mirror(nullptr);
    plane3d plane;
    const float s = 0.70710678f;
    // s is the square root of one half, so (s, s, 0) has length 1 and the point (s, s, 3) lies on
    // the plane: s * s + s * s = 1.
    plane.setNormalDistance(vec3d(s, s, 0), 1.0f);
    mirror.setPlane(plane);
    const vec3d onPlane(s, s, 3.0f);
    expectNear(onPlane, transformPoint(onPlane, mirror.getReflection()));
    // One unit in front comes out one unit behind.
    const vec3d inFront(2 * s, 2 * s, 0.0f);
    // (2s, 2s, 0) measures 2 along the normal, one more than the plane's distance of 1, so its
    // mirror image measures 0, which is the origin.
    expectNear(vec3d(0, 0, 0), transformPoint(inFront, mirror.getReflection()));
}
