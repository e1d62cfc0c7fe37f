// Test tool: textures of known colours, tree files as bytes, and a generated tree with foliage.
#include "TreeFixture.h"

#include "core/FileArray.h"
#include "render/TextureLevelLock.h"

#include <stdlib.h>
#include <string.h>

namespace TreeFixture {

// These helpers make test data and carry it between forms: pictures to texel words, trees and
// parameter blocks to bytes and back. Textures are painted as plain A8R8G8B8 and converted
// afterwards, and reading converts the other way, so compressed formats need no code of their own.
// The largest helper, grow, builds a tree step by step in an order where each step needs the
// results of the one before: bones, roots, rings, then foliage placed on them.
void makeTexture(StructTexture& out, int size, const Color& left, const Color& right, D3DFORMAT format, int levels)
{
    StructTexture plain;
    plain.create(String(L"Fixture"), size, size, UINT(levels), 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    for (UINT level = 0; level < (plain.isEmpty() ? 0 : plain.getD3DTexture()->GetLevelCount()); ++level) {
        TextureLevelLock lock(plain.getD3DTexture(), level, 0);
        for (int y = 0; lock.isLocked() && y < lock.height; ++y)
            for (int x = 0; x < lock.width; ++x)
                memcpy(lock.texel(x, y), x < lock.width / 2 || lock.width == 1 ? &left : &right, 4);
    }
    if (format == D3DFMT_A8R8G8B8)
        out.assign(plain);
    else
        out.convert(plain, format, -1);
}

std::vector<uint32_t> readTexels(const StructTexture& texture, int& width, int& height)
{
    std::vector<uint32_t> texels;
    StructTexture plain;
    // Converting first lets compressed textures be read as plain words. When this or the lock
    // fails, width and height stay as the caller set them.
    if (!plain.convert(texture, D3DFMT_A8R8G8B8, 1))
        return texels;
    TextureLevelLock lock(plain.getD3DTexture(), 0, D3DLOCK_READONLY);
    if (!lock.isLocked())
        return texels;
    width = lock.width;
    height = lock.height;
    // Row by row, so the texel at x, y is word y * width + x of the result; the tests index it
    // that way.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            memcpy(&word, lock.texel(x, y), 4);
            texels.push_back(word);
        }
    return texels;
}

Bytes save(Tree& tree)
{
    FileArray file(4096);
    tree.save(file);
    return Bytes(file.data(), file.data() + file.size());
}

bool load(Tree& tree, const Bytes& bytes)
{
    // The cast is there because FileArray takes a writable pointer; the bytes are used for
    // reading.
    FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
    return tree.load(file);
}

Bytes recordOf(TreeParameter& block)
{
    FileArray file(256);
    block.write(file);
    return Bytes(file.data(), file.data() + file.size());
}

void grow(Tree& tree, bool textures)
{
    // Fixes the sequence of rand for the whole growth, so repeated calls give the same tree. One
    // more random draw in an early step changes what the later steps produce.
    srand(4242);
    tree.seed = 0x1A2B;
    // Has to be set before generateRoots, which makes no roots with the default count.
    tree.params.root.count = 3;
    Tree::Bough& trunk = tree.boughOf(0);
    Tree::Bough::genBones(trunk, tree.params);
    Tree::Bough::generateRoots(tree.params, trunk);
    bbox3d box;
    // Fills the box that both placeObjects calls below take, so it has to come before them.
    Tree::Bough::generateNodes(trunk, tree.params, box);
    const Color brown = Color::ColorARGB(255, 140, 90, 40), green = Color::ColorARGB(255, 0, 255, 0),
                red = Color::ColorARGB(255, 255, 0, 0);
    // Made before the foliage because the bark picture is handed to the branch building below;
    // without textures an empty one is passed.
    if (textures)
        makeTexture(tree.barkTexture, 16, brown, brown, D3DFMT_DXT1, 0);

    Tree::Foliage* leaves = new Tree::Foliage(&tree, String(L"Leaves"), false);
    Tree::Branch::Param& branch = leaves->param.branch;
    branch.textureSize = TreeIntPair{64, 64};
    branch.bough.bone.length = 4.0f;
    branch.bough.bone.radius = 0.2f;
    branch.bough.bone.minRadius = 0.05f;
    for (TreeLevelParam& level : branch.bough.bone.levels)
        level.segments = 8;
    Tree::Branch::Leaf* leaf = new Tree::Branch::Leaf;
    // The leaf gets its picture and surface and joins the list before buildFromParams, which
    // renders the branch picture from the leaves in that list.
    makeTexture(leaf->texture, 8, green, green, D3DFMT_DXT3, 1);
    leaf->buildSurface();
    leaves->branch.leaves.append(leaf);
    leaves->branch.buildFromParams(leaves->card, &leaves->texture, branch, tree.barkTexture);
    // The count is kept apart from the array of placements, so it has to be stored along with
    // them, and before buildMesh makes the mesh of variant 0.
    leaves->placementCounts[0] = Tree::Bough::placeObjects(trunk, leaves->placementsByVariant[0], leaves->param, box);
    leaves->buildMesh(0);
    tree.foliageList().append(leaves);

    if (!textures)
        return;
    Tree::Foliage* stored = new Tree::Foliage(&tree, String(L"Stored"), false);
    // Marks the picture as part of the file, so a load brings back the red and green halves and
    // does not render a new one.
    stored->param.textureStored = 1;
    stored->param.branch.cardKind = 0;
    makeTexture(stored->texture, 8, red, green, D3DFMT_DXT1, 1);
    // Stored under variant 1 but placed on the trunk of variant 0, the one bough this tree has.
    stored->placementCounts[1] = Tree::Bough::placeObjects(trunk, stored->placementsByVariant[1], stored->param, box);
    // The null stands where a texture to render into would go: the card is made and the painted
    // picture stays.
    stored->branch.makeImpostor(stored->card, nullptr, stored->param.branch, tree.barkTexture);
    tree.foliageList().append(stored);
}

} // namespace TreeFixture
