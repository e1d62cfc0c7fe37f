// Tab dialogs: pages per tab, switching, the page limit and the page layout.
#include "DialogTestIds.h"
#include "DialogTestTools.h"

#include "platform/DialogTab.h"

#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

// Drives a Tab dialog on a real tab control through adding, switching, renaming, laying out and
// closing its pages. TabsDialog passes notifications and WM_DESTROY on to Tab::handleMessage; the
// tests call that method directly to see its return value, or go through the dialog's window with
// notify. A switch has three steps in a fixed order: TCN_SELCHANGING hides the current page, the
// control's selection moves, and TCN_SELCHANGE shows the page now selected. The fixture opens a
// new dialog without pages for each test.
INT_PTR CALLBACK pageProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class TabsDialog : public Tab
{
public:
    TabsDialog() : Tab(IDC_TABS) {}

    INT_PTR dialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG)
            return TRUE;
        // Only WM_NOTIFY carries a header in lParam; for WM_DESTROY the cast pointer means nothing
        // and must not be read.
        if (message == WM_NOTIFY || message == WM_DESTROY)
            return handleMessage(message, reinterpret_cast<const NMHDR*>(lParam), wParam);
        return 0;
    }
};

class TabDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initCommonControls();
        dialog.open(IDD_TABS, nullptr, true);
        ASSERT_TRUE(IsWindow(dialog.hwnd));
        tabs = GetDlgItem(dialog.hwnd, IDC_TABS);
        ASSERT_NE(tabs, nullptr);
    }

    // Sends the tab control's notification to the dialog; the dialog's answer.
    LRESULT notify(UINT code)
    {
        // Built by hand because a tab control sends neither TCN_SELCHANGING nor TCN_SELCHANGE when
        // its selection is set with TCM_SETCURSEL.
        NMHDR header = {tabs, IDC_TABS, code};
        SendMessageW(dialog.hwnd, WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&header));
        // A dialog procedure leaves its answer to a notification in DWLP_MSGRESULT; its own return
        // value only says whether it handled the message.
        return GetWindowLongPtrW(dialog.hwnd, DWLP_MSGRESULT);
    }

    // Reads the page's own style bit, since IsWindowVisible would also depend on whether the
    // parent windows are visible.
    bool shown(int page) { return (GetWindowLongPtrW(dialog.pages[page], GWL_STYLE) & WS_VISIBLE) != 0; }

    TabsDialog dialog;
    HWND tabs = nullptr;
};

TEST_F(TabDialog, ShowsFirstPageAndSwitchesOnSelection)
{
    EXPECT_EQ(dialog.addPage(L"One", IDD_PAGE, pageProc, 0), 0);
    EXPECT_EQ(dialog.addPage(L"Two", IDD_PAGE, pageProc, 0), 1);
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));

    NMHDR header = {tabs, IDC_TABS, static_cast<UINT>(TCN_SELCHANGING)};
    EXPECT_EQ(dialog.handleMessage(WM_NOTIFY, &header, IDC_TABS), 1);
    EXPECT_FALSE(shown(0));
    // The selection has to move between the two notifications, because the second one shows
    // whichever tab is selected by then.
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    EXPECT_EQ(dialog.handleMessage(WM_NOTIFY, &header, IDC_TABS), 1);
    EXPECT_TRUE(shown(1));
    EXPECT_EQ(dialog.currentPage, 1);

    // Through the dialog's own messages, back to the first page.
    notify(static_cast<UINT>(TCN_SELCHANGING));
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
    notify(static_cast<UINT>(TCN_SELCHANGE));
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    EXPECT_EQ(dialog.currentPage, 0);

    // Other notifications and other controls are not the tab dialog's.
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    // The header still names the tab control here, so it is the id in wParam that makes the dialog
    // ignore the message.
    EXPECT_EQ(dialog.handleMessage(WM_NOTIFY, &header, IDC_TABS + 1), 0);
    header.code = static_cast<UINT>(NM_CLICK);
    EXPECT_EQ(dialog.handleMessage(WM_NOTIFY, &header, IDC_TABS), 0);
}

TEST_F(TabDialog, RenamesAPage)
{
    dialog.addPage(L"Old", IDD_PAGE, pageProc, 0);
    dialog.setPageTitle(0, L"New");
    wchar_t title[16] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    // Counts characters, not bytes, and includes the terminating null.
    item.cchTextMax = 16;
    SendMessageW(tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(title, L"New");
}

TEST_F(TabDialog, SeventeenthPageIsRefused)
{
    for (int i = 0; i < Tab::maxPages; ++i)
        ASSERT_EQ(dialog.addPage(L"Page", IDD_PAGE, pageProc, 0), i);
    // Kept so that a refused page which overwrote the last slot would be noticed.
    HWND lastPage = dialog.pages[Tab::maxPages - 1];

    EXPECT_EQ(dialog.addPage(L"Too many", IDD_PAGE, pageProc, 0), -1);
    EXPECT_EQ(dialog.pageCount, Tab::maxPages);
    EXPECT_EQ(dialog.pages[Tab::maxPages - 1], lastPage);
    // The refusal must come without a stray tab, or tabs and pages would no longer match by index.
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), Tab::maxPages);
}

TEST_F(TabDialog, LaysPagesOverTheDisplayArea)
{
    dialog.addPage(L"One", IDD_PAGE, pageProc, 0);
    dialog.addPage(L"Two", IDD_PAGE, pageProc, 0);
    dialog.layoutPages();

    RECT control, strip;
    GetWindowRect(tabs, &control);
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&strip));
    for (int i = 0; i < 2; ++i) {
        RECT page;
        GetWindowRect(dialog.pages[i], &page);
        EXPECT_GT(page.left, control.left);
        // The item rectangle is in the tab control's client coordinates and the page's in screen
        // coordinates, so the control's top is added before comparing.
        EXPECT_GE(page.top, control.top + strip.bottom);
        EXPECT_LT(page.right, control.right);
        EXPECT_LT(page.bottom, control.bottom);
        // A page shrunk to nothing would pass the border checks above; in a control 300 wide this
        // one asks for more than 150.
        EXPECT_GT(page.right - page.left, (control.right - control.left) / 2);
    }
}

TEST_F(TabDialog, CloseTabDestroysPagesAndDialog)
{
    dialog.addPage(L"One", IDD_PAGE, pageProc, 0);
    // Both handles are copied first, since closeTab resets the page count and the dialog's handle.
    HWND page = dialog.pages[0];
    HWND window = dialog.hwnd;
    dialog.closeTab();
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.pageCount, 0);
    EXPECT_EQ(dialog.hwnd, nullptr);
}

} // namespace
