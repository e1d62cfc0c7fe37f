// Opening files by plain or archive path, and small wrappers of the Windows file and folder
// operations.
#pragma once

#include "core/String.h"

#include <stdint.h>

class FileInterface;

namespace FileSystem
{
    // The marker between an archive's path and an entry name: "C:/a/b.pack:dir/x.bmp".
    extern const wchar_t packMarker[];

    // A new file object with selfDelete set; the caller tests isOpen() and ends with close().
    // A path holding ".pack:" opens the archive entry after the marker (read-only; with
    // create set the result is not open and the archive is left alone), any other path a
    // disk file (File's constructor). Never null.
    FileInterface* open(const String& path, bool create, bool binary, bool readOnly);

    // Splits an archive path at its first ".pack:" into the archive's path (ending in ".pack")
    // and the entry name; false (outputs untouched) when the path holds no marker.
    bool splitPackPath(const String& path, String& archivePath, String& entryName);

    // Creates one folder (no parents); true when it was created.
    bool createFolder(const String& path);
    // True when a file or folder exists at the path.
    bool pathExists(const String& path);
    // CopyFileW's result.
    bool copyFile(const String& from, const String& to, bool failIfExists);
    // Moves a file, copying across volumes and flushing before it returns (MoveFileExW with
    // MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH); its result.
    bool moveFile(const String& from, const String& to);
    // Replaces an existing file (or makes a new one) by moving from over to
    // (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); its result.
    bool replaceFile(const String& from, const String& to);
    // Renames with the runtime's wide rename; true on success.
    bool renameFile(const String& from, const String& to);
    // The path of a shell special folder (CSIDL_...), not created; "Error" when Windows
    // cannot give it.
    String getSpecialFolderPath(int32_t csidl);
    // The absolute form of a path (the runtime's full-path conversion, at most 260 units);
    // an empty path gives the current folder; an empty String when the conversion fails.
    // Safe to call from several threads.
    String getAbsolutePath(const String& path);
    // True for a drive-rooted path: longer than two units, a colon second and a backslash third.
    bool isAbsolutePath(const String& path);
}

// Opens the file at path read-only; when it opened, writes its length (32-bit little-endian)
// and its bytes to target and returns whether all were written; otherwise (or when it cannot
// be held in memory) writes a length of 0 and returns false.
bool writeFileAsBlock(FileInterface& target, const String& path);
