// FileSystem::open and the wrappers of the Windows file and folder operations.
#include "core/FileSystem.h"

#include "core/CrashTrace.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/Pack.h"

#include <windows.h>
#include <shlobj.h>
#include <direct.h>
#include <stdio.h>
#include <stdlib.h>

// Turns a path into an open file object and wraps the Windows file and folder calls. open() asks
// splitPackPath whether the path names an archive entry, then builds either a disk file or an
// entry over a newly opened Pack. Whatever it returns deletes itself in close(), so callers close
// even a file that failed to open. writeFileAsBlock follows that pattern while embedding one file
// in another.
TRACE_FILE(L"core/FileSystem.cpp");

const wchar_t FileSystem::packMarker[] = L".pack:";

bool FileSystem::splitPackPath(const String& path, String& archivePath, String& entryName)
{
    int at = path.findCStr(packMarker, 0);
    if (at < 0)
        return false;
    // The archive path keeps ".pack" and drops the colon.
    int archiveLength = at + 5;
    // With "C:/a/b.pack:dir/x.bmp" the marker is at 6, so 11 characters give "C:/a/b.pack" and the
    // entry name starts at 12 with "dir/x.bmp".
    archivePath.assignCounted(archiveLength, path.getText());
    int entryStart = at + 6;
    entryName.assignCounted(path.getLength() - entryStart, path.getText() + entryStart);
    return true;
}

FileInterface* FileSystem::open(const String& path, bool create, bool binary, bool readOnly)
{
    TRACE_HERE();
    String archivePath, entryName;
    if (!splitPackPath(path, archivePath, entryName)) {
        File* file = new File(path, create, binary, readOnly);
        file->setSelfDelete(true);
        return file;
    }
    Pack* pack = new Pack(archivePath, create);
    if (pack->isOpen()) {
        Pack::File* entry = new Pack::File(entryName, pack);
        // The caller receives only the entry, so the entry has to take charge of the pack.
        entry->setOwnsPack(true);
        entry->setSelfDelete(true);
        return entry;
    }
    // No entry took the pack over, so it is deleted here; a File on an empty path is returned so
    // that callers still get an object to test and close.
    delete pack;
    File* file = new File(String(), false, binary, true);
    file->setSelfDelete(true);
    return file;
}

bool FileSystem::createFolder(const String& path)
{
    return _wmkdir(path.getText()) == 0;
}

bool FileSystem::pathExists(const String& path)
{
    return GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
}

bool FileSystem::copyFile(const String& from, const String& to, bool failIfExists)
{
    return CopyFileW(from.getText(), to.getText(), failIfExists ? TRUE : FALSE) != 0;
}

bool FileSystem::moveFile(const String& from, const String& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target already exists.
    return MoveFileExW(from.getText(), to.getText(),
                       MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileSystem::replaceFile(const String& from, const String& to)
{
    // Without MOVEFILE_COPY_ALLOWED the move fails when the two paths lie on different volumes.
    return MoveFileExW(from.getText(), to.getText(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileSystem::renameFile(const String& from, const String& to)
{
    return _wrename(from.getText(), to.getText()) == 0;
}

String FileSystem::getSpecialFolderPath(int32_t csidl)
{
    wchar_t path[MAX_PATH + 1];
    path[0] = 0;
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        return String(L"Error");
    path[MAX_PATH] = 0;
    return String(path);
}

String FileSystem::getAbsolutePath(const String& path)
{
    // A buffer per call, so several threads can convert at once.
    wchar_t buffer[MAX_PATH];
    const wchar_t* source = path.isEmpty() ? L"." : path.getText();
    if (!_wfullpath(buffer, source, MAX_PATH))
        return String();
    return String(buffer);
}

bool writeFileAsBlock(FileInterface& target, const String& path)
{
    TRACE_HERE();
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        // Needed although nothing was opened: open() set selfDelete, so this call frees the
        // object.
        file->close();
        uint8_t zero[4] = {0, 0, 0, 0};
        target.write(zero, 4);
        return false;
    }
    // The source is read into memory before target receives a byte, so a failed read can still be
    // recorded as a length of 0.
    FileArray copy(*file);
    file->close();
    if (!copy.isOpen()) {
        uint8_t zero[4] = {0, 0, 0, 0};
        target.write(zero, 4);
        return false;
    }
    bool complete = FileArray::saveBlock(copy, target);
    copy.close();
    return complete;
}

bool FileSystem::isAbsolutePath(const String& path)
{
    const wchar_t* text = path.getText();
    // The length test comes first and keeps indices 1 and 2 inside the text. "C:\" passes, "C:/a"
    // does not.
    return path.getLength() > 2 && text[1] == L':' && text[2] == L'\\';
}
