// The shell's side of the host interfaces that the rooms, the decoration functions and the
// dialogs define: each call reaches the window, the window manager or the program. Without a
// window manager they answer as a program without windows.
#include "dialogs/Dialog.h"
#include "dialogs/DialogHost.h"
#include "dialogs/ComboBox.h"
#include "dialogs/Game.h"
#include "dialogs/PopupInfo.h"
#include "dialogs/PopupScoreboard.h"
#include "dialogs/Slider.h"
#include "dialogs/BrowserWindow.h"
#include "functions/FunctionHost.h"
#include "online/NewsHost.h"
#include "rooms/RoomHost.h"
#include "shell/MenuBar.h"
#include "shell/WindowSelection.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowManager.h"

#include "core/BoundingBox.h"
#include "core/BoundingBox2d.h"
#include "core/OrientedBox.h"
#include "core/Resolution.h"
#include "platform/ShellServices.h"
#include "platform/Window.h"
#include "render/SwapChain.h"

#include <algorithm>

#include <math.h>

namespace {

// The screen rectangle of box as the window's view shows it; the window's client area when
// the box lies behind the camera or the window has no view.
RECT screenRectOf(Window* window, const bbox3d& box)
{
    // Starts as an empty rectangle, then holds the client area in screen coordinates:
    // MapWindowPoints() takes the RECT as two points, so the early returns below already hand back
    // screen pixels.
    RECT client = {};
    GetClientRect(window->getHandle(), &client);
    MapWindowPoints(window->getHandle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    D3D::Device::SwapChain* view = window->getSwapChain();
    if (!view)
        return client;
    const matrix3d& m = view->camera.viewProjection;
    // The range starts inverted, so the first corner can pull both ends in. The left end therefore
    // never exceeds 1 and the right end never drops below 0: a box reaching from 1.2 to 1.5 gives
    // 1.0 to 1.5, which still touches the view's edge.
    float left = 1.0f, top = 1.0f, right = 0.0f, bottom = 0.0f;
    // The three low bits of corner pick max or min per axis. Corner 5 (binary 101) is max.x,
    // min.y, max.z.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = corner & 1 ? box.max.x : box.min.x;
        const float y = corner & 2 ? box.max.y : box.min.y;
        const float z = corner & 4 ? box.max.z : box.min.z;
        // This is the homogeneous w of the corner taken as a row vector. At zero or below, the
        // corner lies on or behind the camera plane and the division would mirror it or fail, so a
        // single such corner is enough to fall back to the client area.
        const float w = x * m.m14 + y * m.m24 + z * m.m34 + m.m44;
        if (w <= 0.0f)
            return client;
        const float sx = ((x * m.m11 + y * m.m21 + z * m.m31 + m.m41) / w + 1.0f) * 0.5f;
        // Projected y grows upwards and screen y downwards, hence the flip: a projected y of 0.5
        // becomes 1 - 0.75 = 0.25 of the height from the top.
        const float sy = 1.0f - ((x * m.m12 + y * m.m22 + z * m.m32 + m.m42) / w + 1.0f) * 0.5f;
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
    }
    const float width = float(client.right - client.left), height = float(client.bottom - client.top);
    // The fractions scale with the client size and shift by its screen origin. With the client
    // area starting at x 100 and 800 wide, a left of 0.25 gives 100 + 200 = 300. Nothing is
    // clamped here, so a box partly outside the view gives a rectangle that reaches past the
    // window.
    return RECT{client.left + LONG(left * width), client.top + LONG(top * height), client.left + LONG(right * width),
                client.top + LONG(bottom * height)};
}

// Calls that take a window use it unchecked, so callers must pass a live one. Calls about the set
// of windows test windowManager first and answer null, false or 0 without it.
class ShellRoomHost : public RoomHost
{
public:
    void setRoom(Window* window, Room* room) override { window->setRoom(room); }
    D3D::Device::SwapChain* getView(Window* window) override { return window->getSwapChain(); }
    String getName(Window* window) override { return window->getName(); }
    bool isSwitching(Window* window) override { return window->isSwitching(); }
    bool changeRoom(Window* window, Room* room, bool releaseCurrent, bool deleteCurrent) override
    {
        return window->changeRoom(room, releaseCurrent, deleteCurrent);
    }
    bool changeDesign(Window* window, BasePackage* design) override { return window->changeDesign(design); }
    void applyDesign(Window* window, const Design::Package& design) override { window->applyDesign(design); }
    void deleteLoadingImage(Window* window) override { window->deleteLoadingImage(); }
    // Lays the popup exactly over the window: createPopup() gets the window's four edges, not a
    // width and height, and the window's handle as its last argument.
    void coverWithPopup(Window* window, WinShell::Window& popup) override
    {
        const RECT rect = window->getRect();
        popup.createPopup(rect.left, rect.top, rect.right, rect.bottom, window->getHandle());
    }

