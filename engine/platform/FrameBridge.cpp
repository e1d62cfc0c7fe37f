// The frame bridge's section and notice, for the view's side and the desktop's side.
#include "platform/FrameBridge.h"

#include <cstddef>
#include <cstring>

namespace FrameBridge {

// Passes finished frames from a view's process to the desktop's process through a named shared
// section and a posted message. The sending side makes the section, fills a slot between
// beginFrame and endFrame and posts a notice; the receiving side opens the section by process,
// window and generation, clears the pending mark and then paints. Slots change hands by
// interlocked exchange of their indices, so neither side waits. The receiver computes sizes from a
// checked private copy of the header, because both processes can write the shared one.
const wchar_t kProperty[] = L"QuorvelFrameBridge";
const wchar_t kMessageName[] = L"QuorvelFrameBridgeFrame";

namespace {

// The header's word at offset, for the exchanges between the two processes.
volatile LONG* word(void* header, size_t offset)
{
    return reinterpret_cast<volatile LONG*>(static_cast<uint8_t*>(header) + offset);
}

uint64_t slotBytes(const Header& header)
{
    // Widened before multiplying: three slots of the largest frame take 3 * 65536 * 16384 bytes, 3
    // GiB, which is more than a signed 32-bit value holds.
    return uint64_t(header.stride) * header.height;
}

} // namespace

UINT message()
{
    static const UINT registered = RegisterWindowMessageW(kMessageName);
    return registered;
}

std::wstring sectionName(DWORD processId, HWND window, uint32_t generation)
{
    // Both sides must build the same text. The handle is cut to its low 32 bits, so a 32-bit and a
    // 64-bit process get the same name for one window.
    return L"QuorvelFrameBridge-" + std::to_wstring(processId) + L"-" +
           std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))) + L"-" +
           std::to_wstring(generation);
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
    // Rows hold whole 4-byte pixels, since paint turns the stride into a pixel width. A width of
    // 100 needs a stride of at least 400.
    if (header.stride % 4 || header.stride < header.width * 4 || header.stride > kMaxEdge * 4)
        return false;
    // The edge and stride limits above keep this sum small enough for 64 bits. 640 x 480 with
    // stride 2560 and a 64-byte header needs 64 + 3 * 1228800 = 3686464 bytes.
    return uint64_t(header.headerSize) + kSlots * slotBytes(header) <= sectionBytes;
}

uint8_t* Sender::beginFrame(HWND target, int width, int height)
{
    if (width < 1 || height < 1 || uint32_t(width) > kMaxEdge || uint32_t(height) > kMaxEdge)
        return nullptr;
    if (!header || target != window || header->width != uint32_t(width) || header->height != uint32_t(height)) {
        close();
        // Each new section gets a new name, so a receiver that still holds the old one cannot be
        // mistaken for its user and reopens when it hears the new generation.
        ++generation;
        const uint32_t rowBytes = uint32_t(width) * 4;
        const uint64_t bytes = kHeaderBytes + uint64_t(kSlots) * rowBytes * uint32_t(height);
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, DWORD(bytes >> 32), DWORD(bytes),
                                     sectionName(GetCurrentProcessId(), target, generation).c_str());
        // A section of that name made by someone else is not ours to fill.
        const bool foreign = section && GetLastError() == ERROR_ALREADY_EXISTS;
        void* mapped = section && !foreign ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
        if (!mapped) {
            close();
            return nullptr;
        }
        header = static_cast<Header*>(mapped);
        window = target;
        frameStride = rowBytes;
        // The three indices start distinct and are only swapped afterwards, so the view, the
        // middle and the desktop each keep a different slot.
        back = 0;
        header->magic = kMagic;
        header->headerSize = kHeaderBytes;
        header->width = uint32_t(width);
        header->height = uint32_t(height);
        header->stride = rowBytes;
        header->sequence = 0;
        header->pending = 0;
        header->middle = 1;
        header->front = 2;
    }
    return reinterpret_cast<uint8_t*>(header) + kHeaderBytes + size_t(back) * frameStride * header->height;
}

