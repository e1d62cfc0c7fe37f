// The placed web link: its frame, opening and refreshing the page, the stored address and
// title, and the worker that takes the page's picture. The dialog is in URLDialog.cpp.
#include "functions/URLInstance.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/FunctionManager.h"
#include "functions/FunctionHost.h"
#include "resources/LinkResources.h"

#include "core/Surface.h"
#include "platform/DialogMenu.h"
#include "platform/WebAddress.h"
#include "platform/WebBrowser.h"
#include "scene/SubEntity.h"

#include <mshtml.h>

#include <new>

// Keeps a web link's address, title and page picture, and runs a worker thread that loads the page
// in a browser of its own and captures it. refresh raises the generation, asks a running worker to
// stop and starts the next one, at once or later from update when the old thread's handle is gone.
// run hands its picture over under lock and sets pictureReady, and takePicture, called from
// update, puts it onto the frame. openAddress and startWorker both pass the stored address through
// webAddress, so text it turns down is neither opened nor loaded by them.
typedef DecoManager::Functions::URL::Instance LinkInstance;

namespace {

const wchar_t previewFileName[] = L"PagePreview.bmp";
// The frame's mesh kind on the decoration.
const int frameKind = 5;

// Failed allocation gives null instead of an exception; run tests for that and ends without a
// picture.
WebBrowser* systemBrowser()
{
    return new (std::nothrow) WebBrowser();
}

DWORD systemClock()
{
    return timeGetTime();
}

String systemClipboardText()
{
    String text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const SIZE_T bytes = GlobalSize(data);
        if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The text up to its zero, never past the block.
            const SIZE_T most = bytes / sizeof(wchar_t);
            SIZE_T length = 0;
            while (length < most && chars[length])
                ++length;
            // With no zero in the block the loop ends at length == most, and String(chars) would
            // read on past the end, so such text is left out. A block of 6 bytes holds 3
            // characters: "ab" and its zero give length 2, which is below 3, and the text is
            // taken.
            if (length < most)
                text = String(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool startsWith(const wchar_t* text, const wchar_t* prefix)
{
    return text && _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

} // namespace

WebBrowser* (*LinkInstance::makeBrowser)() = systemBrowser;
DWORD (*LinkInstance::clock)() = systemClock;
String (*LinkInstance::clipboardText)() = systemClipboardText;

LinkInstance* LinkInstance::create(URL& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                   BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

LinkInstance::Instance(URL& owner, D3D::Device::SwapChain* renderView, Decoration* body, BaseEntityData* data)
    : dialogBrowser(nullptr), lastKeyTime(0), previewDone(0), browserIdle(1), closeRequest(0), browserMade(0), definition(owner),
      view(renderView), decoration(body), dialogWindow(nullptr), newLinkRoom(nullptr), worker(this, 0),
      restartPending(0), definitionGone(0), generation(0), pictureReady(0), workerGeneration(0),
      workerBrowser(nullptr), workerThreadId(0)
{
    // Must come before the refresh at the end of the constructor, which already enters the lock.
    InitializeCriticalSection(&lock);
    if (decoration) {
        Decoration::Mesh* entry = decoration->addMesh(definition.mesh, definition.transform, frameKind, this);
        if (entry && entry->subEntity) {
            EntityManager::SubEntity* sub = entry->subEntity;
            const bool inRoom = decoration->getRoom() != nullptr;
            sub->material.textures[0].loadResource(String(inRoom ? L"PictureWait" : L"URLPreview"), String(L"dds"),
                                                   inRoom ? IDR_LINK_PICTURE_WAIT : IDR_LINK_PREVIEW, -1, -1,
                                                   nullptr, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
            sub->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.7f, 0.7f, 0.7f);
            sub->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.8f, 0.8f, 0.8f);
            sub->updateShader();
        }
        decoration->setAxisScale(vec2d(1.0f, URL::pageAspect));
    }
    // Without data the address and title stay empty. With data they are kept even outside a room,
    // where refresh returns before it starts a worker.
    if (data) {
        address = data->text;
        title = data->text2;
        refresh();
    }
}

LinkInstance::~Instance()
{
    // The request comes before the bounded wait: stopWorker closes the worker's browser and wakes
    // its message wait, so that a thread waiting for a page can end within stopWaitMs.
    stopWorker();
    if (!worker.stop(true, stopWaitMs))
        worker.terminate();
    if (hwnd && IsWindow(hwnd))
        close(0);
    delete dialogBrowser;
    workerPicture.release();
    picture.release();
    DeleteCriticalSection(&lock);
    // definition is a reference that may no longer be valid after detachDefinition, so
    // definitionGone is tested before it is touched. The editor's pointer is cleared only when it
    // still points to this instance.
    if (!definitionGone && definition.editorInstance == this)
        definition.editorInstance = nullptr;
}

// The cast relies on the search being limited to the URL kind's bit.
LinkInstance* LinkInstance::of(Decoration* decoration)
{
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Kind::URL))
                   : nullptr;
    return static_cast<Instance*>(found);
}

LinkInstance* LinkInstance::placeNew(URL& definition, Room* room)
{
    DecorationRoom* side = DecorationRoom::get(room);
    if (!side)
        return nullptr;
    Instance* asking = create(definition, nullptr, nullptr, nullptr);
    if (!asking)
        return nullptr;
    asking->newLinkRoom = room;
    asking->openDialog(side->getWindow());
    // No window means there is no dialog whose closing could delete the instance, so it is deleted
    // here.
    if (!asking->hwnd) {
        delete asking;
        return nullptr;
    }
    return asking;
}

String LinkInstance::webAddress(const String& text)
{
    const wchar_t* chars = text.getText();
    if (WinShell::isWebAddress(chars))
        return WinShell::canOpenWebAddress(chars) ? text : String();
    if (startsWith(chars, L"www.")) {
        const String web = String(L"http://").concatText(chars);
        return WinShell::canOpenWebAddress(web.getText()) ? web : String();
    }
    return String();
}

String LinkInstance::prefill(const String& clipboard)
{
    const wchar_t* chars = clipboard.getText();
    if ((chars && wcsstr(chars, L"www.")) || (chars && wcsncmp(chars, L"http://", 7) == 0))
        return clipboard;
    return String(L"http://");
}

bool LinkInstance::openAddress() const
{
    const String web = webAddress(address);
    return web.getLength() > 0 && WinShell::openWebAddress(web.getText());
}

// An unknown command returns before the window is touched. The window may be null, and the command
// itself is still carried out then.
void LinkInstance::onCommand(int command, Window* window)
{
    if (command == commandOpen)
        openAddress();
    else if (command == commandUpdate)
        refresh();
    else if (command == commandChangeURL)
        openDialog(window);
    else
        return;
    if (window) {
        FunctionHost::instance->clearMenuContext(window);
        FunctionHost::instance->wake(window);
    }
}

void LinkInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Open"), commandOpen, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"Update"), commandUpdate, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"ChangeURL"), commandChangeURL, MF_ENABLED);
}

