// The folder model of one room: every item of the room's folder as a physical icon, its style
// package by kind, its place from the room file's records, tray bindings and arrow keys.
#pragma once

#include "items/FolderManager.h"
#include "items/RoomGrab.h"

#include "core/SCList.h"
#include "core/String.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoListeners.h"
#include "decorations/DecoManager.h"

#include <stdint.h>

#include <vector>

class DialogMenu;
class FileInterface;
class Window;

class IconManager : public FolderManager
{
public:
    class Icon;
    class TrayBinding;

    // Style packages, in the order of the room settings' item packages.
    enum StylePackage : int32_t
    {
        FolderPackage,
        FilePackage,
        RecycleBinPackage,
        PilePackage,
        MyComputerPackage,
        MyDocumentsPackage,
        NetworkNeighborhoodPackage,
        UserFilesPackage,
        ControlPanelPackage,
        NetworkPackage,
        InternetExplorerPackage,
        StylePackageCount
    };

    // The placement modes an icon's body is made with.
    enum Placement : int32_t
    {
        PlaceFirstFreeCell = 0,
        PlaceInCorner = 1,
        PlaceFromTray = 3,
        PlaceFromRecord = 4,
        PlaceAnywhere = 5,
        PlaceFirstWallShortcut = 6,
        PlaceSecondWallShortcut = 7,
    };

    explicit IconManager(FolderRoom* room);
    ~IconManager() override;

    // ---- Folder-model operations.

    bool isRoomFolder() const override { return true; }
    void reload() override;
    Item* createItem(const ItemIDList& child) override;
    void onFolderDeleted() override;
    // The base deletion, then the room's raster lays its cells out again.
    void deleteItems() override;
    void onKey(int keyCode) override;
    // The icon's own entries, then the base entries.
    void appendItemMenu(FolderWindow* window, DialogMenu& menu, Item* item) override;
    // The recycle bin's callback for an icon whose body has that kind.
    VerbHandler shellVerbHandler(Item* item) override;
    void onItemsChanged(History&) override {}
    void onNavigated(History*, const ItemIDList*) override {}
    // Per frame: the base update, then the items' images within a budget of 7 ms.
    int updateIfChanged() override;
    bool getTooltipAnchor(vec3d& position) override;
    // Virtual spaces: the item's body opens the target folder as a space instead.
    void navigateTo(const ItemIDList& target, bool addToHistory, Item* item) override;
    // While the window rests: the folder's watched changes still arrive (and wake it).
    void onIdle() { pollWatches(); }

    // ---- Own operations.

    // Opens the room's folder and builds every icon with records as the stored places.
    void load(SCList<BaseEntityData>* records);
    // Looks the eleven style packages up by the room settings' names.
    void loadStylePackages();
    // Window input: every icon's body follows its kind's package again (after the shell's
    // system-icon settings changed), then a frame is drawn.
    void updatePlacement();
    DecoManager::Package* getPackage(int index) const { return packages[index]; }
    // The package of an item kind, null for none (no body); the recycle bin sets mode to 1.
    // A system kind the room's system-icon record hides gets none.
    DecoManager::Package* getStylePackage(int kind, int32_t& mode) const;
    // Index into the style packages for a kind; -1 for kinds without a body.
    static int packageIndexOfKind(int kind);
    // The stored record of the item: among the pending records, then the records of missing
    // items. A record with a file name (text 4) belongs to the item of that file name; a record
    // of before without one to the item of its display name. Null when none.
    SCList<BaseEntityData>::Node* findRecord(const FolderManager::Item& item);
    SCList<BaseEntityData>* getPendingRecords() const { return pendingRecords; }
    // The icon was placed where it can lie (its stored place or a floor cell). While load
    // builds the icons it lies there asleep once every icon is built, as does the room; an
    // icon that arrives later and was put by the floor's cells (a free one, or stacked above
    // them once none is free, as at start) sleeps at once (byFloorCells).
    void placedAtRest(Icon* icon, bool byFloorCells);
    bool isLoading() const { return loading; }
    // While the folder is read: the icon is placed once the icons with stored places are
    // (true); false when those are being placed now.
    bool deferArrival(Icon* icon)
    {
        if (placingDeferred)
            return false;
        deferredArrivals.push_back(icon);
        return true;
    }

    // ---- Records of missing items. A record whose item is missing at start (or gone at a
    // reload) is kept and written back with the room, so the item finds its place when it comes
    // back; it is dropped once its item has been missing for missingDays days, and beyond
    // missingLimit records the oldest go first.
    static const int32_t missingDays = 30;
    static const int missingLimit = 512;
    // Days since 1 January 1601 (UTC) by the system clock.
    static int32_t today();
    // True for the record of a desktop item's body: a system category other than piles.
    static bool isItemRecord(const BaseEntityData& record);
    // Takes the item records out of records into the missing ones (stamped with today in
    // value2 unless stamped before), then drops the expired and those beyond the limit.
    void keepMissingRecords(SCList<BaseEntityData>& records);
    // Appends a copy of every record of a missing item (room file writer).
    void appendMissingRecords(SCList<BaseEntityData>& records) const;
    const SCList<BaseEntityData>& getMissingRecords() const { return missingRecords; }

