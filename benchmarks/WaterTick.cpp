// One wave tick of a water patch of 16 x 16 macros of 9 x 9 cells, against a bare loop doing
// the same arithmetic over the same cells (the ratio is printed, at most 1.3 expected).
#include "RatioReporter.h"

#include "TestTerrain.h"

#include <benchmark/benchmark.h>

#include "core/DirectionalLight.h"

#include <algorithm>
#include <memory>

namespace
{
    // Times the same wave update twice, once through each macro's own step and once written out as
    // a plain loop, and main prints how the two compare. Each benchmark builds its own Pond before
    // the timed loop, so setup is not measured and neither run inherits the other's water. Both
    // end a tick by swapping the two height buffers and advancing the tick counter. The next tick
    // needs both: the swap turns fresh heights into neighbour input, and the new counter value
    // marks the cells as pending again.
    typedef Water::Area::Physics Physics;

    struct Pond {
        Water::Area area;
        Physics* physics = nullptr;
        Physics::Patch* patch = nullptr;

        Pond()
        {
            // 160 units divided by 10 gives 16 macros along x and z, 256 in all.
            area.macroSize = 10.0f;
            area.box.min.set(0.0f, -10.0f, 0.0f);
            area.box.max.set(160.0f, 10.0f, 160.0f);
            physics = new Physics(&area);
            area.physics = physics;
            Physics& p = *physics;
            p.x1 = p.z1 = 160.0f;
            TestTerrain::setWaves(p, 9);
            p.allocateGrid();
            patch = new Physics::Patch(physics);
            patch->box = area.box;
            p.patches.append(patch);
            patch->placeMacros();
        }
    };

    void BM_Water_Tick(benchmark::State& state)
    {
        Pond pond;
        Physics& p = *pond.physics;
        for (auto _ : state) {
            for (int m = 0; m < pond.patch->inUse; ++m)
                if (pond.patch->macros[m].placed)
                    pond.patch->macros[m].step(p);
            // Swapped only after the last macro, because all macros of one tick must agree on
            // which buffer is which.
            std::swap(p.bufferA, p.bufferB);
            // Wraps 254, 255, 1 and leaves out 0, since a tag of 0 marks a cell the update skips.
            p.tickCounter = static_cast<uint8_t>(p.tickCounter == 255 ? 1 : p.tickCounter + 1);
        }
        state.SetItemsProcessed(state.iterations() * pond.patch->inUse);
    }
    BENCHMARK(BM_Water_Tick)->Unit(benchmark::kMicrosecond);

    // What a tick computes for every wet cell of the same macros (tag, velocity, height, the
    // random push, output height and lighting from the neighbours' gradient), as one plain loop.
    void BM_Bare_Tick(benchmark::State& state)
    {
        Pond pond;
        Physics& p = *pond.physics;
        const int n = p.macroCells;
        // Distance between neighbouring columns in the grid: in h below, dq = 1 moves a whole
        // stride and dr = 1 a single cell.
        const int stride = p.rows + 2;
        const DirectionalLight sun;
        for (auto _ : state) {
            const int A = p.bufferA, B = p.bufferB;
            const uint8_t tick = p.tickCounter;
            for (int m = 0; m < pond.patch->inUse; ++m) {
                const Physics::Patch::Macro& macro = pond.patch->macros[m];
                for (int q = 0; q < n; ++q)
                    for (int r = 0; r < n; ++r) {
                        Physics::Cell* c = p.grid + (macro.column + q) * stride + macro.row + r;
                        // Velocity and height[A] are overwritten in place, so a second visit
                        // within the tick would apply the update twice.
                        if (c->tag == 0 || c->tag == tick)
                            continue;
                        c->tag = tick;
                        // Neighbours come from buffer B, which nothing writes during the tick, so
                        // the visiting order cannot change the heights.
                        auto h = [&](int dq, int dr) { return int(c[dq * stride + dr].height[B]); };
                        const int H = c->height[A], V = c->velocity;
                        const int S = h(-1, 0) + h(1, 0) + h(0, -1) + h(0, 1);
                        // Only cells with H below 4 draw a random number; the others use 0 and
                        // skip the call.
                        const int R = H < 4 ? (Physics::random() - 16384) >> p.randomShift : 0;
                        // A positive velocity lowers the cell. With H = V = R = 0, S = 64, k5 = 2
                        // and k2 = 1, v2 is -(16 >> 1) = -8 and h2 becomes 8, so the cell rises
                        // towards its neighbours.
                        const int16_t v2 = static_cast<int16_t>(V + (H >> p.k3) - (((S >> p.k5) - H) >> p.k2) -
                                                                (V >> p.k1) - R);
                        const int16_t h2 = static_cast<int16_t>(H - H / p.k4 - v2);
                        c->velocity = v2;
                        c->height[A] = h2;
                        c->output = h2;
                        const int gx = h(-1, -1) + h(-1, 0) + h(-1, 1) - h(1, -1) - h(1, 0) - h(1, 1);
                        const int gz = h(-1, -1) + h(0, -1) + h(1, -1) - h(-1, 1) - h(0, 1) - h(1, 1);
                        const float L = std::clamp(
                            (gx * sun.direction.x + gz * sun.direction.z) * p.lightingScale + p.lightingOffset, 0.0f,
                            255.0f);
                        // Clamped before the cast, as converting an out-of-range float to uint8_t
                        // is undefined. The diffuse components are stored in reverse order.
                        c->colour[0] = static_cast<uint8_t>(std::clamp(L * sun.diffuse[2], 0.0f, 255.0f));
                        c->colour[1] = static_cast<uint8_t>(std::clamp(L * sun.diffuse[1], 0.0f, 255.0f));
                        c->colour[2] = static_cast<uint8_t>(std::clamp(L * sun.diffuse[0], 0.0f, 255.0f));
                        c->colour[3] = static_cast<uint8_t>(std::clamp(L * p.colourAlphaScale, 0.0f, 255.0f));
                    }
            }
            std::swap(p.bufferA, p.bufferB);
            p.tickCounter = static_cast<uint8_t>(p.tickCounter == 255 ? 1 : p.tickCounter + 1);
        }
        state.SetItemsProcessed(state.iterations() * pond.patch->inUse);
    }
    BENCHMARK(BM_Bare_Tick)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("Wave tick against the bare loop (at most 1.3):", "BM_Water_", "BM_Bare_");
    benchmark::Shutdown();
    return 0;
}
