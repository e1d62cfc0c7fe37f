// A mesh of a decoration package: triangles with a name, texture, placement, render-state
// record and collision shapes, its record in the package file, and its editor side.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoShader.h"
#include "render/Device.h"
#include "scene/CollisionBody.h"
#include "scene/Editor.h"
#include "scene/EditorInterfaces.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class EnvMap;
class FileInterface;
class StructTexture;
class Tree;

class DecoManager::Mesh : public ::Mesh<EntityMeshVertex, 274>,
                          public EditorJustificationInterface,
                          public EditorScaleInterface,
                          public EditorRotationInterface,
                          public Editor::Object
{
public:
    typedef ::Mesh<EntityMeshVertex, 274> Base;

    // An empty mesh of the package (random internal name, defaults).
    Mesh(Package* package, const String& meshName);
    ~Mesh() override;

    // Tags 1 to 12 and 0; false when the file took fewer bytes.
    bool write(FileInterface& file);
    // The record at the file's position (kind 0 holds a tree file). False when it is damaged
    // (a count past the bytes left, an index past the vertices, no closing tag, a refused tree
    // file); the mesh is then not to be used.
    bool read(FileInterface& file);

    // The editor's import: the model file of the readers' type (1 mdl, 2 md2, 3 obj, 4 rem;
    // rem as it is, the others scaled by 0.005), then the triangle tree, the texture when one
    // is given, the local box and the backup; a tree file (type 5) becomes the mesh's tree at
    // scale 0.22. With no shape yet one is added on the body. False, with the mesh emptied,
    // when the file gives no triangles or no tree.
    bool importModel(const String& path, int type, const StructTexture* texture,
                     EntityManager::CollisionBody* body);
    // The editor's XML import: the geometry of source copied, then as importModel the
    // triangle tree, the texture when one is given, the local box, the backup and a first
    // shape on the body. False, with the mesh emptied, when source has no whole triangle.
    bool takeGeometry(Base& source, const StructTexture* texture, EntityManager::CollisionBody* body);
    // World matrix from rotation (about y, x, z), uniform scale and position; the world box
    // and the shapes follow.
    void updateTransform();
    void getWorldMatrix(matrix3d& out) const { out = world; }
    // The axis-aligned box around the world box.
    void getWorldBox(bbox3d& out) const;
    const OrientedBox& getLocalBox() const { return localBox; }
    // Draws the mesh (or its tree) at its world matrix under its render-state record, for the
    // package preview; the record's enhance-edges adds a wireframe pass.
    void render(EnvMap* envMap, D3D::Device::SwapChain* view);
    // The texture from the package's entry of its name, else from the file of that name.
    void reloadTexture();
    // Releases the texture and loads the image file at path.
    void loadTextureFile(const String& file);

    // A new shape on the body, selected, fitted to the world box with the package material.
    Geometry* addGeometry(EntityManager::CollisionBody* body);
    Geometry* getSelectedGeometry();
    void selectNextGeometry();
    // Deletes the selected shape (and its body geometry); the next one is selected.
    void deleteSelectedGeometry();
    // Each shape attaches to the body (second owner: the placed decoration or null), takes
    // the world box and the package material.
    void attachGeometries(EntityManager::CollisionBody* body,
                          EntityManager::CollisionBody::Geometry::Interface* secondOwner);
    SCList<Geometry>& getGeometries() { return geometries; }

    // Editor interfaces.
    void getPosition(vec3d& out) override { out = position; }
    void setPosition(const vec3d& value) override;
    int getScaleAxes() override { return kAxisX; }
    void getBox(OrientedBox& out) override { out = worldBox; }
    float getSizeX() override { return scale; }
    float getSizeY() override { return 0.0f; }
    float getSizeZ() override { return 0.0f; }
    void setSizeX(float size) override;
    void setSizeY(float) override {}
    void setSizeZ(float) override {}
    void getRotation(vec3d& angles) override { angles = rotation; }
    void getCenter(vec3d& out) override { out = position; }
    void setRotation(const vec3d& angles) override;

    Package* package;
    // Owned; a mesh that is a tree draws and stores it instead of its triangles.
    Tree* tree;
    String meshName;
    matrix3d world;
    // What the decoration editor turns the mesh by (a clock hand); the identity.
    matrix3d editorTransform;
    OrientedBox worldBox;
    OrientedBox localBox;
    Base backup;
    int32_t mipmapLevels;
    vec3d position;
    vec3d rotation;
    float scale;
    Shader shader;

private:
    // The steps after the geometry is in: triangle tree, texture, local box, backup, transform
    // and a first shape on the body.
    bool finishGeometry(const StructTexture* texture, EntityManager::CollisionBody* body);
    bool readStream(FileInterface& file);
    // A new tree from the tree file at the position; the local box from its bounds.
    bool readTree(FileInterface& file);
    void takeLocalBoxFromBounds();
    void copyIntoBackup();

    SCList<Geometry> geometries;
};
