// The record a caller builds to load a sound: the source, its type and the name under
// which the loaded sound is shared.
#pragma once

#include "core/String.h"
#include "platform/AudioDevice.h"

class FileInterface;

class Audio::File
{
public:
    enum Type
    {
        None = 0,
        Wav = 1,
        Ogg = 2,
    };

    File(FileInterface* file, int type, const String& name, bool ownsFile);
    // Frees the name; the file is not closed.
    ~File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The deleting form of the destructor.
    void destroyAndFree() { delete this; }
    // Wav for the extension "wav", Ogg for "ogg" (in any case), else None.
    static int typeFromExtension(const String& name);
    // When the type is not None: closes the file if owned, empties the name, type None.
    void close();

    FileInterface* file;
    int type;
    String name;
    int ownsFile;
};
