// The icons of a folder in a room: dropped onto a folder icon they fly into it (a refused move
// brings them back at scale 1); arranged on the floor by a sort key; given another style by kind.
#include "DeskFixture.h"

#include "decorations/DecoShader.h"
#include "decorations/BaseEntityData.h"
#include "decorations/FunctionManager.h"
#include "functions/FilenameLabelInstance.h"
#include "items/Raster.h"
#include "render/StateBlock.h"
#include "scene/SubEntity.h"

#include <cmath>
#include <string>

using FlyIn = DeskTest;

// Looks at the flight twice: early on, when the icons are already shrinking but the files must
// still be in place, and after it, when both files must be in the folder. No replacement for the
// file operation is installed, so the files really move on disk.
TEST_F(FlyIn, TheFilesMoveOnlyOnceTheIconsHaveArrived)
{
    dropBothOnFolder();
    run(5);
    EXPECT_TRUE(exists(desk + L"\\a.txt")) << "the files wait for the icons";
    EXPECT_LT(body(L"a.txt")->getScale(), 1.0f) << "the icon shrinks on its way";
    run(60);
    for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
        EXPECT_TRUE(exists(desk + L"\\dest\\" + name)) << std::wstring(name);
        EXPECT_FALSE(exists(desk + L"\\" + name)) << std::wstring(name);
    }
}

TEST_F(FlyIn, ARefusedMoveBringsTheIconsBackAtScaleOne)
{
    // Stays installed until the fixture's TearDown puts the real operation back.
    FolderManager::fileOperation = refuseFileOperation;
    // Taken before the drop, while the folder icon's body is known to be there, as the point the
    // returned icons must keep away from.
    const vec3d folderAt = centreOf(body(L"dest"));
    dropBothOnFolder();
    // As long as both waits of the successful move together, 5 and 60, so the flight is over and
    // the refusal has been dealt with.
    run(65);
    for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
        EXPECT_TRUE(exists(desk + L"\\" + name)) << std::wstring(name);
        // Looked up again after the flight instead of being kept from before, since the icon may
        // have been given another body.
        Decoration* back = body(name);
        ASSERT_NE(nullptr, back) << std::wstring(name);
        EXPECT_FLOAT_EQ(1.0f, back->getScale()) << std::wstring(name);
        const vec3d at = centreOf(back);
        // Measures the distance across the floor only; a difference in height alone would not
        // count as being placed again.
        EXPECT_GT(std::hypot(at.x - folderAt.x, at.y - folderAt.y), 0.05f) << "placed again, not left in the folder icon";
        auto* caption = DecoManager::Functions::FilenameLabel::Instance::of(back);
        ASSERT_NE(nullptr, caption) << std::wstring(name);
        EXPECT_FALSE(caption->isHidden()) << "the caption comes back " << std::wstring(name);
        BaseEntityData record;
        // The visible caption and the saved record are checked separately, because a hidden flag
        // left in the record would come back with the saved data.
        back->writeData(record);
        EXPECT_EQ(0, record.flags & DecoManager::Functions::FilenameLabel::Instance::flagHidden)
            << "saved with its caption " << std::wstring(name);
    }
}

// "SortBy" "Name" gives the folder first, then the files by name, the first free floor cells in
// cell order; "Nearest" leaves each icon in the cell it lies in; plain decorations never move.
TEST_F(FlyIn, SortingByNameFillsTheFirstCellsInNameOrderAndNearestKeepsEachCell)
{
    // The view is set before the raster is made and updated, because the number of floor cells
    // found depends on what the view shows.
    lookAlongZ(view);
    room->createRaster();
    Raster* raster = room->getRaster();
    ASSERT_NE(nullptr, raster);
    raster->update(false, true, 4);
    if (raster->freeCellCount(4) < 3)
        GTEST_SKIP() << "the view shows fewer than three floor cells";
    vec3d cells[3];
    // Collects the expected targets in the raster's own order before anything is arranged. Three
    // calls have to hand out three different cells for the comparison below to mean anything.
    for (vec3d& cell : cells)
        ASSERT_TRUE(raster->firstFreeCell(4, cell, true));
    Room::EntityManager* list = room->getEntityManager();
    const vec3d none(0.0f, 0.0f, 0.0f);

    // The first argument selects the order: 2 sorts by name here, and 1 further down is the
    // nearest cell.
    list->tileOnFloor(2, false, none, none, icons);
    const wchar_t* byName[] = {L"dest", L"a.txt", L"b.txt"};
    for (int i = 0; i < 3; ++i) {
        // Arranging does not move a body at once. It gives the body a task, and the target pose
        // can be read from that task before the flight starts.
        FunctionManager::TaskListener* task = body(byName[i])->getFunctions().getTask();
        ASSERT_NE(nullptr, task) << std::wstring(byName[i]);
        const vec3d target = task->getTargetPose().getRow(4);
        // Only x and y identify the cell; the height of the target is left out of the comparison.
        EXPECT_NEAR(cells[i].x, target.x, 1e-3f) << std::wstring(byName[i]);
        EXPECT_NEAR(cells[i].y, target.y, 1e-3f) << std::wstring(byName[i]);
    }
    // Drives the tasks directly, 60 updates for each body, so the flights come to their end. The
    // run after it lets the bodies settle, so that the second arrangement starts from icons lying
    // in their cells.
    for (int frame = 0; frame < 60; ++frame)
        for (SCList<BaseEntity>::Node* n = list->getEntities().getHead(); n; n = n->next)
            static_cast<Decoration*>(n->element)->getFunctions().update();
    run(35);

    // Placed before the second arrangement so that it is in the room's list and could be picked up
    // by mistake. It belongs to no icon and must get no task.
    Decoration* plain = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, plain);
    list->tileOnFloor(1, false, none, none, icons);
    EXPECT_EQ(nullptr, plain->getFunctions().getTask()) << "only icons are arranged";
    for (int i = 0; i < 3; ++i) {
        Decoration* d = body(byName[i]);
        FunctionManager::TaskListener* task = d->getFunctions().getTask();
        ASSERT_NE(nullptr, task) << std::wstring(byName[i]);
        const vec3d target = task->getTargetPose().getRow(4);
        EXPECT_NEAR(cells[i].x, target.x, 1e-3f) << "stays in its cell " << std::wstring(byName[i]);
        EXPECT_NEAR(cells[i].y, target.y, 1e-3f) << "stays in its cell " << std::wstring(byName[i]);
    }
}

