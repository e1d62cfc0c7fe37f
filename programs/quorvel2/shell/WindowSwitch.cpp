// The room and design switch of a window: snapshot, loading notice, the change behind the
// picture and its fade.
#include "shell/WindowSwitch.h"

#include "base/LanguageManager.h"
#include "shell/MenuBar.h"
#include "platform/Modal.h"
#include "shell/WindowManager.h"

#include "decorations/BasePackage.h"
#include "decorations/Design.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/Timer.h"
#include "platform/Window.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"

namespace {

// Without a window manager the request is dropped and the change itself still goes through.
void scheduleRoomAction(Room* room, int milliseconds)
{
    if (windowManager)
        windowManager->scheduleRoomAction(room, milliseconds);
}

const int delayedActionMilliseconds = 3000;

} // namespace

// The table is static, so a replaced entry affects every switch until it is put back. A design
// change uses all four entries, a room change only scheduleDelayedAction.
Window::Switch::DesignSteps Window::Switch::steps = {Design::loadForSwitch, Design::applyToWindow,
                                                    Design::refreshOldPackage, scheduleRoomAction};

// Prepares a room change without making it; step() does that later. takeView() has to come first,
// because the text is centred with its sizes and takeSnapshot() needs its texture. The notice is
// shown before the snapshot is taken.
Window::Switch::Switch(Window* owner, Room* newRoom, bool release, bool remove)
    : window(owner), room(newRoom), design(nullptr), snapshot(nullptr), viewWidth(0), viewHeight(0), aspect(1.0f),
      progress(0.0f), font(nullptr), text(nullptr), alpha(0), releaseCurrent(release ? 1 : 0),
      deleteCurrent(remove ? 1 : 0)
{
    takeView();
    Color transparentBlack;
    font = UserInterface::UIFont::getShared().create(String(L"Tahoma"), 34, 400,
                                                     UserInterface::UIFont::Face::flagHalo, -1.0f, vec2d(1.0f, -1.0f),
                                                     0.25f, transparentBlack);
    text = new UserInterface::Text(window->getSwapChain(), font, 2, 0, 0, 0.5f, 0.1f);
    if (room)
        room->setWindow(window);
    showLoadingText();
    takeSnapshot();
}

// With room left null, step() takes the design branch. No notice is created, so font and text stay
// null for the whole life of this switch.
Window::Switch::Switch(Window* owner, BasePackage* newDesign)
    : window(owner), room(nullptr), design(newDesign), snapshot(nullptr), viewWidth(0), viewHeight(0),
      aspect(1.0f), progress(0.0f), font(nullptr), text(nullptr), alpha(0), releaseCurrent(0), deleteCurrent(0)
{
    takeView();
    takeSnapshot();
}

Window::Switch::~Switch()
{
    RenderTexture::remove(snapshot, nullptr);
    snapshot = nullptr;
    // The font came from the shared UIFont store and is released there, not deleted. Both font and
    // text are null after a design change.
    if (font)
        UserInterface::UIFont::getShared().release(font);
    delete text;
}

void Window::Switch::takeView()
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window->getHandle(), &client);
    viewWidth = client.right - client.left;
    viewHeight = client.bottom - client.top;
    aspect = viewHeight ? float(viewWidth) / float(viewHeight) : 1.0f;
    // The snapshot takes the back buffer's size, while viewWidth and viewHeight come from the
    // client area. Without a swap chain or device the snapshot stays null: takeSnapshot() and
    // draw() then return early, but step() still makes the change.
    D3D::Device::SwapChain* view = window->getSwapChain();
    if (view && D3D::Device::device) {
        const int width = int(view->presentParameters().BackBufferWidth);
        const int height = int(view->presentParameters().BackBufferHeight);
        snapshot = RenderTexture::acquire(-1, width, nullptr, height, D3DFMT_A8R8G8B8, false, true);
    }
}

void Window::Switch::showLoadingText()
{
    text->show();
    text->setText(LanguageManager::getText(L"LoadRoom").concatText(L"...").getText());
    // The width and height are read after this first calc(), and the second one follows the new
    // position. In a view 1000 wide, a text 400 wide starts at x = 300.
    text->calc();
    text->position.x = int(float(viewWidth - int(text->getWidth())) * 0.5f);
    text->position.y = int(float(viewHeight - int(text->getHeight())) * 0.5f);
    text->calc();
}

