// The function test packages: each a textured box mesh, a preview and its function record.
#include "FunctionPackages.h"

#include "base/TaggedRecord.h"
#include "core/FileArray.h"
#include "core/Image.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "functions/ChristmasBalls.h"
#include "nature/Tree.h"
#include "nature/TreeBough.h"
#include "scene/BoneAnim.h"
#include "render/TextureData.h"

#include <stdlib.h>

using namespace TaggedRecord;

namespace
{
    // Builds small decoration packages in memory and saves them as .dec files for tests. writeFile
    // hands the name to three builders in turn, build, buildAmbience and buildBallGame; the one
    // that knows it adds boxes or a tree and, where the package has a function, switches that on.
    // Function settings are written as tagged values to a payload, which the definition then
    // reads. Mesh transforms and the preview follow just before the package is written out. A
    // builder compares names before it adds a mesh, so a failed match leaves no mesh behind for
    // the next one.
    typedef DecoManager::Functions F;
    const int pictureSize = 64;

    String addTexture(DecoManager::Package& package, Color24 colour)
    {
        DecoManager::Package::TextureEntry* entry = new DecoManager::Package::TextureEntry;
        // A random name keeps the textures of several boxes in one package apart; the mesh finds
        // its texture by the name returned here.
        entry->name.makeRandom(10);
        entry->source = entry->name;
        uint8_t* pixels = static_cast<uint8_t*>(malloc(pictureSize * pictureSize * 3));
        for (int i = 0; pixels && i < pictureSize * pictureSize; ++i) {
            // Three bytes for each pixel in the order blue, green, red, 12288 in all for 64 x 64.
            pixels[3 * i] = colour.b;
            pixels[3 * i + 1] = colour.g;
            pixels[3 * i + 2] = colour.r;
        }
        if (pixels) {
            Image image(pixels, nullptr, pictureSize, pictureSize, formatColor24);
            Image::save(entry->data, image, String(L"bmp"));
            image.release();
        }
        package.getTextures().append(entry);
        return entry->name;
    }

