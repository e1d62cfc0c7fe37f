// The engine's pixel format code of a Direct3D surface format.
#pragma once

#include <d3d9.h>

// 8 R8G8B8, 9 A8R8G8B8, 7 R5G6B5, 5 A1R5G5B5, 6 A4R4G4B4; 0 for every other format (the
// X8R8G8B8 and X1R5G5B5 formats included).
int formatCodeFromD3DFormat(D3DFORMAT format);
