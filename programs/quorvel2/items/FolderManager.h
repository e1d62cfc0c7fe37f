// The model of one shell folder shown as 3D items: it enumerates, sorts and follows the
// folder, navigates with a history, and runs the commands on its items through the shell.
// The base of the room's icon manager and of the virtual spaces; main thread only.
#pragma once

#include "core/DynArray.h"
#include "core/String.h"
#include "core/Vector.h"
#include "items/FileImageManager.h"
#include "items/ItemInterfaces.h"
#include "decorations/DecorationItem.h"
#include "platform/ItemIDList.h"
#include "platform/OleDropSource.h"
#include "platform/ShellFolder.h"

#include <windows.h>

#include <stdint.h>

class DialogMenu;
class FolderWatch;
class FolderRoom;
struct PointerContext;
template<class T> class Array;
template<class T> class ArrayHeap;

class FolderManager : public ShellFolder::EnumMethod,
                      public WinShell::OleDragDrop::DropSource::Interface,
                      public TooltipInterface
{
public:
    class Item;

    // Item kinds of the room manager's classification.
    enum Kind : int32_t
    {
        KindOther = 0,
        KindFolder = 1,
        KindFile = 2,
        KindSystemMask = 0x7FC,
        KindDrive = 0x2000,
        KindNetwork = 0x4000,
        KindSharedDocuments = 0x8000,
    };

    // Sort keys.
    enum SortKey : int32_t { SortName = 2, SortModified = 3, SortSize = 4, SortType = 5 };

    // Command ids of the menus.
    static const int commandRename = 30104;
    static const int commandRefresh = 29000;
    static const int commandPaste = 29001;
    static const int commandSelectedItems = 25;

    struct History
    {
        ItemIDList folderId;
        ItemIDList selectedId;
    };

    // One delivered change notification.
    struct Notification
    {
        int32_t message = 0;
        ItemIDList id1;
        ItemIDList id2;
        LONG event = 0;
    };

    // The resolved target of a shortcut item.
    struct LinkTarget
    {
        ItemIDList targetId;
        wchar_t path[ItemIDList::nameSize];
        int32_t kind;

        explicit LinkTarget(const Item& item);
    };

    // A comparison function of a sort key: negative, zero or positive.
    typedef int (*Comparator)(const FolderManager* model, const Item& a, const Item& b);

    // The window that shows a room; set by the program (null: no window).
    static FolderWindow* (*windowOfRoom)(FolderRoom* room);
    // windowOfRoom's answer; null without the hook or the room.
    static FolderWindow* windowShowing(FolderRoom* room);
    // The room manager's classification of an absolute identifier; set by the program.
    // parent: the bound folder holding the identifier's last item, or null.
    static int (*classifyFolder)(const ItemIDList& absolute, const ShellFolder* parent);
    // The shell's file operation; tests replace it.
    static int(WINAPI* fileOperation)(LPSHFILEOPSTRUCTW operation);
    // Opens an item with its default verb; tests replace it.
    static bool (*openItem)(const ItemIDList& absolute);

    explicit FolderManager(FolderRoom* room);
    ~FolderManager() override;
    FolderManager(const FolderManager&) = delete;
    FolderManager& operator=(const FolderManager&) = delete;

    // ---- The operation table.

    // ShellFolder::EnumMethod: one enumerated child.
    void onItem(ItemIDList& child, void* context) override;
    void onEnumItem(ItemIDList& child, void* context);
    Item** getItems() { return items.getData(); }
    int getItemCount() const { return itemCount; }
    virtual bool isRoomFolder() const { return false; }
    virtual bool isVirtualSpace() const { return false; }
    virtual void refreshClipboardState();
    virtual void reload();
    virtual void showFolderMenu();
    virtual void appendItemMenu(FolderWindow* window, DialogMenu& menu, Item* item);
    // The callback that sees the shell verb chosen in an item's menu first (non-zero when it
    // carried it out).
    typedef int (*VerbHandler)(HWND owner, const wchar_t* verb);
    // The item's verb callback; none by default.
    virtual VerbHandler shellVerbHandler(Item* /*item*/) { return nullptr; }
    // The item of a child, or null to leave the child out.
    virtual Item* createItem(const ItemIDList& child) = 0;
    // The first item whose parsing name contains text; null when none.
    virtual Item* findItemByName(const wchar_t* text);
    virtual void onFolderDeleted() = 0;
    virtual void sortItems();
    virtual int firstItemIndex() { return 0; }
    virtual int endItemIndex() { return itemCount; }
    virtual void onKey(int keyCode) = 0;
    virtual void onItemsChanged(History& current) = 0;
    virtual void onNavigated(History* previous, const ItemIDList* itemId) = 0;
    virtual int showItem(int /*index*/) { return 0; }
    virtual bool moveItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent);
    // As moveItems, but the files and folders are copied.
    bool copyItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent);
    virtual void runCommand(int commandId);
    // Delivers the folder watch's changes, then reloads when navigation asked for it.
    virtual int updateIfChanged();
    void clear();
    virtual void deleteItems();
    virtual void followRenamedFolder(const ItemIDList& newLastId);
    virtual void navigateTo(const ItemIDList& target, bool addToHistory, Item* item);

    // ---- Drop source and tooltip.

    HRESULT continueDrag() override { return queryContinueDrag(); }
    HRESULT queryContinueDrag();
    void getTooltipText(String& text) override;

    // ---- Folder and navigation.

    void setFolder(const ItemIDList& id);
    void back();
    void forward();
    void registerNotifications();
    void unregisterNotifications();
    // Handles one change notification of the folder.
    void update(const Notification& notification);
    void enumerate();
    // Index of the item with the child's in-folder name; -1 when none.
    int findItemIndex(const ItemIDList& id);
    void removeItem(const ItemIDList& id);
    void removeItemAt(int index);
    void updateItem(const ItemIDList& id);
    void renameItem(const ItemIDList& oldId, const ItemIDList& newId);
    void releaseItemTextures();
    bool isSameFolder(const FolderManager& other) const;
    const ItemIDList& getFolderId() const { return folderId; }
    const ShellFolder& getShellFolder() const { return shellFolder; }
    bool isBoundToDesktop() const { return boundToDesktop != 0; }
    // Names into buffers of ItemIDList::nameSize units.
    const wchar_t* getParsingName(wchar_t* buffer) const;
    const wchar_t* getDisplayName(wchar_t* buffer) const;
    static bool isShowAllObjects();
    void setSortDirection(int direction);
    void setSortKey(int key);
    int getSortKey() const { return sortKey; }
    int getSortSign() const { return sortSign; }
    FolderManager* getDropTarget() const { return dropTarget; }
    void setDropTarget(FolderManager* target) { dropTarget = target; }
    void setDropItem(Item* item) { dropItem = item; }
    bool isActive() const { return active != 0; }
    void setActive(bool flag) { active = flag ? 1 : 0; }
    static Comparator getComparator(int sortKey);
    FolderRoom* getRoom() const { return room; }
    // The room's window; null without one.
    FolderWindow* getWindow() const;
    History& currentHistory() { return *history.at(historyPos); }
    int getHistoryPos() const { return historyPos; }
    int getHistoryCount() const { return historyCount; }
    int getNotifyMessage() const { return notifyMessage; }

    // ---- Commands on the items (FolderCommands.cpp).

    void unselectAll();
    void selectAll();
    int selectOnly(const ItemIDList& id);
    void selectByCharacter(wchar_t ch);
    // outline: a closed polygon in back-buffer pixels.
    void selectInOutline(const Array<vec2d>& outline, bool additive);
    // True when q lies inside the closed outline, whichever way round it runs and however it
    // bends (even-odd rule).
    static bool outlineContains(Array<vec2d>& outline, const vec2d& q);
    // list receives the selected items in item order; their number.
    int getSelectedItems(DynArray<Item*>& list);
    int countSelected();
    Item* collectSelectedIds(ArrayHeap<ItemIDList>& list, bool absolute);
    void openSelected();
    bool renameSelected(FolderWindow* window);
    void copySelected();
    void cutSelected();
    // 0 refused (another deletion runs), 1 aborted by the user or nothing selected, 2 done.
    int deleteSelected(bool toRecycleBin, bool restoreOnCancel);
    void startDrag();
    void dropSelectedOnTarget();
    bool moveItemsTo(Array<ItemIDList>& ids, const String& targetPath, const ItemIDList& parent);
    // The shell's move (FO_MOVE) or copy (FO_COPY) of moveItems and copyItems.
    bool transferItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent, UINT operation);
    void showItemMenu(Item* item);

    // A link file name for a display name: characters that a file name cannot hold
    // replaced, "&" removed, and a number added until the name is free in folder.
    static String makeLinkPath(const String& folder, const wchar_t* displayName);

    // Set every frame by a virtual space while one of its items is dragged.
    int32_t dragging;

