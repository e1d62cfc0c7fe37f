// Render views: members by feature bit, swap chains, making a view current and the stacks.
#include "RenderViewFixture.h"

#include "platform/Window.h"
#include "render/RenderTexture.h"
#include "render/ViewScene.h"


namespace {

// Checks how a view is put together from feature bits, and how it shares one device with other
// views. The plain tests build views with a null device and look at members and fallback results.
// The fixture tests use a view with a real swap chain, make it current and push onto the target
// and matrix stacks. The current view, its light and its matrices are state shared through the
// device, so a test that changes them puts the fixture's view back before it ends.
struct FeatureCase {
    int features;
    bool sprites, entities, particles, sky, skyTextures, animatedSky, stars, cloudLayers, insects, horizon,
        staticEntities, meadow;
};

} // namespace

TEST(RenderViewMembers, FeatureBitsChooseTheMembers)
{
    // Rows are filled by position, so the flags must keep the field order of FeatureCase. 0x40F
    // sets bits 0 to 3 and bit 10 and gives sprites, entities, particles and insects; 0x2010 gives
    // sky and meadow; -1 sets every bit and gives all members.
    const FeatureCase cases[] = {
        {0, false, false, false, false, false, false, false, false, false, false, false, false},
        {-1, true, true, true, true, true, true, true, true, true, true, true, true},
        {0x40F, true, true, true, false, false, false, false, false, true, false, false, false},
        {0x2000 | 0x10, false, false, false, true, false, false, false, false, false, false, false, true},
    };
    for (const FeatureCase& c : cases) {
        // The trace prints the bits in decimal: 0x40F shows as 1039 and 0x2010 as 8208.
        SCOPED_TRACE(c.features);
        D3D::Device::SwapChain view(c.features, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.sprites, view.sprites != nullptr);
        EXPECT_EQ(c.entities, view.entities != nullptr);
        EXPECT_EQ(c.particles, view.particles != nullptr);
        EXPECT_EQ(c.sky, view.sky != nullptr);
        EXPECT_EQ(c.skyTextures, view.skyTextures != nullptr);
        EXPECT_EQ(c.animatedSky, view.animatedSky != nullptr);
        EXPECT_EQ(c.stars, view.stars != nullptr);
        EXPECT_EQ(c.cloudLayers, view.cloudLayers != nullptr);
        EXPECT_EQ(c.insects, view.insects != nullptr);
        EXPECT_EQ(c.horizon, view.horizon != nullptr);
        EXPECT_EQ(c.staticEntities, view.staticEntities != nullptr);
        EXPECT_EQ(c.meadow, view.meadow != nullptr);
        // Even without a device the target stack holds its base entry, which falls back to 640 x
        // 480 when no present parameters are given.
        EXPECT_EQ(1, view.getTargetDepth());
        EXPECT_EQ(640, view.currentTarget().width);
        EXPECT_EQ(480, view.currentTarget().height);
        EXPECT_FALSE(view.ownsImplicit());
        EXPECT_EQ(nullptr, view.getSwapChain());
    }
}

TEST(RenderViewMembers, MembersKnowTheirViewAndLight)
{
    // All bits are set so that each member dereferenced below exists.
    D3D::Device::SwapChain view(-1, nullptr, nullptr, nullptr);
    EXPECT_EQ(&view, view.sky->view);
    EXPECT_EQ(&view, view.insects->view);
    EXPECT_EQ(&view, view.horizon->view);
    EXPECT_EQ(&view, view.staticEntities->view);
    EXPECT_EQ(&view, view.entities->view);
    // The sky holds a pointer to the view's light direction, not a copy, so it sees later changes
    // to the light and depends on the view staying in place.
    EXPECT_EQ(&view.light.direction, view.animatedSky->sunDirection);
    // Construction makes no vertex buffers.
    EXPECT_EQ(nullptr, view.particles->vertexBuffer);
    EXPECT_EQ(nullptr, view.insects->vertexBuffer);
}

TEST(RenderViewMembers, ViewWithoutFeaturesRunsAFrameWithoutDevice)
{
    D3D::Device::SwapChain view(0, nullptr, nullptr, nullptr);
    view.update(true);
    view.present();
    // With nothing to read from, picking gives 0 and capturing reports false.
    EXPECT_EQ(0u, view.pickColour(0.5f, 0.5f));
    surface2d<Color24> image;
    EXPECT_FALSE(view.captureImage(image, -1, -1, false));
}

