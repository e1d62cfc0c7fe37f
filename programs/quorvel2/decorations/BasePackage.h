// The common base of decoration and design packages: a package file known by its name,
// its version tag, identity, date, size and digest, and the editors' save under a title.
#pragma once

#include "core/FileArray.h"
#include "core/String.h"

#include <windows.h>

#include <stdint.h>

#include "render/Device.h"

class EnvMap;
class Room;
class Window;

class BasePackage
{
public:
    // Bytes of the identity value.
    static const int identitySize = 32;

    // name = the path's file name without its extension; flags 0; identity from the
    // "PackageIdentity" setting.
    BasePackage(const String& path, int32_t version);
    virtual ~BasePackage();
    BasePackage(const BasePackage&) = delete;
    BasePackage& operator=(const BasePackage&) = delete;

    // Path and name, loaded 1, previewLoaded, present and version; not the identity.
    virtual void assign(const BasePackage& other);
    virtual FileArray* getPreview() = 0;
    // MD5 (32 lower-case hex characters) of the file's bytes; empty when it cannot be read.
    virtual String getDigest();
    virtual bool canAddToRoom(Room* room);
    virtual bool isDesign() const { return false; }
    virtual bool isDecoration() const { return false; }
    // The whole package file; false when the file took fewer bytes.
    virtual bool write(FileInterface& file) = 0;
    // The path a package of that name has.
    virtual String getPathFor(const String& title) = 0;
    // Rebuilds the package's placed decorations (nothing for a design).
    virtual void reload() {}
    // Removes or re-targets the package's placed decorations (nothing for a design).
    virtual void delInstances() {}

    // The four characters 'v', major digit, '.', minor digit (0 -> "v0.0", 11 -> "v1.1").
    static void makeVersionTag(int code, char out[4]);
    // 10, 11 or 12 for "v1.0", "v1.1", "v1.2"; 0 for anything else.
    static int parseVersionTag(const char tag[4]);
    // A title usable as one file-name component: not empty, no \ / : * ? " < > | or
    // control characters, not "." or "..", no trailing dot or space, no device name.
    static bool isValidTitle(const String& title);

    const String& getName() const { return name; }
    const String& getPath() const { return path; }
    bool isLoaded() const { return loaded != 0; }
    void setPresent(int value) { present = value; }
    int getPresent() const { return present; }
    int32_t getVersion() const { return version; }
    const uint8_t* getIdentity() const { return identity; }

    // Creation date of the file, "dd.mm.yyyy"; empty when it cannot be had.
    String getDate() const;
    // Size of the file in bytes; 0 when it cannot be opened.
    int getFileSize() const;
    // Renames the file to getPathFor(newName); false (nothing changed) for an invalid name
    // or when the file cannot be renamed.
    bool rename(const String& newName);
    void setPathAndName(const String& newPath, const String& newName);
    // Writes the package to its path through a temporary file; false when nothing or not
    // everything was written (the old file then stays).
    bool save();
    // The editors' save under a title (editMode 1: re-save of this package). Each refusal
    // shows its message box (Modal) and returns false.
    bool saveAs(const String& title, HWND parent, Window* window, int editMode, EnvMap* envMap,
                D3D::Device::SwapChain* view);

protected:
    // Another package of the title in the package's manager, or null.
    virtual BasePackage* findExisting(const String& title) = 0;
    // Before the write of saveAs: the preview and what the window's room takes over.
    virtual void prepareSave(Window* window, EnvMap* envMap, D3D::Device::SwapChain* view) = 0;
    // After a successful saveAs: reloads and rescans.
    virtual void afterSave(int editMode) = 0;
    // Identity bytes read from a file.
    void setIdentity(const uint8_t bytes[identitySize]);

    String path;
    String name;
    int32_t loaded;
    int32_t previewLoaded;
    int32_t present;
    int32_t version;
    uint8_t identity[identitySize];
};
