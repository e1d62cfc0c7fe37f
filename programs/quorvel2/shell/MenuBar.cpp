// The menu bar: construction, labels and layout, the slide state machine and the presses.
#include "shell/MenuBar.h"

#include "base/Control.h"
#include "base/GlobalSettings.h"
#include "base/LanguageManager.h"
#include "shell/MenuButton.h"

#include "dialogs/Dialog.h"

#include "rooms/Room.h"
#include "rooms/RoomCamera.h"

#include "core/Timer.h"
#include "platform/OSVersion.h"
#include "render/SwapChain.h"

#include <mmsystem.h>

namespace {

// Resource ids and names of the bar's artwork.
const int leftCapResource = 219;
const int middleResource = 220;
const int dividerResource = 218;
// Slide rates per time step.
const float openRate = 0.07f;
// With a frame factor of 1, opening from 0 takes 15 steps and closing from 1 takes 17.
const float closeRate = 0.06f;

DWORD systemClock()
{
    return timeGetTime();
}

// Position is in client coordinates, to be compared with the bar's rectangle, and is filled in
// even when the result is false because the cursor is not over the window. It stays untouched only
// when the cursor cannot be read.
bool readSystemCursor(Window* window, intvec2d& position)
{
    POINT point = {0, 0};
    if (!GetCursorPos(&point))
        return false;
    ScreenToClient(window->getHandle(), &point);
    position = intvec2d(point.x, point.y);
    return window->isCursorOver();
}

bool systemCursorShowing()
{
    CURSORINFO info;
    // GetCursorInfo fails unless the structure's size is set first.
    info.cbSize = sizeof(info);
    return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
}

// Popups (the information popup, the quick guide) do not keep the bar closed.
bool dialogOpen()
{
    return dialog && dialog->isAnyOpen(true);
}

bool noSelection(Window*)
{
    return false;
}

// Language keys in button order; setTexts uses the button's index to find its label.
const wchar_t* const buttonKeys[Window::Menu::buttonCount] = {
    L"Room", L"Camera", L"Settings", L"Design", L"Decoration", L"Games", L"Community",
};

} // namespace

// The bar reads clock, cursor, selection and dialogs through this table, so a replaced entry
// changes what update and canShow see. The order must match the members of Probes.
Window::Menu::Probes Window::Menu::probes = {systemClock, readSystemCursor, systemCursorShowing, dialogOpen,
                                             noSelection};

Window::Menu::Menu(D3D::Device::SwapChain* view, Window* owner, int layerValue)
    : UserInterface::Widget(view, 0.5f, 0.1f), window(owner), leftCap(new Piece), middle(new Piece),
      divider(new Piece), panel(new Piece), font(nullptr), state(stateClosed), size(0.0f, 0.0f), progress(0.0f),
      lastShown(0), rect{0, 0, 0, 0}, keepOpen(0)
{
    // The glyphs are white on a black raster; the labels take their colour at drawing.
    font = UserInterface::UIFont::getShared().create(String(L"Arial"), 11, 700, 0, -1.0f, vec2d(0.0f, 0.0f), 1.0f,
                                                     Color());
    leftCap->load(L"Menubar01", L"png", leftCapResource);
    middle->load(L"Menubar02", L"png", middleResource);
    divider->load(L"Menubar03", L"png", dividerResource);
    Color panelColour;
    panelColour.setARGB(45, 60, 60, 60);
    panel->setColour(panelColour);
    for (int i = 0; i < buttonCount; ++i)
        buttons[i] = new MenuButton(this, 1, font, layerValue + 1, nullptr, i);
    colour.a = 45;
    insertAt(layerValue);
    // Has to follow the loading of the artwork and the creation of the buttons, because the layout
    // adds up their widths.
    setTexts(false);
    if (window && window->getHandle()) {
        const bool balloon = OSVersion::instance().isVistaOrLater();
        // The conditional operator binds weaker than the bitwise or, so systems before Vista get
        // both TTS_NOANIMATE and TTS_NOFADE.
        tooltip.create(balloon ? TTS_BALLOON : TTS_NOANIMATE | TTS_NOFADE, window->getHandle(), balloon, false);
    }
}

Window::Menu::~Menu()
{
    // The buttons go first, as they were built with the font and this bar; only then is the font
    // given back.
    for (int i = 0; i < buttonCount; ++i)
        delete buttons[i];
    UserInterface::UIFont::getShared().release(font);
    if (userInterface)
        userInterface->removeWidget(this);
    tooltip.destroy();
    delete panel;
    delete divider;
    delete middle;
    delete leftCap;
}

UserInterface::Widget::Rect Window::Menu::getRect()
{
    return rect;
}

intvec2d Window::Menu::getSize()
{
    return intvec2d(int(size.x), int(size.y));
}

bool Window::Menu::isMouseThrough()
{
    return !isCursorOver();
}

bool Window::Menu::isAtBottom() const
{
    return globalSettings && globalSettings->menuBarPosition == 1;
}

// Places the labels from left to right and sums up the bar's width, counting the left cap's width
// a second time for the right end. With a cap of 20, a divider of 4 and seven labels of 60, the
// width is 20 + 6 * 74 + 90 = 554.
void Window::Menu::setTexts(bool show)
{
    float x = leftCap->width + 5.0f;
    const float y = isAtBottom() ? 8.0f : 30.0f;
    size = vec2d(leftCap->width, leftCap->height - 10.0f);
    Color white;
    white.setARGB(255, 255, 255, 255);
    for (int i = 0; i < buttonCount; ++i) {
        Button* button = buttons[i];
        button->setText(LanguageManager::getText(buttonKeys[i]).getText(), intvec2d(int(x), int(y)), white, show,
                        this);
        if (i < buttonCount - 1) {
            x += button->width + 10.0f + divider->width;
            size.x += button->width + 10.0f + divider->width;
        } else {
            size.x += button->width + 10.0f + leftCap->width;
        }
    }
    relayout();
}

