// Service settings: host names, ports, accounts, passwords and time-outs that the network
// clients would otherwise build in. Read once from the Key = Value file "Services.txt" in
// the program's data folder; a missing file or key gives the caller's built-in default.
// Values are never written to a log or the trace.
#pragma once

#include "core/RelationFile.h"

#include <stdint.h>

class String;

class ServiceSettings : private RelationFile
{
public:
    // The file's name inside the data folder.
    static const wchar_t fileName[];

    // Reads dataFolder (ending in a backslash) + fileName on the first call; later calls
    // keep what was read. True when the settings come from the file.
    static bool load(const String& dataFolder);
    // Replaces every setting by those of the file at path, whatever was read before; a
    // missing or unreadable file leaves no setting, so every key gives its default. Tests
    // point the services at their own servers with it. True when the file was read.
    static bool loadFile(const String& path);

    // The value of key (keys match exactly); defaultValue when the key is not set.
    static String getText(const wchar_t* key, const wchar_t* defaultValue);
    // The value of key as a decimal number (spaces around it allowed); defaultValue when
    // the key is not set or its value is not a number in the 32-bit range.
    static int32_t getInt(const wchar_t* key, int32_t defaultValue);

private:
    ServiceSettings() = default;
    int32_t onRelation(void* context, const wchar_t* key, const wchar_t* value) override;
};
