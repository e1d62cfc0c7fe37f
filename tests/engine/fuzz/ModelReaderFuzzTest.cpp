// Seeded mutation runs over the model file readers: generated MDL, MD2, OBJ and REM files (with
// bones and animations) are mutated and read from memory that ends at an inaccessible page. A
// run passes when no input crashes and every accepted mesh is consistent: indices below the
// vertex count, at most 65,535 vertices and 64 bones, animations within their frames.
// QUORVEL_FUZZ_RUNS sets the number of inputs per reader (default 2000);
// QUORVEL_FUZZ_RUNS=100000 is the long run.
#include "FuzzMutator.h"
#include "engine/core/GuardedBytes.h"
#include "engine/models/ModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ModelFixtures;

namespace {

typedef std::function<int(FileInterface&, MeshTools&)> Reader;

// Every bone of the tree, not limited by the walk.
int treeSize(SCList<Bone>& list)
{
    int n = 0;
    for (SCList<Bone>::Node* node = list.getHead(); node; node = node->next)
        n += 1 + treeSize(node->element->children);
    return n;
}

// Checks an accepted mesh and uses all of it: skinning, sampling and writing it again.
void checkMesh(EntityMesh& mesh)
{
    const int vertices = mesh.vertexCount();
    ASSERT_GE(vertices, 0);
    ASSERT_LE(vertices, 65535);
    ASSERT_GE(mesh.indexCount(), 0);
    for (int i = 0; i < mesh.indexCount(); ++i)
        ASSERT_LT(int(*mesh.getIndex(i)), vertices) << "index " << i;
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    ASSERT_LE(treeSize(anim.bones), Bone::kMaxBones);
    ASSERT_LE(anim.boneCount, Bone::kMaxBones);
    for (SCList<BoneAnim::Animation>::Node* n = anim.animations.getHead(); n; n = n->next) {
        BoneAnim::Animation& animation = *n->element;
        ASSERT_GE(animation.frameCount, 0);
        ASSERT_LE(animation.frameCount, animation.frames.getCount());
        BoneAnim::Frame out;
        anim.sample(animation, out, 0.37f);
    }
    mesh.applyBones();
    FileArray copy(4096);
    ASSERT_EQ(MeshTools::writeREM(mesh, copy), 1);
}

void runFuzz(const char* name, Reader reader, const std::vector<std::vector<uint8_t>>& seeds, uint32_t seed)
{
    PVOID handler = AddVectoredExceptionHandler(1, noteCrash);
    currentReader = name;
    for (const std::vector<uint8_t>& s : seeds) {
        EntityMesh mesh(L"seed");
        FileArray file(const_cast<uint8_t*>(s.data()), uint32_t(s.size()), false);
        ASSERT_EQ(1, reader(file, mesh)) << name << " seed of " << s.size() << " bytes";
    }
    runMutations(name, seeds, seed, [&](const std::vector<uint8_t>& input) {
        GuardedBytes guarded(input.data(), input.size());
        if (!guarded.data()) {
            ADD_FAILURE() << "no guarded pages";
            return 0;
        }
        FileArray file(const_cast<uint8_t*>(guarded.data()), uint32_t(guarded.size()), false);
        EntityMesh mesh(L"fuzz");
        const int result = reader(file, mesh);
        if (result == 1)
            checkMesh(mesh);
        return result;
    });
    RemoveVectoredExceptionHandler(handler);
}

std::vector<uint8_t> remOf(bool animated)
{
    EntityMesh mesh(L"seed");
    if (animated)
        fillAnimatedMesh(mesh);
    else
        fillMesh(mesh);
    return writeRem(mesh);
}

} // namespace

TEST(ModelReaderFuzz, MdlReaderSurvivesMutatedModels)
{
    runFuzz("MDL", [](FileInterface& f, MeshTools& m) { return MeshTools::readMDL(f, m, matrix3d()); },
            {makeMdl('3', 0, {}), makeMdl('4', 1, {}), makeMdl('5', 0, {{2, 4, 4, 0x07E0}}),
             makeMdl('5', 2, {{10, 2, 2, 0xFFFF}, {2, 3, 1, 0}})},
            11);
}

TEST(ModelReaderFuzz, Md2ReaderSurvivesMutatedModels)
{
    runFuzz("MD2", [](FileInterface& f, MeshTools& m) { return MeshTools::readMD2(m, f, matrix3d()); },
            {makeMd2(1), makeMd2(3, 2)}, 12);
}

TEST(ModelReaderFuzz, ObjReaderSurvivesMutatedText)
{
    runFuzz("OBJ", [](FileInterface& f, MeshTools& m) { return MeshTools::readOBJ(f, m, matrix3d()); },
            {bytesOf("# quad\nv 1 2 3\nv 2 2 3\nv 2 3 3\nv 1 3 3\nvt 0.25 0.25\nvt 1 0\nvn 0 0 1\n"
                     "f 1/1/1 2/2/1 3//1 4\n"),
             bytesOf("g x\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 1 1 1\r\nf 1 2 3 4\r\nf 4 3 2"), bytesOf("v 1 1 1")},
            13);
}

TEST(ModelReaderFuzz, RemReaderSurvivesMutatedMeshesWithBones)
{
    std::vector<uint8_t> older = remOf(false);
    older.erase(older.begin());
    older.resize(older.size() - 3);
    runFuzz("REM", [](FileInterface& f, MeshTools& m) { return MeshTools::readREM(matrix3d(), m, f); },
            {remOf(false), remOf(true), older}, 14);
}
