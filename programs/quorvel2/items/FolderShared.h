// Small helpers shared by the folder model's source files.
#pragma once

#include "core/String.h"
#include "items/FileImageManager.h"
#include "platform/ItemIDList.h"

class FolderWindow;

namespace FolderShared {

// Parks the file-image worker for a scope unless it is parked already.
class WorkerPause
{
public:
    WorkerPause();
    ~WorkerPause();
    WorkerPause(const WorkerPause&) = delete;
    WorkerPause& operator=(const WorkerPause&) = delete;

private:
    bool pausedHere;
};

// True for a list of no items (the desktop, or none at all).
bool isDesktopList(const ItemIDList& list);
// The shell's comparison; lists of no items equal only each other.
bool sameList(const ItemIDList& a, const ItemIDList& b);
// The language text of a key; the key itself when there is none.
String languageText(const wchar_t* key);
// The shell shows file extensions: the window's setting, else the shell's own.
bool showsExtensions(FolderWindow* window);
// A text to be joined into a format: each "%" doubled.
String escapePercent(const String& text);
// format with one text argument when format holds exactly one "%s" (and "%%" otherwise);
// else format and argument joined.
String formatOneText(const String& format, const wchar_t* argument);

} // namespace FolderShared
