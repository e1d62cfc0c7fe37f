// The game manager: starting and stopping the one game, its shared widgets, the workspace's
// presses and frames handed on, the game ball, the hidden area and the records.
#include "deskobjects/Game.h"

#include "deskobjects/Ball.h"
#include "deskobjects/DazeZoda.h"
#include "deskobjects/Decoration.h"
#include "deskobjects/DeskHost.h"
#include "workspace/QVCamera.h"
#include "workspace/QVEntity.h"
#include "workspace/TakenInPoint.h"

#include "core/OrientedBox.h"
#include "platform/Registry.h"
#include "render/Device.h"
#include "render/SwapChain.h"
#include "scene/Physics.h"
#include "scene/Shadow.h"

#include <mmsystem.h>
#include <algorithm>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Keeps the one running game and hands it the workspace's presses, frames, light changes and
// camera requests. start builds the shared widgets, then the game, then fills in the texts; stop
// clears the game pointer before it takes these down. A click on the close button just raises
// closeRequested, and the next frame call does the stopping, ahead of the game's step. hideArea
// and restoreArea work as a pair through the hiddenByGame list. Host, view and widgets may be
// absent, so their pointers are tested before use.
constexpr float perFrame(float step)
{
    return step * 35.0f;
}

DWORD systemClock()
{
    return timeGetTime();
}

float systemRandom()
{
    // Both ends can come up, so a caller that multiplies by n and truncates can get n itself.
    return float(rand()) / float(RAND_MAX);
}

const Color captionColour = Color::ColorARGB(255, 70, 70, 70);

// The widgets of the games take the mouse at the layer's position.
bool mouseOn(UserInterface::Widget* widget)
{
    return widget && widget->isVisible() && widget->getAlpha() > 0 && !widget->isMouseThrough();
}

void setActive(QVEntity* object, bool active)
{
    if (object->physics && object->physics->hasBody())
        object->physics->setActive(active);
}

vec3d lightDirection()
{
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device ? device->getMainSwapChain() : nullptr;
    // Without a view the light counts as shining straight along negative z.
    return view ? view->light.direction : vec3d(0.0f, 0.0f, -1.0f);
}

// The game button the window's own press landed on; its release over it clicks it when the
// interface layer has not (a window whose frames another process shows never gets the layer's
// presses).
UserInterface::Widget* pressedButton = nullptr;

// A widget that is fading out counts as gone, although it is still visible. This is what makes the
// second of two clicks on the start button do nothing.
bool isShown(UserInterface::Widget* widget)
{
    return widget && widget->isVisible() && widget->fadeState != UserInterface::Widget::fadeOutState;
}

// What hideArea hid; restoreArea shows only these (objects hidden for their own reasons stay so).
std::vector<QVEntity*> hiddenByGame;

bool overlaps(QVEntity* object, const OrientedBox& area)
{
    OrientedBox box;
    object->getBounds(box);
    return OrientedBox::intersects(box, area);
}

} // namespace

Game::Host* Game::host = nullptr;
DWORD (*Game::clock)() = systemClock;
float (*Game::random)() = systemRandom;
Game::GameMethods* Game::game = nullptr;
UserInterface::TextDialog* Game::infoWindow = nullptr;
Game::Close* Game::closeButton = nullptr;
Game::Start* Game::startButton = nullptr;
int Game::closeRequested = 0;
UserInterface::UIFont::Face* Game::largeFont = nullptr;
UserInterface::UIFont::Face* Game::smallFont = nullptr;
UserInterface::Button::Style Game::buttonSkin;

bbox3d Game::Host::roomBox()
{
    return QVEntity::roomBox;
}

// ---- The game's interface and entity

void Game::GameMethods::destroy()
{
    // The base class answers false here, so a game is deleted only when its own class says it may
    // be. The caller must not use the pointer afterwards.
    if (isDeletable())
        delete this;
}

// A room without a view (tests) takes the scene new objects join.
Game::GameEntity::GameEntity(D3D::Device::SwapChain* view)
    : Entity(view ? view->entities : Game::host ? Game::host->scene() : nullptr)
{
    ownerValue = 0;
}

