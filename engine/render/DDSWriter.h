// A DDS image of a 2D texture written from its locked levels, for when D3DX cannot save one.
#pragma once

#include <d3d9.h>

class FileInterface;

namespace DDSWriter {
// The "DDS " magic, the 124-byte header and every level of the texture. Formats: DXT1 to DXT5,
// A8R8G8B8, X8R8G8B8, R5G6B5, A1R5G5B5. False (nothing written) for another format or a level
// that cannot be locked; false after a short write.
bool write(IDirect3DTexture9* texture, FileInterface& file);
} // namespace DDSWriter
