// The wallpaper frame kind: a picture frame on the model that shows a chosen file, the
// desktop background or a folder's pictures; its definition, and where pictures come from
// (PictureItem, PictureLoader).
#pragma once

#include "core/String.h"
#include "core/Surface.h"
#include "core/Vector.h"
#include "functions/Definitions.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "render/StructTexture.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <windows.h>

#include <atomic>

class DecoManager::Functions::Wallpaper : public PositionScaleDefinition
{
public:
    class Instance;

    // The preview picture ("WallpaperPreview", DDS).
    static const int previewResource = 185;
    // Texels along the frame mesh's picture.
    static const int frameTextureSize = 1024;

    // The frame mesh (a 1 x 1 x 0.025 box under a random name).
    explicit Wallpaper(Functions* block);
    ~Wallpaper() override;
    // With a preview instance: its step, then the picking box.
    void refresh() override;
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    // The mesh's box moved by the definition's matrix.
    bbox3d getFrameBox() const;
    // The editor's preview instance (null detaches): picking box and the preview picture.
    void attachPreview(Instance* instance);
    // The texture of resource 185, loaded on first use (empty when it cannot be).
    const StructTexture& getPreviewTexture();

    // The extension, lower-cased, is jpg, jpeg, bmp, png or tga.
    static bool isPictureFile(const wchar_t* path);
    // "Picture files (*.jpg;*.jpeg;*.bmp;*.png;*.tga)" as a file-dialog filter.
    static const wchar_t* getFileFilter();
    // The desktop background's path ("Wallpaper" of HKCU\Control Panel\Desktop); may be empty.
    static String readDesktopWallpaperPath();
    // The picture after current among the folder's non-folder picture items in shell order,
    // the first one when current is the last or not in the folder; as a full list. Empty
    // when the folder has no picture.
    static ItemIDList findNextPicture(const ItemIDList& folder, const ItemIDList& current);
    // The first picture of the first sub-folder of the common Pictures folder that has one;
    // empty when there is none.
    static ItemIDList findDefaultPicture();

    ::Mesh<EntityMeshVertex, 274> mesh;
    StructTexture previewTexture;
    Instance* preview;

private:
    void updatePickingBox();
};

// A shell item split for later use: its full list, its parent folder's list, its own id,
// the parent's own id, and the bound parent and grandparent folders.
class PictureItem
{
public:
    PictureItem() = default;
    // Splits and binds every part; an empty list clears.
    void set(const ItemIDList& full);
    void clear();
    bool isEmpty() const { return fullList.isEmpty(); }
    // The picture's name, and its full path ("" when the item has none).
    String getName() const;
    String getPath() const;
    // The folder's name and its full path.
    String getFolderName() const;
    String getFolderPath() const;
    // The parent's list becomes folder (split again into its own id and bound parent), so
    // the folder shows as current's folder; the picture's own parts stay.
    void setFolder(const ItemIDList& folder);

    ItemIDList fullList;
    ItemIDList folderList;
    ItemIDList ownId;
    ItemIDList folderOwnId;
    ShellFolder folder;
    ShellFolder parentFolder;
};

// Loads one picture at a size limit into a texture: on a worker the Direct3D texture stays
// bare (outside the texture registry), and the main thread takes it over (adoptTextures).
class PictureLoader
{
public:
    PictureLoader();
    // releaseBare.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Sets item; with the picture's size known, aspect and the bare texture at the powers of
    // two of the fitted size (one level, DXT1, managed, loaded afresh), else the shell's
    // thumbnail. False when nothing was loaded (the textures stay as they were).
    bool load(const ItemIDList& item, int maxSize);
    // Main thread: a bare texture or thumbnail from load becomes newTexture, oldTexture
    // taking newTexture's former one. False when there was none.
    bool adoptTextures();
    // The item is cleared and newTexture released (also a bare texture not yet taken over).
    void reset();
    // A picture was loaded and not yet taken over.
    bool hasPending() const { return pending.load() != 0; }

    PictureItem item;
    StructTexture newTexture;
    StructTexture oldTexture;
    // (1/r, 1) for portrait pictures (r = height / width), else (1, r).
    vec2d aspect;

    // The size of the last bare texture (powers of two), for the tests.
    int textureWidth;
    int textureHeight;

    // The shell's thumbnail, when the picture cannot be loaded as a texture; tests replace it.
    static bool (*thumbnail)(const ShellFolder& folder, const ItemIDList& child, SIZE size, surface1d<Color>& pixels);

private:
    void releaseBare();

    IDirect3DTexture9* bare;
    surface1d<Color> thumbnailPixels;
    int thumbnailWidth;
    std::atomic<int> pending;
};
