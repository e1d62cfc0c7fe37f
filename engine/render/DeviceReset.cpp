// Device loss and reset: release every default-pool object in a fixed order, wait while the
// device is lost, Reset with bounded retries, restore in a fixed order. Main thread only.
#include "render/Device.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/UIFont.h"

#include <mmsystem.h>

#include <new>

// Brings the device back after it is lost or its parameters change. reset releases the
// default-pool objects, waits until the device is no longer lost, calls Reset until it succeeds or
// the tries run out, and then restores everything. Subsystems take part through hooks registered
// per ResetPoint, which run between the built-in steps. The released flag links the calls: after a
// failed reset it stays set, so the next call skips the release and goes on from the wait.
TRACE_FILE(L"render/DeviceReset.cpp");

namespace D3D {

namespace {

HRESULT testCooperativeLevelCall(IDirect3DDevice9* device)
{
    return device->TestCooperativeLevel();
}

HRESULT resetCall(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters)
{
    return device->Reset(parameters);
}

void sleepCall(DWORD milliseconds)
{
    Sleep(milliseconds);
}

// Pause of the wait while the device is lost.
const DWORD kLostPause = 80;
// Answers of INVALIDCALL retried with the same parameters before the stored ones are used.
const int kInvalidCallsBeforeFallback = 2;

// timeGetTime when the last wait began.
DWORD waitStartTime = 0;

// Lets the view's interface act while the reset blocks the main thread; called once per pause and
// once per Reset attempt.
void tellWhileLost(Device::SwapChain* view)
{
    if (view && view->getInterface())
        view->getInterface()->whileDeviceLost();
}

// Gives the window the client area of the back buffer.
void fitWindowToBackBuffer(HWND window, const D3DPRESENT_PARAMETERS& parameters)
{
    if (!window)
        return;
    RECT rect = {0, 0, static_cast<LONG>(parameters.BackBufferWidth), static_cast<LONG>(parameters.BackBufferHeight)};
    // Grows the client rectangle by the frame of the window's style, with no menu. The left and
    // top edges may turn negative, so the outer size is the difference: a left edge of -8 and a
    // right edge of 808 give 816 for a client width of 800.
    AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE);
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_SHOWWINDOW);
}

} // namespace

// The reset path makes these three calls through the table, so replacing an entry changes them for
// resetIfNeeded and reset alike.
Device::ResetCalls Device::resetCalls = {testCooperativeLevelCall, resetCall, sleepCall};
// A Reset that keeps failing for another reason pauses 50 ms per try, so 100 tries give up after
// about 5 seconds of pauses.
int Device::resetTries = 100;
int Device::resetRetryDelay = 50;

bool Device::addResetHook(ResetPoint point, ResetHook hook, void* data)
{
    if (point < 0 || point >= resetPointCount || !hook)
        return false;
    // The list holds the entry once append succeeds; until then it belongs to this function, which
    // deletes it on failure.
    ResetHookEntry* entry = new (std::nothrow) ResetHookEntry{hook, data};
    if (!entry)
        return false;
    if (!resetHooks[point].append(entry)) {
        delete entry;
        return false;
    }
    return true;
}

void Device::removeResetHook(ResetPoint point, ResetHook hook, void* data)
{
    if (point < 0 || point >= resetPointCount)
        return;
    for (SCList<ResetHookEntry>::Node* node = resetHooks[point].getHead(); node; node = node->next) {
        // Hook and data must both match, so one function can be registered for several objects.
        // Only the first match goes.
        if (node->element->hook == hook && node->element->data == data) {
            node->remove(true);
            return;
        }
    }
}

void Device::runResetHooks(ResetPoint point)
{
    // A hook may remove itself while it runs.
    SCList<ResetHookEntry>::Node* node = resetHooks[point].getHead();
    while (node) {
        SCList<ResetHookEntry>::Node* next = node->next;
        node->element->hook(node->element->data);
        node = next;
    }
}

// Reset fails with D3DERR_INVALIDCALL while any default-pool resource is alive, so whatever owns
// one must let go of it in here, directly or through a hook.
void Device::releaseForReset()
{
    TRACE_HERE();
    runResetHooks(releaseShadowMaps);
    for (RenderTexture::List::Node* node = RenderTexture::getList().getHead(); node; node = node->next)
        node->element->releaseDevice();
    runResetHooks(releaseEnvironmentMaps);
    UserInterface::UIFont::releaseDeviceObjects();
    d3dDevice->LightEnable(0, FALSE);
    runResetHooks(releaseProjectionSharedBlocks);
    runResetHooks(releaseProjectionBlocks);
    runResetHooks(releaseTerrain);
    runResetHooks(releaseWater);
    for (SwapChainNode* node = swapChains.getHead(); node; node = node->next)
        node->element->releaseDevice();
    // Set last, so that reset does not release a second time when an earlier attempt has failed.
    released = 1;
}

