// desktop.exe /folder:PATH: the Explorer window the tutorial's file lessons look for. Files reach
// it through the clipboard in the shell's own formats (CF_HDROP and "Preferred DropEffect"),
// and the shell moves or copies them into the folder.
#include "RemoteListView.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The stand-in's command of its menu's "Paste".
const WPARAM kPaste = 0x7010;

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A failed open records a fatal failure but returns only from this helper; the calling test runs
// on. CREATE_ALWAYS empties a file that is already there, and the bytes go in without the
// terminating zero, so "" makes an empty file.
void writeFile(const std::wstring& path, const char* content)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content, DWORD(strlen(content)), &written, nullptr);
    CloseHandle(file);
}

// Reads one buffer of at most 256 bytes, enough for the short texts of these tests. A file that
// can't be opened gives a text no test writes, so a comparison fails with a readable message.
std::string readFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[256];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// The condition is tested before the clock, so one that already holds succeeds without any wait.
// The unsigned difference of tick counts stays right when the counter wraps past zero.
bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 15000)
{
    const DWORD start = GetTickCount();
    // Messages are answered meanwhile: a clipboard owner of this process renders its data
    // when the stand-in asks.
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        // With no handles to wait for, this is a sleep of 50 ms that a message cuts short. The
        // limit matters: files and other processes' windows change without sending this thread
        // anything, so the condition has to be polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

// Files on the clipboard as Explorer's cut (move) or copy puts them.
bool putFiles(const std::vector<std::wstring>& paths, DWORD effect)
{
    // A DROPFILES list ends each path with a zero and the whole list with one more, counted here
    // first. Paths of 10 and 12 characters need 1 + 11 + 13 = 25 characters, 50 bytes after the
    // header.
    size_t characters = 1;
    for (const std::wstring& path : paths)
        characters += path.size() + 1;
    // The zeroed memory supplies all the terminators, as the loop below copies only the characters
    // of each path and steps over the place of its zero.
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + characters * sizeof(wchar_t));
    DROPFILES* header = static_cast<DROPFILES*>(GlobalLock(drop));
    // The offset in bytes from the start of the block to the first path, which directly follows
    // the header.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    wchar_t* at = reinterpret_cast<wchar_t*>(header + 1);
    for (const std::wstring& path : paths) {
        memcpy(at, path.c_str(), path.size() * sizeof(wchar_t));
        at += path.size() + 1;
    }
    GlobalUnlock(drop);
    HGLOBAL preferred = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    *static_cast<DWORD*>(GlobalLock(preferred)) = effect;
    GlobalUnlock(preferred);
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // The drop effect goes in only if the file list did. A block the clipboard has accepted
    // belongs to the system and must not be freed here.
    const bool put = SetClipboardData(CF_HDROP, drop) &&
                     SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), preferred);
    CloseClipboard();
    return put;
}

// The shell's own "cut" or "copy" verb of a file's context menu, as a desktop program calls it.
bool shellVerb(const std::wstring& path, const char* verb)
{
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return false;
    LPITEMIDLIST absolute = nullptr;
    // ParseDisplayName takes a writable string, hence the copy of the path.
    std::wstring name = path;
    bool done = false;
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, &name[0], nullptr, &absolute, nullptr))) {
        IShellFolder* parent = nullptr;
        LPCITEMIDLIST child = nullptr;
        // The child id points into the absolute list and is no allocation of its own, so the list
        // is freed only after the menu is done with.
        if (SUCCEEDED(SHBindToParent(absolute, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
            IContextMenu* menu = nullptr;
            if (SUCCEEDED(parent->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr,
                                                reinterpret_cast<void**>(&menu)))) {
                HMENU popup = CreatePopupMenu();
                // The menu is filled before a command is invoked, as a context menu handler
                // expects, though the popup is never shown.
                menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL);
                CMINVOKECOMMANDINFO invoke = {};
                invoke.cbSize = sizeof(invoke);
                invoke.lpVerb = verb;
                invoke.nShow = SW_SHOWNORMAL;
                done = SUCCEEDED(menu->InvokeCommand(&invoke));
                DestroyMenu(popup);
                menu->Release();
            }
            parent->Release();
        }
        CoTaskMemFree(absolute);
    }
    desktop->Release();
    return done;
}

