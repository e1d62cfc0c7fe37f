// The room file: writing it with its digest, the header and full reads with their fallback
// from the registry copy to the file, rewriting its window name, the registry copy itself,
// the backup copy and deleting the files.
#include "rooms/RoomSettings.h"

#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomHost.h"
#include "rooms/RoomManager.h"

#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileSystem.h"
#include "core/MD5.h"
#include "decorations/BaseEntityData.h"
#include "base/TaggedRecord.h"
#include "items/IconManager.h"
#include "platform/Registry.h"
#include "platform/ShellServices.h"
#include "platform/Window.h"
#include "base/LanguageManager.h"
#include "platform/Modal.h"

#include <string.h>

using namespace TaggedRecord;

namespace {

const int32_t versionSize = 4;
const int32_t digestSize = 32;
// Where the digested bytes start: after the version text and the digest.
const int32_t digestedFrom = versionSize + digestSize;
const int32_t presetFloats = 5;

void writeVersionTag(FileInterface& file, int32_t version)
{
    const char text[4] = {'v', char('0' + version / 10), '.', char('0' + version % 10)};
    file.write(text, 4);
}

// 10, 11 or 12 for "v1.0", "v1.1" and "v1.2"; 0 for any other text.
int32_t parseVersionTag(const uint8_t text[4])
{
    if (text[0] != 'v' || text[1] != '1' || text[2] != '.')
        return 0;
    if (text[3] < '0' || text[3] > '2')
        return 0;
    return 10 + (text[3] - '0');
}

bool readVersion(FileInterface& file, int32_t& version)
{
    uint8_t text[4];
    if (file.read(text, 4) != 4)
        return false;
    version = parseVersionTag(text);
    return true;
}

// The MD5 of the bytes from offset 36 on, as 32 lower-case hexadecimal ASCII characters.
void digestOf(FileArray& file, char digest[digestSize])
{
    int32_t size = file.size();
    const uint8_t* bytes = file.getBuffer();
    MD5 md5;
    String hex = md5.hexDigest(size > digestedFrom ? bytes + digestedFrom : bytes,
                               size > digestedFrom ? size - digestedFrom : 0);
    for (int i = 0; i < digestSize; ++i)
        digest[i] = char(i < hex.getLength() ? *hex.charAt(i) : 0);
}

void writeDigest(FileArray& file)
{
    char digest[digestSize];
    digestOf(file, digest);
    file.seek(versionSize, SeekStart);
    file.write(digest, digestSize);
    file.seek(0, SeekEnd);
}

// Reads the stored digest at the position and compares it with the digest of the bytes.
bool digestMatches(FileArray& file)
{
    char stored[digestSize];
    if (file.read(stored, digestSize) != digestSize)
        return false;
    char computed[digestSize];
    digestOf(file, computed);
    return memcmp(stored, computed, digestSize) == 0;
}

// The icon manager's block of tray bindings; an empty block for a room without icons.
bool writeIconBlock(FileInterface& file, Room* room)
{
    if (room && room->getIconManager())
        return room->getIconManager()->writeTrayBindings(file);
    SCList<IconManager::TrayBinding> none;
    return IconManager::writeBindingBlock(file, none);
}

// Reads the block into the room's icon manager; false when it is cut short or damaged.
bool readIconBlock(FileInterface& file, Room* room)
{
    if (room && room->getIconManager())
        return room->getIconManager()->readTrayBindings(file);
    SCList<IconManager::TrayBinding> ignored;
    return IconManager::readBindingBlock(file, ignored);
}

// The room camera's preset record: five floats, field by field.
void writeCameraPreset(FileInterface& file, const Room::Camera::Preset& preset)
{
    const float values[presetFloats] = {preset.yaw, preset.pitch, preset.turn, preset.tilt, preset.dolly};
    writeFloats(file, values, presetFloats);
}

bool readCameraPreset(FileInterface& file, Room::Camera::Preset& preset)
{
    float values[presetFloats] = {preset.yaw, preset.pitch, preset.turn, preset.tilt, preset.dolly};
    if (!readFloats(file, values, presetFloats))
        return false;
    preset.yaw = values[0];
    preset.pitch = values[1];
    preset.turn = values[2];
    preset.tilt = values[3];
    preset.dolly = values[4];
    return true;
}

bool isRoomLight(const BaseEntityData& record)
{
    return stringsEqual(record.category, String(L"RoomLight"));
}

// The whole file at path in memory; null when it cannot be opened or read.
FileArray* readWholeFile(const String& path)
{
    File file(path, false, true, true);
    if (!file.isOpen())
        return nullptr;
    FileArray* memory = new (std::nothrow) FileArray(1024);
    if (memory && !memory->assignFromFile(file)) {
        delete memory;
        memory = nullptr;
    }
    file.close();
    if (memory)
        memory->seek(0, SeekStart);
    return memory;
}

// True when nothing keeps the room file from being replaced: a file that exists must open
// for writing and not be read-only.
bool canWrite(const String& path)
{
    DWORD attributes = GetFileAttributesW(path.getText());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return false;
    HANDLE handle = CreateFileW(path.getText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

// The question's text: "DeleteRoomCT" as a format for the room's name when it holds exactly
// one "%s" and no other conversion, else the text followed by the name.
String deleteQuestion(const String& name)
{
    String text = LanguageManager::getText(L"DeleteRoomCT");
    int at = text.findCStr(L"%s", 0);
    bool oneName = at >= 0 && text.findCStr(L"%", at + 2) < 0 && text.findCStr(L"%", 0) == at;
    if (oneName)
        return String().format(text.getText(), name.getText());
    return text.concatText(L" ").concatString(name);
}

HKEY programKey()
{
    return roomManager ? roomManager->getRegistryKey() : nullptr;
}

// The stored window name and room name: the header's tags up to tag 4.
void readNames(FileArray& source, String& windowName, String& name)
{
    for (;;) {
        int32_t tag;
        if (!readInt(source, tag) || tag == 0 || tag == 4)
            return;
        int32_t value;
        bool complete = tag == 1 ? readText(source, windowName) : tag == 2 ? readText(source, name)
                                                                : tag == 3 ? readInt(source, value) : true;
        if (!complete)
            return;
    }
}

// Reads stored room bytes up to their tagged records: false when they are not as they were
// written (shorter than the header, a digest or record format that does not match).
bool wholeUpToTags(FileArray& source, int32_t& version)
{
    source.seek(0, SeekStart);
    version = 0;
    if (source.size() < digestedFrom || !readVersion(source, version))
        return false;
    if (version >= Room::Settings::version11 && !digestMatches(source))
        return false;
    if (version >= Room::Settings::version12) {
        int32_t format;
        if (!readInt(source, format) || format != Room::Settings::recordFormat || !skipBlob(source))
            return false;
    }
    return true;
}

// Whether stored room bytes are damaged: not whole, or an unknown version text without a
// readable header. A "v1.0" file has no digest and counts as whole.
bool isDamaged(FileArray& source)
{
    int32_t version;
    if (!wholeUpToTags(source, version))
        return true;
    if (version != 0)
        return false;
    String windowName, name;
    readNames(source, windowName, name);
    return windowName.isEmpty() || name.isEmpty();
}

// Whether stored room bytes can stand in for a damaged file: whole, with a window name and a
// room name.
bool canStandIn(FileArray& source)
{
    int32_t version;
    if (!wholeUpToTags(source, version))
        return false;
    String windowName, name;
    readNames(source, windowName, name);
    return !windowName.isEmpty() && !name.isEmpty();
}

// Moves a damaged room file to the first free name of "<file>.damaged", "<file>.damaged2"
// ... beside it; false when it could not be moved.
bool keepAside(const String& path)
{
    for (int32_t n = 1; n <= 100; ++n) {
        String aside = path.concatText(L".damaged");
        if (n > 1)
            aside.append(String().format(L"%i", n));
        if (!FileSystem::pathExists(aside))
            return FileSystem::moveFile(path, aside);
    }
    return false;
}

// The registry copy of the room file of that name; null when there is none.
FileArray* registryCopy(const String& fileName)
{
    HKEY key = programKey();
    int size = WinShell::queryRegistryValue(key, fileName.getText(), nullptr, 0);
    if (size <= 0)
        return nullptr;
    void* buffer = malloc(size_t(size));
    if (!buffer)
        return nullptr;
    if (WinShell::queryRegistryValue(key, fileName.getText(), buffer, DWORD(size)) != size) {
        free(buffer);
        return nullptr;
    }
    FileArray* file = new (std::nothrow) FileArray(buffer, uint32_t(size), true);
    if (!file)
        free(buffer);
    return file;
}

} // namespace

String Room::Settings::getFilePath(bool backup) const
{
    if (!roomManager || fileName.isEmpty())
        return String();
    const String& folder = backup ? roomManager->getBackupFolder() : roomManager->getRoomsFolder();
    return folder.concatText(L"\\").concatString(fileName);
}

bool Room::Settings::writeFile(FileArray& file)
{
    writeVersionTag(file, version12);
    const char zeros[digestSize] = {};
    file.write(zeros, digestSize);
    writeInt(file, recordFormat);
    writeBlob(&preview, file);
    for (int32_t tag = 1; tag <= 21; ++tag) {
        writeInt(file, tag);
        switch (tag) {
        case 1: windowName.writeTo(file, 0); break;
        case 2: name.writeTo(file, 0); break;
        case 3: writeInt(file, active); break;
        case 4: folder.writeTo(file, 0); break;
        case 5: designName.writeTo(file, 0); break;
        case 6: writeInt(file, *entityRecords.getCountRef()); break;
        case 7:
            for (SCList<BaseEntityData>::Node* node = entityRecords.getHead(); node; node = node->next)
                node->element->write(file);
            break;
        case 8: writeIconBlock(file, room); break;
        case 9: writeCameraPreset(file, room && room->getCamera() ? room->getCamera()->getPreset() : Camera::Preset()); break;
        case 10:
            writeInt(file, designRotation);
            writeInt(file, designInterval);
            break;
        default: itemPackages[tag - 11].writeTo(file, 0); break;
        }
    }
    writeInt(file, 0);
    writeDigest(file);
    return file.size() > digestedFrom;
}

void Room::Settings::save(bool force)
{
    String path = getFilePath(false);
    if (path.isEmpty() || !canWrite(path))
        return;
    if (force || *entityRecords.getCountRef() < roomLightCount) {
        entityRecords.clear(true);
        if (room && room->getEntityManager())
            room->getEntityManager()->collectEntityRecords(entityRecords);
        if (room && room->getIconManager())
            room->getIconManager()->appendMissingRecords(entityRecords);
    }
    if (*entityRecords.getCountRef() < roomLightCount)
        return;
    FileArray file(2048);
    if (!writeFile(file))
        return;
    if (!file.saveToFile(path)) {
        DebugLog::write(L"Room file %s could not be written\n", path.getText());
        return;
    }
    storeInRegistry(file.getBuffer(), file.size());
}

bool Room::Settings::readHeaderTag(FileInterface& source, int32_t tag)
{
    if (tag == 1)
        return readText(source, windowName);
    if (tag == 2)
        return readText(source, name);
    if (tag != 4)
        return true;
    String path;
    if (!readText(source, path))
        return false;
    setFolder(path);
    return true;
}

bool Room::Settings::readHeaderFrom(FileArray& source)
{
    source.seek(0, SeekStart);
    if (!readVersion(source, version))
        return false;
    if (version >= version11 && !digestMatches(source))
        return false;
    if (version >= version12) {
        int32_t format;
        if (!readInt(source, format) || format != recordFormat)
            return false;
        preview.clear();
        if (!readBlob(preview, source, false, false, 0))
            return false;
    }
    for (;;) {
        int32_t tag;
        if (!readInt(source, tag) || tag == 0)
            break;
        bool complete = tag == 3 ? readInt(source, active) : readHeaderTag(source, tag);
        if (!complete || tag == 4)
            break;
    }
    return isValid();
}

void Room::Settings::readHeader(bool fromFile)
{
    if (loaded || getFilePath(false).isEmpty())
        return;
    if (fromFile) {
        FileArray* source = readWholeFile(getFilePath(false));
        if (!source)
            return;
        if (source->size() >= digestedFrom)
            readHeaderFrom(*source);
        delete source;
        return;
    }
    FileArray* source = loadFromRegistry();
    bool usable = source && readHeaderFrom(*source);
    delete source;
    if (!usable)
        readHeader(true);
}

bool Room::Settings::loadFrom(FileArray& source, int32_t& roomLights)
{
    source.seek(0, SeekStart);
    if (!readVersion(source, version))
        return false;
    if (version >= version11 && !digestMatches(source))
        return false;
    if (version >= version12) {
        int32_t format;
        if (!readInt(source, format) || format != recordFormat || !skipBlob(source))
            return false;
    }
    entityRecords.clear(true);
    roomLights = 0;
    int32_t recordCount = 0;
    for (;;) {
        int32_t tag;
        if (!readInt(source, tag) || tag == 0)
            break;
        bool complete = true;
        switch (tag) {
        case 1:
        case 2:
        case 4: complete = readHeaderTag(source, tag); break;
        case 3: {
            int32_t dropped;
            complete = readInt(source, dropped);
            break;
        }
        case 5: complete = readText(source, designName); break;
        case 6:
            // Every record ends with its 4-byte end tag at least.
            complete = readInt(source, recordCount) && recordCount >= 0 &&
                       recordCount <= bytesLeft(source) / 4;
            break;
        case 7:
            for (int32_t i = 0; i < recordCount; ++i) {
                if (bytesLeft(source) < 4) {
                    complete = false;
                    break;
                }
                BaseEntityData* record = new (std::nothrow) BaseEntityData();
                if (!record || !entityRecords.append(record)) {
                    delete record;
                    complete = false;
                    break;
                }
                record->read(source);
                if (isRoomLight(*record))
                    ++roomLights;
            }
            recordCount = 0;
            break;
        case 8: complete = readIconBlock(source, room); break;
        case 9: {
            Camera::Preset preset;
            complete = readCameraPreset(source, preset);
            if (complete && room && room->getCamera())
                room->getCamera()->setPresetValues(preset);
            break;
        }
        case 10: complete = readInt(source, designRotation) && readInt(source, designInterval); break;
        default:
            if (tag >= 11 && tag <= 21)
                complete = readText(source, itemPackages[tag - 11]);
            break;
        }
        if (!complete)
            break;
    }
    return true;
}

void Room::Settings::load(bool fromFile)
{
    String path = getFilePath(false);
    if (path.isEmpty())
        return;
    int32_t roomLights = 0;
    if (!fromFile) {
        FileArray* source = loadFromRegistry();
        bool usable = source && loadFrom(*source, roomLights) && roomLights >= roomLightCount;
        delete source;
        if (!usable) {
            load(true);
            return;
        }
        loaded = 1;
        return;
    }
    if (!FileSystem::pathExists(path)) {
        save(true);
        loaded = 1;
        return;
    }
    FileArray* source = readWholeFile(path);
    if (!source)
        return;
    bool usable = loadFrom(*source, roomLights);
    delete source;
    if (!usable && repairFile(fileName)) {
        source = readWholeFile(path);
        usable = source && loadFrom(*source, roomLights);
        delete source;
    }
    if (!usable && !FileSystem::pathExists(path)) {
        // Kept aside with no intact copy: the room starts anew under its name.
        save(true);
        loaded = 1;
        return;
    }
    if (!usable)
        return;
    if (roomLights < roomLightCount) {
        for (SCList<BaseEntityData>::Node* node = entityRecords.getHead(); node;) {
            SCList<BaseEntityData>::Node* next = node->next;
            if (isRoomLight(*node->element))
                node->remove(true);
            node = next;
        }
        addRoomLights();
    }
    loaded = 1;
}

void Room::Settings::rewriteWindowName()
{
    FileArray* input = readWholeFile(getFilePath(false));
    if (!input)
        return;
    int32_t storedVersion = 0;
    uint8_t versionText[4];
    bool usable = input->read(versionText, 4) == 4;
    if (usable) {
        storedVersion = parseVersionTag(versionText);
        if (storedVersion >= version11)
            usable = input->seek(digestSize, SeekCurrent) == digestedFrom;
    }
    if (usable && storedVersion >= version12) {
        int32_t format;
        usable = readInt(*input, format) && format == recordFormat && skipBlob(*input);
    }
    int32_t tag = 0;
    int32_t count = 0;
    usable = usable && readInt(*input, tag) && tag == 1 && readInt(*input, count) && count >= 0 &&
             count <= bytesLeft(*input);
    if (!usable) {
        delete input;
        return;
    }
    int32_t restFrom = input->tell() + count;

    FileArray output(2048);
    output.write(versionText, 4);
    if (storedVersion >= version11) {
        const char zeros[digestSize] = {};
        output.write(zeros, digestSize);
    }
    if (storedVersion >= version12) {
        writeInt(output, recordFormat);
        writeBlob(&preview, output);
    }
    writeInt(output, 1);
    windowName.writeTo(output, 0);
    output.write(input->getBuffer() + restFrom, input->size() - restFrom);
    delete input;
    if (storedVersion >= version11)
        writeDigest(output);
    if (output.saveToFile(getFilePath(false)))
        storeInRegistry(output.getBuffer(), output.size());
}

void Room::Settings::storeInRegistry(const void* bytes, int32_t size)
{
    if (size < 0)
        return;
    WinShell::setRegistryValue(programKey(), fileName.getText(), bytes, DWORD(size), REG_BINARY);
}

FileArray* Room::Settings::loadFromRegistry()
{
    return registryCopy(fileName);
}

bool Room::Settings::repairFile(const String& fileName)
{
    if (!roomManager || fileName.isEmpty())
        return false;
    const String path = roomManager->getRoomsFolder().concatText(L"\\").concatString(fileName);
    FileArray* stored = readWholeFile(path);
    if (!stored)
        return false;
    const bool damaged = isDamaged(*stored);
    delete stored;
    if (!damaged)
        return false;
    DebugLog::write(L"Room file %s is damaged\n", path.getText());
    if (!keepAside(path))
        return false;
    // The registry copy holds the bytes of the last save; the backup may be older.
    FileArray* copy = registryCopy(fileName);
    bool restored = copy && canStandIn(*copy) && copy->saveToFile(path);
    delete copy;
    if (restored)
        return true;
    FileArray* backup = readWholeFile(roomManager->getBackupFolder().concatText(L"\\").concatString(fileName));
    restored = backup && canStandIn(*backup) && backup->saveToFile(path);
    // The registry copy, missing or damaged, gets the same bytes.
    if (restored)
        WinShell::setRegistryValue(programKey(), fileName.getText(), backup->getBuffer(), DWORD(backup->size()),
                                   REG_BINARY);
    delete backup;
    return restored;
}

void Room::Settings::backup()
{
    FileSystem::copyFile(getFilePath(false), getFilePath(true), false);
}

bool Room::Settings::deleteFiles(Window* window, bool dontAsk, bool keepFiles)
{
    if (!dontAsk && window) {
        WinShell::Window popup;
        RoomHost::instance->coverWithPopup(window, popup);
        String caption = LanguageManager::getText(L"DeleteRoomHL");
        if (Modal::messageBox(popup.getHandle(), deleteQuestion(name).getText(), caption.getText(),
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    if (!keepFiles) {
        const WORD flags = FOF_SILENT | FOF_NOCONFIRMATION;
        WinShell::fileOperation(getFilePath(false), String(), FO_DELETE, flags);
        WinShell::fileOperation(getFilePath(true), String(), FO_DELETE, flags);
        HKEY key = programKey();
        if (key)
            RegDeleteValueW(key, fileName.getText());
    }
    return true;
}
