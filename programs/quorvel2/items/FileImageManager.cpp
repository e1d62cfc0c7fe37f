// The file-image manager: the worker thread and its hand-over, the shortcut arrow and the
// shell's icon cache rebuild. Item pictures are in FileImageData.cpp, the cache file in
// ThumbnailCache.cpp.
#include "items/FileImageManager.h"

#include "core/DebugLog.h"
#include "platform/ItemIDList.h"
#include "platform/OSVersion.h"
#include "platform/ShellFolder.h"
#include "platform/ShellIcon.h"
#include "platform/ShellServices.h"

#include <commoncontrols.h>
#include <vector>
#include <wchar.h>

const wchar_t FileImageManager::cacheFileName[] = L"thumbs2.dat";
FileImageManager* FileImageManager::current = nullptr;

namespace {

// The idle worker waits until a request, a pause (both set the work event) or a stop (its
// wake-up ends the alertable wait): nothing wakes it while the program rests.
const DWORD idleWait = INFINITE;

// {46EB5926-582E-4017-9FDF-E8998DAA0950}
const IID imageListId = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// Removes every node of the element; the number removed.
template<class T>
int removeAll(SCList<T>& list, T* element)
{
    int removed = 0;
    typename SCList<T>::Node* node = list.getHead();
    while (node) {
        typename SCList<T>::Node* next = node->next;
        if (node->element == element) {
            node->unlink();
            ++removed;
        }
        node = next;
    }
    return removed;
}

bool isVistaToEight()
{
    int code = OSVersion::instance().getCode();
    return code >= OSVersion::WindowsVista && code <= OSVersion::Windows8;
}

} // namespace

FileImageManager::FileImageManager(const String& cachePath, const String& version)
    : cachePath(cachePath),
      versionNumber(0.0f),
      thread(this, 0),
      imageList(nullptr),
      requestCount(0),
      resultsFree(1),
      pauseRequested(0),
      paused(0),
      running(0),
      workEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      resultsReady(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    // The version text read as a decimal number; a text that is no number never matches.
    const wchar_t* text = version.getText();
    wchar_t* end = nullptr;
    double number = wcstod(text, &end);
    versionNumber = (end == text) ? __builtin_nanf("") : float(number);
    InitializeCriticalSection(&loadLock);
    InitializeCriticalSection(&requestLock);
    void* list = nullptr;
    if (SUCCEEDED(WinShell::getShellImageList(SHIL_EXTRALARGE, imageListId, &list)))
        imageList = static_cast<IImageList*>(list);
    readCache();
    start();
}

FileImageManager::~FileImageManager()
{
    stop();
    writeCache();
    requests.clear(false);
    workList.clear(false);
    results.clear(false);
    DeleteCriticalSection(&loadLock);
    DeleteCriticalSection(&requestLock);
    if (imageList)
        imageList->Release();
    if (current == this)
        current = nullptr;
    if (workEvent)
        CloseHandle(workEvent);
    if (resultsReady)
        CloseHandle(resultsReady);
}

bool FileImageManager::create(const String& cachePath, const String& version)
{
    if (!current)
        current = new (std::nothrow) FileImageManager(cachePath, version);
    return current != nullptr;
}

void FileImageManager::destroy()
{
    delete current;
    current = nullptr;
}

bool FileImageManager::start()
{
    if (running.load())
        return true;
    running.store(1);
    if (!thread.start(THREAD_PRIORITY_BELOW_NORMAL)) {
        running.store(0);
        return false;
    }
    return true;
}

void FileImageManager::stop()
{
    if (!running.load())
        return;
    pauseRequested.store(0);
    if (!thread.stop(true, 2000))
        thread.terminate();
    running.store(0);
    paused.store(0);
}

// ---- Hand-over between the threads.

void FileImageManager::requestThumbnail(Data* data)
{
    if (!data)
        return;
    // A short lock: the worker only swaps the list out under it.
    EnterCriticalSection(&requestLock);
    if (requests.prepend(data))
        requestCount.fetch_add(1);
    LeaveCriticalSection(&requestLock);
    if (workEvent)
        SetEvent(workEvent);
}

