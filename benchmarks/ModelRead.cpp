// Reading a mesh of 60,000 vertices: its REM image from a file against a plain read of the
// same file into a new buffer (the target is at most 2x); the same from memory against a copy
// of the bytes, and the mesh as OBJ text (all positions and texture coordinates, and as many
// faces as three vertices per triangle fit in 65,535 vertices) from a file (both reported).
// After the runs, prints reader time / plain read time.
#include "core/File.h"
#include "core/FileArray.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include "RatioReporter.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
    typedef Mesh<EntityMeshVertex, 274> EntityMesh;

    const int columns = 200;
    const int rows = 300;

    String remPath;
    String objPath;
    // makeFiles fills this and both paths once, before the runs. The memory benchmarks read from
    // it, so it must stay unchanged while they run.
    std::vector<uint8_t> remBytes;

    // A wavy grid of columns x rows vertices with two triangles per cell.
    void makeGrid(EntityMesh& mesh)
    {
        mesh.getVertex(columns * rows - 1);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                VertexPointers* v = mesh.getVertex(r * columns + c);
                // The height ripples through eleven steps from 0 to 0.010. For c = 2 and r = 1,
                // (14 + 3) % 11 = 6, which gives 0.006.
                const float p[3] = {float(c) * 0.01f, float((c * 7 + r * 3) % 11) * 0.001f, float(r) * 0.01f};
                const float n[3] = {0.0f, 1.0f, 0.0f};
                memcpy(v->position, p, 12);
                memcpy(v->normal, n, 12);
                v->texCoords[0] = float(c) / columns;
                v->texCoords[1] = float(r) / rows;
            }
        mesh.vertexCount() = columns * rows;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const int i = r * columns + c;
                // The two triangles of a cell share the edge from i + 1 to i + columns. The first
                // cell gives (0, 200, 1) and (1, 200, 201), and the 199 x 299 cells together give
                // 119,002 triangles.
                mesh.addTriangle(i, i + columns, i + 1);
                mesh.addTriangle(i + 1, i + columns, i + columns + 1);
            }
        mesh.updateBounds();
    }

    // Writes z negated and the second texture coordinate as 1 - v, while the corners keep their
    // order. Positions and texture coordinates are written in pairs, so one number serves for both
    // in a face.
    std::vector<uint8_t> objText(EntityMesh& mesh)
    {
        std::string text;
        char line[96];
        for (int i = 0; i < mesh.vertexCount(); ++i) {
            const float* p = mesh.getVertex(i)->position;
            snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", double(p[0]), double(p[1]), double(-p[2]));
            text += line;
            const float* t = mesh.getVertex(i)->texCoords;
            snprintf(line, sizeof line, "vt %.4f %.4f\n", double(t[0]), double(1.0f - t[1]));
            text += line;
        }
        // The last i that passes is 65532, so 21,845 of the triangles become faces, which is
        // 65,535 corners.
        for (int i = 0; i + 2 < mesh.indexCount() && i + 2 < 65535; i += 3) {
            // OBJ numbers vertices from 1, the mesh from 0.
            const int a = *mesh.getIndex(i) + 1, b = *mesh.getIndex(i + 1) + 1, c = *mesh.getIndex(i + 2) + 1;
            snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", a, a, b, b, c, c);
            text += line;
        }
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // Has to run before the benchmarks, which take their paths and bytes from the globals set
    // here. False means the temporary folder was not found or one of the files was not saved.
    bool makeFiles()
    {
        wchar_t folder[MAX_PATH];
        if (!GetTempPathW(MAX_PATH, folder))
            return false;
        // GetTempPathW returns the folder with a trailing backslash, so the file name can be
        // appended directly.
        remPath = String(folder).concatText(L"quorvel-bench-grid.rem");
        objPath = String(folder).concatText(L"quorvel-bench-grid.obj");
        EntityMesh mesh(L"grid");
        makeGrid(mesh);
        FileArray rem(1 << 20);
        MeshTools::writeREM(mesh, rem);
        // Copied because rem is a local and its buffer does not outlast this function.
        remBytes.assign(rem.getBuffer(), rem.getBuffer() + rem.size());
        const std::vector<uint8_t> text = objText(mesh);
        FileArray obj(1 << 20);
        obj.write(text.data(), int32_t(text.size()));
        return rem.saveToFile(remPath) && obj.saveToFile(objPath);
    }

    // Opening the file, asking for its size and allocating the buffer are all inside the loop,
    // since the reader's loop opens its file each time as well. malloc leaves the memory unfilled,
    // so the baseline is not charged for clearing it.
    void plainRead(benchmark::State& state, const String& path)
    {
        for (auto _ : state) {
            File file(path, false, true, true);
            const int32_t size = file.size();
            uint8_t* target = static_cast<uint8_t*>(malloc(size_t(size)));
            if (!target || file.read(target, size) != size)
                state.SkipWithError("the file was not read");
            benchmark::DoNotOptimize(target);
            free(target);
        }
    }

    void BM_Plain_RemFile(benchmark::State& state)
    {
        plainRead(state, remPath);
    }

    void BM_Engine_RemFile(benchmark::State& state)
    {
        // One mesh serves all iterations and is read into again each time, so creating it is not
        // timed.
        EntityMesh mesh(L"read");
        for (auto _ : state) {
            File file(remPath, false, true, true);
            if (MeshTools::readREM(matrix3d(), mesh, file) != 1)
                state.SkipWithError("the REM image was refused");
        }
    }

    void BM_Plain_RemMemory(benchmark::State& state)
    {
        // Allocated before the loop, unlike in plainRead, so this baseline is the copy alone.
        // ClobberMemory keeps the compiler from dropping the writes to it.
        std::vector<uint8_t> target(remBytes.size());
        for (auto _ : state) {
            FileArray file(remBytes.data(), uint32_t(remBytes.size()), false);
            benchmark::DoNotOptimize(file.read(target.data(), int32_t(target.size())));
            benchmark::ClobberMemory();
        }
    }

    void BM_Engine_RemMemory(benchmark::State& state)
    {
        EntityMesh mesh(L"read");
        for (auto _ : state) {
            FileArray file(remBytes.data(), uint32_t(remBytes.size()), false);
            if (MeshTools::readREM(matrix3d(), mesh, file) != 1)
                state.SkipWithError("the REM image was refused");
        }
    }

    void BM_Plain_ObjFile(benchmark::State& state)
    {
        plainRead(state, objPath);
    }

    void BM_Engine_ObjFile(benchmark::State& state)
    {
        EntityMesh mesh(L"read");
        for (auto _ : state) {
            File file(objPath, false, true, true);
            if (MeshTools::readOBJ(file, mesh, matrix3d()) != 1)
                state.SkipWithError("the OBJ text was refused");
        }
    }
}

// What follows the prefix pairs each reader with its baseline: RemFile, RemMemory and ObjFile each
// need one of both.
BENCHMARK(BM_Plain_RemFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RemFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_RemMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RemMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain_ObjFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_ObjFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    // Comes after the arguments are accepted, so a refused command line leaves no files behind.
    if (!makeFiles()) {
        printf("The benchmark files could not be written.\n");
        return 1;
    }
    RatioReporter reporter;
    reporter.runAll();
    // The file benchmarks open these files again in each iteration, so they can be deleted only
    // after runAll has returned.
    DeleteFileW(remPath.getText());
    DeleteFileW(objPath.getText());
    reporter.printRatios("Reader time / plain read time (60,000 vertices; RemFile at most 2):", "BM_Engine_", "BM_Plain_");
    return 0;
}
