// The picture board: its download cycle, the cross-fade, its menu and tip.
#include "deskobjects/UserBoard.h"

#include "deskobjects/DeskHost.h"

#include "core/FileArray.h"
#include "core/Timer.h"
#include "platform/ServiceSettings.h"
#include "render/Device.h"

#include <d3dx9.h>
#include <mmsystem.h>

#include <stdlib.h>

// Runs the picture board: a worker downloads one numbered picture at a time and the main thread
// fades it in. The worker's callbacks check the reply, fill the pending fields and raise a flag
// last. The main thread sees the flag, starts a fade, makes the texture halfway through it and
// clears the flag again. The next request goes out only when no download runs, no fade is under
// way and the switch time has passed.
const wchar_t UserBoard::requestFormat[] = L"/Zozazodor/get.php?id=%i";
DWORD(WINAPI* UserBoard::clock)() = timeGetTime;
HoverTip UserBoard::tip;
int UserBoard::count = 0;

namespace {

String webHost()
{
    return ServiceSettings::getText(L"WebHost", L"www.quorvel.com");
}

uint16_t webPort()
{
    const int32_t port = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    // A number outside 1 to 65535 gives the default port; the bare cast would turn 70000 into
    // 4464.
    return port > 0 && port < 65536 ? uint16_t(port) : Network::HTTPClient::defaultPort;
}

} // namespace

UserBoard::UserBoard(EntityManager* scene, int, const String& givenName)
    : WallPanel(scene, givenName), Network::HTTPDownload(webHost(), webPort()), nextId(0), shownId(-1),
      nextSwitch(0), blend(1.0f), shownAspect{1.0f, 1.0f}, newAspect{1.0f, 1.0f}, pendingId(-1), requestId(-1),
      pictureReady(0)
{
    setBodyLimit(maxBody);
    buildPanel(L"UserBoard", vec3d(1.2f, 1.2f, 0.025f), true);
    if (panel && D3D::Device::device) {
        builtIn.loadResource(String(L"UserBoard"), String(L"dds"), 382, -1, -1, nullptr, 0, D3DFMT_A8R8G8B8,
                             D3DPOOL_MANAGED, -1, false);
        showPicture(builtIn);
    }
    // Set before the first download starts, because the worker takes its request number from here.
    nextId.store(rand());
    nextPicture();
    // The built-in picture's proportions: width 1, height 0.74052.
    aspectOf(0.74052f, shownAspect);
    aspect[0] = shownAspect[0];
    aspect[1] = shownAspect[1];
    // The fixation takes its anchor from the final position and scale, so it is set only after the
    // placing has succeeded.
    if (placeAndBuild(8, 1.4f, 1.0f, 2.5f))
        fixation.set(true, 2, fixation.defaultAnchor(vec3d(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43),
                                                     getScale()));
    nextSwitch = clock() + interval;
    ++count;
    if (DeskHost::instance)
        DeskHost::instance->wakeLoop();
}

UserBoard::~UserBoard()
{
    // The worker writes into the fields below: it ends first.
    stop();
    if (DeskHost::instance)
        DeskHost::instance->boardClosed(this);
    tip.hide();
    --count;
    if (panel)
        panel->material.textures[0].release();
    picture.release();
    builtIn.release();
}

// A picture of 800 by 600 has r = 0.75 and gives (1, 0.75); one of 600 by 800 has r = 1.333 and
// gives (0.75, 1).
void UserBoard::aspectOf(float r, float out[2])
{
    if (r <= 1.0f) {
        out[0] = 1.0f;
        out[1] = r;
    } else {
        out[0] = 1.0f / r;
        out[1] = 1.0f;
    }
}

void UserBoard::nextPicture()
{
    // A running worker may be writing the pending fields, so they are cleared only when none runs.
    if (isRunning())
        return;
    pictureReady.store(0);
    pending.clear();
    start();
}

bool UserBoard::prepare()
{
    // The number is kept so that onDownloaded can file the picture under the request that fetched
    // it.
    requestId = nextId.fetch_add(1);
    String path;
    path.format(requestFormat, requestId);
    setPath(path);
    return true;
}

// Any early return leaves the flag at 0, so the shown picture stays until a later request
// succeeds.
void UserBoard::onDownloaded(FileArray* result)
{
    if (!result || result->size() <= 0 || result->size() > maxBody)
        return;
    // Only the image header is read here. A zero width or height is refused because the
    // proportions divide by the width.
    D3DXIMAGE_INFO info = {};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(result->data(), UINT(result->size()), &info)) || !info.Width ||
        !info.Height)
        return;
    pending.assign(result->data(), result->data() + result->size());
    aspectOf(float(info.Height) / float(info.Width), newAspect);
    pendingId = requestId;
    // The main thread sees the flag at its next frame or idle tick (isBusy).
    pictureReady.store(1);
}

