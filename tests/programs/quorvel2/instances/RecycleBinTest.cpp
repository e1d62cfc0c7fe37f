// The recycle bin on the default basket: the trash follows the bin's fill level (queried at
// most once a second, the emptied sound once), a frame shows the trash cut at the level, the
// settings dialog picks the trash and drives the editor preview's clip plane, and the menu's
// shell verb "empty" empties the real bin.
#include "InstancesFixture.h"
#include "EnglishTexts.h"

#include "OffscreenTarget.h"

#include "decorations/DecoFunctions.h"
#include "decorations/DecoMesh.h"
#include "decorations/FunctionManager.h"
#include "functions/RecycleBin.h"
#include "functions/RecycleBinInstance.h"

#include "resources/RecycleBinResources.h"

#include "core/Language.h"
#include "platform/RecycleBinQuery.h"
#include "render/Device.h"
#include "scene/SubEntity.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how a placed basket's trash follows the fill level of the recycle bin, in its numbers,
// its clip plane, its pixels and its settings dialog. The bin is reached through function pointers
// of RecycleBinQuery and a clock pointer of the instance, which the fixture saves and puts back
// around each test. Sound and clock are replaced for all the tests, but the drive list and the
// query only when a test calls script(), so the last test works on the session's real bin. The
// scripted functions share the globals below, which SetUp resets: a test sets binItems and now,
// calls update or onIdle, then reads queries, sounds and the level.
typedef DecoManager::Functions F;
typedef class DecoManager::Functions::RecycleBin BinDefinition;
typedef BinDefinition::Instance BinInstance;

// The scripted bin: the items on drive C:, the queries asked, the sounds played, the clock.
int64_t binItems = 0;
// With a single scripted drive one look at the bin makes one query, so this total counts the
// looks.
int queries = 0;
std::vector<std::wstring> sounds;
uint32_t now = 0;

DWORD WINAPI onlyDriveC()
{
    // The mask has the form of GetLogicalDrives: bit 0 is drive A, so bit 2 is drive C.
    return 1u << 2;
}

HRESULT scriptedQuery(const wchar_t*, int64_t& items)
{
    ++queries;
    items = binItems;
    return S_OK;
}

void recordSound(const wchar_t* eventName)
{
    sounds.push_back(eventName);
}

uint32_t testClock()
{
    // Time moves only when a test changes now, so the one-second limit is tested to the
    // millisecond without waiting.
    return now;
}

// The real emptying with the shell's question answered yes; the flags asked for are kept.
DWORD askedFlags = 0;

HRESULT WINAPI confirmedEmpty(HWND owner, LPCWSTR root, DWORD flags)
{
    // Kept before the two extra flags are added, so the test sees exactly what the caller asked
    // for. The added flags stop the shell from opening a dialog that nobody would answer.
    askedFlags = flags;
    return SHEmptyRecycleBinW(owner, root, flags | SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI);
}

class RecycleBins : public InstancesTest
{
protected:
    static void SetUpTestSuite()
    {
        InstancesTest::SetUpTestSuite();
        // The dialog's slider is a common control; its window class, part of ICC_BAR_CLASSES, has
        // to be registered before a dialog with it can be created.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        selectEnglishTexts();
    }
    static void TearDownTestSuite()
    {
        Language::deleteInstance();
        InstancesTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        InstancesTest::SetUp();
        if (IsSkipped())
            return;
        // These pointers are static and outlive the fixture, so each replaced one has to be put
        // back in TearDown or it would stay in force for later tests.
        savedDrives = RecycleBinQuery::logicalDrives;
        savedQuery = RecycleBinQuery::queryDrive;
        savedSound = RecycleBinQuery::playSound;
        savedClock = BinInstance::clock;
        RecycleBinQuery::playSound = recordSound;
        BinInstance::clock = testClock;
        binItems = 0;
        queries = 0;
        sounds.clear();
        now = 100000;
        basket = package(L"ClassicBasket", DecoManager::categorySysRecycleBin);
        ASSERT_NE(nullptr, basket);
        ASSERT_TRUE(basket->load(view, nullptr, 0)->isLoaded());
        definition = static_cast<BinDefinition*>(basket->getFunctions().getDefinition(F::Kind::RecycleBin));
        ASSERT_NE(nullptr, definition);
    }

