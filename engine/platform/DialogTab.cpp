// Tab dialogs: pages per tab, switched on the tab control's notifications.
#include "platform/DialogTab.h"

#include "core/CrashTrace.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"

#include <commctrl.h>

// Runs a dialog whose tabs each have a child dialog as their page. addPage fills pages in the same
// order as the tabs, so one index serves both, and handleMessage, which the dialog's procedure has
// to call, uses it to hide the old page and show the new one. pageCount bounds each loop over the
// pages, and destroyPages resets it to 0, which makes repeated teardown harmless.
TRACE_FILE(L"platform/DialogTab.cpp");

Tab::Tab(int controlId) : tabControlId(controlId), pageCount(0), currentPage(0), pages()
{
}

Tab::~Tab()
{
    closeTab();
}

void Tab::closeTab()
{
    destroyPages();
    if (!hwnd)
        return;
    if (modeless) {
        // hwnd is cleared before the window goes, so a closeTab called during its destruction
        // returns early.
        HWND window = hwnd;
        hwnd = nullptr;
        DestroyWindow(window);
    } else {
        EndDialog(hwnd, 0);
    }
}

int Tab::addPage(const wchar_t* title, int resourceId, DLGPROC dialogProc, LPARAM parameter)
{
    TRACE_HERE();
    if (pageCount >= maxPages)
        return -1;
    HWND tabs = GetDlgItem(hwnd, tabControlId);
    HINSTANCE module = programModule();
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(static_cast<uint16_t>(resourceId)), hwnd,
                                   dialogProc, parameter);
    // The page is created before its tab is inserted, so a failure leaves no tab without a page.
    if (!page)
        return -1;
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(title);
    SendMessageW(tabs, TCM_INSERTITEMW, pageCount, reinterpret_cast<LPARAM>(&item));
    const int index = pageCount;
    pages[pageCount++] = page;
    if (index == 0) {
        currentPage = 0;
        ShowWindow(page, SW_SHOW);
    }
    return index;
}

void Tab::setPageTitle(int index, const wchar_t* title)
{
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(title);
    SendDlgItemMessageW(hwnd, tabControlId, TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item));
}

void Tab::enableThemeTexture()
{
    const OSVERSIONINFOEXW& info = OSVersion::instance().info;
    // Version 5.0 is turned away; 5.1 and 6.0 pass.
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        (info.dwMajorVersion < 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion < 1)))
        return;
    for (int i = 0; i < pageCount; ++i)
        enableThemeDialogTexture(pages[i]);
}

void Tab::layoutPages()
{
    HWND tabs = GetDlgItem(hwnd, tabControlId);
    if (!tabs)
        return;
    // Covers only the pages present now; one added later needs another call.
    for (int i = 0; i < pageCount; ++i)
        layoutPage(tabs, hwnd, pages[i]);
}

int Tab::handleMessage(UINT message, const NMHDR* header, WPARAM wParam)
{
    if (message == WM_DESTROY) {
        destroyPages();
        return 0;
    }
    if (message != WM_NOTIFY || static_cast<int>(wParam) != tabControlId || !header)
        return 0;
    // This arrives before the selection moves, so currentPage still names the page to hide.
    if (header->code == static_cast<UINT>(TCN_SELCHANGING)) {
        if (currentPage >= 0 && currentPage < pageCount)
            ShowWindow(pages[currentPage], SW_HIDE);
        return 1;
    }
    if (header->code == static_cast<UINT>(TCN_SELCHANGE)) {
        const int selected = static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0));
        // TCM_GETCURSEL gives -1 when no tab is selected; currentPage then keeps its value.
        if (selected >= 0 && selected < pageCount) {
            currentPage = selected;
            ShowWindow(pages[currentPage], SW_SHOW);
        }
        return 1;
    }
    return 0;
}

void Tab::destroyPages()
{
    for (int i = 0; i < pageCount; ++i) {
        // A page may already have been destroyed along with its parent dialog.
        if (IsWindow(pages[i]))
            DestroyWindow(pages[i]);
        pages[i] = nullptr;
    }
    pageCount = 0;
}
