// Test tool: textures of known pixels for the texture operation tests.
#pragma once

#include "TextureTestDevice.h"
#include "render/StructTexture.h"

#include <vector>

// A managed texture of the format filled with the 32-bit (or, for 2-byte formats, 16-bit)
// values at level 0, rows top first; false when it could not be made.
bool makeTexture(StructTexture& texture, int width, int height, UINT levels, const std::vector<uint32_t>& pixels,
                 D3DFORMAT format = D3DFMT_A8R8G8B8, const wchar_t* name = L"fixture");
// width x height copies of one value.
std::vector<uint32_t> filled(int width, int height, uint32_t value);
// Level of the handle's texture as words, rows top first.
std::vector<uint32_t> pixelsOf(const StructTexture& texture, UINT level = 0);
