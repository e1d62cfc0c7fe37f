// Test tool: the device's test window.
#include "DeviceWindow.h"

#include "platform/Window.h"
#include "render/DirectGraphics.h"

// The wrapper is assigned only after the window exists and DirectGraphics has started, so a caller
// passes it in as null: closeDeviceWindow deletes it even after an early false.
bool openDeviceWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height,
                      D3D::Device::SwapChain::Interface* face, int features, HWND& window,
                      WinShell::Window*& wrapper)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // Opening again under the same class name fails here, and CreateWindowExW then uses the class
    // already registered.
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, className, title, style, 0, 0, width, height, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
    if (!window || !DirectGraphics::instance().init())
        return false;
    wrapper = new WinShell::Window(WinShell::Window::fromHandle(window));
    return D3D::getDevice()->create(*wrapper, face, features, false);
}

void closeDeviceWindow(HWND& window, WinShell::Window*& wrapper)
{
    // The device's resources go first, while the window they were created for still exists.
    if (D3D::getDevice()->isCreated())
        D3D::getDevice()->releaseAll();
    delete wrapper;
    wrapper = nullptr;
    if (window)
        DestroyWindow(window);
    window = nullptr;
}
