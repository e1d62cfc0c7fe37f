// The real device: start-up, creation, present parameters, stacks, clip planes, cull modes,
// default states and the light and transform bindings.
#include "DeviceFixture.h"

#include "core/DirectionalLight.h"
#include "core/Plane.h"
#include "platform/Window.h"
#include "render/CoreDeviceBindings.h"
#include "render/DirectGraphics.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"

#include <cstring>
#include <string>

namespace {

// Adds nothing to the fixture and only groups the tests under their own name. They share one
// device and view, so a test that pushes entries, swaps modes or changes settings puts them back
// itself.
class DeviceStartUp : public DeviceFixture
{
};

bool sameMatrix(const D3DMATRIX& a, const matrix3d& b)
{
    // Compares bytes, which works because both types hold sixteen floats in the same row order. It
    // is stricter than ==, as 0.0 and -0.0 differ, and suits matrices that should pass through
    // unchanged.
    return std::memcmp(&a, &b, sizeof(b)) == 0;
}

// Starts from the default identity and puts the offset in the fourth row, as Direct3D's row vector
// convention expects.
matrix3d translation(float x, float y, float z)
{
    matrix3d m;
    m.m41 = x;
    m.m42 = y;
    m.m43 = z;
    return m;
}

} // namespace

TEST_F(DeviceStartUp, SecondInitKeepsTheDirect3DObject)
{
    DirectGraphics& graphics = DirectGraphics::instance();
    IDirect3D9* first = graphics.direct3D;
    // Without this stop, the comparison after the second init would also pass for two null
    // pointers.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(graphics.init());
    EXPECT_EQ(graphics.direct3D, first);
    EXPECT_GT(graphics.screenModes.getCount(), 0);
}

