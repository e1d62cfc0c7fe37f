// The default file and pile packages carry the kinds that make icons whole.
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/DefaultPackages.h"
#include "functions/IconProjection.h"
#include "functions/RecycleBin.h"
#include "functions/Tray.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    typedef DecoManager::Functions F;

    // The default package of that name written to the temporary folder, then loaded whole.
    struct Written {
        // Kept because the destructor deletes the file by this path.
        String path;
        DecoManager::Package* package = nullptr;
        // The file name depends only on the package name, so two live objects for the same name
        // would share one file.
        explicit Written(const wchar_t* name)
        {
            wchar_t base[MAX_PATH];
            GetTempPathW(MAX_PATH, base);
            path = String(base).concatText(name).concatText(L"-functions.dec");
            // The ASSERT macros return from the function and cannot be used in a constructor, so a
            // failed write is recorded here and loading still goes ahead.
            EXPECT_TRUE(DefaultPackages::writeFile(String(name), path));
            package = new DecoManager::Package(path);
            package->load(nullptr, nullptr, 1);
        }
        // Frees the package before its file is deleted. Pointers a test took from the package end
        // here too, so they must not outlive the Written object.
        ~Written()
        {
            delete package;
            DeleteFileW(path.getText());
        }
    };
}

TEST(DefaultPackages, FileCardShowsItsPictureAndName)
{
    Written file(L"DefFile");
    F& functions = file.package->getFunctions();
    // The word "class" is needed because F::IconProjection is also the value that getDefinition
    // takes, and that value hides the type's name.
    auto* projection = static_cast<class F::IconProjection*>(functions.getDefinition(F::IconProjection));
    ASSERT_NE(nullptr, projection);
    EXPECT_FLOAT_EQ(0.75f, projection->scale.x);
    // Both faces of the card within the square.
    EXPECT_EQ(12, projection->decal.indexCount());
    EXPECT_NE(nullptr, functions.getDefinition(F::FilenameLabel));
}

// Loads the pile package and checks each tray slot's mesh by name, along with the direction in
// which it fills.
TEST(DefaultPackages, PileFillsItsThreeSlots)
{
    Written pile(L"DefPile");
    F& functions = pile.package->getFunctions();
    auto* tray = static_cast<class F::Tray*>(functions.getDefinition(F::Tray));
    ASSERT_NE(nullptr, tray);
    const wchar_t* const names[3] = {L"Slot1", L"Slot2", L"Slot3"};
    for (int i = 0; i < 3; ++i) {
        // Ends the test on an empty slot, since the next line reads through the pointer.
        ASSERT_NE(nullptr, tray->slots[i].mesh) << i;
        EXPECT_TRUE(stringsEqual(String(names[i]), tray->slots[i].mesh->meshName)) << i;
        // Axis 2 is z, and invert 0 keeps the part on the low side of the fill level.
        EXPECT_EQ(2, tray->slots[i].axis) << "the sheets grow in length";
        EXPECT_EQ(0, tray->slots[i].invert) << i;
    }
    // With ten steps each icon adds a tenth: three icons fill the tray to 0.3, and ten or more
    // fill it completely.
    EXPECT_EQ(10, tray->subdivision);
    EXPECT_NE(nullptr, functions.getDefinition(F::FilenameLabel));
}

TEST(DefaultPackages, RecycleBinAndLampGetNoCaption)
{
    // Each package is written, loaded and removed again before the next one.
    for (const wchar_t* name : {L"ClassicBasket", L"ModernLamp"}) {
        Written package(name);
        EXPECT_EQ(nullptr, package.package->getFunctions().getDefinition(F::FilenameLabel));
    }
}

TEST(DefaultPackages, BasketHoldsTheTrashThatItsRecycleBinNames)
{
    Written basket(L"ClassicBasket");
    DecoManager::Package& package = *basket.package;
    EXPECT_EQ(DecoManager::categorySysRecycleBin, package.getCategoryId());
    auto* bin = static_cast<class F::RecycleBin*>(package.getFunctions().getDefinition(F::RecycleBin));
    ASSERT_NE(nullptr, bin);
    // Checked apart from the definition itself, because the bin can exist while its trash pointer
    // is null, and the lines below read through it.
    ASSERT_NE(nullptr, bin->trash);
    EXPECT_TRUE(stringsEqual(String(L"Trash"), bin->trash->meshName));
    DecoManager::Mesh* walls = nullptr;
    // The loop does not stop at a match, so the last mesh of that name would be taken.
    for (SCList<DecoManager::Mesh>::Node* node = package.getMeshes().getHead(); node; node = node->next)
        if (stringsEqual(String(L"Basket"), node->element->meshName))
            walls = node->element;
    ASSERT_NE(nullptr, walls);
    // The trash stands inside the walls, from the floor plate up to just below the rim.
    bbox3d inside, outside;
    // Both boxes are taken in world space, so the two meshes compare directly even if each has its
    // own placement.
    bin->trash->getWorldBox(inside);
    walls->getWorldBox(outside);
    EXPECT_GT(inside.min.x, outside.min.x);
    EXPECT_LT(inside.max.x, outside.max.x);
    EXPECT_GT(inside.min.z, outside.min.z);
    EXPECT_LT(inside.max.z, outside.max.z);
    EXPECT_GT(inside.min.y, outside.min.y);
    EXPECT_LT(inside.max.y, outside.max.y);
    // The trash must take up more than four fifths of the walls' height: for walls 1.0 high, more
    // than 0.8.
    EXPECT_GT(inside.max.y - inside.min.y, 0.8f * (outside.max.y - outside.min.y));
}