    // The room file's block of tray bindings; true when it was written or read whole.
    bool writeTrayBindings(FileInterface& file);
    bool readTrayBindings(FileInterface& file);
    SCList<TrayBinding>& getTrayBindings() { return trayBindings; }
    static bool writeBindingBlock(FileInterface& file, SCList<TrayBinding>& list);
    // Clears list, then reads the block with its tags in any order; false when it is cut
    // short or a count or text does not fit in the bytes left.
    static bool readBindingBlock(FileInterface& file, SCList<TrayBinding>& list);
    // The bindings of the icons that sit in tray slots; their number.
    int collectTrayBindings();

    // The index among positions (valid[i] false: no position) of the nearest one in the arrow
    // key's direction from positions[from]; -1 when none lies that way.
    static int findInDirection(const vec3d* positions, const bool* valid, int count, int from, int keyCode);

    // Removes the pin of every selected icon's body.
    void detachSelected();
    // The held selection leaves the window: the shell's drag of the selected items. Dropped
    // or cancelled outside the window, the grab ends; back over the window it goes on.
    void startDragOut();
    // The selected items dropped onto target: a folder (1) takes their files, a program (2)
    // starts with their paths. The kind that took them; 0 when nothing happened.
    int dropSelectedOn(Item* target);
    // The selected icons with bodies fly into the folder icon target and shrink; once all have
    // arrived their files move to path, and when that is refused they come back. False when
    // no icon can fly (then nothing started).
    bool flyInto(Icon* target, const String& path);
    // The move at the end of a fly-in: the members' items into the group's folder through the
    // model of their room; false when refused.
    static bool moveGroupIntoFolder(DecoManager::Functions::Task::Group& group);
    // The scale an icon shrinks to while it flies into a folder.
    static constexpr float flyInScale = 0.0001f;
    // The selected items' file-system paths, each quoted, as a program's arguments.
    String selectedPathArguments();
    // Starts a program with arguments; tests replace it.
    static bool (*startProgram)(const String& path, const String& arguments);

    // Among the icons with a body lying within maxDistance of a floor point (distance to the
    // body's floor rectangle), the nearest that is a folder or program, not being grabbed,
    // not lying in a pile and not open as a space; a later one at the same distance wins.
    // Null when none.
    Icon* findNearestIcon(const vec2d& point, const Icon* except, float maxDistance);
    // Every icon's pile anew: the last decoration of the room, in list order, whose
    // accumulation area meets the icon's body.
    void assignPiles();
    // The program's menu of the room's selection at the cursor (tile, pin, pile, the shell's
    // menu); 0 when nothing is selected and nothing was shown.
    int showDesktopMenu(Window& window);
    // The menu of the selection built into menu: the surface under the cursor (4 the floor)
    // decides the entries.
    static void buildDesktopMenu(DialogMenu& menu, DialogMenu& tile, DialogMenu& pin, int surface, int selected,
                                 int plainIcons);

    // The style packages an icon of kind may wear, in menu order (its kind's category, then
    // the file packages; the recycle bin only its own); their number, at most a menu's worth.
    static int collectStylePackages(int kind, DynArray<DecoManager::Package*>& out);
    // The icon menu's entries for the body decoration of an item of kind: "Style" (command
    // firstStyleCommand + index), "Attach", "Detach", the scale entries, the caption entries
    // and "DefOrientation", each as the decoration allows.
    static void appendIconEntries(DialogMenu& menu, Decoration& decoration, int kind);
    static const int firstStyleCommand = 30111;

    // The room's objects under the window's mouse.
    RoomGrab& getGrabScene() { return grabScene; }

    // Caption width: every icon's caption wraps at width pixels; applyLabelSize uses the
    // global settings' text width.
    void setLabelWidth(int32_t width);
    void applyLabelSize();

    // The runner of the system sound "Default"; tests replace it.
    static void (*beep)();

private:
    // While the grab holds an object of this room over an open space, that space is the drop
    // target and active; on entering a new one the 3D drag becomes the shell's drag.
    void dragOntoSpace(FolderManager* previousTarget);
    // True when every item has its icon texture or will get none.
    bool allIconsSettled() const;
    // Puts the icons placed at rest during load, and the room, to sleep.
    void settleStart();

    SCList<BaseEntityData>* pendingRecords;
    // True while load builds the icons; the icons placed where they can lie.
    bool loading;
    std::vector<Icon*> restingAtStart;
    // Icons without a stored place met while the folder is read: they take floor cells once
    // every icon with a stored place lies in it (placeDeferred), so none is put where another
    // is still to come.
    std::vector<Icon*> deferredArrivals;
    bool placingDeferred = false;
    void placeDeferred();
    DecoManager::Package* packages[StylePackageCount];
    int32_t updateCursor;
    SCList<TrayBinding> trayBindings;
    SCList<BaseEntityData> missingRecords;
    RoomGrab grabScene;
};

// Which icon sat in which slot of which tray, across rebuilds and in the room file.
class IconManager::TrayBinding
{
public:
    TrayBinding();
    // Tags 1, 2, 3 with the three texts, then 0.
    bool write(FileInterface& file) const;

    String name;
    String trayId;
    String slotName;
    // The slot's number within its tray (0 to 2), -1 when none; not stored.
    int32_t index;
};
