// xwd's root-window dump as ImageMagick writes it in PPM, run through /bin/sh and read back
// from the build folder.
#include "RootScreenShot.h"

#include "ScenarioSession.h"

#include <windows.h>

#include <cctype>
#include <fstream>
#include <iterator>

bool RootScreenShot::take()
{
    static int shots = 0;
    const std::string name = unixBuildDir() + "/bridge-shot-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++shots) + ".ppm";
    // Wine starts native programs but gives no handle to wait on: the file appears once complete,
    // or a ".failed" file when every try failed. xwd gives up when a window it walks goes away
    // meanwhile (other test programs make and end windows on the same display), so it is tried
    // again. xwd's own file can describe 32-bit pixels as 24-bit ones when windows of other
    // visuals are shown; ImageMagick reads it right.
    const std::string line = "/bin/sh -c \"for try in 1 2 3 4 5 6 7 8; do xwd -root -silent > '" + name +
                             ".xwd' && convert xwd:'" + name + ".xwd' ppm:'" + name + ".part' && mv '" + name +
                             ".part' '" + name + "' && break; sleep 0.25; done; rm -f '" + name + ".xwd'; [ -f '" +
                             name + "' ] || touch '" + name + ".failed'\"";
    if (!startNative(line)) {
        failure = "/bin/sh did not start";
        return false;
    }

    const std::string windowsName = "Z:" + name;
    std::vector<uint8_t> file;
    const std::string failedName = windowsName + ".failed";
    for (int waited = 0; waited < 400; ++waited) {
        std::ifstream in(windowsName, std::ios::binary);
        if (in) {
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            break;
        }
        if (GetFileAttributesA(failedName.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(50);
    }
    DeleteFileA(windowsName.c_str());
    DeleteFileA(failedName.c_str());
    if (file.empty()) {
        failure = "xwd wrote no screenshot";
        return false;
    }
    return read(file);
}

bool RootScreenShot::read(const std::vector<uint8_t>& file)
{
    // "P6", width, height and the largest value (255) as text, one white-space character, then
    // the rows of red, green and blue bytes.
    failure = "not a binary PPM image with 8 bits a colour";
    size_t at = 0;
    auto number = [&](uint32_t& value) {
        while (at < file.size() && (isspace(file[at]) || file[at] == '#')) {
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n')
                    ++at;
            else
                ++at;
        }
        value = 0;
        const size_t first = at;
        while (at < file.size() && isdigit(file[at]) && value < 100000)
            value = value * 10 + uint32_t(file[at++] - '0');
        return at > first;
    };
    if (file.size() < 2 || file[0] != 'P' || file[1] != '6')
        return false;
    at = 2;
    uint32_t width = 0, height = 0, largest = 0;
    if (!number(width) || !number(height) || !number(largest) || largest != 255 || width < 1 || width > 16384 ||
        height < 1 || height > 16384 || at >= file.size())
        return false;
    ++at;
    if (file.size() - at < size_t(width) * height * 3)
        return false;
    pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &file[at + i * 3];
        pixels[i] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    imageWidth = int(width);
    imageHeight = int(height);
    failure.clear();
    return true;
}

uint32_t RootScreenShot::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return ~0u;
    return pixels[size_t(y) * imageWidth + x];
}
