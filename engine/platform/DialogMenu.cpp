// Popup menus and the shell's context menus, tracked at the cursor.
#include "platform/DialogMenu.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/String.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// Builds popup menus from the program's own entries or from a shell context menu, shows them at
// the cursor and routes the chosen id. A load function obtains the shell's interface, keeps it in
// contextMenu and lets it fill hMenu; track then shows the menu, runs the shell command or
// messages the owner, and drops the interface. While a shell menu of version 2 or 3 is tracked,
// the owner window is subclassed so that menu messages reach the shell through the static
// currentContextMenu pointers. Loading must therefore come before tracking, and one track uses up
// the loaded shell menu.
TRACE_FILE(L"platform/DialogMenu.cpp");

#if defined(__i386__)
static_assert(sizeof(CMINVOKECOMMANDINFO) == 36, "CMINVOKECOMMANDINFO");
#endif

DialogMenu::ClipboardMethod* DialogMenu::clipboard = nullptr;
BOOL(WINAPI* DialogMenu::trackPopup)(HMENU, UINT, int, int, int, HWND, const RECT*) = TrackPopupMenu;
IContextMenu2* DialogMenu::currentContextMenu2 = nullptr;
IContextMenu3* DialogMenu::currentContextMenu3 = nullptr;

namespace {

// The property under which a subclassed window keeps its previous procedure; shared with
// the hyperlink controls.
ATOM windowPropertyAtom()
{
    static const wchar_t name[] = L"_Hyperlink_Object_Pointer_\\{AFEED740-CC6D-47c5-831D-9848FD916EEF}";
    // Cached after the first call. Looking the name up before adding it reuses an atom that is
    // already registered.
    static ATOM atom = 0;
    if (!atom) {
        atom = GlobalFindAtomW(name);
        if (!atom)
            atom = GlobalAddAtomW(name);
    }
    return atom;
}

bool sameVerb(const wchar_t* verb, const wchar_t* wanted)
{
    return _wcsicmp(verb, wanted) == 0;
}

} // namespace

DialogMenu::DialogMenu()
    : hMenu(nullptr), shellMenuLoaded(0), shellMenuVersion(0), contextMenu(nullptr), verbHandler(nullptr)
{
}

DialogMenu::~DialogMenu()
{
    if (hMenu)
        DestroyMenu(hMenu);
    hMenu = nullptr;
    releaseShellMenu();
}

void DialogMenu::reset()
{
    if (hMenu)
        DestroyMenu(hMenu);
    hMenu = CreatePopupMenu();
}

void DialogMenu::addItem(const String& text, UINT commandId, UINT flags)
{
    // Only bit 0 of flags counts: 1 and 3 grey the entry, 2 does not.
    AppendMenuW(hMenu, (flags & 1) ? MF_STRING | MF_GRAYED : MF_STRING, commandId, text.getText());
}

void DialogMenu::addSeparator()
{
    AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
}

void DialogMenu::addSubMenu(const String& title, HMENU subMenu)
{
    AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu), title.getText());
}

void DialogMenu::check(bool checked, UINT commandId)
{
    checkInMenu(checked, hMenu, commandId);
}

void DialogMenu::checkInMenu(bool checked, HMENU menu, UINT commandId)
{
    CheckMenuItem(menu, commandId, checked ? MF_CHECKED : MF_UNCHECKED);
}

void DialogMenu::enable(UINT commandId, bool enabled)
{
    EnableMenuItem(hMenu, commandId, enabled ? MF_ENABLED : MF_GRAYED);
}

bool DialogMenu::loadShellBackgroundMenu(HWND owner, const ShellFolder& folder)
{
    TRACE_HERE();
    IShellFolder* shell = folder.getInterface();
    if (!shell)
        return false;
    IShellView* view = nullptr;
    if (FAILED(shell->CreateViewObject(owner, IID_IShellView, reinterpret_cast<void**>(&view))) || !view)
        return false;
    IContextMenu3* menu = nullptr;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IContextMenu3, reinterpret_cast<void**>(&menu))) ||
        !menu) {
        view->Release();
        return false;
    }
    // The failing paths have returned by now, so a failed load leaves the earlier menu as it was.
    // The release has to come before the new pointers are stored, because it clears contextMenu
    // and both static pointers.
    releaseShellMenu();
    contextMenu = menu;
    shellMenuVersion = 3;
    currentContextMenu3 = menu;
    if (hMenu)
        DestroyMenu(hMenu);
    hMenu = CreatePopupMenu();
    // Ids start at 1, so the 0 that means no choice cannot be taken for an entry: the shell's
    // offset 4 becomes id 5.
    contextMenu->QueryContextMenu(hMenu, 0, firstShellCommand, lastShellCommand, CMF_EXPLORE);
    view->Release();
    shellMenuLoaded = 1;
    return true;
}

