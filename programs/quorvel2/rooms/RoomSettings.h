// What of a room survives a restart: its names, window, folder, design, the packages of the
// system items and the stored entity records, with the room file and its registry copy.
#pragma once

#include "rooms/Room.h"

#include "core/FileArray.h"
#include "core/SCList.h"
#include "core/String.h"
#include "decorations/BaseEntityData.h"

#include <windows.h>
#include <stdint.h>

class Window;

class Room::Settings
{
public:
    class SystemIcons;

    static const int itemPackageCount = 11;
    // The number after the digest of a "v1.2" file.
    static const int32_t recordFormat = 22;
    // Version numbers of the version texts "v1.0", "v1.1" and "v1.2".
    static const int32_t version10 = 10;
    static const int32_t version11 = 11;
    static const int32_t version12 = 12;
    // Room lights a stored room must hold.
    static const int roomLightCount = 4;

    // Defaults, then the four room lights.
    Settings(Room* room, const String& fileName);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The room file's path in the rooms folder, or of its copy in the backup folder.
    String getFilePath(bool backup) const;
    // Writes the room file and its registry copy. With force, or with fewer than 4 records,
    // the records are collected anew from the room's entities first; with fewer than 4
    // records then nothing is written.
    void save(bool force);
    // Window name, room name, active flag, folder and preview, from the registry copy (the
    // file when the copy is missing or damaged) or from the file. Nothing once loaded.
    void readHeader(bool fromFile);
    // The whole room file into the settings, from the registry copy (falling back to the
    // file) or from the file; a missing file is written at once.
    void load(bool fromFile);
    // Replaces the stored window name of the room file and its registry copy by windowName,
    // keeping every other stored byte.
    void rewriteWindowName();
    // Writes bytes as the REG_BINARY value fileName under the program's key.
    void storeInRegistry(const void* bytes, int32_t size);
    // The registry copy as an owned memory file; null when there is none.
    FileArray* loadFromRegistry();
    // A damaged room file of that name in the rooms folder (its digest or record format
    // fails, or it is cut short) is kept aside as "<file>.damaged" (a number after it when
    // taken) and replaced by an intact copy: the registry copy, else the backup copy (which
    // then also becomes the registry copy). True when a copy took its place.
    static bool repairFile(const String& fileName);
    // Copies the room file into the backup folder.
    void backup();
    // Unless dontAsk or without a window, asks the user (false unless Yes). Unless keepFiles,
    // deletes the room file, its backup copy and its registry copy. True when not refused.
    bool deleteFiles(Window* window, bool dontAsk, bool keepFiles);
    // True when windowName and name are both non-empty.
    bool isValid() const;
    // True when folder names an existing file or folder.
    bool folderExists() const;
    // True when folder is the desktop's parsing path (case-sensitive).
    bool isDesktopFolder() const;
    // Sets folder, making or dropping systemIcons with it; false when the path is unchanged.
    bool setFolder(const String& path);
    // The shown window's picture at edge x edge pixels into preview; nothing without a window.
    void updatePreview(int edge);

    // Default decoration records; each adds nothing when its package is not found.
    void addRoomLights();
    void addWebSearchTray();
    void addWebLink();
    void addPictureFrame();
    void addWallpaperFrame();
    void addLetterBin();

    // The whole room file as written by save (digest included); false when fewer than 4
    // records would be stored.
    bool writeFile(FileArray& file);

    Room* room;
    int32_t loaded;
    String windowName;
    String name;
    String folder;
    int32_t active;
    int32_t designRotation;
    String designName;
    String itemPackages[itemPackageCount];
    SCList<BaseEntityData> entityRecords;
    int32_t designInterval;
    SystemIcons* systemIcons;
    FileArray preview;
    String fileName;
    int32_t version;

private:
    // Header and full reads of one source; false when that source is unusable, so that a
    // registry copy falls back to the file.
    bool readHeaderFrom(FileArray& source);
    bool loadFrom(FileArray& source, int32_t& roomLights);
    // The payload of tag 1 (window name), 2 (name) or 4 (folder, through setFolder); any other
    // tag has none. False when the read fails.
    bool readHeaderTag(FileInterface& source, int32_t tag);
    // A new record of the named package at the front or the end of the list; null when the
    // package is not found.
    BaseEntityData* addDefaultRecord(const wchar_t* packageName, int32_t category, bool atFront);
};

// Explorer's "HideDesktopIcons" values of eight system desktop items, mirrored as a bit set
// of the items Explorer shows; kept by the settings of a room that shows the desktop.
class Room::Settings::SystemIcons
{
public:
    // Items in the order they are read and written.
    static const int itemCount = 8;
    // The item bits, in item order.
    static const int32_t itemBits[itemCount];

    SystemIcons();

    // Re-reads the values of the "NewStartPanel" key (the current user's, else the
    // machine's); true when the bit set changed. False, bits unchanged, without the key.
    bool read();
    // Writes every item's value from the bits (0 shown, 1 hidden).
    void write();
    // Writes one DWORD value into both keys, in the first root where each key opens;
    // keys are never created.
    void writeValue(const wchar_t* valueName, int32_t value);
    bool isShown(int32_t bit) const { return (shown & bit) != 0; }
    // Sets or clears a bit (no registry access); returns this record.
    SystemIcons& setShown(int32_t bit, bool on);

    String newStartPanelKey;
    String classicStartMenuKey;
    HKEY roots[2];
    int32_t shown;
};
