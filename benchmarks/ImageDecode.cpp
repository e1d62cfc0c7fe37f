// Decoding a 1024 x 1024 24-bit BMP and an uncompressed 24-bit TGA from memory with the
// engine's readers and with stb_image on the same bytes. stb_image hands back the top row
// first in red, green, blue order, so the engine's side turns its picture (bottom row first,
// blue, green, red) the same way. After the runs, prints engine time / stb_image time per format.
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/ImageLoad.h"

#include "RatioReporter.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>

// stb_image (Debian's libstb-dev, installed by tools/setup) is compiled into this benchmark
// only; the cross compiler does not search /usr/include, hence the full path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include "/usr/include/stb/stb_image.h"
#pragma GCC diagnostic pop

namespace
{
    const int side = 1024;

    std::vector<uint8_t> bmpFile;
    std::vector<uint8_t> tgaFile;

    void put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }

    void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        put16(out, v);
        put16(out, v >> 16);
    }

    // A smooth picture with some noise, blue, green, red per pixel, bottom row first.
    std::vector<uint8_t> makePixels()
    {
        std::vector<uint8_t> pixels(size_t(side) * side * 3);
        uint32_t x = 1;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col) {
                x = x * 1664525u + 1013904223u;
                uint8_t* p = &pixels[3 * (size_t(row) * side + col)];
                p[0] = uint8_t(col / 4 + (x >> 29));
                p[1] = uint8_t(row / 4 + (x >> 27 & 3));
                p[2] = uint8_t((col + row) / 8);
            }
        return pixels;
    }

    void makeFiles()
    {
        const std::vector<uint8_t> pixels = makePixels();
        const uint32_t pixelBytes = uint32_t(pixels.size());
        bmpFile = {'B', 'M'};
        put32(bmpFile, 54 + pixelBytes);
        put32(bmpFile, 0);
        put32(bmpFile, 54);
        put32(bmpFile, 40);
        put32(bmpFile, side);
        put32(bmpFile, side);
        put16(bmpFile, 1);
        put16(bmpFile, 24);
        put32(bmpFile, 0);
        put32(bmpFile, pixelBytes);
        for (int i = 0; i < 4; ++i)
            put32(bmpFile, 0);
        bmpFile.insert(bmpFile.end(), pixels.begin(), pixels.end());

        tgaFile = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put16(tgaFile, side);
        put16(tgaFile, side);
        tgaFile.push_back(24);
        tgaFile.push_back(0); // bottom-left origin
        tgaFile.insert(tgaFile.end(), pixels.begin(), pixels.end());
    }

    std::vector<uint8_t>& fileOf(int format) { return format == 0 ? bmpFile : tgaFile; }

    // Turns 24-bit pixels, bottom row first in blue, green, red, into top row first in red,
    // green, blue, in place.
    void toTopDownRgb(uint8_t* pixels, int width, int height)
    {
        const size_t rowBytes = size_t(width) * 3;
        for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
            uint8_t* a = pixels + size_t(top) * rowBytes;
            uint8_t* b = pixels + size_t(bottom) * rowBytes;
            for (size_t i = 0; i < rowBytes; i += 3) {
                const uint8_t a0 = a[i], a1 = a[i + 1], a2 = a[i + 2];
                const uint8_t b0 = b[i], b1 = b[i + 1], b2 = b[i + 2];
                a[i] = b2;
                a[i + 1] = b1;
                a[i + 2] = b0;
                b[i] = a2;
                b[i + 1] = a1;
                b[i + 2] = a0;
            }
        }
    }
}

// Argument: 0 BMP, 1 TGA.
static void BM_Engine_Decode(benchmark::State& state)
{
    std::vector<uint8_t>& bytes = fileOf(int(state.range(0)));
    for (auto _ : state) {
        FileArray file(bytes.data(), uint32_t(bytes.size()), false);
        Image image;
        const int32_t ok = state.range(0) == 0 ? ImageLoad::readBmp(file, image, true) : ImageLoad::readTga(file, image);
        if (!ok || image.width != side || image.format != formatColor24)
            state.SkipWithError("decode failed");
        else
            toTopDownRgb(image.data, image.width, image.height);
        benchmark::DoNotOptimize(image.data);
        image.release();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_Engine_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_Stb_Decode(benchmark::State& state)
{
    std::vector<uint8_t>& bytes = fileOf(int(state.range(0)));
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 0);
        if (!pixels || width != side)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_Stb_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both sides' pixels for each format must be the same bytes.
static bool sameOutput()
{
    for (int format = 0; format < 2; ++format) {
        std::vector<uint8_t>& bytes = fileOf(format);
        FileArray file(bytes.data(), uint32_t(bytes.size()), false);
        Image image;
        const int32_t ok = format == 0 ? ImageLoad::readBmp(file, image, true) : ImageLoad::readTga(file, image);
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 0);
        bool same = ok && pixels && image.format == formatColor24 && image.width == width && image.height == height &&
                    channels == 3;
        if (same) {
            toTopDownRgb(image.data, image.width, image.height);
            same = memcmp(image.data, pixels, size_t(width) * height * 3) == 0;
        }
        stbi_image_free(pixels);
        image.release();
        if (!same) {
            fprintf(stderr, "The engine's and stb_image's pixels differ (%s)\n", format == 0 ? "BMP" : "TGA");
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    makeFiles();
    if (!sameOutput())
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    // Argument 0 is BMP, 1 is TGA.
    reporter.printRatios("Engine time / stb_image time (1024 x 1024, 24 bits; 0 BMP, 1 TGA):", "BM_Engine_Decode/", "BM_Stb_Decode/");
    return 0;
}