void Window::Menu::setEnabled(bool on)
{
    visible = on ? 1 : 0;
    for (int i = 0; i < buttonCount; ++i)
        buttons[i]->setEnabled(on);
}

void Window::Menu::setVisible(bool on)
{
    visible = on ? 1 : 0;
    for (int i = 0; i < buttonCount; ++i) {
        // The qualified call runs Button's own version even where MenuButton overrides it, so the
        // icon's visibility is set separately below.
        buttons[i]->Button::setEnabled(on);
        if (UserInterface::Panel* icon = buttons[i]->getIcon())
            icon->visible = on ? 1 : 0;
    }
}

void Window::Menu::relayout()
{
    const int backBufferWidth = swapChain ? int(swapChain->presentParameters().BackBufferWidth) : 0;
    // Centres the bar: 554 wide on a back buffer of 1920 gives left 960 - 277 = 683 and right
    // 1237.
    rect.left = (backBufferWidth >> 1) - int(size.x * 0.5f);
    rect.top = 0;
    rect.right = rect.left + int(size.x);
    rect.bottom = rect.top + int(size.y);
}

void Window::Menu::open(bool keep)
{
    // Stamped even when the bar is already open. Update calls this on each frame with the cursor
    // over the bar, so the grace period counts from the last such frame. Its call with false also
    // ends an earlier keep.
    lastShown = probes.now();
    keepOpen = keep ? 1 : 0;
    if (state != stateClosed && state != stateClosing)
        return;
    // Progress is left alone, so a bar caught while closing slides back from where it is.
    state = stateOpening;
    if (window)
        window->hideObjectTooltip(nullptr);
}

void Window::Menu::close(bool block)
{
    // Only a fully open bar starts to close; one that is still opening finishes first.
    if (state == stateOpen)
        state = stateClosing;
    if (block)
        lastShown = DWORD(-1);
}

intvec2d Window::Menu::cursorPosition(bool* overWindow)
{
    intvec2d position(0, 0);
    const bool over = window && probes.readCursor(window, position);
    if (overWindow)
        *overWindow = over;
    return position;
}

bool Window::Menu::isCursorOver()
{
    const intvec2d cursor = cursorPosition();
    if (cursor.x >= rect.left && cursor.x <= rect.right && cursor.y >= rect.top && cursor.y <= rect.bottom)
        return true;
    // An open submenu counts as part of the bar, so moving the cursor into it does not start the
    // closing.
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i]->getSubMenu().isCursorOver())
            return true;
    return false;
}

bool Window::Menu::canShow()
{
    bool overWindow = false;
    cursorPosition(&overWindow);
    // This test must stay first: overWindow is true only with a non-null window, and the lines
    // below use the window unchecked.
    if (!overWindow || !probes.cursorShowing() || isBlocked())
        return false;
    if (probes.selectionActive(window) || window->isSwitching() || probes.blockingDialogOpen())
        return false;
    Room* room = window->getRoom();
    return !(room && room->getCamera() && room->getCamera()->getMode() == 3);
}

void Window::Menu::update()
{
    // A kept bar may react to the cursor even while canShow refuses.
    const bool allowed = canShow() || keepOpen;
    const bool over = allowed && isCursorOver();
    if (over) {
        open(false);
        if (control)
            control->setCursor(1);
    } else {
        close(false);
    }
    if (state == stateOpening) {
        stepOpening(state, progress);
    } else if (state == stateClosing && clockDifference(probes.now(), lastShown) > graceMilliseconds) {
        closeSubMenus(nullptr);
        // A kept bar closes its submenus after the grace period but does not slide away: it rests
        // in the closing state at full progress until the cursor reaches it or the keep ends.
        if (!keepOpen) {
            progress -= closeRate * Timer::frameFactor.load();
            if (progress <= 0.0f) {
                lastShown = 0;
                progress = 0.0f;
                state = stateClosed;
            }
        }
    }
    for (int i = 0; i < buttonCount; ++i)
        buttons[i]->step();
}

// The parameters hide the members of the same names; update passes those members in. From 0.95 a
// step of 0.07 gives 1.02, which is cut to 1 and makes the state open.
void Window::Menu::stepOpening(int& state, float& progress)
{
    if (state != stateOpening)
        return;
    progress += openRate * Timer::frameFactor.load();
    if (progress >= 1.0f) {
        progress = 1.0f;
        state = stateOpen;
    }
}

// Null closes every submenu; passing a button spares its own.
void Window::Menu::closeSubMenus(MenuButton* except)
{
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i] != except)
            buttons[i]->getSubMenu().close();
}

bool Window::Menu::onLeftButtonDown()
{
    if (!isOpen())
        return false;
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i]->onLeftButtonDown())
            break;
    // An open bar reports the press as handled even when no button took it.
    return true;
}

bool Window::Menu::onContextMenu()
{
    if (!isOpen())
        return false;
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i]->onContextMenu())
            break;
    return true;
}

void Window::Menu::onLeftButtonUp()
{
    if (state == stateClosing)
        close(true);
}
