// The butterflies kind: the hover box on the model (its centre and three half sizes, kept in
// the editor object's position and scale) and the number of butterflies.
#pragma once

#include "core/BoundingBox.h"
#include "functions/Definitions.h"

class DecoManager::Functions::Butterflies : public BaseFunction
{
public:
    enum { butterflyCount = 11 };
    class Instance;

    explicit Butterflies(Functions* block);
    bool write(FileInterface& file) override;
    bool read(FileInterface& file) override;
    void refresh() override {}
    // The three half sizes are edited each on its own.
    int getScaleAxes() override { return kAxisX | kAxisY | kAxisZ; }
    // Centre the position, the half sizes the scale.
    bbox3d getHoverBox() const;
};