TEST_F(DeviceStartUp, DeviceIsHalHardwareMultithreadedWithTheMainViewCurrent)
{
    D3D::Device* owner = D3D::getDevice();
    EXPECT_TRUE(owner->isCreated());
    EXPECT_TRUE(owner->isReady());
    // The member and the static pointer must name the same device, since code reaches it both
    // ways.
    EXPECT_EQ(owner->d3dDevice, D3D::Device::device);

    D3DDEVICE_CREATION_PARAMETERS creation;
    ASSERT_EQ(device->GetCreationParameters(&creation), D3D_OK);
    EXPECT_EQ(creation.AdapterOrdinal, 0u);
    EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_HAL);
    // BehaviorFlags is a set of bits, so each wanted flag is masked out and others may be present.
    EXPECT_TRUE(creation.BehaviorFlags & D3DCREATE_MULTITHREADED);
    EXPECT_TRUE(creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(creation.hFocusWindow, nullptr);

    EXPECT_EQ(owner->getMainSwapChain(), view);
    // The main view uses the swap chain that Direct3D creates together with the device. Further
    // views get an additional one, as a later test shows.
    EXPECT_TRUE(view->ownsImplicit());
    // The current view is recorded on the device object and in a static, with the light pointing
    // into the view itself. All three have to agree.
    EXPECT_EQ(owner->currentSwapChain, view);
    EXPECT_EQ(D3D::Device::currentView, view);
    EXPECT_EQ(D3D::Device::currentLight, &view->light);
    ASSERT_NE(owner->pickTarget, nullptr);
    EXPECT_EQ(owner->pickTarget->width, 256);
    EXPECT_EQ(owner->pickTarget->height, 256);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

TEST_F(DeviceStartUp, DefaultStatesAreSet)
{
    // Called again here so that the result does not depend on what other tests left on the device.
    D3D::getDevice()->setDefaultStates();
    struct State {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const State states[] = {
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_NORMALIZENORMALS, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_FOGENABLE, FALSE},
    };
    for (const State& s : states) {
        // Several expected values are 0, so the variable starts with a value no row expects. A
        // read that stored nothing would then fail.
        DWORD value = 0xdeadbeef;
        device->GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
    for (DWORD sampler = 0; sampler < 4; ++sampler) {
        DWORD mip = 0, mag = 0, min = 0;
        device->GetSamplerState(sampler, D3DSAMP_MIPFILTER, &mip);
        device->GetSamplerState(sampler, D3DSAMP_MAGFILTER, &mag);
        device->GetSamplerState(sampler, D3DSAMP_MINFILTER, &min);
        EXPECT_EQ(mip, DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(mag, DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(min, DWORD(D3DTEXF_LINEAR));
    }
    DWORD value = 0;
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    // Stage 3 stands for the later stages, where the second colour argument must be the result of
    // the stage before.
    device->GetTextureStageState(3, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, DWORD(D3DTA_CURRENT));
    device->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &value);
    EXPECT_EQ(value, 4u);
    BOOL enabled = FALSE;
    device->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
}

TEST_F(DeviceStartUp, ViewLightBecomesLightZeroWithItsDirectionNegated)
{
    DirectionalLight light;
    // Neither of unit length nor symmetric, so the check below shows that the vector is negated
    // but not normalized: (0, 2, -1) becomes (0, -2, 1).
    light.direction = vec3d(0.0f, 2.0f, -1.0f);
    // Each colour gets a value in a different channel, so swapped colours or channels would be
    // noticed.
    light.diffuse[0] = 0.25f;
    light.specular[1] = 0.5f;
    light.ambient[2] = 0.75f;
    D3D::apply(light);
    D3DLIGHT9 set;
    ASSERT_EQ(device->GetLight(0, &set), D3D_OK);
    EXPECT_EQ(set.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(set.Direction.x, 0.0f);
    EXPECT_FLOAT_EQ(set.Direction.y, -2.0f);
    EXPECT_FLOAT_EQ(set.Direction.z, 1.0f);
    EXPECT_FLOAT_EQ(set.Diffuse.r, 0.25f);
    EXPECT_FLOAT_EQ(set.Specular.g, 0.5f);
    EXPECT_FLOAT_EQ(set.Ambient.b, 0.75f);
    EXPECT_FLOAT_EQ(set.Attenuation0, 1.0f);
    // Puts the view's own light back as light 0 for the tests that follow.
    D3D::apply(view->light);
}

TEST_F(DeviceStartUp, SetTransformHandsTheMatrixUntransposed)
{
    matrix3d m = translation(1.0f, 2.0f, 3.0f);
    // An extra off-diagonal value makes the matrix differ clearly from its transpose: transposed,
    // the 7 would arrive in _21 instead of _12.
    m.m12 = 7.0f;
    D3D::setTransform(m, D3DTS_WORLD);
    D3DMATRIX read;
    device->GetTransform(D3DTS_WORLD, &read);
    EXPECT_TRUE(sameMatrix(read, m));
}

TEST_F(DeviceStartUp, MakingTheViewCurrentFillsEntryZeroOfBothStacks)
{
    D3D::Device* owner = D3D::getDevice();
    // Compares addresses, not contents: the stacks refer to the camera's matrices and hold no
    // copies, so the camera has to outlive its entries.
    EXPECT_EQ(owner->getView(), &view->camera.view);
    EXPECT_EQ(owner->getProjection(), &view->camera.projection);
    D3DMATRIX read;
    device->GetTransform(D3DTS_VIEW, &read);
    EXPECT_TRUE(sameMatrix(read, view->camera.view));
}

TEST_F(DeviceStartUp, ViewStackRefusesThe32ndPushAndPopsBackToTheView)
{
    D3D::Device* owner = D3D::getDevice();
    // The stack keeps the pointers it is given, so the matrices must stay alive for as long as
    // they are pushed.
    static matrix3d matrices[D3D::Device::kStackSize];
    // Entry 0 already belongs to the camera, so kStackSize - 1 pushes fill the stack.
    for (int i = 1; i < D3D::Device::kStackSize; ++i) {
        matrices[i] = translation(float(i), 0.0f, 0.0f);
        ASSERT_TRUE(owner->pushView(&matrices[i])) << "push " << i;
    }
    matrix3d extra = translation(99.0f, 0.0f, 0.0f);
    // A refused push must change nothing: the depth, the top entry and the matrix on the device
    // all remain those of the last accepted push.
    EXPECT_FALSE(owner->pushView(&extra));
    EXPECT_EQ(owner->viewDepth, D3D::Device::kStackSize);
    EXPECT_EQ(owner->getView(), &matrices[D3D::Device::kStackSize - 1]);
    D3DMATRIX read;
    device->GetTransform(D3DTS_VIEW, &read);
    EXPECT_TRUE(sameMatrix(read, matrices[D3D::Device::kStackSize - 1]));

    // Popping also has to hand the uncovered matrix to the device, not just lower the depth.
    owner->popView();
    device->GetTransform(D3DTS_VIEW, &read);
    EXPECT_TRUE(sameMatrix(read, matrices[D3D::Device::kStackSize - 2]));
    // After the pop above, kStackSize - 2 more reach the camera's entry, so the last five are
    // surplus. They must be ignored, because entry 0 is never removed.
    for (int i = 0; i < D3D::Device::kStackSize + 3; ++i)
        owner->popView();
    EXPECT_EQ(owner->viewDepth, 1);
    device->GetTransform(D3DTS_VIEW, &read);
    EXPECT_TRUE(sameMatrix(read, view->camera.view));
}

TEST_F(DeviceStartUp, ProjectionStackRefusesThe32ndPush)
{
    D3D::Device* owner = D3D::getDevice();
    matrix3d m = translation(0.0f, 1.0f, 0.0f);
    int pushed = 0;
    // The second condition ends the loop if no push is ever refused. Pushing the same matrix
    // repeatedly is fine, as only the number of entries counts here.
    while (owner->pushProjection(&m) && pushed < 100)
        ++pushed;
    EXPECT_EQ(pushed, D3D::Device::kStackSize - 1);
    // Empties the stack down to the camera's entry, which also sends its projection back to the
    // device.
    while (owner->projectionDepth > 1)
        owner->popProjection();
    D3DMATRIX read;
    device->GetTransform(D3DTS_PROJECTION, &read);
    EXPECT_TRUE(sameMatrix(read, view->camera.projection));
}

TEST_F(DeviceStartUp, ClipPlanesEnableOneBitEachAndPopBack)
{
    D3D::Device* owner = D3D::getDevice();
    plane3d first, second;
    first.setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), 2.0f);
    // The plane equation stores the distance with its sign reversed, so a distance of -3 is read
    // back as a fourth coefficient of 3.
    second.setNormalDistance(vec3d(1.0f, 0.0f, 0.0f), -3.0f);
    ASSERT_TRUE(owner->pushClipPlane(first));
    ASSERT_TRUE(owner->pushClipPlane(second));
    DWORD enabled = 0;
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    // Plane i uses bit i of the mask: two planes give 1 + 2 = 3, and popping the second leaves 1.
    EXPECT_EQ(enabled, 3u);
    float coefficients[4];
    device->GetClipPlane(1, coefficients);
    EXPECT_FLOAT_EQ(coefficients[0], 1.0f);
    EXPECT_FLOAT_EQ(coefficients[3], 3.0f);
    owner->popClipPlane();
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 1u);
    owner->popClipPlane();
    // One pop more than there were pushes. The count must stay at 0 and not go negative.
    owner->popClipPlane();
    EXPECT_EQ(owner->clipPlaneCount, 0);
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
}

TEST_F(DeviceStartUp, ClipPlanesBeyondTheDeviceLimitAreRefused)
{
    D3D::Device* owner = D3D::getDevice();
    // The limit differs between adapters, so it is read from the device. The bound of 64 only
    // stops the loop if no push is refused.
    D3DCAPS9 caps;
    device->GetDeviceCaps(&caps);
    plane3d plane;
    int pushed = 0;
    while (owner->pushClipPlane(plane) && pushed < 64)
        ++pushed;
    EXPECT_EQ(pushed, int(caps.MaxUserClipPlanes));
    while (owner->clipPlaneCount > 0)
        owner->popClipPlane();
}

TEST_F(DeviceStartUp, SwapCullModesExchangesAndSetsTheNewDefault)
{
    D3D::Device* owner = D3D::getDevice();
    owner->swapCullModes();
    EXPECT_EQ(owner->defaultCullMode, int(D3DCULL_CW));
    EXPECT_EQ(owner->otherCullMode, int(D3DCULL_CCW));
    DWORD mode = 0;
    device->GetRenderState(D3DRS_CULLMODE, &mode);
    EXPECT_EQ(mode, DWORD(D3DCULL_CW));
    // The second swap is both a check and the clean-up: it brings counter-clockwise culling back
    // as the default.
    owner->swapCullModes();
    device->GetRenderState(D3DRS_CULLMODE, &mode);
    EXPECT_EQ(mode, DWORD(D3DCULL_CCW));
}

TEST_F(DeviceStartUp, WindowedPresentParametersTakeTheClientSizeAndDefaultInterval)
{
    D3D::Device* owner = D3D::getDevice();
    // Vsync is off only while the parameters are built and is set back before the first check. A
    // window must still get the default interval, unlike full screen in the next test.
    owner->presentSettings.vsync = 0;
    D3DPRESENT_PARAMETERS p = owner->makePresentParameters(window, false);
    owner->presentSettings.vsync = 1;
    // With a size of 0 in windowed mode, Direct3D takes the client area of the device window.
    EXPECT_EQ(p.BackBufferWidth, 0u);
    EXPECT_EQ(p.BackBufferHeight, 0u);
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, window);
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_NE(p.AutoDepthStencilFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(p.Flags, DWORD(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL));
    EXPECT_EQ(p.PresentationInterval, UINT(D3DPRESENT_INTERVAL_DEFAULT));
    // The Xvfb display runs at 24 bits: a 32-bit desktop gives an A8R8G8B8 back buffer.
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_A8R8G8B8);
    // The display format has no alpha channel, so it differs from the back buffer format although
    // both use 32 bits.
    EXPECT_EQ(owner->presentSettings.adapterFormat, D3DFMT_X8R8G8B8);
}

