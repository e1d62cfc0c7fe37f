// Presentation parameters of a window and the choice of back-buffer and depth formats.
#include "render/Device.h"

#include "core/CrashTrace.h"
#include "render/DirectGraphics.h"

#include <cstring>

// Builds the parameters with which the device is created or reset. The size comes from the nearest
// screen mode in full screen, the formats from what the adapter accepts. The format choice also
// writes to presentSettings, which the depth choice then reads, so the two must run in that order.
// Without a Direct3D object the back buffer keeps its stored format and the depth format is
// D3DFMT_UNKNOWN.
TRACE_FILE(L"render/DevicePresent.cpp");

namespace D3D {

namespace {

bool checkType(IDirect3D9* direct3D, D3DFORMAT adapter, D3DFORMAT backBuffer)
{
    // The final FALSE asks about full-screen use, so the answer does not apply to a window.
    return SUCCEEDED(direct3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapter, backBuffer, FALSE));
}

} // namespace

D3DPRESENT_PARAMETERS Device::makePresentParameters(HWND window, bool fullScreen)
{
    TRACE_HERE();
    D3DPRESENT_PARAMETERS parameters;
    // Zero matters for the fields not set below: in a window, a back-buffer width and height of 0
    // make Direct3D use the window's client area.
    std::memset(&parameters, 0, sizeof(parameters));
    if (fullScreen) {
        RECT client = {0, 0, 0, 0};
        if (window)
            GetClientRect(window, &client);
        intvec2d mode = DirectGraphics::instance().screenModes.nearest(
            intvec2d(client.right - client.left, client.bottom - client.top));
        parameters.BackBufferWidth = static_cast<UINT>(mode.x);
        parameters.BackBufferHeight = static_cast<UINT>(mode.y);
    }
    // Must come before chooseDepthFormat, which tests its candidates against the adapter and
    // back-buffer formats stored by this call.
    parameters.BackBufferFormat = chooseBackBufferFormat(fullScreen);
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = presentSettings.multiSampleType;
    parameters.MultiSampleQuality = presentSettings.multiSampleQuality;
    // Multisampling works only with the discard effect. The back buffer's contents are undefined
    // after a Present, so each frame has to be drawn in full.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = fullScreen ? FALSE : TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = chooseDepthFormat();
    // Depth and stencil contents may be lost at Present too, so a frame cannot build on the depth
    // of the one before.
    parameters.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    parameters.FullScreen_RefreshRateInHz = 0;
    // Immediate presentation is used only in full screen with vsync off; a window gets the default
    // interval whatever the setting.
    parameters.PresentationInterval =
        (presentSettings.vsync || !fullScreen) ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

D3DFORMAT Device::chooseBackBufferFormat(bool fullScreen)
{
    IDirect3D9* direct3D = DirectGraphics::instance().direct3D;
    if (!direct3D)
        return presentSettings.backBufferFormat;
    // A window shares the desktop's format, so the choice follows the current display mode and
    // updates use32BitColour with it. A desktop in another format leaves the stored settings as
    // they are.
    if (!fullScreen) {
        D3DDISPLAYMODE mode;
        if (FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
            return presentSettings.backBufferFormat;
        if (mode.Format == D3DFMT_X8R8G8B8) {
            presentSettings.backBufferFormat = D3DFMT_A8R8G8B8;
            presentSettings.adapterFormat = D3DFMT_X8R8G8B8;
            presentSettings.use32BitColour = 1;
        } else if (mode.Format == D3DFMT_R5G6B5) {
            presentSettings.backBufferFormat = D3DFMT_R5G6B5;
            presentSettings.adapterFormat = D3DFMT_R5G6B5;
            presentSettings.use32BitColour = 0;
        }
        return presentSettings.backBufferFormat;
    }
    if (presentSettings.use32BitColour) {
        // A back buffer with alpha is preferred. The adapter format stays X8R8G8B8, as display
        // modes carry no alpha channel.
        if (checkType(direct3D, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)) {
            presentSettings.backBufferFormat = D3DFMT_A8R8G8B8;
            presentSettings.adapterFormat = D3DFMT_X8R8G8B8;
        } else if (checkType(direct3D, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)) {
            presentSettings.backBufferFormat = D3DFMT_X8R8G8B8;
            presentSettings.adapterFormat = D3DFMT_X8R8G8B8;
        }
    }
    // A known format ends the search, whether it was just chosen or stored earlier. The 16-bit
    // formats below are tried only when nothing is stored yet.
    if (presentSettings.backBufferFormat != D3DFMT_UNKNOWN)
        return presentSettings.backBufferFormat;
    if (checkType(direct3D, D3DFMT_R5G6B5, D3DFMT_R5G6B5)) {
        presentSettings.backBufferFormat = D3DFMT_R5G6B5;
        presentSettings.adapterFormat = D3DFMT_R5G6B5;
    } else if (checkType(direct3D, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5)) {
        presentSettings.backBufferFormat = D3DFMT_A1R5G5B5;
        presentSettings.adapterFormat = D3DFMT_X1R5G5B5;
    } else if (checkType(direct3D, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5)) {
        presentSettings.backBufferFormat = D3DFMT_X1R5G5B5;
        presentSettings.adapterFormat = D3DFMT_X1R5G5B5;
    }
    return presentSettings.backBufferFormat;
}

D3DFORMAT Device::chooseDepthFormat()
{
    IDirect3D9* direct3D = DirectGraphics::instance().direct3D;
    if (!direct3D)
        return D3DFMT_UNKNOWN;
    // Both lists begin with the formats that have stencil bits. They differ in the fallback:
    // 32-bit colour tries D32 third and D16 last, 16-bit colour the other way round. The loop
    // below counts five entries, so a change of length must be made there too.
    static const D3DFORMAT candidates32[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
    static const D3DFORMAT candidates16[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    const D3DFORMAT* candidates = presentSettings.use32BitColour ? candidates32 : candidates16;
    for (int i = 0; i < 5; ++i) {
        if (FAILED(direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, presentSettings.adapterFormat,
                                               D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, candidates[i])))
            continue;
        // A depth format the adapter supports may still not work with the chosen back buffer, so
        // both tests must pass.
        if (FAILED(direct3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, presentSettings.adapterFormat,
                                                    presentSettings.backBufferFormat, candidates[i])))
            continue;
        return candidates[i];
    }
    return D3DFMT_UNKNOWN;
}

} // namespace D3D
