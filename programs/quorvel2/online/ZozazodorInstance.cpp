// The placed picture board: the frame on the decoration, the picture cycle on the download
// job, the menu, and the FTP upload of a submitted picture. The dialog is in
// ZozazodorDialog.cpp.
#include "online/ZozazodorInstance.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "dialogs/Sharing.h"
#include "functions/FunctionHost.h"
#include "resources/PictureBoardResources.h"

#include "core/CrashTrace.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "core/Image.h"
#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "platform/ServiceSettings.h"
#include "platform/WebAddress.h"
#include "scene/SubEntity.h"

#include <new>

// Runs the picture cycle of a placed board and sends a user's picture by FTP. On the main thread
// step() starts a download when one is due, takes the finished body as a texture and fades the
// frame to the new proportions, changing the picture halfway. The download worker hands its bytes
// over through body and bodyWaiting, which the main thread uses once that worker has ended. The
// upload worker reaches the dialog by messages posted to the window in target. Both workers use
// the instance's fields, so they must be stopped before those fields go.
TRACE_FILE(L"online/ZozazodorInstance.cpp");

typedef DecoManager::Functions::Zozazodor::Instance BoardInstance;

namespace {

// The frame's mesh kind on the decoration.
const int frameKind = 4;
// A fade this close to a mark has reached it (twenty steps of 0.05 add up to just under 1).
const float fadeSlack = 1e-4f;

bool shellOpenPage(const wchar_t* address)
{
    return WinShell::openWebAddress(address);
}

} // namespace

bool (*BoardInstance::openPage)(const wchar_t* address) = shellOpenPage;

// ---- The jobs.

BoardInstance::Download::Download(Instance& board)
    : Network::HTTPDownload(ProgramHost::webHost(), uint16_t(ServiceSettings::getInt(L"HttpPort", defaultPort))),
      owner(board)
{
}

BoardInstance::Download::~Download()
{
    stop();
}

bool BoardInstance::Download::prepare()
{
    String path;
    // The request carries the id from before the increment: with pictureId at 41 the path ends in
    // id=41 and 42 is left for the next one. The counter moves on even if the download then fails,
    // so the next attempt asks for another id.
    path.format(L"/Zozazodor/get.php?id=%i", int(owner.pictureId.fetch_add(1)));
    setPath(path);
    return true;
}

void BoardInstance::Download::onDownloaded(FileArray* result)
{
    // The texture is made by the main thread; a body too large or empty is not even kept.
    if (!result || result->size() <= 0 || int64_t(result->size()) > maxPictureBytes || !result->data())
        return;
    // The copy must be complete before the flag is set, because takeDownload() looks at body once
    // it sees bodyWaiting.
    owner.body.assign(result->data(), result->data() + result->size());
    owner.bodyWaiting.store(true);
}

BoardInstance::Upload::Upload(Instance& board)
    : Network::FTPClientModeless(Instance::ftpHost(), Instance::ftpPort()), owner(board), transferred(false)
{
}

BoardInstance::Upload::~Upload()
{
    stop();
}

// transfer() sets the flag as its first act, so a flag still false after the base run means the
// session ended before any file was tried. That case gets the login message; later failures are
// reported by transfer() itself.
int BoardInstance::Upload::run(Thread* thread, int parameter)
{
    transferred.store(false);
    const int result = FTPClientModeless::run(thread, parameter);
    if (!transferred.load())
        if (HWND window = owner.target.load())
            PostMessageW(window, Sharing::loginFailedMessage, 0, 0);
    return result;
}

