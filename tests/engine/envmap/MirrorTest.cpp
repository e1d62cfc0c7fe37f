// Mirrors on the real device: the reflected object appears at its mirrored position, only
// inside the mirror's surface, and the device is left as it was found.
#include "RenderViewFixture.h"

#include "core/DirectionalLight.h"
#include "render/CoreDeviceBindings.h"
#include "render/Mirror.h"
#include "render/SwapChain.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Captured pixels are compared as 24-bit RGB, so the tests mask off the alpha byte: 0xFFE02010 is
// expected as 0xE02010.
const uint32_t kObjectColour = 0xFFE02010u;
const uint32_t kBackground = 0xFF000000u;

// An unlit quad of four world points (a strip), no texture, no culling.
void drawWorldQuad(const vec3d (&corners)[4], uint32_t colour)
{
    IDirect3DDevice9* device = D3D::Device::device;
    struct Vertex {
        float x, y, z;
        DWORD colour;
    };
    // The members must match the FVF set below in order and size: three position floats, then the
    // diffuse colour.
    Vertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i].x, corners[i].y, corners[i].z, colour};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, nullptr);
    // Selecting the diffuse argument passes the vertex colour through unchanged, which lets the
    // tests compare pixels for exact equality.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Two triangles share the middle two vertices, so corners must come in zigzag order, as in
    // both callers: one edge left to right, then the opposite edge left to right.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

// A floor at y = -1 covering only x < 0, and an object standing above it at z = 10.
class FloorOwner : public Mirror::Interface
{
public:
    std::function<void()> duringReflection;
    int surfaceCalls = 0;
    int reflectionCalls = 0;
    D3D::Device::SwapChain* reflectedFor = nullptr;

    void drawMirrorSurface() override
    {
        ++surfaceCalls;
        // The edge at x = 0 cuts the reflected object in half, which gives the masking test a
        // visible and a hidden side.
        const vec3d floor[4] = {vec3d(-40, -1, 50), vec3d(0, -1, 50), vec3d(-40, -1, 0.6f), vec3d(0, -1, 0.6f)};
        drawWorldQuad(floor, 0xFFFFFFFFu);
    }

    void drawReflection(D3D::Device::SwapChain* view) override
    {
        ++reflectionCalls;
        reflectedFor = view;
        // The hook has to run before the quad is drawn: drawWorldQuad sets D3DCULL_NONE, which
        // would hide the cull state the mirror chose for the reflection.
        if (duringReflection)
            duringReflection();
        const matrix3d identity;
        D3D::Device::device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        // These are the object's real, unmirrored corners; the mirroring has to come from the view
        // the mirror installed. The centre at y = 0.25 should show up at -2 - 0.25 = -2.25.
        const vec3d object[4] = {vec3d(-2, 0.5f, 10), vec3d(2, 0.5f, 10), vec3d(-2, 0, 10), vec3d(2, 0, 10)};
        drawWorldQuad(object, kObjectColour);
    }
};

class MirrorTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before going on.
        if (IsSkipped())
            return;
        plane3d floor;
        // The plane holds the points whose dot product with the upward normal is -1, the same
        // height as FloorOwner's floor quad.
        floor.setNormalDistance(vec3d(0, 1, 0), -1.0f);
        mirror.setPlane(floor);
        mirror.clipFrustum = 1;
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no view. The light is reset
        // because one test changes its specular colour.
        if (view)
            view->light.setDefaults();
        RenderViewFixture::TearDown();
    }

    // A frame with only the mirror in it, left in the back buffer.
    void renderMirrorFrame()
    {
        view->makeCurrent();
        // Stencil starts at 0 over the whole target, so no mark from an earlier frame can let the
        // reflection through.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBackground, 1.0f, 0);
        device->BeginScene();
        mirror.render(view);
        device->EndScene();
    }

    // The pixel at which the view sees the world point.
    void pixelOf(const vec3d& p, int& x, int& y) const
    {
        // Points are row vectors, so the translation sits in m41 to m44. After the divide by w, x
        // and y run from -1 to 1 and y is flipped because pixel rows count downwards. In an 800 by
        // 600 buffer, (0.5, 0.5) becomes (0.75 * 800, 0.25 * 600) = (600, 150).
        const matrix3d& m = view->camera.viewProjection;
        const float cx = p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41;
        const float cy = p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42;
        const float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
        const float width = static_cast<float>(view->presentParameters().BackBufferWidth);
        const float height = static_cast<float>(view->presentParameters().BackBufferHeight);
        x = static_cast<int>((cx / w * 0.5f + 0.5f) * width);
        y = static_cast<int>((0.5f - cy / w * 0.5f) * height);
    }

    uint32_t pixelAt(const vec3d& p)
    {
        int x, y;
        pixelOf(p, x, y);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        return capturedPixel(view, x, y);
    }

    // Declared before the mirror, which holds its address, so it is constructed first and
    // destroyed last.
    FloorOwner owner;
    Mirror mirror{&owner};
};