Game::GameEntity::GameEntity(EntityManager* scene) : Entity(scene) {}

void Game::GameEntity::setShadow(int on)
{
    // Repeated calls with the same value change nothing: a present shadow is kept, and a missing
    // one is not freed twice.
    if (on && !shadow) {
        QVEntity::castOnReceiver(createShadow(100.0f, -0.75f, 100.0f, 0.28f, 0.0f, 15, 2));
    } else if (!on && shadow) {
        delete shadow;
        shadow = nullptr;
    }
}

// ---- The buttons

Game::Start::Start(D3D::Device::SwapChain* view, Style* skin, UserInterface::UIFont::Face* font)
    : Button(view, Game::layer, skin, String(), font, alignCentre, alignMiddle, 0.88f, perFrame(0.15f))
{
    caption.colour = captionColour;
    ownShader.blend = 1;
    ownShader.filter = D3DTEXF_POINT;
}

void Game::Start::onRelease()
{
    // This must come before the fade: onStartClicked ignores a button that is already fading out,
    // so the other order would never start the game.
    Game::onStartClicked();
    fadeOut();
}

void Game::Start::layout(int viewWidth, int viewHeight)
{
    const intvec2d size = getSize();
    // Half the view minus half the button: a 180 by 40 button in a 1280 by 720 view lands at (550,
    // 340).
    position = intvec2d((viewWidth >> 1) - (size.x >> 1), (viewHeight >> 1) - (size.y >> 1));
}

Game::Close::Close(D3D::Device::SwapChain* view, Style* skin, UserInterface::UIFont::Face* font)
    : Button(view, Game::layer, skin, String(), font, alignCentre, alignMiddle, 0.88f, perFrame(0.15f))
{
    caption.colour = captionColour;
    ownShader.blend = 1;
    ownShader.filter = D3DTEXF_POINT;
}

void Game::Close::onRelease()
{
    // Just a flag, because stop deletes this very button, which must not happen while its own
    // handler is running. frame picks the flag up.
    Game::closeRequested = 1;
}

// ---- The manager

void Game::start(int number)
{
    if (game)
        return;
    createWidgets();
    if (number == 1)
        game = new DazeZoda();
    // Any number but 1 ends here with no game made, so the widgets built above are taken down
    // again.
    if (!game) {
        destroyWidgets();
        return;
    }
    updateTexts();
    if (QVCamera* camera = host ? host->camera() : nullptr) {
        camera->setMode(QVCamera::modeNormal, 0);
        camera->setMode(QVCamera::modeGame, 0);
    }
}

void Game::stop()
{
    if (!game)
        return;
    // The pointer is cleared before the game is destroyed, so anything that asks the manager
    // during the destruction finds no game and passes nothing on to it.
    GameMethods* running = game;
    game = nullptr;
    running->destroy();
    if (QVCamera* camera = host ? host->camera() : nullptr)
        camera->setMode(camera->takeReturnMode(), 0);
    if (host)
        host->resetIdle();
    destroyWidgets();
    closeRequested = 0;
}

void Game::shutDown()
{
    // Unlike stop, this leaves the camera mode and the idle timer alone, and the widgets go even
    // when no game runs.
    destroyWidgets();
    if (game) {
        GameMethods* running = game;
        game = nullptr;
        running->destroy();
    }
    closeRequested = 0;
}

