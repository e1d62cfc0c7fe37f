// The accumulation kind: a box-shaped area of a decoration in which desktop icons gather;
// its stored area and the box.
#pragma once

#include "core/OrientedBox.h"
#include "decorations/DecoFunctions.h"

class DecoManager::Functions::Accumulation : public BaseFunction
{
public:
    class Instance;

    // The area covers the package's bounding box.
    explicit Accumulation(Functions* block);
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
    // Centre = the matrix's translation, axes = its rows, half extents 0.3.
    void updateAreaBox();
    // Position = the centre of the package's bounding box, scale = its size x 0.5 / 0.3
    // (a box of half size 0.3 then covers it); the matrix follows. Without a package, or
    // without meshes, the defaults stay.
    static void coverPackage(BaseFunction& definition);

    OrientedBox areaBox;
    Instance* editorInstance;
};