void Window::Switch::takeSnapshot()
{
    D3D::Device::SwapChain* view = window->getSwapChain();
    IDirect3DDevice9* device = D3D::Device::device;
    // The push stands last in the condition, so it is tried only when everything it needs exists.
    // A failed push returns here without reaching the pop at the end.
    if (!snapshot || !view || !device || !view->pushRenderTexture(snapshot, snapshot->depthSurface))
        return;
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    device->EndScene();
    Menu* menu = window->getMenu();
    if (menu)
        menu->setEnabled(false);
    view->render(0, true, false, 0, 0, false, false, false, true);
    if (menu)
        menu->setEnabled(true);
    view->popRenderTarget();
}

// Progress doubles as the phase marker: exactly 0 means the change has not been made yet, anything
// else means the picture is fading. An open menu holds up both phases. Once room and design are
// null, further calls keep returning false.
bool Window::Switch::step()
{
    if (!room && !design)
        return false;
    Menu* menu = window->getMenu();
    if (menu && !menu->isClosed())
        return true;
    if (progress != 0.0f) {
        // Alpha is taken before progress advances. With a frame factor of 1, the first fading call
        // computes int(0.999 * 255) = 254 and moves progress to 0.051; the twentieth reaches 1.001
        // and ends the switch.
        alpha = int((1.0f - progress) * 255.0f);
        progress += fadeRate * Timer::frameFactor.load();
        if (progress >= 1.0f) {
            room = nullptr;
            design = nullptr;
            return false;
        }
        return true;
    }
    if (design) {
        // A design that fails to load ends the switch with progress still 0, so draw() never shows
        // the picture.
        if (!changeDesign()) {
            design = nullptr;
            return false;
        }
    } else {
        changeRoom();
    }
    // Any small value above 0 would do: it stops the next call from making the change again and
    // lets draw() start showing the picture, at full opacity first.
    progress = 0.001f;
    alpha = 255;
    return true;
}

void Window::Switch::changeRoom()
{
    Room* current = window->getRoom();
    // The old room is let go only on request; otherwise the window simply gets the new room below.
    // deleteCurrent has an effect only together with releaseCurrent.
    if (releaseCurrent && current) {
        Room::Settings* settings = current->getSettings();
        // The settings are written only if the flag really changes, and before the room is
        // released.
        if (settings->active) {
            settings->active = 0;
            settings->save(true);
        }
        current->release();
        current->setWindow(nullptr);
        // The window drops its pointer before deleteRoom() runs, so it does not refer to a room
        // that is being deleted.
        window->setRoom(nullptr);
        if (deleteCurrent && roomManager)
            roomManager->deleteRoom(window, current, true, false);
    }
    room->setWindow(window);
    room->activate(vec3d(0.0f, 0.0f, 3.1f));
    steps.scheduleDelayedAction(room, delayedActionMilliseconds);
    window->setRoom(room);
    room->getSettings()->active = 1;
    room->getSettings()->save(true);
    room->refreshMesh();
    if (text)
        text->hide();
}

bool Window::Switch::changeDesign()
{
    // Loading comes first because it is the step that can fail; until it succeeds, neither the
    // window nor its room has been touched.
    if (!steps.load(design)) {
        RECT area = window->getRect();
        // The popup covers the window's rectangle and serves as owner of the message box. The box
        // is modal, so step() does not return until the user closes it.
        WinShell::Window popup;
        popup.createPopup(area.left, area.top, area.right, area.bottom, window->getHandle());
        const String message =
            LanguageManager::insertTitle(LanguageManager::getText(L"DesignDamagedCT"), design->getName());
        Modal::messageBox(popup.getHandle(), message.getText(), LanguageManager::getText(L"DesignDamagedHL").getText(),
                          MB_ICONERROR);
        return false;
    }
    steps.apply(window, design);
    steps.scheduleDelayedAction(window->getRoom(), delayedActionMilliseconds);
    steps.refreshOldPackage(design);
    return true;
}

void Window::Switch::draw(int width, int height)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!snapshot || progress == 0.0f || !device)
        return;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The opacity comes from the texture factor instead of the picture's own alpha channel. With
    // alpha 255 the factor is 0xFF000000 and the picture hides the new view completely; at 0 it
    // would be invisible.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // The quad lies over the finished view, so it must neither be rejected by the depth already
    // there nor leave its own depth behind.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The mask 7 allows red, green and blue writes and leaves the target's alpha as it was; 15
    // turns alpha writes on again afterwards.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR(alpha) << 24);
    snapshot->getTexture()->bind(0);
    D3D::getDevice()->drawScreenQuad(width, height, -1, -1, 0.0f);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}
