// A decoration package in memory: the ".dec" file with its preview, textures, meshes,
// physics, lights, function settings, orientation and identity; header read at creation,
// whole file on first use.
#pragma once

#include "core/BoundingBox.h"
#include "core/FileArray.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "decorations/BasePackage.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPhysics.h"
#include "decorations/ObjectInterfaces.h"
#include "scene/CollisionBody.h"

class StructTexture;

class DecoManager::Package : public BasePackage, public RenameInterface
{
public:
    // An image a mesh or light uses: the name it is known by in memory (source), the name
    // stored in the file and the image file's bytes.
    struct TextureEntry {
        TextureEntry() : data(4096) {}
        String source;
        String name;
        FileArray data;
    };

    // Version 11, empty lists; reads the header (style group, category, version).
    explicit Package(const String& path);
    ~Package() override;

    // Empties preview, meshes, physics sounds, lights, definitions and textures.
    void clear();
    // Reads the whole file unless it is loaded and force is 0. A damaged or hostile file,
    // or one naming a function kind or tree this program cannot read, leaves the package
    // unloaded and marks it damaged (a log line tells why); a damaged package is not read
    // again unless force is set. Returns this package.
    Package* load(D3D::Device::SwapChain* view, StructTexture* defaultTexture, int force);
    // The last full load failed: the package builds nothing and others stand in for it.
    bool isDamaged() const { return damaged != 0; }
    // The preview block alone (nothing when it was read already or the path is empty).
    void loadPreview();

    FileArray* getPreview() override { return &preview; }
    // Renders the package seen from above at an angle into a size x size picture, empty
    // where nothing was drawn, and keeps it as the preview; the preview stays as it was when
    // no render texture can be had.
    void makePreview(EnvMap* envMap, D3D::Device::SwapChain* view, int size);
    // MD5 of the mesh names with their position sums and the enabled function names.
    String getDigest() override;
    // False when a one-per-room function kind is enabled and the room holds a decoration
    // of this package already.
    bool canAddToRoom(Room* room) override;
    bool isDecoration() const override { return true; }
    bool write(FileInterface& file) override;
    // The writer with another version tag (the default packages are "v1.0" files).
    bool writeAs(FileInterface& file, int versionCode);
    String getPathFor(const String& title) override;
    void reload() override;
    void delInstances() override;

    // Renaming: the package's name with the texts of "RenameDecoDlg" and "RenameDecoEdit".
    void getRenameTexts(String& current, String& title, String& label) override;
    // Renames the package file (the title rule of saving); a refused name changes nothing.
    // The rooms' files name the package anew.
    void applyRename(const String& newName) override;

    // The meshes' world boxes merged.
    bbox3d getBoundingBox();
    // Rotation from the angles orientation[1], orientation[0] - 90, orientation[2].
    matrix3d getOrientation() const;
    int getCategoryId() const { return DecoManager::getCategoryId(category); }
    bool hasStyleGroup() const { return !styleGroup.isEmpty(); }
    Mesh* findMesh(const String& meshName);
    // Data of the texture entry stored under that name, or null.
    FileArray* getTextureData(const String& storedName);
    // Stored name of the entry whose source is that text, else "DefTex".
    String getTextureName(const String& source);
    // Every mesh attaches its shapes to the body with that second owner.
    void addCollisionShapes(EntityManager::CollisionBody* body,
                            EntityManager::CollisionBody::Geometry::Interface* secondOwner);
    Light* getSelectedLight();
    void selectNextLight();
    void deleteSelectedLight();
    // A new light, which takes over the selection.
    Light* addLight();
    void setFunctionContext(int value) { functions.editorContext = value; }

    SCList<Mesh>& getMeshes() { return meshes; }
    SCList<Light>& getLights() { return lights; }
    SCList<TextureEntry>& getTextures() { return textures; }
    Physics& getPhysics() { return physics; }
    Functions& getFunctions() { return functions; }
    const String& getStyleGroup() const { return styleGroup; }
    const String& getCategory() const { return category; }

    // The name of a texture handle's record; empty for none.
    static String textureNameOf(const StructTexture& texture);
    // Loads a texture entry's image into texture under the entry's name; when the image
    // cannot be made (no device yet) the handle still carries the name, so that a re-save
    // keeps the entry.
    static void loadEntryTexture(StructTexture& texture, FileArray& data, const String& name, UINT levels,
                                 D3DFORMAT format, bool whiteAlphaMask);

    String styleGroup;
    String category;
    int32_t orientation[3];

protected:
    BasePackage* findExisting(const String& title) override;
    void prepareSave(Window* window, EnvMap* envMap, D3D::Device::SwapChain* view) override;
    void afterSave(int editMode) override;

private:
    void readHeader();
    // One record of the full load; false ends the load as refused.
    bool readRecord(int32_t tag, FileInterface& file, D3D::Device::SwapChain* view,
                    StructTexture* defaultTexture, int32_t& meshCount, int32_t& lightCount);
    bool readTextures(FileInterface& file);
    // The entry list brought up to date with the meshes and lights, then written.
    bool writeTextures(FileInterface& file);
    void addEntryFor(const String& source);

    int32_t damaged;
    FileArray preview;
    SCList<Mesh> meshes;
    Physics physics;
    SCList<Light> lights;
    Functions functions;
    SCList<TextureEntry> textures;
};
