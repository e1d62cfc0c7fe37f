// The stored form of one placed decoration: the tagged record a room file keeps per object.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"

#include <stdint.h>

class FileInterface;

class BaseEntityData
{
public:
    // Number of light powers a record holds; a decoration stores its first lights only.
    static const int lightCount = 32;

    // Every field at its default: identity matrix, scale 1, light powers 0.5, the rest empty or 0.
    BaseEntityData();

    // Tags 1 to 19 with their payloads, then tag 0. Returns this record.
    BaseEntityData& write(FileInterface& file);
    // Reads tagged fields until tag 0 or a failed read; fields whose tag does not occur keep
    // their values, and an unknown tag is passed over without a payload. Returns this record.
    BaseEntityData& read(FileInterface& file);

    // A file name as the room file keeps it in an 8-bit text: unchanged when it is printable
    // ASCII without '%' and does not start with '|'; else '|' and its UTF-8 bytes, each byte
    // outside printable ASCII and '%' written as %XX. Any name survives every code page.
    static String toStoredName(const String& name);
    // The name back; a text without the leading '|' (as files of before hold) is taken as it is.
    static String fromStoredName(const String& stored);

    String name;
    String category;
    String itemName;
    String itemName2;
    matrix3d matrix;
    float scale;
    float lightPower[lightCount];
    String style;
    String text;
    String text2;
    Color24 color;
    Color24 color2;
    int32_t value;
    int32_t value2;
    int32_t flags;
    uint8_t option;
    uint8_t option2;
    vec3d position;
};
