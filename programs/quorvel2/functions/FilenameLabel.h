// The file-name label kind: the caption under each desktop icon. Its definition has no
// settings and is never stored.
#pragma once

#include "core/Matrix.h"
#include "decorations/DecoFunctions.h"

#include <stdint.h>

class DecoManager::Functions::FilenameLabel : public BaseFunction
{
public:
    class Instance;

    explicit FilenameLabel(Functions* block) : BaseFunction(block) {}
    // No payload (the kind has no tag).
    bool write(FileInterface&) override { return true; }
    bool read(FileInterface&) override { return true; }
    void refresh() override {}

    // Where the caption hangs: below the centre of the icon's object along its own up axis,
    // by 0.525 of the box height h over the decoration's scale.
    static vec3d captionAnchor(const matrix3d& world, float height, float decorationScale);
    // The alpha of a fading caption p pixels from the cursor: whole (maxAlpha) within a third
    // of the radius, none at the radius and beyond.
    static uint8_t fadeAlpha(float radius, float distance, uint8_t maxAlpha);
};
