// The room switcher under Wine over the first window, which holds its own room and a second
// one: the close 300 ms after the last hot key on the test clock, the wheel, the switch to a
// picked room, the preview reader's refusals and one screenshot.
#include "Bytes.h"
#include "DialogsFixture.h"
#include "MessagePump.h"

#include "dialogs/Dialog.h"
#include "dialogs/DialogRoomManager.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"
#include "shell/Window.h"

#include "core/Image.h"
#include "core/Timer.h"
#include "shell/MenuBar.h"

#include <gtest/gtest.h>

namespace {

DWORD menuNow = 0;

class RoomManagerPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        shown = window->getRoom();
        ASSERT_NE(nullptr, shown);
        second = roomManager->createRoom(String(firstMonitor), String(L"Second"), String(), String(), false, false,
                                         false);
        ASSERT_NE(nullptr, second);
        // Listed for the window, not shown.
        second->setup(String(firstMonitor), String(L"Second"), shown->getSettings()->folder, String(), 0, false);
        savedClock = Dialog::RoomManager::clock;
        Dialog::RoomManager::clock = TestClock::read;
        TestClock::now = 1000;
        // The middle of the first monitor.
        SetCursorPos(200, 140);
    }

    void TearDown() override
    {
        dialog->closeAll();
        dialog->update();
        finishSwitch();
        if (window->getRoom() != shown) {
            window->changeRoom(shown, true, false);
            finishSwitch();
        }
        if (second)
            roomManager->deleteRoom(window, second, true, false);
        Dialog::RoomManager::clock = savedClock;
    }

    // Frames of the window until its switch has ended, the menu bar's clock moving on 30 ms
    // each; an open bar (the first-run bar) would hold the switch back, so it goes first.
    void finishSwitch()
    {
        const float savedFactor = Timer::frameFactor.load();
        const auto savedProbes = Window::Menu::probes;
        Window::Menu::probes.now = [] { return menuNow += 30; };
        Window::Menu::probes.cursorShowing = [] { return false; };
        Timer::frameFactor = 1.0f;
        if (window->getMenu())
            window->getMenu()->open(false);
        for (int i = 0; i < 600 && window->isSwitching(); ++i) {
            window->getStandby().wake();
            window->update();
            pumpMessages();
        }
        Timer::frameFactor = savedFactor;
        Window::Menu::probes = savedProbes;
    }

    // The hot key's popup, open over the first window.
    Dialog::RoomManager* press()
    {
        dialog->openRoomManagerPopup();
        return static_cast<Dialog::RoomManager*>(dialog->getKind(Dialog::roomManagerKind));
    }

    int rowOf(Room* room, Dialog::RoomManager& popup)
    {
        for (int i = 0; i < popup.roomCount; ++i)
            if (*popup.rooms.at(i) == room)
                return i;
        return -1;
    }

    Window* window = nullptr;
    Room* shown = nullptr;
    Room* second = nullptr;
    DWORD (*savedClock)() = nullptr;
};

TEST_F(RoomManagerPopup, TheKeyAloneClosesAfter300MsAndSwitchesNothing)
{
    Dialog::RoomManager* popup = press();
    ASSERT_NE(nullptr, popup);
    ASSERT_NE(nullptr, popup->hwnd);
    EXPECT_EQ(window, popup->window);
    ASSERT_EQ(2, popup->roomCount);
    EXPECT_EQ(rowOf(shown, *popup), popup->selected) << "the selection starts on the shown room";
    RECT rect = {};
    GetWindowRect(popup->hwnd, &rect);
    EXPECT_EQ(Dialog::RoomManager::listWidth, rect.right - rect.left);
    EXPECT_EQ(2 * Dialog::RoomManager::rowHeight, rect.bottom - rect.top);
    EXPECT_EQ((400 - 250) / 2, rect.left);
    EXPECT_EQ((280 - 90) / 2, rect.top);

    // The held key repeats: each message moves the close time on.
    TestClock::now = 1250;
    press();
    TestClock::now = 1500;
    pumpUntil([] { return false; }, 150);
    EXPECT_NE(nullptr, popup->hwnd) << "250 ms after the last key";
    TestClock::now = 1551;
    ASSERT_TRUE(pumpUntil([&] { return popup->hwnd == nullptr; }, 2000));
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::roomManagerBit);
    EXPECT_FALSE(window->isSwitching());
    EXPECT_EQ(shown, window->getRoom());
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getKind(Dialog::roomManagerKind));
}

