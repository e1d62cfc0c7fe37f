// The dialogs' shared helpers: line lists from the test HTTP server, the monitor combo box over
// the supplied monitors, the room-folder browser through its replaceable dialog, and
// controls cut into a region.
#include "DialogsFixture.h"
#include "NetworkTestSupport.h"

#include "dialogs/Dialog.h"
#include "base/LanguageManager.h"

#include "core/DynArray.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RequestLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_ENV("QUORVEL_HTTP_PORT");
        root = environmentPath("QUORVEL_HTTP_ROOT");
        services.reset(new ScopedServiceSettings("WebHost = 127.0.0.1\r\nHttpPort = " +
                                                 std::to_string(environmentPort("QUORVEL_HTTP_PORT")) + "\r\n"));
    }

    // The file must be in place before the request for it. A failed write ends only this helper,
    // because ASSERT returns from the function it stands in, so the calling test still runs on.
    void serve(const wchar_t* name, const std::string& text)
    {
        ASSERT_TRUE(writeFileBytes(root + L"\\" + name, std::vector<uint8_t>(text.begin(), text.end())));
    }

    // Copies the first count elements, where count is what requestLines returned for the same
    // array. A count of 0 gives an empty vector.
    template<int capacity>
    static std::vector<std::wstring> texts(DynArray<Dialog::TextLine<capacity>>& lines, int count)
    {
        std::vector<std::wstring> result;
        for (int i = 0; i < count; ++i)
            result.push_back(lines.at(i)->text);
        return result;
    }

    std::wstring root;
    // Held by pointer because the settings text needs the port, which is only read in SetUp. It
    // lives until the fixture of this one test is destroyed.
    std::unique_ptr<ScopedServiceSettings> services;
};

TEST_F(RequestLines, SplitsAtLineFeedsSkippingOnlyALeadingOneAndKeepingEmptyLinesAndCarriageReturns)
{
    struct Case
    {
        const char* text;
        std::vector<std::wstring> lines;
    };
    // In the second case the line feed after "two\r" ends that line without adding an empty third
    // one. In the third case the first line feed is skipped and the second ends an empty line.
    const Case cases[] = {
        {"\nfirst\n\nsecond", {L"first", L"", L"second"}},
        {"one\r\ntwo\r\n", {L"one\r", L"two\r"}},
        {"\n\nafter", {L"", L"after"}},
        {"single", {L"single"}},
    };
    // Numbers the files lines0.txt to lines3.txt, so no case can be answered with the text of an
    // earlier one.
    int index = 0;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        const std::wstring name = L"lines" + std::to_wstring(index++) + L".txt";
        serve(name.c_str(), entry.text);
        DynArray<Dialog::TextLine<64>> lines;
        const int count = Dialog::requestLines(lines, (L"/" + name).c_str());
        // Comparing whole vectors checks the returned count as well as the texts.
        EXPECT_EQ(entry.lines, texts(lines, count));
    }
}

TEST_F(RequestLines, AMissingPageGivesNoLines)
{
    DynArray<Dialog::TextLine<64>> lines;
    EXPECT_EQ(0, Dialog::requestLines(lines, L"/no-such-list.txt"));
}

TEST_F(RequestLines, ALineLongerThanItsElementIsCutToTheElement)
{
    serve(L"long.txt", "abcdefghijkl\nxy");
    // Eight characters hold seven and the terminator, so "abcdefghijkl" becomes "abcdefg". The
    // dropped "hijkl" must not turn up as a line of its own; the next element is "xy".
    DynArray<Dialog::TextLine<8>> lines;
    const int count = Dialog::requestLines(lines, L"/long.txt");
    EXPECT_EQ((std::vector<std::wstring>{L"abcdefg", L"xy"}), texts(lines, count));
}

TEST(MonitorCombo, ListsEveryMonitorAndSelectsTheWindowsOwn)
{
    supplyMonitors();
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, combo);
    // The count of two below holds only if filling empties the list first. The second pass checks
    // this again, starting from the entries of the first.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"stale entry"));
    for (Window* window : {firstWindow(), secondWindow()}) {
        ASSERT_NE(nullptr, window);
        Dialog::fillMonitorCombo(window, combo);
        ASSERT_EQ(2, SendMessageW(combo, CB_GETCOUNT, 0, 0));
        // CB_GETLBTEXT takes no buffer size, so these arrays must have room for the longest device
        // name and its terminator.
        wchar_t first[64] = {}, selected[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
        EXPECT_STREQ(firstMonitor, first);
        const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        ASSERT_NE(CB_ERR, entry);
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(entry), reinterpret_cast<LPARAM>(selected));
        EXPECT_STREQ(window->getMonitor().deviceName, selected);
    }
    DestroyWindow(combo);
}

// Written by answerBrowse on each call, so a test can see which title the helper passed.
std::wstring browseTitle;
std::wstring browseAnswer;

