// The frame bridge's section between a sender and a receiver inside one process: the frame
// arrives whole, notices do not pile up, a resize makes a new section, and a bad header is
// never painted.
#include "platform/FrameBridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 32-bit top-down DIB section to paint into.
class PaintTarget
{
public:
    // Needs w and h above zero. Filling every pixel with 0x123456 gives a known start value, so a
    // test can tell a paint that was refused from one that wrote something.
    PaintTarget(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height puts the top row first in memory. With 32 bits per pixel the rows
        // carry no padding either, so pixel() can index the bits as y * width + x.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The bitmap the DC came with is kept, because ours has to be selected out again before it
        // can be deleted.
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i)
            static_cast<uint32_t*>(bits)[i] = 0x123456u;
    }
    ~PaintTarget()
    {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t pixel(int x, int y) const
    {
        // GDI may batch drawing calls, so pending ones must finish before the bits are read
        // directly from memory.
        GdiFlush();
        // The top byte is masked off because it holds no colour in a 32-bit DIB. In a target 3
        // wide, pixel (2, 1) is element 1 * 3 + 2 = 5.
        return static_cast<const uint32_t*>(bits)[y * width + x] & 0xFFFFFFu;
    }
    RECT all() const { return RECT{0, 0, width, height}; }

    HDC dc = nullptr;

private:
    int width, height;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};

// Writes a frame whose pixel (x, y) is 0x00XXYY00 + base.
void writeFrame(FrameBridge::Sender& sender, HWND window, HWND host, int w, int h, uint32_t base)
{
    // A failed assertion in here leaves only this helper, so the calling test carries on and its
    // own checks have to notice the absent frame.
    uint8_t* rows = sender.beginFrame(window, w, h);
    ASSERT_NE(rows, nullptr);
    // The stride counts bytes, so the row address is formed before the cast to 32-bit pixels. With
    // base 0x0A, pixel (2, 1) becomes 0x02010A. Coordinates and base must stay below 256, or they
    // would carry into each other's byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(rows + size_t(y) * sender.stride())[x] = base + (uint32_t(x) << 16) + (uint32_t(y) << 8);
    sender.endFrame(host);
}

class FrameBridgeProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A message-only window never shows but does receive posted messages. The tests pass it
        // both as the window being rendered and as the host, so notices land in this thread's own
        // queue.
        window = CreateWindowExW(0, L"STATIC", L"bridge protocol", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // notices() uses this number as both ends of its filter, and PeekMessageW treats a range
        // of 0 to 0 as no filter at all, which would count unrelated messages.
        ASSERT_NE(FrameBridge::message(), 0u);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the window may be null here.
        if (window)
            DestroyWindow(window);
    }

    // The notices waiting in the queue: (wParam, lParam) each.
    std::vector<std::pair<WPARAM, LPARAM>> notices()
    {
        std::vector<std::pair<WPARAM, LPARAM>> found;
        MSG msg;
        // PM_REMOVE empties the queue of bridge messages, so a second call reports only what was
        // posted since the first.
        while (PeekMessageW(&msg, window, FrameBridge::message(), FrameBridge::message(), PM_REMOVE))
            found.emplace_back(msg.wParam, msg.lParam);
        return found;
    }

    HWND window = nullptr;
};

} // namespace

