// Icons taken in while the program runs pile up at the taken-in point and come to rest: the
// room's own walls, the program's gravity and the icons' own bodies, stepped as the program's
// frames step them. A thrown icon still flies and slides before it rests.
#include "workspace/Icon.h"
#include "workspace/TakenInPoint.h"
#include "workspace/Workspace.h"

#include "PhysicsScene.h"
#include "ShellTestFiles.h"
#include "scene/PhysicsKit.h"

#include <gtest/gtest.h>

#include <math.h>
#include <ole2.h>
#include <string.h>
#include <wchar.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct PileHost : Workspace::Host
{
    void systemIcons(int32_t out[8]) override
    {
        for (int i = 0; i < 8; ++i)
            out[i] = 0;
    }
    bool rereadSystemIcons() override { return false; }
    bool takeTheme(const String&) override { return false; }
    String themesFolder() override { return String(L""); }
    bool throwsIntoFolders() override { return true; }
    void setCursor(int) override {}
    void wakeLoop() override {}
    bool loopIsActive() override { return false; }
};

float length(const vec3d& v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

// One frame of the program: 1/35 s, advanced three times as fast in three sub-steps.
const float frame = 1.0f / 35.0f;

class IconPile : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override
    {
        workspace.reset(new Workspace);
        workspace->host = &host;
        workspace->setScene(&physics.scene);
        physics.scene.physics = &physics.manager;
        // The program's gravity: z points down, the floor is the room's largest z.
        physics.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
        workspace->startPlacement();
        workspace->surface.createFor(&physics.manager, 1920, 1080);
        TakenInPoint& point = TakenInPoint::instance();
        point.setRoomBox(workspace->surface.getInnerBox());
        point.setCellSize(1.0f, 1.0f);
        point.setPoint(70, 65);
        point.restartStack();
        floor = workspace->surface.getInnerBox().max.z;
    }

    void TearDown() override
    {
        workspace->clearIcons();
        workspace->surface.release();
        workspace->stopPlacement();
        workspace->setScene(nullptr);
        workspace.reset();
        for (const std::wstring& file : files)
            DeleteFileW(file.c_str());
    }

    // count new files, each an icon stacked above the taken-in point as the program stacks
    // the files it takes in; the icons with a body.
    std::vector<QVEntity*> takeIn(int count)
    {
        const std::wstring desktop = desktopPath();
        for (int i = 0; i < count; ++i) {
            files.push_back(desktop + L"\\pile " + std::to_wstring(i) + L".txt");
            writeFile(files.back(), "x");
        }
        srand(7);
        workspace->refresh(false, 2);
        // Only this test's files: the desktop may hold others.
        std::vector<QVEntity*> icons;
        for (QVEntity* object : workspace->getIcons())
            if (object->isIcon() && object->physics && object->physics->getKitBody() &&
                wcsstr(static_cast<Icon*>(object)->path.getText(), L"\\pile "))
                icons.push_back(object);
        return icons;
    }

    static int awake(const std::vector<QVEntity*>& icons)
    {
        int count = 0;
        for (QVEntity* icon : icons)
            count += icon->physics->getKitBody()->isSleeping() ? 0 : 1;
        return count;
    }

    // Frames until every icon sleeps, at most limit; -1 when some are still awake.
    int framesToSleep(const std::vector<QVEntity*>& icons, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            physics.manager.stepBy(frame);
            if (awake(icons) == 0)
                return i;
        }
        return -1;
    }

    PileHost host;
    PhysicsScene physics;
    std::unique_ptr<Workspace> workspace;
    std::vector<std::wstring> files;
    float floor = 0.0f;
};

TEST_F(IconPile, FortyIconsTakenInAtThePointComeToRestAndStayThere)
{
    const std::vector<QVEntity*> icons = takeIn(40);
    ASSERT_EQ(40u, icons.size());
    const vec3d point = TakenInPoint::instance().point;
    const matrix3d& lowest = icons[0]->worldMatrix;
    ASSERT_NEAR(point.x, lowest.m41, 0.5f);
    ASSERT_NEAR(point.y, lowest.m42, 0.5f);

    // The pile falls, spreads and sleeps within 30 s of frames.
    const int frames = framesToSleep(icons, 35 * 30);
    ASSERT_GT(frames, 0) << awake(icons) << " of " << icons.size() << " icons still awake after 30 s";
    EXPECT_GE(frames, 35) << "asleep before the pile could fall";

    // Resting for the scene as well, on the floor or on one another, never sunk into it; and
    // nothing moves any more.
    std::vector<matrix3d> places;
    physics.manager.stepBy(frame);
    for (QVEntity* icon : icons) {
        EXPECT_TRUE(icon->isResting());
        EXPECT_LE(icon->worldBox.max.z, floor + 0.01f);
        EXPECT_GT(icon->worldBox.max.z, floor - 1.0f) << "not on the pile";
        places.push_back(icon->worldMatrix);
    }
    physics.manager.stepBy(frame);
    for (int i = 0; i < 35 * 5; ++i)
        physics.manager.stepBy(frame);
    for (size_t i = 0; i < icons.size(); ++i)
        EXPECT_EQ(0, memcmp(&places[i], &icons[i]->worldMatrix, sizeof(matrix3d))) << i;
}

// Thrown up and across the room, an icon flies, lands and slides on at speed for a while
// before it sleeps: no early freeze.
TEST_F(IconPile, AThrownIconFliesAndSlidesBeforeItSleeps)
{
    const std::vector<QVEntity*> icons = takeIn(1);
    ASSERT_EQ(1u, icons.size());
    QVEntity& icon = *icons[0];
    ASSERT_GT(framesToSleep(icons, 35 * 10), 0) << "the dropped icon never slept";
    const vec3d start = icon.physics->getKitBody()->getPos();

    icon.physics->setVelocity(vec3d(-5.0f, 0.0f, -3.0f));
    float highest = start.z, fastestLate = 0.0f;
    for (int frames = 0; frames < 35 * 10 && !icon.physics->getKitBody()->isSleeping(); ++frames) {
        physics.manager.stepBy(frame);
        const vec3d at = icon.physics->getKitBody()->getPos();
        highest = fminf(highest, at.z);
        if (frames >= 5 && frames < 10)
            fastestLate = fmaxf(fastestLate, length(icon.physics->getVelocity()));
    }
    const vec3d end = icon.physics->getKitBody()->getPos();
    EXPECT_GT(start.z - highest, 0.3f) << "it never left the floor";
    EXPECT_GT(fastestLate, 1.0f) << "slow already in its first frames";
    EXPECT_GT(start.x - end.x, 2.0f) << "it stopped short";
    EXPECT_TRUE(icon.physics->getKitBody()->isSleeping()) << "still awake 10 s after the throw";
    EXPECT_NEAR(floor, icon.worldBox.max.z, 0.01f);
}

} // namespace
