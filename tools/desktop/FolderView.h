// The "FolderView" list view of the desktop stand-in: the entries of the user's
// desktop folder as large icons of the system image list, on the desktop colour.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class FolderView
{
public:
    enum View { largeIcons, smallIcons, list };
    enum SortKey { byName, byType, bySize, byDate };

    // Creates the list view as a child filling `parent`; false when it could not be made.
    bool create(HWND parent, HINSTANCE instance);

    // The folder listed: an empty text lists the user's desktop folder (the default).
    void setFolder(const std::wstring& path) { folderPath = path; }

    // Lists the visible entries of the folder again. Number of items listed;
    // -1 when the desktop folder is unknown.
    int fill();

    // Takes the current system desktop colour for the background.
    void applyColours();

    // Makes the list view fill its parent's client area.
    void fitToParent();

    // Shows the entries as large icons, small icons or a list.
    void setView(View view);
    // Orders the entries by the key, and keeps that order when the list is filled again.
    void sortBy(SortKey key);

    HWND handle() const { return hWnd; }

private:
    static int CALLBACK compare(LPARAM first, LPARAM second, LPARAM self);
    void sort();

    HWND hWnd = nullptr;
    // What was found of each entry; an item's lParam is its index.
    std::vector<WIN32_FIND_DATAW> entries;
    SortKey order = byName;
    std::wstring folderPath;
};
