// The wallpaper frame's definition and its pictures: which files are pictures, the next
// picture of a folder, the desktop background's path, and loading a picture into a texture.
#include "functions/Wallpaper.h"

#include "functions/WallpaperInstance.h"

#include "core/Image.h"
#include "core/Surface.h"
#include "platform/ImageSummary.h"
#include "platform/ShellIcon.h"
#include "platform/WallpaperWatcher.h"
#include "render/Device.h"
#include "render/TextureData.h"
#include "scene/MeshTools.h"

#include <shlobj.h>
#include <wchar.h>

#include <vector>

namespace {

// Builds the frame's mesh, picking box and preview texture, finds picture files through the shell,
// and loads a picture in two steps. PictureItem splits a shell item list into the picture's own id
// and its folder, which findNextPicture() then searches. PictureLoader::load() may run on the
// worker and leaves a bare texture or thumbnail pixels with the pending flag set. adoptTextures()
// later turns that into the texture to show, and clears the flag.
typedef class DecoManager::Functions::Wallpaper WallpaperKind;

String randomName()
{
    String name;
    name.makeRandom(10);
    return name;
}

// The folder's non-folder items, in the shell's order.
class ItemCollector : public ShellFolder::EnumMethod
{
public:
    // Takes the item over by moving it, so the caller's list is not usable as before. Items beyond
    // the limit are dropped without a sign.
    void onItem(ItemIDList& item, void*) override
    {
        if (items.size() < maxItems)
            items.push_back(std::move(item));
    }
    static const size_t maxItems = 100000;
    std::vector<ItemIDList> items;
};

// The parsing name keeps the file's extension even when Explorer is set to hide it, which
// isPictureFile() depends on.
String parsingName(const ShellFolder& folder, const ItemIDList& child)
{
    wchar_t buffer[ItemIDList::nameSize] = L"";
    return String(folder.displayNameOf(child, SHGDN_FORPARSING, buffer));
}

// Has the exact signature of the PictureLoader::thumbnail pointer, so that another source of
// thumbnails can be put in its place.
bool shellThumbnail(const ShellFolder& folder, const ItemIDList& child, SIZE size, surface1d<Color>& pixels)
{
    return WinShell::extractThumbnail(folder, child, size, pixels, true);
}

} // namespace

// ---- The definition.

WallpaperKind::Wallpaper(Functions* block) : PositionScaleDefinition(block), mesh(randomName()), preview(nullptr)
{
    makeFrameMesh(mesh, frameTextureSize);
}

// The preview instance may live longer than its definition. Detaching keeps its later calls, the
// destructor among them, from using the dead reference.
WallpaperKind::~Wallpaper()
{
    if (preview)
        preview->detachDefinition();
    mesh.clear();
    previewTexture.release();
}

void WallpaperKind::refresh()
{
    if (!preview)
        return;
    preview->update();
    updatePickingBox();
}

// Turns the mesh's box with the transform and then encloses it along the axes, so a rotated frame
// gets a larger box: a 2 by 2 square turned by 45 degrees needs about 2.83 each way. The
// const_cast is there because getBounds() is not const.
bbox3d WallpaperKind::getFrameBox() const
{
    const bbox3d* bounds = const_cast<::Mesh<EntityMeshVertex, 274>&>(mesh).getBounds();
    OrientedBox local, moved;
    local.setFromBBox(*bounds);
    local.transform(moved, transform);
    bbox3d out;
    out.setFromOBB(moved);
    return out;
}

void WallpaperKind::updatePickingBox()
{
    const bbox3d* bounds = mesh.getBounds();
    box.reset();
    box.center = position;
    // The axes are normalized because the scale goes into the half sizes below, where it would
    // otherwise count twice. A mesh 2 wide at scale 1.5 gets a half size of 1.5.
    box.axis1 = transform.getRow(1).normalized();
    box.axis2 = transform.getRow(2).normalized();
    box.axis3 = transform.getRow(3).normalized();
    box.half1 = bounds->getSizeX() * 0.5f * scale.x;
    box.half2 = bounds->getSizeY() * 0.5f * scale.y;
    box.half3 = bounds->getSizeZ() * 0.5f * scale.z;
}