// A file package of another name beside the default one: a folder icon's new style changes the
// folder icons and the room's folder package, a file icon's the file icons and the file package.
TEST_F(FlyIn, AnIconsNewStyleChangesEveryIconOfItsKindAndTheRoomsPackageName)
{
    // A byte copy of the default package under another name is enough, as only the name has to
    // differ. TRUE makes the copy fail if the target already exists, so an old file cannot be
    // mistaken for this one.
    ASSERT_TRUE(CopyFileW(manager->getPath(String(L"DefFile")).getText(), manager->getPath(String(L"Card")).getText(), TRUE));
    manager->rescan();
    DynArray<DecoManager::Package*> files(8);
    int count = 0;
    manager->getPackagesOfCategory(files, count, DecoManager::categorySysFile);
    // changeDecoPackage takes a position in the category's list, not a name, so the position of
    // the copy is searched for. It stays -1 if the rescan did not find the package.
    int card = -1;
    for (int i = 0; i < count; ++i)
        if (stringsEqual((*files.at(i))->getName(), String(L"Card")))
            card = i;
    ASSERT_GE(card, 0);
    struct Case {
        const wchar_t* chosen;
        std::vector<std::wstring> changed, kept;
        int slot;
    } cases[] = {{L"dest", {L"dest"}, {L"a.txt", L"b.txt"}, 0}, {L"a.txt", {L"a.txt", L"b.txt"}, {}, 1}};
    // The order of the cases matters. The first gives the folder icon the new package and must
    // leave both files alone; by the second the folder already wears it, which is why nothing is
    // listed as kept there.
    for (const Case& c : cases) {
        room->getEntityManager()->changeDecoPackage(body(c.chosen), card);
        for (const std::wstring& name : c.changed) {
            // The body is fetched again after the change, so this also shows that the icon did not
            // lose it.
            ASSERT_NE(nullptr, body(name)) << name;
            EXPECT_TRUE(stringsEqual(String(L"Card"), body(name)->getDecoPackage()->getName())) << name;
        }
        for (const std::wstring& name : c.kept) {
            ASSERT_NE(nullptr, body(name)) << name;
            EXPECT_FALSE(stringsEqual(String(L"Card"), body(name)->getDecoPackage()->getName())) << name;
        }
        EXPECT_TRUE(stringsEqual(String(L"Card"), room->getSettings()->itemPackages[c.slot])) << c.slot;
    }
}

// A cut (or hidden) item's body records its material with 0.4 of the record's alpha values, on
// the device too, however often it is recorded.
TEST_F(FlyIn, ACutIconsBodyIsRecordedAtFourTenthsOfItsAlpha)
{
    Decoration* d = body(L"a.txt");
    // The final 0 sets neither bit and expects a factor of 1, so it also proves that the full
    // alpha returns after the two dimmed states.
    for (int32_t state : {int32_t(FolderManager::Item::StateCut), int32_t(FolderManager::Item::StateHidden), 0}) {
        // Both bits are cleared first, or the hidden case would still carry the cut bit of the
        // case before.
        FolderManager::Item::of(d->getItem())->setStateBit(FolderManager::Item::StateCut | FolderManager::Item::StateHidden, false);
        FolderManager::Item::of(d->getItem())->setStateBit(state, true);
        d->updateShaders();
        // Recorded twice: a record scaled in place would show 0.16.
        d->updateShaders();
        const float factor = state ? 0.4f : 1.0f;
        int checked = 0;
        for (int i = 0; i < d->getMeshCount(); ++i) {
            Decoration::Mesh* entry = d->getMeshEntry(i);
            const DecoManager::Shader* record = static_cast<const DecoManager::Shader*>(entry->data);
            // Only entries of kind 0 with both a sub-entity and a shader record can be compared;
            // the rest are passed over.
            if (entry->kind != 0 || !entry->subEntity || !record)
                continue;
            const Material& recorded = entry->subEntity->material.material;
            EXPECT_FLOAT_EQ(factor * record->material.diffuse.a, recorded.diffuse.a) << state;
            EXPECT_FLOAT_EQ(factor * record->material.ambient.a, recorded.ambient.a) << state;
            EXPECT_FLOAT_EQ(factor * record->material.specular.a, recorded.specular.a) << state;
            EXPECT_FLOAT_EQ(factor * record->material.emissive.a, recorded.emissive.a) << state;
            // The material is read from the device between begin and end, while the entry's state
            // blocks are in force. This catches a recorded state block that still holds the old
            // alpha although the material in memory is right.
            entry->subEntity->stateBlocks.begin();
            D3DMATERIAL9 onDevice = {};
            device->GetMaterial(&onDevice);
            entry->subEntity->stateBlocks.end();
            EXPECT_FLOAT_EQ(factor * record->material.diffuse.a, onDevice.Diffuse.a) << state;
            ++checked;
        }
        // Without this the test would pass even if each entry had been passed over.
        EXPECT_GT(checked, 0);
    }
}
