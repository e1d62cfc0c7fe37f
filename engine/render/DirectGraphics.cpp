// Direct3D start-up and shut-down, and the start-up's messages.
#include "render/DirectGraphics.h"

#include "core/CrashTrace.h"
#include "core/Language.h"
#include "platform/Multimonitor.h"

#include <d3dx9.h>

#include <cstring>

// Starts Direct3D for the process and reports failures to the user. init checks D3DX and d3d9.dll,
// creates the Direct3D object, reads the capabilities, then fills the screen modes and the
// float-target flag. A non-null direct3D marks a completed start, so a second init returns at once
// and one after shutdown starts afresh. Messages use the language store when it has the text and
// built-in English otherwise.
TRACE_FILE(L"render/DirectGraphics.cpp");

namespace {

DirectGraphics graphics;

int defaultMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return MessageBoxW(owner, text, caption, type);
}

// The language text of key; the English text when there is no language store or no pack
// holds the key.
String languageText(const wchar_t* key, const wchar_t* english)
{
    Language* language = Language::instance();
    if (!language)
        return String(english);
    const String* text = language->getText(nullptr, -1, String(key), false);
    // A missing key may come back as the shared missing-text object, which is told apart by its
    // address, not its contents.
    return text && text != &Language::missingText() ? *text : String(english);
}

typedef IDirect3D9*(WINAPI* Direct3DCreate9Function)(UINT);

// Direct3D 9 is present: the system folder's d3d9.dll exports Direct3DCreate9. -1 when the
// system folder cannot be read.
int hasDirect3D9()
{
    wchar_t folder[261];
    UINT length = GetSystemDirectoryW(folder, 261);
    // A return of 261 or more means the folder did not fit; 0 means the call failed.
    if (length == 0 || length >= 261)
        return -1;
    wchar_t path[261 + 10];
    std::memcpy(path, folder, length * sizeof(wchar_t));
    // The 10 characters include the terminator, and length does not count the folder's own. A
    // folder of 19 characters is thus followed by the name at 19 to 27 and the zero at 28.
    std::memcpy(path + length, L"\\d3d9.dll", 10 * sizeof(wchar_t));
    HMODULE library = LoadLibraryW(path);
    if (!library)
        return 0;
    // The library is loaded only to look for the export and is freed again, whatever the answer.
    bool found = GetProcAddress(library, "Direct3DCreate9") != nullptr;
    FreeLibrary(library);
    return found ? 1 : 0;
}

} // namespace

DirectGraphics::MessageBoxFunction DirectGraphics::messageBox = defaultMessageBox;
int DirectGraphics::capsTries = 500;
int DirectGraphics::capsRetryDelay = 300;

DirectGraphics::DirectGraphics() : direct3D(nullptr), floatTargets(0)
{
    std::memset(&caps, 0, sizeof(caps));
}

DirectGraphics::~DirectGraphics()
{
    D3D::releaseInterface(&direct3D);
}

DirectGraphics& DirectGraphics::instance()
{
    return graphics;
}

void DirectGraphics::showMissingDirectX()
{
    String caption = languageText(L"Info", L"Info");
    String text = languageText(L"Need_Newest_DirectX",
                               L"The Kestrane Engine is based on the newest technology of DirectX 9.0c.\n\n"
                               L"Please install DirectX 9.0c or higher.");
    messageBox(nullptr, text.getText(), caption.getText(), MB_OK);
}

void DirectGraphics::showDeviceError(HWND window)
{
    String caption = languageText(L"Error", L"Error");
    String text = languageText(L"D3D_Init_Error", L"Direct3D initialization failed.\nApplication will be aborted.");
    messageBox(window, text.getText(), caption.getText(), MB_ICONWARNING);
}

bool DirectGraphics::init()
{
    TRACE_HERE();
    if (direct3D)
        return true;
    if (!D3DXCheckVersion(D3D_SDK_VERSION, D3DX_SDK_VERSION)) {
        showMissingDirectX();
        return false;
    }
    int present = hasDirect3D9();
    if (present < 0)
        return false;
    if (present == 0) {
        showMissingDirectX();
        return false;
    }
    // The object is created anew for each try, since a failed one is released. With the defaults,
    // 500 pauses of 300 ms keep the caller waiting up to 150 seconds.
    for (int attempt = 0; attempt < capsTries; ++attempt) {
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!direct3D) {
            showMissingDirectX();
            return false;
        }
        if (SUCCEEDED(direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
            break;
        D3D::releaseInterface(&direct3D);
        Sleep(static_cast<DWORD>(capsRetryDelay));
    }
    // Null here means every try failed; this relies on releaseInterface clearing the pointer in
    // the loop.
    if (!direct3D) {
        showMissingDirectX();
        return false;
    }
    screenModes.refresh(direct3D);
    // Asks for 16-bit float textures that can be drawn to and also blended into, under an X8R8G8B8
    // display mode. Failure only leaves the flag 0 and does not stop the start.
    floatTargets = SUCCEEDED(direct3D->CheckDeviceFormat(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
        D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F));
    return true;
}

void DirectGraphics::shutdown()
{
    TRACE_HERE();
    D3D::releaseInterface(&direct3D);
    screenModes.clear();
    WinShell::Multimonitor::instance().count = 0;
    Language::deleteInstance();
}