// Has the signature of SHBrowseForFolderW so that it can take its place. A null result means
// cancel, which is also what a path the shell cannot parse produces.
PIDLIST_ABSOLUTE WINAPI answerBrowse(LPBROWSEINFOW info)
{
    browseTitle = info->lpszTitle ? info->lpszTitle : L"";
    EXPECT_TRUE(info->ulFlags & BIF_RETURNONLYFSDIRS);
    EXPECT_TRUE(info->ulFlags & BIF_NEWDIALOGSTYLE);
    if (browseAnswer.empty())
        return nullptr;
    PIDLIST_ABSOLUTE chosen = nullptr;
    // The shell allocates the item list, and returning it hands it to the caller, as the real
    // dialog does.
    if (FAILED(SHParseDisplayName(browseAnswer.c_str(), nullptr, &chosen, 0, nullptr)))
        return nullptr;
    // A fixed name that differs from the folder's own shows that the name field is filled from
    // this buffer and not from the path.
    wcscpy(info->pszDisplayName, L"Picked");
    return chosen;
}

std::wstring itemText(HWND parent, int id)
{
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(parent, id, text, MAX_PATH);
    return text;
}

TEST(RoomFolder, APickedFolderFillsNameAndPathAndCancelLeavesThem)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id. The text "before" makes an
    // untouched field recognisable after a cancel.
    for (int id : {11, 12})
        CreateWindowExW(0, L"EDIT", L"before", WS_CHILD, 0, 0, 50, 20, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = folder;
    // GetTempPathW ends its result with a backslash, which the path read back from the item list
    // is not expected to have.
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    // The hook is static and outlives the test. Only EXPECT checks stand between here and the
    // restore, so a failed one does not skip it.
    auto saved = ItemIDList::browseDialog;
    ItemIDList::browseDialog = answerBrowse;

    browseAnswer.clear();
    EXPECT_FALSE(Dialog::selectRoomFolder(parent, 11, 12));
    EXPECT_EQ(L"before", itemText(parent, 11));
    EXPECT_EQ(L"before", itemText(parent, 12));
    EXPECT_EQ(std::wstring(LanguageManager::getText(L"RoomSelFolder").getText()), browseTitle);

    browseAnswer = path;
    EXPECT_TRUE(Dialog::selectRoomFolder(parent, 11, 12));
    EXPECT_EQ(L"Picked", itemText(parent, 11));
    // Case is ignored because the path has passed through the shell, which may spell it
    // differently.
    EXPECT_EQ(0, _wcsicmp(path.c_str(), itemText(parent, 12).c_str())) << itemText(parent, 12);

    ItemIDList::browseDialog = saved;
    DestroyWindow(parent);
}

TEST(RegionControls, EachAddsItsRectangleWithTheCornersCutByOnePixel)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain pointer, which lets helpers with
        // different parameters share one table.
        HWND (*make)(HWND, HRGN);
        const wchar_t* className;
        LONG style;
    };
    const Case cases[] = {
        {"button", [](HWND p, HRGN r) { return Dialog::createButton(p, r, 10, 20, 30, 40, 7, L"X"); }, L"Button", 0},
        {"vertical", [](HWND p, HRGN r) { return Dialog::createVerticalScrollBar(p, r, 10, 20, 30, 40, 7); },
         L"ScrollBar", SBS_VERT},
        {"horizontal", [](HWND p, HRGN r) { return Dialog::createHorizontalScrollBar(p, r, 10, 20, 30, 40, 7); },
         L"ScrollBar", SBS_HORZ},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        HWND child = entry.make(parent, region);
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(7, GetDlgCtrlID(child));
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        EXPECT_EQ(0, _wcsicmp(entry.className, className));
        // SBS_HORZ is 0, so the horizontal bar and the button both expect 0 and only the vertical
        // bar expects a set bit.
        EXPECT_EQ(entry.style, GetWindowLongW(child, GWL_STYLE) & (SBS_VERT | SBS_HORZ));
        // The style bit is read directly because IsWindowVisible would also ask the parent, which
        // is hidden.
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
        // The control spans (10, 20) to (39, 59); the region keeps one pixel off each side and
        // cuts one more at each corner.
        for (POINT inside : {POINT{11, 22}, POINT{12, 21}, POINT{38, 57}, POINT{37, 58}, POINT{25, 40}})
            EXPECT_TRUE(PtInRegion(region, inside.x, inside.y)) << inside.x << "," << inside.y;
        for (POINT outside : {POINT{11, 21}, POINT{38, 21}, POINT{11, 58}, POINT{38, 58}, POINT{10, 30},
                              POINT{39, 30}, POINT{25, 20}, POINT{25, 59}})
            EXPECT_FALSE(PtInRegion(region, outside.x, outside.y)) << outside.x << "," << outside.y;
        DeleteObject(region);
        DestroyWindow(child);
    }
    DestroyWindow(parent);
}

} // namespace
