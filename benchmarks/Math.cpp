// fastSqrt against the library's sqrtf over a spread of lengths, and matrix transforms of
// points (vec3d::transform) and of whole vertex arrays, counted per second.
#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
    // Length of every input array. The array runs multiply their iterations by it to report single
    // operations, so it must match what one pass handles.
    const int valueCount = 4096;

    // Squared lengths from 1e-4 to 1e6, as distances and normalisations meet them.
    std::vector<float> squaredLengths()
    {
        std::vector<float> values(valueCount);
        // The fixed seed gives FastSqrt and LibrarySqrtf the same values, though each builds its
        // own array.
        std::srand(7);
        // The random number picks the exponent, not the value, so each power of ten gets about the
        // same share. 0 gives 1e-4, half of RAND_MAX gives exponent 1 and so 10, and RAND_MAX
        // gives 1e6.
        for (float& v : values)
            v = std::pow(10.0f, -4.0f + 10.0f * static_cast<float>(std::rand()) / RAND_MAX);
        return values;
    }

    // Whole coordinates from -1000 to 1000 on each axis: a draw of 2500 leaves 499 after the
    // remainder and becomes -501. The seed is set again on each call, so all the vector runs work
    // on the same points.
    std::vector<vec3d> points()
    {
        std::vector<vec3d> out(valueCount);
        std::srand(11);
        for (vec3d& p : out)
            p.set(std::rand() % 2001 - 1000.0f, std::rand() % 2001 - 1000.0f, std::rand() % 2001 - 1000.0f);
        return out;
    }

    matrix3d turnedAndMoved()
    {
        matrix3d m;
        m.setRotationDegrees(30.0f, -20.0f, 45.0f);
        // The offsets are written straight into the fourth row after the rotation is set, so the
        // matrix both turns and moves.
        m.m41 = 5.0f;
        m.m42 = -3.0f;
        m.m43 = 12.0f;
        return m;
    }

    // One pass sums all the roots, and only the sum is handed to DoNotOptimize, which keeps the
    // calls from being dropped. LibrarySqrtf has the same loop and additions, so the two differ
    // only in the root function.
    void FastSqrt(benchmark::State& state)
    {
        const std::vector<float> values = squaredLengths();
        for (auto _ : state) {
            float sum = 0.0f;
            for (float v : values)
                sum += fastSqrt(v);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(FastSqrt);

    void LibrarySqrtf(benchmark::State& state)
    {
        const std::vector<float> values = squaredLengths();
        for (auto _ : state) {
            float sum = 0.0f;
            for (float v : values)
                sum += sqrtf(v);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(LibrarySqrtf);

    void VectorNormalize(benchmark::State& state)
    {
        const std::vector<vec3d> source = points();
        std::vector<vec3d> out(source.size());
        // Each point read from the source and written normalised: no restoring copy is timed.
        for (auto _ : state) {
            for (size_t i = 0; i < source.size(); ++i) {
                // normalize changes the vector it is called on. Working on a copy keeps source as
                // it was; otherwise every pass after the first would time vectors that already
                // have unit length.
                vec3d p = source[i];
                p.normalize();
                out[i] = p;
            }
            // One barrier per pass, not per point, makes the writes to out count while leaving the
            // inner loop free of benchmark calls.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(VectorNormalize);

    void TransformPoint(benchmark::State& state)
    {
        const std::vector<vec3d> source = points();
        std::vector<vec3d> out(source.size());
        const matrix3d m = turnedAndMoved();
        for (auto _ : state) {
            for (size_t i = 0; i < source.size(); ++i)
                vec3d::transform(out[i], source[i], m);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(TransformPoint);

    // Uses the same points and matrix as TransformPoint, so the gap between their rates is the
    // difference between rotated and transform.
    void RotateDirection(benchmark::State& state)
    {
        const std::vector<vec3d> source = points();
        std::vector<vec3d> out(source.size());
        const matrix3d m = turnedAndMoved();
        for (auto _ : state) {
            for (size_t i = 0; i < source.size(); ++i)
                vec3d::rotated(out[i], source[i], m);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(RotateDirection);

    void ProjectPoint(benchmark::State& state)
    {
        const std::vector<vec3d> source = points();
        std::vector<vec3d> out(source.size());
        matrix3d projection, viewProjection;
        projection.setPerspective(70.0f, 0.75f, 0.5f, 3762.0f);
        // The turned and moved matrix stands in the view's place, ahead of the projection. The
        // product is built once before the loop, so only project is timed.
        viewProjection.multiply(turnedAndMoved(), projection);
        for (auto _ : state) {
            for (size_t i = 0; i < source.size(); ++i) {
                // project also overwrites its own vector, hence the copy: without it, each pass
                // would project the results of the one before.
                vec3d p = source[i];
                p.project(viewProjection);
                out[i] = p;
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * valueCount);
    }
    BENCHMARK(ProjectPoint);

    void MatrixMultiply(benchmark::State& state)
    {
        matrix3d a = turnedAndMoved(), b, out;
        b.setRotationDegrees(10.0f, 20.0f, 30.0f);
        for (auto _ : state) {
            out.multiply(a, b);
            benchmark::DoNotOptimize(out);
        }
        // An iteration is a single product here, so the count is not multiplied by valueCount as
        // in the array runs.
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(MatrixMultiply);
}

BENCHMARK_MAIN();
