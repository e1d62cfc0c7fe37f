// Device reset: release and restore order, the deferred reset after a resize, the wait while the
// device is lost and the bounded retries of Reset (played through the device's reset calls).
#include "RenderViewFixture.h"

#include "platform/Window.h"
#include "render/RenderTexture.h"

#include <deque>
#include <string>
#include <vector>

namespace {

typedef D3D::Device Device;

// One shared log of every step, from the hooks and from the views' interfaces.
std::vector<std::string> steps;

class LoggingInterface : public D3D::Device::SwapChain::Interface
{
public:
    explicit LoggingInterface(const char* nameArgument) : name(nameArgument) {}
    void onDeviceLost() override { steps.push_back(name + " onDeviceLost"); }
    void onDeviceRestored() override { steps.push_back(name + " onDeviceRestored"); }
    void whileDeviceLost() override { steps.push_back(name + " whileDeviceLost"); }
    void afterReset() override { steps.push_back(name + " afterReset"); }

    std::string name;
};

// What a hook sees of the device when it runs.
struct Probe
{
    RenderTexture* texture;
    Device::SwapChain* view;
};

struct HookRecord
{
    const char* name;
    Probe* probe;
};

// Logs "name texture=T view=V scene=S": the probe texture's surface exists, the main view has a
// swap chain, a scene is open (a second BeginScene is refused).
void recordingHook(void* data)
{
    HookRecord* record = static_cast<HookRecord*>(data);
    IDirect3DDevice9* device = Device::device;
    bool inScene = false;
    if (device) {
        HRESULT begin = device->BeginScene();
        inScene = begin == D3DERR_INVALIDCALL;
        if (SUCCEEDED(begin))
            device->EndScene();
    }
    std::string line = record->name;
    line += record->probe->texture->targetSurface ? " texture=1" : " texture=0";
    line += record->probe->view->getSwapChain() ? " view=1" : " view=0";
    line += inScene ? " scene=1" : " scene=0";
    steps.push_back(line);
}

// Scripted device calls: answers are taken from the front; an empty script (or D3D_OK for Reset)
// calls the real device.
struct Script
{
    std::deque<HRESULT> levels;
    std::deque<HRESULT> resets;
    std::vector<D3DPRESENT_PARAMETERS> resetParameters;
    std::vector<DWORD> pauses;
    int levelCalls = 0;
};
Script script;

HRESULT scriptedLevel(IDirect3DDevice9* device)
{
    ++script.levelCalls;
    if (script.levels.empty())
        return device->TestCooperativeLevel();
    HRESULT answer = script.levels.front();
    script.levels.pop_front();
    return answer;
}

HRESULT scriptedReset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters)
{
    script.resetParameters.push_back(*parameters);
    steps.push_back("Reset");
    HRESULT answer = D3D_OK;
    if (!script.resets.empty()) {
        answer = script.resets.front();
        script.resets.pop_front();
    }
    return answer == D3D_OK ? device->Reset(parameters) : answer;
}

void scriptedSleep(DWORD milliseconds)
{
    script.pauses.push_back(milliseconds);
}

class DeviceReset : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        steps.clear();
        script = Script();
        savedCalls = Device::resetCalls;
        savedTries = Device::resetTries;
        Device::resetCalls = {scriptedLevel, scriptedReset, scriptedSleep};
        view->setInterface(&mainInterface);
    }

    void TearDown() override
    {
        Device::resetCalls = savedCalls;
        Device::resetTries = savedTries;
        // Leave the device working for the next test.
        if (D3D::getDevice()->released)
            D3D::getDevice()->reset(nullptr);
        RenderViewFixture::TearDown();
    }

    // The main view's stored parameters with one field changed, as Reset would refuse them.
    static D3DPRESENT_PARAMETERS badParameters()
    {
        D3DPRESENT_PARAMETERS parameters = view->presentParameters();
        parameters.BackBufferCount = 7;
        return parameters;
    }

    static int count(const std::string& step)
    {
        int n = 0;
        for (const std::string& s : steps)
            n += s == step;
        return n;
    }

    static int countPauses(DWORD milliseconds)
    {
        int n = 0;
        for (DWORD p : script.pauses)
            n += p == milliseconds;
        return n;
    }

    LoggingInterface mainInterface{"main"};
    Device::ResetCalls savedCalls;
    int savedTries;
};