    // A box of the size centred on the package's origin, moved back along z by depth.
    DecoManager::Mesh* addBox(DecoManager::Package& package, const wchar_t* name, const vec3d& size, Color24 colour,
                              float depth = 0.0f)
    {
        const String texture = addTexture(package, colour);
        DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(name));
        matrix3d placement;
        placement.setIdentity();
        placement.m43 = depth;
        mesh->addBox(placement, size, false, vec3d());
        mesh->updateBounds();
        StructTexture named;
        named.attachNew(new TextureData, texture);
        mesh->setTexture(named);
        mesh->getGeometries().append(new DecoManager::Geometry(nullptr));
        mesh->getGeometries().getHead()->element->selected = 1;
        package.getMeshes().append(mesh);
        // The mesh is already in the package's list; callers use the pointer to finish it or refer
        // to it, for example to set its position or add bones.
        return mesh;
    }

    // Payloads here put a number before each value and end with 0, so a lone 0 is a record without
    // values. False comes back when the kind can't be enabled or the record can't be read.
    bool setDefinition(DecoManager::Package& package, F::Kind kind, FileArray& payload)
    {
        F::Definition* definition = package.getFunctions().enable(kind);
        // Writing left the position at the end; without the rewind, read would start behind the
        // record.
        payload.seek(0, SeekStart);
        return definition && definition->read(payload);
    }

    // Writes nine integers and then 64 x 64 texels of four bytes, 16384 bytes of one light grey.
    // After the first failed write, ok keeps the rest from being tried.
    bool makePreview(FileArray& out)
    {
        const int32_t header[9] = {1, 21, 1, 0, 1, 0, 0, pictureSize, pictureSize};
        bool ok = true;
        for (int32_t value : header)
            ok = ok && writeInt(out, value);
        const uint8_t texel[4] = {200, 200, 200, 255};
        for (int i = 0; i < pictureSize * pictureSize; ++i)
            ok = ok && out.write(texel, 4) == 4;
        return ok;
    }

    // Returns false for a name it doesn't know, and also when a payload write or the definition
    // fails. A new kind must compare its name before adding anything.
    bool build(DecoManager::Package& package, const String& name)
    {
        package.category = L"Decor";
        // Made with z up: each lies as built, its -z side (the note's face) up in a room.
        package.orientation[0] = 90;
        FileArray payload(64);
        if (stringsEqual(name, String(L"TestNote"))) {
            // A thin board standing upright (its face along z); the note a little in front.
            addBox(package, L"Board", vec3d(0.6f, 0.6f, 0.04f), Color24(120, 95, 70));
            // The board's face lies at z = -0.02, half of 0.04, so the note at -0.03 is 0.01 in
            // front of it and not hidden inside.
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, -0.03f)) && writeInt(payload, 2) &&
                   writeFloat(payload, 0.25f) && writeInt(payload, 0) && setDefinition(package, F::StickyNote, payload);
        }
        if (stringsEqual(name, String(L"TestTicTacToe"))) {
            // A 2 x 2 board behind the origin's plane, the field of its size on that plane: the
            // marks, the line and the result lie just in front of the origin.
            addBox(package, L"Board", vec3d(2.0f, 2.0f, 0.04f), Color24(60, 110, 60), 0.025f);
            // Moved back by 0.025, the board reaches from z = 0.005 to 0.045, which leaves the
            // origin's plane free for the field.
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, 0.0f)) && writeInt(payload, 2) &&
                   writeFloat(payload, 1.0f) && writeInt(payload, 0) && setDefinition(package, F::TicTacToe, payload);
        }
        // ---- Morris: a board with the game and the two stone packages it looks for.
        if (stringsEqual(name, String(FunctionPackages::morrisName))) {
            // Thin along y, unlike the boards above: this one extends over x and z.
            addBox(package, L"Board", vec3d(1.8f, 0.3f, 1.8f), Color24(150, 110, 60));
            // A carried stone is lifted over the board instead of pushing it.
            package.getFunctions().AutoLiftObjs = 1;
            return writeInt(payload, 0) && setDefinition(package, F::Morris, payload);
        }
        // The stones are plain meshes without a function; their names must stay as they are for
        // the board to find them.
        if (stringsEqual(name, String(L"MorrisStoneWhite")) || stringsEqual(name, String(L"MorrisStoneBlack"))) {
            const bool white = stringsEqual(name, String(L"MorrisStoneWhite"));
            addBox(package, L"Stone", vec3d(0.2f, 0.08f, 0.2f),
                   white ? Color24(235, 235, 235) : Color24(30, 30, 30));
            return true;
        }
        if (stringsEqual(name, String(L"TestPortal"))) {
            addBox(package, L"Door", vec3d(0.4f, 0.7f, 0.06f), Color24(90, 60, 160));
            return writeInt(payload, 0) && setDefinition(package, F::Portal, payload);
        }
        if (stringsEqual(name, String(FunctionPackages::wallpaperName))) {
            // The frame stands a little in front of the board's face.
            addBox(package, L"Board", vec3d(0.8f, 0.8f, 0.04f), Color24(90, 70, 50));
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, -0.03f)) && writeInt(payload, 2) &&
                   writeFloat(payload, 0.7f) && writeInt(payload, 0) && setDefinition(package, F::Wallpaper, payload);
        }
        if (stringsEqual(name, String(L"TestLabel"))) {
            // The label's frame just in front of the board's face, reading along x.
            addBox(package, L"Plate", vec3d(0.8f, 0.3f, 0.04f), Color24(70, 90, 120));
            // Tags 1 and 3 are written and 2 is left out, unlike in the note. The frame is 0.01 in
            // front of the plate's face and at y = -0.05, off its middle.
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, -0.05f, -0.03f)) && writeInt(payload, 3) &&
                   writeFloat(payload, 1.0f) && writeInt(payload, 0) && setDefinition(package, F::Label, payload);
        }
        if (stringsEqual(name, String(L"TestLink"))) {
            addBox(package, L"Board", vec3d(1.0f, 1.0f, 0.04f), Color24(60, 60, 60));
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, -0.035f)) && writeInt(payload, 2) &&
                   writeFloat(payload, 0.9f) && writeInt(payload, 0) && setDefinition(package, F::URL, payload);
        }
        if (stringsEqual(name, String(L"TestTranslate"))) {
            // Half sizes 0.2, 0.15, 0.15 around (-0.2, 0, 0): the block's left half.
            addBox(package, L"Block", vec3d(0.8f, 0.3f, 0.3f), Color24(40, 120, 200));
            // The payload holds the half sizes divided by 0.3: 0.2 is stored as about 0.667 and
            // 0.15 as 0.5.
            const float third = 1.0f / 0.3f;
            return writeInt(payload, 1) && writeVec(payload, vec3d(-0.2f, 0.0f, 0.0f)) && writeInt(payload, 2) &&
                   writeVec(payload, vec3d(0.2f * third, 0.15f * third, 0.15f * third)) && writeInt(payload, 0) &&
                   setDefinition(package, F::TranslateBox, payload);
        }
        // ---- The picture board: a board carrying the framed picture just in front of its face.
        if (stringsEqual(name, String(FunctionPackages::pictureBoardName))) {
            addBox(package, L"Board", vec3d(1.0f, 1.0f, 0.04f), Color24(70, 50, 40));
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, -0.035f)) && writeInt(payload, 2) &&
                   writeFloat(payload, 0.9f) && writeInt(payload, 0) && setDefinition(package, F::Zozazodor, payload);
        }
        // ---- A plain box without a function or a category: listed on its own in the menus.
        if (stringsEqual(name, String(FunctionPackages::plainName))) {
            package.category = String();
            addBox(package, L"Box", vec3d(0.4f, 0.4f, 0.4f), Color24(200, 150, 40));
            return true;
        }
        const bool distant = stringsEqual(name, String(L"TestFocusFar"));
        if (!distant && !stringsEqual(name, String(L"TestFocus")))
            return false;
        addBox(package, L"Block", vec3d(0.3f, 0.3f, 0.3f), distant ? Color24(40, 160, 60) : Color24(200, 60, 40));
        // Here tag 1 carries an integer rather than a vector: -90 with 5.0 for the distant one, 0
        // with 0.0 for the near one.
        return writeInt(payload, 1) && writeInt(payload, distant ? -90 : 0) && writeInt(payload, 2) &&
               writeFloat(payload, distant ? 5.0f : 0.0f) && writeInt(payload, 0) &&
               setDefinition(package, F::CamFocus, payload);
    }
}

