// One frame of a view's ambient life on a real device: a snow-sized emitter of 8000 particles
// advanced and drawn, against a bare loop writing the same 32,000 vertices into the same ring and
// drawing them (the ratio is printed, at most 1.3 expected), and 500 butterflies updated and drawn.
#include "BenchDevice.h"
#include "RatioReporter.h"

#include "core/Timer.h"
#include "nature/InsectSystem.h"
#include "nature/ParticleSystem.h"
#include "render/SwapChain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Three benchmarks each open a Frame of their own and skip themselves with an error when that
    // fails. They prepare their particles, ring or swarm first, so the timed loops hold just the
    // per-frame work: scene begin and end, the drawing, and for the butterflies their update. The
    // bare loop borrows the vertex ring, index buffer and ring offset of the view's ParticleSystem
    // but leaves out its render call. main runs them through one RatioReporter, which then sets
    // the two snow times against each other.
    const int particleCount = 8000;
    const int butterflyCount = 500;

    // Drifts down and wraps to the top, as snow does.
    int snowflake(ParticleSystem::Particle* particle)
    {
        if (particle->position.y < -10.0f)
            particle->position.y = 10.0f;
        return 1;
    }

    // The view is a member while the device comes from the base, so on destruction the swap chain
    // goes before the base that opened the device.
    struct Frame : BenchDevice {
        std::unique_ptr<D3D::Device::SwapChain> view;

        // Returns false when the device does not open or a buffer checked at the end is null; the
        // callers then skip their run. The device comes first because the view and its buffers are
        // made on it.
        bool open()
        {
            if (!BenchDevice::open(L"NatureFrame"))
                return false;
            view = std::make_unique<D3D::Device::SwapChain>(
                D3D::Device::SwapChain::featureParticles | D3D::Device::SwapChain::featureInsects, nullptr, nullptr,
                nullptr);
            view->particles->createBuffers();
            view->insects->createIndexBuffer();
            view->insects->createVertexBuffer();
            // The loops below set no frame time of their own, so the factor is given once here.
            Timer::frameFactor = 1.0f;
            return view->particles->vertexBuffer && view->particles->indexBuffer && view->insects->vertexBuffer;
        }
    };

    void BM_Particles_Snow(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        StructTexture texture;
        // The emitter gets a raw pointer to the view. Being declared after frame and texture, it
        // is destroyed before both.
        ParticleSystem::Emitter emitter(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, frame.view.get(), texture, snowflake,
                                        particleCount, 0, 0, 1, 0);
        int index = 0;
        for (SCList<ParticleSystem::Particle>::Node* node = emitter.particles.getHead(); node; node = node->next) {
            ParticleSystem::Particle* p = node->element;
            p->hidden = 0;
            // Integer division spreads the flakes over 80 rows of 100, all starting at the top.
            // Index 250 is column 50 of row 2, giving x = 0.0 and z = 5.2.
            p->position = vec3d(static_cast<float>(index % 100) * 0.2f - 10.0f, 10.0f, 5.0f + (index / 100) * 0.1f);
            p->velocity = vec3d(0.0f, -0.05f, 0.0f);
            p->halfSize = vec2d(0.05f, 0.05f);
            ++index;
        }
        emitter.stopped = 0;
        for (auto _ : state) {
            frame.device->BeginScene();
            frame.view->particles->render(1);
            frame.device->EndScene();
        }
        // Presenting after the loop keeps its cost out of the measured time.
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        state.SetItemsProcessed(state.iterations() * particleCount);
    }
    BENCHMARK(BM_Particles_Snow)->Unit(benchmark::kMicrosecond);

    // The same vertices through the same ring and index buffer, with nothing else.
    void BM_Bare_Snow(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        ParticleSystem& system = *frame.view->particles;
        // The fields follow the order of the FVF set below, and their 24 bytes (12 + 4 + 8) must
        // match the stride and the offsets written as 24.
        struct Vertex {
            float x, y, z;
            DWORD colour;
            float u, v;
        };
        // 255 whole quads, so no quad is split between batches. The 32,000 vertices take 31 full
        // batches and a last one of 380.
        const int perBatch = 1020;
        for (auto _ : state) {
            frame.device->BeginScene();
            frame.device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            frame.device->SetIndices(system.indexBuffer);
            int written = 0;
            while (written < particleCount * 4) {
                int count = particleCount * 4 - written < perBatch ? particleCount * 4 - written : perBatch;
                void* data = nullptr;
                // At the start of the ring, discard hands out fresh storage while earlier draws
                // may still read the old. Elsewhere, no-overwrite promises that vertices already
                // submitted stay untouched, so the lock need not wait.
                DWORD flags = system.ringOffset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
                if (FAILED(system.vertexBuffer->Lock(system.ringOffset * 24, 1024 * 24, &data, flags)))
                    break;
                Vertex* out = static_cast<Vertex*>(data);
                for (int i = 0; i < count; ++i)
                    out[i] = {static_cast<float>(i & 63) * 0.1f, static_cast<float>(i >> 6) * 0.1f, 5.0f,
                              0xFFFFFFFFu, static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1)};
                system.vertexBuffer->Unlock();
                frame.device->SetStreamSource(0, system.vertexBuffer, system.ringOffset * 24, 24);
                // The stream offset already points at this batch, so the same indices from 0 serve
                // each one. Four vertices make two triangles, hence count / 2: 510 for a full
                // batch, 190 for the last.
                frame.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 1024, 0, count / 2);
                // The offset counts vertices and moves by the full 1024 locked, even for a short
                // batch. It must come back to exactly 0 for the next discard, which a capacity
                // that is a multiple of 1024 ensures.
                system.ringOffset = (system.ringOffset + 1024) % system.capacity;
                written += count;
            }
            frame.device->EndScene();
        }
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        state.SetItemsProcessed(state.iterations() * particleCount);
    }
    BENCHMARK(BM_Bare_Snow)->Unit(benchmark::kMicrosecond);

    void BM_Butterflies(benchmark::State& state)
    {
        Frame frame;
        if (!frame.open()) {
            state.SkipWithError("no Direct3D device");
            return;
        }
        bbox3d box;
        box.min = vec3d(-5.0f, -5.0f, 3.0f);
        box.max = vec3d(5.0f, 5.0f, 10.0f);
        frame.view->insects->addSwarm(&box, 0, butterflyCount);
        for (auto _ : state) {
            frame.view->insects->update();
            frame.device->BeginScene();
            frame.view->insects->render();
            frame.device->EndScene();
        }
        frame.device->Present(nullptr, nullptr, nullptr, nullptr);
        state.SetItemsProcessed(state.iterations() * butterflyCount);
    }
    BENCHMARK(BM_Butterflies)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The snow benchmarks share the ending Snow after these prefixes, so renaming one means
    // renaming the other.
    reporter.printRatios("Emitter against the bare ring loop (at most 1.3):", "BM_Particles_", "BM_Bare_");
    benchmark::Shutdown();
    return 0;
}