// Each test has its own process and folder tree. Sources lie in the root, beside the folder shown,
// so that a paste has to carry them across.
class FolderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"qvfolderwindow-" + std::to_wstring(GetCurrentProcessId());
        folder = root + L"\\Practice folder (0A1B)";
        CreateDirectoryW(root.c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        // The window is still null when a test never opened one. The process is given time to end
        // before the tree is deleted, so that it no longer uses the folder.
        if (window && IsWindow(window))
            PostMessageW(window, WM_CLOSE, 0, 0);
        process.waitForExit(10000);
        SHFILEOPSTRUCTW remove = {};
        // SHFileOperationW reads a list of paths closed by an empty one: the zero added here ends
        // the path, the one from c_str() ends the list.
        std::wstring from = root + L'\0';
        remove.wFunc = FO_DELETE;
        remove.pFrom = from.c_str();
        remove.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        SHFileOperationW(&remove);
    }
    // Starts the stand-in on the folder and finds its window.
    bool open()
    {
        // The quotes enclose the whole switch because the folder's name contains spaces.
        if (!process.start(L"\"/folder:" + folder + L"\""))
            return false;
        return waitFor([&] {
            window = FindWindowW(L"CabinetWClass", L"Practice folder (0A1B)");
            return window && IsWindowVisible(window);
        });
    }
    std::vector<std::wstring> listed()
    {
        // Without a list view the result is empty, so a wait on lists() simply tries again.
        HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
        return list ? RemoteListView(list).itemTexts() : std::vector<std::wstring>();
    }
    bool lists(const std::wstring& name)
    {
        const std::vector<std::wstring> names = listed();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    StandInProcess process;
    std::wstring root;
    std::wstring folder;
    HWND window = nullptr;
};

} // namespace

TEST_F(FolderWindow, ShowsTheFolderUnderItsNameInTheExplorersClassAndEndsWithIt)
{
    writeFile(folder + L"\\already.txt", "x");
    ASSERT_TRUE(open());
    EXPECT_TRUE(waitFor([&] { return lists(L"already.txt"); }));
    // A file that arrives later is listed too.
    writeFile(folder + L"\\later.txt", "y");
    EXPECT_TRUE(waitFor([&] { return lists(L"later.txt"); }));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(process.waitForExit(10000));
    EXPECT_EQ(process.exitCode(), 0u);
}

TEST_F(FolderWindow, AMissingFolderEndsAtOnceWithoutAWindow)
{
    ASSERT_TRUE(process.start(L"\"/folder:" + root + L"\\nothing here\""));
    ASSERT_TRUE(process.waitForExit(10000));
    EXPECT_EQ(process.exitCode(), 1u);
}

TEST_F(FolderWindow, PasteMovesACutAndCopiesACopyWithoutOverwriting)
{
    ASSERT_TRUE(open());
    const struct
    {
        const char* what;
        DWORD effect;
        bool sourceStays;
    } cases[] = {{"cut", DROPEFFECT_MOVE, false}, {"copy", DROPEFFECT_COPY, true}};
    for (const auto& c : cases) {
        const std::wstring source = root + L"\\Practice file (0C0D).txt";
        const std::wstring arrived = folder + L"\\Practice file (0C0D).txt";
        writeFile(source, "");
        ASSERT_TRUE(putFiles({source}, c.effect)) << c.what;
        PostMessageW(window, WM_COMMAND, kPaste, 0);
        // A move is finished only when the source is gone too; a copy must leave it in place.
        ASSERT_TRUE(waitFor([&] { return exists(arrived) && exists(source) == c.sourceStays; })) << c.what;
        EXPECT_TRUE(waitFor([&] { return lists(L"Practice file (0C0D).txt"); })) << c.what;
        // Both cases use the same names. A file left here would make the copy arrive under a
        // numbered name, as notes.txt does below.
        DeleteFileW(arrived.c_str());
        DeleteFileW(source.c_str());
    }
    // A pasted name that is taken in the folder gets a new one: the folder's file keeps its content.
    writeFile(folder + L"\\notes.txt", "mine");
    writeFile(root + L"\\notes.txt", "theirs");
    ASSERT_TRUE(putFiles({root + L"\\notes.txt"}, DROPEFFECT_COPY));
    PostMessageW(window, WM_COMMAND, kPaste, 0);
    EXPECT_TRUE(waitFor([&] { return exists(folder + L"\\notes (2).txt"); }));
    EXPECT_EQ(readFile(folder + L"\\notes (2).txt"), "theirs");
    EXPECT_EQ(readFile(folder + L"\\notes.txt"), "mine");
}

// Wine's "cut" verb puts no "Preferred DropEffect" on the clipboard, so its paste copies; the
// move of a cut is checked with the formats written above.
TEST_F(FolderWindow, PastesWhatTheShellsOwnCopyVerbPutsOnTheClipboard)
{
    // The shell's copy verb uses the OLE clipboard, which needs OLE initialised on this thread. It
    // stays so until the wait for the paste is over.
    OleInitialize(nullptr);
    ASSERT_TRUE(open());
    const std::wstring source = root + L"\\Practice file (0E0F).txt";
    const std::wstring arrived = folder + L"\\Practice file (0E0F).txt";
    writeFile(source, "");
    ASSERT_TRUE(shellVerb(source, "copy"));
    PostMessageW(window, WM_COMMAND, kPaste, 0);
    EXPECT_TRUE(waitFor([&] { return exists(arrived) && exists(source); }));
    OleUninitialize();
}
