// One frame of a view's meadow on a real device: a layer of 20,000 visible baked blades updated
// and drawn, against a bare draw of the same vertices from one static buffer (the ratio is
// printed, at most 1.3 expected), and a layer streaming around a moving camera (reported).
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "core/Resolution.h"
#include "core/Timer.h"
#include "nature/Meadow.h"
#include "render/SwapChain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // The timed loops report this many items per iteration. bakedLayer spreads the blades over 20
    // cells, so each patch gets 20000 / 20 = 1000.
    const int bladeCount = 20000;

    class FlatGround : public Meadow::Ground
    {
    public:
        float height(float, float, int, vec3d& normal) override
        {
            normal.set(0.0f, 1.0f, 0.0f);
            return 0.0f;
        }
        Color colour(float, float, int& found) override
        {
            found = 1;
            return Color::ColorARGB(255, 90, 160, 70);
        }
        Material material() override { return Material(); }
        int isUnderWater(const vec3d&) override { return 0; }
        int isOnRoad(float, float) override { return 0; }
    };

    struct Frame : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;
        FlatGround ground;

        // Has to succeed before look, addLayer or meadowFrame is called, because all three go
        // through view, which is null until then. A false result makes the benchmarks skip instead
        // of timing nothing.
        bool open()
        {
            if (!BenchDevice::open(L"MeadowFrame"))
                return false;
            view = std::make_unique<D3D::Device::SwapChain>(D3D::Device::SwapChain::featureMeadow, nullptr, nullptr,
                                                            nullptr);
            view->restoreDevice();
            Meadow& meadow = *view->meadow;
            // Two triangles over four vertices, sharing the edge between 1 and 2. BM_Bare_Baked
            // draws up to 1000 quads at once from the resulting buffer, so the repeat count must
            // not fall below that.
            static const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
            meadow.indexBuffer = D3D::getDevice()->createRepeatedIndexBuffer(quad, 6, 1024);
            // The meadow is given only an address, so the ground is a member of Frame and stays in
            // place while frames run.
            meadow.ground = &ground;
            Timer::frameFactor = 1.0f;
            return meadow.vertexBuffer && meadow.indexBuffer;
        }

        // Besides placing the camera, this makes the view and its light the current ones in
        // statics of D3D::Device, so it has to run before meadowFrame.
        void look(const vec3d& position, const vec3d& direction)
        {
            Camera& camera = view->camera;
            camera.position = position;
            // The up vector is z because bakedLayer looks straight down along -y. With y as up it
            // would be parallel to the view direction, and the camera's roll would be undefined.
            camera.setOrientation(&direction, vec3d(0.0f, 0.0f, 1.0f));
            camera.update();
            camera.updateProjection(Resolution(320, 240));
            D3D::Device::currentView = view.get();
            D3D::Device::currentLight = &view->light;
        }

        // A layer of kind 1 on the cells of the rectangle (none when cells is 0).
        Meadow::GrasLayer* addLayer(int bladesPerPatch, float fadeStart, float fadeEnd, float fullSize,
                                    const Meadow::GrasLayer::Rectangle* cells)
        {
            Meadow::GrasLayer* layer = new Meadow::GrasLayer(view->meadow);
            layer->cellSize = 10.0f;
            layer->bladesPerPatch = bladesPerPatch;
            layer->fadeStart = fadeStart;
            layer->fadeEnd = fadeEnd;
            layer->fullSizeDistanceSquared = fullSize * fullSize;
            layer->width = 0.15f;
            layer->smallestHeight = 0.5f;
            layer->largestHeight = 1.0f;
            // The rectangle is copied to the heap because the caller's may be a local, as in
            // bakedLayer, while the layer goes on being used after that function returns.
            if (cells)
                layer->rectangles.append(new Meadow::GrasLayer::Rectangle(*cells));
            view->meadow->layers.append(layer);
            return layer;
        }

        // The update runs before the scene is opened and only the drawing sits between BeginScene
        // and EndScene. Nothing is presented here, so the timed loops do not include the cost of
        // Present.
        void meadowFrame()
        {
            view->meadow->update();
            device->BeginScene();
            view->meadow->render(0);
            device->EndScene();
        }
    };

    // 4 x 5 cells of 1000 blades seen from above, all within the full-size distance: baked.
    Meadow::GrasLayer* bakedLayer(Frame& frame)
    {
        // With cells of 10 units, 40 x 50 units give the 20 patches. The camera hangs 60 units
        // above the middle, (20, 25), so the farthest corner is sqrt(20² + 60² + 25²), about 68
        // units away and far below the full-size distance of 300.
        const Meadow::GrasLayer::Rectangle cells = {0.0f, 0.0f, 40.0f, 50.0f};
        Meadow::GrasLayer* layer = frame.addLayer(bladeCount / 20, 300.0f, 310.0f, 300.0f, &cells);
        frame.look(vec3d(20.0f, 60.0f, 25.0f), vec3d(0.0f, -1.0f, 0.0f));
        // These frames run before any timing starts, so the work of filling the patches stays out
        // of the measurement. BM_Bare_Baked also relies on them, since it copies its blades out of
        // the layer's patches straight afterwards.
        frame.meadowFrame();
        frame.meadowFrame();
        return layer;
    }

    void BM_Meadow_Baked(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        bakedLayer(frame);
        for (auto _ : state)
            frame.meadowFrame();
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        state.SetItemsProcessed(state.iterations() * bladeCount);
    }
    BENCHMARK(BM_Meadow_Baked)->Unit(benchmark::kMicrosecond);

    // The same blades' vertices from one static buffer, drawn with the same index buffer.
    void BM_Bare_Baked(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        Meadow::GrasLayer* layer = bakedLayer(frame);
        std::vector<uint8_t> vertices;
        for (SCList<Meadow::GrasLayer::Patch>::Node* node = layer->patches.getHead(); node; node = node->next)
            for (int i = 0; i < node->element->count; ++i) {
                // Kept as an offset, not a pointer, because resize may move the storage. The
                // address for writeBlade is therefore taken again after each growth.
                size_t at = vertices.size();
                vertices.resize(at + 4 * Meadow::kVertexSize);
                Meadow::GrasLayer::writeBlade(node->element->blades[i], vertices.data() + at);
            }
        const int vertexCount = static_cast<int>(vertices.size() / Meadow::kVertexSize);
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* data = nullptr;
        // The order of the tests matters: an empty layer is caught before a zero-sized buffer is
        // requested, and Lock is reached only when the buffer was created.
        if (vertexCount == 0 ||
            FAILED(frame.device->CreateVertexBuffer(static_cast<UINT>(vertices.size()), D3DUSAGE_WRITEONLY,
                                                    Meadow::kFvf, D3DPOOL_MANAGED, &buffer, nullptr)) ||
            FAILED(buffer->Lock(0, 0, &data, 0))) {
            state.SkipWithError("no static buffer");
            return;
        }
        memcpy(data, vertices.data(), vertices.size());
        buffer->Unlock();
        IDirect3DDevice9* d = frame.device;
        for (auto _ : state) {
            // The state changes are inside the timed loop, so the bare side pays for setting up
            // its draw in every frame too.
            d->BeginScene();
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetFVF(Meadow::kFvf);
            d->SetIndices(frame.view->meadow->indexBuffer);
            d->SetStreamSource(0, buffer, 0, Meadow::kVertexSize);
            // The indices are 16-bit and cannot reach all 80,000 vertices, so each draw passes
            // first as the base vertex and reuses the same indices from 0. A full batch of 4000
            // vertices is 1000 quads, hence 4000 / 2 = 2000 triangles, and the whole layer takes
            // 20 draws.
            for (int first = 0; first < vertexCount; first += 4000) {
                const int count = vertexCount - first < 4000 ? vertexCount - first : 4000;
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, first, 0, static_cast<UINT>(count), 0,
                                        static_cast<UINT>(count / 2));
            }
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            d->EndScene();
        }
        d->Present(nullptr, nullptr, nullptr, nullptr);
        buffer->Release();
        state.SetItemsProcessed(state.iterations() * bladeCount);
    }
    BENCHMARK(BM_Bare_Baked)->Unit(benchmark::kMicrosecond);

    // Blades fading between 10 and 40 units stream while the camera flies along x.
    void BM_Meadow_Streaming(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        // No rectangle is given, so the layer is not tied to a fixed area as the baked one is.
        frame.addLayer(200, 10.0f, 40.0f, 10.0f, nullptr);
        float x = 0.0f;
        for (auto _ : state) {
            // From height 12, a slope of -0.4 meets the ground 12 / 0.4 = 30 units ahead, about 32
            // units from the camera and so inside the fading range. At 0.5 units per frame the
            // camera enters a new 10-unit cell every 20 frames.
            frame.look(vec3d(x, 12.0f, 0.0f), vec3d(1.0f, -0.4f, 0.0f));
            frame.meadowFrame();
            x += 0.5f;
        }
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        // Items are frames here, not blades, so this rate cannot be compared with that of the
        // baked runs.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_Meadow_Streaming)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the reporter must have the times first. Benchmarks are matched
    // by what follows the prefix, and Streaming has no bare partner.
    reporter.printRatios("Baked meadow against the bare static draw (at most 1.3):", "BM_Meadow_", "BM_Bare_");
    benchmark::Shutdown();
    return 0;
}
