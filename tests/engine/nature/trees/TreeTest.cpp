// The tree and its foliage on the device: mesh names, variants, leaf and card counts, the
// impostor picture and a tree drawn by its entity.
#include "TreeFixture.h"
#include "RenderViewFixture.h"

#include "core/FileArray.h"
#include "render/TextureLevelLock.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

using namespace TreeFixture;

namespace {

// These tests need a real device: meshes, textures and rendered pictures are made and then read
// back. Most of them grow a tree with the fixture, save it and load it into a second one, because
// the load is what builds the meshes and drops or adds automatic foliage. The branch tests leave
// the tree out and call the steps for leaves, cards and pictures directly. The last test takes the
// whole path, from a file through an entity to the pixels of a view.
class TreeOnDevice : public RenderViewFixture
{
};

std::wstring nameOf(Tree::StoredMesh* mesh)
{
    return std::wstring(mesh->name.getText());
}

float lengthXY(Tree::SourceMesh& mesh, int vertex)
{
    // Distance from the z axis, which is the line where the fins of a card meet.
    const float* p = mesh.getVertex(vertex)->position;
    return sqrtf(p[0] * p[0] + p[1] * p[1]);
}

} // namespace

TEST_F(TreeOnDevice, SeedNamesTheMeshes)
{
    Tree tree(0);
    // The seed appears in the names as hexadecimal digits, behind one letter for the variant: A,
    // B, C for 0, 1, 2. A foliage mesh adds the name of its object, which has to be in the list
    // before the names are set.
    tree.seed = 0x1A2B;
    Tree::Foliage* object = new Tree::Foliage(&tree, String(L"Oak"), false);
    tree.foliageList().append(object);
    tree.setMeshNames();
    EXPECT_EQ(L"A1A2B", nameOf(tree.barkMeshOf(0)));
    EXPECT_EQ(L"B1A2B", nameOf(tree.barkMeshOf(1)));
    EXPECT_EQ(L"C1A2B", nameOf(tree.barkMeshOf(2)));
    EXPECT_EQ(L"C1A2BOak", nameOf(object->meshOf(2)));
    // A variant number out of range falls back to the mesh of variant 0, so callers get a usable
    // mesh.
    EXPECT_EQ(tree.barkMeshOf(0), tree.barkMeshOf(7));
}

TEST_F(TreeOnDevice, AutomaticFoliageWithoutFrondGoesOnLoad)
{
    Tree source(0);
    grow(source, false);
    // Marks an ordinary object as automatic. No level of this tree has fronds, so the load finds
    // no use for it and removes it.
    source.foliageList().getHead()->element->automatic = 1;
    const Bytes bytes = save(source);
    Tree tree(0);
    ASSERT_TRUE(load(tree, bytes));
    EXPECT_EQ(0, *tree.foliageList().getCountRef());

    // A frond level keeps one automatic object named "Branch".
    Tree fronds(0);
    srand(21);
    // Set before the bones are made, and no foliage is added by hand. The object found after the
    // load was therefore made by the load itself.
    fronds.params.bone.levels[1].frond = 1;
    Tree::Bough::genBones(fronds.boughOf(0), fronds.params);
    Tree again(0);
    ASSERT_TRUE(load(again, save(fronds)));
    ASSERT_EQ(1, *again.foliageList().getCountRef());
    Tree::Foliage& automatic = *again.foliageList().getHead()->element;
    EXPECT_EQ(1, automatic.automatic);
    EXPECT_EQ(std::wstring(L"Branch"), automatic.name.getText());
    // The object also has a mesh with content, so frond places were really found on the boughs.
    EXPECT_GT(automatic.meshOf(0)->vertexCount, 0);
}

TEST_F(TreeOnDevice, VariantsAndCounts)
{
    Tree source(0);
    grow(source, false);
    Tree tree(0);
    // Counted on a loaded tree because grow builds no bark mesh.
    ASSERT_TRUE(load(tree, save(source)));
    const int bark = tree.barkMeshOf(0)->vertexCount;
    ASSERT_GT(bark, 0);
    const int foliage = tree.foliageList().getHead()->element->meshOf(0)->vertexCount;
    ASSERT_GT(foliage, 0);
    // The totals are the bark and the foliage of variant 0 together.
    EXPECT_EQ(bark + foliage, tree.vertexCount());
    EXPECT_EQ(tree.barkMeshOf(0)->triangleCount + tree.foliageList().getHead()->element->meshOf(0)->triangleCount,
              tree.triangleCount());

    // Variant 1 does not exist: its empty meshes are added and nothing is built.
    EntityManager::Entity entity(view, 0);
    ASSERT_TRUE(tree.addToEntity(entity, tree.barkShading(), tree.foliageShading(), 1, nullptr, true));
    // One sub-entity for the bark and one for the foliage object, with the bark first in the list.
    EXPECT_EQ(2, *entity.subEntities.getCountRef());
    EXPECT_EQ(tree.barkMeshOf(1), entity.subEntities.getHead()->element->getStoredMesh());
    EXPECT_EQ(0, tree.barkMeshOf(1)->vertexCount);
    EXPECT_EQ(0, tree.foliageList().getHead()->element->meshOf(1)->vertexCount);

    // A tree without foliage: the total is then the bark alone.
    Tree bare(0);
    Tree::Bough::genBones(bare.boughOf(0), bare.params);
    Tree bareRead(0);
    ASSERT_TRUE(load(bareRead, save(bare)));
    EXPECT_EQ(bareRead.barkMeshOf(0)->vertexCount, bareRead.vertexCount());
}

