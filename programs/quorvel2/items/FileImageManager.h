// The program-wide loader of item pictures: shell icons and thumbnails found by a worker
// thread (icons first), thumbnails kept across runs in the thumbnail cache file, the textures
// made on the main thread; the shortcut arrow, and the rebuild of the shell's icon cache.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "core/String.h"
#include "core/Surface.h"
#include "core/Thread.h"
#include "render/StructTexture.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>
#include <string>
#include <unordered_map>

class FileInterface;
class ItemIDList;
class ShellFolder;
struct IImageList;

class FileImageManager : public Thread::Method
{
public:
    class Data;

    // Edge of a thumbnail in pixels.
    static const int thumbnailSize = 64;
    // Identifier bytes a cache entry holds.
    static const int idCapacity = 512;
    // Largest width or height of a cached thumbnail that the reader accepts.
    static const int maxCacheEdge = 256;
    // Name of the cache file in the program's data folder.
    static const wchar_t cacheFileName[];

    // One cached thumbnail; its file form is written by writeCache.
    struct CacheEntry
    {
        uint8_t idBytes[idCapacity];
        int32_t idLength;
        int32_t width;
        int32_t height;
        FILETIME lastWrite;
        int32_t useCount;
        surface1d<Color> pixels;

        CacheEntry();
    };

    // Global switches of picture previews (files and folders), set by the program from its
    // settings.
    struct PreviewSwitches
    {
        bool files = true;
        bool folders = false;
    };

    // Reads the cache at cachePath (may be empty: no cache file) and starts the worker at
    // below-normal priority. version: the program's version text, kept in the cache file.
    FileImageManager(const String& cachePath, const String& version);
    // Stops the worker (it is never terminated while it runs), then writes the cache.
    virtual ~FileImageManager();
    FileImageManager(const FileImageManager&) = delete;
    FileImageManager& operator=(const FileImageManager&) = delete;

    // The program's manager; null before create and after destroy.
    static FileImageManager* instance() { return current; }
    // Auto-reset; set when the worker handed over results for update. A resting main thread
    // waits on it.
    HANDLE resultsEvent() const { return resultsReady; }
    // Makes the program's manager unless it exists; false when out of memory.
    static bool create(const String& cachePath, const String& version);
    static void destroy();

    // Starts the worker unless it runs; false when it cannot be started.
    bool start();
    // Asks the worker to stop and waits for its end.
    void stop();

    // The shortcut arrow drawn over the icons of shortcuts, and its texture transform.
    void createShortcutTexture();
    void releaseShortcutTexture();
    const StructTexture& getShortcutTexture() const { return shortcutTexture; }
    const matrix3d& getOverlayTransform() const { return overlayTransform; }

    // Per-frame hand-over of finished icons and thumbnails (main thread).
    void update();
    // Queues an item for the worker (its icon, its thumbnail, as the item asks); a repeated
    // request moves it forward.
    void requestThumbnail(Data* data);
    // True while the worker runs.
    bool isRunning() const { return running.load() != 0; }
    // Parks the worker between items and waits until it is parked; resumeWorker lets it
    // go on. Nothing to wait for while no worker runs, nor once a crash has ended it.
    void pauseWorker();
    void resumeWorker();
    // True while the worker is parked, or while none runs.
    bool isPaused();

    // Makes the shell rebuild its icon cache (WinShell::refreshShellIconCache); false when a
    // step failed. The value is always written back.
    bool refreshShellIconCache();

    // The cache file (see the .cpp for its layout). writeCache only while no worker runs.
    // False when the file could not be read or written.
    bool readCache();
    bool writeCache();
    // Reads or writes the cache in an open file.
    void readCache(FileInterface& file);
    bool writeCache(FileInterface& file);
    // The first entry of the identifier's bytes and time; null when none.
    CacheEntry* findCacheEntry(const ItemIDList& id, const FILETIME& lastWrite);
    SCList<CacheEntry>& getCache() { return cache; }
    // The program version as the cache file stores it.
    float getVersionNumber() const { return versionNumber; }

    // The worker step.
    int run(Thread* thread, int parameter) override;

    PreviewSwitches previews;
    // The system image list of extra-large icons; null when the shell has none.
    IImageList* getImageList() const { return imageList; }

private:
    friend class Data;

    // The thumbnail of one item on the worker: from the cache, else loaded.
    void loadItem(Data* data);
    // The icon index of one item on the worker, and its icon unless the worker found that
    // index's icon before.
    void loadIcon(Data* data);
    // True when the worker should leave its list: a pause is asked or new requests wait.
    bool isInterrupted() const;
    // A cache entry of the item's thumbnail just loaded; null when it cannot be cached.
    CacheEntry* makeCacheEntry(Data& data, const FILETIME& lastWrite);
    void handOver(Data* data);
    // Moves the waiting requests to the front of the work list.
    void takeRequests();
    // Takes resultsFree (waiting in steps of sleepMs); releaseResults gives it back.
    void acquireResults(int sleepMs);
    void releaseResults();
    // Removes a deleted item from every list.
    void forget(Data* data);
    // Identifier bytes of an item's relative identifier; -1 when they do not fit.
    static int gatherIdBytes(const ItemIDList& id, uint8_t* buffer);
    // The look-up key of identifier bytes and a time. The last-access time in a file item's
    // extension block (it moves whenever the file is read) takes no part.
    static std::string cacheKey(const uint8_t* bytes, int length, const FILETIME& lastWrite);
    // Adds an entry to the look-up index unless an earlier entry has its key.
    void indexEntry(CacheEntry* entry);

