// The list of every decoration package on disk: listing, rescans, look-ups by name with
// the fallbacks of room lights and system items, the default packages and the categories.
#pragma once

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/String.h"

#include <stdint.h>

class Room;

class DecoManager
{
public:
    class Package;
    class Mesh;
    class Shader;
    class Geometry;
    class Physics;
    class Light;
    class Functions;

    // What packages need of the rooms: the placed decorations of a package and the icon
    // managers' style packages. The room manager implements it.
    class RoomHooks
    {
    public:
        virtual ~RoomHooks() = default;
        // Takes down and builds again every placed decoration of the package.
        virtual void reloadInstances(Package& package) = 0;
        // Removes every placed decoration of the package (replacementIndex -1), or moves it
        // to the package at replacementIndex among the packages of its category; decorations
        // that wear the package as their style lose it and are built again.
        virtual void removeInstances(Package& package, int replacementIndex) = 0;
        // Every icon manager looks its style packages up again.
        virtual void reloadStylePackages() = 0;
        // Whether a placed decoration or an icon manager uses the package.
        virtual bool isPackageUsed(Package& package) = 0;
        // Whether the room's entity list holds a decoration of the package.
        virtual bool roomHoldsPackage(Room* room, Package& package) = 0;
        // The package was renamed from oldName: every room's stored records of it take the new
        // name, so rooms not shown keep their decorations.
        virtual void followRename(Package&, const String&) {}
    };

    enum
    {
        categoryRoomLight = 8,
        categorySysFile = 9,
        categorySysPile = 11,
        categorySysRecycleBin = 13,
        categoryNone = 28,
    };

    // folder = the program's data folder + "Decorations"; empty list.
    DecoManager();
    // folder = dataFolder (ending in a backslash) + "Decorations"; empty list. Without a
    // program-wide manager yet, this one becomes decoManager.
    explicit DecoManager(const String& dataFolder);
    // clear; decoManager forgets this manager.
    ~DecoManager();
    DecoManager(const DecoManager&) = delete;
    DecoManager& operator=(const DecoManager&) = delete;
    // The rooms' side (not owned); null leaves placed decorations alone.
    void setRoomHooks(RoomHooks* hooks) { roomHooks = hooks; }
    RoomHooks* getRoomHooks() const { return roomHooks; }

    // Deletes every package.
    void clear();
    // Start-up: a package (header only) for every ".dec" file (any letter case) of the
    // folder, which is created when it cannot be listed.
    void loadAll();
    // The shell's name of loadAll.
    void loadDecorations() { loadAll(); }
    // Brings the list up to date with the folder: new files get packages. Packages whose
    // file has gone leave the list; their placed decorations move to another package of the
    // category or go, decorations wearing them as style lose them, and icon managers look
    // their style packages up again; only then are they deleted. The last package of the
    // room-light or a system category stays while something uses it, unless the category's
    // default package can be written back to stand in.
    void rescan();
    SCList<Package>& getPackages() { return packages; }
    const String& getFolder() const { return folder; }
    // folder + "\" + name + ".dec".
    String getPath(const String& name) const;
    // The package of that name (any letter case); else for a room-light or system category
    // the first package of the category; else, when the category's default package file can
    // be written, a rescan and the name again. Null when nothing fits. Damaged packages
    // (a full load failed) are passed over.
    Package* getPackage(const String& name, int category);

    // Category number of a stored name (exact); 0 for any other.
    static int getCategoryId(const String& name);
    // Stored name of a category number; empty outside 1 to 26.
    static String getCategoryName(int category);
    static bool isSystemCategory(int category) { return category >= 9 && category <= 19; }
    static bool isSystemCategoryName(const String& name) { return isSystemCategory(getCategoryId(name)); }
    // Category of a folder item's kind bit; 28 for any other value.
    static int getCategoryForShellKind(int kindBit);
    // "ModernLamp", "DefFile", "DefPile", "ClassicBasket" for 8, 9, 11, 13; else empty.
    static String getDefaultPackageName(int category);
    // Writes the default package of that name (one of the four, exact) when its file is
    // missing. False for any other name or when the file could not be written; true when
    // the file is there.
    bool createDefaultPackageFile(const String& name);

    Package* getFirstPackageOfCategory(int category);
    // Appends every package of the category at out[counter], counter counting up; the new
    // counter.
    int getPackagesOfCategory(DynArray<Package*>& out, int& counter, int category);
    int countPackagesOfCategory(int category);
    // Every package whose style group equals group exactly, from index 0; their number
    // (0 for an empty group).
    int getPackagesOfStyleGroup(DynArray<Package*>& out, const String& group);
    // The first other package of package's category, index its place among the category's
    // packages; null and -1 when there is none.
    Package* findReplacement(int& index, Package* package);
    // Moves the package file to the recycle bin; on failure false and nothing changed.
    // Then the list is rescanned, which moves or removes its placed decorations first.
    bool deletePackage(Package* package);

    // The shell's delete with undo (to the recycle bin); tests replace it.
    static bool (*deleteFileToRecycleBin)(const String& path);

private:
    String folder;
    SCList<Package> packages;
    RoomHooks* roomHooks;
};

// The program's decoration manager, or null.
extern DecoManager* decoManager;
