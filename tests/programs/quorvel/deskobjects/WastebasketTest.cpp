// The wastebasket: the drop test in a headless physics room, the return into the room, its
// scale limits, the style and layout values, and the fill from a scripted and from Wine's own
// recycle bin with the emptied sound.
#include "deskobjects/Wastebasket.h"

#include "deskobjects/Decoration.h"
#include "deskobjects/DeskObjectsLayout.h"
#include "workspace/TutorialHooks.h"
#include "workspace/Workspace.h"

#include "DeviceWindow.h"
#include "FakeDirectSound.h"
#include "PhysicsScene.h"
#include "ScenarioSession.h"
#include "core/FileArray.h"
#include "platform/AudioDevice.h"
#include "platform/Sound2D.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "render/SwapChain.h"
#include "core/Timer.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/ShellServices.h"

#include <gtest/gtest.h>

#include <mmsystem.h>
#include <shellapi.h>

#include <math.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Z grows downwards in this room: gravity is positive along Z and the floor is the room's largest
// Z. "Above" therefore means a smaller Z, and the top of the basket is worldBox.min.z.
const float floorZ = 5.0f;
const wchar_t* const testKeyPath = L"Software\\QuorvelWastebasketTest";

// A flat box that can take the part of an icon (kind 1) or of a desk object (kind 3). It carries
// only what the drop test needs: a shape, a kind and a selected flag.
class Piece : public QVEntity
{
public:
    Piece(EntityManager* scene, int kind) : QVEntity(scene, kind)
    {
        mainPiece = collision.addGeometry(this, nullptr)->element;
        mainPiece->setBox(vec3d(), vec3d(), vec3d(0.5f, 0.5f, 0.1f));
    }
    void attach() override {}
    void detach() override {}
    QVEntity* setSelected(bool on) override
    {
        selected = on;
        return this;
    }
    bool isSelected() const override { return selected; }
    bool selected = false;
};

// Stands in for the workspace and counts what the basket asks of it. The tests set shown to play a
// visible or hidden recycle-bin icon.
struct FakeHost : Wastebasket::Host
{
    bool recycleBinShown() override { return shown; }
    void dropIntoWastebasket() override { ++drops; }
    void pressed(Wastebasket*, bool shift) override { presses.push_back(shift); }
    void setCursor(int kind) override { cursor = kind; }
    void showMenu(Wastebasket*) override
    {
        ++menus;
        // The probe runs while the basket believes its menu is open, so a test can look at the
        // state in the middle of the call.
        if (menuProbe)
            menuProbe();
    }
    std::function<void()> menuProbe;
    void drawRoom() override { ++rooms; }
    int rooms = 0;
    bool shown = true;
    int drops = 0;
    std::vector<bool> presses;
    int cursor = 0;
    int menus = 0;
};

// Shift held or not for GetKeyState on this thread.
void holdShift(bool down)
{
    // The whole key table is read first, so that writing it back changes nothing but Shift. 0x80
    // is the bit that marks a key as down.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Counts the calls of the basket's sound function, which SetUp points at countSound. playedFiles
// below belongs to the layer beneath it and is filled by recordPlayer.
int soundsPlayed = 0;
std::vector<std::wstring> playedFiles;

void countSound(const wchar_t*)
{
    ++soundsPlayed;
}

BOOL WINAPI recordPlayer(LPCWSTR sound, UINT)
{
    // A null name is stored as an empty string, so even a call without a file leaves an entry to
    // count.
    playedFiles.push_back(sound ? sound : L"");
    return TRUE;
}

class WastebasketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A run that broke off may have left its key behind, and a stored style or place from it
        // would change the defaults that the tests expect.
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        scene.scene.physics = &scene.manager;
        scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
        const float e = 40.0f;
        // The floor reaches 40 units to each side while the room box ends at 10, so a body pushed
        // out of the room still has ground under it.
        PhysicsScene::addQuad(vec3d(-e, -e, floorZ), vec3d(-e, e, floorZ), vec3d(e, e, floorZ), vec3d(e, -e, floorZ));
        QVEntity::roomBox.min = vec3d(-10.0f, -10.0f, -5.0f);
        QVEntity::roomBox.max = vec3d(10.0f, 10.0f, floorZ);
        // The grab state is static and outlives a test, so a basket left held by one test would
        // still count as held in the next.
        GrabEntity::state = GrabEntity::State();
        Timer::frameFactor.store(1.0f);
        soundsPlayed = 0;
        savedPlay = RecycleBinQuery::playSound;
        RecycleBinQuery::playSound = countSound;
    }
    void TearDown() override
    {
        // The pieces and the basket have bodies in the physics manager, so they go before the
        // scene loses its pointer to it. The registry key is closed after the basket that uses it
        // is gone.
        pieces.clear();
        basket.reset();
        RecycleBinQuery::playSound = savedPlay;
        scene.scene.physics = nullptr;
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    }
    Wastebasket& makeBasket()
    {
        // reset() constructs the new basket before it destroys the old one, so when a test calls
        // this again both exist for a moment. References from an earlier call are dead afterwards.
        basket.reset(new Wastebasket(&scene.scene, &host, key));
        basket->readStyle();
        // Only X and Y are chosen here. build() gets the floor height and stands the basket on it.
        matrix3d m;
        m.m41 = 1.0f;
        m.m42 = 2.0f;
        basket->worldMatrix = m;
        basket->build(floorZ);
        return *basket;
    }
    Piece& drop(int kind, bool selected, const vec3d& at)
    {
        // The vector holds pointers, so the returned reference stays valid when more pieces are
        // added, until pieces is cleared.
        pieces.emplace_back(new Piece(&scene.scene, kind));
        Piece& piece = *pieces.back();
        piece.selected = selected;
        piece.place(4, nullptr, nullptr);
        piece.createBody(true);
        matrix3d m;
        m.m41 = at.x;
        m.m42 = at.y;
        m.m43 = at.z;
        // The body is moved first and the entity's matrix is then brought in line with it. Writing
        // only the matrix would leave the body at its old place.
        piece.physics->setTransform(m);
        piece.physics->forceSync = 1;
        piece.physics->syncFromBody();
        return piece;
    }
    static vec3d position(const QVEntity& e)
    {
        return vec3d(e.worldMatrix.m41, e.worldMatrix.m42, e.worldMatrix.m43);
    }
    // Frames of 1/35 s, for at most the time given.
    void runFor(DWORD milliseconds) { scene.run(int(milliseconds * 35 / 1000)); }

    // The scene is declared before the basket and the pieces, so it is destroyed after them.
    PhysicsScene scene{128, 16};
    FakeHost host;
    std::unique_ptr<Wastebasket> basket;
    std::vector<std::unique_ptr<Piece>> pieces;
    HKEY key = nullptr;
    void (*savedPlay)(const wchar_t*) = nullptr;
};

