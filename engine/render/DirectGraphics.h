// Direct3D start-up and shut-down: the process-wide Direct3D object, the capabilities of
// adapter 0, the float render-target check, the screen modes and the one device.
#pragma once

#include "render/Device.h"
#include "render/ScreenResolution.h"

#include <d3d9.h>

class DirectGraphics
{
public:
    // Shows a message box; MessageBoxW unless a test replaced it.
    typedef int (*MessageBoxFunction)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

    DirectGraphics();
    ~DirectGraphics();
    DirectGraphics(const DirectGraphics&) = delete;
    DirectGraphics& operator=(const DirectGraphics&) = delete;

    // The process-wide object.
    static DirectGraphics& instance();

    // Starts Direct3D 9 on adapter 0 (HAL); true at once when it runs already. False, after the
    // missing-DirectX message, when D3DX, d3d9.dll or the capabilities are unusable; false
    // without a message when the system folder cannot be read.
    bool init();
    // Releases Direct3D (after the device's releaseAll), empties the screen modes and the
    // monitor list and deletes the language store.
    void shutdown();

    // The message boxes of the start-up go through it.
    static MessageBoxFunction messageBox;
    // Tries of GetDeviceCaps and the pause between them in milliseconds (500 and 300).
    static int capsTries;
    static int capsRetryDelay;

    // The missing-DirectX message: no owner, OK only.
    static void showMissingDirectX();
    // The device-error message over the window.
    static void showDeviceError(HWND window);

    IDirect3D9* direct3D;
    D3DCAPS9 caps;
    int floatTargets;
    ScreenResolution screenModes;
    D3D::Device device;
};