SIZE clientSize(HWND window)
{
    RECT rect;
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

TEST_F(DeviceReset, DeferredResetAfterResizeReleasesAndRestoresInOrder)
{
    Device* owner = D3D::getDevice();
    RenderTexture* texture = RenderTexture::acquire(-1, 64, nullptr, 64, D3DFMT_A8R8G8B8, false, true);
    ASSERT_NE(nullptr, texture);
    Probe probe = {texture, view};

    // A second window's view, which must get a new additional swap chain.
    HWND secondWindow = CreateWindowExW(0, L"STATIC", L"second", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, secondWindow);
    WinShell::Window secondWrapper = WinShell::Window::fromHandle(secondWindow);
    LoggingInterface secondInterface("second");
    Device::SwapChainNode* second = owner->addSwapChain(secondWrapper, &secondInterface, 0);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, second->element->getSwapChain());
    steps.clear();

    static const char* const names[Device::resetPointCount] = {
        "releaseShadowMaps",  "releaseEnvironmentMaps",  "releaseProjectionSharedBlocks",
        "releaseProjectionBlocks", "releaseTerrain",     "releaseWater",
        "restoreProjectionSharedBlocks", "restoreProjectionBlocks", "restoreTerrain",
        "restoreEnvironmentMaps", "restoreWater",        "restoreShadowMaps",
        "renderEnvironmentMaps"};
    HookRecord records[Device::resetPointCount];
    for (int i = 0; i < Device::resetPointCount; ++i) {
        records[i] = {names[i], &probe};
        ASSERT_TRUE(owner->addResetHook(Device::ResetPoint(i), recordingHook, &records[i]));
    }

    // The window grows; the deferred reset takes the new client size.
    SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    SIZE client = clientSize(window);
    const float eyeX = view->camera.position.x;
    EXPECT_TRUE(owner->reset(nullptr));

    for (int i = 0; i < Device::resetPointCount; ++i)
        owner->removeResetHook(Device::ResetPoint(i), recordingHook, &records[i]);

    const std::vector<std::string> expected = {
        // Shadow maps before the render textures, environment maps after them; views last.
        "releaseShadowMaps texture=1 view=1 scene=0",
        "releaseEnvironmentMaps texture=0 view=1 scene=0",
        "releaseProjectionSharedBlocks texture=0 view=1 scene=0",
        "releaseProjectionBlocks texture=0 view=1 scene=0",
        "releaseTerrain texture=0 view=1 scene=0",
        "releaseWater texture=0 view=1 scene=0",
        "main onDeviceLost",
        "second onDeviceLost",
        // The wait, then one attempt.
        "main whileDeviceLost",
        "main whileDeviceLost",
        "Reset",
        "restoreProjectionSharedBlocks texture=0 view=0 scene=0",
        "restoreProjectionBlocks texture=0 view=0 scene=0",
        "restoreTerrain texture=0 view=0 scene=0",
        "restoreEnvironmentMaps texture=0 view=0 scene=1",
        // The views take their swap chains (a new additional one releases the view first).
        "main onDeviceRestored",
        "second onDeviceLost",
        "second onDeviceRestored",
        "restoreWater texture=0 view=1 scene=0",
        // Render textures are back before the shadow maps.
        "restoreShadowMaps texture=1 view=1 scene=0",
        "renderEnvironmentMaps texture=1 view=1 scene=1",
        "main afterReset",
        "second afterReset",
    };
    EXPECT_EQ(expected, steps);
    EXPECT_EQ(0, owner->released);

    // Fresh swap chains: the implicit one for the main view, an additional one for the other.
    EXPECT_TRUE(view->ownsImplicit());
    EXPECT_NE(nullptr, view->getSwapChain());
    EXPECT_FALSE(second->element->ownsImplicit());
    EXPECT_NE(nullptr, second->element->getSwapChain());
    EXPECT_EQ(view, Device::currentView);
    EXPECT_FLOAT_EQ(eyeX + 0.001f, view->camera.position.x);

    // The back buffer has the new client size and the window's client area fits it.
    const D3DPRESENT_PARAMETERS& stored = view->presentParameters();
    EXPECT_EQ(UINT(client.cx), stored.BackBufferWidth);
    EXPECT_EQ(UINT(client.cy), stored.BackBufferHeight);
    SIZE after = clientSize(window);
    EXPECT_EQ(LONG(stored.BackBufferWidth), after.cx);
    EXPECT_EQ(LONG(stored.BackBufferHeight), after.cy);

    // The view draws correctly after the reset, at the new size.
    lookAlongZ(view);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    drawQuad(-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0xFFFF0000u);
    device->EndScene();
    surface2d<Color24> image;
    ASSERT_TRUE(view->captureImage(image, -1, -1, false));
    EXPECT_EQ(client.cx, image.width);
    EXPECT_EQ(client.cy, image.height);
    EXPECT_EQ(0xFF0000u, capturedPixel(view, client.cx / 4, client.cy / 2));
    EXPECT_EQ(0x0000FFu, capturedPixel(view, client.cx * 3 / 4, client.cy / 2));
    view->present();

    // Render textures are usable again.
    EXPECT_NE(nullptr, texture->targetSurface);
    EXPECT_NE(nullptr, texture->depthSurface);
    RenderTexture::remove(texture, nullptr);
    owner->removeSwapChain(second);
    DestroyWindow(secondWindow);
}

