// A file on disk, read and written through the runtime's low-level wide-path functions.
#pragma once

#include "core/FileInterface.h"

class File : public FileInterface
{
public:
    // Opens path with sharing allowed (deny none). create: read-write, made when missing and
    // truncated. Otherwise an existing file, read-only when readOnly is set, else read-write.
    // binary: binary mode, else the runtime's UTF-16 text mode. isOpen() tells the outcome;
    // on failure the runtime's error number and 0 go to the trace's values A and B.
    File(const String& path, bool create, bool binary, bool readOnly);
    // Closes a handle still open.
    ~File() override;

    // Each operation answers 0 while the file is not open.
    // The runtime's read (-1 on a read error); 0 for a null buffer.
    int32_t read(void* buffer, int32_t count) override;
    // The runtime's write (-1 on a write error); 0 for a null buffer.
    int32_t write(const void* buffer, int32_t count) override;
    // The runtime's seek with the same origin codes (from the end: end + offset); -1 when
    // the runtime refuses the position.
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override;
    // The larger of the length at open time (grown by writing) and the current position.
    int32_t size() override;
    // Closes the handle (isOpen() false afterwards), then the base close.
    int32_t close() override;

    // Flushes the runtime's and the system's buffers to the disk; false on failure.
    bool commit();
    // The runtime's file descriptor; -1 while closed.
    int32_t getHandle() const { return handle; }

private:
    int32_t handle;
};
