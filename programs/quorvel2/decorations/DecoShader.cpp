// The decoration shader record: its tagged file form and the device states it stands for.
#include "decorations/DecoShader.h"

#include "base/TaggedRecord.h"
#include "render/Device.h"
#include "render/EnvMap.h"
#include "render/ShaderMethod.h"

using namespace TaggedRecord;

namespace
{
    // The material in its 68-byte order; unchanged unless all of it was there.
    bool readMaterial(FileInterface& file, Material& out)
    {
        // Four colours of four floats and the power make 4 x 16 + 4 = 68 bytes. The values go
        // through a local, so a read that fails halfway leaves out untouched.
        if (bytesLeft(file) < int32_t(sizeof(Material)))
            return false;
        Material m;
        if (!readColor(file, m.diffuse) || !readColor(file, m.ambient) || !readColor(file, m.specular) ||
            !readColor(file, m.emissive) || !readFloat(file, m.power))
            return false;
        out = m;
        return true;
    }
}

// A new shader is opaque to the alpha test and shows no reflection: mode 0 with power 0 blends in
// none of the environment map.
DecoManager::Shader::Shader()
    : addressMode(D3DTADDRESS_CLAMP), textureScale(1.0f), alphaReference(0), reflectionMode(0),
      reflectionPower(0), backfaceCulling(1), enhanceEdges(0)
{
}

bool DecoManager::Shader::write(FileInterface& file) const
{
    // Tags and values alternate, and the first failed write ends the chain. The widths must match
    // those in read: alphaReference and reflectionPower take one byte, the other settings besides
    // the material four. Tag 0 closes the record.
    return writeInt(file, 1) && writeInt(file, addressMode) && writeInt(file, 2) &&
           writeColor(file, material.diffuse) && writeColor(file, material.ambient) &&
           writeColor(file, material.specular) && writeColor(file, material.emissive) &&
           writeFloat(file, material.power) && writeInt(file, 3) && writeByte(file, alphaReference) &&
           writeInt(file, 4) && writeInt(file, reflectionMode) && writeInt(file, 5) &&
           writeByte(file, reflectionPower) && writeInt(file, 6) && writeInt(file, enhanceEdges) &&
           writeInt(file, 7) && writeInt(file, backfaceCulling) && writeInt(file, 8) &&
           writeFloat(file, textureScale) && writeInt(file, 0);
}

bool DecoManager::Shader::read(FileInterface& file)
{
    // No tag depends on another, so their order is free, and a setting whose tag is absent keeps
    // its value.
    return readTags(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readInt(file, addressMode);
        case 2: return readMaterial(file, material);
        case 3: return readByte(file, alphaReference);
        case 4: return readInt(file, reflectionMode);
        case 5: return readByte(file, reflectionPower);
        case 6: return readInt(file, enhanceEdges);
        case 7: return readInt(file, backfaceCulling);
        case 8: return readFloat(file, textureScale);
        default: return true;
        }
    });
}

void DecoManager::Shader::apply(EnvMap* envMap, ShaderMethod* target) const
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    // The cast needs Material to keep the member order and size of D3DMATERIAL9: diffuse, ambient,
    // specular, emissive, power.
    d3d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material));
    // Opacity comes from the ambient colour's alpha, not the diffuse one. An ambient alpha of 0.5
    // turns blending on here and alpha writing off further down.
    bool translucent = material.ambient.a < 1.0f;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, translucent);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, material.power > 0.0f);
    // A reference of 0 means no alpha test at all.
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, alphaReference != 0);
    d3d->SetRenderState(D3DRS_ALPHAREF, alphaReference);
    // This render state doubles as a driver switch: the code SSAA asks for supersampling of
    // alpha-tested edges, and 0 turns it off.
    d3d->SetRenderState(D3DRS_ADAPTIVETESS_Y, alphaReference != 0 ? MAKEFOURCC('S', 'S', 'A', 'A') : 0);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, DWORD(addressMode));
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, DWORD(addressMode));
    if (envMap)
        envMap->getTexture()->bind(1);
    // Mode 0 blends by a constant: a reflectionPower of 64 gives 64 / 255, about a quarter
    // environment map and three quarters surface. Alpha passes through from stage 0. Mode 1 blends
    // by the alpha of stage 0 instead. Other values leave the stage's colour operation as it was,
    // which is disabled after end.
    if (reflectionMode == 0) {
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(reflectionPower, 0, 0, 0));
    } else if (reflectionMode == 1) {
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    }
    // Blended surfaces leave the alpha already in the render target unchanged.
    if (translucent)
        d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                            D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    float s = textureScale;
    // Without a target, culling and texture scale go straight to the device; with one they are
    // stored in it instead. The other states are set on the device in both cases.
    if (!target) {
        d3d->SetRenderState(D3DRS_CULLMODE, backfaceCulling ? D3DCULL_CCW : D3DCULL_NONE);
        if (s != 1.0f) {
            matrix3d scale;
            scale.setIdentity();
            // A scale of 2 runs the texture coordinates twice as far, so under wrap addressing the
            // image repeats twice in each direction. Only two coordinates are used, so m33 does
            // not matter.
            scale.m11 = s;
            scale.m22 = s;
            scale.m33 = 0.0f;
            d3d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&scale));
            d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        }
    } else {
        target->cullSetting = backfaceCulling ? ShaderMethod::cullDefault : ShaderMethod::cullNone;
        if (s != 1.0f) {
            target->textureMatrices[0].m11 = s;
            target->textureMatrices[0].m22 = s;
            target->textureTransformFlags[0] = D3DTTFF_COUNT2;
        }
    }
    // Stage 1 takes its coordinates from the reflection vector in camera space, not from the mesh.
    // It has three components, hence COUNT3.
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    d3d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
}

// Counterpart of apply, for use after drawing. It sets fixed values and does not restore what was
// there before, so a caller with other states of its own must set them again.
void DecoManager::Shader::end()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetRenderState(D3DRS_ADAPTIVETESS_Y, 0);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // Disabling stage 1 ends the texture cascade, so later draws get no reflection.
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Brings alpha writing back, which apply turns off for translucent materials.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d3d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
}