bool UserBoard::advance()
{
    // The signed difference survives the clock's wrap: with nextSwitch at 16 just past it and the
    // clock at 0xFFFFFFF0, the result is -32, so not yet due.
    if (!isRunning() && blend >= 1.0f && int32_t(clock() - nextSwitch) > 0) {
        nextSwitch = clock() + interval;
        nextPicture();
    }
    return pictureReady.load() != 0;
}

void UserBoard::frame()
{
    WallPanel::frame();
    advance();
    // The fade's two ends are shownAspect at blend 0 and newAspect at blend 1.
    if (blend < 1.0f) {
        aspect[0] = newAspect[0] * blend + shownAspect[0] * (1.0f - blend);
        aspect[1] = newAspect[1] * blend + shownAspect[1] * (1.0f - blend);
        if (physics)
            createBody(false);
        // At a frame factor of 1 the fade takes twenty frames; a factor of 2 halves that.
        blend += 0.05f * Timer::frameFactor.load();
        // Twenty steps of 0.05 make 1 without the float sum's last bit.
        if (blend > 0.9999f)
            blend = 1.0f;
        // The picture changes at the middle of the fade, while the proportions are about halfway
        // between old and new.
        if (blend >= 0.4999f && pictureReady.load()) {
            // The texture is made here, on the thread that owns the device.
            if (panel && D3D::Device::device && !pending.empty()) {
                FileArray bytes(pending.data(), uint32_t(pending.size()), false);
                StructTexture made;
                made.loadFromMemory(bytes, String(L"UserPic"), 256, 256, nullptr, 1, D3DFMT_A8R8G8B8,
                                    D3DPOOL_MANAGED, -1);
                if (!made.isEmpty()) {
                    picture.release();
                    picture.assign(made);
                    showPicture(picture);
                }
                made.release();
            }
            shownId = pendingId;
            pending.clear();
            // With the flag still up, the end of this fade would start another.
            pictureReady.store(0);
        }
        if (blend >= 1.0f) {
            shownAspect[0] = newAspect[0];
            shownAspect[1] = newAspect[1];
            aspect[0] = shownAspect[0];
            aspect[1] = shownAspect[1];
            nextSwitch = clock() + interval;
            blend = 1.0f;
        }
        if (DeskHost::instance)
            DeskHost::instance->redraw();
    } else if (pictureReady.load()) {
        blend = 0.0f;
    }
}

bool UserBoard::isBusy() const
{
    // During a fade the first test already answers, so advance is not called. Otherwise this poll
    // alone can start the next download on a desk that draws no frames.
    return blend < 1.0f || const_cast<UserBoard*>(this)->advance() || WallPanel::isBusy();
}

void UserBoard::openSubmitDialog()
{
    if (DeskHost::instance)
        DeskHost::instance->submitPicture(this);
    tip.hide();
}

void UserBoard::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    switch (event.messageCode) {
    case 1:
        contextObject = this;
        if (host) {
            DialogMenu menu;
            menu.reset();
            menu.addItem(host->text(L"SubmitPic"), submitCommand, 0);
            menu.addItem(host->text(L"UpdatePic"), nextCommand, 0);
            menu.addSeparator();
            menu.addItem(host->text(L"Delete"), deleteCommand, 0);
            host->showMenu(menu);
        }
        break;
    case 2:
        openSubmitDialog();
        break;
    case 3: {
        pressOrHover(event);
        POINT at;
        GetCursorPos(&at);
        tip.hover(at, host ? host->text(L"UserBoard") : String(L"UserBoard"));
        if (host)
            host->wakeLoop();
        break;
    }
    default:
        pressOrHover(event);
        break;
    }
}

bool UserBoard::submitContextObject()
{
    if (!contextObject || !contextObject->isUserBoard())
        return false;
    static_cast<UserBoard*>(contextObject)->openSubmitDialog();
    return true;
}

bool UserBoard::nextContextObject()
{
    if (!contextObject || !contextObject->isUserBoard())
        return false;
    static_cast<UserBoard*>(contextObject)->nextPicture();
    return true;
}

Decoration* UserBoard::fromRecord(const DecorationRecord& record)
{
    return new UserBoard(DeskHost::scene, 1, record.name);
}

void UserBoard::freeSharedResources()
{
    tip.free();
}
