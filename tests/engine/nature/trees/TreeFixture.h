// Test tool: textures of known colours, tree files as bytes, and a generated tree with foliage.
#pragma once

#include "core/Color.h"
#include "nature/TreeFoliage.h"

#include <stdint.h>
#include <vector>

namespace TreeFixture {

typedef std::vector<uint8_t> Bytes;

// An A8R8G8B8 texture, left half one colour and right half another, converted to format
// (A8R8G8B8 keeps it) with levels (0: the full chain).
void makeTexture(StructTexture& out, int size, const Color& left, const Color& right, D3DFORMAT format, int levels);
// A8R8G8B8 copy of level 0 as words 0xAARRGGBB, rows top first; empty when unreadable.
std::vector<uint32_t> readTexels(const StructTexture& texture, int& width, int& height);

Bytes save(Tree& tree);
bool load(Tree& tree, const Bytes& bytes);
// The bytes of a parameter block's record.
Bytes recordOf(TreeParameter& block);

// A tree grown from a fixed seed: roots, a foliage object rendered from its branch (one leaf),
// and with textures a bark texture and a second foliage object with a stored texture and
// placements in variant 1.
void grow(Tree& tree, bool textures);

} // namespace TreeFixture
