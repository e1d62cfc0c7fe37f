// The information, guide and quick-guide popups under Wine: the picture taken only at exactly
// 19,200 decoded bytes, the links opened only for the web, the layouts, the quick guide's
// start-up box saved at once, and one screenshot of each.
#include "DialogsFixture.h"
#include "MessagePump.h"
#include "RootScreenShot.h"

#include "base/GlobalSettings.h"
#include "dialogs/Dialog.h"
#include "dialogs/PopupGuide.h"
#include "dialogs/PopupInfo.h"
#include "dialogs/PopupQuickGuide.h"
#include "shell/Window.h"

#include "core/Base64.h"
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by recordOpen. SetUp empties it and the link test empties it again for each case, so a
// comparison sees one case's openings alone.
std::vector<std::wstring> opened;

// Has the signature of ShellExecuteW, so WinShell::shellExecute can point to it: the file argument
// is noted and nothing is launched. A null file is stored as an empty string, because a wstring
// can't be built from null.
HINSTANCE WINAPI recordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    opened.push_back(file ? file : L"");
    // ShellExecuteW reports success by a value above 32, so 33 is the smallest answer that counts
    // as opened.
    return reinterpret_cast<HINSTANCE>(INT_PTR(33));
}

// Base64 of count bytes (blue, green, red stripes), standard or URL-safe alphabet.
String picture(int count, bool urlSafe)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    // Each third byte is 200 and the others are the low byte of i * 31, so the bytes run 0, 31,
    // 200, 93, 124, 200. With three bytes to a pixel no pixel is wholly black, which the bitmap
    // check further down relies on.
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = static_cast<unsigned char>(i % 3 == 2 ? 200 : (i * 31) & 0xFF);
    // Goes in as the number of bytes and is used afterwards as the number of encoded characters,
    // so it can't be const or replaced by count.
    int length = count;
    char* encoded = base64Encode(bytes.data(), length, true, false, urlSafe);
    // The range constructor widens character by character, which is enough because Base64 is plain
    // ASCII. It takes the end from length and needs no terminating zero.
    std::wstring text(encoded, encoded + length);
    delete[] encoded;
    return String(text.c_str());
}

// False for a null handle, a destroyed window and a hidden one alike, so a popup may either not
// create a part or hide it. IsWindowVisible also needs the parents to be visible.
bool shows(HWND window)
{
    return window && IsWindow(window) && IsWindowVisible(window);
}

class InfoPopups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pointer is shared by the whole program, so it is kept here and put back in TearDown.
        savedOpen = WinShell::shellExecute;
        WinShell::shellExecute = recordOpen;
        opened.clear();
    }
    void TearDown() override
    {
        // closeAll ends the windows and update then deletes the closed dialog objects. Both run
        // while recordOpen is still in place.
        dialog->closeAll();
        dialog->update();
        WinShell::shellExecute = savedOpen;
    }

    // Creates and shows a notice over the first window. The result is null if none could be
    // created, so callers assert on it first. The object belongs to dialog, and callers must not
    // delete it or use it after the update that follows its closing.
    Dialog::PopupInfo* notice(const String& text, const String& link, const String& pictureText)
    {
        Dialog::PopupInfo* info = dialog->createPopupInfo();
        if (info)
            info->show(firstWindow(), String(L"Title"), text, link, pictureText, true);
        return info;
    }

    HINSTANCE(WINAPI* savedOpen)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
};

TEST(InfoPicture, DecodesOnlyExactly19200Bytes)
{
    // The sizes one below and one above the limit show that a short picture isn't padded and a
    // long one isn't cut. Zero and three bytes are well-formed Base64 and are still refused.
    const struct
    {
        int bytes;
        bool urlSafe;
        bool taken;
    } cases[] = {{19200, false, true}, {19200, true, true}, {19199, false, false}, {19201, false, false},
                 {0, false, false},     {3, false, false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.bytes << (entry.urlSafe ? " url-safe" : ""));
        // A new array for each case, so bytes left by an accepted picture can't influence the next
        // answer.
        DynArray<char> bytes(4096);
        EXPECT_EQ(entry.taken, Dialog::PopupInfo::decodePicture(picture(entry.bytes, entry.urlSafe), bytes));
    }
}

