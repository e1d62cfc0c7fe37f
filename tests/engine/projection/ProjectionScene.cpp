// Test tool: small projection scenes on the real device.
#include "ProjectionScene.h"

#include "core/String.h"

// The scene calls are plain functions without a context argument, so they find the installed quads
// through this pointer. It is null while no FakeCasters exists, and the calls must not run then.
FakeCasters* FakeCasters::current = nullptr;
// Time stands still until a test adds to it, which makes the freeze delay exact to the
// millisecond.
DWORD FakeClock::now = 1000;

namespace {

// The layout has to match D3DFVF_XYZ: three floats in a row, with the size of the struct as the
// stride.
struct PositionVertex
{
    float x, y, z;
};

void drawPlainQuad(float x0, float y0, float x1, float y1, float z)
{
    // The corners are in strip order, upper two first, so the two triangles share the diagonal
    // from (x1, y1) to (x0, y0). There are no texture coordinates; a receiver must have them
    // generated from the position.
    const PositionVertex quad[4] = {{x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y0, z}};
    IDirect3DDevice9* device = D3D::Device::device;
    matrix3d identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetFVF(D3DFVF_XYZ);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PositionVertex));
}

int fakeCount(D3D::Device::SwapChain*, const ViewFrustrum&, const void*, int* settled)
{
    FakeCasters* c = FakeCasters::current;
    ++c->counts;
    // The flag is only ever cleared, never set, so a 0 from an earlier call with the same variable
    // survives.
    if (settled && !c->settled)
        *settled = 0;
    return int(c->quads.size());
}

bool fakeRender(D3D::Device::SwapChain*, const ViewFrustrum&, int* settled)
{
    FakeCasters* c = FakeCasters::current;
    ++c->renders;
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // With the texture factor selected for colour and alpha, each covered texel becomes 0. That
    // zero alpha is what later blocks the light in drawWallUnder.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    for (const FakeCasters::Quad& q : c->quads)
        drawPlainQuad(q.x0, q.y0, q.x1, q.y1, q.z);
    // Puts stage 0 and culling back to the usual values, so that what is drawn next does not
    // inherit the caster's settings.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if (settled && !c->settled)
        *settled = 0;
    return !c->quads.empty();
}

bool fakeInsectsIn(D3D::Device::SwapChain*, const ViewFrustrum&)
{
    return FakeCasters::current->insects;
}

// Draws nothing and only reports the flag, so insects affect a map's decisions but not its
// picture.
bool fakeRenderInsects(D3D::Device::SwapChain*, const ViewFrustrum&)
{
    return FakeCasters::current->insects;
}

// The lambda given to generate captures nothing, so the two colours reach it through these
// variables.
uint32_t splitLeft = 0;
uint32_t splitRight = 0;

} // namespace

// The old calls are saved in the initialiser, before the body replaces them; the other way round
// the destructor would put the fakes back.
FakeCasters::FakeCasters() : saved(ShadowMap::sceneCalls)
{
    current = this;
    ShadowMap::sceneCalls = {fakeCount, fakeRender, fakeInsectsIn, fakeRenderInsects};
}

FakeCasters::~FakeCasters()
{
    ShadowMap::sceneCalls = saved;
    current = nullptr;
}

void ProjectionFrame::SetUp()
{
    RenderViewFixture::SetUp();
    savedClock = ShadowMap::clock;
    ShadowMap::clock = FakeClock::read;
    // Each test starts at the same moment, whatever an earlier one added to the clock.
    FakeClock::now = 1000;
}

void ProjectionFrame::TearDown()
{
    ShadowMap::clock = savedClock;
    RenderViewFixture::TearDown();
}

int ProjectionFrame::width() const
{
    return int(view->presentParameters().BackBufferWidth);
}

int ProjectionFrame::height() const
{
    return int(view->presentParameters().BackBufferHeight);
}

void ProjectionFrame::drawWall()
{
    view->makeCurrent();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // Without the depth test, the second wall drawn at the same z = 10 covers the first one fully
    // instead of competing with it at equal depth.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    drawQuad(-100.0f, -100.0f, 100.0f, 100.0f, 10.0f, 0xFF404040u);
}

void ProjectionFrame::drawWallUnder(TextureProj& projection, ShadowMap* shadow)
{
    view->makeCurrent();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (TextureProj::sharedCapture && TextureProj::sharedApply) {
        // The shared states are captured before they are applied, so that the Apply after drawing
        // can bring the old values back.
        TextureProj::sharedCapture->Capture();
        TextureProj::sharedApply->Apply();
    }
    // The texture stages are set after this call, because the projection's own states would
    // otherwise overwrite them.
    projection.apply();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 1 passes the colour of stage 0 through and only multiplies the alpha by the map's.
    // Where the map holds 0 the projected alpha becomes 0 and blending leaves the grey wall as it
    // was.
    if (shadow) {
        shadow->bindResult(1);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
        // The light's own matrix is used for the map too, so the map and the projected texture
        // line up on the wall.
        device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&projection.appliedMatrix));
        device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }
    drawPlainQuad(-100.0f, -100.0f, 100.0f, 100.0f, 10.0f);
    // The states are undone in reverse order, the projection's first and then the shared ones.
    projection.restoreStates();
    if (TextureProj::sharedCapture)
        TextureProj::sharedCapture->Apply();
    // Stage 1 is switched off even when no shadow map was given, so that it cannot colour anything
    // drawn later.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void ProjectionFrame::makeSplitTexture(StructTexture& texture, uint32_t left, uint32_t right)
{
    texture.create(String(L"ProjectionTestTexture"), 32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    splitLeft = left;
    splitRight = right;
    texture.generate([](uint8_t* texel, int column, int row, const D3DSURFACE_DESC& desc) {
        const bool border = column == 0 || row == 0 || column == int(desc.Width) - 1 || row == int(desc.Height) - 1;
        // With a width of 32, columns 0 to 15 take the left colour and 16 to 31 the right one.
        uint32_t value = column < int(desc.Width) / 2 ? splitLeft : splitRight;
        if (border)
            value = 0;
        // A8R8G8B8 lies in memory as blue, green, red, alpha, so the lowest byte of the value
        // comes first.
        texel[0] = uint8_t(value);
        texel[1] = uint8_t(value >> 8);
        texel[2] = uint8_t(value >> 16);
        texel[3] = uint8_t(value >> 24);
    });
}

void ProjectionFrame::aimAlongZ(LightProj& light, float coneAngle)
{
    light.local.setIdentity();
    light.coneAngle = coneAngle;
    // The frustum is computed from the cone angle, so the angle has to be set before this call.
    light.updateFrustum();
    light.updateMatrix(matrix3d());
}