TEST_F(WastebasketTest, StandsOnTheFloorInTheDefaultStyle)
{
    Wastebasket& b = makeBasket();
    EXPECT_EQ(b.getStyle(), 1);
    // The matrix comes from the body and the world box is worked out from the matrix, so the sync
    // has to come before update().
    b.physics->syncFromBody();
    b.update();
    EXPECT_NEAR(b.worldBox.max.z, floorZ, 0.02f);
    EXPECT_NEAR(b.worldMatrix.m41, 1.0f, 1e-4f);
    EXPECT_TRUE(b.isShown());
}

// The first row meets every condition and each other row breaks exactly one, so a wrong count
// points to the condition that is not honoured.
TEST_F(WastebasketTest, OnlySelectedIconsFallingInFromAboveCount)
{
    struct
    {
        const char* label;
        int kind;
        bool selected;
        bool binShown;
        int drops;
    } table[] = {
        {"selected icon", 1, true, true, 1},
        {"unselected icon", 1, false, true, 0},
        {"desk object", 3, true, true, 0},
        {"recycle bin hidden", 1, true, false, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // The piece of the previous row goes before the new basket is made, so it cannot fall onto
        // it and be counted.
        pieces.clear();
        host.drops = 0;
        host.shown = row.binShown;
        Wastebasket& b = makeBasket();
        // Ten frames let the basket come to rest before its top is measured, since the piece is
        // placed relative to that top.
        scene.run(10);
        b.physics->syncFromBody();
        b.update();
        const float top = b.worldBox.min.z;
        // A fall of 0.6 under 9.8 takes about 0.35 s. The 1400 ms that follow are 1400 * 35 / 1000
        // = 49 frames, enough for the landing and about a second of rest on the basket.
        drop(row.kind, row.selected, vec3d(1.0f, 2.0f, top - 0.6f));
        // The piece lands on the basket well within half a second and keeps touching it.
        runFor(1400);
        EXPECT_EQ(host.drops, row.drops);
    }
}

TEST_F(WastebasketTest, RepeatedContactsCountOnceWithinTheInterval)
{
    Wastebasket& b = makeBasket();
    // No frames run in this test, so the world box that dropTest compares with has to be worked
    // out by hand.
    b.update();
    Piece& piece = drop(1, true, vec3d(1.0f, 2.0f, 0.0f));
    // The piece above the top of the basket.
    matrix3d m;
    m.m41 = 1.0f;
    m.m42 = 2.0f;
    m.m43 = b.worldBox.min.z - 0.2f;
    piece.worldMatrix = m;
    // The time is passed in, which makes the limit exact. It counts from the last drop that was
    // accepted: after 10000, both 10400 and 10500 are refused and 10501 is taken. A refused
    // contact does not start the interval again, otherwise 10501 would be refused as well.
    EXPECT_TRUE(b.dropTest(&piece, 10000));
    EXPECT_FALSE(b.dropTest(&piece, 10400));
    EXPECT_FALSE(b.dropTest(&piece, 10500));
    EXPECT_TRUE(b.dropTest(&piece, 10501));
    EXPECT_EQ(host.drops, 2);
    // Beside the basket, below its top: no drop.
    m.m43 = b.worldBox.max.z - 0.1f;
    piece.worldMatrix = m;
    // At 20000 the interval is long over, so only the position can be the reason for the refusal.
    EXPECT_FALSE(b.dropTest(&piece, 20000));
}

TEST_F(WastebasketTest, PushedOutOfTheRoomRestartsAtTheOrigin)
{
    Wastebasket& b = makeBasket();
    // X = 30 is far past the room's limit of 10, while Z = 2 is inside its range, so leaving
    // sideways is enough to bring the basket back.
    matrix3d out;
    out.m41 = 30.0f;
    out.m43 = 2.0f;
    b.physics->setTransform(out);
    b.physics->syncFromBody();
    // frame() does the room test, and it needs the matrix and the box of the new place. It moves
    // the body, so another sync is needed before the matrix is read.
    b.update();
    b.frame();
    b.physics->syncFromBody();
    EXPECT_NEAR(b.worldMatrix.m41, 0.0f, 1e-4f);
    EXPECT_NEAR(b.worldMatrix.m42, 0.0f, 1e-4f);
    EXPECT_NEAR(b.worldMatrix.m43, 0.0f, 1e-4f);
    // And falls from there onto the floor.
    scene.run(140);
    b.physics->syncFromBody();
    EXPECT_GT(b.worldMatrix.m43, 3.0f);
}

TEST_F(WastebasketTest, ShiftScalesWithinItsLimits)
{
    Wastebasket& b = makeBasket();
    // Without Shift the press is not taken for scaling and no start point is set. With Shift the
    // given point becomes the one that later mouse positions are measured from.
    EXPECT_FALSE(b.pressLeft(false, 0.0f, 0.0f));
    EXPECT_FALSE(b.isScaling());
    ASSERT_TRUE(b.pressLeft(true, 100.0f, 100.0f));
    EXPECT_TRUE(b.isScaling());
    // The moves are far larger than any screen so that they are sure to hit the limits: right and
    // up ends at 1.3, left and down at 0.7.
    b.scaleByMouse(5000.0f, -5000.0f);
    EXPECT_NEAR(b.getScale(), 1.3f, 1e-4f);
    b.scaleByMouse(-5000.0f, 5000.0f);
    EXPECT_NEAR(b.getScale(), 0.7f, 1e-4f);
}

TEST_F(WastebasketTest, StyleAndLayoutValues)
{
    Wastebasket& b = makeBasket();
    EXPECT_EQ(b.getStyle(), 1);
    // Switching styles twice comes back to the same body and trash factor.
    OrientedBox before;
    // The box and the factor of style 1 are kept, so that the way through styles 0 and 2 can be
    // compared with the start. Sizes left over from another style would show here.
    b.mainPiece->getOrientedBox(before);
    const float factor = b.getFillFactor();
    b.setStyle(0, floorZ);
    EXPECT_FLOAT_EQ(b.getFillFactor(), 1.9f);
    b.setStyle(2, floorZ);
    EXPECT_FLOAT_EQ(b.getFillFactor(), 1.5f);
    b.setStyle(1, floorZ);
    OrientedBox after;
    b.mainPiece->getOrientedBox(after);
    EXPECT_FLOAT_EQ(before.half3, after.half3);
    EXPECT_FLOAT_EQ(factor, b.getFillFactor());

    struct
    {
        // The stored bytes are a little-endian number. 0 and 2 are taken as they are; 3 and -1 lie
        // outside the three styles and fall back to 1, as does a missing value.
        std::vector<uint8_t> stored;
        int style;
    } table[] = {{{0, 0, 0, 0}, 0}, {{2, 0, 0, 0}, 2}, {{3, 0, 0, 0}, 1}, {{0xFF, 0xFF, 0xFF, 0xFF}, 1}, {{}, 1}};
    for (const auto& row : table) {
        // The value of the previous row is deleted first, otherwise the row without bytes would
        // read that one instead of finding nothing.
        RegDeleteValueW(key, L"Wastebasket Style");
        if (!row.stored.empty())
            RegSetValueExW(key, L"Wastebasket Style", 0, REG_BINARY, row.stored.data(), DWORD(row.stored.size()));
        b.readStyle();
        EXPECT_EQ(b.getStyle(), row.style);
    }

    // The layout: the matrix and the size come back.
    matrix3d m;
    m.m41 = -2.5f;
    m.m42 = 3.0f;
    m.m43 = 4.0f;
    b.physics->setTransform(m);
    b.physics->syncFromBody();
    b.setScale(1.2f);
    b.writeLayout();
    // A second basket on the same key reads the values back, so nothing can come from the memory
    // of the first. It is never built; readLayout alone sets its matrix and size.
    Wastebasket other(&scene.scene, &host, key);
    other.readLayout();
    EXPECT_FLOAT_EQ(other.worldMatrix.m41, -2.5f);
    EXPECT_FLOAT_EQ(other.worldMatrix.m42, 3.0f);
    EXPECT_FLOAT_EQ(other.getScale(), 1.2f);

    // A first start: the default place.
    RegDeleteValueW(key, L"Wastebasket");
    Wastebasket fresh(&scene.scene, &host, key);
    fresh.readLayout();
    EXPECT_FLOAT_EQ(fresh.worldMatrix.m41, Wastebasket::defaultPosition.x);
    EXPECT_FLOAT_EQ(fresh.worldMatrix.m43, Wastebasket::defaultPosition.z);
}

TEST_F(WastebasketTest, FillShowsTheTrashAndEmptyingPlaysTheSoundOnce)
{
    Wastebasket& b = makeBasket();
    // The sound counts are running totals. Only the step from 40 to 0 adds one: the first 0 has no
    // trash before it, the second 0 in a row changes nothing, and a change from one filled level
    // to another is silent.
    struct
    {
        float fill;
        bool trash;
        int sounds;
    } steps[] = {{0.0f, false, 0}, {24.0f, true, 0}, {40.0f, true, 0}, {0.0f, false, 1}, {0.0f, false, 1}, {8.0f, true, 1}};
    for (const auto& step : steps) {
        b.setFill(step.fill);
        EXPECT_EQ(b.isTrashShown(), step.trash) << step.fill;
        EXPECT_EQ(soundsPlayed, step.sounds) << step.fill;
    }
    // The trash level rises with the fill: the cut plane keeps more of the basket.
    b.setFill(8.0f);
    // Both planes are taken with the same matrix, so the difference of their distances comes from
    // the fill alone.
    const plane3d low = b.trashPlane();
    b.setFill(80.0f);
    const plane3d high = b.trashPlane();
    // The level moves by the fill times the factor along Z, whose length is the scale.
    const float zz = b.worldMatrix.m31 * b.worldMatrix.m31 + b.worldMatrix.m32 * b.worldMatrix.m32 +
                     b.worldMatrix.m33 * b.worldMatrix.m33;
    // The fills differ by 80 - 8 = 72, and 72 * 0.01 * 1.9 = 1.368. The squared length of the Z
    // axis comes on top, since the axis carries the scale both in the plane's normal and in the
    // shift of its point.
    EXPECT_NEAR(fabsf(high.distance - low.distance), 72.0f * 0.01f * 1.9f * zz, 1e-3f);

    // Hidden with the recycle-bin icon.
    host.shown = false;
    // The basket is asked to show itself and still stays hidden, because the host's answer about
    // the icon goes first. The trash goes with it although the fill is still 80.
    b.setShown(true);
    EXPECT_FALSE(b.isShown());
    EXPECT_FALSE(b.isTrashShown());
}

std::vector<std::wstring> executed;

HINSTANCE WINAPI recordExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show)
{
    // The call becomes one string with its parts between bars, "-" for a null folder and "owner "
    // in front when a window was given. Verb, file and parameters must not be null here.
    executed.push_back(std::wstring(owner ? L"owner " : L"") + verb + L"|" + file + L"|" + parameters + L"|" +
                       (folder ? folder : L"-") + L"|" + std::to_wstring(show));
    // ShellExecute reports success with a value above 32, so 42 passes as a successful start.
    return reinterpret_cast<HINSTANCE>(42);
}