void FileImageManager::acquireResults(int sleepMs)
{
    int32_t expected = 1;
    while (!resultsFree.compare_exchange_weak(expected, 0)) {
        expected = 1;
        Sleep(DWORD(sleepMs));
    }
}

void FileImageManager::releaseResults()
{
    resultsFree.store(1);
}

void FileImageManager::handOver(Data* data)
{
    acquireResults(10);
    results.append(data);
    releaseResults();
    if (resultsReady)
        SetEvent(resultsReady);
}

void FileImageManager::update()
{
    int32_t expected = 1;
    if (!resultsFree.compare_exchange_strong(expected, 0))
        return;
    for (SCList<Data>::Node* node = results.getHead(); node; node = node->next) {
        Data* data = node->element;
        data->applyIcon();
        if (data->pixelsReady.load())
            data->applyThumbnail();
    }
    results.clear(false);
    releaseResults();
}

void FileImageManager::pauseWorker()
{
    pauseRequested.store(1);
    if (workEvent)
        SetEvent(workEvent);
    while (running.load() && !paused.load() && thread.hasHandle())
        Sleep(5);
}

void FileImageManager::resumeWorker()
{
    pauseRequested.store(0);
    while (running.load() && paused.load())
        Sleep(5);
}

bool FileImageManager::isPaused()
{
    return !running.load() || paused.load() != 0 || !thread.hasHandle();
}

void FileImageManager::forget(Data* data)
{
    EnterCriticalSection(&requestLock);
    requestCount.fetch_sub(removeAll(requests, data));
    LeaveCriticalSection(&requestLock);
    if (!isPaused()) {
        DebugLog::write(L"FileImageManager: an item was deleted while the worker ran");
        return;
    }
    removeAll(workList, data);
    acquireResults(5);
    removeAll(results, data);
    releaseResults();
}

// ---- The worker.

void FileImageManager::takeRequests()
{
    if (requestCount.load() == 0)
        return;
    EnterCriticalSection(&requestLock);
    std::vector<Data*> taken;
    for (SCList<Data>::Node* node = requests.getHead(); node; node = node->next)
        taken.push_back(node->element);
    requests.clear(false);
    requestCount.store(0);
    LeaveCriticalSection(&requestLock);
    // Each goes to the front of the work list; one already there moves forward.
    for (Data* data : taken) {
        removeAll(workList, data);
        workList.prepend(data);
    }
}

bool FileImageManager::isInterrupted() const
{
    if (pauseRequested.load())
        return true;
    return requestCount.load() > 0;
}

void FileImageManager::loadIcon(Data* data)
{
    if (!data->iconRequested.load() || data->iconFound.load())
        return;
    const int index = data->findIconIndex();
    HICON icon = nullptr;
    // One icon per index: the main thread shares its texture by the index.
    if (iconsFound.find(index) == iconsFound.end()) {
        int code = OSVersion::instance().getCode();
        int largest = (code >= OSVersion::WindowsVista && code <= OSVersion::Windows8) ? 256 : 96;
        icon = WinShell::extractItemIcon(data->getShellFolder(), data->getId(), 64, largest);
        if (!icon && imageList && index >= 0)
            imageList->GetIcon(index, ILD_TRANSPARENT, &icon);
        if (icon)
            iconsFound[index] = 1;
    }
    data->foundIconIndex = index;
    data->foundIcon = icon;
    data->iconFound.store(1);
    handOver(data);
}

void FileImageManager::loadItem(Data* data)
{
    if (!data->thumbnailWanted.load())
        return;
    // A thumbnail that waits for the main thread, or that was made already (the main thread
    // asks every frame until it is applied), is not touched again.
    if (data->pixelsReady.load() || data->thumbnailLoaded.load())
        return;
    FILETIME lastWrite = data->getLastWriteTime();
    CacheEntry* entry = findCacheEntry(data->getId(), lastWrite);
    if (entry) {
        data->thumbnailPixels.allocate(entry->width, entry->height);
        if (data->thumbnailPixels.pixels) {
            memcpy(data->thumbnailPixels.pixels, entry->pixels.pixels,
                   size_t(entry->width) * size_t(entry->height) * sizeof(Color));
            data->pixelsReady.store(1);
            data->thumbnailLoaded.store(1);
            data->onThumbnailLoaded();
            handOver(data);
            entry->useCount = 0;
        }
        return;
    }
    if (!data->loadThumbnail())
        return;
    // The entry copies the pixels before the hand-over: from then on the main thread owns them.
    CacheEntry* created = makeCacheEntry(*data, lastWrite);
    data->thumbnailLoaded.store(1);
    handOver(data);
    if (!created)
        return;
    if (!cache.append(created))
        delete created;
    else
        indexEntry(created);
}