TEST_F(RoomManagerPopup, TheWheelWrapsAndOnlyAWholeNotchMovesUp)
{
    Dialog::RoomManager* popup = press();
    ASSERT_NE(nullptr, popup);
    ASSERT_NE(nullptr, popup->hwnd);
    ASSERT_EQ(2, popup->roomCount);
    popup->selected = 0;
    const struct
    {
        short delta;
        int selected;
    } turns[] = {
        {120, 1},  // up from the first row: the last
        {-120, 0}, // down from the last row: the first
        {60, 1},   // a fraction of a notch up moves down
        {240, 0},  // two notches: one row up
        {-30, 1},
    };
    for (const auto& turn : turns) {
        SendMessageW(popup->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(turn.delta)), MAKELPARAM(200, 140));
        EXPECT_EQ(turn.selected, popup->selected) << "delta " << turn.delta;
    }
}

TEST_F(RoomManagerPopup, ThePickedRowIsShownWhenTheKeyStaysAway)
{
    Dialog::RoomManager* popup = press();
    ASSERT_NE(nullptr, popup);
    ASSERT_NE(nullptr, popup->hwnd);
    const int row = rowOf(second, *popup);
    ASSERT_GE(row, 0);
    // The mouse over the other row, then a click on it.
    SendMessageW(popup->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, row * 45 + 20));
    EXPECT_EQ(row, popup->hovered);
    SendMessageW(popup->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, popup->selected * 45 + 20));
    EXPECT_EQ(-1, popup->hovered) << "the selected row shows no hover";
    SendMessageW(popup->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, row * 45 + 20));
    SendMessageW(popup->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, row * 45 + 20));
    EXPECT_EQ(row, popup->selected);
    EXPECT_EQ(-1, popup->hovered);

    TestClock::now = 2000;
    ASSERT_TRUE(pumpUntil([&] { return popup->hwnd == nullptr; }, 2000));
    EXPECT_TRUE(window->isSwitching());
    finishSwitch();
    ASSERT_FALSE(window->isSwitching()) << "the switch did not end";
    EXPECT_EQ(second, window->getRoom());
}

TEST_F(RoomManagerPopup, AListOpenKeepsItsWindowWhenTheCursorGoesToAnotherMonitor)
{
    Dialog::RoomManager* popup = press();
    ASSERT_NE(nullptr, popup);
    SetCursorPos(600, 140);
    POINT cursor = {};
    GetCursorPos(&cursor);
    if (cursor.x != 600)
        GTEST_SKIP() << "the cursor cannot be moved here";
    press();
    EXPECT_EQ(window, popup->window);
    ASSERT_EQ(2, popup->roomCount);
    EXPECT_EQ(shown, *popup->rooms.at(popup->selected));
}

TEST_F(RoomManagerPopup, TheSelectedRowIsDrawnInItsBlueAndTheOtherInGrey)
{
    Dialog::RoomManager* popup = press();
    ASSERT_NE(nullptr, popup);
    ASSERT_NE(nullptr, popup->hwnd);
    // The cursor away from the popup (an earlier test leaves it over a row, and a hovered row
    // has its own colour), then the rows drawn again.
    RECT rect = {};
    GetWindowRect(popup->hwnd, &rect);
    const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN), screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int screenRight = screenLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1;
    const int screenBottom = screenTop + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1;
    SetCursorPos((rect.left + rect.right) / 2 > (screenLeft + screenRight) / 2 ? screenLeft : screenRight,
                 (rect.top + rect.bottom) / 2 > (screenTop + screenBottom) / 2 ? screenTop : screenBottom);
    pumpUntil([] { return false; }, 200);
    popup->hovered = -1;
    InvalidateRect(popup->hwnd, nullptr, TRUE);
    pumpUntil([] { return false; }, 200);
    // Read from the popup's own drawing (the screen's picture depends on where the session's
    // monitors put the root window's origin): below the names, right of the previews.
    POINT selectedAt = {rect.left + 240, rect.top + 45 * popup->selected + 40};
    POINT otherAt = {rect.left + 240, rect.top + 45 * (1 - popup->selected) + 40};
    ScreenToClient(popup->hwnd, &selectedAt);
    ScreenToClient(popup->hwnd, &otherAt);
    HDC dc = GetDC(popup->hwnd);
    ASSERT_NE(nullptr, dc);
    auto pixel = [&](POINT at) {
        const COLORREF c = GetPixel(dc, at.x, at.y);
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    };
    const uint32_t selectedPixel = pixel(selectedAt);
    const uint32_t otherPixel = pixel(otherAt);
    ReleaseDC(popup->hwnd, dc);
    auto channel = [](uint32_t value, int shift) { return int(value >> shift) & 255; };
    EXPECT_GT(channel(selectedPixel, 0), channel(selectedPixel, 16) + 100) << std::hex << selectedPixel;
    EXPECT_NEAR(channel(otherPixel, 0), channel(otherPixel, 16), 30) << std::hex << otherPixel;
    EXPECT_GT(channel(otherPixel, 8), 90) << std::hex << otherPixel;
}

