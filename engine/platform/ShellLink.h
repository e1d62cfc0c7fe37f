// Shortcut (.lnk) files through the shell's IShellLinkW. Every call takes a pointer to the
// link pointer; a null link makes it do nothing. The thread must have initialised COM.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ItemIDList;
class String;

namespace WinShell {

// A new shell link into *link; null when it cannot be created.
void createShellLink(IShellLinkW** link);
// The link's target path.
void setShortcutPath(IShellLinkW** link, const String& path);
// The link's target item.
void setShortcutIdList(IShellLinkW** link, const ItemIDList& item);
// The link's target item as a raw list the caller owns (ItemIDList::freeRaw); null when
// there is no link or no target.
LPITEMIDLIST getShortcutIdList(IShellLinkW** link);
// Saves the link to a file (not remembered as the current file).
void saveShortcut(IShellLinkW** link, const String& path);
// Loads the link from a file, then resolves it without a window. When that fails the link
// (or the load) fails the link is released and *link becomes null.
void loadShortcut(IShellLinkW** link, const String& path);

} // namespace WinShell