FileImageManager::CacheEntry* FileImageManager::makeCacheEntry(Data& data, const FILETIME& lastWrite)
{
    CacheEntry* created = new (std::nothrow) CacheEntry;
    if (!created)
        return nullptr;
    int length = gatherIdBytes(data.getId(), created->idBytes);
    const surface1d<Color>& pixels = data.thumbnailPixels;
    created->pixels.allocate(pixels.width, pixels.height);
    // Identifiers beyond the entry's bytes are not cached.
    if (length < 0 || !created->pixels.pixels) {
        delete created;
        return nullptr;
    }
    created->idLength = length;
    created->width = pixels.width;
    created->height = pixels.height;
    created->lastWrite = lastWrite;
    created->useCount = 0;
    memcpy(created->pixels.pixels, pixels.pixels, size_t(pixels.width) * size_t(pixels.height) * sizeof(Color));
    return created;
}

int FileImageManager::run(Thread* /*thread*/, int /*parameter*/)
{
    if (workList.getHead()) {
        // Icons first: an item without one shows nothing of its own.
        for (SCList<Data>::Node* node = workList.getHead(); node && !isInterrupted(); node = node->next)
            loadIcon(node->element);
        while (SCList<Data>::Node* node = workList.getHead()) {
            if (isInterrupted())
                break;
            Data* data = node->element;
            loadIcon(data);
            loadItem(data);
            removeAll(workList, data);
        }
    } else {
        // Idle: wait for a request or a pause (a stop's wake-up ends the alertable wait too)
        // instead of polling every 10 ms, which kept a resting program busy.
        if (workEvent && !pauseRequested.load() && requestCount.load() == 0)
            WaitForSingleObjectEx(workEvent, idleWait, TRUE);
        else if (!workEvent)
            Thread::sleep(10);
    }
    takeRequests();
    if (pauseRequested.load()) {
        paused.store(1);
        while (pauseRequested.load())
            Sleep(15);
        paused.store(0);
    }
    return 1;
}

// ---- Shortcut arrow and the shell's icon cache.

void FileImageManager::createShortcutTexture()
{
    bool newShell = isVistaToEight();
    int index = 1;
    switch (OSVersion::instance().getCode()) {
    case OSVersion::WindowsVista: index = 3; break;
    case OSVersion::Windows7: index = 4; break;
    case OSVersion::Windows8: index = 29; break;
    default: break;
    }
    if (newShell) {
        overlayTransform.setIdentity();
        overlayTransform.m11 = 2.0f;
        overlayTransform.m22 = 2.0f;
        overlayTransform.m32 = -1.0f;
    }
    HICON icon = nullptr;
    bool mask = !newShell;
    if (imageList)
        imageList->GetIcon(index, ILD_TRANSPARENT, &icon);
    // Without the image list, or where it lacks the arrow (Wine), the shell's icon 29.
    if (!icon) {
        icon = WinShell::extractSystemIcon(true, 29);
        mask = true;
    }
    if (!icon)
        return;
    Color white = Color::ColorARGB(0, 255, 255, 255);
    shortcutTexture.createFromIcon(icon, String(L"ShortcutIconTex"), &white, 1, mask);
    shortcutTexture.setBorderAlpha(0);
    DestroyIcon(icon);
}

void FileImageManager::releaseShortcutTexture()
{
    shortcutTexture.release();
}

bool FileImageManager::refreshShellIconCache()
{
    return WinShell::refreshShellIconCache();
}