bool Sender::endFrame(HWND host)
{
    if (!header)
        return false;
    // The desktop may write anything into the middle: only an index of a slot is used.
    const LONG old = InterlockedExchange(word(header, offsetof(Header, middle)), LONG(back | kFresh));
    // The old middle becomes the next slot to write. With back 0 and middle 1, middle turns into
    // 0x10 and back into 1; if the desktop takes nothing, the next call gets slot 0 back and its
    // unseen frame is overwritten.
    back = uint32_t(old & 0xF) % kSlots;
    ++header->sequence;
    return notify(host);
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
    volatile LONG* pending = word(header, offsetof(Header, pending));
    // The mark is set before posting. A value of 1 found here means a notice is still queued, but
    // it may be queued at a former host, so a new host is posted to regardless.
    if (InterlockedExchange(pending, 1) != 0 && !newHost)
        return true;
    if (PostMessageW(host, message(), reinterpret_cast<WPARAM>(window), LPARAM(generation)))
        return true;
    // Without this reset a failed post would leave the mark at 1 and later frames would be taken
    // as announced already.
    InterlockedExchange(pending, 0);
    lastHost = nullptr;
    return false;
}

// The generation is kept, so the next section does not reuse this one's name.
void Sender::close()
{
    if (header)
        UnmapViewOfFile(header);
    header = nullptr;
    if (section)
        CloseHandle(section);
    section = nullptr;
    window = nullptr;
    lastHost = nullptr;
    frameStride = 0;
}

bool Receiver::open(DWORD processId, HWND window, uint32_t wanted)
{
    // Only the generation is compared, so one Receiver must serve one window of one process.
    if (view && generation == wanted)
        return true;
    close();
    section = OpenFileMappingW(FILE_MAP_WRITE, FALSE, sectionName(processId, window, wanted).c_str());
    void* mapped = section ? MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    MEMORY_BASIC_INFORMATION info;
    if (!mapped || !VirtualQuery(mapped, &info, sizeof info) || info.RegionSize < sizeof(Header)) {
        if (mapped)
            UnmapViewOfFile(mapped);
        close();
        return false;
    }
    view = static_cast<uint8_t*>(mapped);
    // The region size counts whole pages and may be a little above the size the section was made
    // with.
    viewBytes = info.RegionSize;
    generation = wanted;
    Header header;
    std::memcpy(&header, view, sizeof header);
    if (!validHeader(header, viewBytes)) {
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
    generation = 0;
}

void Receiver::acknowledge()
{
    // Clearing comes before painting so that a frame finished meanwhile posts a new notice.
    // Cleared afterwards, that frame could go unannounced.
    if (view)
        InterlockedExchange(word(view, offsetof(Header, pending)), 0);
}

bool Receiver::paint(HDC dc, const RECT& target)
{
    if (!view)
        return false;
    // The other side may rewrite the header at any time: only this copy is trusted, and slot
    // indices are taken modulo the slot count.
    Header header;
    std::memcpy(&header, view, sizeof header);
    if (!validHeader(header, viewBytes) || !header.sequence)
        return false;
    volatile LONG* middle = word(view, offsetof(Header, middle));
    volatile LONG* front = word(view, offsetof(Header, front));
    // Swaps only for a fresh frame; otherwise the desktop's own slot is painted again. With front
    // 2 and middle 0x10, front becomes 0 and middle becomes 2 without the mark.
    if (*middle & LONG(kFresh))
        *front = InterlockedExchange(middle, *front & 0xF) & 0xF;
    const uint32_t slot = uint32_t(*front & 0xF) % kSlots;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // The bitmap is as wide as the stride, so padding at the row ends is stepped over; the
    // negative height marks the top row as first.
    info.bmiHeader.biWidth = LONG(header.stride / 4);
    info.bmiHeader.biHeight = -LONG(header.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const void* bits = view + header.headerSize + size_t(slot * slotBytes(header));
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    if (width == int(header.width) && height == int(header.height))
        return SetDIBitsToDevice(dc, target.left, target.top, DWORD(width), DWORD(height), 0, 0, 0, header.height,
                                 bits, &info, DIB_RGB_COLORS) != 0;
    return StretchDIBits(dc, target.left, target.top, width, height, 0, 0, int(header.width), int(header.height),
                         bits, &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

} // namespace FrameBridge