    bool createWindowForRoom(Room* room) override { return windowManager && windowManager->createWindowForRoom(room); }
    Window* findWindow(const String& name) override
    {
        return windowManager ? windowManager->findWindowByName(name) : nullptr;
    }
    Window* getPrimaryWindow() override { return windowManager ? windowManager->getPrimaryWindow() : nullptr; }
    int getWindowCount() override { return windowManager ? windowManager->getWindowCount() : 0; }
    // False covers two cases that the caller can't tell apart: there is no window manager, or the
    // manager answered false.
    bool removeWindow(Window* window) override { return windowManager && windowManager->removeWindow(window); }
    void requestRemoveWindow(Window* window) override
    {
        if (windowManager)
            windowManager->requestRemoveWindow(window);
    }
    Room* getScheduledRoom() override { return windowManager ? windowManager->getScheduledRoom() : nullptr; }
    void scheduleRoomAction(Room* room, int ms) override
    {
        if (windowManager)
            windowManager->scheduleRoomAction(room, ms);
    }
    // Which room moved does not matter here. The dialog object, if there is one, is told to follow
    // the room settings anew.
    void roomMoved(Room*) override
    {
        if (dialog)
            dialog->followRoomSettings();
    }
    // Two places are told to forget the room: the dialog object and the window manager's room
    // move. They are tested separately, so a missing dialog object does not keep the manager from
    // hearing of it.
    void roomGone(Room* room) override
    {
        if (dialog)
            dialog->forgetRoom(room);
        if (windowManager)
            windowManager->forgetRoomMove(room);
    }

};

// The window parameter follows two rules here. The menu, font, handle and clock calls use it
// unchecked, while the input handler, cursor ray, popup and game calls accept null and then do
// nothing or answer false.
class ShellFunctionHost : public FunctionHost
{
public:
    void wake(Window* window) override { window->getStandby().wake(); }
    // The mesh lives in the window's menu context next to the other menu targets.
    // Window::MenuContext::clear() resets it as well, so after clearMenuContext() this answers
    // null until setMenuMesh() is called again.
    EntityManager::SubEntity* getMenuMesh(Window* window) override { return window->getMenuContext().mesh; }
    void setMenuMesh(Window* window, EntityManager::SubEntity* mesh) override { window->getMenuContext().mesh = mesh; }
    void clearMenuContext(Window* window) override { window->getMenuContext().clear(); }
    UserInterface::UIFont::Face* getDesignFont(Window* window) override { return window->getDesignFont(); }
    HWND getHandle(Window* window) override { return window->getHandle(); }
    // The rectangle must already be in screen coordinates, because the window compares it with its
    // monitor's work area.
    void placeDialogNearEntity(Window* window, HWND dialog, const RECT& objectScreen) override
    {
        window->placeDialogNearEntity(dialog, objectScreen);
    }
    void requestDelEmptyPiles(Window* window) override
    {
        if (windowManager)
            windowManager->requestDelEmptyPiles(window);
    }

