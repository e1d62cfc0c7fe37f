// Test tool: a real Direct3D device for the texture tests.
#include "TextureTestDevice.h"

#include "render/Device.h"
#include "render/RenderTexture.h"
#include "render/TextureData.h"

#include <d3dx9tex.h>

#include <string.h>

// Gives a suite of texture tests one Direct3D 9 device on a window that is never shown, and a
// temporary folder for picture files. The suite's set-up creates them and installs the device in
// the engine; its tear-down undoes this in turn. If any part of the device set-up fails, device
// stays null and SetUp skips each test. Between tests TearDown empties the engine's texture list,
// so the tests share the device but no textures.
IDirect3DDevice9* TextureTestDevice::device = nullptr;
std::wstring TextureTestDevice::folder;
HWND TextureTestDevice::window = nullptr;

namespace {

IDirect3D9* direct3D = nullptr;

// The path must end in a backslash, because the pattern and the file names are appended directly.
// Subfolders are not entered, and RemoveDirectoryW fails if one is left.
void removeFolder(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already filled in the first entry, so it is handled before the next
        // is asked for.
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((path + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

void TextureTestDevice::SetUpTestSuite()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process number keeps test programs running at the same time out of each other's folder.
    folder = std::wstring(temp) + L"quorvel-textures-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);

    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelTextureTestWindow";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, windowClass.lpszClassName, L"Texture tests", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!window || !direct3D)
        return;
    D3DPRESENT_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.hDeviceWindow = window;
    if (FAILED(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &parameters,
                                      &device)))
        device = nullptr;
    if (!device)
        return;
    // The engine holds the device in two places; the tear-down must clear both.
    D3D::getDevice()->d3dDevice = device;
    D3D::Device::device = device;
    TextureData::createDefaultTexture();
}

void TextureTestDevice::TearDownTestSuite()
{
    if (device) {
        // Textures hold references to the device, so they go before its own reference is released.
        RenderTexture::destroyAll();
        TextureData::releaseAll();
        D3D::getDevice()->d3dDevice = nullptr;
        D3D::Device::device = nullptr;
        device->Release();
        device = nullptr;
    }
    if (direct3D)
        direct3D->Release();
    direct3D = nullptr;
    if (window)
        DestroyWindow(window);
    window = nullptr;
    removeFolder(folder);
}

void TextureTestDevice::SetUp()
{
    if (!device)
        GTEST_SKIP() << "no Direct3D device (Wine needs a display)";
}

void TextureTestDevice::TearDown()
{
    // Whatever a test left behind must not leak into the next one.
    RenderTexture::destroyAll();
    // The lock is held for the whole loop. The head is read afresh each turn, as destroy is relied
    // on to take the record off the list.
    TextureData::Lock lock;
    while (TextureData::getList().getHead())
        TextureData::destroy(TextureData::getList().getHead()->element);
}

int TextureTestDevice::recordCount()
{
    TextureData::Lock lock;
    return *TextureData::getList().getCountRef();
}

bool TextureTestDevice::writePicture(const std::wstring& path, int format, int width, int height,
                                     const std::vector<uint32_t>& pixels)
{
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                     nullptr)))
        return false;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        // Copied row by row because the pitch may be larger than width * 4. pixels must hold width
        // * height words.
        for (int y = 0; y < height; y++)
            memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[size_t(y) * size_t(width)],
                   size_t(width) * 4);
        texture->UnlockRect(0);
    }
    HRESULT result = D3DXSaveTextureToFileW(path.c_str(), D3DXIMAGE_FILEFORMAT(format), texture, nullptr);
    texture->Release();
    return SUCCEEDED(result);
}

std::vector<uint32_t> TextureTestDevice::readPixels(IDirect3DTexture9* texture, UINT level)
{
    std::vector<uint32_t> pixels;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    // The null test comes first, as the calls after it use the texture.
    if (!texture || FAILED(texture->GetLevelDesc(level, &desc)) ||
        FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return pixels;
    // Formats other than R5G6B5 are read as four bytes a pixel. A 16-bit pixel is not expanded:
    // pure red comes back as 0x0000F800.
    const UINT bytes = desc.Format == D3DFMT_R5G6B5 ? 2 : 4;
    for (UINT y = 0; y < desc.Height; y++)
        for (UINT x = 0; x < desc.Width; x++) {
            uint32_t value = 0;
            memcpy(&value, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
            pixels.push_back(value);
        }
    texture->UnlockRect(level);
    return pixels;
}