TEST_F(InfoPopups, APictureShowsOnlyWithExactly19200DecodedBytes)
{
    const struct
    {
        int bytes;
        bool withPicture;
    } cases[] = {{19200, true}, {19199, false}, {19201, false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bytes);
        // The size that fits is sent in the URL-safe alphabet and the two others in the standard
        // one, so this way of writing is also followed as far as the bitmap.
        Dialog::PopupInfo* info = notice(String(L"Body text"), String(), picture(entry.bytes, entry.bytes == 19200));
        ASSERT_NE(nullptr, info);
        ASSERT_NE(nullptr, info->hwnd);
        EXPECT_EQ(entry.withPicture, shows(info->pictureWindow));
        EXPECT_EQ(entry.withPicture, shows(info->textWindow)) << "the text shows only beside a picture";
        ASSERT_TRUE(shows(info->titleWindow));
        RECT title = {};
        GetWindowRect(info->titleWindow, &title);
        // GetWindowRect gives screen coordinates. Mapping the two corner points from the desktop
        // (null) to the popup makes title.left independent of where the sliding popup is at that
        // moment.
        MapWindowPoints(nullptr, info->hwnd, reinterpret_cast<POINT*>(&title), 2);
        // The title starts at 115 when it has to clear the picture and at 30 without one.
        EXPECT_EQ(entry.withPicture ? 20 + 95 : 20 + 10, title.left);
        if (entry.withPicture) {
            // The decoded picture reaches the bitmap (no black square).
            ASSERT_NE(nullptr, info->pictureBitmap.pixels);
            // 19,200 bytes are 80 by 80 pixels of three bytes. The index 40 * 80 + 40 = 3240 is
            // therefore the pixel in row 40, column 40, near the middle.
            const Color* pixels = reinterpret_cast<const Color*>(info->pictureBitmap.pixels);
            EXPECT_TRUE(pixels[40 * 80 + 40].r || pixels[40 * 80 + 40].g || pixels[40 * 80 + 40].b);
        }
        // The notice is closed and then deleted by update, so each case begins with no notice
        // open.
        info->close(0);
        dialog->update();
    }
}

TEST_F(InfoPopups, OnlyWebLinksOpenAndTheNoticeStays)
{
    // Two web addresses, one with a query, against a file address, a bare path and a script. The
    // refused ones are things the shell could otherwise be asked to run.
    const struct
    {
        const wchar_t* link;
        bool opens;
    } cases[] = {{L"https://news.example/item?1", true},
                 {L"http://news.example/", true},
                 {L"file:///C:/windows/system32/calc.exe", false},
                 {L"C:\\windows\\notepad.exe", false},
                 {L"javascript:alert(1)", false}};
    for (const auto& entry : cases) {
        // Narrowing character by character is enough for the trace, as the links in the table are
        // plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(entry.link, entry.link + wcslen(entry.link)));
        opened.clear();
        Dialog::PopupInfo* info = notice(String(L"Text"), String(entry.link), String());
        ASSERT_NE(nullptr, info);
        ASSERT_NE(nullptr, info->hwnd);
        // SendMessageW returns after the popup has handled the click, so opened can be compared at
        // once without pumping messages. The point is in the popup's client coordinates.
        SendMessageW(info->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100));
        // Compares the whole list: a web link must arrive once and unchanged, and a refused one
        // must leave the list empty.
        EXPECT_EQ(entry.opens ? std::vector<std::wstring>{entry.link} : std::vector<std::wstring>{}, opened);
        EXPECT_NE(nullptr, info->hwnd) << "the notice stays";
        info->close(0);
        dialog->update();
    }
}

