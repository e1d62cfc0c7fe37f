// The frame bridge: hands a render view's presented frames to the desktop process that owns
// the view window's top-level window, which paints them in its own window.
//
// Why: under Wine 8 nothing drawn into a window whose top-level window belongs to another
// process reaches the display, neither a Direct3D present nor GDI; only the process owning the
// top-level window can put pixels there. On Windows the system composes such a child window and
// no desktop offers the bridge, so nothing here runs.
//
// Protocol (both sides in this file, every value a little-endian uint32):
// - The desktop announces the bridge with the window property kProperty (any non-zero value)
//   on its top-level window.
// - A view whose window's top-level window belongs to another process that carries the
//   property creates a named section for its window (sectionName: the view's process id, its
//   window and a generation that grows on every resize). The section starts with a Header;
//   three frame slots follow from Header::headerSize on, each of 32-bit BGRX rows, top row
//   first, Header::stride bytes apart. The slots form a triple buffer without locks: the view
//   writes a slot of its own and exchanges it with the middle one (Header::middle, marked
//   fresh); the desktop exchanges its own slot (Header::front) with a fresh middle one and
//   paints that. Neither side ever waits for the other.
// - After writing a frame (or when its window needs a repaint from the last frame) the view
//   posts message() to the top-level window: wParam its window, lParam the generation. It
//   posts only when Header::pending was 0 and sets it to 1; the desktop clears it before it
//   reads, so at most one notice waits in the desktop's queue whatever the frame rate.
// - The desktop paints the frame at the window's client rectangle, clipped by what of the
//   window is visible, and clears the area once the window is gone. A header whose sizes do not
//   fit the section is ignored.
// - A desktop that ends takes the property with it: the view presents plainly again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace FrameBridge {

// Window property of the desktop's top-level window that offers the bridge.
extern const wchar_t kProperty[];
// Name of the registered message that announces a frame.
extern const wchar_t kMessageName[];

// "QFB1".
const uint32_t kMagic = 0x31424651u;
// Largest accepted frame edge in pixels.
const uint32_t kMaxEdge = 16384;
// Frame slots of a section.
const uint32_t kSlots = 3;
// Header::middle's mark of a frame the desktop has not taken yet.
const uint32_t kFresh = 0x10;
// Bytes before the first slot in the sections a view makes.
const uint32_t kHeaderBytes = 64;

// Start of the section; all fields uint32, no padding.
struct Header
{
    uint32_t magic;
    // Bytes before the first slot.
    uint32_t headerSize;
    uint32_t width;
    uint32_t height;
    // Bytes from one row to the next.
    uint32_t stride;
    // Frames written so far.
    uint32_t sequence;
    // 1 while a notice waits in the desktop's queue.
    uint32_t pending;
    // Slot between the two sides, with kFresh while the desktop has not taken it.
    uint32_t middle;
    // The desktop's slot.
    uint32_t front;
};
static_assert(sizeof(Header) == 36, "the shared header is nine uint32 values");

// The registered message; 0 when it cannot be registered.
UINT message();

// Name of a window's section.
std::wstring sectionName(DWORD processId, HWND window, uint32_t generation);

// The top-level window that offers the bridge for window: its top-level window when that
// belongs to another process and carries the property; null otherwise.
HWND hostOf(HWND window);

// True when the header describes three frame slots that lie inside a section of sectionBytes.
bool validHeader(const Header& header, size_t sectionBytes);

// The view's side: one window's section, remade when the frame size changes.
class Sender
{
public:
    Sender() = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    // The view's slot for a frame of the size, the section made first (anew when the size
    // changed); the rows to fill, or null when the section cannot be made.
    uint8_t* beginFrame(HWND window, int width, int height);
    uint32_t stride() const { return frameStride; }
    // Passes the frame written since beginFrame to the middle and tells host; false when host
    // cannot be told (it is gone).
    bool endFrame(HWND host);
    // Asks host to paint the last frame again; false without a frame or when host is gone.
    bool repaint(HWND host);
    // Drops the section.
    void close();

    bool isOpen() const { return header != nullptr; }
    uint32_t getGeneration() const { return generation; }

private:
    bool notify(HWND host);

    HWND window = nullptr;
    // The desktop the last notice went to: a new one hears of the frame whatever pending says.
    HWND lastHost = nullptr;
    HANDLE section = nullptr;
    Header* header = nullptr;
    uint32_t generation = 0;
    uint32_t frameStride = 0;
    // The view's own slot.
    uint32_t back = 0;
};

// The desktop's side: one window's section, opened by name.
class Receiver
{
public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Opens the section of the window of processId at generation (nothing when it is open
    // already); false when it does not exist or its header is bad.
    bool open(DWORD processId, HWND window, uint32_t generation);
    void close();
    bool isOpen() const { return view != nullptr; }
    uint32_t getGeneration() const { return generation; }

    // Clears the pending notice; call before paint.
    void acknowledge();
    // Takes the newest frame and draws it into dc, stretched to the rectangle; false without a
    // valid frame.
    bool paint(HDC dc, const RECT& target);

private:
    HANDLE section = nullptr;
    uint8_t* view = nullptr;
    size_t viewBytes = 0;
    uint32_t generation = 0;
};

} // namespace FrameBridge