bool DialogMenu::getShellContextMenu(HWND owner, const ShellFolder& folder, ArrayHeap<ItemIDList>& items)
{
    const int count = items.getCount();
    LPCITEMIDLIST* raw = ItemIDList::toRawArray(items.getData(), count);
    if (!raw)
        return false;
    for (int i = 0; i < count; ++i) {
        // One item without a raw list rejects the whole request, so the shell is not handed an
        // array with a null in it.
        if (!raw[i]) {
            free(raw);
            return false;
        }
    }
    IContextMenu* menu = nullptr;
    HRESULT hr = folder.getInterface()->GetUIObjectOf(owner, UINT(count), raw, IID_IContextMenu, nullptr,
                                                      reinterpret_cast<void**>(&menu));
    // The array is needed only for the call, so it is freed before the result is examined and no
    // later path has to do it.
    free(raw);
    if (FAILED(hr) || !menu)
        return false;
    releaseShellMenu();
    // The newest interface is tried first. A successful QueryInterface adds a reference, so the
    // plain one is released and contextMenu ends up owning a single reference. shellMenuVersion
    // records which interface was obtained; version 1 takes no menu messages.
    IContextMenu* better = nullptr;
    if (SUCCEEDED(menu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&better))) && better) {
        menu->Release();
        contextMenu = better;
        shellMenuVersion = 3;
    } else if (SUCCEEDED(menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&better))) && better) {
        menu->Release();
        contextMenu = better;
        shellMenuVersion = 2;
    } else {
        contextMenu = menu;
        shellMenuVersion = 1;
    }
    return true;
}

bool DialogMenu::loadShellMenuForItems(HWND owner, const ShellFolder& folder, ArrayHeap<ItemIDList>& items)
{
    TRACE_HERE();
    if (folder.isEmpty() || items.getCount() <= 0)
        return false;
    if (!getShellContextMenu(owner, folder, items))
        return false;
    if (hMenu)
        DestroyMenu(hMenu);
    hMenu = CreatePopupMenu();
    // The static pointers are set only now because getShellContextMenu clears them through
    // releaseShellMenu. The downcasts are valid because shellMenuVersion tells which interface
    // contextMenu really points to.
    if (shellMenuVersion == 2)
        currentContextMenu2 = static_cast<IContextMenu2*>(contextMenu);
    else if (shellMenuVersion == 3)
        currentContextMenu3 = static_cast<IContextMenu3*>(contextMenu);
    contextMenu->QueryContextMenu(hMenu, 0, firstShellCommand, lastShellCommand,
                                  shellMenuVersion == 3 ? CMF_EXPLORE : CMF_NORMAL);
    shellMenuLoaded = 1;
    return true;
}

bool DialogMenu::loadShellMenuForItem(HWND owner, const ShellFolder& folder, const ItemIDList& item)
{
    ArrayHeap<ItemIDList> items(1);
    if (items.getCount() != 1)
        return false;
    *items.at(0) = item;
    return loadShellMenuForItems(owner, folder, items);
}

int DialogMenu::findItemByText(HMENU menu, const wchar_t* text)
{
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t entry[256] = L"";
        // The buffer takes 255 characters and a terminator, so a longer entry is compared in its
        // cut form. Ampersands are part of the text, and an entry without text is skipped.
        if (GetMenuStringW(menu, UINT(position), entry, 256, MF_BYPOSITION) > 0 && wcscmp(entry, text) == 0)
            return position;
    }
    return -1;
}

void DialogMenu::setItemIdAndState(HMENU menu, int position, UINT id, bool enabled)
{
    // Accepts the -1 of findItemByText, so callers can pass a search result on unchecked.
    if (position == -1)
        return;
    MENUITEMINFOW info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STATE;
    info.fState = enabled ? 0 : 1;
    info.wID = id;
    SetMenuItemInfoW(menu, UINT(position), TRUE, &info);
}

