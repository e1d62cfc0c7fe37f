// Seeded mutation runs over the tree file reader: saved trees (skeleton with roots, a foliage
// object with a leaf and placements in every variant, a variant bough) are mutated and loaded
// from memory that ends at an inaccessible page. A run passes when no input crashes and every
// accepted tree gives its counts and bounds and saves again. Each input builds a whole tree, so
// the reader takes a tenth of QUORVEL_FUZZ_RUNS.
#include "FuzzMutator.h"
#include "engine/core/GuardedBytes.h"

#include "core/FileArray.h"
#include "nature/TreeFoliage.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes save(Tree& tree)
{
    FileArray file(4096);
    tree.save(file);
    return Bytes(file.data(), file.data() + file.size());
}

// A grown tree with one foliage object; with a variant its bough goes in again under tag 10.
Bytes grownTree(bool variant, unsigned seed)
{
    srand(seed);
    Tree tree(0);
    // A small tree keeps a run short: few segments per level, a short trunk.
    tree.params.root.count = 2;
    tree.params.bone.length = 8.0f;
    for (TreeLevelParam& level : tree.params.bone.levels)
        level.segments = 8;
    Tree::Bough& trunk = tree.boughOf(0);
    Tree::Bough::genBones(trunk, tree.params);
    Tree::Bough::generateRoots(tree.params, trunk);
    bbox3d box;
    Tree::Bough::generateNodes(trunk, tree.params, box);
    Tree::Foliage* object = new Tree::Foliage(&tree, String(L"Leaves"), false);
    object->branch.leaves.append(new Tree::Branch::Leaf);
    object->param.branch.bough.bone.length = 3.0f;
    for (TreeLevelParam& level : object->param.branch.bough.bone.levels)
        level.segments = 8;
    object->branch.buildFromParams(object->card, nullptr, object->param.branch, tree.barkTexture);
    for (int v = 0; v < 3; ++v)
        object->placementCounts[v] = Tree::Bough::placeObjects(trunk, object->placementsByVariant[v], object->param, box);
    tree.foliageList().append(object);
    Bytes bytes = save(tree);
    if (variant) {
        bytes.back() = 10;
        FileArray bough(1024);
        trunk.write(bough);
        bytes.insert(bytes.end(), bough.data(), bough.data() + bough.size());
        bytes.push_back(0);
    }
    return bytes;
}

// An older file: the same record under "v1.0".
Bytes olderTree()
{
    Bytes bytes = grownTree(false, 5);
    bytes[3] = '0';
    return bytes;
}

} // namespace

TEST(TreeFileFuzz, TreeReaderSurvivesMutatedFiles)
{
    PVOID handler = AddVectoredExceptionHandler(1, noteCrash);
    currentReader = "tree";
    const std::vector<Bytes> seeds = {grownTree(false, 3), grownTree(true, 4), olderTree()};
    for (const Bytes& s : seeds) {
        FileArray file(const_cast<uint8_t*>(s.data()), uint32_t(s.size()), false);
        Tree tree(0);
        ASSERT_TRUE(tree.load(file)) << "seed of " << s.size() << " bytes";
    }
    runMutations("tree", seeds, 15, [](const Bytes& input) {
        GuardedBytes guarded(input.data(), input.size());
        if (!guarded.data()) {
            ADD_FAILURE() << "no guarded pages";
            return 0;
        }
        FileArray file(const_cast<uint8_t*>(guarded.data()), uint32_t(guarded.size()), false);
        Tree tree(0);
        if (!tree.load(file))
            return 0;
        EXPECT_GE(tree.vertexCount(), 0);
        bbox3d box;
        tree.bounds(box);
        const Bytes again = save(tree);
        EXPECT_GE(again.size(), 5u);
        return 1;
    }, 10);
    RemoveVectoredExceptionHandler(handler);
}