void Game::createWidgets()
{
    D3D::Device::SwapChain* view = host ? host->view() : nullptr;
    // All widget pointers stay null then, and the game runs on without buttons, window or fonts.
    if (!view || !D3D::Device::device)
        return;
    UserInterface::Button::createStyle(Color::ColorARGB(180, 0, 0, 0), &buttonSkin, intvec2d(180, 40), 11,
                                       Color::ColorARGB(255, 255, 255, 255), Color::ColorARGB(255, 0, 255, 127),
                                       Color::ColorARGB(200, 0, 255, 127));
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    largeFont = fonts.create(String(L"Trebuchet MS"), 18, 400, 4, -1.0f, vec2d(1.0f, -1.0f), 0.2f,
                             Color::ColorARGB(0, 0, 0, 0));
    smallFont = fonts.create(String(L"Tahoma"), 8, 400, 5, -1.0f, vec2d(1.0f, -1.0f), 0.15f,
                             Color::ColorARGB(0, 0, 0, 0));
    // Both buttons get a pointer to the one static style, so it has to be created before them.
    closeButton = new Close(view, &buttonSkin, largeFont);
    closeButton->position = intvec2d(15, 15);
    startButton = new Start(view, &buttonSkin, largeFont);
    startButton->layout(host->viewWidth(), host->viewHeight());
    infoWindow = new UserInterface::TextDialog(view, 15, 100, 9.0f, layer + 1, String(), smallFont,
                                               Color::ColorARGB(255, 209, 225, 238),
                                               Color::ColorARGB(255, 255, 255, 255), 0.85f, perFrame(0.15f), 250,
                                               Color::ColorARGB(255, 40, 57, 72));
    infoWindow->setTextColour(Color::ColorARGB(255, 50, 50, 50));
    closeButton->fadeIn();
    startButton->fadeIn();
    infoWindow->open();
}

void Game::destroyWidgets()
{
    // It may point at one of the buttons deleted below, and the next release would compare against
    // a dead widget.
    pressedButton = nullptr;
    buttonSkin.release();
    delete infoWindow;
    infoWindow = nullptr;
    delete closeButton;
    closeButton = nullptr;
    delete startButton;
    startButton = nullptr;
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    // The fonts go back after the widgets that were created with them are deleted.
    if (largeFont)
        fonts.release(largeFont);
    if (smallFont)
        fonts.release(smallFont);
    largeFont = smallFont = nullptr;
}

void Game::frame()
{
    // Handled ahead of the step, so a closed game does not step once more. stop returns early
    // without a game and leaves the flag up, hence the reset here as well.
    if (closeRequested) {
        stop();
        closeRequested = 0;
    }
    if (game)
        game->step();
    // Placed anew on each frame, so the button stays centred when the view changes size. After a
    // stop above, the pointer is null and this is skipped.
    if (startButton && host)
        startButton->layout(host->viewWidth(), host->viewHeight());
}

void Game::lateFrame()
{
    if (game)
        game->lateFrame();
}

bool Game::allowsIdle()
{
    return game ? game->allowsIdle() : true;
}

void Game::onLeftDown()
{
    pressedButton = nullptr;
    // A press on the game's own buttons or window is theirs.
    if (mouseOn(closeButton) || mouseOn(startButton)) {
        // If the pointer is on both buttons, the close button wins.
        pressedButton = mouseOn(closeButton) ? static_cast<UserInterface::Widget*>(closeButton) : startButton;
        return;
    }
    // A rules window that is fading out no longer keeps the press from the game.
    if (!game || (isShown(infoWindow) && mouseOn(infoWindow)))
        return;
    game->onLeftDown();
}

void Game::onLeftUp()
{
    UserInterface::Widget* pressed = pressedButton;
    // Cleared before any branch, so one press can click a button at most once.
    pressedButton = nullptr;
    if (pressed && pressed == closeButton && mouseOn(closeButton)) {
        closeRequested = 1;
        return;
    }
    // If the interface layer has already delivered this click, the button is fading out and the
    // test fails. The release then goes on to the game.
    if (pressed && pressed == startButton && isShown(startButton) && mouseOn(startButton)) {
        startButton->onRelease();
        return;
    }
    // A release arrives here even when its press began on a button or the rules window, so a game
    // can get onLeftUp without an onLeftDown before it.
    if (game)
        game->onLeftUp();
}

void Game::onLightChanged()
{
    if (game)
        game->onLightChanged();
}

bool Game::getCameraMatrix(matrix3d& out)
{
    // Kept between calls: the game is handed the matrix of the previous call, and whatever it
    // leaves unset keeps its last value.
    static matrix3d matrix;
    if (!game)
        return false;
    game->getCameraMatrix(matrix);
    out = matrix;
    return true;
}

bool Game::isGameBall(Decoration* object)
{
    return game && game->isGameBall(object);
}