void BoardInstance::Upload::transfer()
{
    TRACE_HERE();
    CrashTrace::setLastString(L"DecoManager::Functions::Zozazodor::Instance::onPerform");
    transferred.store(true);
    if (HWND window = owner.target.load())
        PostMessageW(window, Sharing::statusMessage, WPARAM(sending), 0);
    // Inside this class the plain name File means the FTP client's name and stream pair, hence the
    // leading :: on the disk file below.
    Network::FTPClient::File files[2];
    files[0].name = owner.uploadName.concatText(L".jpg");
    ::File* picture = new (std::nothrow) ::File(owner.picturePath, false, true, true);
    files[0].file = picture;
    files[1].name = owner.uploadName.concatText(L".txt");
    FileArray* address = new (std::nothrow) FileArray(64);
    if (address) {
        const std::vector<uint8_t> bytes = addressBytes(owner.email);
        if (!bytes.empty())
            address->write(bytes.data(), int32_t(bytes.size()));
        // Writing left the position at the end; without the rewind the upload would start behind
        // the address. An empty address still gives a .txt entry, with no bytes in it.
        address->seek(0, SeekStart);
    }
    files[1].file = address;
    // A picture that cannot be read any more is not sent.
    const bool stored = picture && picture->isOpen() && address && storeFiles(files, 2);
    // The streams belong to this method and are closed and deleted whether or not storeFiles() was
    // reached. Either pointer may be null after a failed allocation.
    for (Network::FTPClient::File& file : files) {
        if (file.file) {
            file.file->close();
            delete file.file;
            file.file = nullptr;
        }
    }
    if (HWND window = owner.target.load())
        PostMessageW(window, Sharing::statusMessage, WPARAM(stored ? successful : failed), 0);
}

// ---- Settings.

String BoardInstance::ftpHost()
{
    return ServiceSettings::getText(L"BoardFtpHost", L"ftp2.quorvel.com");
}

uint16_t BoardInstance::ftpPort()
{
    // The range is checked before narrowing: 70000 cast to 16 bits would quietly become port 4464,
    // whereas here it falls back to 21.
    const int32_t port = ServiceSettings::getInt(L"BoardFtpPort", 21);
    return port > 0 && port < 65536 ? uint16_t(port) : uint16_t(21);
}

void BoardInstance::account(String& user, String& password)
{
    user = ServiceSettings::getText(L"BoardFtpUser", L"pictureboard@quorvel.com");
    password = ServiceSettings::getText(L"BoardFtpPassword", L"Zb7Kq2Wm9Tx4");
}

std::vector<uint8_t> BoardInstance::addressBytes(const String& address)
{
    std::vector<uint8_t> bytes;
    const int count = address.getLength();
    if (count <= 0)
        return bytes;
    bytes.resize(size_t(count));
    // One byte per character: what the code page cannot show becomes its default character.
    for (int i = 0; i < count; ++i) {
        // Converting a single character into a single byte keeps the result as long as the
        // address. A character that needs two bytes in the code page does not fit, the call
        // returns 0, and '?' is stored.
        char narrow = '?';
        const wchar_t wide = address.getText()[i];
        if (WideCharToMultiByte(CP_ACP, 0, &wide, 1, &narrow, 1, nullptr, nullptr) != 1)
            narrow = '?';
        bytes[size_t(i)] = uint8_t(narrow);
    }
    return bytes;
}

// ---- The instance.

BoardInstance* BoardInstance::create(Zozazodor& definition, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

FuncInstInterface* BoardInstance::make(DecoManager::Functions::Definition& definition,
                                       const FunctionManager::MakeArgs& args)
{
    return create(static_cast<class DecoManager::Functions::Zozazodor&>(definition), args.decoration);
}

BoardInstance* BoardInstance::of(Decoration* decoration)
{
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Zozazodor))
                   : nullptr;
    return static_cast<Instance*>(found);
}