TEST_F(TreeOnDevice, LeafAndCardCounts)
{
    Tree::Branch::Leaf leaf;
    leaf.buildSurface();
    // A grid of 5 x 5 vertices has 4 x 4 squares, each of two triangles: 32 triangles and 96
    // indices. The positions are kept once more, one for each vertex.
    EXPECT_EQ(25, leaf.mesh.vertexCount);
    EXPECT_EQ(96, leaf.mesh.indexCount);
    EXPECT_EQ(32, leaf.mesh.triangleCount);
    EXPECT_EQ(25, leaf.positions.getCount());

    Tree::SourceMesh card(String(L"Card"));
    Tree::Branch::Param param;
    Tree::Branch::buildCurvedCard(card, param);
    // Twice the numbers of a leaf.
    EXPECT_EQ(50, card.vertexCount());
    EXPECT_EQ(192, card.indexCount());

    // Built into the card used before, whose 50 vertices have to be gone. Three fins of two
    // triangles, each for both sides, make the 36 indices.
    Tree::Branch::buildFinCard(card, 2.0f, 0.25f);
    ASSERT_EQ(12, card.vertexCount());
    EXPECT_EQ(36, card.indexCount());
    // Width 2 with the origin at a quarter of it: one fin reaches 2 x 0.25 = 0.5 and the others 2
    // x 0.75 = 1.5.
    const float lengths[3] = {0.5f, 1.5f, 1.5f};
    // The first six vertices are the lower ends and the next six the upper ones at z 1. In each
    // pair the even vertex is the outer edge and the odd one lies on the axis.
    for (int fin = 0; fin < 3; ++fin) {
        EXPECT_NEAR(lengths[fin], lengthXY(card, 2 * fin), 1e-5f) << fin;
        EXPECT_NEAR(lengths[fin], lengthXY(card, 6 + 2 * fin), 1e-5f) << fin;
        EXPECT_FLOAT_EQ(1.0f, card.getVertex(6 + 2 * fin)->position[2]);
        EXPECT_FLOAT_EQ(0.0f, lengthXY(card, 2 * fin + 1));
    }
}

TEST_F(TreeOnDevice, ShadeTextureRows)
{
    Tree::Branch branch;
    branch.makeShadeTexture(Color::ColorARGB(0, 95, 121, 29));
    ASSERT_FALSE(branch.shadeTexture.isEmpty());
    int width = 0, height = 0;
    const std::vector<uint32_t> texels = readTexels(branch.shadeTexture, width, height);
    ASSERT_EQ(16u, texels.size());
    // The alpha depends on the row alone, from clear at the top to opaque at the bottom. The alpha
    // of 0 passed in plays no part.
    const uint32_t alphas[4] = {0, 49, 138, 255};
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(alphas[row], texels[size_t(row * 4 + x)] >> 24) << row;
            // The colour is the same in each row, even where the alpha is 0: 95, 121, 29 is 5F,
            // 79, 1D.
            EXPECT_EQ(0x5F791Du, texels[size_t(row * 4 + x)] & 0xFFFFFF);
        }
}

