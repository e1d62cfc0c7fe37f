// Direct3D surface formats to engine pixel format codes.
#include "render/FormatCode.h"

#include "core/Color.h"

// Translates a Direct3D format by asking enumFormat of the matching colour type for its code, so
// the numbers stay defined with those types; unlisted formats give 0.
int formatCodeFromD3DFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8: return enumFormat<Color24>::formatCode();
    case D3DFMT_A8R8G8B8: return enumFormat<Color>::formatCode();
    case D3DFMT_R5G6B5: return enumFormat<ColorR5G6B5>::formatCode();
    case D3DFMT_A1R5G5B5: return enumFormat<ColorA1R5G5B5>::formatCode();
    case D3DFMT_A4R4G4B4: return enumFormat<ColorA4R4G4B4>::formatCode();
    default: return 0;
    }
}
