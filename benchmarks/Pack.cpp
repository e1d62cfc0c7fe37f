// Pack entry reads against reading the same stored bytes from a plain file and decoding them
// the same way: a 4 MB entry read whole in chunks of 4 KB and 64 KB, each run opening the file
// anew. After the runs, prints pack time / plain file time per chunk size (the pack's own
// overhead).
#include "core/Coding.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/Pack.h"

#include "RatioReporter.h"

#include <windows.h>
#include <stdio.h>
#include <map>
#include <string>
#include <vector>

namespace
{
    const int32_t entrySize = 4 << 20;

    std::wstring folder;
    std::wstring archivePath;
    std::wstring plainPath;

    void putField(std::vector<uint8_t>& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }

    bool writeFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
    {
        FILE* file = _wfopen(path.c_str(), L"wb");
        if (!file)
            return false;
        bool complete = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return fclose(file) == 0 && complete;
    }

    // An archive with a small entry before the measured one, and the plain file holding the
    // entry's stored (coded) bytes.
    bool makeFiles()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"bench-pack-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        archivePath = folder + L"\\bench.pack";
        plainPath = folder + L"\\bench.bin";

        std::vector<uint8_t> data(entrySize);
        uint32_t x = 1;
        for (uint8_t& b : data) {
            x = x * 1664525u + 1013904223u;
            b = uint8_t(x >> 24);
        }
        std::vector<uint8_t> archive = {'_', 'P', 'A', 'C', 'K', '_', 0};
        putField(archive, 2);
        const std::string names[2] = {"small.txt", "textures/large.bin"};
        putField(archive, uint32_t(names[0].size()));
        archive.insert(archive.end(), names[0].begin(), names[0].end());
        putField(archive, 3);
        archive.insert(archive.end(), {'a', 'b', 'c'});
        putField(archive, uint32_t(names[1].size()));
        archive.insert(archive.end(), names[1].begin(), names[1].end());
        putField(archive, uint32_t(data.size()));
        archive.insert(archive.end(), data.begin(), data.end());
        for (uint8_t& b : archive)
            b = Coding::table[b];
        for (uint8_t& b : data)
            b = Coding::table[b];
        return writeFile(archivePath, archive) && writeFile(plainPath, data);
    }

    void removeFiles()
    {
        DeleteFileW(archivePath.c_str());
        DeleteFileW(plainPath.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    // Reads the file to its end in chunks, decoding each chunk when the file hands back its
    // stored bytes.
    void readAll(benchmark::State& state, FileInterface* file, std::vector<uint8_t>& chunk, bool decode)
    {
        int64_t total = 0;
        for (int32_t got; (got = file->read(chunk.data(), int32_t(chunk.size()))) > 0;) {
            if (decode)
                Coding::decode(chunk.data(), got);
            total += got;
        }
        if (total != entrySize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(chunk.data());
    }
}

static void BM_Pack_Read(benchmark::State& state)
{
    std::vector<uint8_t> chunk(size_t(state.range(0)));
    String path((archivePath + L":textures/large.bin").c_str());
    for (auto _ : state) {
        FileInterface* file = FileSystem::open(path, false, true, true);
        readAll(state, file, chunk, false);
        file->close();
    }
    state.SetBytesProcessed(state.iterations() * entrySize);
}
BENCHMARK(BM_Pack_Read)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

static void BM_Plain_Read(benchmark::State& state)
{
    std::vector<uint8_t> chunk(size_t(state.range(0)));
    String path(plainPath.c_str());
    for (auto _ : state) {
        FileInterface* file = FileSystem::open(path, false, true, true);
        readAll(state, file, chunk, true);
        file->close();
    }
    state.SetBytesProcessed(state.iterations() * entrySize);
}
BENCHMARK(BM_Plain_Read)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);


int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    if (!makeFiles()) {
        fprintf(stderr, "bench_Pack: cannot write the test files\n");
        removeFiles();
        return 1;
    }
    RatioReporter reporter;
    reporter.runAll();
    Pack::clearCache();
    removeFiles();

    reporter.printRatios("Pack entry time / plain file time:", "BM_Pack_Read/", "BM_Plain_Read/", "chunk ");
    return 0;
}
