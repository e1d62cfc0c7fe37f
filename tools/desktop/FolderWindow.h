// The stand-in's folder window (desktop.exe /folder:PATH): what Wine lacks of the shell's
// Explorer window, a visible "CabinetWClass" window titled with the folder's name that lists
// the folder and takes files by paste (its menu's "Paste" and Ctrl+V) and by OLE drop, moving
// or copying them into the folder through the shell.
#pragma once

#include "FolderView.h"

#include <ole2.h>
#include <windows.h>

#include <string>
#include <vector>

class FolderWindow
{
public:
    static constexpr const wchar_t* className = L"CabinetWClass";
    // The menu command of "Paste".
    static constexpr UINT commandPaste = 0x7010;

    FolderWindow() = default;
    FolderWindow(const FolderWindow&) = delete;
    FolderWindow& operator=(const FolderWindow&) = delete;
    ~FolderWindow();

    // Creates and shows the window on the folder and takes drops; false when the folder does
    // not exist or a window could not be made. The thread must have initialised OLE.
    bool create(HINSTANCE instance, const std::wstring& folder);
    HWND handle() const { return hWnd; }

    // Signalled when the folder changes; null while it is polled.
    HANDLE folderChange() const { return folderWatch; }
    // Lists the folder again.
    void onFolderChanged();

    // The clipboard's files into the folder: moved when the clipboard asks for a move (a cut,
    // which is then emptied), else copied. False when the clipboard holds no files or the
    // shell failed.
    bool paste();
    // The data's files (CF_HDROP) moved or copied into the folder; a name taken there gets a
    // new one rather than being overwritten. False when the data holds no files or the shell
    // failed.
    bool transfer(IDataObject* data, bool move);
    // The effect of a drop with these keys among the allowed effects: Ctrl copies, else a move
    // where allowed; DROPEFFECT_NONE for data without files.
    static DWORD dropEffect(DWORD keys, DWORD allowed, bool hasFiles);

private:
    class DropTarget;
    static LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK listProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    void showMenu(POINT at);
    // The folder's names and sizes, compared on each poll.
    std::wstring readListing() const;
    static const UINT_PTR pollTimer = 1;

    HWND hWnd = nullptr;
    FolderView view;
    std::wstring folderPath;
    HANDLE folderWatch = nullptr;
    std::wstring listing;
    DropTarget* dropTarget = nullptr;
};
