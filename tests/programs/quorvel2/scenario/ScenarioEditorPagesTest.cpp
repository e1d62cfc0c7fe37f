// The decoration editor's pages in the running program: an OBJ and an XML mesh chosen in the
// file dialog, a texture and a transparency, a collision shape and the drop test, a spot light,
// then the save; the package file holds what the pages set.
#include "ScenarioFixture.h"
#include "ScenarioPictures.h"

#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace scenario {
namespace {

const int createDecorationCommand = 30706;
const int previewControl = 1168;
const int nameTitleEdit = 1017;
const int userCategoryButton = 1124;
const int userCategoryEdit = 1146;
// The file dialog's file name box.
const int fileNameBox = 1148;
// Page controls.
const int meshList = 1023;
const int addMesh = 1022;
const int openTexture = 1024;
const int textureSize = 1007;
const int transparencyBar = 1056;
const int addShape = 1083;
const int shapeCount = 1086;
const int startTest = 1075;
const int addLight = 1096;
const int lightCount = 1099;
const int spotRadio = 1151;
const wchar_t decorationTitle[] = L"Scenario pages";
// The Decoration menu's command of the first package of the program's list; the others follow.
const int firstPackageCommand = 30450;

bool writeFile(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// A box of side 1 after the readers' scale, standing on y = 0.
std::string boxObj()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i & 1 ? 100 : -100) + " " + std::to_string(i & 2 ? 200 : 0) + " " +
                std::to_string(i & 4 ? 100 : -100) + "\n";
    text += "vt 0 0\nvt 1 0\nvt 1 1\n";
    const int faces[6][4] = {{1, 2, 4, 3}, {5, 7, 8, 6}, {1, 5, 6, 2}, {3, 4, 8, 7}, {1, 3, 7, 5}, {2, 6, 8, 4}};
    for (const auto& f : faces)
        text += "f " + std::to_string(f[0]) + "/1 " + std::to_string(f[1]) + "/2 " + std::to_string(f[2]) + "/3 " +
                std::to_string(f[3]) + "/1\n";
    return text;
}

// An XML mesh of two triangle sets: a roof of two triangles above the box and a flag.
std::string roofDae()
{
    auto source = [](const std::string& name, const std::string& values, int count) {
        return "<source id=\"" + name + "\" name=\"" + name + "\">\n  <float_array id=\"" + name + "-a\" count=\"" +
               std::to_string(count) + "\">" + values + "</float_array>\n  </source>\n  ";
    };
    auto set = [](int count, const std::string& indices) {
        return "<triangles count=\"" + std::to_string(count) +
               "\">\n  <input semantic=\"VERTEX\" source=\"#p\"/>\n  <input semantic=\"NORMAL\" source=\"#n\"/>\n"
               "  <input semantic=\"TEXCOORD\" source=\"#t\"/>\n  <p>" +
               indices + "</p>\n  </triangles>\n  ";
    };
    return "<?xml version=\"1.0\"?>\n<COLLADA>\n <library_geometries>\n  <geometry>\n  <mesh>\n  " +
           source("position", "-0.6 1 -0.6 0.6 1 -0.6 0 1.6 0 0.6 1 0.6 0 2 0 0.3 1.8 0", 18) +
           source("normal", "0 0.7 -0.7 0 0.7 0.7 1 0 0", 9) + source("map1", "0 0 1 0 0.5 1", 6) +
           set(2, "0 0 0 1 0 1 2 0 2 1 1 0 3 1 1 2 1 2") + set(1, "2 2 0 4 2 1 5 2 2") +
           "</mesh>\n  </geometry>\n </library_geometries>\n</COLLADA>\n";
}

// A 16 x 16 24-bit picture in one colour.
std::string bitmap()
{
    const int edge = 16;
    std::string file = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        file += char(v);
        file += char(v >> 8);
    };
    u32(54 + edge * edge * 3);
    u32(0);
    u32(54);
    u32(40);
    u32(edge);
    u32(edge);
    u16(1);
    u16(24);
    u32(0);
    u32(edge * edge * 3);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int i = 0; i < edge * edge; ++i)
        file += std::string("\x20\x80\xE0", 3);
    return file;
}

bool closed(HWND window)
{
    for (int i = 0; i < 150 && IsWindow(window); ++i)
        Sleep(100);
    return !IsWindow(window);
}

} // namespace

