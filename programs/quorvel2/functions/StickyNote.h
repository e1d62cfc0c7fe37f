// The sticky note kind: a rounded square of paper on the model, coloured per placement, with
// a title and a body text; its definition holds the note mesh and the paper picture.
#pragma once

#include "core/OrientedBox.h"
#include "functions/Definitions.h"
#include "render/StructTexture.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class DecoManager::Functions::StickyNote : public PositionScaleDefinition
{
public:
    class Instance;

    // The paper picture "StickyNote" (PCX).
    static const int paperResource = 178;
    // Added to the third half extent of the note's box.
    static constexpr float noteDepth = 0.075f;

    // The note mesh: a 2 x 2 rounded square, front and back (whose texels are all (0, 0)).
    explicit StickyNote(Functions* block);
    ~StickyNote() override;
    // The preview's texts follow the placement; the picking box is recomputed.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    // The mesh's box as an oriented box, its third half extent grown by noteDepth, moved by
    // the definition's matrix.
    OrientedBox getNoteBox() const;
    // The paper picture, loaded as A8R8G8B8 on first use; null when it cannot be loaded.
    const StructTexture* getPaper();
    // The editor's preview instance (null detaches): picking box and its painted paper.
    void attachPreview(Instance* instance);

    ::Mesh<EntityMeshVertex, 274> mesh;
    StructTexture paperTexture;
    Instance* preview;

private:
    void updatePickingBox();
};
