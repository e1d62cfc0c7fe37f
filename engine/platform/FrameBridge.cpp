// The frame bridge's section, mutex and notice, for the view's side and the desktop's side.
#include "platform/FrameBridge.h"

#include <cstring>

namespace FrameBridge {

const wchar_t kProperty[] = L"QuorvelFrameBridge";
const wchar_t kMessageName[] = L"QuorvelFrameBridgeFrame";

namespace {

// Milliseconds either side waits for the other's hold on a frame.
const DWORD kLockWait = 100;

std::wstring objectName(const wchar_t* kind, DWORD processId, HWND window, uint32_t generation)
{
    return std::wstring(L"QuorvelFrameBridge") + kind + L"-" + std::to_wstring(processId) + L"-" +
           std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))) + L"-" +
           std::to_wstring(generation);
}

// An abandoned mutex (its holder died) is held all the same.
bool lock(HANDLE mutex)
{
    const DWORD result = WaitForSingleObject(mutex, kLockWait);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

volatile LONG* pendingOf(void* header)
{
    return reinterpret_cast<volatile LONG*>(static_cast<uint8_t*>(header) + offsetof(Header, pending));
}

} // namespace

UINT message()
{
    static const UINT registered = RegisterWindowMessageW(kMessageName);
    return registered;
}

std::wstring sectionName(DWORD processId, HWND window, uint32_t generation)
{
    return objectName(L"Frame", processId, window, generation);
}

std::wstring mutexName(DWORD processId, HWND window, uint32_t generation)
{
    return objectName(L"Lock", processId, window, generation);
}

HWND hostOf(HWND window)
{
    const HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    if (!root || root == window)
        return nullptr;
    DWORD owner = 0;
    GetWindowThreadProcessId(root, &owner);
    if (!owner || owner == GetCurrentProcessId())
        return nullptr;
    return GetPropW(root, kProperty) ? root : nullptr;
}

bool validHeader(const Header& header, size_t sectionBytes)
{
    if (header.magic != kMagic || header.headerSize < sizeof(Header) || header.headerSize % 4)
        return false;
    if (header.width < 1 || header.width > kMaxEdge || header.height < 1 || header.height > kMaxEdge)
        return false;
    if (header.stride % 4 || header.stride < header.width * 4 || header.stride > kMaxEdge * 4)
        return false;
    const uint64_t end = uint64_t(header.headerSize) + uint64_t(header.stride) * header.height;
    return end <= sectionBytes;
}

uint8_t* Sender::beginFrame(HWND target, int width, int height)
{
    if (width < 1 || height < 1 || uint32_t(width) > kMaxEdge || uint32_t(height) > kMaxEdge)
        return nullptr;
    if (!header || target != window || header->width != uint32_t(width) || header->height != uint32_t(height)) {
        close();
        ++generation;
        const DWORD process = GetCurrentProcessId();
        const uint32_t rowBytes = uint32_t(width) * 4;
        const uint32_t bytes = uint32_t(sizeof(Header)) + rowBytes * uint32_t(height);
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes,
                                     sectionName(process, target, generation).c_str());
        // A section of that name made by someone else is not ours to fill.
        const bool foreign = section && GetLastError() == ERROR_ALREADY_EXISTS;
        mutex = CreateMutexW(nullptr, FALSE, mutexName(process, target, generation).c_str());
        void* mapped = section && !foreign ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
        if (!mapped || !mutex) {
            if (mapped)
                UnmapViewOfFile(mapped);
            close();
            return nullptr;
        }
        header = static_cast<Header*>(mapped);
        window = target;
        frameStride = rowBytes;
        header->magic = kMagic;
        header->headerSize = sizeof(Header);
        header->width = uint32_t(width);
        header->height = uint32_t(height);
        header->stride = rowBytes;
        header->sequence = 0;
        header->pending = 0;
        header->reserved = 0;
    }
    if (!lock(mutex))
        return nullptr;
    return reinterpret_cast<uint8_t*>(header) + sizeof(Header);
}

void Sender::endFrame(HWND host)
{
    if (!header)
        return;
    ++header->sequence;
    ReleaseMutex(mutex);
    notify(host);
}

bool Sender::repaint(HWND host)
{
    return header && header->sequence && notify(host);
}

bool Sender::notify(HWND host)
{
    // A notice still queued at the same desktop paints this frame as well.
    const bool newHost = host != lastHost;
    lastHost = host;
    if (InterlockedExchange(pendingOf(header), 1) != 0 && !newHost)
        return true;
    if (PostMessageW(host, message(), reinterpret_cast<WPARAM>(window), LPARAM(generation)))
        return true;
    InterlockedExchange(pendingOf(header), 0);
    return false;
}

void Sender::close()
{
    if (header)
        UnmapViewOfFile(header);
    header = nullptr;
    if (section)
        CloseHandle(section);
    section = nullptr;
    if (mutex)
        CloseHandle(mutex);
    mutex = nullptr;
    window = nullptr;
    lastHost = nullptr;
    frameStride = 0;
}

bool Receiver::open(DWORD processId, HWND window, uint32_t wanted)
{
    if (view && generation == wanted)
        return true;
    close();
    section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, sectionName(processId, window, wanted).c_str());
    mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName(processId, window, wanted).c_str());
    void* mapped = section && mutex ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    MEMORY_BASIC_INFORMATION info;
    if (!mapped || !VirtualQuery(mapped, &info, sizeof info)) {
        if (mapped)
            UnmapViewOfFile(mapped);
        close();
        return false;
    }
    view = static_cast<uint8_t*>(mapped);
    viewBytes = info.RegionSize;
    generation = wanted;
    Header header;
    std::memcpy(&header, view, sizeof header);
    if (viewBytes < sizeof(Header) || !validHeader(header, viewBytes)) {
        close();
        return false;
    }
    return true;
}

void Receiver::close()
{
    if (view)
        UnmapViewOfFile(view);
    view = nullptr;
    viewBytes = 0;
    if (section)
        CloseHandle(section);
    section = nullptr;
    if (mutex)
        CloseHandle(mutex);
    mutex = nullptr;
    generation = 0;
}

void Receiver::acknowledge()
{
    if (view)
        InterlockedExchange(pendingOf(view), 0);
}

bool Receiver::paint(HDC dc, const RECT& target)
{
    if (!view || !lock(mutex))
        return false;
    // The other side may rewrite the header at any time: only this copy is trusted.
    Header header;
    std::memcpy(&header, view, sizeof header);
    bool painted = false;
    if (validHeader(header, viewBytes) && header.sequence) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = LONG(header.stride / 4);
        info.bmiHeader.biHeight = -LONG(header.height);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const void* bits = view + header.headerSize;
        const int width = target.right - target.left;
        const int height = target.bottom - target.top;
        if (width == int(header.width) && height == int(header.height))
            painted = SetDIBitsToDevice(dc, target.left, target.top, DWORD(width), DWORD(height), 0, 0, 0,
                                        header.height, bits, &info, DIB_RGB_COLORS) != 0;
        else
            painted = StretchDIBits(dc, target.left, target.top, width, height, 0, 0, int(header.width),
                                    int(header.height), bits, &info, DIB_RGB_COLORS, SRCCOPY) != 0;
    }
    ReleaseMutex(mutex);
    return painted;
}

} // namespace FrameBridge