bool sameLight(const D3DLIGHT9& a, const D3DLIGHT9& b)
{
    // D3DLIGHT9 consists of four-byte members without padding, so comparing bytes compares exactly
    // the fields.
    return std::memcmp(&a, &b, sizeof(D3DLIGHT9)) == 0;
}

} // namespace

TEST_F(MirrorTest, ShowsTheObjectAtItsMirroredPositionInsideTheSurfaceOnly)
{
    renderMirrorFrame();
    // Fatal checks, because the pixels below mean nothing unless both callbacks ran once.
    ASSERT_EQ(1, owner.surfaceCalls);
    ASSERT_EQ(1, owner.reflectionCalls);
    EXPECT_EQ(view, owner.reflectedFor);
    // The object at y 0..0.5 mirrored across y = -1 lies at y -2.5..-2.
    EXPECT_EQ(kObjectColour & 0xFFFFFFu, pixelAt(vec3d(-1.0f, -2.25f, 10)));
    // The floor ends at x = 0: the same reflection on the right is masked away.
    EXPECT_EQ(kBackground & 0xFFFFFFu, pixelAt(vec3d(1.0f, -2.25f, 10)));
    // Nothing is drawn where the object itself stands, nor where the floor is left empty.
    EXPECT_EQ(kBackground & 0xFFFFFFu, pixelAt(vec3d(-1.0f, 0.25f, 10)));
    // The floor quad is drawn in white, so background here also proves that drawing the surface
    // leaves no colour behind.
    EXPECT_EQ(kBackground & 0xFFFFFFu, pixelAt(vec3d(-1.0f, -1.0f, 3)));
}

TEST_F(MirrorTest, DrawsTheReflectionThroughTheMirroredViewWithoutSpecular)
{
    D3D::Device* owningDevice = D3D::getDevice();
    // Copied by value, since getView points at the current view, which changes during the
    // reflection.
    const matrix3d viewBefore = *owningDevice->getView();
    const int cullBefore = owningDevice->defaultCullMode;
    ViewFrustrum mirroredFrustum = view->camera.worldFrustum;
    ViewFrustrum::transform(mirror.getReflection(), mirroredFrustum);
    // Specular must be non-zero beforehand, or finding zero during the reflection would prove
    // nothing.
    view->light.specular[0] = view->light.specular[1] = view->light.specular[2] = 0.7f;

    matrix3d viewDuring;
    int cullDuring = -1;
    DWORD cullStateDuring = 0;
    D3DLIGHT9 lightDuring = {};
    ViewFrustrum frustumDuring;
    owner.duringReflection = [&]() {
        viewDuring = *owningDevice->getView();
        cullDuring = owningDevice->defaultCullMode;
        device->GetRenderState(D3DRS_CULLMODE, &cullStateDuring);
        device->GetLight(0, &lightDuring);
        frustumDuring = view->camera.worldFrustum;
    };
    renderMirrorFrame();

    matrix3d expected;
    // The comparison is bytewise, so the mirror has to form the same product with the same
    // rounding; a nearly equal matrix fails.
    expected.multiply(mirror.getReflection(), viewBefore);
    EXPECT_EQ(0, std::memcmp(&expected, &viewDuring, sizeof(matrix3d)));
    // A reflection reverses triangle winding, so the cull mode must change with it, both in the
    // tracked default and in the device state.
    EXPECT_NE(cullBefore, cullDuring);
    EXPECT_EQ(static_cast<DWORD>(cullDuring), cullStateDuring);
    EXPECT_EQ(0.0f, lightDuring.Specular.r);
    EXPECT_EQ(0.0f, lightDuring.Specular.g);
    EXPECT_FLOAT_EQ(view->light.diffuse[0], lightDuring.Diffuse.r);
    // Fatal, because the loop indexes both plane arrays with one count.
    ASSERT_EQ(mirroredFrustum.count, frustumDuring.count);
    for (int i = 0; i < mirroredFrustum.count; ++i)
        EXPECT_FLOAT_EQ(mirroredFrustum.planes[i].distance, frustumDuring.planes[i].distance) << i;
}

