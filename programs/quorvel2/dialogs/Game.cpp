// The game window of the ball games: the overlay, its two buttons, the fades and the clearing
// of the playing area.
#include "dialogs/Game.h"

#include "base/LanguageManager.h"
#include "base/ProgramHost.h"
#include "decorations/BaseEntity.h"
#include "decorations/BasePackage.h"
#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"
#include "dialogs/DialogHost.h"
#include "dialogs/PopupGuide.h"
#include "dialogs/PopupInfo.h"
#include "dialogs/PopupScoreboard.h"
#include "resources/GameResources.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"

#include "core/CrashTrace.h"
#include "core/OrientedBox.h"
#include "platform/ModuleInstance.h"
#include "platform/OSVersion.h"
#include "scene/Physics.h"

// Lays a popup over the program window in which only the Start and Exit buttons are present, and
// runs a ball game's stay from fade-in to fade-out. open() creates the overlay and the
// accompanying popups and hides the decorations in the playing area. onExit() brings these back,
// lets go of the game and starts the fade-out, at whose end onTimer() calls close(). The game
// pointer is the shared state: clear() does nothing without it, so each path restores the area
// before setting it to null.
TRACE_FILE(L"dialogs/Game.cpp");

namespace {

const UINT_PTR fadeTimer = 0;

void deleteRegion(HRGN& region)
{
    if (region)
        DeleteObject(region);
    region = nullptr;
}

// The game's own decoration stands in its area: it never hides.
bool isGameDecoration(BaseEntity* entity)
{
    // The cast is unchecked: an entity passed in has to be a Decoration.
    Decoration* decoration = static_cast<Decoration*>(entity);
    return decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::Basketball)) ||
           decoration->hasFunction(FunctionManager::kindBit(DecoManager::Functions::DazeZoda));
}

} // namespace

const wchar_t Dialog::Game::className[] = L"ClassGame";
const wchar_t Dialog::Game::basketballRecord[] = L"GameBasketballRecord";
const wchar_t Dialog::Game::dazeZodaRecord[] = L"GameDazeZodaRecord";

Dialog::Game::Game()
    : programWindow(nullptr), game(nullptr), fadeState(fadingIn), startButton(nullptr), exitButton(nullptr), alpha(0),
      startRegion(nullptr), exitRegion(nullptr)
{
}

Dialog::Game::~Game()
{
    if (hwnd && IsWindow(hwnd)) {
        // Clearing the user data first keeps the messages sent by DestroyWindow from reaching this
        // object while it is being destroyed.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    hwnd = nullptr;
    // The window received a combined region of its own in applyRegion(); these two always stay
    // with this object.
    deleteRegion(startRegion);
    deleteRegion(exitRegion);
}

void Dialog::Game::open(Window* window, GameInterface* played)
{
    TRACE_HERE();
    if (hwnd || !played || !window)
        return;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DROPSHADOW;
    windowClass.lpfnWndProc = sharedWindowProc;
    windowClass.hInstance = programModule();
    windowClass.hbrBackground = CreateSolidBrush(keyColour);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass))
        DeleteObject(windowClass.hbrBackground);

    // Set before CreateWindowExW, because WM_CREATE arrives inside that call and layoutButtons()
    // already asks the game whether it is ready.
    programWindow = window;
    game = played;
    fadeState = fadingIn;
    alpha = 0;
    HWND owner = DialogHost::instance->getHandle(window);
    RECT area = {0, 0, 0, 0};
    GetWindowRect(owner, &area);
    const bool layered = !OSVersion::instance().isWindowsXP();
    CreateWindowExW(layered ? WS_EX_LAYERED : 0, className, L"", WS_POPUP | WS_VISIBLE, area.left, area.top,
                    area.right - area.left, area.bottom - area.top, owner, nullptr, programModule(), this);
    // Starts fully transparent, in step with alpha = 0; the fade timer started by WM_CREATE raises
    // it. Pixels in the key colour stay transparent at any alpha.
    if (hwnd && layered)
        SetLayeredWindowAttributes(hwnd, keyColour, 0, LWA_COLORKEY | LWA_ALPHA);

    const bool basketball = game->getKind() == GameInterface::basketball;
    if (PopupScoreboard* board = dialog->createPopupScoreboard())
        board->setup(window, basketball ? IDB_SCORE_BASKETBALL : IDB_SCORE_DAZEZODA,
                     basketball ? basketballRecord : dazeZodaRecord);
    if (PopupGuide* guide = dialog->createPopupGuide())
        guide->show(window, LanguageManager::getText(basketball ? L"BasketballRules" : L"DazeZodaRules"));
    // A game that is not ready still opens, but with a popup linking to the decoration page, and
    // layoutButtons() leaves its Start button disabled.
    if (!game->isReady())
        if (PopupInfo* info = dialog->createPopupInfo()) {
            String text = LanguageManager::getText(basketball ? L"NeedBasketball" : L"NeedSoccerball");
            text.concatText(L"\r\n\r\n");
            text.concatText(LanguageManager::getText(L"ClickHere").getText());
            text.concatText(L"\r\n\r\n\t\t");
            text.concatText(LanguageManager::getText(L"DecoFreeHere").getText());
            info->show(window, String(), text,
                       DialogHost::instance->webPage(basketball ? L"/decorations/basketball" : L"/decorations/soccerball"),
                       String(), true);
        }
    // Done before the area is cleared, so that no decoration is hidden while still selected.
    if (Room* room = DialogHost::instance->getRoom(window))
        if (Room::EntityManager* entities = room->getEntityManager())
            entities->unselectAll();
    clear(false);
}