void DialogMenu::takeOverShellEntries()
{
    // The entries are found by their displayed English or German text. One that is not found keeps
    // the id the shell gave it and runs as an ordinary shell command.
    int refresh = findItemByText(hMenu, L"R&efresh");
    if (refresh == -1)
        refresh = findItemByText(hMenu, L"A&ktualisieren");
    int paste = findItemByText(hMenu, L"&Paste");
    if (paste == -1)
        paste = findItemByText(hMenu, L"&Einf\u00FCgen");
    const bool canPaste = paste != -1 && clipboard && clipboard->canPaste();
    setItemIdAndState(hMenu, refresh, refreshCommand, true);
    setItemIdAndState(hMenu, paste, pasteCommand, canPaste);
}

void DialogMenu::subclassOwner(HWND owner)
{
    // The previous procedure is kept in a window property, where subclassProcedure reads it for
    // each message it forwards and restoreOwner finds it again.
    LONG_PTR previous = SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProcedure));
    SetPropW(owner, MAKEINTATOM(windowPropertyAtom()), reinterpret_cast<HANDLE>(previous));
}

void DialogMenu::restoreOwner(HWND owner)
{
    HANDLE previous = GetPropW(owner, MAKEINTATOM(windowPropertyAtom()));
    if (previous)
        SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(owner, MAKEINTATOM(windowPropertyAtom()));
}

UINT DialogMenu::track(HWND owner, const ItemIDList* folder, ArrayHeap<ItemIDList>* items)
{
    TRACE_HERE();
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    SetForegroundWindow(owner);
    // shellMenuLoaded stays set after a release, so contextMenu has to be tested as well.
    const bool shellMenu = shellMenuLoaded && contextMenu;
    const bool subclassed = shellMenu && (shellMenuVersion == 2 || shellMenuVersion == 3);
    if (subclassed)
        subclassOwner(owner);
    if (shellMenu)
        takeOverShellEntries();
    // TPM_RETURNCMD makes the call return the chosen id instead of posting it to the owner. The
    // subclassing must already be in place, since the shell's drawing and submenu messages arrive
    // during this call.
    const UINT result = UINT(trackPopup(hMenu, TPM_RETURNCMD, cursor.x, cursor.y, 0, owner, nullptr));
    if (!shellMenu) {
        SendMessageW(owner, WM_COMMAND, WPARAM(result), 0);
        return result;
    }
    if (subclassed)
        restoreOwner(owner);
    // No choice (0) and ids above 30000 go to the owner. Refresh (29000) and paste (29001) lie
    // inside the shell's range but no longer belong to it, so they are only returned to the
    // caller. For id 25 the verb handler is asked about offset 24, and invokeCommand runs only
    // when it declines.
    if (result == 0 || result > lastShellCommand)
        SendMessageW(owner, WM_COMMAND, WPARAM(result), 0);
    else if (result != refreshCommand && result != pasteCommand && !verbHandled(result - 1, owner))
        invokeCommand(result - 1, items, owner, folder);
    releaseShellMenu();
    return result;
}

bool DialogMenu::verbHandled(UINT offset, HWND owner) const
{
    wchar_t verb[verbSize];
    // The order matters: verb is filled only by a successful getCommandVerb, so an entry without a
    // verb never reaches the handler.
    return verbHandler && getCommandVerb(offset, verb) && verbHandler(owner, verb) != 0;
}

bool DialogMenu::getCommandVerb(UINT offset, wchar_t* buffer) const
{
    buffer[0] = 0;
    if (!contextMenu)
        return false;
    // The interface declares the buffer as char even for the wide verb, hence the cast; the size
    // counts characters. The last unit is then set to 0 so that the text ends inside the buffer.
    if (FAILED(contextMenu->GetCommandString(UINT_PTR(offset), GCS_VERBW, nullptr,
                                             reinterpret_cast<char*>(buffer), verbSize)))
        buffer[0] = 0;
    buffer[verbSize - 1] = 0;
    return buffer[0] != 0;
}