TEST_F(TreeOnDevice, ImpostorShowsPlacedAndMirroredLeaves)
{
    // Two flat leaves facing the camera, red on the left of their picture and blue on the
    // right, at x -2 and +2; the second one mirrored.
    Tree::Branch branch;
    Tree::Branch::Leaf* leaf = new Tree::Branch::Leaf;
    // Without bends the leaf is flat, so its two halves are seen side by side and the samples
    // below can be worked out.
    leaf->shape.bendRandom = 0.0f;
    for (float& h : leaf->shape.bend)
        h = 0.0f;
    makeTexture(leaf->texture, 16, Color::ColorARGB(255, 255, 0, 0), Color::ColorARGB(255, 0, 0, 255),
                D3DFMT_A8R8G8B8, 1);
    leaf->buildSurface();
    branch.leaves.append(leaf);
    for (int side = 0; side < 2; ++side) {
        Tree::Bough::ObjectInfo info;
        // Exchanges y and z, which turns the leaf's surface upright for the camera.
        info.transform.setAxes(vec3d(1, 0, 0), vec3d(0, 0, 1), vec3d(0, 1, 0), vec3d(side ? 2.0f : -2.0f, 0, 0));
        info.mirror = side;
        info.tint = Color::ColorARGB(255, 255, 255, 255);
        info.variant = 0;
        *branch.placements.at(side) = info;
    }
    // Writing into the array does not count, so the number is set by hand; placeLeaves goes by it.
    branch.placementCount = 2;
    Tree::Branch::Param param;
    param.textureSize = TreeIntPair{120, 40};
    param.textureLevels = 1;
    branch.placeLeaves(param);
    // Two placements of a leaf with 25 vertices each.
    ASSERT_EQ(50, branch.positionCount);
    branch.makeShadeTexture(param.shadeColour);
    StructTexture picture, bark;
    float aspect = 0.0f, origin = 0.0f;
    ASSERT_TRUE(branch.renderImpostor(picture, param, bark, aspect, origin));
    // 120 by 40 is 3 to 1, and leaves at -2 and +2 put the origin in the middle.
    EXPECT_FLOAT_EQ(3.0f, aspect);
    EXPECT_NEAR(0.5f, origin, 1e-5f);
    ASSERT_FALSE(picture.isEmpty());
    // DXT3 stores alpha for each texel, and both 0 and 255 come through exactly. Colours do not,
    // which is why the tests below ask for a clear lead of red or blue instead of equal values.
    EXPECT_EQ(D3DFMT_DXT3, picture.getLevelDesc(0).Format);
    int width = 0, height = 0;
    const std::vector<uint32_t> texels = readTexels(picture, width, height);
    ASSERT_EQ(120, width);
    ASSERT_EQ(40, height);
    // Looks along row 20, the middle of the 40.
    auto at = [&](int x) { return texels[size_t(20 * width + x)]; };
    auto reddish = [](uint32_t c) { return ((c >> 16) & 0xFF) > (c & 0xFF) + 40; };
    auto bluish = [](uint32_t c) { return (c & 0xFF) > ((c >> 16) & 0xFF) + 40; };
    const struct {
        int x;
        bool opaque;
        bool red;
    } samples[] = {{8, true, true}, {32, true, false}, {60, false, false}, {88, true, false}, {112, true, true}};
    // From left to right: red then blue on the first leaf, the gap at 60, then blue before red on
    // the second, which proves the mirroring. The gap has to be fully clear.
    for (const auto& s : samples) {
        const uint32_t c = at(s.x);
        EXPECT_EQ(s.opaque ? 255u : 0u, c >> 24) << s.x;
        if (s.opaque) {
            EXPECT_TRUE(s.red ? reddish(c) : bluish(c)) << s.x << " " << std::hex << c;
        }
    }
}

TEST_F(TreeOnDevice, TreeOnAnEntityShowsBarkAndFoliage)
{
    Tree source(0);
    grow(source, true);
    Tree tree(0);
    ASSERT_TRUE(load(tree, save(source)));
    EntityManager::Entity entity(view, 0);
    ASSERT_TRUE(tree.addToEntity(entity, tree.barkShading(), tree.foliageShading(), 0, nullptr, true));
    // The bark and the two foliage objects that grow adds when textures are asked for.
    ASSERT_EQ(3, *entity.subEntities.getCountRef());
    bbox3d box;
    tree.bounds(box);
    ASSERT_GT(box.getSizeY(), 10.0f);
    // The tree stands 45 units in front of the camera, its middle at the centre.
    entity.worldMatrix.setIdentity();
    // Moves the middle of the box to height 0: a box from -1 to 21 is lowered by 10.
    entity.worldMatrix.m42 = -(box.min.y + box.max.y) / 2.0f;
    entity.worldMatrix.m43 = 45.0f;
    // Called after the matrix is changed and before the rendering, so the entity is drawn at its
    // new place.
    entity.update();
    // Clears to black at the start of the rendering, so that the background falls into neither
    // colour count below.
    recorder.onRenderBegin = [&]() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    };
    view->makeCurrent();
    view->render(0, false, false, 0, 0, false, false, false, false);
    // Taken away again after this one rendering, as the recorder belongs to the fixture and not to
    // this block.
    recorder.onRenderBegin = nullptr;
    surface2d<Color24> image;
    ASSERT_TRUE(view->captureImage(image, -1, -1, false));
    int barkPixels = 0, leafPixels = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Color24& c = image.pixel(x, y);
            // The bark is 140, 90, 40, so red leads green and green leads blue even when shading
            // darkens it. Leaves are pure green, ahead of both others. Black pixels meet neither
            // condition.
            if (c.r > c.g + 10 && c.g > c.b + 10)
                ++barkPixels;
            else if (c.g > c.r + 40 && c.g > c.b + 40)
                ++leafPixels;
        }
    EXPECT_GT(barkPixels, 50);
    EXPECT_GT(leafPixels, 50);
    // Empties the entity while the tree whose meshes it shows still exists.
    entity.clear();
}