TEST(FrameBridgeHeader, AcceptsOnlyFramesInsideTheSection)
{
    // Three slots of three rows of 16 bytes after a 36-byte header.
    const FrameBridge::Header good = {FrameBridge::kMagic, 36, 4, 3, 16, 1, 0, 1, 2};
    // 36 + 144 = 180 bytes, the smallest section that holds this header's three slots. Room for a
    // single slot, 84 bytes, has to be refused.
    const size_t fits = 36 + 3 * 16 * 3;
    struct Case
    {
        const char* what;
        FrameBridge::Header header;
        size_t sectionBytes;
        bool valid;
    };
    // Works on a copy, so each case starts from the good header and no change leaks into the next
    // one.
    auto with = [&](void (*change)(FrameBridge::Header&)) {
        FrameBridge::Header h = good;
        change(h);
        return h;
    };
    // Where a changed field makes the layout larger, the section size usually grows with it, so
    // lack of room cannot be the reason for a refusal. A header of 38 bytes gets 182, and rows of
    // 18 bytes get 36 + 162 = 198.
    const Case cases[] = {
        {"exact fit", good, fits, true},
        {"padded rows", with([](FrameBridge::Header& h) { h.stride = 32; }), 36 + 3 * 32 * 3, true},
        {"longer header", with([](FrameBridge::Header& h) { h.headerSize = 64; }), 64 + 3 * 16 * 3, true},
        {"one byte short", good, fits - 1, false},
        {"room for one slot only", good, 36 + 16 * 3, false},
        {"wrong magic", with([](FrameBridge::Header& h) { h.magic = 0; }), fits, false},
        {"header too small", with([](FrameBridge::Header& h) { h.headerSize = 16; }), fits, false},
        {"header not aligned", with([](FrameBridge::Header& h) { h.headerSize = 38; }), fits + 2, false},
        {"zero width", with([](FrameBridge::Header& h) { h.width = 0; }), fits, false},
        {"zero height", with([](FrameBridge::Header& h) { h.height = 0; }), fits, false},
        {"width over the limit", with([](FrameBridge::Header& h) { h.width = FrameBridge::kMaxEdge + 1; }),
         size_t(-1) / 2, false},
        {"rows shorter than the width", with([](FrameBridge::Header& h) { h.stride = 12; }), fits, false},
        {"rows not aligned", with([](FrameBridge::Header& h) { h.stride = 18; }), 36 + 3 * 18 * 3, false},
        // 65536 * 65536 wraps to 0 in 32 bits.
        {"size that wraps",
         with([](FrameBridge::Header& h) {
             h.width = 16384;
             h.stride = 65536;
             h.height = 16384;
         }),
         fits, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameBridge::validHeader(c.header, c.sectionBytes), c.valid) << c.what;
}

TEST_F(FrameBridgeProtocol, FrameArrivesWholeAndStretched)
{
    FrameBridge::Sender sender;
    writeFrame(sender, window, window, 3, 2, 0x0A);
    // Kept in a variable because reading the notices removes them. wParam carries the window and
    // lParam the generation, which together with the process id are what the receiver needs to
    // open the section.
    const auto posted = notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(posted[0].first), window);
    EXPECT_EQ(uint32_t(posted[0].second), sender.getGeneration());

    FrameBridge::Receiver receiver;
    ASSERT_TRUE(receiver.open(GetCurrentProcessId(), window, uint32_t(posted[0].second)));
    PaintTarget exact(3, 2);
    ASSERT_TRUE(receiver.paint(exact.dc, exact.all()));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(exact.pixel(x, y), 0x0Au + (uint32_t(x) << 16) + (uint32_t(y) << 8)) << x << "," << y;

    // At twice the size each source pixel must fill a 2 by 2 block without blending. Target pixel
    // (5, 3) comes from source (2, 1) and reads 0x02010A.
    PaintTarget doubled(6, 4);
    ASSERT_TRUE(receiver.paint(doubled.dc, doubled.all()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(doubled.pixel(x, y), 0x0Au + (uint32_t(x / 2) << 16) + (uint32_t(y / 2) << 8)) << x << "," << y;
}

TEST_F(FrameBridgeProtocol, OneNoticeWaitsWhateverTheFrameRate)
{
    FrameBridge::Sender sender;
    for (int i = 0; i < 5; ++i)
        writeFrame(sender, window, window, 4, 4, uint32_t(i));
    // True here although no second notice is posted: the one already waiting covers this repaint
    // as well.
    EXPECT_TRUE(sender.repaint(window));
    ASSERT_EQ(notices().size(), 1u);

    // Read: the next frame is told again, and so is a repaint after it has been read.
    FrameBridge::Receiver receiver;
    ASSERT_TRUE(receiver.open(GetCurrentProcessId(), window, sender.getGeneration()));
    // Acknowledging is what lets the sender post again. The frame size stays 4 by 4 throughout,
    // since a new size would bring a generation this receiver has not opened.
    receiver.acknowledge();
    writeFrame(sender, window, window, 4, 4, 9);
    EXPECT_EQ(notices().size(), 1u);
    receiver.acknowledge();
    EXPECT_TRUE(sender.repaint(window));
    const auto repainted = notices();
    ASSERT_EQ(repainted.size(), 1u);
    EXPECT_EQ(uint32_t(repainted[0].second), sender.getGeneration());
}

TEST_F(FrameBridgeProtocol, ANewDesktopHearsOfTheFrameThoughANoticeWaitsAtTheOld)
{
    const HWND other = CreateWindowExW(0, L"STATIC", L"second desktop", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    FrameBridge::Sender sender;
    writeFrame(sender, window, window, 2, 2, 1);
    // Nothing has acknowledged the notice at the first window, so this passes only if a waiting
    // notice holds back repeats for the same host and not for a different one.
    EXPECT_TRUE(sender.repaint(other));
    MSG msg;
    // notices() looks only at the fixture's window, so the second window's queue is read directly.
    EXPECT_TRUE(PeekMessageW(&msg, other, FrameBridge::message(), FrameBridge::message(), PM_REMOVE));
    DestroyWindow(other);
}

TEST_F(FrameBridgeProtocol, ResizeMakesANewSectionAndTheOldOneGoes)
{
    FrameBridge::Sender sender;
    writeFrame(sender, window, window, 4, 4, 1);
    const uint32_t first = sender.getGeneration();
    // Name and generation are taken before the resize, because afterwards the sender reports only
    // the new generation.
    const std::wstring firstName = FrameBridge::sectionName(GetCurrentProcessId(), window, first);

    writeFrame(sender, window, window, 8, 2, 2);
    const uint32_t second = sender.getGeneration();
    EXPECT_NE(second, first);
    // A named section lives as long as any handle or view of it does. No receiver is opened before
    // this point, as one would keep the old section alive and spoil the check.
    const HANDLE old = OpenFileMappingW(FILE_MAP_READ, FALSE, firstName.c_str());
    EXPECT_EQ(old, nullptr) << "the section of the old size is still there";
    if (old)
        CloseHandle(old);

    FrameBridge::Receiver receiver;
    EXPECT_FALSE(receiver.open(GetCurrentProcessId(), window, first));
    ASSERT_TRUE(receiver.open(GetCurrentProcessId(), window, second));
    PaintTarget target(8, 2);
    ASSERT_TRUE(receiver.paint(target.dc, target.all()));
    // The last pixel, 0x070102, comes out right only if the new width and row length are used.
    EXPECT_EQ(target.pixel(7, 1), 2u + (7u << 16) + (1u << 8));
}

TEST_F(FrameBridgeProtocol, RepaintBeforeAnyFrameTellsNobody)
{
    FrameBridge::Sender sender;
    EXPECT_FALSE(sender.repaint(window));
    EXPECT_TRUE(notices().empty());
}

TEST_F(FrameBridgeProtocol, BadHeaderIsNeverPainted)
{
    // A section of the bridge's name whose header claims more rows than it holds.
    const uint32_t generation = 77;
    const std::wstring name = FrameBridge::sectionName(GetCurrentProcessId(), window, generation);
    const HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(section, nullptr);
    // A length of 0 maps the whole section. The header written next asks for 64 + 3 * 256 * 64 =
    // 49216 bytes, far more than the 4096 there are.
    auto header = static_cast<FrameBridge::Header*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(header, nullptr);
    *header = FrameBridge::Header{FrameBridge::kMagic, 64, 64, 64, 256, 1, 0, 1, 2};

    FrameBridge::Receiver receiver;
    EXPECT_FALSE(receiver.open(GetCurrentProcessId(), window, generation));

    // Good when opened, made bad afterwards: the paint refuses it and leaves the target alone.
    header->height = 4;
    // With 4 rows the layout takes 64 + 3 * 256 * 4 = 3136 bytes and fits, so opening succeeds.
    ASSERT_TRUE(receiver.open(GetCurrentProcessId(), window, generation));
    // Changed through the test's own view while the receiver has the section open, so a check made
    // only in open() would miss it. 1000 rows would need 768064 bytes.
    header->height = 1000;
    PaintTarget target(64, 4);
    EXPECT_FALSE(receiver.paint(target.dc, target.all()));
    EXPECT_EQ(target.pixel(0, 0), 0x123456u);

    // Slot numbers out of range are taken modulo the slot count.
    header->height = 4;
    // Used as they stand, these numbers would place a slot far past the end of the section.
    // 0x7FFFFFFF modulo 3, for instance, is 1.
    header->middle = 0xFFFFFFFFu;
    header->front = 0x7FFFFFFFu;
    EXPECT_TRUE(receiver.paint(target.dc, target.all()));

    receiver.close();
    UnmapViewOfFile(header);
    CloseHandle(section);
}

TEST_F(FrameBridgeProtocol, DesktopPaintsTheLastWholeFrameWhileTheNextIsWritten)
{
    FrameBridge::Sender sender;
    FrameBridge::Receiver receiver;
    PaintTarget target(4, 4);
    // Begins a frame and leaves it unfinished, so the caller can paint before calling endFrame.
    // The 16 pixels are written in one run, which relies on rows of 4 pixels having no padding.
    auto fill = [&](uint32_t colour) {
        uint8_t* rows = sender.beginFrame(window, 4, 4);
        for (int i = 0; rows && i < 16; ++i)
            reinterpret_cast<uint32_t*>(rows)[i] = colour;
        return rows != nullptr;
    };
    // A refused paint gives an empty vector, which can never equal the 16 pixels expected, so
    // stale target contents do not pass for a frame.
    auto painted = [&]() {
        std::vector<uint32_t> pixels;
        if (receiver.paint(target.dc, target.all()))
            for (int i = 0; i < 16; ++i)
                pixels.push_back(target.pixel(i % 4, i / 4));
        return pixels;
    };
    ASSERT_TRUE(fill(0x0000AAu));
    sender.endFrame(window);
    ASSERT_TRUE(receiver.open(GetCurrentProcessId(), window, sender.getGeneration()));
    // Each frame is written while the desktop paints: it sees the one before, whole.
    for (uint32_t colour : {0x00BB00u, 0xCC0000u, 0x00DDDDu, 0xEEEE00u}) {
        // painted() refreshes the target first, so pixel (0, 0) is the colour of the last finished
        // frame: 0x0000AA in the first round, 0x00BB00 in the second.
        const uint32_t before = painted().empty() ? 0 : target.pixel(0, 0);
        ASSERT_TRUE(fill(colour));
        EXPECT_EQ(painted(), std::vector<uint32_t>(16, before)) << "while " << std::hex << colour << " is written";
        sender.endFrame(window);
        // The receiver is not opened again, since the size is unchanged. Five frames in all are
        // more than three slots can hold, so slots are reused along the way.
        EXPECT_EQ(painted(), std::vector<uint32_t>(16, colour));
    }
    // Clears out the notices the frames left in the queue; their number does not matter here.
    notices();
}

TEST(FrameBridgeHost, NotOfferedInsideTheProgramsOwnWindows)
{
    const HWND top = CreateWindowExW(0, L"STATIC", L"own top-level", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(top, nullptr);
    const HWND child = CreateWindowExW(0, L"STATIC", L"own child", WS_CHILD, 0, 0, 5, 5, top, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    // The window now carries the property that marks an offer, so the null results below come from
    // it belonging to this process and not from a missing offer. The value only has to be
    // non-null, as GetPropW returns null for an absent property.
    SetPropW(top, FrameBridge::kProperty, reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(FrameBridge::hostOf(top), nullptr);
    EXPECT_EQ(FrameBridge::hostOf(child), nullptr);
    EXPECT_EQ(FrameBridge::hostOf(nullptr), nullptr);
    RemovePropW(top, FrameBridge::kProperty);
    // Destroying the top-level window destroys its child too, so the child needs no call of its
    // own.
    DestroyWindow(top);
}