TEST(WastebasketShell, DoubleClickOpensTheRecycleBinThroughTheShell)
{
    // The function pointer is static and shared with the other tests, so it is put back before the
    // first check that could end the test.
    auto saved = Wastebasket::shellExecute;
    Wastebasket::shellExecute = recordExecute;
    executed.clear();
    EXPECT_TRUE(Wastebasket::openRecycleBin());
    Wastebasket::shellExecute = saved;
    ASSERT_EQ(executed.size(), size_t(1));
    EXPECT_EQ(executed[0], L"Open|explorer.exe|::{645FF040-5081-101B-9F08-00AA002F954E}|-|1");
}

HRESULT WINAPI recordEmpty(HWND, LPCWSTR root, DWORD flags)
{
    // Writes into the same list as recordExecute; the "empty|" in front tells the two kinds of
    // call apart.
    executed.push_back(std::wstring(L"empty|") + (root ? root : L"-") + L"|" + std::to_wstring(flags));
    return S_OK;
}

// The workspace's pick codes on the basket: press (grab or Shift scaling), menu, double click
// and hover.
TEST_F(WastebasketTest, PicksGrabScaleOpenAndSetTheCursor)
{
    // Each row gives the pick code and the Shift state, then everything that may come of it. Zeros
    // matter as much as the rest: a hover must not grab, and a press must not open the menu.
    struct
    {
        int code;
        bool shift;
        bool grabbed;
        bool scaling;
        int menus;
        size_t opened;
        int cursor;
    } cases[] = {
        {0, false, true, false, 0, 0, 0},
        {0, true, false, true, 0, 0, 0},
        {1, false, false, false, 1, 0, 0},
        {2, false, false, false, 0, 1, 0},
        {3, false, false, false, 0, 0, 1},
        {3, true, false, false, 0, 0, 4},
    };
    auto saved = Wastebasket::shellExecute;
    Wastebasket::shellExecute = recordExecute;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.code) + (c.shift ? " shift" : "");
        // Grab state, host and call list start afresh for each row, so the counts belong to this
        // row only. Assigning to host keeps its address, which the basket holds.
        GrabEntity::state = GrabEntity::State();
        host = FakeHost();
        executed.clear();
        Wastebasket& b = makeBasket();
        b.createBody(false);
        holdShift(c.shift);
        // The ray runs straight down the Z axis through the basket's place at (1, 2).
        const vec3d start(1.0f, 2.0f, -20.0f), end(1.0f, 2.0f, 80.0f);
        const float top = b.worldBox.min.z;
        // The hit distance is measured from the start of the ray, so with a top at Z = 3 it would
        // be 3 - (-20) = 23.
        EntityManager::PickEvent event = {&start, &end, top - start.z, nullptr, c.code};
        b.onPick(nullptr, event);
        // The key state belongs to the thread and not to the basket, so Shift is let go right
        // after the pick; otherwise the next row would start with it held.
        holdShift(false);
        EXPECT_EQ(b.isGrabbed(), c.grabbed) << label;
        EXPECT_EQ(GrabEntity::heldObject() == &b, c.grabbed) << label;
        EXPECT_EQ(b.isScaling(), c.scaling) << label;
        EXPECT_EQ(host.menus, c.menus) << label;
        EXPECT_EQ(executed.size(), c.opened) << label;
        EXPECT_EQ(host.cursor, c.cursor) << label;
        // A press is handed to the workspace with its Shift state; nothing else is.
        if (c.code == 0) {
            ASSERT_EQ(host.presses.size(), size_t(1)) << label;
            EXPECT_EQ(host.presses[0], c.shift) << label;
        } else {
            EXPECT_TRUE(host.presses.empty()) << label;
        }
        if (c.grabbed) {
            // The grab holds the point where the ray met the top, in the basket's frame.
            vec3d world;
            // Taking the stored point back through the world matrix must lead to the height of the
            // top again. This fails if the point was stored in world coordinates or without the
            // scale.
            vec3d::transform(world, GrabEntity::state.localGrabPoint, b.worldMatrix);
            EXPECT_NEAR(world.z, top, 1e-3f) << label;
            EXPECT_TRUE(GrabEntity::isFlatMode()) << label;
            // The grab is static state that points to this basket, and the next row replaces the
            // basket.
            b.releaseGrab();
        }
        b.stopScaling();
    }
    Wastebasket::shellExecute = saved;
}

