// Item icons, system icons and thumbnails.
#include "platform/ShellIcon.h"

#include "core/Color.h"
#include "core/CrashTrace.h"
#include "core/ExceptionGuard.h"
#include "core/Image.h"
#include "core/String.h"
#include "core/Surface.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

TRACE_FILE(L"platform/ShellIcon.cpp");

namespace {

const int iconSizes[] = {256, 128, 96, 64, 48, 32};

// Keeps the icon when it is an icon whose colour bitmap is exactly size pixels wide.
bool iconHasWidth(HICON icon, int size)
{
    ICONINFO info;
    if (!GetIconInfo(icon, &info))
        return false;
    BITMAP bitmap;
    const bool read = info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap) == sizeof(bitmap);
    const bool accepted = info.fIcon && read && bitmap.bmWidth == size;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return accepted;
}

struct ExtractCall
{
    IExtractImage* extractor;
    HBITMAP* bitmap;
    HRESULT result;
};

void runExtract(void* argument)
{
    ExtractCall* call = static_cast<ExtractCall*>(argument);
    call->result = call->extractor->Extract(call->bitmap);
}

} // namespace

namespace WinShell {

HICON extractItemIcon(const ShellFolder& folder, const ItemIDList& child, int smallest, int largest)
{
    TRACE_HERE();
    IShellFolder* shell = folder.getInterface();
    LPCITEMIDLIST raw = child.getRaw();
    if (!shell || !raw)
        return nullptr;
    IExtractIconW* extractor = nullptr;
    if (FAILED(shell->GetUIObjectOf(nullptr, 1, &raw, IID_IExtractIconW, nullptr,
                                    reinterpret_cast<void**>(&extractor))) || !extractor)
        return nullptr;
    wchar_t file[MAX_PATH] = L"";
    int index = 0;
    UINT flags = 0;
    HICON accepted = nullptr;
    if (extractor->GetIconLocation(0, file, MAX_PATH, &index, &flags) == S_OK) {
        for (int size : iconSizes) {
            if (size < smallest || size > largest)
                continue;
            HICON large = nullptr;
            HICON small = nullptr;
            extractor->Extract(file, UINT(index), &large, &small, MAKELONG(size, 0));
            if (small)
                DestroyIcon(small);
            if (!large)
                continue;
            if (iconHasWidth(large, size)) {
                accepted = large;
                break;
            }
            DestroyIcon(large);
        }
    }
    extractor->Release();
    return accepted;
}

HICON extractSystemIcon(bool large, int index)
{
    TRACE_HERE();
    HICON icon = nullptr;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t name[16];
        _snwprintf(name, 16, L"%d", index);
        name[15] = 0;
        // 260 bytes of data; one more unit keeps the text terminated.
        wchar_t text[131] = L"";
        DWORD bytes = 260;
        DWORD type = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            text[bytes / sizeof(wchar_t)] = 0;
            wchar_t* comma = wcschr(text, L',');
            if (comma) {
                *comma = 0;
                index = _wtoi(comma + 1);
            } else {
                index = _wtoi(text);
            }
            ExtractIconExW(text, index, large ? &icon : nullptr, large ? nullptr : &icon, 1);
        }
        RegCloseKey(key);
    }
    if (!icon)
        ExtractIconExW(L"SHELL32.DLL", index, large ? &icon : nullptr, large ? nullptr : &icon, 1);
    return icon;
}

HRESULT extractImageGuarded(IExtractImage* extractor, HBITMAP* bitmap)
{
    TRACE_HERE();
    ExtractCall call = {extractor, bitmap, 0};
    if (!ExceptionGuard::call(runExtract, &call, nullptr, nullptr)) {
        *bitmap = nullptr;
        return 0;
    }
    return call.result;
}

