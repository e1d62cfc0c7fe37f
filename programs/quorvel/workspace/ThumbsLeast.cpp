// The least fetch: no cache and no extraction yet, so the icon keeps its shell icon.
#include "workspace/Thumbs.h"

bool Thumbs::Image::fetch(const ItemIDList&, uint64_t, bool, bool, const ItemIDList&, const String&)
{
    return pixels != nullptr;
}