TEST_F(MirrorTest, LeavesStencilCullViewLightAndFrustumAsFound)
{
    for (int clip : {1, 0}) {
        SCOPED_TRACE(clip);
        mirror.clipFrustum = clip;
        D3D::Device* owningDevice = D3D::getDevice();
        view->makeCurrent();
        const int viewDepth = owningDevice->viewDepth;
        const int cullBefore = owningDevice->defaultCullMode;
        const matrix3d viewBefore = *owningDevice->getView();
        const ViewFrustrum frustumBefore = view->camera.worldFrustum;
        D3DLIGHT9 lightBefore;
        device->GetLight(0, &lightBefore);
        // Neither clip value equals -1, so the check after the frame also fails if the hook never
        // ran.
        int frustumChanged = -1;
        owner.duringReflection = [&]() {
            frustumChanged = std::memcmp(&frustumBefore, &view->camera.worldFrustum, sizeof(ViewFrustrum)) != 0;
        };

        renderMirrorFrame();

        EXPECT_EQ(clip, frustumChanged);
        // Starts at the opposite of the expected value, so a failed query cannot pass as a
        // disabled stencil.
        DWORD stencil = TRUE;
        device->GetRenderState(D3DRS_STENCILENABLE, &stencil);
        EXPECT_EQ(static_cast<DWORD>(FALSE), stencil);
        EXPECT_EQ(viewDepth, owningDevice->viewDepth);
        EXPECT_EQ(0, std::memcmp(&viewBefore, owningDevice->getView(), sizeof(matrix3d)));
        EXPECT_EQ(cullBefore, owningDevice->defaultCullMode);
        D3DLIGHT9 lightAfter;
        device->GetLight(0, &lightAfter);
        EXPECT_TRUE(sameLight(lightBefore, lightAfter));
        EXPECT_EQ(0, std::memcmp(&frustumBefore, &view->camera.worldFrustum, sizeof(ViewFrustrum)));
    }
}

TEST_F(MirrorTest, WithoutOwnerChangesNothing)
{
    Mirror idle(nullptr);
    idle.setPlane(mirror.getPlane());
    view->makeCurrent();
    // Colour 0x405060, stencil 5 and reference 9 are unlike the values used elsewhere here, so a
    // mirror that drew or set up its stencil pass would show in the checks below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF405060u, 1.0f, 5);
    device->SetRenderState(D3DRS_STENCILREF, 9);
    const int viewDepth = D3D::getDevice()->viewDepth;
    device->BeginScene();
    idle.render(view);
    device->EndScene();
    DWORD reference = 0, stencil = TRUE, colourWrite = 0;
    device->GetRenderState(D3DRS_STENCILREF, &reference);
    device->GetRenderState(D3DRS_STENCILENABLE, &stencil);
    device->GetRenderState(D3DRS_COLORWRITEENABLE, &colourWrite);
    EXPECT_EQ(9u, reference);
    EXPECT_EQ(static_cast<DWORD>(FALSE), stencil);
    // 15 is 1 + 2 + 4 + 8, the write bits for red, green, blue and alpha.
    EXPECT_EQ(15u, colourWrite);
    EXPECT_EQ(viewDepth, D3D::getDevice()->viewDepth);
    EXPECT_EQ(0x405060u, capturedPixel(view, 10, 10));
    device->SetRenderState(D3DRS_STENCILREF, 0);
}