TEST_F(RenderViewFixture, FirstViewOwnsTheImplicitSwapChain)
{
    EXPECT_TRUE(view->ownsImplicit());
    EXPECT_NE(nullptr, view->getSwapChain());
    EXPECT_EQ(view, D3D::Device::currentView);
    EXPECT_EQ(&view->light, D3D::Device::currentLight);
    // The device hands out the camera's own matrices by address, so a camera change is seen
    // without another push.
    EXPECT_EQ(&view->camera.view, D3D::getDevice()->getView());
    EXPECT_EQ(&view->camera.projection, D3D::getDevice()->getProjection());
}

TEST_F(RenderViewFixture, MakingCurrentTwiceKeepsTheSameBackBuffer)
{
    view->makeCurrent();
    IDirect3DSurface9* first = view->currentTarget().colour;
    view->makeCurrent();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, view->currentTarget().colour);
    EXPECT_EQ(static_cast<int>(view->presentParameters().BackBufferWidth), view->currentTarget().width);
    EXPECT_EQ(static_cast<int>(view->presentParameters().BackBufferHeight), view->currentTarget().height);

    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(D3D_OK, device->GetRenderTarget(0, &bound));
    EXPECT_EQ(first, bound);
    // GetRenderTarget adds a reference, and one left over would make a later device reset fail.
    bound->Release();
}

TEST_F(RenderViewFixture, RenderTargetStackRefusesPushBeyondThirtyTwoEntries)
{
    RenderTexture* pick = D3D::getDevice()->pickTarget;
    ASSERT_NE(nullptr, pick);
    // Entry 0 is the view's own back buffer: 31 pushes fill the stack.
    for (int i = 1; i < D3D::Device::SwapChain::kTargetStackSize; ++i)
        ASSERT_TRUE(view->pushRenderTexture(pick, nullptr)) << "push " << i;
    EXPECT_EQ(32, view->getTargetDepth());
    // The base entry and 31 pushes make 32. A refused push returns false and leaves the depth
    // alone, so it must not be matched by a pop.
    EXPECT_FALSE(view->pushRenderTexture(pick, nullptr));
    EXPECT_FALSE(view->pushRenderTarget(nullptr, nullptr));
    EXPECT_EQ(32, view->getTargetDepth());
    for (int i = 1; i < D3D::Device::SwapChain::kTargetStackSize; ++i)
        view->popRenderTarget();
    EXPECT_EQ(1, view->getTargetDepth());
    // One pop too many: the base entry stays, and the depth does not fall below 1.
    view->popRenderTarget();
    EXPECT_EQ(1, view->getTargetDepth());

    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(D3D_OK, device->GetRenderTarget(0, &bound));
    // After the pops the device itself must have the view's back buffer bound again, not just the
    // stack's record of it.
    EXPECT_EQ(view->currentTarget().colour, bound);
    bound->Release();
}

TEST_F(RenderViewFixture, DeviceMatrixStacksRefusePushBeyondThirtyTwoEntries)
{
    D3D::Device* owner = D3D::getDevice();
    matrix3d m;
    // Entry 0 of each stack is the camera's matrix, so 31 pushes fill both.
    for (int i = 1; i < D3D::Device::kStackSize; ++i) {
        ASSERT_TRUE(owner->pushView(&m));
        ASSERT_TRUE(owner->pushProjection(&m));
    }
    EXPECT_FALSE(owner->pushView(&m));
    EXPECT_FALSE(owner->pushProjection(&m));
    for (int i = 1; i < D3D::Device::kStackSize; ++i) {
        owner->popView();
        owner->popProjection();
    }
    // Equal addresses, not equal values, show that the 31 pops came back to the camera's own
    // matrices.
    EXPECT_EQ(&view->camera.view, owner->getView());
    EXPECT_EQ(&view->camera.projection, owner->getProjection());
}

TEST_F(RenderViewFixture, PushRenderTextureWithoutDepthUsesItsOwnDepthSurface)
{
    RenderTexture* pick = D3D::getDevice()->pickTarget;
    ASSERT_NE(nullptr, pick);
    ASSERT_TRUE(view->pushRenderTexture(pick, nullptr));
    EXPECT_EQ(pick->targetSurface, view->currentTarget().colour);
    // A null depth argument selects the texture's own depth surface.
    EXPECT_EQ(pick->depthSurface, view->currentTarget().depth);
    EXPECT_EQ(256, view->currentTarget().width);
    EXPECT_FLOAT_EQ(1.0f, view->currentTarget().aspect);
    view->popRenderTarget();
}

