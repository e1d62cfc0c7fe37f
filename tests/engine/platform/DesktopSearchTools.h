// Tools of the desktop-search tests: the search's debug-log steps, a watch on its helper
// window, window trees laid out as shells lay out their desktops, and the check that another
// program's desktop got in a search's way.
#pragma once

#include "platform/Desktop.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The class of the search's temporary helper window.
extern const wchar_t helperClass[];

// The debug log's lines while the object lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool isOpen() const { return file != -1; }

    // The search's steps in the order they were written.
    static std::vector<std::wstring> steps();
    // Everything written so far.
    static std::wstring written() { return text(); }

private:
    static std::wstring& text();
    static void collect(const wchar_t* line);

    int file = -1;
};

// The steps one to a line, for failure messages.
std::string describe(const std::vector<std::wstring>& steps);

// Watches the helper window of the search on this thread; optionally runs an action while
// that window goes away, as a shell that makes its view when asked to would.
class HelperWindowWatch
{
public:
    explicit HelperWindowWatch(std::function<void()> onDestroy = nullptr);
    ~HelperWindowWatch();
    HelperWindowWatch(const HelperWindowWatch&) = delete;
    HelperWindowWatch& operator=(const HelperWindowWatch&) = delete;

    int created = 0;
    int destroyed = 0;

private:
    static LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam);

    static HelperWindowWatch* current;
    HHOOK hook = nullptr;
    std::function<void()> action;
};

// Windows of the test laid out as a shell lays out its desktop; destroyed with the object.
class FakeShell
{
public:
    FakeShell();
    ~FakeShell();
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    // A visible window of the class; top-level without a parent.
    HWND make(const wchar_t* className, const wchar_t* title, HWND parent = nullptr);

    // Makes window its parent's first child.
    static void makeFirstChild(HWND window);

private:
    std::vector<HWND> topLevel;
};

// Progman's "SHELLDLL_DefView" child.
HWND shellViewOf(HWND progman);
// The shell view's "SysListView32" child titled "FolderView".
HWND folderViewOf(HWND view);
// True when the class is registered for this program or for all.
bool classRegistered(const wchar_t* name);

// True when a window the search found lives on another desktop: another program's desktop
// registered itself as the session's shell window (there is one for all desktops) while the
// search ran. Sets disturbed then.
bool disturbedBy(const Desktop& desktop, bool& disturbed);