void Dialog::Game::clear(bool restore)
{
    if (game && programWindow)
        clearArea(DialogHost::instance->getRoom(programWindow), game->getArea(), restore, game->getPackage());
}

// Hides or brings back the entities whose oriented box meets the area, even if only in part. When
// hiding, those from the package keep stay visible; with keep null none is spared for its package.
// Restoring does not look at keep.
void Dialog::Game::clearArea(Room* room, const bbox3d& area, bool restore, BasePackage* keep)
{
    Room::EntityManager* entities = room ? room->getEntityManager() : nullptr;
    if (!entities)
        return;
    OrientedBox areaBox;
    // The identity matrix makes the area an axis-aligned box in world space, to be compared with
    // each entity's world box.
    matrix3d identity;
    areaBox.setFromCorners(identity, area.min, area.max);
    for (SCList<BaseEntity>::Node* node = entities->getEntities().getHead(); node; node = node->next) {
        BaseEntity* entity = node->element;
        if (!entity || !OrientedBox::intersects(entity->worldOrientedBox, areaBox) || isGameDecoration(entity))
            continue;
        EntityManager::Physics* body = entity->getBody();
        if (restore) {
            entity->hidden = 0;
            if (body)
                body->setActive(true);
        } else if (!keep || entity->getPackage() != keep) {
            // The flag and the physics body are switched together; otherwise an unseen decoration
            // would still take part in the physics.
            entity->hidden = 1;
            if (body)
                body->setActive(false);
        }
    }
}

void Dialog::Game::showStart()
{
    if (startButton)
        ShowWindow(startButton, SW_SHOW);
    // Has to follow ShowWindow, since applyRegion() reads the button's visible style to decide
    // whether its region is included.
    applyRegion();
}

