// The picture part of a folder item: icon texture, thumbnail loading and fitting, file
// times and sizes.
#include "items/FileImageManager.h"

#include "core/Image.h"
#include "platform/ItemIDList.h"
#include "platform/OSVersion.h"
#include "platform/ShellFolder.h"
#include "platform/ShellIcon.h"
#include "render/Device.h"
#include "render/PictureThumbnail.h"

#include <commoncontrols.h>

namespace {

// Sum of the file sizes below a folder; budget counts down one per file.
uint64_t sumFolder(const String& folder, int& budget)
{
    uint64_t total = 0;
    String pattern;
    pattern.format(L"%s\\*.*", folder.getText());
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.getText(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Following "." or ".." would recurse without end. In a do-while, continue still
            // evaluates the loop condition, so the next entry is fetched.
            if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0 || budget <= 0)
                continue;
            String inner;
            inner.format(L"%s\\%s", folder.getText(), found.cFileName);
            total += sumFolder(inner, budget);
        } else {
            // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast has
            // to come before the shift, or the high half would be lost.
            total += uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            // The budget is passed by reference, so all levels of the recursion draw on the same
            // count. Folders cost nothing.
            --budget;
        }
    } while (budget > 0 && FindNextFileW(search, &found));
    FindClose(search);
    return total;
}

} // namespace

FileImageManager::Data::Data()
    : pixelsReady(0), thumbnailLoaded(0), iconFailed(0), thumbnailFailed(0), iconIndex(-1), folderSize(0),
      iconRequested(0), thumbnailWanted(0), iconFound(0), foundIconIndex(-1), foundIcon(nullptr)
{
}

FileImageManager::Data::~Data()
{
    iconTexture.release();
    thumbnailTexture.release();
    // updateImages handed this pointer to the manager, so the manager is told before the found
    // icon and the pixels are freed.
    if (FileImageManager* manager = FileImageManager::instance())
        manager->forget(this);
    if (foundIcon)
        DestroyIcon(foundIcon);
    thumbnailPixels.freeData();
}

// Decides on each call what is still missing. An icon is requested from a running worker only
// once, until applyIcon takes the result; without a worker it is made here at once, and a failure
// is remembered so that it is not repeated on every call. Thumbnails depend on the manager's
// preview switches for files (kind 2) and folders (kind 1).
void FileImageManager::Data::updateImages()
{
    FileImageManager* manager = FileImageManager::instance();
    bool wantIcon = false;
    if (iconTexture.isEmpty() && !iconFailed && !applyIcon()) {
        if (manager && manager->isRunning()) {
            // The worker finds it; the item shows the empty picture until then.
            wantIcon = iconRequested.load() == 0;
            if (wantIcon)
                iconRequested.store(1);
        } else {
            updateIconIndex();
            if (!loadTexFromIcon())
                iconFailed = 1;
        }
    }
    if (!manager)
        return;
    int kind = getKind();
    bool wanted = (manager->previews.files && kind == 2) || (manager->previews.folders && kind == 1);
    bool wantThumbnail = wanted && thumbnailTexture.isEmpty() && !thumbnailFailed.load();
    thumbnailWanted.store(wantThumbnail ? 1 : 0);
    if (wantIcon || wantThumbnail)
        manager->requestThumbnail(this);
}

// Asks the parent folder first and the shell's file information second; -1 when neither knows the
// icon. It changes no member, unlike updateIconIndex.
int FileImageManager::Data::findIconIndex() const
{
    int index = getShellFolder().getIconIndex(getId());
    if (index == -1) {
        ItemIDList full;
        getFullId(full);
        SHFILEINFOW info;
        memset(&info, 0, sizeof info);
        if (full.getFileInfo(SHGFI_SYSICONINDEX, info))
            index = info.iIcon;
    }
    return index;
}

bool FileImageManager::Data::updateIconIndex()
{
    int index = findIconIndex();
    bool changed = index != iconIndex;
    iconIndex = index;
    return changed;
}

// Takes over the icon the worker left. True means that a result was consumed, even when no texture
// came of it; iconFailed then records that.
bool FileImageManager::Data::applyIcon()
{
    if (!iconFound.load())
        return false;
    HICON icon = foundIcon;
    foundIcon = nullptr;
    iconIndex = foundIconIndex;
    // The flag is cleared only after the icon and its index have been taken, since it is what
    // marks them as valid.
    iconFound.store(0);
    iconRequested.store(0);
    if (iconTexture.isEmpty() && !loadTexFromIcon(icon))
        iconFailed = 1;
    if (icon)
        DestroyIcon(icon);
    return true;
}