TEST_F(WastebasketTest, StyleCommandsRebuildAndOthersAreLeft)
{
    Wastebasket& b = makeBasket();
    struct
    {
        // The three commands 30008 to 30010 stand for styles 0 to 2. Their neighbours 30007 and
        // 30011 must be refused and leave the style of the row before, which is 1.
        UINT id;
        bool taken;
        int style;
    } cases[] = {{30008, true, 0}, {30010, true, 2}, {30009, true, 1}, {30007, false, 1}, {30011, false, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(b.onCommand(c.id, floorZ), c.taken) << c.id;
        EXPECT_EQ(b.getStyle(), c.style) << c.id;
    }
    // The choice is stored.
    Wastebasket again(&scene.scene, &host, key);
    // The last accepted command chose style 1, which is also the default.
    again.readStyle();
    EXPECT_EQ(again.getStyle(), 1);
}

TEST_F(WastebasketTest, MenuEndsWithTheStyleChoiceChecked)
{
    Wastebasket& b = makeBasket();
    b.setStyle(2, floorZ);
    DialogMenu menu, styles;
    ShellFolder desktop;
    // No recycle-bin item: the shell part is left out.
    b.fillMenu(menu, styles, nullptr, desktop, ItemIDList(), [](const wchar_t* key) { return String(key); });
    // The label function returns the key itself, so the titles checked below are the language keys
    // and depend on no language file. Two entries remain: a separator and the submenu.
    HMENU handle = menu.getMenu();
    ASSERT_EQ(GetMenuItemCount(handle), 2);
    EXPECT_EQ(GetMenuState(handle, 0, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    wchar_t title[64] = {};
    GetMenuStringW(handle, 1, title, 64, MF_BYPOSITION);
    EXPECT_STREQ(title, L"Style");
    HMENU sub = GetSubMenu(handle, 1);
    // The submenu is the caller's own styles menu, so that object has to live as long as the menu
    // that shows it.
    ASSERT_EQ(sub, styles.getMenu());
    ASSERT_EQ(GetMenuItemCount(sub), 3);
    const wchar_t* const names[3] = {L"Metal_Basket", L"Recycel_Glass_Nor", L"Recycel_Glass_Mod"};
    for (UINT i = 0; i < 3; ++i) {
        GetMenuStringW(sub, i, title, 64, MF_BYPOSITION);
        EXPECT_STREQ(title, names[i]);
        EXPECT_EQ(GetMenuItemID(sub, int(i)), 30008 + i);
        // Only the entry of the current style may carry the mark, so the two others are checked
        // for its absence.
        EXPECT_EQ((GetMenuState(sub, 30008 + i, MF_BYCOMMAND) & MF_CHECKED) != 0, i == 2) << i;
    }
}

TEST(WastebasketShell, OnlyTheExactEmptyVerbIsHandledHere)
{
    auto saved = RecycleBinQuery::emptyBin;
    RecycleBinQuery::emptyBin = recordEmpty;
    struct
    {
        const wchar_t* verb;
        // Also the number of calls expected, since a verb that is handled empties the bin exactly
        // once. The comparison minds the case, so "Empty" is left to others, and a null verb is
        // allowed.
        int handled;
    } cases[] = {{L"empty", 1}, {L"Empty", 0}, {L"open", 0}, {L"", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        executed.clear();
        EXPECT_EQ(Wastebasket::handleVerb(nullptr, c.verb), c.handled) << (c.verb ? c.verb : L"null");
        ASSERT_EQ(executed.size(), size_t(c.handled));
        if (c.handled) {
            // The root is null, which means the bins of all drives. The only flag keeps the
            // shell's own sound away; the confirmation is still asked for.
            EXPECT_EQ(executed[0], L"empty|-|" + std::to_wstring(SHERB_NOSOUND));
        }
    }
    RecycleBinQuery::emptyBin = saved;
}

// The recycle bin of the test's own Wine prefix.
class WastebasketTrash : public WastebasketTest
{
protected:
    void SetUp() override
    {
        WastebasketTest::SetUp();
        // The shell calls of these tests need COM on this thread. CoUninitialize in TearDown is
        // its counterpart.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"q16-trash-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        // The bin is emptied before and after each test so that the counts start at zero. Whatever
        // the bin of the prefix holds is lost, so these tests belong in a prefix of their own.
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    }
    void TearDown() override
    {
        RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
        // RemoveDirectory takes only an empty folder; that works here because the files in it have
        // moved to the bin.
        RemoveDirectoryW(folder.c_str());
        CoUninitialize();
        WastebasketTest::TearDown();
    }
    bool recycle(const std::wstring& name)
    {
        const std::wstring path = folder + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        WriteFile(file, "waste", 5, &written, nullptr);
        CloseHandle(file);
        // The shell reads a list of paths that ends with two zeros. One is added here and c_str()
        // supplies the other; without the first it would read on past the path.
        std::wstring from = path + L'\0';
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // FOF_ALLOWUNDO is what sends the file to the recycle bin instead of deleting it for good.
        // The other flags keep dialogs away, which would stop the test.
        operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        return SHFileOperationW(&operation) == 0;
    }
    // Polls as the frames do until the fill settles on want or the time runs out.
    bool pollUntil(Wastebasket& b, float want, DWORD milliseconds)
    {
        const DWORD start = timeGetTime();
        // The unsigned difference stays right even when timeGetTime wraps round to zero between
        // the two calls.
        while (timeGetTime() - start < milliseconds) {
            b.pollFill(timeGetTime());
            // The exact comparison holds because the fills are small whole multiples of 8, which a
            // float stores without rounding.
            if (b.getFill() == want)
                return true;
            Sleep(10);
        }
        return false;
    }
    std::wstring folder;
};

TEST_F(WastebasketTrash, FollowsTheRecycleBinAndSoundsWhenItIsEmptied)
{
    // The scheme's sound for an emptied bin, played through the engine's event sound.
    RecycleBinQuery::playSound = WinShell::playEventSound;
    // Only the last step, the player itself, is replaced. The lookup of the file in the registry
    // is thus part of the test.
    BOOL(WINAPI * savedPlayer)(LPCWSTR, UINT) = WinShell::eventSoundPlayer;
    WinShell::eventSoundPlayer = recordPlayer;
    playedFiles.clear();
    const wchar_t* scheme = L"AppEvents\\Schemes\\Apps\\Explorer\\EmptyRecycleBin\\.Current";
    HKEY sound = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, scheme, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sound, nullptr));
    const wchar_t file[] = L"C:\\q16\\emptied.wav";
    // The array's size includes the closing zero, which a REG_SZ value needs. The null name writes
    // the key's default value, where the scheme keeps its file.
    RegSetValueExW(sound, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file);
    RegCloseKey(sound);

    Wastebasket& b = makeBasket();
    // The basket has to have seen the empty bin once before files go in, so that the change that
    // follows is a rise.
    ASSERT_TRUE(pollUntil(b, 0.0f, 1500));
    for (const wchar_t* name : {L"one.txt", L"two.txt", L"three.txt"})
        ASSERT_TRUE(recycle(name));
    // The count is taken from the same query instead of being fixed at 3: with two drive roots
    // that each report the whole trash, three files count as 6.
    const int64_t items = RecycleBinQuery::countItems(RecycleBinQuery::FixedDrives);
    // Every drive root of the prefix reports the whole trash.
    ASSERT_GT(items, 0);
    EXPECT_EQ(items % 3, 0);
    // Each item adds 8 to the fill, so a count of 6 gives 48.
    EXPECT_TRUE(pollUntil(b, float(items) * 8.0f, 2500));
    EXPECT_TRUE(b.isTrashShown());
    EXPECT_TRUE(playedFiles.empty());

    // The shell is told to stay silent, so the one sound recorded below can only come from the
    // basket's own poll.
    ASSERT_TRUE(RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND));
    EXPECT_TRUE(pollUntil(b, 0.0f, 2500));
    EXPECT_FALSE(b.isTrashShown());
    ASSERT_EQ(playedFiles.size(), size_t(1));
    EXPECT_EQ(playedFiles[0], file);

    WinShell::eventSoundPlayer = savedPlayer;
    // Removes the whole key of this event, so that the made-up file is not left as the sound for
    // later tests.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"AppEvents\\Schemes\\Apps\\Explorer\\EmptyRecycleBin");
}

} // namespace