// Fade starts at 1, which means at rest, and nextTime at the current clock, so the first step() in
// a room already finds a fetch due. The random start id lets boards begin at different pictures.
BoardInstance::Instance(Zozazodor& owner, Decoration* body)
    : definition(owner), decoration(body), ownerWindow(nullptr), definitionGone(false), pictureId(rand()),
      bodyWaiting(false), pictureReady(false), currentSize(1.0f, startAspect), newSize(1.0f, startAspect), fade(1.0f),
      nextTime(Zozazodor::clock()), status(ready), pictureChosen(false), emailValid(false), target(nullptr),
      upload(*this), download(*this)
{
    if (!decoration)
        return;
    Decoration::Mesh* entry = decoration->addMesh(definition.mesh, definition.transform, frameKind, this);
    if (entry && entry->subEntity) {
        EntityManager::SubEntity* sub = entry->subEntity;
        const bool inRoom = decoration->getRoom() != nullptr;
        if (inRoom)
            sub->material.textures[0].loadResource(String(L"PictureWait"), String(L"dds"), Zozazodor::waitResource, -1,
                                                   -1, nullptr, 1, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
        else
            sub->material.textures[0].assign(definition.getPreviewTexture());
        sub->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
        sub->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.7f, 0.7f, 0.7f);
        sub->updateShader();
    }
    applySize(currentSize, true);
}

BoardInstance::~Instance()
{
    // No worker may run while the fields go: both are aborted and joined first.
    upload.stop();
    download.stop();
    target.store(nullptr);
    closeDialog();
    nextTexture.release();
    preview.release();
    // The definition may have gone first, and then its reference must not be used. Otherwise it is
    // detached only if it still points at this instance, so another instance's attachment is left
    // alone.
    if (!definitionGone && definition.getEditorInstance() == this)
        definition.attachEditorInstance(nullptr);
}

EntityManager::SubEntity* BoardInstance::frameEntity()
{
    Decoration::Mesh* entry = decoration ? decoration->findMesh(frameKind) : nullptr;
    return entry ? entry->subEntity : nullptr;
}

void BoardInstance::applySize(const vec2d& size, bool rebuild)
{
    if (!decoration)
        return;
    decoration->setAxisScale(size);
    if (rebuild)
        decoration->applyScale(true);
    else
        decoration->setBodyScale(decoration->getScale());
}

void BoardInstance::wakeRoomWindow()
{
    DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr);
    Window* window = room ? room->getWindow() : nullptr;
    if (window && FunctionHost::instance)
        FunctionHost::instance->wake(window);
}

void BoardInstance::onCommand(int command, Window* window)
{
    if (command == commandSubmit)
        showSubmitDialog(window);
    else if (command == commandUpdate)
        fetchNext();
    else
        return;
    // An update also wakes the window, since the download's result is picked up by later steps.
    if (window && FunctionHost::instance) {
        FunctionHost::instance->clearMenuContext(window);
        if (command == commandUpdate)
            FunctionHost::instance->wake(window);
    }
}

void BoardInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"SubmitPic"), commandSubmit, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"UpdatePic"), commandUpdate, MF_ENABLED);
}

bool BoardInstance::onClick(EntityManager::SubEntity*, Window* window)
{
    showSubmitDialog(window);
    return true;
}

void BoardInstance::appendTooltip(String& text)
{
    text = LanguageManager::getText(L"Zozazodor");
}

void BoardInstance::onBuild()
{
    if (!decoration || definitionGone)
        return;
    // The box needs the definition's mesh, hence the return above once the definition is gone. Its
    // z size follows the length of the transform's z row: a row of length 2 gives 0.08.
    const bbox3d* bounds = definition.mesh.getBounds();
    if (EntityManager::CollisionBody::Geometry* shape = decoration->addCollisionBox(*bounds, definition.transform)) {
        shape->size.z = 0.04f * definition.transform.getRow(3).length();
        shape->apply();
    }
}

void BoardInstance::onIdle()
{
    // The resting state is read before the step, so the window is woken on the change from resting
    // to busy and not again on each idle call during the same activity.
    const bool wasResting = canIdle();
    step();
    if (wasResting && !canIdle())
        wakeRoomWindow();
}

