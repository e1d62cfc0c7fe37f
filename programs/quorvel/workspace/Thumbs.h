// The thumbnail cache in its least form: nothing to save, and the icon's picture record, which
// the least fetch fills from nothing.
#pragma once

#include "core/Color.h"
#include "core/String.h"
#include "core/Surface.h"

#include <stdint.h>

class ItemIDList;

class Thumbs
{
public:
    static void save() {}

    // One icon's 64 x 64 picture (rows bottom first), handed from its job to the main thread.
    class Image : public surface1d<Color>
    {
    public:
        Image() : slot(-1), inUse(0) {}
        // Fills the pixels for the item's key (list, stamp): from the cache when useCache, else
        // or then by extraction from the source when extract. True when pixels are held.
        bool fetch(const ItemIDList& list, uint64_t stamp, bool useCache, bool extract,
                   const ItemIDList& sourceList, const String& sourcePath);

        int32_t slot;
        int32_t inUse;
    };
};
