// The kinds' geometry: the tray's fill level and plane, the accumulation's area, the icon
// projection's decal and projector, the caption's place and fade.
#include "core/FileArray.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/Accumulation.h"
#include "functions/Definitions.h"
#include "functions/FilenameLabel.h"
#include "functions/IconProjection.h"
#include "functions/Label.h"
#include "functions/TranslateBox.h"
#include "functions/URL.h"
#include "functions/Tray.h"

#include <gtest/gtest.h>

#include <math.h>

namespace
{
    typedef DecoManager::Functions F;

    // A package with one mesh, a box of the given size around centre, as a package file
    // gives it.
    struct BoxPackage {
        DecoManager::Package package{String()};
        explicit BoxPackage(const vec3d& size, const vec3d& centre = vec3d())
        {
            DecoManager::Mesh made(&package, String(L"Box"));
            matrix3d placement;
            placement.setIdentity();
            placement.m41 = centre.x;
            placement.m42 = centre.y;
            placement.m43 = centre.z;
            made.addBox(placement, size, false, vec3d());
            made.updateBounds();
            FileArray record(4096);
            EXPECT_TRUE(made.write(record));
            record.seek(0, SeekStart);
            auto* mesh = new DecoManager::Mesh(&package, String());
            EXPECT_TRUE(mesh->read(record));
            package.getMeshes().append(mesh);
        }
    };
}

