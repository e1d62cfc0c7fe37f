// The icon projection kind: a square frame on the model whose surface becomes a decal on
// which each placed decoration projects its item's picture.
#pragma once

#include "core/OrientedBox.h"
#include "decorations/DecoFunctions.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class DecoManager::Functions::IconProjection : public BaseFunction
{
public:
    class Instance;

    explicit IconProjection(Functions* block);
    // Position (tag 1), rotation (tag 2), one scale (tag 3), 0.
    bool write(FileInterface& file) override;
    // Then the uniform scale, the matrix and the decal mesh.
    bool read(FileInterface& file) override;
    // Recomputes the editor box while an editor instance is set.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    bool canRotate() override { return true; }
    void setEditorInstance(Instance* instance);
    Instance* getEditorInstance() const { return editorInstance; }
    // Half the side of the projected square.
    float getHalfSize() const { return scale.x * 0.3f; }
    // The projector's frame in the world for a decoration's world matrix and the camera's
    // position: up along the frame's y, looking along its z (mirrored, -x and -z, when the
    // camera stands on the frame's front side), 0.6 x scale back from its centre.
    void getProjectorFrame(matrix3d& out, const matrix3d& world, const vec3d& camera) const;
    // The package's surface inside the square, just off the model: every mesh merged in
    // package space, cut by the square's four side planes, moved 0.002 along the
    // projection where it faces it and against it elsewhere.
    void buildMesh();

    ::Mesh<EntityMeshVertex, 274> decal;
    OrientedBox editorBox;
    Instance* editorInstance;

private:
    void updateEditorBox();
};
