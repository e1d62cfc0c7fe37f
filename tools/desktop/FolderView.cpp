// The desktop stand-in's list view of the desktop folder.
#include "FolderView.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>

bool FolderView::create(HWND parent, HINSTANCE instance)
{
    // The system image list is shared by every process: the list view must never destroy it.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | LVS_ICON |
                        LVS_AUTOARRANGE | LVS_SHAREIMAGELISTS | LVS_SORTASCENDING;
    hWnd = CreateWindowExW(0, WC_LISTVIEWW, L"FolderView", style, 0, 0, 0, 0, parent, nullptr,
                           instance, nullptr);
    if (!hWnd)
        return false;

    SHFILEINFOW info = {};
    const HIMAGELIST large = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
    if (large)
        SendMessageW(hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));

    applyColours();
    fitToParent();
    return true;
}

int FolderView::fill()
{
    if (!hWnd)
        return -1;
    SendMessageW(hWnd, LVM_DELETEALLITEMS, 0, 0);

    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return -1;
    if (!folder[0])
        return -1;

    // Room for the folder, a separator, a name and the terminator.
    const int pathSize = 2 * MAX_PATH + 2;
    wchar_t path[pathSize];
    _snwprintf(path, pathSize, L"%s\\*", folder);
    path[pathSize - 1] = 0;

    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;

    int count = 0;
    do {
        const wchar_t* name = found.cFileName;
        if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
            continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;

        _snwprintf(path, pathSize, L"%s\\%s", folder, name);
        path[pathSize - 1] = 0;
        SHFILEINFOW info = {};
        const int icon =
            SHGetFileInfoW(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON)
                ? info.iIcon
                : 0;

        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = count;
        item.pszText = found.cFileName;
        item.iImage = icon;
        if (SendMessageW(hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0)
            ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

void FolderView::applyColours()
{
    if (!hWnd)
        return;
    const COLORREF desktop = GetSysColor(COLOR_DESKTOP);
    SendMessageW(hWnd, LVM_SETBKCOLOR, 0, desktop);
    SendMessageW(hWnd, LVM_SETTEXTBKCOLOR, 0, desktop);
    // Labels in white or black, whichever stands out on the desktop colour.
    const int brightness = (GetRValue(desktop) * 3 + GetGValue(desktop) * 6 + GetBValue(desktop)) / 10;
    SendMessageW(hWnd, LVM_SETTEXTCOLOR, 0, brightness < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    InvalidateRect(hWnd, nullptr, TRUE);
}

void FolderView::fitToParent()
{
    if (!hWnd)
        return;
    RECT client;
    GetClientRect(GetParent(hWnd), &client);
    MoveWindow(hWnd, 0, 0, client.right, client.bottom, TRUE);
}
