// Material record: cull mode, texture transforms and addressing.
#include "render/ShaderMethod.h"

#include "core/CrashTrace.h"
#include "render/Device.h"

// Sends a material record's cull mode, texture transforms and addressing to the Direct3D device,
// and locates the components of a vertex from its format bits. The states set by the apply methods
// stay on the device after a draw; resetStates puts culling and texture transforms back to the
// defaults. Without a device the state methods send nothing, though setTextureAddress still stores
// its values. VertexPointers stands apart and works on memory alone.
TRACE_FILE(L"render/ShaderMethod.cpp");

ShaderMethod::ShaderMethod() : reserved0(0), cullSetting(cullDefault), callbackMask(127), reserved1(0)
{
    for (int i = 0; i < 3; ++i) {
        addressU[i] = D3DTADDRESS_WRAP;
        addressV[i] = D3DTADDRESS_WRAP;
        textureTransformFlags[i] = 0;
    }
    for (int i = 0; i < 4; ++i)
        callbackWords[i] = 0;
    callbackPointers[0] = callbackPointers[1] = nullptr;
}

ShaderMethod::~ShaderMethod()
{
    for (int i = 0; i < 3; ++i)
        textures[i].release();
}

void ShaderMethod::applyCullMode() const
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    const D3D::Device* owner = D3D::getDevice();
    switch (cullSetting) {
    case cullNone:
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        break;
    case cullOther:
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(owner->otherCullMode));
        break;
    case cullDefault:
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(owner->defaultCullMode));
        break;
    default:
        break;
    }
}

void ShaderMethod::applyTextureTransforms() const
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    for (int stage = 0; stage < 3; ++stage) {
        // A stage without flags keeps whatever the device had, so a transform set by an earlier
        // record stays on until resetStates turns it off.
        if (textureTransformFlags[stage] == 0)
            continue;
        device->SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_TEXTURETRANSFORMFLAGS,
                                     static_cast<DWORD>(textureTransformFlags[stage]));
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage),
                             reinterpret_cast<const D3DMATRIX*>(&textureMatrices[stage]));
    }
}

void ShaderMethod::resetStates() const
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void ShaderMethod::setTextureAddress(int u, int v)
{
    addressU[0] = u;
    addressV[0] = v;
    if (IDirect3DDevice9* device = D3D::Device::device) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, static_cast<DWORD>(u));
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, static_cast<DWORD>(v));
    }
}

namespace {
// Where absent components point.
float dummyComponent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

VertexPointers::VertexPointers()
    : position(dummyComponent), normal(dummyComponent), diffuse(reinterpret_cast<uint32_t*>(dummyComponent)),
      texCoords(dummyComponent)
{
}

void VertexPointers::set(void* vertex, DWORD fvf)
{
    // Every pointer starts at the dummy, so a null vertex or an absent component still leaves
    // something to read. A write through such a pointer changes the value seen through the others.
    float* dummy = dummyComponent;
    position = normal = texCoords = dummy;
    diffuse = reinterpret_cast<uint32_t*>(dummy);
    uint8_t* p = static_cast<uint8_t*>(vertex);
    if (!p)
        return;
    // Only a plain position is pointed at; other position formats are stepped over.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        position = reinterpret_cast<float*>(p);
        p += 12;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        p += 16;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The blend formats are numbered two apart, with one more weight each: D3DFVF_XYZB3 is
        // 0x00a and D3DFVF_XYZRHW 0x004, so (10 - 4) / 2 = 3 weights and a step of 12 + 12 = 24
        // bytes.
        p += 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
        break;
    default:
        break;
    }
    // From here p moves past each component found, so these tests must keep the order in which the
    // components lie in memory.
    if (fvf & D3DFVF_NORMAL) {
        normal = reinterpret_cast<float*>(p);
        p += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        diffuse = reinterpret_cast<uint32_t*>(p);
        p += 4;
    }
    if (fvf & D3DFVF_TEXCOUNT_MASK)
        texCoords = reinterpret_cast<float*>(p);
}