    void TearDown() override
    {
        // The definition belongs to the package, so a dialog a test left open is destroyed before
        // the base class takes its things down.
        if (definition && definition->hwnd)
            DestroyWindow(definition->hwnd);
        RecycleBinQuery::logicalDrives = savedDrives;
        RecycleBinQuery::queryDrive = savedQuery;
        RecycleBinQuery::playSound = savedSound;
        BinInstance::clock = savedClock;
        InstancesTest::TearDown();
    }

    // A scripted bin of one drive.
    static void script()
    {
        RecycleBinQuery::logicalDrives = onlyDriveC;
        RecycleBinQuery::queryDrive = scriptedQuery;
    }
    static BinInstance* binOf(Decoration* decoration)
    {
        return static_cast<BinInstance*>(
            decoration->getFunctions().findInstance(FunctionManager::kindBit(F::Kind::RecycleBin)));
    }
    // The trash's bottom and top along its own y axis.
    static void ends(Decoration* decoration, EntityManager::SubEntity* trash, vec3d& bottom, vec3d& top)
    {
        OrientedBox world;
        // The box is turned into world space first, so bottom and top stay the ends of the trash
        // even when the decoration is rotated.
        trash->box.transform(world, decoration->worldMatrix);
        vec3d reach;
        // Half the extent along the axis, as a vector from the center: with a center at height
        // 1.0, an upright unit axis and a half extent of 0.5 the ends lie at 0.5 and 1.5.
        vec3d::scaled(reach, world.axis2, world.half2);
        vec3d::minus(bottom, world.center, reach);
        vec3d::plus(top, world.center, reach);
    }
    static vec3d between(const vec3d& a, const vec3d& b, float part)
    {
        // Part 0 gives a, part 1 gives b, and 0.4 the point two fifths of the way from a to b.
        return vec3d(a.x + (b.x - a.x) * part, a.y + (b.y - a.y) * part, a.z + (b.z - a.z) * part);
    }
    void open()
    {
        definition->open(IDD_RECYCLE_BIN, nullptr, true);
        // A copy of its own, because closing the dialog resets definition->hwnd while the tests
        // still want to ask IsWindow about the old handle.
        hwnd = definition->hwnd;
        ASSERT_NE(nullptr, hwnd);
    }
    std::wstring text(int id) const
    {
        wchar_t buffer[128] = {};
        GetDlgItemTextW(hwnd, id, buffer, 128);
        return buffer;
    }

    DecoManager::Package* basket = nullptr;
    BinDefinition* definition = nullptr;
    HWND hwnd = nullptr;
    DWORD(WINAPI* savedDrives)() = nullptr;
    RecycleBinQuery::QueryDrive savedQuery = nullptr;
    void (*savedSound)(const wchar_t*) = nullptr;
    uint32_t (*savedClock)() = nullptr;
};

