// The material record of a drawn mesh: the shader record's material, textures, addressing, cull
// mode and texture transforms, with alpha testing and blending.
#pragma once

#include "render/ShaderMethod.h"

class Shader : public ShaderMethod
{
public:
    Shader() : alphaTest(0), alphaReference(127), additive(0), blended(0) {}

    // Alpha test against alphaReference (0..255).
    int alphaTest;
    int alphaReference;
    // Blend flags: added to the target, or blended by alpha.
    int additive;
    int blended;

    // The material's diffuse alpha as a byte.
    int alphaByte() const
    {
        float a = material.diffuse.a * 255.0f + 0.5f;
        return a <= 0.0f ? 0 : a >= 255.0f ? 255 : static_cast<int>(a);
    }
};
