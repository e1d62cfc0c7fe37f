// Icons dropped onto a folder icon fly into it: once they arrive their files are in the folder;
// a refused move brings them back at scale 1.
#include "DeskFixture.h"

#include <cmath>
#include <string>

using FlyIn = DeskTest;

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
    FolderManager::fileOperation = refuseFileOperation;
    const vec3d folderAt = centreOf(body(L"dest"));
    dropBothOnFolder();
    run(65);
    for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
        EXPECT_TRUE(exists(desk + L"\\" + name)) << std::wstring(name);
        Decoration* back = body(name);
        ASSERT_NE(nullptr, back) << std::wstring(name);
        EXPECT_FLOAT_EQ(1.0f, back->getScale()) << std::wstring(name);
        const vec3d at = centreOf(back);
        EXPECT_GT(std::hypot(at.x - folderAt.x, at.y - folderAt.y), 0.05f) << "placed again, not left in the folder icon";
    }
}