TEST(Tray, FillLevelCountsStepsInSinglePrecision)
{
    struct Case {
        int icons;
        int32_t subdivision;
        float level;
    } cases[] = {
        {0, 10, 0.0f}, {1, 10, 0.1f}, {3, 10, 0.3f}, {7, 10, 0.7f}, {10, 10, 1.0f}, {14, 10, 1.0f},
        {1, 3, 0.3f},  {4, 3, 0.6f},  {7, 3, 1.0f},  {1, 4, 0.2f},  {3, 4, 0.5f},   {6, 4, 0.7f},
        {8, 4, 1.0f},  {1, 20, 0.1f}, {2, 20, 0.2f}, {3, 20, 0.3f}, {20, 100, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.level, F::Tray::fillLevel(c.icons, c.subdivision)) << c.icons << " at " << c.subdivision;
}

TEST(Tray, FillPlaneKeepsThePartBelowTheLevel)
{
    class F::Tray tray(nullptr);
    matrix3d world;
    world.setIdentity();
    vec3d a(-1.0f, 0.0f, -1.0f), b(1.0f, 2.0f, 1.0f);
    struct Case {
        int32_t axis;
        int32_t invert;
        float level;
        vec3d kept;
        vec3d cut;
    } cases[] = {
        {1, 0, 0.5f, vec3d(0, 0.9f, 0), vec3d(0, 1.1f, 0)},
        {1, 0, 0.0f, vec3d(0, -0.1f, 0), vec3d(0, 0.1f, 0)},
        {1, 1, 0.25f, vec3d(0, 1.6f, 0), vec3d(0, 1.4f, 0)},
        {0, 0, 0.75f, vec3d(0.4f, 5, 5), vec3d(0.6f, 0, 0)},
        {2, 1, 0.5f, vec3d(0, 0, 0.1f), vec3d(0, 0, -0.1f)},
    };
    for (const Case& c : cases) {
        tray.slots[1].axis = c.axis;
        tray.slots[1].invert = c.invert;
        plane3d plane = tray.computeFillPlane(a, b, world, 1, c.level);
        // The device keeps n . x >= distance (Device::pushClipPlane).
        EXPECT_GT(vec3d::dot(plane.normal, c.kept) - plane.distance, 0.0f) << c.axis << c.invert << c.level;
        EXPECT_LT(vec3d::dot(plane.normal, c.cut) - plane.distance, 0.0f) << c.axis << c.invert << c.level;
    }
}

TEST(Accumulation, AreaCoversThePackageAndFollowsItsScale)
{
    BoxPackage box(vec3d(1.2f, 0.6f, 0.3f), vec3d(0.5f, 0.0f, 0.0f));
    class F::Accumulation area(&box.package.getFunctions());
    class F::TranslateBox translate(&box.package.getFunctions());
    EXPECT_FLOAT_EQ(0.5f, area.position.x);
    // Half size 0.3 along each scaled axis: the package's half sizes.
    vec3d corner;
    for (const OrientedBox* fresh : {&area.areaBox, &translate.areaBox}) {
        fresh->getCorner(corner, 0);
        EXPECT_NEAR(1.1f, corner.x, 1e-5f);
        EXPECT_NEAR(0.3f, corner.y, 1e-5f);
        EXPECT_NEAR(0.15f, corner.z, 1e-5f);
    }
    // One axis scaled in the editor changes that axis only.
    area.setEditorInstance(nullptr);
    area.setSizeY(2.0f);
    area.updateAreaBox();
    area.areaBox.getCorner(corner, 0);
    EXPECT_NEAR(1.1f, corner.x, 1e-5f);
    EXPECT_NEAR(0.6f, corner.y, 1e-5f);
}

TEST(IconProjection, DecalIsTheSurfaceInsideTheSquareJustOffIt)
{
    // A card 1 x 1 x 0.2; the square's half size is 0.3 x 0.5 = 0.15 around the origin.
    BoxPackage card(vec3d(1.0f, 1.0f, 0.2f));
    class F::IconProjection projection(&card.package.getFunctions());
    projection.scale = vec3d(0.5f, 0.5f, 0.5f);
    projection.updateMatrix();
    projection.buildMesh();
    auto& decal = projection.decal;
    ASSERT_GT(decal.indexCount(), 0);
    // Only the two large faces pass the square (each triangle of them straddles it and stays
    // whole); the four sides lie beyond it.
    float lowest = 1, highest = -1;
    for (int i = 0; i < decal.indexCount(); ++i) {
        const float* p = decal.getVertex(*decal.getIndex(i))->position;
        const float* n = decal.getVertex(*decal.getIndex(i))->normal;
        EXPECT_NEAR(1.0f, fabsf(n[2]), 1e-5f);
        // Front faces moved 0.002 towards the projection, back faces away from it.
        EXPECT_NEAR(n[2] > 0 ? 0.102f : -0.102f, p[2], 1e-5f);
        lowest = fminf(lowest, p[0]);
        highest = fmaxf(highest, p[0]);
    }
    EXPECT_EQ(12, decal.indexCount());
    EXPECT_FLOAT_EQ(-0.5f, lowest);
    EXPECT_FLOAT_EQ(0.5f, highest);
}

TEST(IconProjection, FrameWhereTheModelHasNoSurfaceGivesAnEmptyDecal)
{
    BoxPackage card(vec3d(1.0f, 1.0f, 0.2f));
    class F::IconProjection projection(&card.package.getFunctions());
    projection.position = vec3d(5.0f, 0.0f, 0.0f);
    projection.updateMatrix();
    projection.buildMesh();
    EXPECT_EQ(0, projection.decal.indexCount());
}

TEST(IconProjection, ProjectorLooksAtTheFaceTheCameraSees)
{
    class F::IconProjection projection(nullptr);
    projection.position = vec3d(0.0f, 0.5f, 0.0f);
    projection.updateMatrix();
    matrix3d world;
    world.setIdentity();
    world.m41 = 10.0f;
    struct Case {
        float cameraZ;
        float rightX;
        float directionZ;
        float positionZ;
    } cases[] = {{-5.0f, 1.0f, 1.0f, -0.6f}, {5.0f, -1.0f, -1.0f, 0.6f}};
    for (const Case& c : cases) {
        matrix3d frame;
        projection.getProjectorFrame(frame, world, vec3d(10.0f, 0.0f, c.cameraZ));
        EXPECT_FLOAT_EQ(c.rightX, frame.m11) << c.cameraZ;
        EXPECT_FLOAT_EQ(1.0f, frame.m22) << c.cameraZ;
        EXPECT_FLOAT_EQ(c.directionZ, frame.m33) << c.cameraZ;
        EXPECT_FLOAT_EQ(10.0f, frame.m41) << c.cameraZ;
        EXPECT_FLOAT_EQ(0.5f, frame.m42) << c.cameraZ;
        EXPECT_FLOAT_EQ(c.positionZ, frame.m43) << c.cameraZ;
    }
}

TEST(FilenameLabel, CaptionHangsBelowTheObjectAlongItsUpAxis)
{
    // An object scaled by 2: its up row is twice as long, and the drop is divided by it.
    matrix3d world;
    world.setIdentity();
    world.m11 = world.m22 = world.m33 = 2.0f;
    world.m41 = 1.0f;
    world.m42 = 2.0f;
    world.m43 = 3.0f;
    vec3d anchor = F::FilenameLabel::captionAnchor(world, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(1.0f, anchor.x);
    EXPECT_FLOAT_EQ(2.0f - 0.525f, anchor.y);
    EXPECT_FLOAT_EQ(3.0f, anchor.z);
}

TEST(FilenameLabel, CaptionFadesWithTheCursorsDistance)
{
    struct Case {
        float radius;
        float distance;
        uint8_t maxAlpha;
        uint8_t alpha;
    } cases[] = {
        {250, 0, 255, 255}, {250, 80, 200, 200}, {250, 250, 255, 0}, {250, 400, 255, 0},
        // Full within a third of the radius; halfway through the fade the half is truncated.
        {300, 100, 255, 255}, {300, 200, 255, 127}, {0, 0, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.alpha, F::FilenameLabel::fadeAlpha(c.radius, c.distance, c.maxAlpha)) << c.radius << " " << c.distance;
}
