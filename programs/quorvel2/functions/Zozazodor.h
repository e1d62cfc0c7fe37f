// The picture board kind: a framed picture on the model that shows the pictures users sent
// to the maker's web server. The definition holds the frame mesh and the editor's preview
// instance; the instance (online/ZozazodorInstance.h) fetches and shows the pictures.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "functions/Definitions.h"
#include "render/StructTexture.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <stdint.h>

class DecoManager::Functions::Zozazodor : public PositionScaleDefinition
{
public:
    class Instance;

    // What the definition asks of the editor's instance (the instance lives above this folder).
    class Preview
    {
    public:
        virtual ~Preview() = default;
        // One step of the instance.
        virtual void runUpdate() = 0;
        // The definition goes first: the instance forgets it.
        virtual void detachDefinition() = 0;
    };

    // Texels along the frame mesh's picture.
    static const int frameTextureSize = 256;
    // "ZozazodorPreview" (DDS): the picture outside a room and in the editor.
    static const int previewResource = 187;
    // "PictureWait" (DDS): the picture of a board in a room until the first download.
    static const int waitResource = 181;

    // The millisecond clock of the picture cycle (timeGetTime); tests replace it.
    static uint32_t (*clock)();

    // The frame mesh for 256 texels under a random name of 10 letters and digits; no editor
    // instance.
    explicit Zozazodor(Functions* block);
    // The editor instance is told; the mesh and its texture go.
    ~Zozazodor() override;
    // The editor instance's step, then the editor box.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }

    // The frame mesh's box moved by the placement matrix, along the axes.
    bbox3d getBoundingBox() const;
    // World = placement x parent: the frame mesh with its material and texture; selected, the
    // editor box with the identity world matrix.
    void draw(const matrix3d& parent, bool selected);
    // Keeps the editor instance (null detaches), recomputes the editor box and shows the
    // preview picture on the frame mesh.
    void attachEditorInstance(Preview* instance);
    Preview* getEditorInstance() const { return editorInstance; }
    // The texture of resource 187, loaded on first use (empty when it cannot be).
    const StructTexture& getPreviewTexture();

    ::Mesh<EntityMeshVertex, 274> mesh;
    StructTexture previewTexture;

private:
    void updateEditorBox();

    Preview* editorInstance;
};
