// Folder listing with FindFirstFileW / FindNextFileW.
#include "core/Directory.h"

#include "core/CrashTrace.h"
#include "core/FileSystem.h"

#include <windows.h>

// Turns a path into a search pattern once, at construction, then fills two lists from a single
// Windows search over it. The pattern drives the search, while the records carry the path as the
// caller gave it. Each listing starts with the open flag at 0 and sets it after a successful
// search or a created folder.
TRACE_FILE(L"core/Directory.cpp");

Directory::Directory(const String& path, bool createIfMissing) : path(path), pattern(path)
{
    // Backslashes are converted first, so that a doubled backslash also ends up as a single slash.
    pattern.replaceAll(L"\\", L"/");
    pattern.replaceAll(L"//", L"/");
    // A path that holds a '*' is a pattern already; a separator after it would match nothing.
    if (pattern.findCStr(L"*", 0) < 0) {
        int length = pattern.getLength();
        // The length is tested first, because an empty path has no last character to look at.
        if (length == 0 || *pattern.charAt(length - 1) != L'/')
            pattern = pattern.concatChar(L'/');
        pattern = pattern.concatChar(L'*');
    }
    list(createIfMissing);
}

void Directory::list(bool createIfMissing)
{
    TRACE_HERE();
    files.deleteAll();
    folders.deleteAll();
    opened = 0;

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.getText(), &found);
    // An empty folder below the root still matches through its "." entry and counts as opened.
    if (search == INVALID_HANDLE_VALUE) {
        if (createIfMissing && FileSystem::createFolder(path))
            opened = 1;
        return;
    }
    opened = 1;
    String folderText = path.concatChar(L'\\');
    String absoluteText = FileSystem::getAbsolutePath(path).concatChar(L'\\');
    do {
        const wchar_t* name = found.cFileName;
        // Whole names are compared, so an entry such as ".git" stays in the list.
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        int32_t hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
        int32_t system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) ? 1 : 0;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            FolderInfo* info = new FolderInfo;
            info->name = name;
            info->shortName = found.cAlternateFileName;
            info->folder = folderText;
            info->absoluteFolder = absoluteText;
            info->hidden = hidden;
            info->system = system;
            // A record belongs to the list once append succeeds; a refused one is freed here.
            if (!folders.append(info))
                delete info;
        } else {
            FileInfo* info = new FileInfo;
            info->name = name;
            info->shortName = found.cAlternateFileName;
            info->folder = folderText;
            info->absoluteFolder = absoluteText;
            info->size = int32_t(found.nFileSizeLow);
            info->hidden = hidden;
            info->system = system;
            if (!files.append(info))
                delete info;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void Directory::close()
{
    path = String();
    pattern = String();
    files.deleteAll();
    folders.deleteAll();
    opened = 0;
}