    static FileImageManager* current;

    StructTexture shortcutTexture;
    matrix3d overlayTransform;
    String cachePath;
    float versionNumber;
    Thread thread;
    CRITICAL_SECTION loadLock;
    IImageList* imageList;
    SCList<CacheEntry> cache;
    std::unordered_map<std::string, CacheEntry*> cacheIndex;
    // New requests of the main thread, taken by the worker as a whole, under requestLock.
    CRITICAL_SECTION requestLock;
    SCList<Data> requests;
    // Items in requests, readable by the worker without the lock.
    std::atomic<int32_t> requestCount;
    // Not owned (cleared without deletion).
    SCList<Data> workList;
    SCList<Data> results;
    std::atomic<int32_t> resultsFree;
    std::atomic<int32_t> pauseRequested;
    std::atomic<int32_t> paused;
    std::atomic<int32_t> running;
    // Icon indexes whose icon the worker has handed over (worker only).
    std::unordered_map<int, int> iconsFound;
    // Auto-reset; set when work arrives or a pause is asked for: the idle worker waits on it
    // instead of polling.
    HANDLE workEvent;
    HANDLE resultsReady;
};

// The picture part of one folder item: its icon texture (shared by system icon index), its
// thumbnail texture and the thumbnail's pixels.
class FileImageManager::Data
{
public:
    Data();
    // Releases the textures; the item leaves the worker's lists.
    virtual ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    virtual void onIconLoaded() {}
    // Makes the icon texture from what the worker found (main thread); false when it has
    // not found it yet.
    bool applyIcon();
    // Makes the thumbnail texture from the loaded pixels (main thread).
    virtual void applyThumbnail();
    virtual void onThumbnailLoaded() {}
    virtual void setId(const ItemIDList& id) = 0;
    virtual const ItemIDList& getId() const = 0;
    virtual void getFullId(ItemIDList& out) const = 0;
    virtual int getKind() const = 0;
    virtual const ShellFolder& getShellFolder() const = 0;
    // Names into buffers of ItemIDList::nameSize units; an empty text on failure.
    virtual const wchar_t* getDisplayName(wchar_t* buffer) const = 0;
    virtual const wchar_t* getParsingName(wchar_t* buffer) const = 0;

    // Icon and thumbnail (when wanted) asked of the worker while missing; without a running
    // worker the icon is made here (main thread).
    void updateImages();
    // The icon texture: shared by icon index, else made from icon, else from the shell's icon
    // of the item (main thread); false when there is none.
    bool loadTexFromIcon(HICON icon = nullptr);
    // On the worker: the thumbnail into thumbnailPixels; false when none could be made.
    bool loadThumbnail();
    // True when the system icon index changed.
    bool updateIconIndex();
    void reloadIcon();
    void releaseThumbnail();

    // Times of the item's find data; zero when the shell cannot give them.
    FILETIME getCreationTime() const;
    FILETIME getLastWriteTime() const;
    // Size of a file, or of all files below a folder (bit 63: counting stopped after
    // folderSizeBudget files).
    uint64_t getSize();
    static const int folderSizeBudget = 1024;
    static const uint64_t sizeAtLeast = uint64_t(1) << 63;

    StructTexture& getIconTexture() { return iconTexture; }
    StructTexture& getThumbnailTexture() { return thumbnailTexture; }
    const surface1d<Color>& getThumbnailPixels() const { return thumbnailPixels; }
    bool hasPixelsReady() const { return pixelsReady.load() != 0; }
    bool hasThumbnailFailed() const { return thumbnailFailed.load() != 0; }
    // True when the item has its icon texture or will get none.
    bool isIconSettled() const { return iconFailed || !iconTexture.isEmpty(); }
    int getIconIndex() const { return iconIndex; }

protected:
    StructTexture iconTexture;
    StructTexture thumbnailTexture;
    surface1d<Color> thumbnailPixels;
    std::atomic<int32_t> pixelsReady;
    // Set by the worker once it has made the thumbnail; a request still queued then finds
    // nothing to do. Cleared when the thumbnail is released.
    std::atomic<int32_t> thumbnailLoaded;
    int32_t iconFailed;
    std::atomic<int32_t> thumbnailFailed;
    int32_t iconIndex;
    uint64_t folderSize;

private:
    friend class FileImageManager;
    bool findData(WIN32_FIND_DATAW& record) const;
    // The shell's icon index of the item; -1 when it has none.
    int findIconIndex() const;

    // Set by the main thread while it waits for the worker's icon, cleared by the worker.
    std::atomic<int32_t> iconRequested;
    // Set by the main thread while a thumbnail is wanted.
    std::atomic<int32_t> thumbnailWanted;
    // Set by the worker once foundIconIndex (and foundIcon, owned by the item until the
    // main thread takes it) are written.
    std::atomic<int32_t> iconFound;
    int32_t foundIconIndex;
    HICON foundIcon;
};