TEST_F(RecycleBins, TheTrashOfTheBasketDrawsWithItsOwnClipPlane)
{
    Decoration* bin = standing(basket, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    BinInstance* instance = binOf(bin);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* trash = instance->getTrashEntity();
    ASSERT_NE(nullptr, trash);
    EXPECT_TRUE(trash->clipPlaneOn);
    // Counts over all sub-entities of the decoration, so a plane switched on for the basket's
    // walls as well would be noticed.
    int clipped = 0;
    for (SCList<EntityManager::SubEntity>::Node* node = bin->subEntities.getHead(); node; node = node->next)
        clipped += node->element->clipPlaneOn ? 1 : 0;
    EXPECT_EQ(1, clipped) << "only the trash is cut";

    // A package whose trash is missing leaves the basket without trash, and the instance idle.
    DecoManager::Mesh* trashMesh = definition->trash;
    // Has to be cleared before the second basket is placed, which then gets no trash entity. The
    // definition is shared by the package's decorations, so the mesh is put back at the end.
    definition->trash = nullptr;
    Decoration* bare = standing(basket, vec3d(1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    ASSERT_NE(nullptr, binOf(bare));
    EXPECT_EQ(nullptr, binOf(bare)->getTrashEntity());
    // Scripted from here on, so that a query made in spite of the missing trash would raise the
    // counter.
    script();
    binItems = 4;
    binOf(bare)->update();
    EXPECT_EQ(0, queries) << "no trash, no query";
    definition->trash = trashMesh;
}

TEST_F(RecycleBins, TheTrashFollowsTheBinAtMostOnceASecondAndTheEmptiedSoundPlaysOnce)
{
    script();
    Decoration* bin = standing(basket, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    BinInstance* instance = binOf(bin);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* trash = instance->getTrashEntity();
    ASSERT_NE(nullptr, trash);
    // One update: advance is the milliseconds added to the clock beforehand, while queries and
    // sounds are running totals since the start of the test and not counts for the step.
    struct Step
    {
        const char* name;
        uint32_t advance;
        int64_t items;
        int queries;
        float level;
        bool hidden;
        int sounds;
    };
    // Each item adds 0.08 to the level, with a cap at 1: five give 0.4, twenty would give 1.6 and
    // stay at 1.0. A new query needs more than 1000 ms since the last one, so exactly 1000 does
    // nothing and one more millisecond does it. An empty bin hides the trash only when it was
    // filled before, which is why the first row keeps it visible and the fifth hides it with a
    // sound.
    const Step steps[] = {
        {"the first step queries at once: empty keeps the trash, cut at its bottom", 0, 0, 1, 0.0f, false, 0},
        {"five items, but within the second", 500, 5, 1, 0.0f, false, 0},
        {"past the second", 501, 5, 2, 0.4f, false, 0},
        {"twenty items fill it", 1001, 20, 3, 1.0f, false, 0},
        {"emptied from outside", 1001, 0, 4, 0.0f, true, 1},
        {"still empty: no second sound", 1001, 0, 5, 0.0f, true, 1},
        {"a second at most", 1000, 0, 5, 0.0f, true, 1},
        {"one item shows the trash again", 1, 1, 6, 0.08f, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clock and item count are set before the update, since the update reads both.
        now += step.advance;
        binItems = step.items;
        instance->update();
        EXPECT_EQ(step.queries, queries);
        EXPECT_FLOAT_EQ(step.level, instance->getLevel());
        EXPECT_EQ(step.hidden, trash->hidden != 0);
        // An ASSERT, because the line after the loop reads the first sound and needs it to exist.
        ASSERT_EQ(size_t(step.sounds), sounds.size());
    }
    EXPECT_EQ(L"EmptyRecycleBin", sounds[0]);

    // A resting window's idle pass follows the bin too.
    now += 1001;
    // The last step left one item, so finding none is a new emptying and brings the second sound.
    binItems = 0;
    instance->onIdle();
    EXPECT_TRUE(trash->hidden);
    EXPECT_EQ(2u, sounds.size());
    now += 500;
    binItems = 4;
    instance->onIdle();
    EXPECT_TRUE(trash->hidden) << "within the second";
    // 500 and 501 make 1001 ms since the last query, so this pass sees the four items: 4 * 0.08 =
    // 0.32.
    now += 501;
    instance->onIdle();
    EXPECT_FALSE(trash->hidden);
    EXPECT_FLOAT_EQ(0.32f, instance->getLevel());

    // The clock's wrap-around keeps the rhythm: a basket made just before it.
    now = 0xFFFFFC00u;
    // The clock stands 0x400 ms before its 32-bit wrap when this basket is made, and its own
    // timing starts here, independent of the first basket's.
    Decoration* later = standing(basket, vec3d(1.0f, 0.0f, 3.0f), 0.0f, nullptr);
    BinInstance* wrapped = binOf(later);
    ASSERT_NE(nullptr, wrapped);
    // The steps above have left a total behind, so the counts from here on are taken relative to
    // it.
    const int before = queries;
    wrapped->update();
    EXPECT_EQ(before + 1, queries) << "its first step";
    now += 0x200;
    wrapped->update();
    EXPECT_EQ(before + 1, queries) << "0x200 ms later";
    // The clock goes from 0xFFFFFE00 to 0x100. Unsigned subtraction still gives 0x100 - 0xFFFFFC00
    // = 0x500, or 1280 ms, which is past the second; a plain comparison of the two times would see
    // the clock run backwards.
    now += 0x300;
    wrapped->update();
    EXPECT_EQ(before + 2, queries) << "0x500 ms later, past the wrap";
}

TEST_F(RecycleBins, TheClipPlaneKeepsTheTrashAtOrBelowTheLevelAlongItsOwnAxis)
{
    script();
    binItems = 5;
    // The turned basket shows whether the plane is built with the decoration's orientation and not
    // only for an unrotated one.
    for (float degrees : {0.0f, 90.0f}) {
        SCOPED_TRACE(degrees);
        Decoration* bin = standing(basket, vec3d(0.0f, 0.0f, 3.0f), degrees, nullptr);
        BinInstance* instance = binOf(bin);
        ASSERT_NE(nullptr, instance);
        EntityManager::SubEntity* trash = instance->getTrashEntity();
        ASSERT_NE(nullptr, trash);
        instance->update();
        ASSERT_FLOAT_EQ(0.4f, instance->getLevel());
        vec3d bottom, top;
        ends(bin, trash, bottom, top);
        // A positive distance is the side that stays visible. The points at 0.38 and 0.42 enclose
        // the level of 0.4, so the plane may be off by no more than 0.02 of the trash's height.
        EXPECT_GT(trash->clipPlane.distanceTo(between(bottom, top, 0.0f)), 0.0f);
        EXPECT_GT(trash->clipPlane.distanceTo(between(bottom, top, 0.38f)), 0.0f);
        EXPECT_LT(trash->clipPlane.distanceTo(between(bottom, top, 0.42f)), 0.0f);
        EXPECT_LT(trash->clipPlane.distanceTo(between(bottom, top, 1.0f)), 0.0f);
        // Clears the room so that the next pass places its basket alone at the same spot; bin,
        // instance and trash are not used after this.
        room->getEntityManager()->clear();
    }
}

TEST_F(RecycleBins, AFrameShowsTheTrashCutAtTheLevel)
{
    script();
    binItems = 5;
    Decoration* bin = standing(basket, vec3d(0.0f, 0.0f, 3.0f), 0.0f, nullptr);
    BinInstance* instance = binOf(bin);
    ASSERT_NE(nullptr, instance);
    EntityManager::SubEntity* trash = instance->getTrashEntity();
    ASSERT_NE(nullptr, trash);
    instance->update();
    ASSERT_FLOAT_EQ(0.4f, instance->getLevel());
    vec3d bottom, top;
    ends(bin, trash, bottom, top);
    OffscreenTarget target(view, side, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(target.draw([&] {
        // Unlit drawing keeps shading out of the picture: a trash pixel that came out black would
        // be counted as background.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The mesh has to be bound before the sub-entity draws from it.
        trash->getStoredMesh()->bind();
        trash->draw();
    }));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    target.project(bottom, x0, y0);
    target.project(top, x1, y1);
    // The longer of the two screen distances, so that one step along the line moves by at most one
    // pixel in either direction and no pixel row of the trash is jumped over.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    ASSERT_GT(steps, 8) << "the trash stands across the view";
    int drawn = 0, first = -1, last = -1;
    // Walks from the projected bottom to the projected top, both included, which makes steps + 1
    // samples.
    for (int i = 0; i <= steps; ++i)
        if (target.pixel(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) != 0xFF000000u) {
            ++drawn;
            first = first < 0 ? i : first;
            last = i;
        }
    // The tolerance is one and a half samples: with 50 steps, 0.4 of 51 samples is 20.4, so 19 to
    // 21 drawn pixels pass.
    EXPECT_NEAR(0.4f, float(drawn) / float(steps + 1), 1.5f / float(steps + 1));
    // Holds only without gaps between the first and the last drawn pixel. It also fails when
    // nothing is drawn, as -1 - -1 + 1 is 1 and not 0.
    EXPECT_EQ(last - first + 1, drawn) << "one run";
    // Two samples are left for the rounding of the projected bottom point.
    EXPECT_LE(first, 2) << "from the bottom";
}

TEST_F(RecycleBins, TheDialogPicksTheTrashAndShowsItByFileName)
{
    DecoManager::Mesh* walls = nullptr;
    for (SCList<DecoManager::Mesh>::Node* node = basket->getMeshes().getHead(); node; node = node->next)
        if (node->element != definition->trash)
            walls = node->element;
    ASSERT_NE(nullptr, walls);
    DecoManager::Mesh* trash = definition->trash;
    open();
    EXPECT_EQ(L"Recycle bin", [&] {
        wchar_t title[64] = {};
        GetWindowTextW(hwnd, title, 64);
        return std::wstring(title);
    }());
    EXPECT_EQ(L"Trash", text(IDC_RECYCLE_BIN_TRASH_GROUP));
    EXPECT_EQ(L"Test fill level", text(IDC_RECYCLE_BIN_TEST_GROUP));
    EXPECT_EQ(L"Trash", text(IDC_RECYCLE_BIN_TRASH));

    definition->onMeshPicked(walls);
    EXPECT_EQ(trash, definition->trash) << "a pick without Select changes nothing";
    // The click arms exactly one pick: selecting becomes 1 and falls back to 0 with the next mesh,
    // so each further pick below needs its own click.
    SendMessageW(GetDlgItem(hwnd, IDC_RECYCLE_BIN_SELECT), BM_CLICK, 0, 0);
    EXPECT_EQ(L"Please select a mesh...", text(IDC_RECYCLE_BIN_TRASH));
    EXPECT_EQ(1, definition->selecting);
    definition->onMeshPicked(walls);
    EXPECT_EQ(walls, definition->trash);
    EXPECT_EQ(0, definition->selecting);
    EXPECT_EQ(L"Basket", text(IDC_RECYCLE_BIN_TRASH));

    // A name with folders shows its file-name part; no trash shows "NoSelection".
    const String savedName = walls->meshName;
    // Holds both kinds of separator; the name shown starts after the last one of either kind.
    walls->meshName = String(L"Models\\Bins/Paper");
    SendMessageW(GetDlgItem(hwnd, IDC_RECYCLE_BIN_SELECT), BM_CLICK, 0, 0);
    definition->onMeshPicked(walls);
    EXPECT_EQ(L"Paper", text(IDC_RECYCLE_BIN_TRASH));
    walls->meshName = savedName;
    SendMessageW(GetDlgItem(hwnd, IDC_RECYCLE_BIN_SELECT), BM_CLICK, 0, 0);
    // Null is a valid pick and clears the trash, unlike a pick that comes without Select.
    definition->onMeshPicked(nullptr);
    EXPECT_EQ(L"No selection", text(IDC_RECYCLE_BIN_TRASH));
    EXPECT_EQ(nullptr, definition->trash);
    definition->trash = trash;

    for (int command : {IDCANCEL, 8}) {
        SCOPED_TRACE(command);
        // The first pass closes the dialog opened at the top of the test, the second has to open a
        // new one.
        if (!definition->hwnd)
            open();
        SendMessageW(hwnd, WM_COMMAND, command, 0);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(nullptr, definition->hwnd);
    }
}

TEST_F(RecycleBins, ThePreviewClipsTheTrashAtTheTestLevelWhileTheDialogIsOpen)
{
    D3D::Device* d3d = D3D::getDevice();
    ASSERT_NE(nullptr, d3d);
    DecoManager::Mesh* trash = definition->trash;
    ASSERT_NE(nullptr, trash);
    bbox3d box;
    trash->getWorldBox(box);
    // A point on the box's diagonal. Its height is the same fraction of the box's height, which is
    // what the clip plane is compared with.
    auto at = [&](float part) { return between(box.min, box.max, part); };
    definition->pushEditorClipPlane(trash);
    EXPECT_EQ(0, d3d->clipPlaneCount) << "no dialog open";

    open();
    DecoManager::Mesh* walls = nullptr;
    for (SCList<DecoManager::Mesh>::Node* node = basket->getMeshes().getHead(); node; node = node->next)
        if (node->element != trash)
            walls = node->element;
    definition->pushEditorClipPlane(walls);
    EXPECT_EQ(0, d3d->clipPlaneCount) << "not the trash";
    // The slider sets the test level the next push shows.
    for (int position : {25, 70}) {
        SCOPED_TRACE(position);
        HWND slider = GetDlgItem(hwnd, IDC_RECYCLE_BIN_TEST_LEVEL);
        // The position is a percentage: 25 becomes a test level of 0.25. The message moves the
        // slider but the dialog takes the value over when it is told of the custom draw.
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        // The slider sends this notification while painting; sending it by hand keeps the test
        // independent of when the window paints.
        NMHDR header = {slider, IDC_RECYCLE_BIN_TEST_LEVEL, static_cast<UINT>(NM_CUSTOMDRAW)};
        SendMessageW(hwnd, WM_NOTIFY, IDC_RECYCLE_BIN_TEST_LEVEL, reinterpret_cast<LPARAM>(&header));
        const float level = float(position) / 100.0f;
        EXPECT_FLOAT_EQ(level, definition->testLevel);
        definition->pushEditorClipPlane(trash);
        ASSERT_EQ(1, d3d->clipPlaneCount);
        float plane[4] = {};
        // Read back from the Direct3D device itself, so the check covers the plane really set and
        // not only the wrapper's count.
        ASSERT_EQ(D3D_OK, D3D::Device::device->GetClipPlane(0, plane));
        // The plane equation ax + by + cz + d; Direct3D keeps the points where it is not negative.
        auto sideOf = [&](const vec3d& p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; };
        EXPECT_GT(sideOf(at(level - 0.05f)), 0.0f);
        EXPECT_LT(sideOf(at(level + 0.05f)), 0.0f);
        // Each push needs its pop: a plane left over from the first pass would make the count 2 in
        // the second.
        definition->popEditorClipPlane(trash);
        EXPECT_EQ(0, d3d->clipPlaneCount);
    }
}

TEST_F(RecycleBins, TheEmptyVerbEmptiesTheRealBinAndOtherVerbsGoToTheShell)
{
    // This test does not call script(), so the calls go to the real bin. The flags keep the shell
    // from asking, showing progress or playing its sound.
    RecycleBinQuery::emptyAll(nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
    // What the session's bin keeps through an empty (left by other test programs of the run).
    const int kept = RecycleBinQuery::countItems(RecycleBinQuery::AllDrives);
    FileTestFolder::writeBytes(files / L"waste.txt", {'x'});
    std::wstring from = files / L"waste.txt";
    // SHFileOperationW reads a list of paths closed by an empty one. The appended null ends the
    // path and the one behind c_str() ends the list.
    from += L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_ALLOWUNDO is what sends the file to the bin instead of deleting it for good; the other
    // flags suppress dialogs that would stop the test.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    ASSERT_EQ(0, SHFileOperationW(&operation));
    ASSERT_GT(RecycleBinQuery::countItems(RecycleBinQuery::AllDrives), kept) << "the file went to the test's trash";

    // The shell's question is answered yes by the empty call itself.
    HRESULT(WINAPI * savedEmpty)(HWND, LPCWSTR, DWORD) = RecycleBinQuery::emptyBin;
    // Reset so that the zero checked after the other verbs proves that the empty call was not
    // reached.
    askedFlags = 0;
    // Up to the line that puts the pointer back there are only EXPECT checks, so a failure cannot
    // leave the test with the replacement still in force.
    RecycleBinQuery::emptyBin = confirmedEmpty;
    for (const wchar_t* other : {L"open", L"explore", L"properties", L"emptyish", L""})
        EXPECT_EQ(0, FunctionManager::recycleBinVerb(nullptr, other)) << std::string(other, other + wcslen(other));
    EXPECT_EQ(0u, askedFlags) << "other verbs leave the bin alone";
    EXPECT_GT(RecycleBinQuery::countItems(RecycleBinQuery::AllDrives), kept);
    // A result of 1 means the verb was handled here, while 0 leaves it to the shell. The word
    // "emptyish" above shows that a matching beginning is not enough.
    EXPECT_EQ(1, FunctionManager::recycleBinVerb(nullptr, L"Empty"));
    RecycleBinQuery::emptyBin = savedEmpty;
    // Only the caller's own flag is in askedFlags; the two that confirmedEmpty adds were never
    // stored there.
    EXPECT_EQ(DWORD(SHERB_NOSOUND), askedFlags) << "the shell asks and makes no sound";
    EXPECT_EQ(kept, RecycleBinQuery::countItems(RecycleBinQuery::AllDrives));
}

} // namespace
