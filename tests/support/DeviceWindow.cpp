// Test tool: the device's test window.
#include "DeviceWindow.h"

#include "platform/Window.h"
#include "render/DirectGraphics.h"

// Opens and closes a window with the engine's device on it, and copies pixels back from a render
// target or a device context. The window and its wrapper belong to the caller through the
// reference parameters. After a failed opening they may be partly set, so closeDeviceWindow is
// needed then too, and the wrapper must start as null. Both readers return an empty list when a
// step of the copy fails.
bool openDeviceWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height,
                      D3D::Device::SwapChain::Interface* face, int features, HWND& window,
                      WinShell::Window*& wrapper)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // Registering the same name again fails, but the class from the first call remains and the
    // window can still be created.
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
    // The device goes first, while the window it was created on still exists.
    if (D3D::getDevice()->isCreated())
        D3D::getDevice()->releaseAll();
    delete wrapper;
    wrapper = nullptr;
    if (window)
        DestroyWindow(window);
    window = nullptr;
}

std::vector<uint32_t> readRenderTarget(IDirect3DDevice9* device)
{
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, which the Release at the end gives back.
    if (FAILED(device->GetRenderTarget(0, &target)))
        return pixels;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system memory surface of the same size and format; the copy can
    // be locked where the target often cannot.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are found by Pitch, which may be larger than the width times 4 bytes. The
                // pixels are read as 32-bit words, so the target must have a 32-bit format.
                const uint32_t* row =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
                pixels.insert(pixels.end(), row, row + desc.Width);
            }
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    target->Release();
    return pixels;
}

std::vector<uint32_t> readDcArea(HDC source, int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the first word is the top left pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    if (dib && memory && bits) {
        HGDIOBJ previous = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY)) {
            // GDI may batch the copy, so it is flushed before the bits are read directly.
            GdiFlush();
            const uint32_t* words = static_cast<const uint32_t*>(bits);
            pixels.assign(words, words + size_t(width) * height);
            // GDI gives the top byte no meaning, so it is cleared and pixels compare as plain
            // 0xRRGGBB values.
            for (uint32_t& p : pixels)
                p &= 0xFFFFFFu;
        }
        // A bitmap cannot be deleted while it is selected into a context, so the previous one goes
        // back first.
        SelectObject(memory, previous);
    }
    if (memory)
        DeleteDC(memory);
    if (dib)
        DeleteObject(dib);
    return pixels;
}
