// The square thumbnail of a picture file as both desktop programs make it: the texture loader
// stretches the picture to the square, which is then fitted back to the picture's own aspect,
// centred on transparent black, rows from the bottom of the picture up.
#pragma once

#include "core/Color.h"
#include "core/Surface.h"

#include <windows.h>

#include <stdint.h>

class ItemIDList;
class String;

namespace PictureThumbnail
{
    // The fitted size of a width x height picture in an edge square: a wide picture keeps the
    // full width, a tall one the full height (truncated, at least 1). Without a size (0) the
    // whole square.
    void fittedSize(int edge, int width, int height, int& fittedWidth, int& fittedHeight);
    // out becomes edge x edge: the stretched texels (edge x edge, top row first, pitch bytes a
    // row) fitted to width x height and centred, bottom row first. False when out cannot be
    // allocated.
    bool fit(const Color* texels, int pitch, int edge, int width, int height, surface1d<Color>& out);
    // The thumbnail of the picture at path; its size from the file's header, else from the
    // shell's summary of item (of the path when null). lock, when given, is held while the
    // loader runs (it is not safe on two threads at once). False, and out unchanged, when the
    // loader cannot read the file.
    bool make(const String& path, const ItemIDList* item, int edge, surface1d<Color>& out,
              CRITICAL_SECTION* lock);
}
