// Trees: loading a stored tree with three foliage objects (rings, bark and foliage meshes,
// uploads) against reading its bytes and uploading its finished meshes; and one frame of 20
// trees on entities against a bare loop drawing the same stored meshes at the same places, on a
// real device drawing into a small hidden window. CPU times and both ratios printed. Hostile
// tree records (many foliage objects, huge impostors) must each load or be refused within a
// time bound.
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "core/FileArray.h"
#include "core/Resolution.h"
#include "nature/TreeFoliage.h"
#include "render/SwapChain.h"
#include "scene/StoredMesh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdlib.h>
#include <vector>

namespace
{
    // Forest::open makes this many trees and entities, and BM_Bare_Frame indexes both vectors up
    // to it, so the two must keep using the same constant.
    const int treeCount = 20;

    // A tree grown from a seed with three foliage objects of one leaf each, saved.
    std::vector<uint8_t> storedTree()
    {
        // Both load benchmarks and Forest build their record by calling this function separately.
        // Seeding before anything is generated makes whatever draws on rand() repeat from call to
        // call, so both sides of a ratio work on the same tree.
        srand(77);
        Tree tree(0);
        tree.params.root.count = 3;
        Tree::Bough& trunk = tree.boughOf(0);
        Tree::Bough::genBones(trunk, tree.params);
        Tree::Bough::generateRoots(tree.params, trunk);
        bbox3d box;
        // The steps build on one another: the bones come first, then the roots, then the nodes.
        // The box passed here goes on to placeObjects below, so placing must come after this call.
        Tree::Bough::generateNodes(trunk, tree.params, box);
        for (int i = 0; i < 3; ++i) {
            String name;
            name.format(L"Foliage%d", i);
            Tree::Foliage* object = new Tree::Foliage(&tree, name, false);
            object->branch.leaves.append(new Tree::Branch::Leaf);
            // The three objects start at 0.3, 0.5 and 0.7, so their zones differ.
            object->param.zoneStart = 0.3f + 0.2f * float(i);
            // The count belongs to placementsByVariant[0] and must be stored with it; BM_Bare_Load
            // reads the same count from the loaded tree to size its foliage meshes.
            object->placementCounts[0] =
                Tree::Bough::placeObjects(trunk, object->placementsByVariant[0], object->param, box);
            tree.foliageList().append(object);
        }
        FileArray file(64 * 1024);
        tree.save(file);
        // The bytes are copied out because the file is local and ends with this function.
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
            // The file is laid directly over the vector's memory, hence the const_cast. The same
            // bytes serve the next iteration and the vector frees them itself, so loading must
            // neither change nor free them.
            FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
            // Made inside the loop, so building and destroying the tree are timed along with the
            // load.
            Tree tree(0);
            tree.load(file);
            benchmark::DoNotOptimize(tree.vertexCount());
        }
        // Runs once the trees of the loop are gone but while the local device still exists.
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
            // The vector owns the mesh from here on. The raw pointer stays good when the vector
            // grows, since only the unique_ptr moves.
            finished.emplace_back(bark);
            // The bark is built again from the loaded boughs, outside the timing, so the loop
            // below pays for its upload only.
            Tree::Bough::generateMesh(tree.boughOf(0), bark, nullptr, nullptr, nullptr, tree.params);
            for (SCList<Tree::Foliage>::Node* node = tree.foliageList().getHead(); node; node = node->next) {
                // The card once per placement, as the foliage mesh holds it.
                Tree::SourceMesh* copy = new Tree::SourceMesh(String(L"Foliage"));
                finished.emplace_back(copy);
                // No placement transform is passed, so the copies lie on top of one another: the
                // mesh matches in amount of data, not in shape. An object with n placements gives
                // n cards.
                for (int p = 0; p < node->element->placementCounts[0]; ++p)
                    Tree::SourceMesh::append(*copy, node->element->card);
            }
        }
        for (auto _ : state) {
            // Writing the record into a new array stands for the cost of reading its bytes;
            // nothing is parsed.
            FileArray copy(static_cast<int32_t>(bytes.size()));
            copy.write(bytes.data(), int32_t(bytes.size()));
            for (std::unique_ptr<Tree::SourceMesh>& mesh : finished) {
                // A new stored mesh per upload, destroyed at the end of the pass, so creating and
                // releasing it is timed as it is for a loaded tree.
                EntityManager::StoredMesh stored(nullptr, true);
                stored.upload(*mesh);
                benchmark::DoNotOptimize(stored.vertexBuffer);
            }
        }
        EntityManager::StoredMesh::clearRegistry();
    }
    BENCHMARK(BM_Bare_Load)->Unit(benchmark::kMillisecond);

    // A hostile record must be loaded or refused within this time.
    const double hostileBoundSeconds = 3.0;

    // "v1.1", tag 7 with the count, tag 8 and count empty foliage records (one byte each).
    std::vector<uint8_t> emptyFoliage(int32_t count)
    {
        std::vector<uint8_t> bytes = {'v', '1', '.', '1', 7};
        // The count goes out lowest byte first: 300 (hex 12C) becomes 2C 01 00 00. The whole
        // record takes 4 + 1 + 4 + 1 + count + 1 bytes, so 111 for a count of 100.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(count) >> shift));
        bytes.push_back(8);
        // The count must not be negative, as the cast to size_t would turn it into a huge length.
        bytes.insert(bytes.end(), size_t(count), 0);
        bytes.push_back(0);
        return bytes;
    }

    // A tree of count foliage objects, each a branch of one leaf asking for an impostor of
    // edge x edge.
    std::vector<uint8_t> largeImpostors(int count, int edge)
    {
        srand(78);
        Tree tree(0);
        for (int i = 0; i < count; ++i) {
            Tree::Foliage* object = new Tree::Foliage(&tree, String(L"Big"), false);
            object->branch.leaves.append(new Tree::Branch::Leaf);
            // An edge of 4096 asks for about 16.8 million pixels; 100000 asks for 10,000,000,000,
            // more than a 32-bit product can hold.
            object->param.branch.textureSize = TreeIntPair{edge, edge};
            tree.foliageList().append(object);
        }
        FileArray file(64 * 1024);
        tree.save(file);
        return std::vector<uint8_t>(file.data(), file.data() + file.size());
    }

    // make is a plain function pointer, so the lambdas in the table cannot capture and carry their
    // counts as literals. A record is built only when its case runs.
    struct HostileCase {
        const char* name;
        std::vector<uint8_t> (*make)();
    };
    const HostileCase hostileCases[] = {
        // 100 foliage objects in 110 bytes.
        {"empty foliage x100", [] { return emptyFoliage(100); }},
        {"empty foliage at the limit", [] { return emptyFoliage(Tree::maxFoliageObjects); }},
        {"4096 impostor x1", [] { return largeImpostors(1, 4096); }},
        {"4096 impostors at the limit", [] { return largeImpostors(Tree::maxFoliageObjects, 4096); }},
        {"100000 impostor edge x4", [] { return largeImpostors(4, 100000); }},
    };

    void BM_HostileTree_Load(benchmark::State& state)
    {
        BenchDevice device;
        if (!device.open(L"TreeLoad")) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        // Impostors are rendered through the current view.
        D3D::Device::SwapChain view(D3D::Device::SwapChain::featureEntities, nullptr, nullptr, nullptr);
        // The global now points at a local object, so it must be reset before this function
        // returns.
        D3D::Device::currentView = &view;
        const HostileCase& hostile = hostileCases[state.range(0)];
        state.SetLabel(hostile.name);
        const std::vector<uint8_t> bytes = hostile.make();
        double longest = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            FileArray file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), false);
            Tree tree(0);
            // The result is kept but not judged: loading and refusing both pass, and only the time
            // counts.
            benchmark::DoNotOptimize(tree.load(file));
            // Taken before the tree is destroyed, so the bound covers setting up and loading but
            // not the clean-up, which the benchmark's own time does include.
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            longest = took > longest ? took : longest;
        }
        EntityManager::StoredMesh::clearRegistry();
        // Reset only if it still points here, so a view set by other code in the meantime is left
        // alone.
        if (D3D::Device::currentView == &view)
            D3D::Device::currentView = nullptr;
        state.counters["bytes"] = double(bytes.size());
        state.counters["longest_s"] = longest;
        // Checked after the loads have returned: a slow one is reported as an error, not cut
        // short.
        if (longest > hostileBoundSeconds)
            state.SkipWithError("a hostile tree record took longer than the bound");
    }
    // The range follows the table's size, 0 to 4 for five rows, so a new row is picked up by
    // itself. With one iteration, longest_s is the time of that single load.
    BENCHMARK(BM_HostileTree_Load)
        ->DenseRange(0, int(sizeof hostileCases / sizeof hostileCases[0]) - 1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    // As a base class, the device is destroyed after the members and the destructor's body, so it
    // outlasts everything made on it here.
    struct Forest : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;
        std::vector<std::unique_ptr<Tree>> trees;
        std::vector<std::unique_ptr<EntityManager::Entity>> entities;

        // On false the forest may be partly filled; the caller gives up and the destructor frees
        // what exists.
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
                // The trees stand in rows of five, 30 apart: x runs from -60 to 60 and z from 60
                // to 150. Tree 7 is at x = 2 * 30 - 60 = 0 and z = 60 + 30 = 90. The matrix is set
                // before update().
                e.worldMatrix.m41 = float(i % 5) * 30.0f - 60.0f;
                e.worldMatrix.m42 = -10.0f;
                e.worldMatrix.m43 = 60.0f + float(i / 5) * 30.0f;
                e.update();
            }
            return true;
        }

        ~Forest()
        {
            // The order matters: the entities were filled from the trees and made on the view, so
            // they go first, and the registry is cleared last.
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
                // The entities are not drawn here; they only lend their matrices, so both
                // benchmarks put the trees in the same places. The cast needs worldMatrix to be
                // laid out like D3DMATRIX.
                d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&forest.entities[size_t(i)]->worldMatrix));
                Tree& tree = *forest.trees[size_t(i)];
                // Both draws use the world transform set just above.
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
    // Runs are paired by what follows the prefix, such as Load with Load. BM_HostileTree_Load has
    // neither prefix and stays out of the ratios.
    reporter.printRatios("Tree / bare: Load against reading the bytes and uploading the finished meshes; Frame of 20 "
                         "trees against drawing the same meshes (target at most 1.25):",
                         "BM_Tree_", "BM_Bare_");
    // The target is only printed: a ratio above it does not change the exit code.
    return 0;
}
