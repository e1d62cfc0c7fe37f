// Resampling a 1024 x 1024 picture to 256 x 256: the area-averaging prefilter of 32-bit
// row-major surfaces and of 24-bit column surfaces, and plain bilinear sampling.
#include "core/Surface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    // 1024 / 256 = 4 on each axis, so one target pixel stands for a block of 4 x 4 = 16 source
    // pixels.
    const int sourceSide = 1024;
    const int targetSide = 256;

    void fill(surface1d<Color>& s)
    {
        // The fixed seed gives every run the same pixels, so times from separate runs stay
        // comparable.
        std::srand(5);
        for (int i = 0; i < s.width * s.height; i++)
            s.pixels[i] = Color::ColorARGB(255, std::rand() & 255, std::rand() & 255, std::rand() & 255);
    }

    void fill(surface2d<Color24>& s)
    {
        // Same seed, but filled down the columns: the second random triple lands on (0, 1), not on
        // the next pixel of a row.
        std::srand(5);
        for (int x = 0; x < s.width; x++)
            for (int y = 0; y < s.height; y++)
                s.pixel(x, y) = Color24(std::rand() & 255, std::rand() & 255, std::rand() & 255);
    }

    void ResizeWithPrefilter(benchmark::State& state)
    {
        surface1d<Color> source(sourceSide, sourceSide), target;
        fill(source);
        for (auto _ : state) {
            source.resize(targetSide, targetSide, true, false, &target);
            // Keeps the compiler from discarding the resize as unused work.
            benchmark::DoNotOptimize(target.pixels[0]);
        }
        // Counts source pixels, 1,048,576 an iteration, because averaging has to take in the whole
        // source.
        state.SetItemsProcessed(state.iterations() * sourceSide * sourceSide);
    }
    BENCHMARK(ResizeWithPrefilter)->Unit(benchmark::kMillisecond);

    void ResizeBilinearOnly(benchmark::State& state)
    {
        surface1d<Color> source(sourceSide, sourceSide), target;
        fill(source);
        for (auto _ : state) {
            source.resize(targetSide, targetSide, false, false, &target);
            benchmark::DoNotOptimize(target.pixels[0]);
        }
        // Counts target pixels, 65,536 an iteration, so compare this benchmark with the
        // prefiltered ones by time, not by items per second.
        state.SetItemsProcessed(state.iterations() * targetSide * targetSide);
    }
    BENCHMARK(ResizeBilinearOnly)->Unit(benchmark::kMillisecond);

    void ResampleInto24Bit(benchmark::State& state)
    {
        surface2d<Color24> source(sourceSide, sourceSide), target;
        fill(source);
        for (auto _ : state) {
            surface2d<Color24>::resampleInto(target, source, targetSide, targetSide);
            benchmark::DoNotOptimize(target.columns[0][0]);
        }
        // Source pixels again, so the rate compares directly with ResizeWithPrefilter.
        state.SetItemsProcessed(state.iterations() * sourceSide * sourceSide);
    }
    BENCHMARK(ResampleInto24Bit)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