void Game::updateTexts()
{
    if (!game)
        return;
    if (closeButton && startButton && host) {
        closeButton->caption.setText(host->text(L"Exit").getText());
        startButton->caption.setText(host->text(L"StartGame").getText());
    }
    if (infoWindow) {
        infoWindow->setTitle(game->getTitle());
        infoWindow->setText(game->getInfo());
    }
    // Comes last, so the game can rely on the shared texts being set already.
    game->updateTexts();
}

void Game::resetRecords(HKEY key)
{
    static const wchar_t* const records[] = {L"GameBasketballRecord", L"GameDazeZodaRecord"};
    const uint8_t zero[4] = {};
    for (const wchar_t* name : records)
        WinShell::setRegistryValue(key, name, zero, sizeof zero, REG_BINARY);
    // A running game holds its own idea of the record and has to read the zeros just written.
    if (game)
        game->refreshRecord();
}

void Game::onStartClicked()
{
    // Once per showing of the button (the layer's click and the window's may both come).
    if (!game || (startButton && !isShown(startButton)))
        return;
    // The rules window goes before the round begins; the start button fades itself out in its own
    // handler.
    if (infoWindow)
        infoWindow->fadeOut();
    game->start();
}

void Game::onGameEnd()
{
    if (!game)
        return;
    // The round is over but the game stays: the start button returns and a click on it begins
    // another round with the same object.
    game->end();
    if (startButton)
        startButton->fadeIn();
}

Decoration* Game::findBall(int variant, int& created)
{
    created = 0;
    for (Decoration* object : Decoration::list)
        if (object->isBall() && object->getVariant() == variant)
            return object;
    // The host's scene comes first, the desk objects' own scene is the fallback. With neither
    // there is no ball, so callers must expect null with created at 0.
    EntityManager* scene = host && host->scene() ? host->scene() : DeskHost::scene;
    if (!scene)
        return nullptr;
    TakenInPoint::instance().restartStack();
    Ball* ball = new Ball(scene, 2, variant, String());
    // Saved at once, so the new ball has its record before the game uses it.
    Decoration::save(*ball);
    created = 1;
    return ball;
}

void Game::hideArea(Decoration* keep, const bbox3d& area)
{
    OrientedBox box;
    box.setFromBBox(area);
    const vec3d light = lightDirection();
    for (Decoration* object : Decoration::list) {
        // Objects that are hidden already are passed over and so never enter hiddenByGame;
        // restoreArea will leave them hidden.
        if (object == keep || object->hidden || !overlaps(object, box))
            continue;
        hiddenByGame.push_back(object);
        object->hidden = 1;
        setActive(object, false);
        // Runs after the hidden flag is set, so the update finds the object in its new state.
        object->updateShadow(true, light);
    }
    if (const std::vector<QVEntity*>* icons = host ? host->icons() : nullptr)
        for (QVEntity* object : *icons) {
            if (object->hidden || !overlaps(object, box))
                continue;
            hiddenByGame.push_back(object);
            object->hidden = 1;
            setActive(object, false);
            object->updateShadow(true, light);
        }
}

void Game::restoreArea(const bbox3d& area)
{
    OrientedBox box;
    box.setFromBBox(area);
    const vec3d light = lightDirection();
    // The live objects are gathered first and then looked up in hiddenByGame. That list's pointers
    // are compared but not followed, so an entry whose object was deleted meanwhile is not
    // touched.
    std::vector<QVEntity*> objects(Decoration::list.begin(), Decoration::list.end());
    if (const std::vector<QVEntity*>* icons = host ? host->icons() : nullptr)
        objects.insert(objects.end(), icons->begin(), icons->end());
    for (QVEntity* object : objects) {
        if (!object->hidden || !overlaps(object, box) ||
            std::find(hiddenByGame.begin(), hiddenByGame.end(), object) == hiddenByGame.end())
            continue;
        object->hidden = 0;
        setActive(object, true);
        object->updateShadow(true, light);
        if (object->shadow && D3D::Device::device)
            object->shadow->renderImage(true);
    }
    // The whole list is emptied, including objects the area did not meet. Pass the same area as to
    // hideArea, or those objects stay hidden and a later call no longer knows them.
    hiddenByGame.clear();
}