    // ---- The clock.
    void requestFrame(Window* window) override { window->requestFrame(); }
    Audio::File* getAlarmSound() override { return windowManager ? windowManager->getAlarmSound() : nullptr; }
    void requestNotify(Decoration* decoration) override
    {
        if (windowManager)
            windowManager->requestNotify(decoration);
    }
    void forgetNotify(const Decoration* decoration) override
    {
        if (windowManager)
            windowManager->forgetNotify(decoration);
    }
    // Places the dialog beside an oriented box by projecting the box to back buffer pixels and
    // shifting the result to the screen. Without a view the dialog stays where it is, whereas
    // ShellDialogHost::placeNearObject() falls back to the client area.
    void placeDialogNear(Window* window, HWND dialog, const OrientedBox& box) override
    {
        D3D::Device::SwapChain* view = window->getSwapChain();
        if (!view)
            return;
        const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
        bbox2d screen;
        box.projectToScreenRect(Resolution(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight)),
                                view->camera.viewProjection, screen);
        POINT origin = {0, 0};
        ClientToScreen(window->getHandle(), &origin);
        // Back buffer pixels are added to the client origin one to one, with no scaling to the
        // client size. With the origin at (200, 100), a projected corner at (50, 30) becomes (250,
        // 130).
        const RECT object = {origin.x + int(screen.min.x), origin.y + int(screen.min.y), origin.x + int(screen.max.x),
                             origin.y + int(screen.max.y)};
        window->placeDialogNearEntity(dialog, object);
    }
    String webPage(const wchar_t* path) override { return Quorvel::webPage(path); }

    // ---- Morris.
    void addInputHandler(Window* window, GrabInterface* handler) override
    {
        if (window)
            window->addInputHandler(handler);
    }
    void removeInputHandler(Window* window, GrabInterface* handler) override
    {
        if (window)
            window->removeInputHandler(handler);
    }
    // Hands out the ray as last computed by Window::updateCursor() and does not refresh it. On
    // false, origin and direction are left untouched, so callers must check the answer before they
    // use them.
    bool getCursorRay(Window* window, vec3d& origin, vec3d& direction) override
    {
        D3D::Device::SwapChain* view = window ? window->getSwapChain() : nullptr;
        if (!view)
            return false;
        origin = view->camera.position;
        direction = window->getCursor().pickDirection;
        return true;
    }
    void showInfo(Window* window, const String& title, const String& text) override
    {
        if (!window || !dialog)
            return;
        // The two empty strings stand where ShellNewsHost::showPopup() passes its link and
        // picture, so this popup has neither.
        if (Dialog::PopupInfo* popup = dialog->createPopupInfo())
            popup->show(window, title, text, String(), String(), true);
    }

    // ---- The ball games.
    void openGame(Window* window, GameInterface* game) override
    {
        // An existing game overlay blocks the request: the running game is not replaced, and the
        // caller gets no sign that the new one was ignored.
        if (!window || !game || !dialog || dialog->getGame())
            return;
        if (Dialog::Game* overlay = dialog->createGame())
            overlay->open(window, game);
    }
    void forgetGame(GameInterface* game) override
    {
        // Uses getGame() rather than createGame(), so forgetting a game does not bring an overlay
        // into being. The same holds for showGameStart().
        if (Dialog::Game* overlay = dialog ? dialog->getGame() : nullptr)
            overlay->forget(game);
    }
    void addGamePoints(int points) override
    {
        // Without a scoreboard the points are dropped; nothing here keeps them for a board opened
        // later.
        if (Dialog::PopupScoreboard* board = dialog ? dialog->getPopupScoreboard() : nullptr)
            board->addPoints(points);
    }
    bool takeGameTimeOver() override
    {
        Dialog::PopupScoreboard* board = dialog ? dialog->getPopupScoreboard() : nullptr;
        return board && board->takeTimeOver();
    }
    void showGameStart() override
    {
        if (Dialog::Game* overlay = dialog ? dialog->getGame() : nullptr)
            overlay->showStart();
    }

