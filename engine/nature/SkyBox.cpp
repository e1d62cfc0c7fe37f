// The textured sky box: its five faces drawn as strips.
#include "nature/SkyBox.h"

#include "render/Device.h"
#include "render/FrameStatistics.h"

// Owns and draws five textured faces, each a strip of four vertices in one shared buffer. render
// sets its own texture states, draws face by face and then puts fixed defaults back; depth, fog
// and the world transform are left to the caller.
SkyBox::~SkyBox()
{
    D3D::releaseInterface(&vertexBuffer);
    for (StructTexture& face : faces)
        face.release();
}

void SkyBox::render()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !vertexBuffer)
        return;
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The vertices carry no colour, so the texture's colour is taken alone.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    d3d->SetStreamSource(0, vertexBuffer, 0, kVertexSize);
    for (int face = 0; face < kFaceCount; ++face) {
        faces[face].bind(0);
        // Face 3, for example, starts at vertex 12, and its four vertices give two triangles.
        d3d->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(4 * face), 2);
    }
    D3D::FrameStatistics::add(2 * kFaceCount);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
