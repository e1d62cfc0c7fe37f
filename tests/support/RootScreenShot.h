// A screenshot of the X display's root window as a person sees it, taken with xwd (a native
// program, which Wine starts from a Windows program) and turned by ImageMagick into a binary
// PPM file, which is read here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RootScreenShot
{
public:
    // Takes a new shot; false (with why()) when xwd or convert fail or are missing.
    bool take();
    // The pixel as 0xRRGGBB; ~0u outside the image.
    uint32_t pixel(int x, int y) const;
    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    const std::string& why() const { return failure; }

private:
    bool read(const std::vector<uint8_t>& file);

    std::vector<uint32_t> pixels;
    int imageWidth = 0;
    int imageHeight = 0;
    std::string failure;
};