const StructTexture& WallpaperKind::getPreviewTexture()
{
    // Loaded on first use and kept until the definition is destroyed.
    if (previewTexture.isEmpty())
        previewTexture.loadResource(String(L"WallpaperPreview"), String(L"dds"), previewResource, -1, -1, nullptr, 1,
                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    return previewTexture;
}

void WallpaperKind::attachPreview(Instance* instance)
{
    preview = instance;
    if (!instance)
        return;
    updatePickingBox();
    if (StructTexture* texture = mesh.getTexture())
        texture->assign(getPreviewTexture());
}

// ---- The pictures.

bool WallpaperKind::isPictureFile(const wchar_t* path)
{
    // A last dot that stands before a slash belongs to a folder name, so "C:\my.pics\photo" has no
    // extension. A null path counts as no picture.
    const wchar_t* dot = path ? wcsrchr(path, L'.') : nullptr;
    if (!dot || wcspbrk(dot, L"\\/"))
        return false;
    String extension(dot + 1);
    extension.toLower();
    for (const wchar_t* known : {L"jpg", L"jpeg", L"bmp", L"png", L"tga"})
        if (wcscmp(extension.getText(), known) == 0)
            return true;
    return false;
}

const wchar_t* WallpaperKind::getFileFilter()
{
    // Windows expects pairs of label and pattern, each ended by a null, with one more null at the
    // end, which the literal itself supplies. The patterns have to match the list in
    // isPictureFile().
    return L"Picture files (*.jpg;*.jpeg;*.bmp;*.png;*.tga)\0*.jpg;*.jpeg;*.bmp;*.png;*.tga\0";
}

String WallpaperKind::readDesktopWallpaperPath()
{
    return WallpaperWatcher::readWallpaperPath();
}

// One pass remembers the first picture and stops at the one after current. With a, b and c in the
// folder, b leads to c, while c or a picture from elsewhere leads to a. A lone picture leads to
// itself, and a folder without pictures gives an empty list.
ItemIDList WallpaperKind::findNextPicture(const ItemIDList& folderList, const ItemIDList& current)
{
    ShellFolder folder;
    if (!folderList.isEmpty() && FAILED(folder.bind(folderList)))
        return ItemIDList();
    ItemCollector collector;
    folder.enumerate(collector, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, nullptr, 0);
    const ItemIDList* first = nullptr;
    const ItemIDList* next = nullptr;
    bool afterCurrent = false;
    for (const ItemIDList& item : collector.items) {
        if (!isPictureFile(parsingName(folder, item).getText()))
            continue;
        if (!first)
            first = &item;
        if (afterCurrent) {
            next = &item;
            break;
        }
        // The enumeration gives ids relative to the folder, while current is a full list, so the
        // two are joined before comparing.
        const ItemIDList full = ItemIDList::concat(folderList, item);
        afterCurrent = !current.isEmpty() && ItemIDList::isEqual(full, current);
    }
    if (!next)
        next = first;
    return next ? ItemIDList::concat(folderList, *next) : ItemIDList();
}

// Looks one level down: the first subfolder of the shared pictures folder that holds a picture
// supplies it. Pictures lying directly in that folder are not considered.
ItemIDList WallpaperKind::findDefaultPicture()
{
    const ItemIDList pictures = ItemIDList::fromSpecialFolder(CSIDL_COMMON_PICTURES);
    if (pictures.isEmpty())
        return ItemIDList();
    ShellFolder folder;
    if (FAILED(folder.bind(pictures)))
        return ItemIDList();
    ItemCollector folders;
    folder.enumerate(folders, SHCONTF_FOLDERS, nullptr, 0);
    for (const ItemIDList& child : folders.items) {
        const ItemIDList sub = ItemIDList::concat(pictures, child);
        ItemIDList found = findNextPicture(sub, ItemIDList());
        if (!found.isEmpty())
            return found;
    }
    return ItemIDList();
}

// ---- PictureItem.

void PictureItem::clear()
{
    fullList.clear();
    folderList.clear();
    ownId.clear();
    folderOwnId.clear();
    folder.release();
    parentFolder.release();
}

// The argument must not be this item's own fullList, because clear() empties that before it is
// read.
void PictureItem::set(const ItemIDList& full)
{
    clear();
    if (full.isEmpty())
        return;
    fullList.assign(full);
    const int count = ItemIDList::countItems(full.getRaw());
    // A file in C:\Pics is a list of computer, drive, folder and file: the first three become
    // folderList and the last ownId. A list of one item has no folder part and is its own id.
    if (count >= 2) {
        ItemIDList::split(full, folderList, &ownId);
    } else {
        ownId.assign(full);
    }
    setFolder(folderList);
}

// Changes just the folder side, so a new folder can be set for the search while fullList still
// names the shown picture.
void PictureItem::setFolder(const ItemIDList& folderIds)
{
    // set() passes this object's own folderList, so the argument is copied before the member is
    // replaced.
    ItemIDList copy(folderIds);
    folderList = std::move(copy);
    folderOwnId.clear();
    if (folder.bind(folderList) != S_OK && !folderList.isEmpty())
        folder.release();
    if (folderList.isEmpty()) {
        parentFolder.release();
        return;
    }
    // Stays empty when the folder is a single item, which is then its own id under the topmost
    // level.
    ItemIDList grandparent;
    if (ItemIDList::countItems(folderList.getRaw()) >= 2)
        ItemIDList::split(folderList, grandparent, &folderOwnId);
    else
        folderOwnId.assign(folderList);
    if (FAILED(parentFolder.bind(grandparent)))
        parentFolder.release();
}

// Through the full list: the folder may have been replaced by setFolder.
String PictureItem::getName() const
{
    wchar_t buffer[ItemIDList::nameSize] = L"";
    return fullList.isEmpty() ? String() : String(fullList.getDisplayName(buffer, SHGDN_NORMAL));
}

String PictureItem::getPath() const
{
    wchar_t buffer[ItemIDList::nameSize] = L"";
    if (fullList.isEmpty())
        return String();
    // Items without a file system path fall through to their parsing name.
    if (fullList.getPath(buffer) && buffer[0])
        return String(buffer);
    return String(fullList.getDisplayName(buffer, SHGDN_FORPARSING));
}

String PictureItem::getFolderName() const
{
    wchar_t buffer[ItemIDList::nameSize] = L"";
    return folderOwnId.isEmpty() ? String() : String(parentFolder.displayNameOf(folderOwnId, SHGDN_NORMAL, buffer));
}

String PictureItem::getFolderPath() const
{
    return folderOwnId.isEmpty() ? String() : parsingName(parentFolder, folderOwnId);
}

// ---- PictureLoader.

bool (*PictureLoader::thumbnail)(const ShellFolder&, const ItemIDList&, SIZE, surface1d<Color>&) = shellThumbnail;

PictureLoader::PictureLoader()
    : aspect(1.0f, 1.0f), textureWidth(0), textureHeight(0), bare(nullptr), thumbnailWidth(0), pending(0)
{
}

PictureLoader::~PictureLoader()
{
    releaseBare();
}

// Drops a loaded picture that was not adopted. adoptTextures() sets bare to null once a record has
// taken it over, so that reference is not released twice.
void PictureLoader::releaseBare()
{
    if (bare)
        bare->Release();
    bare = nullptr;
    thumbnailPixels.freeData();
    pending.store(0);
}

bool PictureLoader::load(const ItemIDList& list, int maxSize)
{
    item.set(list);
    const String path = item.getPath();
    const intvec2d size = ImageSummary::pictureSize(path, &item.fullList);
    // The limit applies to the width, and smaller pictures are not enlarged. At a limit of 1024,
    // 4000 by 3000 becomes 1024 by 768, but at 256 a tall 1000 by 3000 becomes 256 by 768, higher
    // than the limit.
    const int w = size.x < maxSize ? size.x : maxSize;
    // A width of zero or less is caught here too, which keeps the division below from dividing by
    // zero.
    if (w <= 0 || size.y <= 0)
        return false;
    const float ratio = float(size.y) / float(size.x);
    aspect = DecoManager::Functions::BaseFunction::fitAspect(ratio);
    int h = int(float(w) * ratio);
    // A very flat picture would round down to no height: 3000 by 2 at 256 gives 0.17, raised to 1.
    h = h < 1 ? 1 : h;
    releaseBare();
    textureWidth = nextPowerOfTwo(w);
    textureHeight = nextPowerOfTwo(h);
    // Loaded afresh, never shared by name: one picture can be held at two sizes.
    bare = StructTexture::loadFileBare(path, textureWidth, textureHeight, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, -1);
    // When the file cannot be loaded as a texture, the shell's thumbnail stands in, at the plain
    // size without rounding to powers of two.
    if (!bare) {
        SIZE wanted = {w, h};
        if (!thumbnail || !thumbnail(item.folder, item.ownId, wanted, thumbnailPixels))
            return false;
        textureWidth = w;
        textureHeight = h;
    }
    // Set last, so a reader that sees it finds the picture complete.
    pending.store(1);
    return true;
}

bool PictureLoader::adoptTextures()
{
    if (!pending.load())
        return false;
    oldTexture.assign(newTexture);
    if (bare) {
        TextureData* record = TextureData::createRegistered();
        if (record) {
            record->texture = bare;
            // The record owns the texture from here on. If no record could be made, bare stays set
            // and releaseBare() below frees it, and newTexture keeps the earlier picture.
            bare = nullptr;
            newTexture.attachNew(record, item.getPath());
        }
    } else if (thumbnailPixels.pixels) {
        Image image;
        image.fromColorSurface(false, thumbnailPixels);
        newTexture.createFromImage(randomName(), &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    }
    releaseBare();
    return true;
}

// Leaves oldTexture and aspect as they are: after a fade oldTexture still holds the shown picture.
void PictureLoader::reset()
{
    item.clear();
    releaseBare();
    newTexture.release();
}