// A stored preview: the 4-byte level count, the 32-byte description and the pixels.
Bytes preview(int32_t format, int32_t width, int32_t height, int pixelBytes)
{
    Bytes bytes;
    bytes.i32(1).i32(format);
    for (int i = 0; i < 5; ++i)
        bytes.i32(0);
    bytes.i32(width).i32(height);
    for (int i = 0; i < pixelBytes; ++i)
        bytes.u8(uint8_t(i * 7));
    return bytes;
}

TEST(RoomManagerPreview, IsReadOnlyWhenItsPixelsFitAndItsFormatIsKnown)
{
    const struct
    {
        const char* what;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"A8R8G8B8 whole", preview(21, 4, 3, 48), true},
        {"X8R8G8B8 with a byte more", preview(22, 4, 3, 49), true},
        {"R8G8B8 whole", preview(20, 4, 3, 36), true},
        {"R5G6B5 whole", preview(23, 4, 3, 24), true},
        {"one pixel byte short", preview(21, 4, 3, 47), false},
        {"size beyond the file", preview(21, 100000, 100000, 64), false},
        {"unknown format (DXT1)", preview(0x31545844, 4, 4, 64), false},
        {"unknown format (A16B16G16R16F)", preview(113, 2, 2, 64), false},
        {"no width", preview(21, 0, 3, 48), false},
        {"header only, cut", Bytes().i32(1).i32(21), false},
        {"empty", Bytes(), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::vector<uint8_t> copy = entry.bytes.v;
        FileArray file(copy.data(), uint32_t(copy.size()), false);
        Image image;
        EXPECT_EQ(entry.read, Dialog::RoomManager::readPreview(file, image));
        if (entry.read) {
            EXPECT_EQ(4, image.width);
            EXPECT_EQ(3, image.height);
            EXPECT_EQ(copy.data() + 36, image.data) << "the pixels follow the header";
        }
    }
}

TEST_F(RoomManagerPopup, ARowWithoutAReadablePreviewShowsTheDefaultPicture)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 250, 90, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    FileArray& stored = second->getSettings()->preview;
    const struct
    {
        const char* what;
        Bytes bytes;
        bool own;
    } cases[] = {
        {"whole", preview(21, 4, 3, 48), true},
        {"short", preview(21, 4, 3, 40), false},
        {"oversized", preview(21, 4000, 3000, 48), false},
        {"unknown format", preview(50, 4, 3, 48), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        FileArray bytes(const_cast<uint8_t*>(entry.bytes.v.data()), uint32_t(entry.bytes.v.size()), false);
        ASSERT_TRUE(stored.assign(bytes));
        Dialog::RoomManager::Item item(second, 1, parent);
        EXPECT_EQ(entry.own, item.ownPreview);
        ASSERT_NE(nullptr, item.preview.bitmap);
        // The default picture (resource 163) is not black.
        if (!entry.own && item.preview.pixels) {
            const Color* pixels = reinterpret_cast<const Color*>(item.preview.pixels);
            bool lit = false;
            for (int i = 0; i < 58 * 35 && !lit; ++i)
                lit = pixels[i].r || pixels[i].g || pixels[i].b;
            EXPECT_TRUE(lit);
        }
        EXPECT_NE(nullptr, item.nameWindow);
        EXPECT_EQ(L"Second", windowText(item.nameWindow));
    }
    stored.clear();
    DestroyWindow(parent);
}

} // namespace