bool BoardInstance::canIdle() const
{
    return fade >= 1.0f && !pictureReady && !bodyWaiting.load() && !const_cast<Download&>(download).isRunning();
}

// ---- The picture cycle.

vec2d BoardInstance::fitSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return vec2d(1.0f, 1.0f);
    const float aspect = float(height) / float(width);
    return aspect <= 1.0f ? vec2d(1.0f, aspect) : vec2d(1.0f / aspect, 1.0f);
}

// A running worker may be writing body, so a second request is dropped until it ends. After that
// check the buffer and both flags can be reset without a lock.
void BoardInstance::fetchNext()
{
    if (!decoration || download.isRunning())
        return;
    nextTexture.release();
    pictureReady = false;
    bodyWaiting.store(false);
    body.clear();
    download.start();
}

// If the flag is set but the worker still runs, the flag stays set and a later step tries again.
// Once past that check the body is used up, even when it turns out to be no picture.
bool BoardInstance::takeDownload()
{
    // The body is the worker's until it has ended.
    if (!bodyWaiting.load() || download.isRunning())
        return false;
    bodyWaiting.store(false);
    std::vector<uint8_t> bytes;
    bytes.swap(body);
    if (bytes.empty() || int64_t(bytes.size()) > maxPictureBytes)
        return false;
    FileArray file(bytes.data(), uint32_t(bytes.size()), false);
    const intvec2d size = Image::getFileSizeInMemory(file);
    if (size.x <= 0 || size.y <= 0)
        return false;
    // Reading the picture's size moved the position, and the loader needs the data from the start.
    file.seek(0, SeekStart);
    StructTexture made;
    made.loadFromMemory(file, String(L"UserPic"), 256, 256, nullptr, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, -1);
    if (made.isEmpty())
        return false;
    nextTexture.assign(made);
    made.release();
    // The proportions come from the file's own size, because the texture is made 256 x 256
    // whatever the picture's shape.
    newSize = fitSize(size.x, size.y);
    pictureReady = true;
    return true;
}

void BoardInstance::step()
{
    if (!decoration || !decoration->getRoom())
        return;
    takeDownload();
    const uint32_t now = Zozazodor::clock();
    if (!download.isRunning() && fade >= 1.0f && !pictureReady && clockDifference(now, nextTime) >= 0) {
        // The next time is set before the fetch, so a download that fails is followed by another a
        // full period later and not on the next step.
        nextTime = now + uint32_t(period);
        fetchNext();
    }
    // At frame factor 1 the fade goes 0, 0.05, 0.10 and so on: the picture changes on the tenth
    // step and the change ends on the twentieth. The size is set from the fade before it is
    // advanced, so the two weights stay between 0 and 1. A height going from 0.74 to 1 is 0.87 at
    // fade 0.5.
    if (fade < 1.0f) {
        applySize(vec2d(currentSize.x * (1.0f - fade) + newSize.x * fade,
                        currentSize.y * (1.0f - fade) + newSize.y * fade),
                  true);
        fade += fadeStep * Timer::frameFactor.load();
        // Clearing pictureReady makes the swap happen once per change. A large frame factor can
        // carry the fade past both marks in one step; the swap then comes first and the end
        // follows at once.
        if (pictureReady && fade >= 0.5f - fadeSlack) {
            if (EntityManager::SubEntity* sub = frameEntity()) {
                sub->material.textures[0].assign(nextTexture);
                sub->updateShader();
            }
            nextTexture.release();
            pictureReady = false;
        }
        if (fade >= 1.0f - fadeSlack) {
            currentSize = newSize;
            applySize(currentSize, true);
            // The period is counted anew from here, replacing the time set when the fetch began,
            // so the picture stays for the full period after the change.
            nextTime = Zozazodor::clock() + uint32_t(period);
            fade = 1.0f;
        }
    } else if (pictureReady) {
        // This step just arms the fade; the frame starts to move on the next one.
        fade = 0.0f;
    }
}
