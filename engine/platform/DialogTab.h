// A dialog with pages: one modeless child dialog per tab of a tab control.
#pragma once

#include "platform/DialogTemplate.h"

#include <windows.h>

#include <stdint.h>

class Tab : public Template
{
public:
    static constexpr int maxPages = 16;

    // No pages; tabControlId is the dialog item id of the tab control.
    explicit Tab(int tabControlId);
    // Closes the tab dialog (closeTab).
    ~Tab() override;

    // Destroys the pages, then ends (modal) or destroys (modeless) the dialog.
    virtual void closeTab();

    // Adds a tab titled title and its page, a modeless child dialog of resourceId with
    // dialogProc and parameter; the first page is shown. The page's index; -1 when all 16
    // pages are in use or the page cannot be made (nothing is added then).
    int addPage(const wchar_t* title, int resourceId, DLGPROC dialogProc, LPARAM parameter);
    void setPageTitle(int index, const wchar_t* title);
    // Gives every page the themed tab background, on Windows XP and later.
    void enableThemeTexture();
    // Places every page over the tab control's display area.
    void layoutPages();
    // WM_DESTROY destroys the pages; the tab control's TCN_SELCHANGING hides the current page
    // and TCN_SELCHANGE shows the selected one (1). 0 for anything else.
    int handleMessage(UINT message, const NMHDR* header, WPARAM wParam);
    // Destroys every page.
    void destroyPages();

    int32_t tabControlId;
    int32_t pageCount;
    int32_t currentPage;
    HWND pages[maxPages];
};
