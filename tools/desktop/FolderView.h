// The "FolderView" list view of the desktop stand-in: the entries of the user's
// desktop folder as large icons of the system image list, on the desktop colour.
#pragma once

#include <windows.h>

class FolderView
{
public:
    // Creates the list view as a child filling `parent`; false when it could not be made.
    bool create(HWND parent, HINSTANCE instance);

    // Lists the visible entries of the desktop folder again. Number of items listed;
    // -1 when the desktop folder is unknown.
    int fill();

    // Takes the current system desktop colour for the background.
    void applyColours();

    // Makes the list view fill its parent's client area.
    void fitToParent();

    HWND handle() const { return hWnd; }

private:
    HWND hWnd = nullptr;
};