// ---- The ambience kinds: snow, fire, butterflies, a bear and a tree with balls.

namespace
{
    // A three-bone skeleton (the head is bone 2) with the bear's four clips of two frames.
    void addBearBones(DecoManager::Mesh& mesh)
    {
        BoneAnim& bones = *static_cast<BoneAnim*>(mesh.getBoneRoot());
        Bone* root = bones.addRootBone(vec3d(0.0f, 0.0f, 0.0f), 0.1f);
        // Parents come before children, so the bones run root 0, body 1, head 2; a null from a
        // failed step ends the chain.
        Bone* body = root ? bones.addBone(root, 0.1f, true) : nullptr;
        if (body)
            bones.addBone(body, 0.1f, true);
        for (const wchar_t* name : {L"TakenIn", L"BeginCrawl", L"Crawl"}) {
            BoneAnim::Animation* clip = new BoneAnim::Animation(&bones);
            clip->name = name;
            // Crawl alone loops; the other clips play through once.
            clip->loop = stringsEqual(String(name), String(L"Crawl")) ? 1 : 0;
            bones.insertFrame(*clip, 0);
            bones.insertFrame(*clip, 1);
            bones.animations.append(clip);
        }
    }

    // A generated tree, scaled down to a room's size.
    void addTree(DecoManager::Package& package)
    {
        DecoManager::Mesh* mesh = new DecoManager::Mesh(&package, String(L"Tree"));
        mesh->tree = new Tree(0);
        // The fixed rand sequence and the fixed seed have to be set before the generation below,
        // so that the tree comes out the same in each run.
        srand(4242);
        mesh->tree->seed = 0x1A2B;
        Tree::Bough& trunk = mesh->tree->boughOf(0);
        // Bones first: generateNodes works on the trunk that genBones has set up, and fills box.
        Tree::Bough::genBones(trunk, mesh->tree->params);
        bbox3d box;
        Tree::Bough::generateNodes(trunk, mesh->tree->params, box);
        mesh->localBox.setFromBBox(box);
        // The generated tree is tens of units tall: a tenth of it fits into a room.
        mesh->scale = 0.1f;
        package.getMeshes().append(mesh);
    }