TEST_F(DeviceReset, HooksOfOnePointRunInTheirOrderAndRemovedOnesNot)
{
    Device* owner = D3D::getDevice();
    RenderTexture* texture = RenderTexture::acquire(-1, 16, nullptr, 16, D3DFMT_A8R8G8B8, false, false);
    ASSERT_NE(nullptr, texture);
    Probe probe = {texture, view};
    HookRecord first = {"first", &probe}, removed = {"removed", &probe}, last = {"last", &probe};
    ASSERT_TRUE(owner->addResetHook(Device::releaseTerrain, recordingHook, &first));
    ASSERT_TRUE(owner->addResetHook(Device::releaseTerrain, recordingHook, &removed));
    ASSERT_TRUE(owner->addResetHook(Device::releaseTerrain, recordingHook, &last));
    owner->removeResetHook(Device::releaseTerrain, recordingHook, &removed);
    EXPECT_FALSE(owner->addResetHook(Device::resetPointCount, recordingHook, &first));
    EXPECT_FALSE(owner->addResetHook(Device::releaseTerrain, nullptr, &first));

    EXPECT_TRUE(owner->reset(nullptr));
    owner->removeResetHook(Device::releaseTerrain, recordingHook, &first);
    owner->removeResetHook(Device::releaseTerrain, recordingHook, &last);
    RenderTexture::remove(texture, nullptr);

    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(0u, steps[0].find("first "));
    EXPECT_EQ(0u, steps[1].find("last "));
    EXPECT_EQ(0, count("removed texture=0 view=1 scene=0"));
}

TEST_F(DeviceReset, FailingResetStopsAfterTheLimitWithPausesAndStaysReleased)
{
    Device* owner = D3D::getDevice();
    Device::resetTries = 6;
    for (int i = 0; i < 10; ++i)
        script.resets.push_back(D3DERR_INVALIDCALL);
    const D3DPRESENT_PARAMETERS bad = badParameters();
    const D3DPRESENT_PARAMETERS stored = view->presentParameters();

    EXPECT_FALSE(owner->reset(&bad));

    ASSERT_EQ(6u, script.resetParameters.size());
    // The given parameters until the third refusal, then the stored ones of the last creation.
    for (size_t i = 0; i < script.resetParameters.size(); ++i)
        EXPECT_EQ(i < 3 ? 7u : stored.BackBufferCount, script.resetParameters[i].BackBufferCount) << "attempt " << i;
    // The first two refusals pause; the stored parameters are tried at once.
    EXPECT_EQ(2, countPauses(50));
    // Nothing was restored: the device stays released without swap chains.
    EXPECT_EQ(1, owner->released);
    EXPECT_EQ(nullptr, view->getSwapChain());
    EXPECT_EQ(0, count("main onDeviceRestored"));
    EXPECT_EQ(0, count("main afterReset"));
    EXPECT_EQ(1, count("main onDeviceLost"));

    // The next reset starts at the wait: nothing is released twice, and it restores.
    steps.clear();
    EXPECT_TRUE(owner->reset(nullptr));
    EXPECT_EQ(0, count("main onDeviceLost"));
    EXPECT_EQ(1, count("main onDeviceRestored"));
    EXPECT_EQ(1, count("main afterReset"));
    EXPECT_EQ(0, owner->released);
    EXPECT_NE(nullptr, view->getSwapChain());
}