    // ---- The web radio.
    void openSlider(Window* window, SliderInterface* client) override
    {
        // Unlike openGame(), there is no test for a slider that is already there: the request goes
        // to whatever createSlider() returns, and a null from it ends the request quietly.
        if (!window || !client || !dialog)
            return;
        if (Dialog::Slider* slider = dialog->createSlider())
            slider->open(window, client);
    }
    void openComboBox(Window* window, ComboBoxInterface* client, int width, int lists) override
    {
        if (!window || !client || !dialog)
            return;
        if (Dialog::ComboBox* comboBox = dialog->createComboBox())
            comboBox->open(window, client, width, lists);
    }
    // Closes the slider or combo box that belongs to a client which is going away or done with it.
    // Either argument may be null to leave that kind alone, and a popup serving another client
    // stays open.
    void closePopupsOf(SliderInterface* sliderClient, ComboBoxInterface* comboClient) override
    {
        if (!dialog)
            return;
        Dialog::Slider* slider = dialog->getSlider();
        // The test of sliderClient matters: without it, a null argument would match a slider whose
        // own client is already null and close it.
        if (slider && sliderClient && slider->client == sliderClient) {
            // The client is cleared before close(), so closing runs without a client in this field
            // and can't call back through it. The combo box below keeps the same order.
            slider->client = nullptr;
            slider->close(0);
        }
        Dialog::ComboBox* comboBox = dialog->getComboBox();
        if (comboBox && comboClient && comboBox->client == comboClient) {
            comboBox->client = nullptr;
            comboBox->close(0);
        }
    }
};

class ShellDialogHost : public DialogHost
{
public:
    HWND getHandle(Window* window) override { return window->getHandle(); }
    void wake(Window* window) override { window->getStandby().wake(); }
    void requestEnvMapUpdate(Window* window) override { window->requestEnvMapUpdate(); }
    const WinShell::Multimonitor::Monitor& getMonitor(Window* window) override { return window->getMonitor(); }
    Room* getRoom(Window* window) override { return window->getRoom(); }
    D3D::Device::SwapChain* getView(Window* window) override { return window->getSwapChain(); }
    // False means that nothing was switched, either because the room is already shown or because
    // the window refused. The comparison comes first, so changeRoom() is not even called for the
    // shown room. The flags ask to release the current room but not to delete it.
    bool changeRoom(Window* window, Room* room) override
    {
        // The shown room is not switched to again (it would be released and rebuilt); a resting
        // window wakes to run the switch.
        if (room == window->getRoom() || !window->changeRoom(room, true, false))
            return false;
        // Reached after an accepted change, so a refused one leaves the standby state as it was.
        window->getStandby().wake();
        return true;
    }
    void forceRefresh(Window* window) override { window->forceRefresh(); }
    void render(Window* window) override { window->render(); }
    void setMenuVisible(Window* window, bool visible) override
    {
        if (Window::Menu* menu = window->getMenu())
            menu->setVisible(visible);
    }
    // When the box can't be projected, screenRectOf() gives the client area, so the dialog still
    // gets a position, beside or pushed over the window as dialogPosition() decides.
    void placeNearObject(Window* window, HWND dialogWindow, const bbox3d& box) override
    {
        window->placeDialogNearEntity(dialogWindow, screenRectOf(window, box));
    }

    // Fills the array from the front and returns how many entries it wrote. The array is neither
    // cleared nor shortened, so callers must go by the returned count and not by the array's own
    // size.
    int getWindows(DynArray<Window*>& windows) override
    {
        int count = 0;
        if (!windowManager)
            return 0;
        for (SCList<Window>::Node* node = windowManager->getWindows().getHead(); node; node = node->next) {
            Window** slot = windows.at(count);
            // A null slot means there is no room for this window. The walk stops there, and count
            // still matches the entries stored so far.
            if (!slot)
                break;
            *slot = node->element;
            ++count;
        }
        return count;
    }
    Window* getWindowUnderCursor() override { return windowManager ? windowManager->getWindowUnderCursor() : nullptr; }
    bool isDeviceResetPending() override { return windowManager && windowManager->isDeviceResetPending(); }
    void requestDeviceReset() override
    {
        if (windowManager)
            windowManager->requestDeviceReset();
    }
    void setBloom(bool on) override
    {
        if (windowManager)
            windowManager->setBloom(on);
    }
    // The answer is a reference, so there is no null to give when the manager is absent. The call
    // goes through the static WindowManager::calls and does not touch windowManager.
    WinShell::Multimonitor& refreshMonitors() override { return WindowManager::calls.refreshMonitors(); }