    bool buildAmbience(DecoManager::Package& package, const String& name)
    {
        package.category = L"Decor";
        package.orientation[0] = 90;
        FileArray payload(64);
        if (stringsEqual(name, String(L"TestSnow"))) {
            addBox(package, L"Globe", vec3d(0.3f, 0.3f, 0.3f), Color24(220, 230, 255));
            return package.getFunctions().enable(F::Snow) != nullptr;
        }
        if (stringsEqual(name, String(L"TestFire"))) {
            addBox(package, L"Hearth", vec3d(0.5f, 0.5f, 0.2f), Color24(90, 90, 90));
            // The light the source follows.
            DecoManager::Light* light = package.addLight();
            // The hearth's face is at z = -0.1, so the light hangs 0.2 in front of it.
            light->position = vec3d(0.0f, 0.0f, -0.3f);
            return package.getFunctions().enable(F::Fire) != nullptr;
        }
        if (stringsEqual(name, String(L"TestButterflies"))) {
            addBox(package, L"Pot", vec3d(0.3f, 0.3f, 0.3f), Color24(160, 80, 40));
            // The first vector lies at z = -0.5, 0.35 beyond the pot's face at -0.15, which is
            // above the pot once the orientation turns -z up.
            return writeInt(payload, 1) && writeVec(payload, vec3d(0.0f, 0.0f, -0.5f)) && writeInt(payload, 2) &&
                   writeVec(payload, vec3d(0.3f, 0.3f, 0.3f)) && writeInt(payload, 0) &&
                   setDefinition(package, F::Butterflies, payload);
        }
        if (stringsEqual(name, String(L"TestBear"))) {
            DecoManager::Mesh* bear = addBox(package, L"Bear", vec3d(1.0f, 1.0f, 1.0f), Color24(150, 100, 50));
            addBearBones(*bear);
            return package.getFunctions().enable(F::TeddyBear) != nullptr;
        }
        if (!stringsEqual(name, String(L"TestTree")))
            return false;
        addTree(package);
        // The enumerator ChristmasBalls hides the class of the same name, so the word class is
        // needed to name the type. A null from enable stays null through the cast and is caught
        // next.
        auto* balls = static_cast<class F::ChristmasBalls*>(package.getFunctions().enable(F::ChristmasBalls));
        if (!balls)
            return false;
        const Color24 colours[3] = {Color24(220, 30, 30), Color24(230, 200, 40), Color24(40, 80, 220)};
        const wchar_t* ballNames[3] = {L"Ball0", L"Ball1", L"Ball2"};
        // The templates point at meshes of this same package, so they are valid only while it
        // keeps them.
        for (int k = 0; k < 3; ++k)
            balls->templates[k] = addBox(package, ballNames[k], vec3d(0.12f, 0.12f, 0.12f), colours[k]);
        return true;
    }
}

// writeAmbience goes through these in order; a name without a branch in one of the builders makes
// it stop with false.
const wchar_t* const FunctionPackages::ambienceNames[5] = {L"TestSnow", L"TestFire", L"TestButterflies",
                                                            L"TestBear", L"TestTree"};

// Fills a package in memory without a file. The transforms and the preview that writeFile adds are
// left to the caller.
bool FunctionPackages::buildAmbiencePackage(DecoManager::Package& package, const String& name)
{
    return buildAmbience(package, name);
}
// ---- The ball games.

namespace
{
    // A box of the size whose centre lies at offset from the package's origin.
    void addBlock(DecoManager::Package& package, const wchar_t* name, const vec3d& size, Color24 colour,
                  const vec3d& offset)
    {
        // Sets the mesh's position and leaves its vertices centred; writeFile brings the transform
        // up to date afterwards.
        addBox(package, name, size, colour)->position = offset;
    }

