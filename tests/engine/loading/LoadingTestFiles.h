// Test tool: snapshot files in a private temporary folder, and grey pictures in the block
// codec's format.
#pragma once

#include "core/String.h"

#include <cstdint>
#include <vector>

// The default picture the test program carries as RCDATA 247: 256 x 256 of grey 200.
const uint32_t kDefaultPictureId = 247;
const uint8_t kDefaultGrey = 200;

// A path in the test's own temporary folder (made on first use).
String testFilePath(const wchar_t* name);
bool writeBytes(const String& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const String& path);
// A width x height picture of one value, compressed (channels grey, one byte each).
std::vector<uint8_t> compressedPicture(int width, int height, int channels, uint8_t value);