// Textures are shared by icon index: with index 12 the name is "IconTex12", and a texture already
// known by that name is attached without extracting anything. So iconIndex must be set before the
// call. A given icon stays the caller's to destroy; without one the icon is extracted, with the
// system image list as the fallback.
bool FileImageManager::Data::loadTexFromIcon(HICON given)
{
    String name;
    name.format(L"IconTex%i", iconIndex);
    if (iconTexture.attachByName(name)) {
        onIconLoaded();
        return true;
    }
    HICON icon = given;
    if (!icon) {
        int code = OSVersion::instance().getCode();
        int largest = (code >= OSVersion::WindowsVista && code <= OSVersion::Windows8) ? 256 : 96;
        icon = WinShell::extractItemIcon(getShellFolder(), getId(), 64, largest);
        FileImageManager* manager = FileImageManager::instance();
        if (!icon && manager && manager->imageList && iconIndex >= 0)
            manager->imageList->GetIcon(iconIndex, ILD_TRANSPARENT, &icon);
    }
    if (!icon)
        return false;
    Color white = Color::ColorARGB(0, 255, 255, 255);
    iconTexture.createFromIcon(icon, name, &white, 2, false);
    // Only an icon obtained here is destroyed; applyIcon destroys the one it passed in.
    if (icon != given)
        DestroyIcon(icon);
    if (iconTexture.isEmpty())
        return false;
    iconTexture.setBorderAlpha(0);
    onIconLoaded();
    return true;
}

void FileImageManager::Data::reloadIcon()
{
    iconFailed = 0;
    iconTexture.release();
    // The index goes first because it forms the name under which the texture is looked up.
    updateIconIndex();
    loadTexFromIcon();
}

void FileImageManager::Data::releaseThumbnail()
{
    // While this flag is set, updateImages does not ask for the thumbnail, so clearing it allows a
    // new attempt.
    thumbnailFailed.store(0);
    thumbnailLoaded.store(0);
    thumbnailTexture.release();
}

void FileImageManager::Data::applyThumbnail()
{
    Image image;
    image.fromColorSurface(false, thumbnailPixels);
    thumbnailTexture.createFromImage(String(L"Thumbnail"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED);
    thumbnailTexture.setBorderAlpha(0);
    // Cleared last, once the texture has been made from the pixels.
    pixelsReady.store(0);
}

// Produces pixels only; applyThumbnail turns them into the texture. The shell's own thumbnail is
// tried first, then the picture is read by PictureThumbnail. When both fail, thumbnailFailed keeps
// updateImages from asking again until releaseThumbnail.
bool FileImageManager::Data::loadThumbnail()
{
    const int edge = thumbnailSize;
    SIZE requested = {edge, edge};
    if (WinShell::extractThumbnail(getShellFolder(), getId(), requested, thumbnailPixels, true)) {
        // Set after the pixels are complete, because it announces them as ready to use.
        pixelsReady.store(1);
        return true;
    }
    wchar_t path[ItemIDList::nameSize] = L"";
    getParsingName(path);
    FileImageManager* manager = FileImageManager::instance();
    ItemIDList full;
    getFullId(full);
    if (!PictureThumbnail::make(String(path), &full, edge, thumbnailPixels, manager ? &manager->loadLock : nullptr)) {
        thumbnailFailed.store(1);
        return false;
    }
    pixelsReady.store(1);
    onThumbnailLoaded();
    return true;
}

bool FileImageManager::Data::findData(WIN32_FIND_DATAW& record) const
{
    ItemIDList full;
    getFullId(full);
    // Zeroed because the two time getters ignore the result: when nothing is filled in they return
    // a zero FILETIME.
    memset(&record, 0, sizeof record);
    return SUCCEEDED(full.getFindData(record));
}

FILETIME FileImageManager::Data::getCreationTime() const
{
    WIN32_FIND_DATAW record;
    findData(record);
    return record.ftCreationTime;
}

FILETIME FileImageManager::Data::getLastWriteTime() const
{
    WIN32_FIND_DATAW record;
    findData(record);
    return record.ftLastWriteTime;
}

uint64_t FileImageManager::Data::getSize()
{
    if (getKind() == 1) {
        // Zero doubles as "not computed yet", so a folder that sums to 0 is walked again on each
        // call, while any other total is returned from the stored value.
        if (folderSize != 0)
            return folderSize;
        wchar_t path[ItemIDList::nameSize] = L"";
        getParsingName(path);
        int budget = folderSizeBudget;
        uint64_t total = sumFolder(String(path), budget);
        // A used-up budget marks the total as a lower bound by setting sizeAtLeast in the value
        // itself, so callers must separate the mark from the size. A folder with exactly
        // folderSizeBudget files is marked too, since the count then also reaches 0.
        if (budget <= 0)
            total |= sizeAtLeast;
        folderSize = total;
        return total;
    }
    WIN32_FIND_DATAW record;
    if (!findData(record))
        return 0;
    return uint64_t(record.nFileSizeHigh) << 32 | record.nFileSizeLow;
}
