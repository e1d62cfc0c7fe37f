// Trees: loading a stored tree with three foliage objects (rings, bark and foliage meshes,
// uploads) against reading its bytes and uploading its finished meshes; and one frame of 20
// trees on entities against a bare loop drawing the same stored meshes at the same places, on a
// real device drawing into a small hidden window. CPU times and both ratios printed.
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "core/FileArray.h"
#include "core/Resolution.h"
#include "nature/TreeFoliage.h"
#include "render/SwapChain.h"
#include "scene/StoredMesh.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdlib.h>
#include <vector>

namespace
{
    const int treeCount = 20;

    // A tree grown from a seed with three foliage objects of one leaf each, saved.
    std::vector<uint8_t> storedTree()
    {
        srand(77);
        Tree tree(0);
        tree.params.root.count = 3;
        Tree::Bough& trunk = tree.boughOf(0);
        Tree::Bough::genBones(trunk, tree.params);
        Tree::Bough::generateRoots(tree.params, trunk);
        bbox3d box;
        Tree::Bough::generateNodes(trunk, tree.params, box);
        for (int i = 0; i < 3; ++i) {
            String name;
            name.format(L"Foliage%d", i);
            Tree::Foliage* object = new Tree::Foliage(&tree, name, false);
            object->branch.leaves.append(new Tree::Branch::Leaf);
            object->param.zoneStart = 0.3f + 0.2f * float(i);
            object->placementCounts[0] =
                Tree::Bough::placeObjects(trunk, object->placementsByVariant[0], object->param, box);
            tree.foliageList().append(object);
        }
        FileArray file(64 * 1024);
        tree.save(file);
        return std::vector<uint8_t>(file.data(), file.data() + file.size());
    }

    void BM_Tree_Load(benchmark::State& state)
    {
        BenchDevice device;
        if (!device.open(L"TreeLoad")) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        const std::vector<uint8_t> bytes = storedTree();
        for (auto _ : state) {
            FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
            Tree tree(0);
            tree.load(file);
            benchmark::DoNotOptimize(tree.vertexCount());
        }
        EntityManager::StoredMesh::clearRegistry();
    }
    BENCHMARK(BM_Tree_Load)->Unit(benchmark::kMillisecond);

    void BM_Bare_Load(benchmark::State& state)
    {
        BenchDevice device;
        if (!device.open(L"TreeLoad")) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        const std::vector<uint8_t> bytes = storedTree();
        // The finished meshes of the loaded tree, kept in memory.
        std::vector<std::unique_ptr<Tree::SourceMesh>> finished;
        {
            FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
            Tree tree(0);
            tree.load(file);
            Tree::SourceMesh* bark = new Tree::SourceMesh(String(L"Bark"));
            finished.emplace_back(bark);
            Tree::Bough::generateMesh(tree.boughOf(0), bark, nullptr, nullptr, nullptr, tree.params);
            for (SCList<Tree::Foliage>::Node* node = tree.foliageList().getHead(); node; node = node->next) {
                // The card once per placement, as the foliage mesh holds it.
                Tree::SourceMesh* copy = new Tree::SourceMesh(String(L"Foliage"));
                finished.emplace_back(copy);
                for (int p = 0; p < node->element->placementCounts[0]; ++p)
                    Tree::SourceMesh::append(*copy, node->element->card);
            }
        }
        for (auto _ : state) {
            FileArray copy(static_cast<int32_t>(bytes.size()));
            copy.write(bytes.data(), int32_t(bytes.size()));
            for (std::unique_ptr<Tree::SourceMesh>& mesh : finished) {
                EntityManager::StoredMesh stored(nullptr, true);
                stored.upload(*mesh);
                benchmark::DoNotOptimize(stored.vertexBuffer);
            }
        }
        EntityManager::StoredMesh::clearRegistry();
    }
    BENCHMARK(BM_Bare_Load)->Unit(benchmark::kMillisecond);

    struct Forest : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;
        std::vector<std::unique_ptr<Tree>> trees;
        std::vector<std::unique_ptr<EntityManager::Entity>> entities;

        bool open()
        {
            if (!BenchDevice::open(L"TreeFrame"))
                return false;
            view = std::make_unique<D3D::Device::SwapChain>(D3D::Device::SwapChain::featureEntities, nullptr, nullptr,
                                                            nullptr);
            aim(view->camera, view->camera.position);
            const std::vector<uint8_t> bytes = storedTree();
            for (int i = 0; i < treeCount; ++i) {
                FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
                trees.push_back(std::make_unique<Tree>(0));
                Tree& tree = *trees.back();
                if (!tree.load(file))
                    return false;
                entities.push_back(std::make_unique<EntityManager::Entity>(view.get(), -1));
                EntityManager::Entity& e = *entities.back();
                if (!tree.addToEntity(e, tree.barkShading(), tree.foliageShading(), 0, nullptr, true))
                    return false;
                e.worldMatrix.m41 = float(i % 5) * 30.0f - 60.0f;
                e.worldMatrix.m42 = -10.0f;
                e.worldMatrix.m43 = 60.0f + float(i / 5) * 30.0f;
                e.update();
            }
            return true;
        }

        ~Forest()
        {
            entities.clear();
            trees.clear();
            view.reset();
            EntityManager::StoredMesh::clearRegistry();
        }
    };

    void BM_Tree_Frame(benchmark::State& state)
    {
        Forest forest;
        if (!forest.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        EntityManager& scene = *forest.view->entities;
        for (auto _ : state)
            forest.sceneFrame(scene);
    }
    BENCHMARK(BM_Tree_Frame)->Unit(benchmark::kMicrosecond);

    void BM_Bare_Frame(benchmark::State& state)
    {
        Forest forest;
        if (!forest.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        IDirect3DDevice9* d = forest.device;
        for (auto _ : state) {
            d->BeginScene();
            for (int i = 0; i < treeCount; ++i) {
                d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&forest.entities[size_t(i)]->worldMatrix));
                Tree& tree = *forest.trees[size_t(i)];
                tree.drawBark();
                tree.drawFoliage();
            }
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }
    }
    BENCHMARK(BM_Bare_Frame)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.runAll();
    reporter.printRatios("Tree / bare: Load against reading the bytes and uploading the finished meshes; Frame of 20 "
                         "trees against drawing the same meshes (target at most 1.25):",
                         "BM_Tree_", "BM_Bare_");
    return 0;
}
