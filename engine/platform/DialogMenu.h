// A Win32 popup menu shown at the cursor, optionally holding the shell's own context menu
// of a folder's background or of items (IContextMenu, IContextMenu2 or IContextMenu3).
// Built, tracked once and destroyed by its caller; main thread only.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ItemIDList;
class ShellFolder;
class String;
template<class T> class ArrayHeap;

class DialogMenu
{
public:
    // The shell's entries get ids firstShellCommand to lastShellCommand (offset + 1).
    static constexpr UINT firstShellCommand = 1;
    static constexpr UINT lastShellCommand = 30000;
    // The shell's refresh and paste entries, taken over with the program's ids.
    static constexpr UINT refreshCommand = 29000;
    static constexpr UINT pasteCommand = 29001;
    // Keyboard ids of invokeShellCommand for the shell's cut, copy and paste.
    static constexpr int cutKey = 25;
    static constexpr int copyKey = 26;
    static constexpr int pasteKey = 27;
    // Units of a verb buffer.
    static constexpr int verbSize = 64;

    // The program's clipboard, which performs cut and copy of items with its own data
    // object and tells whether there is something to paste. Set by the clipboard layer.
    class ClipboardMethod
    {
    public:
        virtual ~ClipboardMethod() {}
        // True when the clipboard's preferred drop effect has copy or move and it holds at
        // least one shell item.
        virtual bool canPaste() = 0;
        // Puts the items (relative to folder) on the clipboard with the preferred effect
        // (DROPEFFECT_MOVE for cut, DROPEFFECT_COPY for copy); false leaves it unchanged.
        virtual bool putItems(ArrayHeap<ItemIDList>& items, const ItemIDList& folder, DWORD effect) = 0;
    };
    // Null: paste entries are greyed and cut and copy run the shell's own commands.
    static ClipboardMethod* clipboard;

    // TrackPopupMenu; tests replace it to answer the menu's modal loop.
    static BOOL(WINAPI* trackPopup)(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                    const RECT* rect);

    // The menu interfaces of the shell menu being shown, for the owner's subclass procedure.
    static IContextMenu2* currentContextMenu2;
    static IContextMenu3* currentContextMenu3;

    // Sees the language-independent verb of a chosen shell entry before the shell runs it;
    // non-zero when it carried the command out itself.
    typedef int (*VerbHandler)(HWND owner, const wchar_t* verb);

    // All fields 0.
    DialogMenu();
    // Destroys the menu; also called directly to throw a menu away.
    ~DialogMenu();
    DialogMenu(const DialogMenu&) = delete;
    DialogMenu& operator=(const DialogMenu&) = delete;

    // ---- Plain popup menus.

    // Destroys the menu and starts an empty popup menu.
    void reset();
    // A text entry; the lowest bit of flags greys it.
    void addItem(const String& text, UINT commandId, UINT flags);
    void addSeparator();
    // An entry opening another menu (its handle stays owned by that menu's DialogMenu).
    void addSubMenu(const String& title, HMENU subMenu);
    void check(bool checked, UINT commandId);
    static void checkInMenu(bool checked, HMENU menu, UINT commandId);
    void enable(UINT commandId, bool enabled);

    // ---- Shell context menus.

    // The folder's background menu through its view; false when there is no view or menu.
    bool loadShellBackgroundMenu(HWND owner, const ShellFolder& folder);
    // The menu of items relative to the folder; false for an empty folder or item list,
    // or when the folder gives no menu.
    bool loadShellMenuForItems(HWND owner, const ShellFolder& folder, ArrayHeap<ItemIDList>& items);
    bool loadShellMenuForItem(HWND owner, const ShellFolder& folder, const ItemIDList& item);

    // Shows the menu at the cursor and returns the chosen id, 0 when none. Without a shell
    // menu the owner receives WM_COMMAND with the result (also 0). With one: a shell entry
    // runs (cut and copy of the given items go through the program's clipboard), anything
    // else goes to the owner as WM_COMMAND; the shell menu is released.
    // A verb handler set before (null for none) is asked first about a chosen shell entry.
    UINT track(HWND owner, const ItemIDList* folder, ArrayHeap<ItemIDList>* items);
    void setVerbHandler(VerbHandler handler) { verbHandler = handler; }
    // Runs a shell command without showing the menu, then releases the shell menu. The
    // keys cutKey, copyKey, pasteKey and pasteCommand run the shell's cut, copy and paste
    // by their verbs; another id runs the menu's entry of that id. Nothing for -1 or
    // without a loaded shell menu.
    void invokeShellCommand(int commandId, HWND owner);

    // The language-independent verb of a shell entry (its id - 1) into buffer (verbSize
    // units); false when the entry has none or no shell menu is held.
    bool getCommandVerb(UINT offset, wchar_t* buffer) const;
    // The id of the shell entry with the verb (case-insensitive), found in the menu; 0
    // when there is none.
    UINT findCommandByVerb(const wchar_t* verb) const;

    // Position of the entry whose text is exactly text; -1 when there is none.
    static int findItemByText(HMENU menu, const wchar_t* text);

    HMENU getMenu() const { return hMenu; }
    bool hasShellMenu() const { return contextMenu != nullptr; }

    // The owner's window procedure while a shell menu is tracked.
    static LRESULT CALLBACK subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HMENU hMenu;
    int shellMenuLoaded;
    int shellMenuVersion;
    IContextMenu* contextMenu;
    VerbHandler verbHandler;

private:
    bool getShellContextMenu(HWND owner, const ShellFolder& folder, ArrayHeap<ItemIDList>& items);
    void takeOverShellEntries();
    static void setItemIdAndState(HMENU menu, int position, UINT id, bool enabled);
    void invokeCommand(UINT offset, ArrayHeap<ItemIDList>* items, HWND owner, const ItemIDList* folder);
    // True when the verb handler took the shell entry's command.
    bool verbHandled(UINT offset, HWND owner) const;
    // InvokeCommand with a verb text, or the offset when verb is null.
    void invokeShell(UINT offset, const char* verb, HWND owner);
    void releaseShellMenu();
    void subclassOwner(HWND owner);
    void restoreOwner(HWND owner);
};