TEST_F(InfoPopups, TheNoticeSlidesInAtTheTopRightAndClosesOnItsButton)
{
    Dialog::PopupInfo* info = notice(String(L"Text"), String(), String());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(400, info->startPosition.x);
    // The end is 400 - 320 - 180 = -100, so the notice travels 500 to the left from its start at
    // 400.
    EXPECT_EQ(400 - 320 - 180, info->endPosition.x);
    EXPECT_EQ(130, info->endPosition.y);
    // The slide advances while messages are pumped. 3000 is the longest wait in milliseconds, not
    // the expected duration.
    ASSERT_TRUE(pumpUntil([&] { return info->progress >= 1.0f; }, 3000));
    HWND button = GetDlgItem(info->hwnd, Dialog::Popup::closeButtonId);
    ASSERT_NE(nullptr, button);
    SendMessageW(button, BM_CLICK, 0, 0);
    // The button starts a closing that takes time, so the handle turns null some messages later
    // and not when BM_CLICK returns.
    ASSERT_TRUE(pumpUntil([&] { return info->hwnd == nullptr; }, 3000));
    // At this point the window is gone but the object still exists, marked by its bit. That is why
    // info could still be read in the wait above. The update below deletes it, and info must not
    // be used after that.
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::popupInfoBit);
    dialog->update();
    EXPECT_EQ(nullptr, dialog->getPopupInfo());
}

TEST_F(InfoPopups, TheGuideHasNoCloseButtonAndGoesWhenItsOwnerClosesIt)
{
    Dialog::PopupGuide* guide = dialog->createPopupGuide();
    ASSERT_NE(nullptr, guide);
    guide->show(firstWindow(), String(L"Throw the ball into the basket."));
    ASSERT_NE(nullptr, guide->hwnd);
    EXPECT_EQ(nullptr, GetDlgItem(guide->hwnd, Dialog::Popup::closeButtonId));
    EXPECT_EQ(L"Throw the ball into the basket.", windowText(guide->textWindow));
    // From -320 to -10 the guide moves 310 to the right, coming in from the left where the notice
    // comes from the right.
    EXPECT_EQ(-320, guide->startPosition.x);
    EXPECT_EQ(-10, guide->endPosition.x);
    // With no button to click, this call is the way the test closes it. The window again
    // disappears during later messages.
    guide->startClosing();
    ASSERT_TRUE(pumpUntil([&] { return guide->hwnd == nullptr; }, 3000));
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::popupGuideBit);
}