bool fitThumbnail(const Image& picture, int width, int height, bool exact, surface1d<Color>& output)
{
    TRACE_HERE();
    output.freeData();
    if (!picture.data || picture.format != formatColor)
        return false;
    const intvec2d alpha = Image::getAlphaRange(picture);
    const bool lacksAlpha = alpha.x == 0 && alpha.y == 0;
    const int w = picture.width;
    const int h = picture.height;
    if (!exact || (!lacksAlpha && w == width && h == height)) {
        Image::toSurface(0, 0, nullptr, picture, output, false);
        return output.getData() != nullptr;
    }
    if (width <= 0 || height <= 0)
        return false;
    output.allocate(width, height);
    if (!output.getData())
        return false;
    const int offsetX = (width - w) >> 1;
    const int offsetY = (height - h) >> 1;
    const Color* pixels = reinterpret_cast<const Color*>(picture.data);
    const Color blank = Color::ColorARGB(0, 255, 255, 255);
    for (int y = 0; y < height; ++y) {
        const int row = y - offsetY;
        for (int x = 0; x < width; ++x) {
            const int column = x - offsetX;
            if (row < 0 || row >= h || column < 0 || column >= w) {
                output.pixel(x, y) = blank;
                continue;
            }
            // Image rows run bottom first, the surface's top first.
            Color c = pixels[ptrdiff_t(h - 1 - row) * w + column];
            if (lacksAlpha)
                c.a = 255;
            output.pixel(x, y) = c;
        }
    }
    return true;
}

bool extractThumbnail(const ShellFolder& folder, const ItemIDList& child, SIZE requested,
                      surface1d<Color>& output, bool exact)
{
    TRACE_HERE();
    IShellFolder* shell = folder.getInterface();
    LPCITEMIDLIST raw = child.getRaw();
    if (!shell || !raw)
        return false;
    output.freeData();
    IExtractImage* extractor = nullptr;
    if (FAILED(shell->GetUIObjectOf(nullptr, 1, &raw, IID_IExtractImage, nullptr,
                                    reinterpret_cast<void**>(&extractor))) || !extractor)
        return false;
    wchar_t location[MAX_PATH] = L"";
    DWORD priority = 0;
    DWORD flags = IEIFLAG_QUALITY;
    if (extractor->GetLocation(location, MAX_PATH, &priority, &requested, 32, &flags) != S_OK) {
        extractor->Release();
        return false;
    }
    location[MAX_PATH - 1] = 0;
    CrashTrace::setLastString(location);
    HBITMAP bitmap = nullptr;
    if (FAILED(extractImageGuarded(extractor, &bitmap)) || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        extractor->Release();
        return false;
    }
    Image picture;
    picture.fromHBitmap(bitmap, false, true);
    const bool valid = fitThumbnail(picture, int(requested.cx), int(requested.cy), exact, output);
    DeleteObject(bitmap);
    extractor->Release();
    picture.release();
    return valid;
}

namespace {

BOOL WINAPI shellFileIconInit(BOOL restoreCache)
{
    typedef BOOL(WINAPI * Function)(BOOL);
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell)
        shell = LoadLibraryW(L"Shell32.dll");
    Function function = shell ? reinterpret_cast<Function>(
                                    reinterpret_cast<void*>(GetProcAddress(shell, MAKEINTRESOURCEA(660))))
                              : nullptr;
    return function ? function(restoreCache) : FALSE;
}

} // namespace

const wchar_t iconMetricsKey[] = L"Control Panel\\Desktop\\WindowMetrics";
const wchar_t iconSizeValue[] = L"Shell Icon Size";
BOOL(WINAPI* fileIconInit)(BOOL restoreCache) = shellFileIconInit;

bool refreshShellIconCache()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, iconMetricsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t original[32] = L"";
    DWORD type = 0;
    DWORD bytes = sizeof original - sizeof(wchar_t);
    const bool hadValue = RegQueryValueExW(key, iconSizeValue, nullptr, &type, reinterpret_cast<BYTE*>(original),
                                           &bytes) == ERROR_SUCCESS &&
                          type == REG_SZ;
    original[31] = 0;
    const int size = GetSystemMetrics(SM_CXICON);
    auto writeSize = [key](const wchar_t* text) {
        const DWORD length = DWORD((wcslen(text) + 1) * sizeof(wchar_t));
        return RegSetValueExW(key, iconSizeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), length) ==
               ERROR_SUCCESS;
    };
    wchar_t text[16];
    swprintf(text, 16, L"%d", size - 1);
    bool ok = writeSize(text) && fileIconInit(TRUE);
    // The value always goes back to what it was (the icon size when there was none).
    if (!hadValue)
        swprintf(original, 32, L"%d", size);
    const bool restored = writeSize(original);
    ok = ok && restored && fileIconInit(TRUE);
    RegCloseKey(key);
    return ok;
}

} // namespace WinShell