TEST_F(RenderViewFixture, ReleaseAndRestoreTellTheInterfaceAndMakeBuffers)
{
    D3D::Device::SwapChain scratch(0x8 | 0x2000, nullptr, &recorder, nullptr);
        // Called by hand, because the constructor makes no buffers. Bit 0x8 gives the particles
        // and 0x2000 the meadow checked below.
        scratch.restoreDevice();
    EXPECT_NE(nullptr, scratch.particles->vertexBuffer);
    EXPECT_NE(nullptr, scratch.meadow->vertexBuffer);
    scratch.releaseDevice();
    EXPECT_EQ(nullptr, scratch.particles->vertexBuffer);
    EXPECT_EQ(nullptr, scratch.meadow->vertexBuffer);
    // Comparing the whole list also shows that construction itself told the interface nothing.
    EXPECT_EQ((std::vector<std::string>{"onDeviceRestored", "onDeviceLost"}), recorder.calls);
    view->makeCurrent();
}

TEST_F(RenderViewFixture, ViewWithoutSwapChainStillBecomesCurrent)
{
    D3D::Device::SwapChain scratch(0, nullptr, nullptr, nullptr);
    scratch.makeCurrent();
    // Direct3D refuses a null render target 0; the view is current all the same.
    EXPECT_EQ(&scratch, D3D::Device::currentView);
    EXPECT_EQ(&scratch.light, D3D::Device::currentLight);
    EXPECT_EQ(&scratch.camera.view, D3D::getDevice()->getView());
    EXPECT_EQ(nullptr, scratch.currentTarget().colour);
    // No back buffer was obtained, so the entry has no reference to give back.
    EXPECT_EQ(0, scratch.currentTarget().holdsReference);
    // scratch is a local, and the current view, light and matrices point into it. Switching back
    // has to come before it goes out of scope.
    view->makeCurrent();
    EXPECT_EQ(view, D3D::Device::currentView);
}

TEST_F(RenderViewFixture, SecondWindowGetsAnAdditionalSwapChain)
{
    // The window class must already be registered for this module, or creation returns null.
    HWND second = CreateWindowExW(0, L"QuorvelRenderViewTest", L"Second view", WS_OVERLAPPEDWINDOW, 40, 40, 200, 150,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, second);
    WinShell::Window wrapper = WinShell::Window::fromHandle(second);
    // Declared before the view is added and alive until after its removal, since the view calls
    // back into it.
    RecordingInterface secondRecorder;
    D3D::Device::SwapChainNode* node = D3D::getDevice()->addSwapChain(wrapper, &secondRecorder, -1);
    ASSERT_NE(nullptr, node);
    D3D::Device::SwapChain* other = node->element;
    EXPECT_FALSE(other->ownsImplicit());
    ASSERT_NE(nullptr, other->getSwapChain());
    EXPECT_NE(view->getSwapChain(), other->getSwapChain());

    // Each view draws into its own back buffer through the one device.
    view->makeCurrent();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    // From here on drawing goes to the second view: the next Clear must change its back buffer and
    // leave the first one's colour alone.
    lookAlongZ(other);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060u, 1.0f, 0);
    other->render(1, true, true, 0, 1, true, true, true, true);
    // The captured value has no alpha, so 0xFF405060 reads as 0x405060.
    EXPECT_EQ(0x405060u, capturedPixel(other, 5, 5));
    EXPECT_EQ(0x102030u, capturedPixel(view, 5, 5));
    other->present();
    view->makeCurrent();
    view->present();
    // The lost and restored calls come before the first render, then the four render calls in
    // drawing order. Neither capturing nor presenting adds one.
    EXPECT_EQ((std::vector<std::string>{"onDeviceLost", "onDeviceRestored", "renderBegin", "renderAfterSprites",
                                        "renderBeforeUi", "renderAfterUi"}),
              secondRecorder.calls);

    // The view goes before its window, as its swap chain presents into that window. Neither node
    // nor other may be used afterwards.
    D3D::getDevice()->removeSwapChain(node);
    DestroyWindow(second);
    view->makeCurrent();
}