    bool buildBallGame(DecoManager::Package& package, const String& name)
    {
        typedef DecoManager::Functions F;
        FileArray payload(16);
        package.orientation[0] = 90;
        if (stringsEqual(name, String(L"TestGoalWall"))) {
            // 3 wide, 1.2 high above the origin (the game stands it on the floor), 0.3 deep.
            package.category = L"Game";
            addBlock(package, L"Wall", vec3d(3.0f, 1.2f, 0.3f), Color24(235, 235, 235), vec3d(0.0f, 0.6f, 0.0f));
            return writeInt(payload, 0) && setDefinition(package, F::DazeZoda, payload);
        }
        if (stringsEqual(name, String(L"TestBasket"))) {
            // The board, and as its second part the ring 0.8 before it and 0.62 lower.
            package.category = L"Game";
            addBlock(package, L"Board", vec3d(1.2f, 0.9f, 0.05f), Color24(240, 240, 240), vec3d());
            // Being added after the board makes the ring the second part. It spans z from -1.025
            // to -0.575, well clear of the board's face at -0.025.
            addBlock(package, L"Ring", vec3d(0.45f, 0.04f, 0.45f), Color24(230, 90, 20), vec3d(0.0f, -0.62f, -0.8f));
            return writeInt(payload, 0) && setDefinition(package, F::Basketball, payload);
        }
        package.category = L"Decor";
        if (stringsEqual(name, String(L"Soccerball"))) {
            addBox(package, L"Ball", vec3d(0.22f, 0.22f, 0.22f), Color24(250, 250, 250));
            return true;
        }
        if (stringsEqual(name, String(L"Basketball"))) {
            addBox(package, L"Ball", vec3d(0.24f, 0.24f, 0.24f), Color24(230, 110, 20));
            return true;
        }
        if (stringsEqual(name, String(L"TestBlock"))) {
            addBox(package, L"Block", vec3d(0.5f, 0.5f, 0.5f), Color24(230, 0, 230));
            return true;
        }
        return false;
    }
}

const wchar_t* const FunctionPackages::ballGameNames[5] = {L"TestGoalWall", L"Soccerball", L"TestBasket",
                                                           L"Basketball", L"TestBlock"};

const wchar_t* const FunctionPackages::wallpaperName = L"TestWallpaper";
const wchar_t* const FunctionPackages::morrisName = L"TestMorris";
// The first entry repeats morrisName; change both together.
const wchar_t* const FunctionPackages::morrisNames[3] = {L"TestMorris", L"MorrisStoneWhite", L"MorrisStoneBlack"};
const wchar_t* const FunctionPackages::plainName = L"TestPlainBox";
const wchar_t* const FunctionPackages::pictureBoardName = L"TestPictureBoard";

// The set writeAll writes. Other names, such as deskNames or wallpaperName, need their own
// writeFile call.
const wchar_t* const FunctionPackages::names[5] = {L"TestNote", L"TestPortal", L"TestFocus", L"TestFocusFar",
                                                   L"TestTicTacToe"};
const wchar_t* const FunctionPackages::deskNames[3] = {L"TestLabel", L"TestLink", L"TestTranslate"};

bool FunctionPackages::writeFile(const String& name, const String& path)
{
    // The extra parentheses make this an object; without them the line would declare a function.
    DecoManager::Package package((String()));
    if (!build(package, name) && !buildAmbience(package, name) && !buildBallGame(package, name))
        return false;
    // Positions and scales were set directly on the meshes, so the transforms must be brought up
    // to date before writing.
    for (SCList<DecoManager::Mesh>::Node* m = package.getMeshes().getHead(); m; m = m->next)
        m->element->updateTransform();
    makePreview(*package.getPreview());
    FileArray bytes(65536);
    // The whole package is written to memory first, so a failure in writeAs leaves no half-written
    // file at path.
    return package.writeAs(bytes, 10) && bytes.saveToFile(path);
}

bool FunctionPackages::writeAll(const String& folder)
{
    for (const wchar_t* name : names)
        if (!writeFile(String(name), folder.concatText(name).concatText(L".dec")))
            return false;
    return true;
}

bool FunctionPackages::writeAmbience(const String& folder)
{
    for (const wchar_t* name : ambienceNames)
        if (!writeFile(String(name), folder.concatText(name).concatText(L".dec")))
            return false;
    return true;
}
