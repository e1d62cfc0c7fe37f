// Abstract folder: a folder on disk (Directory) or a pack archive (Pack).
#pragma once

#include "core/FileInterface.h"

class FolderInterface : public FolderInfo
{
public:
    FolderInterface() : opened(0) {}
    virtual ~FolderInterface() {}
    FolderInterface(const FolderInterface&) = delete;
    FolderInterface& operator=(const FolderInterface&) = delete;

    // Releases what the folder holds (a pack's does nothing).
    virtual void close() = 0;

    // Set when the folder was opened (listed, or the archive read).
    bool isOpen() const { return opened != 0; }

protected:
    int32_t opened;
};
