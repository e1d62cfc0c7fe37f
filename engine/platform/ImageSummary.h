// The image summary properties of a picture file, read through the shell's property
// storage. The calling thread must have initialised COM.
#pragma once

#include "core/Vector.h"

#include <stdint.h>

class ItemIDList;
class String;

struct ImageSummary
{
    static const int textSize = 64;

    // Tries of each storage step, and the pause between them in milliseconds (the shell's
    // property handlers may need a moment after a file appeared). Tests lower them.
    static int tries;
    static int retryDelayMs;

    // Texts keep at most 63 characters and their zero; fields whose property is missing or
    // of another type stay 0 or empty.
    wchar_t fileType[textSize];
    int32_t width;
    int32_t height;
    int32_t resolutionX;
    int32_t resolutionY;
    int32_t bitDepth;
    wchar_t colorSpace[textSize];
    wchar_t compression[textSize];
    int32_t transparency;
    int32_t gamma;
    int32_t frameCount;
    wchar_t dimensions[textSize];

    // Reads the summary of an absolute item; a cleared record when the item has none.
    explicit ImageSummary(const ItemIDList& item);

    // Clears every field.
    void clear();

    // A picture's width and height: from the file's header, else from the summary of item
    // (of the path when item is null); (0, 0) when neither knows them.
    static intvec2d pictureSize(const String& path, const ItemIDList* item);
};