TEST_F(DeviceReset, ResetAnswersDecideBetweenRetryAndGivingUp)
{
    struct Case
    {
        const char* name;
        std::vector<HRESULT> answers;
        bool restored;
        int attempts;
        int pauses50;
        int pauses80;
    };
    // One pause of 80 ms always belongs to the wait before the first attempt.
    const Case cases[] = {
        {"driver internal error", {D3DERR_DRIVERINTERNALERROR}, false, 1, 0, 1},
        {"out of video memory", {D3DERR_OUTOFVIDEOMEMORY}, false, 1, 0, 1},
        {"lost twice, then reset", {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK}, true, 3, 0, 3},
        {"other failure, then reset", {E_FAIL, D3D_OK}, true, 2, 1, 1},
        {"invalid call once, then reset", {D3DERR_INVALIDCALL, D3D_OK}, true, 2, 1, 1},
        {"invalid call three times, then reset with the stored parameters at once",
         {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3D_OK}, true, 4, 2, 1},
    };
    Device* owner = D3D::getDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (owner->released) {
            Device::resetCalls = savedCalls;
            ASSERT_TRUE(owner->reset(nullptr));
            Device::resetCalls = {scriptedLevel, scriptedReset, scriptedSleep};
        }
        steps.clear();
        script = Script();
        script.resets.assign(c.answers.begin(), c.answers.end());

        EXPECT_EQ(c.restored, owner->reset(nullptr));
        EXPECT_EQ(c.attempts, count("Reset"));
        EXPECT_EQ(c.pauses50, countPauses(50));
        EXPECT_EQ(c.pauses80, countPauses(80));
        EXPECT_EQ(c.restored ? 0 : 1, owner->released);
        EXPECT_EQ(c.restored ? 1 : 0, count("main afterReset"));
        // Each attempt is preceded by whileDeviceLost, besides the one of the wait.
        EXPECT_EQ(c.attempts + 1, count("main whileDeviceLost"));
    }
}

TEST_F(DeviceReset, LostDeviceWaitsWithWhileDeviceLostEvery80Milliseconds)
{
    Device* owner = D3D::getDevice();
    for (int i = 0; i < 5; ++i)
        script.levels.push_back(D3DERR_DEVICELOST);
    script.levels.push_back(D3DERR_DEVICENOTRESET);

    EXPECT_TRUE(owner->reset(nullptr));

    // Six rounds of the wait (five lost answers and the one that ends it), one attempt.
    EXPECT_EQ(6, countPauses(80));
    EXPECT_EQ(7, count("main whileDeviceLost"));
    // Nothing but the wait ran until Reset was attempted.
    ASSERT_GE(steps.size(), 8u);
    EXPECT_EQ("main onDeviceLost", steps[0]);
    for (size_t i = 1; i <= 7; ++i)
        EXPECT_EQ("main whileDeviceLost", steps[i]) << i;
    EXPECT_EQ("Reset", steps[8]);
    EXPECT_EQ("main afterReset", steps.back());
}

TEST_F(DeviceReset, DriverErrorWhileWaitingEndsWithoutResetAndTheNextResetRecovers)
{
    Device* owner = D3D::getDevice();
    script.levels = {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR};

    EXPECT_FALSE(owner->reset(nullptr));
    EXPECT_EQ(0, count("Reset"));
    EXPECT_EQ(1, owner->released);
    EXPECT_EQ(nullptr, view->getSwapChain());

    steps.clear();
    EXPECT_TRUE(owner->reset(nullptr));
    EXPECT_EQ(0, count("main onDeviceLost"));
    EXPECT_EQ(1, count("Reset"));
    EXPECT_NE(nullptr, view->getSwapChain());
}

TEST_F(DeviceReset, DeviceNotUsableAfterResetStaysReleased)
{
    Device* owner = D3D::getDevice();
    // The wait ends at once; after a successful Reset the device still answers lost.
    script.levels = {D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST};

    EXPECT_FALSE(owner->reset(nullptr));
    EXPECT_EQ(1, count("Reset"));
    EXPECT_EQ(1, owner->released);
    EXPECT_EQ(0, count("main onDeviceRestored"));
    EXPECT_EQ(0, count("main afterReset"));
}

TEST_F(DeviceReset, ResetIfNeededResetsOnlyADeviceReadyToBeReset)
{
    Device* owner = D3D::getDevice();
    struct Case {
        HRESULT level;
        int resets;
    };
    const Case cases[] = {{D3D_OK, 0}, {D3DERR_DEVICELOST, 0}, {D3DERR_DRIVERINTERNALERROR, 0},
                          {D3DERR_DEVICENOTRESET, 1}};
    for (const Case& c : cases) {
        steps.clear();
        script = Script();
        // The first answer decides; the reset's own wait then finds the device ready.
        script.levels = {c.level, D3DERR_DEVICENOTRESET};
        EXPECT_EQ(owner->resetIfNeeded(), c.resets == 1) << std::hex << c.level;
        EXPECT_EQ(count("Reset"), c.resets) << std::hex << c.level;
        EXPECT_EQ(owner->released, 0) << std::hex << c.level;
    }
}
