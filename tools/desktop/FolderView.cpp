// The desktop stand-in's list view of the desktop folder.
#include "FolderView.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>

// Shows a directory's entries in a list view child and keeps the find record of each one in
// entries. An item's lParam is the index of its record, which the sort callback uses to reach
// name, attributes, size and time, so items and entries must be cleared and refilled together.
// create comes first: without the window fill returns -1 and the other methods leave the control
// alone, though sortBy still stores the order that fill applies at its end.
bool FolderView::create(HWND parent, HINSTANCE instance)
{
    // The system image list is shared by every process: the list view must never destroy it.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | LVS_ICON |
                        LVS_AUTOARRANGE | LVS_SHAREIMAGELISTS;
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
    entries.clear();

    wchar_t folder[MAX_PATH] = {};
    // A set folderPath wins over the user's desktop directory. Having no folder gives -1, whereas
    // a search that fails to start gives 0, just like an empty folder.
    if (!folderPath.empty())
        lstrcpynW(folder, folderPath.c_str(), MAX_PATH);
    else if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return -1;
    if (!folder[0])
        return -1;

    // Room for the folder, a separator, a name and the terminator.
    const int pathSize = 2 * MAX_PATH + 2;
    wchar_t path[pathSize];
    _snwprintf(path, pathSize, L"%s\\*", folder);
    // _snwprintf writes no terminator when the text fills the buffer.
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

        entries.push_back(found);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = count;
        item.pszText = found.cFileName;
        item.iImage = icon;
        // The record's index, not the item's position: sorting moves items but leaves lParam
        // alone. The two also drift apart when an insert fails, since the record stays while count
        // does not advance.
        item.lParam = LPARAM(entries.size() - 1);
        if (SendMessageW(hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0)
            ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    sort();
    return count;
}

void FolderView::setView(View view)
{
    if (!hWnd)
        return;
    // The view type is a value within the mask, not separate flags, and LVS_ICON is zero, so the
    // old type must be cleared before the new one is set.
    const LONG_PTR style = GetWindowLongPtrW(hWnd, GWL_STYLE) & ~LONG_PTR(LVS_TYPEMASK);
    const LONG_PTR type = view == smallIcons ? LVS_SMALLICON : view == list ? LVS_LIST : LVS_ICON;
    SetWindowLongPtrW(hWnd, GWL_STYLE, style | type);
    // create sets only the large image list. The small one shares its icon indexes, so the items'
    // iImage values stay valid.
    if (view != largeIcons) {
        SHFILEINFOW info = {};
        const HIMAGELIST small = reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        if (small)
            SendMessageW(hWnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
    }
    SendMessageW(hWnd, LVM_ARRANGE, LVA_DEFAULT, 0);
    InvalidateRect(hWnd, nullptr, TRUE);
}

void FolderView::sortBy(SortKey key)
{
    order = key;
    sort();
}

void FolderView::sort()
{
    if (!hWnd)
        return;
    // The control hands compare the lParam of two items, plus this object as the third argument.
    SendMessageW(hWnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(compare));
    SendMessageW(hWnd, LVM_ARRANGE, LVA_DEFAULT, 0);
}

int CALLBACK FolderView::compare(LPARAM first, LPARAM second, LPARAM self)
{
    const FolderView* view = reinterpret_cast<const FolderView*>(self);
    if (size_t(first) >= view->entries.size() || size_t(second) >= view->entries.size())
        return 0;
    const WIN32_FIND_DATAW& a = view->entries[size_t(first)];
    const WIN32_FIND_DATAW& b = view->entries[size_t(second)];
    int result = 0;
    switch (view->order) {
    case byType: {
        // The type is the text from the last dot, ignoring case; a name without a dot counts as
        // empty and sorts before the others.
        const wchar_t* dotA = wcsrchr(a.cFileName, L'.');
        const wchar_t* dotB = wcsrchr(b.cFileName, L'.');
        result = _wcsicmp(dotA ? dotA : L"", dotB ? dotB : L"");
        break;
    }
    case bySize: {
        const ULONGLONG sizeA = ULONGLONG(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
        const ULONGLONG sizeB = ULONGLONG(b.nFileSizeHigh) << 32 | b.nFileSizeLow;
        // Compared rather than subtracted, because a 64-bit difference may not fit an int.
        result = sizeA < sizeB ? -1 : sizeA > sizeB ? 1 : 0;
        break;
    }
    case byDate:
        result = CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime);
        break;
    // Leaves result at 0, so the name comparison at the end decides.
    case byName:
        break;
    }
    // Folders first, then the key, then the name.
    const bool folderA = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool folderB = (b.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folderA != folderB)
        return folderA ? -1 : 1;
    return result ? result : _wcsicmp(a.cFileName, b.cFileName);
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
    // Green weighs most: RGB(0, 128, 128) gives (0 + 768 + 128) / 10 = 89, below 128, so the
    // labels turn white.
    SendMessageW(hWnd, LVM_SETTEXTCOLOR, 0, brightness < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    InvalidateRect(hWnd, nullptr, TRUE);
}

void FolderView::fitToParent()
{
    if (!hWnd)
        return;
    RECT client;
    GetClientRect(GetParent(hWnd), &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    MoveWindow(hWnd, 0, 0, client.right, client.bottom, TRUE);
}
