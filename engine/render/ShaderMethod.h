// The material record that entities, texture projections and panels derive from: material,
// three texture stages with addressing and texture transforms, the cull setting, and the words
// the owners' shader callbacks read.
#pragma once

#include "core/Material.h"
#include "core/Matrix.h"
#include "render/StructTexture.h"

class ShaderMethod
{
public:
    // cullSetting values.
    enum Cull { cullNone = 1, cullOther = 2, cullDefault = 3 };

    ShaderMethod();
    // Releases the three texture handles.
    virtual ~ShaderMethod();
    ShaderMethod(const ShaderMethod&) = delete;
    ShaderMethod& operator=(const ShaderMethod&) = delete;

    // D3DRS_CULLMODE from the cull setting (none, the device's other or default mode); other
    // settings set nothing.
    void applyCullMode() const;
    // For stages 0 to 2 with transform flags: the flags and the stage's texture matrix.
    void applyTextureTransforms() const;
    // The default cull mode, and texture transforms off on stages 0 to 2.
    void resetStates() const;
    // Stores stage 0's U and V addressing and sets both on sampler 0.
    void setTextureAddress(int u, int v);

    Material material;
    StructTexture textures[3];
    int addressU[3];
    int addressV[3];
    matrix3d textureMatrices[3];
    int textureTransformFlags[3];
    int reserved0;
    int cullSetting;
    // Read by the owners' shader callbacks.
    int callbackWords[4];
    int callbackMask;
    void* callbackPointers[2];
    int reserved1;
};

// Four component pointers into a vertex of a flexible vertex format; an absent component points
// at one shared dummy value.
struct VertexPointers
{
    float* position;
    float* normal;
    uint32_t* diffuse;
    float* texCoords;

    VertexPointers();
    // Points into the vertex at address: position (when (fvf & 0x400e) is D3DFVF_XYZ), then the
    // normal, the diffuse colour and the texture coordinates as far as the FVF has them.
    void set(void* vertex, DWORD fvf);
};
