// The terrain's level pass and draw over a 64 x 64-patch test terrain on a real device, against
// a bare draw of the same triangles from one static buffer (the ratio is printed, at most 1.5
// expected). Both time the submitting thread with the renderer idle at each frame's start, so
// neither pays for an earlier frame's drawing.
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "TestTerrain.h"
#include "core/Resolution.h"
#include "nature/Terrain.h"
#include "render/DeviceBuffers.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    const int patchesPerSide = 64;

    // Heights stay between 14,000 and 26,000, well inside 16 bits. A wave repeats after about 31
    // rows and 42 columns, so neighbouring patches differ in shape.
    uint16_t rolling(int r, int c)
    {
        return static_cast<uint16_t>(20000 + 6000 * std::sin(r * 0.2f) * std::cos(c * 0.15f));
    }

    struct Frame : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;

        bool open()
        {
            if (!BenchDevice::open(L"TerrainFrame"))
                return false;
            // This object holds the camera and light that the two static pointers below refer to,
            // so it has to outlive the terrain's draws.
            view = std::make_unique<D3D::Device::SwapChain>(0, nullptr, nullptr, nullptr);
            D3D::Device::currentView = view.get();
            D3D::Device::currentLight = &view->light;
            TestTerrain::Options options;
            options.patchesPerSide = patchesPerSide;
            // 2,048 units over 64 patches make 32 units a patch. BM_Bare_Frame builds its boxes
            // with half of that, 16, so the two must change together.
            options.width = 2048.0f;
            // Fine levels within about 250 units of the camera (pools), coarse ones beyond (batch).
            options.levelDistanceFactor = 1e-4f;
            if (!TestTerrain::load(rolling, options))
                return false;
            place(0.0f);
            Terrain::instance().updateLod();
            // The first draw fills the pools and writes every tile block; frames after it do not.
            for (float x : {0.0f, 25.0f}) {
                // These are the two positions BM_Terrain_Frame switches between, so the blocks for
                // both are written before the timing. The order matters: the camera and the levels
                // are left at 25, where the still and the bare runs draw.
                place(x);
                Terrain::instance().updateLod();
                device->BeginScene();
                Terrain::instance().draw(view.get(), 1);
                device->EndScene();
            }
            return true;
        }

        // The camera over the terrain's near edge looking ahead and down, shifted in x.
        void place(float x)
        {
            Camera& camera = view->camera;
            camera.position.set(x, 300.0f, -900.0f);
            // The square is stored separately, so set both whenever the distance changes.
            camera.viewDistance = 4000.0f;
            camera.viewDistanceSquared = 4000.0f * 4000.0f;
            // The view falls one unit for every two ahead, so from a height of 300 it meets y = 0
            // at z = -300.
            vec3d direction = vec3d(0.0f, -0.5f, 1.0f).normalized();
            camera.setOrientation(&direction, vec3d(0.0f, 1.0f, 0.0f));
            camera.update();
            camera.updateProjection(Resolution(320, 240));
            // The matrices are passed on after the camera has updated them. BM_Bare_Frame sets no
            // view or projection of its own and draws with those that open() left on the device.
            D3D::Device::device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
            D3D::Device::device->SetTransform(D3DTS_PROJECTION,
                                              reinterpret_cast<const D3DMATRIX*>(&camera.projection));
        }

        // The renderer drained outside the timing.
        void drain(benchmark::State& state)
        {
            // All three benchmarks begin an iteration with this call, so any cost of pausing and
            // resuming the clock falls on both sides of the ratio.
            state.PauseTiming();
            finish();
            state.ResumeTiming();
        }

        // Triangles and batch draws of one more frame where open() left the camera.
        void countTriangles(benchmark::State& state)
        {
            // The bare run gathers its triangles from the same position, so the two triangle
            // counters can be compared.
            place(25.0f);
            Terrain::instance().updateLod();
            D3D::FrameStatistics::startFrame();
            device->BeginScene();
            Terrain::instance().draw(view.get(), 1);
            device->EndScene();
            // The timed loops do not present; this frame does, after the timing has ended.
            device->Present(nullptr, nullptr, nullptr, nullptr);
            state.counters["triangles"] = D3D::FrameStatistics::triangles;
            state.counters["batchDraws"] = Terrain::instance().batchDraws;
        }

        // The body runs before view and the base class are destroyed, so the terrain is unloaded
        // while both still exist. It also runs after a failed open().
        ~Frame() { TestTerrain::unload(); }
    };

    void BM_Terrain_Frame(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        // Every frame moves the camera beyond the threshold, so the level pass runs.
        float x = 0.0f;
        for (auto _ : state) {
            frame.drain(state);
            // The position goes 25, 0, 25 and so on. Placing the camera and setting its two
            // transforms is inside the timing, unlike in the bare draw.
            x = x == 0.0f ? 25.0f : 0.0f;
            frame.place(x);
            Terrain::instance().updateLod();
            frame.device->BeginScene();
            Terrain::instance().draw(frame.view.get(), 1);
            frame.device->EndScene();
        }
        frame.countTriangles(state);
    }
    BENCHMARK(BM_Terrain_Frame)->Unit(benchmark::kMicrosecond);

    // The draw alone from a still camera (no level pass runs).
    void BM_Terrain_Still(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        for (auto _ : state) {
            frame.drain(state);
            // With the camera unmoved since open(), this call costs only what it needs to find
            // that out, and that stays in the measured time.
            Terrain::instance().updateLod();
            frame.device->BeginScene();
            Terrain::instance().draw(frame.view.get(), 1);
            frame.device->EndScene();
        }
        frame.countTriangles(state);
    }
    BENCHMARK(BM_Terrain_Still)->Unit(benchmark::kMicrosecond);

    // The triangles of every patch in view at its level with the batch's texture coordinates, in
    // one static buffer per tile (16-bit chunks), drawn with the terrain's stage set-up and the
    // tile's textures.
    void BM_Bare_Frame(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        // The geometry is read once from the terrain's own tree, at the levels open() chose for x
        // = 25. It holds as long as the camera stays there, so the loop below must not move it.
        Terrain& t = Terrain::instance();
        // One draw call: triangles that share a tile's textures and fit 16-bit indices. The two
        // buffers are owned here without a destructor and are released by hand at the end.
        struct Chunk {
            const Terrain::TileTextures* tiles;
            IDirect3DVertexBuffer9* vertices;
            IDirect3DIndexBuffer9* indices;
            int vertexCount;
            int triangleCount;
        };
        std::vector<Chunk> chunks;
        std::vector<Terrain::Vertex> vertices;
        std::vector<uint16_t> indices;
        const Terrain::TileTextures* tiles = nullptr;
        // Turns the gathered vertices and indices into a chunk for the current tile and empties
        // both lists. It does nothing when they are empty, so the first call, with no tile chosen
        // yet, makes no chunk.
        auto flush = [&]() {
            if (vertices.empty())
                return;
            chunks.push_back({tiles,
                              D3D::createFilledVertexBuffer(static_cast<int>(vertices.size()), vertices.data(),
                                                            Terrain::kVertexSize, Terrain::kFvf),
                              D3D::createFilledIndexBuffer(static_cast<int>(indices.size()), indices.data()),
                              static_cast<int>(vertices.size()), static_cast<int>(indices.size() / 3)});
            vertices.clear();
            indices.clear();
        };
        // Walks the tree with a stack of its own instead of recursion. A node without tiles only
        // leads to its children, some of which may be null; one with tiles supplies patches.
        std::vector<const Terrain::Quadtree*> nodes{t.root};
        while (!nodes.empty()) {
            const Terrain::Quadtree* node = nodes.back();
            nodes.pop_back();
            if (!node->tiles) {
                for (const Terrain::Quadtree* child : node->children)
                    if (child)
                        nodes.push_back(child);
                continue;
            }
            // Must come before tiles changes, or the previous tile's triangles would be drawn with
            // this tile's textures.
            flush();
            tiles = node->tiles;
            for (int p = 0; p < node->patchCount; ++p) {
                const Terrain::Patch& patch = *node->patches[p];
                bbox3d box;
                // The box takes the whole terrain's height range instead of the patch's own, so it
                // may keep a patch that is really out of view but does not drop one that shows.
                // Patches partly in view are kept whole.
                box.min.set(patch.centre.x - 16.0f, t.root->bounds.min.y, patch.centre.z - 16.0f);
                box.max.set(patch.centre.x + 16.0f, t.root->bounds.max.y, patch.centre.z + 16.0f);
                // A patch without detail has no heights to read, so this test has to precede the
                // dereference below.
                if (!patch.detail ||
                    ViewFrustrum::testBox(box, frame.view->camera.worldFrustum) == Relation::Outside)
                    continue;
                const Terrain::PatchDetail& d = *patch.detail;
                // Each level has nine tables, three by three for the two stitch values: level 2
                // with stitchRow 1 and stitchPrevious 2 gives 18 + 3 + 2 = 23.
                const Terrain::LevelTable& table =
                    t.levelTables[patch.level * 9 + patch.stitchRow * 3 + patch.stitchPrevious];
                // Indices have 16 bits. With 65,500 vertices gathered and 81 more to come, the sum
                // 65,581 is too large, so the tile goes on in a second chunk with the same
                // textures.
                if (vertices.size() + table.vertexCount > 65535)
                    flush();
                // A table numbers its vertices from 0, so its indices are moved up by the vertices
                // already gathered. Read this after the flush, which may have set the count back
                // to 0.
                const int base = static_cast<int>(vertices.size());
                for (int v = 0; v < table.vertexCount; ++v) {
                    const Terrain::LayoutVertex& l = table.layout[v];
                    // The layout offset serves for both position and texture coordinate, so the
                    // coordinates are in terrain units and the texture matrices below scale them.
                    vertices.push_back({d.xOrigin + l.x, d.heights[l.row][l.column], d.zOrigin + l.z,
                                        d.tileU + 1.0f + l.x, d.tileV + 1.0f + l.z});
                }
                for (int i = 0; i < table.triangleCount * 3; ++i)
                    indices.push_back(static_cast<uint16_t>(table.triangles[i] + base));
            }
        }
        // No further tile follows to push out the last one, so its triangles are stored here.
        flush();
        int triangles = 0;
        for (const Chunk& chunk : chunks)
            triangles += chunk.triangleCount;
        state.counters["triangles"] = triangles;
        IDirect3DDevice9* d3d = frame.device;
        // Works on copies, leaving the terrain's matrices as they are. Rows three and four hold
        // the offset, which is cleared because the vertices already carry theirs through tileU and
        // tileV.
        matrix3d tile = t.tileMatrix;
        tile.m31 = tile.m32 = tile.m41 = tile.m42 = 0.0f;
        matrix3d detail = t.detailMatrix;
        detail.m11 = detail.m22 = t.detailScale;
        detail.m31 = detail.m32 = detail.m41 = detail.m42 = 0.0f;
        for (auto _ : state) {
            frame.drain(state);
            d3d->BeginScene();
            // The vertices have a single pair of coordinates. All four stages read that set, index
            // 0, and each applies its own two-component matrix to it.
            for (DWORD s = 0; s < 4; ++s) {
                d3d->SetTextureStageState(s, D3DTSS_COLOROP, t.stageOps[s]);
                d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                d3d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
            }
            d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->otherCullMode));
            d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
            // The detail textures are the same for all tiles and are bound once a frame, while
            // light and colour change with the chunk.
            t.detailA.bind(2);
            t.detailB.bind(3);
            d3d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&tile));
            d3d->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&tile));
            d3d->SetTransform(D3DTS_TEXTURE2, reinterpret_cast<const D3DMATRIX*>(&detail));
            d3d->SetTransform(D3DTS_TEXTURE3, reinterpret_cast<const D3DMATRIX*>(&t.stage3Matrix));
            d3d->SetFVF(Terrain::kFvf);
            d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&t.worldMatrix));
            for (const Chunk& chunk : chunks) {
                chunk.tiles->light.bind(0);
                chunk.tiles->colour.bind(1);
                d3d->SetStreamSource(0, chunk.vertices, 0, Terrain::kVertexSize);
                d3d->SetIndices(chunk.indices);
                // Base vertex and start index are 0 because the indices already count from the
                // start of the chunk's own buffer.
                d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(chunk.vertexCount), 0,
                                          static_cast<UINT>(chunk.triangleCount));
            }
            d3d->EndScene();
        }
        // The texture transforms and the culling are put back after the loop, outside the timing.
        for (DWORD s = 0; s < 4; ++s)
            d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        // The buffers belong to the device, so they are released before frame goes out of scope.
        for (Chunk& chunk : chunks) {
            chunk.vertices->Release();
            chunk.indices->Release();
        }
    }
    BENCHMARK(BM_Bare_Frame)->Unit(benchmark::kMicrosecond);
    // The same bare draw, paired with the still terrain.
    const auto* stillPair = benchmark::RegisterBenchmark("BM_Bare_Still", BM_Bare_Frame)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names are matched by what follows the prefix: Frame with Frame, Still with Still. That is
    // why the bare draw is registered a second time as BM_Bare_Still.
    reporter.printRatios("Level pass and draw against the bare draw (at most 1.5):", "BM_Terrain_", "BM_Bare_");
    benchmark::Shutdown();
    return 0;
}