TEST_F(InfoPopups, TheQuickGuideSavesItsStartUpBoxAtOnceAndCloses)
{
    // globalSettings is shared by the tests, so the path and the flag are kept here and written
    // back at the end.
    const String savedPath = globalSettings->filePath;
    const int32_t savedFlag = globalSettings->quickGuide;
    const std::wstring path = L"QuickGuideSettings.jyd";
    // A file left by an earlier run could hold a 0 and make the check of the saved value pass
    // without any saving.
    DeleteFileW(path.c_str());
    globalSettings->filePath = String(path.c_str());
    // The box takes its state from this flag when the popup opens, so 1 is what makes it start
    // checked.
    globalSettings->quickGuide = 1;

    // A loopback address keeps the test off the network. The checks concern the popup's own window
    // and controls, not the page.
    dialog->openPopupQuickGuide(String(L"http://127.0.0.1:9/page-miniquickguide_1.php"), firstWindow());
    Dialog::PopupQuickGuide* guide =
        static_cast<Dialog::PopupQuickGuide*>(dialog->getKind(Dialog::popupQuickGuideKind));
    ASSERT_NE(nullptr, guide);
    ASSERT_NE(nullptr, guide->hwnd);
    RECT rect = {};
    GetWindowRect(guide->hwnd, &rect);
    EXPECT_EQ(573, rect.right - rect.left);
    EXPECT_EQ(217, rect.bottom - rect.top);
    // Starts exactly its own width to the left of zero, so none of it lies at a positive x until
    // it slides in.
    EXPECT_EQ(-573, guide->startPosition.x);
    EXPECT_EQ(40, guide->endPosition.x);
    // (280 - 217) * 0.23 is 14.49, and the cast cuts it to 14.
    EXPECT_EQ(int((280 - 217) * 0.23f), guide->endPosition.y);
    HWND box = GetDlgItem(guide->hwnd, Dialog::PopupQuickGuide::checkBoxId);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(BST_CHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    ASSERT_TRUE(pumpUntil([&] { return guide->progress >= 1.0f; }, 3000));

    // BM_CLICK toggles the box and notifies the popup before it returns, so the setting can be
    // read on the next line.
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(0, globalSettings->quickGuide);
    // A second object reads the file back. Its flag is preset to 1, so the 0 expected below can
    // come from the file and not from a starting value.
    GlobalSettings stored;
    stored.filePath = String(path.c_str());
    stored.quickGuide = 1;
    stored.load();
    EXPECT_EQ(0, stored.quickGuide) << "saved at once";

    SendMessageW(GetDlgItem(guide->hwnd, Dialog::PopupQuickGuide::closeButtonId), BM_CLICK, 0, 0);
    // The state changes at once, while the window lives on until the closing has run. The two are
    // therefore checked apart.
    EXPECT_EQ(Dialog::PopupQuickGuide::closing, guide->state);
    ASSERT_TRUE(pumpUntil([&] { return guide->hwnd == nullptr; }, 3000));
    EXPECT_NE(0u, dialog->getDestroyMask() & Dialog::popupQuickGuideBit);

    globalSettings->filePath = savedPath;
    globalSettings->quickGuide = savedFlag;
    DeleteFileW(path.c_str());
}

TEST_F(InfoPopups, ScreenshotsShowTheGreyBodiesOfNoticeGuideAndQuickGuide)
{
    Dialog::PopupInfo* info = notice(String(L"Text"), String(), picture(19200, false));
    Dialog::PopupGuide* guide = dialog->createPopupGuide();
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, guide);
    guide->show(firstWindow(), String(L"Rules"));
    // The quick guide goes over the second window, while the notice and the guide share the first.
    dialog->openPopupQuickGuide(String(L"about:blank"), secondWindow());
    Dialog::PopupQuickGuide* quick =
        static_cast<Dialog::PopupQuickGuide*>(dialog->getKind(Dialog::popupQuickGuideKind));
    ASSERT_NE(nullptr, quick);
    ASSERT_TRUE(pumpUntil([&] { return info->progress >= 1.0f && guide->progress >= 1.0f && quick->progress >= 1.0f; },
                          3000));
    // The condition is never true, so this just pumps messages for 300 ms to let the popups paint.
    // Its false result is expected and ignored.
    pumpUntil([] { return false; }, 300);
    // Moved into view, each on its own place.
    SetWindowPos(info->hwnd, nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(guide->hwnd, nullptr, 700, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(quick->hwnd, nullptr, 50, 700, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The same wait again, because the moved windows have to be repainted before the picture is
    // taken.
    pumpUntil([] { return false; }, 300);
    RootScreenShot shot;
    ASSERT_TRUE(shot.take()) << shot.why();
    // Points are screen coordinates, written as the position given to SetWindowPos plus an offset
    // inside the popup: 700 + 200 and 500 + 150 give 900, 650 for the notice.
    struct Probe
    {
        HWND window;
        POINT point;
        int grey;
    } probes[] = {
        {info->hwnd, {700 + 200, 500 + 150}, 110},
        {guide->hwnd, {700 + 200, 100 + 200}, 110},
        // Right of the start-up box's text, inside its row.
        {quick->hwnd, {50 + 290, 700 + 212}, 180},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.grey);
        // If something else lies over the popup, the pixel would belong to that window, so the
        // probe is left out instead of failing.
        if (!uncovered(probe.window))
            continue;
        const uint32_t pixel = shot.pixel(probe.point.x, probe.point.y);
        // Red, green and blue are checked one by one, so a coloured pixel fails even if its
        // brightness fits. The tolerance of 40 accepts 70 to 150 for a grey of 110, and 140 to 220
        // for 180.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(probe.grey, int(pixel >> shift) & 255, 40) << std::hex << pixel;
    }
}

} // namespace