protected:
    // Binds folderId (the desktop when the bind fails); registers the notifications.
    void bindFolder(const ItemIDList& target, bool desktopOnFailure);
    // The data object of the selected items for the effect; null when none.
    IDataObject* makeSelectionData(DWORD effect);
    // Watch changes of the file-system folders (FolderNotify.cpp).
    void pollWatches();
public:
    // The events of the folder's watches that a change signals, into out (at most max); their
    // number. A resting window waits on them.
    int collectWatchEvents(HANDLE* out, int max) const;
protected:
    void openWatches();
    void closeWatches();
    // The item at index takes id, refreshed through the folder; its names and images follow.
    Item* takeNewId(int index, const ItemIDList& id);
    // True when a record concerns the folder itself or one of its immediate children.
    bool concernsFolder(const Notification& notification);

    FolderRoom* room;
    ItemIDList folderId;
    ItemIDList lastId;
    ItemIDList parentId;
    ShellFolder shellFolder;
    int32_t boundToDesktop;
    DynArray<Item*> items;
    int32_t itemCount;
    int32_t sortKey;
    int32_t sortDirection;
    int32_t sortSign;
    ULONG notifyHandle;
    ULONG commonNotifyHandle;
    int32_t notifyMessage;
    int32_t insertSorted;
    int32_t changed;
    int32_t active;
    DynArray<History> history;
    int32_t historyPos;
    int32_t historyCount;
    FolderManager* dropTarget;
    Item* dropItem;
    // The directory watches of the folder's file-system paths (two for the desktop).
    FolderWatch* watches[2];
    String watchPaths[2];
    // The folder's parsing name, for records that name the folder by its path.
    String folderParsingName;