    void requestFrame(Window* window) override { window->requestFrame(); }
    // A window without a selection object ignores the mode; it is not remembered for a selection
    // created later.
    void setSelectionMode(Window* window, int mode) override
    {
        if (Window::Selection* selection = window->getSelection())
            selection->setMode(mode);
    }
    void reloadSpaces(Window* window) override { window->refreshSpaces(); }
    Window* findWindowByName(const String& name) override
    {
        return windowManager ? windowManager->findWindowByName(name) : nullptr;
    }
    void requestRoomMove(Room* room, const String& monitorName) override
    {
        if (windowManager)
            windowManager->requestRoomMove(room, monitorName);
    }
    void setAutostart(bool on) override
    {
        if (quorvel)
            quorvel->setAutostart(on);
    }
    bool isAutostart() override
    {
        // Looks up the entry under the product name for the current user, so without the program
        // object there is no name to look for and the answer is false. The name's text is used
        // within the same expression, which keeps a temporary string alive for the call.
        return quorvel && WinShell::isAutostart(HKEY_CURRENT_USER, quorvel->getProductName().getText());
    }
    void applyDesktopBackground() override
    {
        if (quorvel)
            quorvel->applyDesktopBackground();
    }

    // Static, so it works without the program object. The three texts below need that object and
    // are empty without it.
    String webPage(const wchar_t* path) override { return Quorvel::webPage(path); }
    String getProductName() override { return quorvel ? quorvel->getProductName() : String(); }
    String getVersion() override { return quorvel ? quorvel->getVersion() : String(); }
    String getDateText() override { return quorvel ? quorvel->getDateText() : String(); }
};

// The news client's popups and browser window open on the main window.
class ShellNewsHost : public NewsHost
{
public:
    // Asks whether the dialog object has an info popup, not who opened it.
    bool isPopupOpen() override { return dialog && dialog->getPopupInfo(); }
    void showPopup(const String& title, const String& text, const String& link, const String& picture) override
    {
        // The owner is looked up at each call, since the primary window may change or be missing.
        // Without one the news is dropped and the caller is not told; openBrowser() does the same.
        Window* owner = windowManager ? windowManager->getPrimaryWindow() : nullptr;
        if (!owner || !dialog)
            return;
        if (Dialog::PopupInfo* popup = dialog->createPopupInfo())
            popup->show(owner, title, text, link, picture, true);
    }
    void openBrowser(const String& address, int number) override
    {
        Window* owner = windowManager ? windowManager->getPrimaryWindow() : nullptr;
        if (!owner || !dialog)
            return;
        if (Dialog::BrowserWindow* browser = dialog->createBrowserWindow())
            browser->open(owner, address, number);
    }
    String webPage(const wchar_t* path) override { return Quorvel::webPage(path); }
};

// The hosts have no data members of their own. They look up windowManager, dialog and quorvel anew
// at each call, so they can exist before those objects are created and after they are gone.
ShellRoomHost roomHost;
ShellFunctionHost functionHost;
ShellDialogHost dialogHost;
ShellNewsHost newsHost;

} // namespace

// These lines are the definitions of the interfaces' static pointers, so another definition in the
// same program would clash at link time. They point to static objects and must never be deleted.
RoomHost* RoomHost::instance = &roomHost;
FunctionHost* FunctionHost::instance = &functionHost;
DialogHost* DialogHost::instance = &dialogHost;
NewsHost* NewsHost::instance = &newsHost;