void Dialog::Game::relayout()
{
    if (!hwnd || !programWindow)
        return;
    RECT area = {0, 0, 0, 0};
    GetWindowRect(DialogHost::instance->getHandle(programWindow), &area);
    SetWindowPos(hwnd, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Runs after the resize because the button positions come from the new client rectangle.
    layoutButtons();
    // Hides again using the area that the game reports now.
    clear(false);
}

void Dialog::Game::destroyButtons()
{
    for (HWND* button : {&startButton, &exitButton}) {
        // The handles may be stale, since child windows die together with the overlay.
        if (*button && IsWindow(*button))
            DestroyWindow(*button);
        *button = nullptr;
    }
    deleteRegion(startRegion);
    deleteRegion(exitRegion);
}

void Dialog::Game::layoutButtons()
{
    // Read before the buttons are destroyed: the new Start button is created visible, and without
    // this a resize during play would bring it back.
    const bool startHidden = startButton && !(GetWindowLongW(startButton, GWL_STYLE) & WS_VISIBLE);
    destroyButtons();
    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // Empty regions, because createButton() adds each button's shape to a region that must already
    // exist.
    startRegion = CreateRectRgn(0, 0, 0, 0);
    exitRegion = CreateRectRgn(0, 0, 0, 0);
    // Centred: a client area of 1920 x 1080 puts the button at (885, 520).
    startButton = createButton(hwnd, startRegion, (client.right - 150) / 2, (client.bottom - 40) / 2, 150, 40,
                               commandStart, LanguageManager::getText(L"StartGame").getText());
    exitButton = createButton(hwnd, exitRegion, 10, 20, 150, 40, commandExit, LanguageManager::getText(L"Exit").getText());
    if (startButton) {
        if (startHidden)
            ShowWindow(startButton, SW_HIDE);
        // Readiness is looked up only here, so a change in it shows at the next layout.
        EnableWindow(startButton, game && game->isReady() ? TRUE : FALSE);
    }
    applyRegion();
}

// Shapes the overlay down to its visible buttons. Everywhere else the mouse reaches the window
// below, which is why the game's clicks come in through onWindowMouseDown() and onWindowMouseUp().
// The popup has no frame, so the buttons' client coordinates also serve as window coordinates.
void Dialog::Game::applyRegion()
{
    if (!hwnd)
        return;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (exitRegion)
        CombineRgn(region, region, exitRegion, RGN_OR);
    // The button's own flag: during WM_CREATE the overlay itself is not visible yet.
    if (startRegion && startButton && (GetWindowLongW(startButton, GWL_STYLE) & WS_VISIBLE))
        CombineRgn(region, region, startRegion, RGN_OR);
    // The window owns the region from here on.
    if (!SetWindowRgn(hwnd, region, TRUE))
        DeleteObject(region);
}

void Dialog::Game::onWindowMouseDown(Window* window)
{
    if (game && window == programWindow)
        game->onMouseDown();
}

void Dialog::Game::onWindowMouseUp(Window* window)
{
    if (game && window == programWindow)
        game->onMouseUp();
}

void Dialog::Game::resetRecords()
{
    HKEY key = ProgramHost::instance ? ProgramHost::instance->getRegistryKey() : nullptr;
    PopupScoreboard::writeRecord(key, basketballRecord, 0);
    PopupScoreboard::writeRecord(key, dazeZodaRecord, 0);
}

void Dialog::Game::onStart()
{
    if (PopupGuide* guide = dialog->getPopupGuide())
        guide->startClosing();
    if (startButton)
        ShowWindow(startButton, SW_HIDE);
    // Takes the Start button's area out of the overlay now that it is hidden, so clicks there
    // reach the program window again.
    applyRegion();
    if (game)
        game->start();
    if (PopupScoreboard* board = dialog->getPopupScoreboard())
        board->start();
}

// For a game that is going away by itself. The area is restored while the pointer still works, and
// game is null before onExit(), so exit() is not called on it. A game other than the current one
// changes nothing.
void Dialog::Game::forget(GameInterface* gone)
{
    if (!gone || gone != game)
        return;
    clear(true);
    game = nullptr;
    onExit();
}

void Dialog::Game::onExit()
{
    if (PopupScoreboard* board = dialog->getPopupScoreboard())
        board->startClosing();
    if (PopupGuide* guide = dialog->getPopupGuide())
        guide->startClosing();
    if (PopupInfo* info = dialog->getPopupInfo())
        info->startClosing();
    if (game) {
        clear(true);
        GameInterface* leaving = game;
        // Set to null before exit(), so that a call back into forget() or the mouse handlers finds
        // no game. clear(true) had to run earlier, as it needs the pointer.
        game = nullptr;
        leaving->exit();
    }
    fadeState = fadingOut;
    if (programWindow)
        DialogHost::instance->wake(programWindow);
    // Setting the same timer id replaces a fade-in timer that is still running; the fade-out then
    // starts from the alpha reached so far.
    if (hwnd)
        SetTimer(hwnd, fadeTimer, 20, nullptr);
}

void Dialog::Game::onTimer()
{
    if (fadeState == fadingIn) {
        if (alpha < fullAlpha) {
            // Clamped, so that the last step lands exactly on fullAlpha whatever the step size;
            // the fade-out below clamps at 0 in the same way.
            alpha = alpha + alphaStep > fullAlpha ? fullAlpha : alpha + alphaStep;
            SetLayeredWindowAttributes(hwnd, keyColour, BYTE(alpha), LWA_COLORKEY | LWA_ALPHA);
        }
        if (alpha >= fullAlpha) {
            // The timer rests while the overlay is fully shown; onExit() starts it again.
            KillTimer(hwnd, fadeTimer);
            fadeState = shown;
        }
    } else if (fadeState == fadingOut) {
        alpha = alpha - alphaStep < 0 ? 0 : alpha - alphaStep;
        // Has no effect on a window created without the layered style, but the steps still count
        // down, so the overlay closes there as well.
        SetLayeredWindowAttributes(hwnd, keyColour, BYTE(alpha), LWA_COLORKEY | LWA_ALPHA);
        if (alpha <= 0) {
            KillTimer(hwnd, fadeTimer);
            close(0);
        }
    }
}

void Dialog::Game::close(INT_PTR)
{
    // After onExit() the game is already null. On any other way here the hidden decorations are
    // brought back first.
    if (game) {
        clear(true);
        game = nullptr;
    }
    destroyButtons();
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    hwnd = nullptr;
    // Possible only once the window is gone, as a class in use cannot be unregistered.
    unregisterPopupClass(className);
    if (dialog)
        dialog->requestDestroy(gameBit);
}

LRESULT Dialog::Game::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        layoutButtons();
        SetTimer(window, fadeTimer, 25, nullptr);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == commandStart) {
            onStart();
            return 0;
        }
        if (LOWORD(wParam) == commandExit) {
            onExit();
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == fadeTimer) {
            onTimer();
            return 0;
        }
        break;
    // Windows also destroys an owned popup together with its owner. Dropping the handle with this
    // last message keeps close() and the destructor from using a dead window.
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (hwnd == window)
            hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