class ScenarioEditorPages : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        Scenario::SetUpTestSuite();
        if (!program || !program->running() || !program->quit(60000))
            return;
        // An empty decoration folder: the saved package leads the program's list (the default
        // packages are made again on first need, after it).
        const std::wstring decorations = dataFolder() + L"Decorations";
        CreateDirectoryW(decorations.c_str(), nullptr);
        emptyFolder(decorations);
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // A press of the page's button that opens the file dialog, answered with path.
    static bool chooseFile(HWND page, int button, const std::wstring& path)
    {
        if (!pressDialogButton(page, button))
            return false;
        HWND files = waitForDialogOf(program->id(), fileNameBox, 20000);
        if (!files)
            return false;
        return setControlText(files, fileNameBox, path) && pressDialogButton(files, IDOK) && closed(files);
    }

    // Frames until the condition holds; false after 20 frames.
    static bool framesUntil(const std::function<bool()>& condition, std::string& why)
    {
        Frame frame;
        for (int i = 0; i < 20; ++i) {
            if (condition())
                return true;
            if (!program->requestFrame(frame, 30000, why))
                return false;
        }
        return condition();
    }
};

TEST_F(ScenarioEditorPages, Step1_MeshesTextureTransparencyShapeDropTestAndLightReachThePackage)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    const std::wstring obj = buildPath(L"scenario-box.obj");
    const std::wstring dae = buildPath(L"scenario-roof.dae");
    const std::wstring picture = buildPath(L"scenario-wood.bmp");
    ASSERT_TRUE(writeFile(obj, boxObj()));
    ASSERT_TRUE(writeFile(dae, roofDae()));
    ASSERT_TRUE(writeFile(picture, bitmap()));
    const std::wstring file = dataFolder() + L"Decorations\\" + decorationTitle + L".dec";
    DeleteFileW(file.c_str());

    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, createDecorationCommand, 0));
    HWND editor = waitForDialogOf(program->id(), previewControl, 30000);
    ASSERT_TRUE(editor) << "no decoration editor";
    HWND meshes = pageWith(editor, addMesh);
    HWND shader = pageWith(editor, transparencyBar);
    HWND physics = pageWith(editor, startTest);
    HWND lights = pageWith(editor, addLight);
    ASSERT_TRUE(meshes && shader && physics && lights) << "the editor lacks a page";
    HWND list = GetDlgItem(meshes, meshList);

    // The box from its OBJ file, then the two sets of the XML mesh.
    ASSERT_TRUE(chooseFile(meshes, addMesh, obj)) << "no file dialog for the OBJ mesh";
    EXPECT_TRUE(framesUntil([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 1; }, why)) << why;
    ASSERT_TRUE(chooseFile(meshes, addMesh, dae)) << "no file dialog for the XML mesh";
    EXPECT_TRUE(framesUntil([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 3; }, why)) << why;
    EXPECT_EQ(2, SendMessageW(list, LB_GETCURSEL, 0, 0)) << "the last XML mesh is not selected";

    // A texture for the selected mesh, and a transparency of 0.25.
    ASSERT_TRUE(chooseFile(meshes, openTexture, picture)) << "no file dialog for the texture";
    EXPECT_TRUE(framesUntil([&] { return controlText(meshes, textureSize) == L"16x16"; }, why))
        << "texture size " << std::string(controlText(meshes, textureSize).begin(), controlText(meshes, textureSize).end());
    SendMessageW(GetDlgItem(shader, transparencyBar), TBM_SETPOS, TRUE, 25);
    PostMessageW(shader, WM_NOTIFY, transparencyBar, 0);

    // A second shape on the selected mesh and the drop test.
    ASSERT_TRUE(pressDialogButton(physics, addShape));
    EXPECT_TRUE(framesUntil([&] { return controlText(physics, shapeCount) == L"2"; }, why)) << why;
    Picture before, falling;
    HWND preview = GetDlgItem(editor, previewControl);
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    windowPicture(preview, editor, before, why);
    ASSERT_TRUE(pressDialogButton(physics, startTest));
    // The decoration leaves its place at once: it falls from a height of 15.
    size_t differing = 0;
    for (int i = 0; i < 20 && differing <= 100; ++i) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        differing = 0;
        if (windowPicture(preview, editor, falling, why))
            for (size_t k = 0; k < before.pixels.size() && k < falling.pixels.size(); ++k)
                differing += before.pixels[k] != falling.pixels[k];
    }
    keep("editor-pages", before, "before-drop");
    keep("editor-pages", falling, "dropping");
    EXPECT_GT(differing, 100u) << "the drop test changed nothing in the preview";
    // The test ends after its three seconds; the Start button stays usable.
    Sleep(3500);
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    // A spot light.
    ASSERT_TRUE(pressDialogButton(lights, addLight));
    EXPECT_TRUE(framesUntil([&] { return controlText(lights, lightCount) == L"1"; }, why)) << why;
    EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(lights, spotRadio), BM_GETCHECK, 0, 0));
    Picture lit;
    if (windowPicture(editor, editor, lit, why))
        keep("editor-pages", lit, "editor");

    // The save through the name and folder dialog. The rescan that follows appends the new
    // package behind the packages of the folder.
    int listed = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dataFolder() + L"Decorations\\*.dec").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            ++listed;
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    ASSERT_TRUE(pressDialogButton(editor, IDOK));
    HWND name = waitForDialogOf(program->id(), userCategoryEdit, 20000);
    ASSERT_TRUE(name) << "no name and folder dialog";
    ASSERT_TRUE(setControlText(name, nameTitleEdit, decorationTitle));
    SendDlgItemMessageW(name, userCategoryButton, BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(setControlText(name, userCategoryEdit, L"Scenario things"));
    ASSERT_TRUE(pressDialogButton(name, IDOK));
    EXPECT_TRUE(closed(name));
    EXPECT_TRUE(closed(editor)) << "the editor stayed open after the save";

    // The package as the program wrote it.
    DecoManager::Package package((String(file.c_str())));
    package.load(nullptr, nullptr, 1);
    ASSERT_TRUE(package.isLoaded()) << "the saved package cannot be read";
    std::vector<std::wstring> names;
    for (auto* node = package.getMeshes().getHead(); node; node = node->next)
        names.push_back(node->element->meshName.getText());
    EXPECT_EQ((std::vector<std::wstring>{L"scenario-box.obj", L"scenario-roof.dae_0", L"scenario-roof.dae_1"}),
              names);
    DecoManager::Mesh* flag = package.getMeshes().getHead() ? package.findMesh(String(L"scenario-roof.dae_1")) : nullptr;
    ASSERT_TRUE(flag);
    EXPECT_EQ(3, flag->vertexCount());
    EXPECT_NEAR(0.75f, flag->shader.material.diffuse.a, 0.01f);
    int shapes = 0;
    for (auto* node = flag->getGeometries().getHead(); node; node = node->next)
        ++shapes;
    EXPECT_EQ(2, shapes);
    int lightsSaved = 0;
    for (auto* node = package.getLights().getHead(); node; node = node->next) {
        ++lightsSaved;
        EXPECT_TRUE(node->element->isSpot());
    }
    EXPECT_EQ(1, lightsSaved);
    bool textureStored = false;
    for (auto* node = package.getTextures().getHead(); node; node = node->next)
        textureStored = textureStored || node->element->data.size() > 54;
    EXPECT_TRUE(textureStored) << "the texture is not in the package";

    // Placed from the Decoration menu, the new package comes to rest on the floor.
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, firstPackageCommand + listed, 0));
    RoomFile room;
    const EntityRecord* placed = nullptr;
    const DWORD start = GetTickCount();
    while (!placed && GetTickCount() - start < 60000) {
        ASSERT_TRUE(restingRoom(frame, room, why)) << why;
        for (const EntityRecord& record : room.records)
            if (record.name == "Scenario pages")
                placed = &record;
    }
    std::string held;
    for (const EntityRecord& record : room.records)
        held += " \"" + record.name + "\" (" + record.category + ")";
    ASSERT_NE(nullptr, placed) << "the saved package was not placed; the room holds" << held;
    keep("editor-pages", frame.picture, "placed");
    EXPECT_TRUE(onFloor(*placed, RoomBox::forView(frame.picture.width, frame.picture.height)))
        << "the placed package lies at (" << placed->x() << ", " << placed->y() << ", " << placed->z() << ")";
    EXPECT_TRUE(program->running());
}

} // namespace scenario