private:
    class WatchReceiver;
    friend class WatchReceiver;
    // Refuses a deletion while another one runs (program-wide).
    static int deleting;
};

// One shell item of a folder model.
class FolderManager::Item : public FileImageManager::Data,
                            public RenameInterface,
                            public TooltipInterface,
                            public DecorationItem
{
public:
    // State bits.
    enum State : int32_t
    {
        StateCut = 0x1,
        StateCopied = 0x2,
        StateShortcut = 0x4,
        StateHidden = 0x8,
        StateHovered = 0x10,
        StateSelected = 0x20,
    };

    Item(FolderManager* manager, const ItemIDList& child);
    ~Item() override;
    // The item a decoration is the body of (every decoration's item is one); null for null.
    static Item* of(DecorationItem* item) { return static_cast<Item*>(item); }

    void onIconLoaded() override;
    void applyThumbnail() override;
    void setId(const ItemIDList& newId) override;
    const ItemIDList& getId() const override { return id; }
    void getFullId(ItemIDList& out) const override;
    int getKind() const override { return kind; }
    const ShellFolder& getShellFolder() const override { return manager->shellFolder; }
    const wchar_t* getDisplayName(wchar_t* buffer) const override;
    const wchar_t* getParsingName(wchar_t* buffer) const override;
    virtual int select(const PointerContext* pointer, bool keepOthers);
    virtual int onRightClick();
    virtual void onRenamed() = 0;
    virtual void setSelected(bool flag, bool remember);
    virtual void onSelectedChanged() {}
    virtual void onHoverChanged() {}
    virtual bool hitTest(const PointerContext* pointer) = 0;
    // Hooks of a room folder's deletion: the 3D object's collision noise, and putting the
    // object back into the room.
    virtual void muteNoise(bool /*muted*/) {}
    virtual void restoreInRoom() {}

    // RenameInterface.
    void getRenameTexts(String& current, String& title, String& label) override;
    void applyRename(const String& newName) override;
    // TooltipInterface (the anchor stays with the derived item).
    void getTooltipText(String& text) override;
    // DecorationItem.
    bool isItemSelected() const override { return isSelected(); }
    bool isFaded() const override { return (state & (StateCut | StateHidden)) != 0; }
    String getRecordDisplayName() const override;
    String getRecordFileName() const override;
    void hoverBody() override { setHovered(nullptr, true, true); }
    void rightPressOnBody(Window* window, bool held) override;
    void openFromBody() override { open(); }

    bool isSelected() const { return (state & StateSelected) != 0; }
    bool isHovered() const { return (state & StateHovered) != 0; }
    int32_t getState() const { return state; }
    void setStateBit(int32_t bit, bool on) { state = on ? (state | bit) : (state & ~bit); }
    bool isSystemItem() const { return (kind & KindSystemMask) != 0; }
    FolderManager* getManager() const { return manager; }
    void setHovered(const PointerContext* pointer, bool given, bool hovered);
    int onClick(const PointerContext* pointer);
    int open();
    // 0 nothing, 1 a folder, 2 a program; either output may be null.
    int getNavigationTarget(ItemIDList* outId, String* outPath);
    bool isNavigable() { return getNavigationTarget(nullptr, nullptr) != 0; }
    void showMenu();
    void openSelected();
    // True when the hidden bit changed.
    bool refreshHidden();
    bool hasName(const wchar_t* text) const;
    const String& getInFolderName() const { return inFolderName; }
    const String& getCachedDisplayName() const { return displayName; }
    const String& getCachedParsingName() const { return parsingName; }
    // Renames the item in the shell; newName must be one file-name component.
    bool rename(const String& newName);
    // True when name can be a file name in a folder: no path or wildcard characters, no
    // control characters, not "." or "..", no trailing dot or space.
    static bool isValidFileName(const wchar_t* name);
    // The extension of fileName that rename keeps (a file's ".lnk" and ".url" always, any
    // other while the window hides extensions); empty when it keeps none.
    String keptExtension(const String& fileName) const;

protected:
    int32_t kind;
    int32_t state;
    ItemIDList id;
    FolderManager* manager;

private:
    // The names are asked once per identifier (the worker reads them too).
    void cacheNames();
    String displayName;
    String parsingName;
    String inFolderName;
};