// ---- The menu's pause and tutorial hooks, the layout and snapshot wiring

namespace {

// Calls of the tutorial and entries of the menu probe go into this one list, so their order can be
// checked in a single comparison.
std::vector<int> tutorialEvents;

// The values run from 0 to 2 and so stay clear of the 100 and 101 that the menu probe adds to the
// same list.
enum TutorialEvent { tutorialMenuOpened, tutorialMenuClosed, tutorialFilled };

// The tutorial's side of the basket's hooks.
class RecordedTutorial : public TutorialHooks
{
public:
    void onWastebasketFilled() override { tutorialEvents.push_back(tutorialFilled); }
    void onWastebasketMenuOpened() override { tutorialEvents.push_back(tutorialMenuOpened); }
    void onWastebasketMenuClosed() override { tutorialEvents.push_back(tutorialMenuClosed); }
};

// A second of silence as a 16-bit stereo WAV file.
std::vector<uint8_t> silentWav()
{
    // 44100 samples a second with 2 channels of 2 bytes each make 176400 bytes for one second.
    const uint32_t data = 44100 * 4;
    std::vector<uint8_t> bytes(44 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&bytes[at], &v, 2); };
    memcpy(&bytes[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: the 44 of the header less 8 are 36, plus the
    // sound data.
    put32(4, 36 + data);
    memcpy(&bytes[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    // The bytes per second and the 4 bytes per sample frame have to fit the rate, channels and
    // bits given in the same header.
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(&bytes[36], "data", 4);
    put32(40, data);
    return bytes;
}

std::string buildFile(const std::string& name)
{
    return std::string(QUORVEL_BUILD_DIR) + "/tests/q16c-" + name;
}

bool checkSnapshot(const std::string& path, const matrix3d& m, int icons)
{
    // The expected matrix goes to a Python script as JSON. The script reads the snapshot with its
    // own code, so an error shared by the program's writer and reader cannot hide.
    std::string json = "{\"icons\": " + std::to_string(icons) + ", \"matrix\": [";
    const float* f = &m.m11;
    for (int i = 0; i < 16; ++i) {
        char number[32];
        // Nine significant digits are enough to bring any float back exactly, so the text adds no
        // rounding of its own.
        snprintf(number, sizeof number, "%s%.9g", i ? ", " : "", double(f[i]));
        json += number;
    }
    json += "]}";
    const std::string jsonPath = buildFile("snapshot.json");
    FILE* out = fopen(jsonPath.c_str(), "wb");
    if (!out)
        return false;
    fwrite(json.data(), 1, json.size(), out);
    fclose(out);
    // The script, the snapshot and the JSON file are named without their two-character drive
    // prefix, because a native Python opens them.
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/decoration_record.py";
    return runNative("python3 '" + script + "' check-snapshot '" + path.substr(2) + "' '" + jsonPath.substr(2) + "'",
                     30000);
}

matrix3d turnedAt(float degrees, float x, float y, float z)
{
    // A turn about Z for row vectors: the axes are in the first rows and the place is in the
    // fourth. At 90 degrees m12 is 1 and m21 is -1.
    const float a = degrees * 3.14159265f / 180.0f;
    matrix3d m;
    m.m11 = cosf(a);
    m.m12 = sinf(a);
    m.m21 = -sinf(a);
    m.m22 = cosf(a);
    m.m41 = x;
    m.m42 = y;
    m.m43 = z;
    return m;
}

// The body holds the unscaled matrix, the world matrix the same scaled by the basket's scale.
void expectAt(const Wastebasket& b, const matrix3d& m, const char* label)
{
    matrix3d body;
    b.physics->getTransform(body);
    const float* want = &m.m11;
    const float* world = &b.worldMatrix.m11;
    const float* held = &body.m11;
    for (int i = 0; i < 16; ++i) {
        // Only the first three numbers of the first three rows are axes and carry the scale.
        // Element 0 is scaled; element 3, in the last column, and elements 12 to 14, the place,
        // are not.
        const float scaled = i < 12 && i % 4 != 3 ? want[i] * b.getScale() : want[i];
        EXPECT_NEAR(world[i], scaled, 1e-4f) << label << ", element " << i;
        EXPECT_NEAR(held[i], want[i], 1e-4f) << label << ", body element " << i;
    }
}

} // namespace

// The sounds rest while the menu is open and play on after it; the tutorial hears the menu open
// before it is shown, closed after it, and each counted throw.
TEST_F(WastebasketTest, MenuPausesTheSoundsAndTellsTheTutorial)
{
    fakesound::FakeDevice device;
    fakesound::currentDevice = &device;
    // The create function has to be in place before init(), which makes the device through it.
    Audio::setCreateFunction(&fakesound::createDevice);
    HWND window = CreateWindowExW(0, L"STATIC", L"basket sounds", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    Audio::instance.init(16, window, 1, DSSCL_PRIORITY, 44100);
    ASSERT_TRUE(Audio::instance.isActive());
    {
        // The sound data lives in this vector while the file object reads from it, so the vector
        // is declared first and destroyed last.
        std::vector<uint8_t> wav = silentWav();
        FileArray file(wav.data(), uint32_t(wav.size()), false);
        Audio::File record(&file, Audio::File::Wav, String(L"hum.wav"), false);
        Audio::SoundData* data = Audio::SoundData::setupBuffers(Audio::SoundData::acquire(&record, 0, 3, 1), true,
                                                                true, false, false);
        ASSERT_NE(nullptr, data);
        Audio::Sound2D hum(data);
        hum.play(true);
        ASSERT_EQ(Audio::SoundInterface::Playing, hum.getState());

        tutorialEvents.clear();
        RecordedTutorial tutorial;
        TutorialHooks::current = &tutorial;
        Wastebasket& b = makeBasket();
        // The probe runs inside showMenu and adds 100 when the sound is paused at that moment, 101
        // when it still plays. Finding 100 between the two tutorial events proves the order.
        host.menuProbe = [&] { tutorialEvents.push_back(hum.getState() == Audio::SoundInterface::Paused ? 100 : 101); };
        const vec3d start(1.0f, 2.0f, -20.0f), end(1.0f, 2.0f, 80.0f);
        EntityManager::PickEvent event = {&start, &end, 1.0f, nullptr, 1};
        b.onPick(nullptr, event);
        EXPECT_EQ(tutorialEvents,
                  (std::vector<int>{tutorialMenuOpened, 100, tutorialMenuClosed}));
        // The pause must be lifted by the time onPick returns, not at some later frame.
        EXPECT_EQ(Audio::SoundInterface::Playing, hum.getState());

        // A selected icon above the top counts once, and the tutorial hears it once.
        tutorialEvents.clear();
        // This piece gets no body. dropTest looks at its matrix and flags, so setting these by
        // hand is enough.
        Piece icon(&scene.scene, 1);
        icon.selected = true;
        icon.worldMatrix.m41 = b.worldMatrix.m41;
        icon.worldMatrix.m42 = b.worldMatrix.m42;
        icon.worldMatrix.m43 = b.worldBox.min.z - 0.5f;
        EXPECT_TRUE(b.dropTest(&icon, 5000));
        EXPECT_FALSE(b.dropTest(&icon, 5100));
        EXPECT_EQ(tutorialEvents, (std::vector<int>{tutorialFilled}));
        // The static pointer is cleared while the tutorial object still exists, and the probe is
        // dropped because it refers to hum; both are locals of this block.
        TutorialHooks::current = nullptr;
        host.menuProbe = nullptr;
        hum.stop();
    }
    // The block above has ended, so hum is destroyed while the audio system is still running. Only
    // then come the shutdown and the removal of the fake device.
    Audio::instance.shutdown();
    Audio::setCreateFunction(nullptr);
    fakesound::currentDevice = nullptr;
    DestroyWindow(window);
}

// A snapshot ends with the basket's world matrix after the icons, as an independent reader
// reads it; loading it puts the basket and its body back, and an older snapshot that ends
// after the icons leaves the basket where it stands.
TEST_F(WastebasketTest, SnapshotCarriesTheBasketAfterTheIcons)
{
    Wastebasket& b = makeBasket();
    // The saved place is turned and has fractions in each coordinate, so swapped rows or axes in
    // the file cannot go unnoticed.
    const matrix3d saved = turnedAt(30.0f, -1.5f, 2.25f, 4.0f);
    b.physics->setTransform(saved);
    b.physics->syncFromBody();
    Workspace workspace;
    workspace.setScene(&scene.scene);
    DeskObjectsLayout layout;
    layout.wastebasket = &b;
    // The workspace reaches the basket only through this pointer. While it is null, a snapshot is
    // written without the basket.
    workspace.deskLayout = &layout;

    const std::string path = buildFile("basket.snp");
    const String file(std::wstring(path.begin(), path.end()).c_str());
    ASSERT_TRUE(workspace.saveSnapshot(file));
    // The world matrix, scale and all.
    EXPECT_TRUE(checkSnapshot(path, b.worldMatrix, 0));
    // With a scale of 1 the checks below could not tell a matrix scaled twice from one scaled
    // once.
    ASSERT_NE(b.getScale(), 1.0f);

    const matrix3d moved = turnedAt(-45.0f, 3.0f, -1.0f, 4.0f);
    // The basket is moved away first, so that only the load can bring it back to the saved place.
    b.physics->setTransform(moved);
    b.physics->syncFromBody();
    EXPECT_EQ(1, workspace.loadSnapshot(file));
    expectAt(b, saved, "loaded");
    // Loaded twice: the scale is not applied again.
    EXPECT_EQ(1, workspace.loadSnapshot(file));
    expectAt(b, saved, "loaded again");

    // Written without a basket: the file ends after the icons.
    workspace.deskLayout = nullptr;
    const std::string oldPath = buildFile("old.snp");
    const String oldFile(std::wstring(oldPath.begin(), oldPath.end()).c_str());
    ASSERT_TRUE(workspace.saveSnapshot(oldFile));
    // The layout is attached again before loading, so the basket could be moved if the file held a
    // matrix for it. It has to stay at the moved place because the file ends early.
    workspace.deskLayout = &layout;
    b.physics->setTransform(moved);
    b.physics->syncFromBody();
    EXPECT_EQ(1, workspace.loadSnapshot(oldFile));
    expectAt(b, moved, "older snapshot");
    // The layout is declared after the workspace and so destroyed before it. Clearing the pointers
    // keeps the workspace from holding on to a layout or scene that is gone.
    workspace.deskLayout = nullptr;
    workspace.setScene(nullptr);
}

// The layout's save writes the basket's place and, once they were loaded, the desk objects'
// records: before that a save would have dropped them.
TEST_F(WastebasketTest, LayoutSaveKeepsRecordsUntilTheyWereLoaded)
{
    Wastebasket& b = makeBasket();
    const matrix3d placedAt = turnedAt(90.0f, 2.0f, 1.0f, 4.0f);
    b.physics->setTransform(placedAt);
    b.physics->syncFromBody();
    Decoration::key = key;
    DecorationRecord plant;
    // The record is written straight to the registry, with no plant in the scene. A save that
    // wrote only the living objects would lose it.
    plant.name = String(L"Fern");
    plant.kind = Decoration::kindPlant;
    ASSERT_TRUE(DecorationRecord::write(key, 1, plant.encode()));
    // The count is a value of its own beside the records, which are numbered from 1.
    DecorationRecord::writeCount(key, 1);

    DeskObjectsLayout layout;
    layout.wastebasket = &b;
    // recordsLoaded is still false here, so the save may write the basket but must leave the
    // records and their count alone.
    layout.save();
    EXPECT_EQ(DecorationRecord::readCount(key), 1);
    // Read back, the axes come without the scale, which the size value gives again.
    Wastebasket restored(&scene.scene, &host, key);
    restored.readLayout();
    EXPECT_NEAR(restored.worldMatrix.m41, 2.0f, 1e-5f);
    // At 90 degrees m21 is -1 when the axis is unscaled. Any other length would mean that the
    // scale was stored in the matrix as well as in the size value.
    EXPECT_NEAR(restored.worldMatrix.m21, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(restored.getScale(), b.getScale());

    // Loaded (with no maker for plants): the record is kept through the save.
    Decoration::startUp(key, 1.7f, 1.7f);
    // From here on the save writes the records too, and the fern has to survive although no object
    // was made from it.
    layout.recordsLoaded = true;
    layout.save();
    DecorationRecord back;
    EXPECT_EQ(DecorationRecord::readCount(key), 1);
    ASSERT_TRUE(DecorationRecord::read(key, 1, back));
    EXPECT_STREQ(back.name.getText(), L"Fern");
    Decoration::shutDown();
    // The fixture closes and deletes this key after the test, so the static copy must not outlive
    // it.
    Decoration::key = nullptr;
}

// On a real device: the reflection map draws the room into every face, again after a style
// change and not twice within the interval, and leaves the basket as shown or hidden as it was;
// each style sets its reflection strengths.
TEST(WastebasketDevice, ReflectionDrawsTheRoomWithoutTheBasket)
{
    HWND window = nullptr;
    WinShell::Window* wrapper = nullptr;
    if (!openDeviceWindow(L"QuorvelBasketTest", L"Basket", WS_POPUP, 160, 120, nullptr, 0x4, window, wrapper)) {
        // What was opened before the failure is closed first, because GTEST_SKIP leaves the test
        // at once.
        closeDeviceWindow(window, wrapper);
        GTEST_SKIP() << "no Direct3D device on this display";
    }
    D3D::Device::SwapChain* view = D3D::getDevice()->getMainSwapChain();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->entities);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    {
        FakeHost host;
        // The inner block destroys the basket and its device resources before the window and the
        // device are closed at the end.
        Wastebasket b(view->entities, &host, key);
        b.setUp(5.0f);
        ASSERT_NE(nullptr, b.getEnvMap());
        EXPECT_EQ(64, b.getEnvMap()->getSize());
        // The host draws the room once for each of the six faces of the cube map, so six calls
        // mean one full update.
        EXPECT_EQ(6, host.rooms);
        // The basket hides itself while the faces are drawn, and the counter must be back at 0
        // afterwards.
        EXPECT_EQ(0, b.hidden);
        EXPECT_EQ(35, b.getBodyReflection());
        EXPECT_EQ(30, b.getTrashReflection());

        struct
        {
            // The basket starts in style 1, so with this order each row is a real change of style.
            // The strength of the trash stays at 30 in all three.
            int style, body;
        } styles[] = {{0, 85}, {2, 100}, {1, 35}};
        for (const auto& row : styles) {
            host.rooms = 0;
            b.setStyle(row.style, 5.0f);
            EXPECT_EQ(6, host.rooms) << row.style;
            EXPECT_EQ(row.body, b.getBodyReflection()) << row.style;
            EXPECT_EQ(30, b.getTrashReflection()) << row.style;
        }
        host.rooms = 0;
        // The argument is the least age in milliseconds at which the map is drawn again. The map
        // was just made, so 60000 draws nothing and 0 draws at once.
        b.updateEnvMap(60000);
        EXPECT_EQ(0, host.rooms);
        host.shown = false;
        b.setShown(false);
        b.updateEnvMap(0);
        EXPECT_EQ(6, host.rooms);
        // A basket that was hidden before the update has to stay hidden: the counter returns to
        // its earlier value and is not simply set to 0.
        EXPECT_EQ(1, b.hidden);
        // The map is a resource of the device, so it is given back while the device still exists.
        b.release();
        EXPECT_EQ(nullptr, b.getEnvMap());
    }
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    closeDeviceWindow(window, wrapper);
}