TEST_F(DeviceStartUp, FullScreenWithoutVsyncPresentsImmediatelyAtAListedMode)
{
    D3D::Device* owner = D3D::getDevice();
    owner->presentSettings.vsync = 0;
    D3DPRESENT_PARAMETERS p = owner->makePresentParameters(window, true);
    owner->presentSettings.vsync = 1;
    EXPECT_FALSE(p.Windowed);
    EXPECT_EQ(p.PresentationInterval, UINT(D3DPRESENT_INTERVAL_IMMEDIATE));
    // Full screen needs a mode the adapter supports, so the size must be one of the listed modes.
    // Which one is left open.
    intvec2d mode(int(p.BackBufferWidth), int(p.BackBufferHeight));
    const ScreenResolution& modes = DirectGraphics::instance().screenModes;
    bool listed = false;
    for (int i = 0; i < modes.getCount(); ++i)
        listed = listed || (modes.at(i).x == mode.x && modes.at(i).y == mode.y);
    EXPECT_TRUE(listed) << mode.x << " x " << mode.y;
}

TEST_F(DeviceStartUp, FurtherViewGetsItsOwnSwapChainAndCanBeRemoved)
{
    HWND second = CreateWindowExW(0, L"QuorvelDeviceTest", L"Second", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(second, nullptr);
    WinShell::Window wrapper = WinShell::Window::fromHandle(second);
    D3D::Device* owner = D3D::getDevice();
    D3D::Device::SwapChainNode* node = owner->addSwapChain(wrapper, nullptr, 0);
    ASSERT_NE(node, nullptr);
    // getCountRef gives access to the counter itself, hence the dereference. The main view and the
    // new one make 2.
    EXPECT_EQ(*owner->swapChains.getCountRef(), 2);
    EXPECT_NE(node->element->getSwapChain(), nullptr);
    EXPECT_FALSE(node->element->ownsImplicit());
    EXPECT_EQ(owner->getMainSwapChain(), view);

    // Removing null must be harmless and leave both views in the list.
    owner->removeSwapChain(nullptr);
    EXPECT_EQ(*owner->swapChains.getCountRef(), 2);
    owner->removeSwapChain(node);
    EXPECT_EQ(*owner->swapChains.getCountRef(), 1);
    EXPECT_EQ(owner->getMainSwapChain(), view);
    // The window goes last, after the swap chain that presents to it has been removed.
    DestroyWindow(second);
}

TEST_F(DeviceStartUp, RemovingTheCurrentViewLeavesNoStackEntryInItsCamera)
{
    HWND second = CreateWindowExW(0, L"QuorvelDeviceTest", L"Second", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(second, nullptr);
    WinShell::Window wrapper = WinShell::Window::fromHandle(second);
    D3D::Device* owner = D3D::getDevice();
    D3D::Device::SwapChainNode* node = owner->addSwapChain(wrapper, nullptr, 0);
    ASSERT_NE(node, nullptr);
    // Making this view current puts its camera's matrices at the bottom of both stacks, which is
    // the situation the removal has to deal with.
    node->element->makeCurrent();
    ASSERT_EQ(owner->getView(), &node->element->camera.view);
    owner->removeSwapChain(node);
    // The camera disappears with its view, so both entries must become null. Otherwise they would
    // point into freed memory.
    EXPECT_EQ(owner->getView(), nullptr);
    EXPECT_EQ(owner->getProjection(), nullptr);

    // Removing a view that is not current keeps the current view's entries.
    lookAlongZ();
    // This time the new view is not made current, so the stacks keep referring to the main view's
    // camera throughout.
    node = owner->addSwapChain(wrapper, nullptr, 0);
    ASSERT_NE(node, nullptr);
    owner->removeSwapChain(node);
    EXPECT_EQ(owner->getView(), &view->camera.view);
    EXPECT_EQ(owner->getProjection(), &view->camera.projection);
    DestroyWindow(second);
}

TEST_F(DeviceStartUp, TexProjListHoldsProjectionsWithoutOwningThem)
{
    D3D::Device::TexProjList list;
    // Made-up addresses are enough because the list only stores and compares them. A list that
    // deleted or followed its entries would crash here.
    TextureProj* a = reinterpret_cast<TextureProj*>(0x1000);
    TextureProj* b = reinterpret_cast<TextureProj*>(0x2000);
    list.addTexProj(a);
    list.addTexProj(b);
    list.addTexProj(a);
    // Duplicates are kept, and a removal takes out only the first match: a, b, a becomes b, a.
    list.removeTexProj(a);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.list.getHead()->element->projection, b);
    EXPECT_EQ(list.list.getTail()->element->projection, a);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

// Creation failures, on a device of their own.
class DeviceCreation : public ::testing::Test
{
protected:
    // Static, because the replacement for the message box is a plain function without access to
    // the test object.
    static int messages;
    static std::wstring lastText;
    static std::wstring lastCaption;
    static UINT lastType;

    // Stands in for the real message box: it notes the call and answers OK at once, so a failing
    // creation does not wait for a user.
    static int recordMessage(HWND, const wchar_t* text, const wchar_t* caption, UINT type)
    {
        ++messages;
        lastText = text;
        lastCaption = caption;
        lastType = type;
        return IDOK;
    }

    void SetUp() override
    {
        // The tests need to start without a device, so they are skipped when another test has
        // already created one.
        if (D3D::getDevice()->isCreated())
            GTEST_SKIP() << "a device exists already";
        if (!DirectGraphics::instance().init())
            GTEST_SKIP() << "no Direct3D";
        messages = 0;
        // Saved only after both skip checks, so TearDown can tell from a null pointer that nothing
        // was replaced.
        saved = DirectGraphics::messageBox;
        DirectGraphics::messageBox = recordMessage;
    }

    void TearDown() override
    {
        if (saved)
            DirectGraphics::messageBox = saved;
        // The retry settings are static and would otherwise carry over into later device
        // creations.
        D3D::Device::createTries = 100;
        D3D::Device::createRetryDelay = 500;
    }

    DirectGraphics::MessageBoxFunction saved = nullptr;
};

int DeviceCreation::messages = 0;
std::wstring DeviceCreation::lastText;
std::wstring DeviceCreation::lastCaption;
UINT DeviceCreation::lastType = 0;

TEST_F(DeviceCreation, WindowWithoutHandleFailsWithoutMessage)
{
    WinShell::Window none;
    // A missing handle is rejected before any attempt to create the device, so no error is
    // reported to the user.
    EXPECT_FALSE(D3D::getDevice()->create(none, nullptr, 0, false));
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(D3D::getDevice()->isCreated());
}

TEST_F(DeviceCreation, FailedCreateDeviceShowsTheDeviceErrorAndReturnsFalse)
{
    // Two tries a millisecond apart keep the test short and still go through the retry path.
    D3D::Device::createTries = 2;
    D3D::Device::createRetryDelay = 1;
    // A destroyed window cannot take a device.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    // The handle is not null but no longer valid, so it gets past the check for a missing handle
    // and fails only in device creation.
    WinShell::Window wrapper = WinShell::Window::fromHandle(gone);
    D3D::Device* owner = D3D::getDevice();
    EXPECT_FALSE(owner->create(wrapper, nullptr, 0, false));
    EXPECT_FALSE(owner->isCreated());
    // One message for the whole call, not one for each of the two tries.
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(lastCaption, L"Error");
    EXPECT_EQ(lastText, L"Direct3D initialization failed.\nApplication will be aborted.");
    EXPECT_EQ(lastType, UINT(MB_ICONWARNING));
    // The view stays in the list.
    EXPECT_EQ(*owner->swapChains.getCountRef(), 1);
    D3D::Device::SwapChain* kept = owner->getMainSwapChain();
    // Points both stacks at the remaining view's camera, so that clearing the list has entries to
    // reset. The projection comes first, then the view.
    owner->setStackBase(&kept->camera.projection, &kept->camera.view);
    // Removes the leftover view, so the next test starts with an empty list. The stack entries
    // must become null along with it.
    owner->clearSwapChains();
    EXPECT_EQ(owner->getView(), nullptr);
    EXPECT_EQ(owner->getProjection(), nullptr);
}
