// The web link kind: a flat frame on the model that shows a small picture of a web page; its
// definition holds the frame mesh.
#pragma once

#include "core/BoundingBox.h"
#include "core/OrientedBox.h"
#include "functions/Definitions.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class DecoManager::Functions::URL : public PositionScaleDefinition
{
public:
    class Instance;

    // Texels of the page picture along each side of the frame.
    static const int pictureSize = 128;
    // The decoration's height over its width while it shows a page.
    static constexpr float pageAspect = 0.74052f;

    // The frame mesh for a picture of pictureSize texels, named with ten random characters.
    explicit URL(Functions* block);
    ~URL() override;
    // The editor instance takes a new picture over; the editor box follows.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    // Stores it; the editor box follows.
    void setEditorInstance(Instance* instance);
    Instance* getEditorInstance() const { return editorInstance; }
    // The frame mesh's box moved by the definition's matrix, along the axes.
    bbox3d getFrameBox() const;

    ::Mesh<EntityMeshVertex, 274> mesh;
    Instance* editorInstance;
    OrientedBox editorBox;

private:
    void updateEditorBox();
};
