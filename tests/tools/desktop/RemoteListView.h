// Reads a list view of another process: its item texts travel through memory placed in
// that process, since list-view messages carry plain pointers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RemoteListView
{
public:
    explicit RemoteListView(HWND listView) : hWnd(listView) {}

    // The texts of all items in order; empty when the process cannot be read.
    std::vector<std::wstring> itemTexts() const;

private:
    HWND hWnd;
};
