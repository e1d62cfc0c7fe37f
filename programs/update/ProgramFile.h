// The program file that the updater patches: waiting until it is free, reading it whole and
// replacing it all or nothing.
#pragma once

#include "core/ArrayHeap.h"
#include "core/String.h"

#include <stdint.h>

namespace ProgramFile
{
    // Tries to open the file for reading and writing with no sharing, at once and then every
    // step ms until limit ms have passed; the file is closed again. True when it opened.
    bool waitForFile(const String& path, int32_t step, int32_t limit);

    // Reads the whole file into image; false (image empty) when it cannot be opened or read,
    // or is empty.
    bool readWhole(const String& path, ArrayHeap<uint8_t>& image);

    // The file beside path that receives the new content first.
    String temporaryPath(const String& path);
    // The name the old file is kept under until the new one is in place.
    String backupPath(const String& path);

    // Writes size bytes to the temporary file (flushed to the disk), moves the old file to
    // the backup name, moves the temporary file into its place and deletes the backup.
    // Any failure removes the temporary file and puts the old file back: false then, and
    // the file at path is the old one.
    bool replace(const String& path, const uint8_t* bytes, int32_t size);
}