// The click counts as taken even when openAddress turns the address down.
bool LinkInstance::onClick(EntityManager::SubEntity*, Window*)
{
    openAddress();
    return true;
}

// Must fill the same two fields that the constructor reads back, text for the address and text2
// for the title.
void LinkInstance::writeData(BaseEntityData& record)
{
    record.text = address;
    record.text2 = title;
}

void LinkInstance::appendTooltip(String& text)
{
    text = title;
}

void LinkInstance::onBuild()
{
    // The definition's mesh and transform are read below, so nothing is built once the definition
    // has gone.
    if (!decoration || definitionGone)
        return;
    const bbox3d* bounds = definition.mesh.getBounds();
    if (EntityManager::CollisionBody::Geometry* shape = decoration->addCollisionBox(*bounds, definition.transform)) {
        shape->size.z = definition.transform.getRow(3).length() * 0.04f;
        shape->apply();
    }
}

void LinkInstance::update()
{
    // refresh leaves the start to this step when the old thread still has its handle, because one
    // Thread object serves every run. startWorker reads the address only now, so a link changed in
    // the meantime is the one loaded.
    if (restartPending && !worker.hasHandle()) {
        restartPending = 0;
        startWorker();
    }
    takePicture();
}

// As long as this is false, update still has work: the delayed restart, or a picture to fetch.
bool LinkInstance::canIdle() const
{
    return !restartPending && !pictureReady.load() && !const_cast<Thread&>(worker).hasHandle();
}

// Only stores the texts; the picture stays that of the old address until refresh is called.
void LinkInstance::setLink(const String& newAddress, const String& newTitle)
{
    address = newAddress;
    title = newTitle;
}

EntityManager::SubEntity* LinkInstance::frameEntity()
{
    Decoration::Mesh* entry = decoration ? decoration->findMesh(frameKind) : nullptr;
    return entry ? entry->subEntity : nullptr;
}

void LinkInstance::refresh()
{
    if (!decoration || !decoration->getRoom())
        return;
    // A picture of the old generation is dropped wherever it is.
    generation.fetch_add(1);
    stopWorker();
    EnterCriticalSection(&lock);
    // The old worker may have handed its picture over before the generation rose. Flag and picture
    // are cleared together under the lock, so takePicture cannot pick up the outdated one.
    pictureReady.store(0);
    workerPicture.release();
    LeaveCriticalSection(&lock);
    picture.release();
    // Several refreshes before the old thread ends only set the flag again and lead to a single
    // restart.
    if (worker.hasHandle())
        restartPending = 1;
    else
        startWorker();
}