UINT DialogMenu::findCommandByVerb(const wchar_t* verb) const
{
    if (!contextMenu || !hMenu)
        return 0;
    const int count = GetMenuItemCount(hMenu);
    for (int position = 0; position < count; ++position) {
        const UINT id = GetMenuItemID(hMenu, position);
        // Separators report id 0 and submenus report UINT(-1), so both fall outside the range.
        // Entries inside submenus are not searched.
        if (id < firstShellCommand || id > lastShellCommand)
            continue;
        wchar_t found[verbSize];
        if (getCommandVerb(id - firstShellCommand, found) && sameVerb(found, verb))
            return id;
    }
    return 0;
}

void DialogMenu::invokeShell(UINT offset, const char* verb, HWND owner)
{
    TRACE_HERE();
    if (!contextMenu)
        return;
    CMINVOKECOMMANDINFO info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    // The shell accepts a verb text or an offset packed into the pointer. Offsets reach at most
    // 29999 here, which fits the 16 bits available.
    info.lpVerb = verb ? verb : MAKEINTRESOURCEA(offset);
    info.nShow = SW_SHOWNORMAL;
    contextMenu->InvokeCommand(&info);
}

void DialogMenu::invokeCommand(UINT offset, ArrayHeap<ItemIDList>* items, HWND owner, const ItemIDList* folder)
{
    TRACE_HERE();
    // Cut and copy of a selection are recognised by their verbs, whatever their position.
    wchar_t verb[verbSize];
    // Without items or a program clipboard, cut and copy fall through to the shell's own command,
    // as does an entry with no verb.
    if (items && clipboard && getCommandVerb(offset, verb) && (sameVerb(verb, L"cut") || sameVerb(verb, L"copy"))) {
        const DWORD effect = sameVerb(verb, L"cut") ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        clipboard->putItems(*items, folder ? *folder : ItemIDList(), effect);
        return;
    }
    invokeShell(offset, nullptr, owner);
}

void DialogMenu::invokeShellCommand(int commandId, HWND owner)
{
    TRACE_HERE();
    if (!shellMenuLoaded || !contextMenu)
        return;
    // The key ids 25 to 27 also lie in the shell's range, so they must be tested before it. An id
    // outside both runs nothing, yet the shell menu is still released below.
    if (commandId == int(pasteCommand) || commandId == pasteKey)
        invokeShell(0, "paste", owner);
    else if (commandId == cutKey)
        invokeShell(0, "cut", owner);
    else if (commandId == copyKey)
        invokeShell(0, "copy", owner);
    else if (commandId != -1 && commandId >= int(firstShellCommand) && commandId <= int(lastShellCommand))
        invokeShell(UINT(commandId) - firstShellCommand, nullptr, owner);
    releaseShellMenu();
}

void DialogMenu::releaseShellMenu()
{
    // Clearing the static pointers together with the reference keeps subclassProcedure from
    // calling a released interface. hMenu and shellMenuLoaded are left alone.
    if (contextMenu)
        contextMenu->Release();
    contextMenu = nullptr;
    currentContextMenu2 = nullptr;
    currentContextMenu3 = nullptr;
}

LRESULT CALLBACK DialogMenu::subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Swallowed while the menu is up, so the owner's own procedure cannot react by opening another
    // one.
    if (message == WM_CONTEXTMENU)
        return -1;
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(window, MAKEINTATOM(windowPropertyAtom())));
    const LRESULT result = previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                                    : DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_MENUCHAR:
        // The answer to a typed character needs a result value, which only HandleMenuMsg2
        // supplies; with version 2 the previous procedure's result stands.
        if (currentContextMenu3) {
            LRESULT output = 0;
            currentContextMenu3->HandleMenuMsg2(message, wParam, lParam, &output);
            return output;
        }
        return result;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        // A non-zero wParam is the id of an owner-drawn control, which the previous procedure has
        // already served.
        if (wParam != 0)
            return result;
        // A menu item.
        [[fallthrough]];
    case WM_INITMENUPOPUP:
        if (currentContextMenu3) {
            LRESULT output = 0;
            currentContextMenu3->HandleMenuMsg2(message, wParam, lParam, &output);
            return output;
        }
        if (currentContextMenu2)
            currentContextMenu2->HandleMenuMsg(message, wParam, lParam);
        // HandleMenuMsg yields no message result, so the value for a handled message is given
        // here: 0 for the popup, TRUE for drawing and measuring.
        return message == WM_INITMENUPOPUP ? 0 : TRUE;
    default:
        return result;
    }
}
