// The sticky note's close-up: a double click flies the camera to mode 3 framed by the note's
// view, the next one returns to the remembered mode (a side view when it started there); in the
// close-up a press does not grab the note; a deleted note gives the camera back.
#include "CameraFixture.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/StickyNote.h"
#include "workspace/GrabEntity.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

namespace {

struct CameraHost : DeskHost
{
    QVCamera* camera() override { return held; }
    void setCursor(int kind) override { cursor = kind; }
    bool controlDown() override { return false; }
    bool shiftDown() override { return false; }
    void selectOnly(Decoration* object) override { selectedAlone = object; }
    QVCamera* held = nullptr;
    int cursor = 0;
    Decoration* selectedAlone = nullptr;
};

class NoteCloseUp : public CameraLayer
{
protected:
    void SetUp() override
    {
        CameraLayer::SetUp();
        host.held = &makeCamera();
        DeskHost::instance = &host;
        QVCamera::modeTargets[QVCamera::modeStickyNote] = StickyNote::closeUpView;
    }
    void TearDown() override
    {
        GrabEntity::state.held = nullptr;
        while (!Decoration::list.empty())
            delete Decoration::list.back();
        StickyNote::freeSharedResources();
        DeskHost::instance = nullptr;
        StickyNote::closeUpNote = nullptr;
        QVCamera::modeTargets[QVCamera::modeStickyNote] = nullptr;
        CameraLayer::TearDown();
    }
    StickyNote* note(const wchar_t* name)
    {
        return new StickyNote(&physics.scene, 2, StickyNote::newColour, String(name));
    }
    // A pick of the code straight down onto the note's middle.
    void pick(StickyNote& target, int code)
    {
        static vec3d start, end;
        start = vec3d(target.worldMatrix.m41, target.worldMatrix.m42, target.worldMatrix.m43 - 3.0f);
        end = vec3d(start.x, start.y, start.z + 100.0f);
        EntityManager::PickEvent event{&start, &end, 3.0f, nullptr, code};
        target.onPick(nullptr, event);
    }

    PhysicsScene physics{64, 8};
    CameraHost host;
};

TEST_F(NoteCloseUp, ADoubleClickTogglesTheCloseUpFramedByTheNote)
{
    StickyNote* pad = note(L"Pad");
    QVCamera& c = *host.held;
    pick(*pad, 2);
    EXPECT_EQ(QVCamera::modeStickyNote, c.getMode());
    EXPECT_EQ(pad, StickyNote::closeUpNote);
    EXPECT_TRUE(pad->isCloseUp());
    // The flight aims at the note's framing view, which looks at the pad from in front.
    const matrix3d target = c.getModeMatrix();
    const matrix3d& framing = pad->getViewMatrix();
    EXPECT_FLOAT_EQ(framing.m41, target.m41);
    EXPECT_FLOAT_EQ(framing.m42, target.m42);
    EXPECT_FLOAT_EQ(framing.m43, target.m43);
    EXPECT_FLOAT_EQ(framing.m33, target.m33);
    const vec3d toPad(pad->worldMatrix.m41 - target.m41, pad->worldMatrix.m42 - target.m42,
                      pad->worldMatrix.m43 - target.m43);
    EXPECT_GT(vec3d::dot(toPad, vec3d(target.m31, target.m32, target.m33)), 0.5f);
    // In the close-up a press grabs nothing and the hover shows the arrow.
    host.cursor = 0;
    pick(*pad, 0);
    EXPECT_EQ(nullptr, GrabEntity::heldObject());
    EXPECT_EQ(1, host.cursor);
    host.cursor = 0;
    pick(*pad, 3);
    EXPECT_EQ(1, host.cursor);
    // The second double click returns to the normal view; then a press grabs the note.
    pick(*pad, 2);
    EXPECT_EQ(QVCamera::modeNormal, c.getMode());
    EXPECT_FALSE(pad->isCloseUp());
    pick(*pad, 0);
    EXPECT_EQ(pad, GrabEntity::heldObject());
    pad->releaseGrab();
}

TEST_F(NoteCloseUp, TheCloseUpReturnsToTheModeItStartedFrom)
{
    // A side view is kept as the return; any other start returns to the normal view.
    struct Case
    {
        int from;
        int back;
    };
    const Case cases[] = {{QVCamera::modeNormal, QVCamera::modeNormal},
                          {QVCamera::modeSide, QVCamera::modeSide},
                          {QVCamera::modeBoard, QVCamera::modeNormal}};
    StickyNote* pad = note(L"Pad");
    QVCamera& c = *host.held;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        c.setMode(k.from, 0);
        pick(*pad, 2);
        ASSERT_EQ(QVCamera::modeStickyNote, c.getMode());
        pick(*pad, 2);
        EXPECT_EQ(k.back, c.getMode());
        c.setMode(QVCamera::modeNormal, 0);
    }
}

TEST_F(NoteCloseUp, ADoubleClickOnAnotherNoteMovesTheCloseUpToIt)
{
    StickyNote* first = note(L"First");
    StickyNote* second = note(L"Second");
    pick(*first, 2);
    pick(*second, 2);
    EXPECT_EQ(QVCamera::modeStickyNote, host.held->getMode());
    EXPECT_EQ(second, StickyNote::closeUpNote);
    EXPECT_FALSE(first->isCloseUp());
    EXPECT_TRUE(second->isCloseUp());
}

TEST_F(NoteCloseUp, ADeletedNoteGivesTheCameraBackAndIsNoLongerFramed)
{
    StickyNote* shown = note(L"Shown");
    StickyNote* other = note(L"Other");
    QVCamera& c = *host.held;
    c.setMode(QVCamera::modeSide, 0);
    pick(*shown, 2);
    ASSERT_EQ(QVCamera::modeStickyNote, c.getMode());
    // Deleting a note the camera does not show still returns it to the remembered side view.
    delete other;
    EXPECT_EQ(QVCamera::modeSide, c.getMode());
    EXPECT_EQ(shown, StickyNote::closeUpNote);
    // A close-up whose note is gone aims at nothing.
    pick(*shown, 2);
    ASSERT_EQ(QVCamera::modeStickyNote, c.getMode());
    delete shown;
    EXPECT_EQ(nullptr, StickyNote::closeUpNote);
    EXPECT_EQ(QVCamera::modeSide, c.getMode());
    c.setMode(QVCamera::modeStickyNote, 0);
    matrix3d none;
    EXPECT_FALSE(StickyNote::closeUpView(none));
    const matrix3d target = c.getModeMatrix();
    EXPECT_FLOAT_EQ(1.0f, target.m11);
    EXPECT_FLOAT_EQ(0.0f, target.m41);
    EXPECT_FLOAT_EQ(0.0f, target.m43);
}

} // namespace