void Device::restoreAfterReset(DWORD waitStart)
{
    TRACE_HERE();
    // The unsigned difference stays right when timeGetTime wraps: from 0xffffff00 to 0x100 is
    // 0x200, or 0.512 seconds.
    if (DebugLog::isOpen())
        DebugLog::writeElapsed(static_cast<int32_t>(timeGetTime() - waitStart) / 1000.0, L"");
    // Helpers outside the class reach the device through this static pointer, so it is set before
    // the first restore hook runs.
    device = d3dDevice;

    runResetHooks(restoreProjectionSharedBlocks);
    runResetHooks(restoreProjectionBlocks);
    runResetHooks(restoreTerrain);
    // The scene is opened only when a hook is registered, as these hooks run between BeginScene
    // and EndScene.
    if (resetHooks[restoreEnvironmentMaps].getHead()) {
        d3dDevice->BeginScene();
        runResetHooks(restoreEnvironmentMaps);
        d3dDevice->EndScene();
    }

    SwapChain* first = getMainSwapChain();
    for (SwapChainNode* node = swapChains.getHead(); node; node = node->next) {
        // The main view takes the device's implicit swap chain, which Reset has already rebuilt;
        // the other views need additional chains created.
        if (node->element == first)
            node->element->takeImplicit(d3dDevice);
        else
            node->element->createAdditional(d3dDevice);
    }
    if (first)
        first->makeCurrent();

    runResetHooks(restoreWater);
    for (RenderTexture::List::Node* node = RenderTexture::getList().getHead(); node; node = node->next)
        node->element->create();
    UserInterface::UIFont::restoreDeviceObjects();
    runResetHooks(restoreShadowMaps);
    setDefaultStates();
    // A moved eye makes every camera-dependent cache rebuild.
    if (currentView)
        currentView->camera.position.x += 0.001f;
    // Runs after textures, shadow maps and default states are back, unlike restoreEnvironmentMaps,
    // which comes before the swap chains.
    if (resetHooks[renderEnvironmentMaps].getHead()) {
        d3dDevice->BeginScene();
        runResetHooks(renderEnvironmentMaps);
        d3dDevice->EndScene();
    }
    for (SwapChainNode* node = swapChains.getHead(); node; node = node->next) {
        if (node->element->getInterface())
            node->element->getInterface()->afterReset();
    }
    // Cleared only after the views have heard afterReset, so released still reads 1 during those
    // callbacks.
    released = 0;
}

bool Device::resetIfNeeded()
{
    // D3DERR_DEVICELOST also gives false: the device cannot be reset yet, and the caller is not
    // held up in the wait of reset.
    if (!d3dDevice || resetCalls.testCooperativeLevel(d3dDevice) != D3DERR_DEVICENOTRESET)
        return false;
    return reset(nullptr);
}

bool Device::reset(const D3DPRESENT_PARAMETERS* parameters)
{
    TRACE_HERE();
    if (!d3dDevice)
        return false;
    SwapChain* first = getMainSwapChain();
    if (!released)
        releaseForReset();

    waitStartTime = timeGetTime();
    HRESULT level;
    // Pauses at least once even when the device is already usable, and has no limit while the
    // device stays lost.
    do {
        resetCalls.sleep(kLostPause);
        tellWhileLost(first);
        level = resetCalls.testCooperativeLevel(d3dDevice);
    } while (level == D3DERR_DEVICELOST);
    if (level == D3DERR_DRIVERINTERNALERROR)
        return false;

    // Chosen after the wait, so that new parameters follow the desktop mode as it is now and not
    // as it was before the loss.
    D3DPRESENT_PARAMETERS tried;
    if (parameters)
        tried = *parameters;
    else if (first)
        tried = makePresentParameters(first->presentParameters().hDeviceWindow, false);
    else
        return false;

    bool done = false;
    int invalidCalls = 0;
    for (int attempt = 0; attempt < resetTries && !done; ++attempt) {
        tellWhileLost(first);
        HRESULT result = resetCalls.reset(d3dDevice, &tried);
        if (result == D3D_OK) {
            done = true;
        } else if (result == D3DERR_DEVICELOST) {
            resetCalls.sleep(kLostPause);
        } else if (result == D3DERR_DRIVERINTERNALERROR || result == D3DERR_OUTOFVIDEOMEMORY) {
            return false;
        } else {
            // Bad parameters after two tries: fall back to those of the last creation or reset,
            // tried at once.
            if (result == D3DERR_INVALIDCALL && ++invalidCalls > kInvalidCallsBeforeFallback && first)
                tried = first->presentParameters();
            else
                resetCalls.sleep(static_cast<DWORD>(resetRetryDelay));
        }
    }
    if (!done)
        return false;

    if (tried.Windowed)
        fitWindowToBackBuffer(tried.hDeviceWindow, tried);
    // Stores what worked, which is also what the next reset falls back to.
    if (first)
        first->setPresentParameters(tried);

    // Restored all at once or not at all: a device not yet usable stays released.
    if (resetCalls.testCooperativeLevel(d3dDevice) != D3D_OK)
        return false;
    restoreAfterReset(waitStartTime);
    return true;
}

} // namespace D3D
