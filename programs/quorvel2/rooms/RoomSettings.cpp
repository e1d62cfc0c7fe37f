// Room settings: defaults, the folder with its system-icon record, and the default
// decoration records of a new room.
#include "rooms/RoomSettings.h"

#include "rooms/RoomHost.h"
#include "rooms/RoomManager.h"

#include "core/FileSystem.h"
#include "core/Image.h"
#include "core/Surface.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoPackage.h"
#include "platform/ServiceSettings.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <shlobj.h>

#include <new>

namespace {

// Item-package defaults, in the order of the settings' itemPackages.
const wchar_t* const defaultItemPackages[Room::Settings::itemPackageCount] = {
    L"DefFile", L"DefFile", L"ClassicBasket", L"DefPile", L"DefFile", L"DefFile",
    L"DefFile", L"DefFile", L"DefFile", L"DefFile", L"DefFile"};

const int32_t roomLightCategory = 8;
const int32_t noCategory = 28;

} // namespace

Room::Settings::Settings(Room* owner, const String& roomFileName)
    : room(owner), loaded(0), active(0), designRotation(0), designInterval(60), systemIcons(nullptr),
      preview(1024), fileName(roomFileName), version(version12)
{
    // The defaults are put in place before any record is made, and a new room starts with its
    // lamps already in the record list.
    for (int i = 0; i < itemPackageCount; ++i)
        itemPackages[i] = defaultItemPackages[i];
    addRoomLights();
}

Room::Settings::~Settings()
{
    entityRecords.clear(true);
    delete systemIcons;
}

bool Room::Settings::isValid() const
{
    return !windowName.isEmpty() && !name.isEmpty();
}

// An empty folder counts as missing and is never looked up on disk.
bool Room::Settings::folderExists() const
{
    return !folder.isEmpty() && FileSystem::pathExists(folder);
}

bool Room::Settings::isDesktopFolder() const
{
    // Without the room manager the desktop path is unknown and the answer is false, which makes
    // setFolder drop an existing icon record.
    if (!roomManager)
        return false;
    wchar_t desktop[MAX_PATH];
    return stringsEqual(folder, String(roomManager->getDesktopPath(desktop)));
}

// Returns true only when the path really changed, so callers can tell whether anything has to
// follow from it.
bool Room::Settings::setFolder(const String& path)
{
    if (stringsEqual(path, folder))
        return false;
    // Has to be stored first, because isDesktopFolder compares the member and not the argument.
    folder = path;
    if (isDesktopFolder()) {
        if (!systemIcons) {
            systemIcons = new (std::nothrow) SystemIcons();
            if (systemIcons)
                systemIcons->read();
        }
    } else if (systemIcons) {
        // The icon record exists only for the desktop folder; moving back there later reads it
        // anew.
        delete systemIcons;
        systemIcons = nullptr;
    }
    return true;
}

// Takes a square picture of the room's view through several forms: captured surface, 24-bit image,
// managed texture, raw dump. A missing room, window or view, or an edge of 0 or less, leaves the
// old picture.
void Room::Settings::updatePreview(int edge)
{
    Window* window = room ? room->getWindow() : nullptr;
    D3D::Device::SwapChain* view = window ? RoomHost::instance->getView(window) : nullptr;
    if (!view || edge <= 0)
        return;
    surface2d<Color24> picture;
    if (!view->captureImage(picture, edge, edge, false))
        return;
    Image image;
    image.fromSurfaceAs24Bit(picture, false);
    StructTexture texture;
    texture.createFromImage(String(L"RoomPreview"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    image.release();
    // The old picture stays unless the new one was dumped whole.
    FileArray dump(1024);
    // Rewinds so that the next reader starts at the beginning of the new picture.
    if (texture.writeRaw(dump) && preview.assign(dump))
        preview.seek(0, SeekStart);
}

// Returns a record that the list already owns, so callers fill it in but must not delete it. Null
// means no manager, no such package or no memory.
BaseEntityData* Room::Settings::addDefaultRecord(const wchar_t* packageName, int32_t category, bool atFront)
{
    DecoManager::Package* package = decoManager ? decoManager->getPackage(String(packageName), category) : nullptr;
    if (!package)
        return nullptr;
    BaseEntityData* record = new (std::nothrow) BaseEntityData();
    if (!record)
        return nullptr;
    // Name and category come from the package found, not from the arguments.
    record->name = package->getName();
    record->category = package->getCategory();
    if (!(atFront ? entityRecords.prepend(record) : entityRecords.append(record))) {
        delete record;
        return nullptr;
    }
    return record;
}

void Room::Settings::addRoomLights()
{
    for (int i = 0; i < roomLightCount; ++i) {
        // Prepending puts the lamps before all records present. If the package cannot be found,
        // the room simply gets no lamps.
        BaseEntityData* record = addDefaultRecord(L"ModernLamp", roomLightCategory, true);
        if (record)
            record->lightPower[0] = 0.67f;
    }
}

void Room::Settings::addWebSearchTray()
{
    BaseEntityData* record = addDefaultRecord(L"WebSearch", noCategory, false);
    if (!record)
        return;
    record->scale = 1.0f;
    record->flags = 0x2;
}

void Room::Settings::addWebLink()
{
    BaseEntityData* record = addDefaultRecord(L"URL", noCategory, false);
    if (!record)
        return;
    record->scale = 1.0f;
    // The address is read from the service settings when the record is made, so later changes
    // there do not reach this record.
    record->text = ServiceSettings::getText(L"HomePageAddress", L"https://www.quorvel.com/");
    record->flags = 0x2 | 0x200;
    record->position.setZero();
}

void Room::Settings::addPictureFrame()
{
    String pictures = FileSystem::getSpecialFolderPath(CSIDL_COMMON_PICTURES);
    // Checked before the record is made, so a machine without the common pictures folder gets no
    // frame pointing nowhere.
    if (!FileSystem::pathExists(pictures))
        return;
    BaseEntityData* record = addDefaultRecord(L"Wallpaper", noCategory, false);
    if (!record)
        return;
    record->scale = 1.3f;
    record->text = pictures;
    // Shares its package with addWallpaperFrame; the two differ in scale, in the folder stored as
    // text and in the flags, here 0x40 and 0x80, there 0x10 and 0x20.
    record->flags = 0x2 | 0x40 | 0x80 | 0x200;
    record->value = 30000;
    record->position.setZero();
}

void Room::Settings::addWallpaperFrame()
{
    BaseEntityData* record = addDefaultRecord(L"Wallpaper", noCategory, false);
    if (!record)
        return;
    record->scale = 1.73f;
    record->flags = 0x2 | 0x10 | 0x20 | 0x200;
    record->value = 30000;
    record->position.setZero();
}

void Room::Settings::addLetterBin()
{
    BaseEntityData* record = addDefaultRecord(L"LetterBin", noCategory, false);
    // Scale and position are not set here and keep what a new BaseEntityData starts with.
    if (record)
        record->flags = 0x1 | 0x2;
}
