// Test tool: reading render targets back as 8-bit channels, whatever their format.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

class StructTexture;

// One pixel as 0..255 per channel.
struct Rgba
{
    int r, g, b, a;
};

// Level 0 of a render-target texture (A8R8G8B8 or A16B16G16R16F), rows top first; empty when it
// cannot be read. width and height receive the size.
std::vector<Rgba> readRenderTarget(const StructTexture& texture, int& width, int& height);
// A managed A8R8G8B8 texture filled by colourAt(x, y) as 0xAARRGGBB.
void makeTexture(StructTexture& texture, int width, int height, uint32_t (*colourAt)(int x, int y));
