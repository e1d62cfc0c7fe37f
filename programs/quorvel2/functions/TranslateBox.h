// The translate box kind: a box-shaped area of a decoration in which a press grabs the
// decoration without turning it; its stored area and the box.
#pragma once

#include "core/OrientedBox.h"
#include "decorations/DecoFunctions.h"

class DecoManager::Functions::TranslateBox : public BaseFunction
{
public:
    class Instance;

    // The area covers the package's bounding box.
    explicit TranslateBox(Functions* block);
    // Position (tag 1), the three scales (tag 2), 0.
    bool write(FileInterface& file) override;
    // Then the matrix and the area box.
    bool read(FileInterface& file) override;
    // Rebuilds the area box while an editor instance is set.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    int getScaleAxes() override { return kAxisX | kAxisY | kAxisZ; }
    void setEditorInstance(Instance* instance);

    OrientedBox areaBox;
    Instance* editorInstance;
};
