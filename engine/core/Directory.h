// One level of a folder on disk, listed once at construction: its files and sub-folders.
#pragma once

#include "core/FolderInterface.h"
#include "core/SCList.h"

class Directory : public FolderInterface
{
public:
    // Lists path (one level); with createIfMissing a folder that lists nothing is created
    // (one level). isOpen() is set when the folder was found or created.
    Directory(const String& path, bool createIfMissing);

    // Empties and refills both lists from the pattern.
    void list(bool createIfMissing);
    // Releases path, pattern and both lists.
    void close() override;

    // One record per file, in the order Windows returned them.
    SCList<FileInfo>& getFiles() { return files; }
    // One record per sub-folder ("." and ".." left out), in the order Windows returned them.
    SCList<FolderInfo>& getFolders() { return folders; }
    const String& getPath() const { return path; }
    // The search pattern: the path with '/' separators and single slashes, then (unless it
    // holds a '*' already) a final '/' and "*" ("C:\data" -> "C:/data/*").
    const String& getPattern() const { return pattern; }

private:
    String path;
    String pattern;
    SCList<FileInfo> files;
    SCList<FolderInfo> folders;
};