void LinkInstance::stopWorker()
{
    if (!worker.hasHandle())
        return;
    worker.stop(false, 0);
    // run sets workerBrowser to null under this lock before it deletes the browser, so the pointer
    // stays valid during the close call.
    EnterCriticalSection(&lock);
    if (workerBrowser)
        workerBrowser->close();
    const DWORD thread = workerThreadId;
    LeaveCriticalSection(&lock);
    // A page wait pumps messages: this one ends it.
    if (thread)
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

// Call only when the worker has no handle, as refresh and update check. The worker gets its own
// copies of address, generation and path, so it never reads the main thread's fields. If
// webAddress gives an empty text, no thread starts and the frame keeps its texture.
void LinkInstance::startWorker()
{
    EnterCriticalSection(&lock);
    workerAddress = webAddress(address);
    workerGeneration = generation.load();
    workerPreviewPath = ProgramHost::instance ? ProgramHost::instance->getAppDataFolder().concatText(previewFileName)
                                              : String();
    LeaveCriticalSection(&lock);
    if (workerAddress.getLength() > 0)
        worker.start(THREAD_PRIORITY_BELOW_NORMAL);
}

void LinkInstance::takePicture()
{
    if (!decoration || !pictureReady.load())
        return;
    EnterCriticalSection(&lock);
    Image taken = workerPicture;
    // taken has the picture from here on and releases it below, so the shared field is emptied by
    // assignment and not by release.
    workerPicture = Image();
    const String pageTitle = workerTitle;
    pictureReady.store(0);
    LeaveCriticalSection(&lock);
    // A page without a title leaves the stored one in place.
    if (pageTitle.getLength() > 0)
        title = pageTitle;
    String name;
    name.makeRandom(10);
    picture.createFromImage(name, &taken, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    taken.release();
    if (picture.isEmpty())
        return;
    if (EntityManager::SubEntity* sub = frameEntity()) {
        sub->material.textures[0].assign(picture);
        sub->updateShader();
    }
}

int LinkInstance::run(Thread* thread, int)
{
    // Browser and thread id are published under one lock, so stopWorker sees both or neither of
    // them.
    EnterCriticalSection(&lock);
    const String target = workerAddress;
    const String previewPath = workerPreviewPath;
    const int32_t taking = workerGeneration;
    WebBrowser* browser = makeBrowser ? makeBrowser() : nullptr;
    workerBrowser = browser;
    workerThreadId = GetCurrentThreadId();
    LeaveCriticalSection(&lock);
    HBITMAP page = nullptr;
    String pageTitle;
    // The stop request is tested again before each slow step, since closing the browser or waking
    // the thread only ends the wait in progress.
    if (browser && !thread->isStopRequested() &&
        browser->create(0, 0, pageWidth, pageHeight, L"about:blank", false, false, nullptr)) {
        browser->waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE);
        browser->setZoom(65);
        if (!thread->isStopRequested() && browser->navigate(target.getText())) {
            browser->waitReady(READYSTATE_COMPLETE, READYSTATE_COMPLETE);
            if (!thread->isStopRequested()) {
                page = browser->capture();
                pageTitle = browser->getTitle();
            }
        }
    }
    Image made;
    if (page) {
        Image full;
        full.fromHBitmap(page, true, true);
        surface1d<Color> small;
        // A scaled picture of any other size than the pictureSize square is not used, and made
        // then stays empty.
        if (full.getData() && Image::toSurface(URL::pictureSize, URL::pictureSize, nullptr, full, small, false) &&
            small.width == URL::pictureSize && small.height == URL::pictureSize)
            made.fromColorSurface(true, small);
        if (full.getData() && previewPath.getLength() > 0)
            Image::saveFile(full, previewPath);
        full.release();
        DeleteObject(page);
    }
    EnterCriticalSection(&lock);
    workerBrowser = nullptr;
    workerThreadId = 0;
    // Checked under the lock: if refresh raised the generation from 3 to 4 while this run was
    // taking 3, the picture is dropped. If refresh comes just after the check, it waits for the
    // lock and then clears what was stored here.
    if (made.getData() && !thread->isStopRequested() && taking == generation.load()) {
        workerPicture.release();
        workerPicture = made;
        // Emptied so that the release below does not free the picture just handed over.
        made = Image();
        workerTitle = pageTitle;
        pictureReady.store(1);
    }
    LeaveCriticalSection(&lock);
    made.release();
    // workerBrowser is already null here, so stopWorker can no longer reach the browser while it
    // is deleted outside the lock.
    if (browser) {
        browser->close();
        browser->release();
        delete browser;
    }
    return 0;
}
