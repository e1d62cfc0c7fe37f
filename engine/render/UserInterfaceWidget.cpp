// The widget base: fade, visibility and layer changes.
#include "render/UserInterfaceWidget.h"

#include "core/Timer.h"
#include "render/SwapChain.h"

// Holds the state shared by all widgets: a visibility flag, a layer and an alpha fade, with mouse
// handlers that by default take nothing. fadeIn and fadeOut only record a direction and a starting
// alpha; fadeStep, run from draw, does the moving, so a widget that is not drawn does not fade.
// The constructor does not link the widget: a derived constructor calls insertAt, and the
// destructor unlinks it.
UserInterface::Widget::Widget(D3D::Device::SwapChain* swapChainArgument, float targetAlphaArgument,
                              float fadeSpeedArgument)
    : visible(0), showMarker(0), swapChain(swapChainArgument),
      userInterface(swapChainArgument ? swapChainArgument->userInterface : nullptr), listNode(nullptr), layer(0),
      targetAlpha(targetAlphaArgument > 1.0f ? 1.0f : targetAlphaArgument), fadeSpeed(fadeSpeedArgument),
      fadeAlpha(0.0f), fadeState(fadeNone)
{
    colour.setARGB(255, 255, 255, 255);
}

UserInterface::Widget::~Widget()
{
    // The pointer was taken from the swap chain at construction, so the user interface must
    // outlive its widgets.
    if (userInterface)
        userInterface->removeWidget(this);
}

void UserInterface::Widget::insertAt(int newLayer)
{
    layer = newLayer;
    if (userInterface)
        userInterface->insertWidget(this);
}

void UserInterface::Widget::setLayer(int newLayer)
{
    if (newLayer == layer)
        return;
    // Unlinked while layer still holds the old value, and before insertAt links it again.
    if (userInterface)
        userInterface->removeWidget(this);
    insertAt(newLayer);
}

void UserInterface::Widget::show()
{
    visible = 1;
}

void UserInterface::Widget::hide()
{
    visible = 0;
}

bool UserInterface::Widget::wantsRender()
{
    return false;
}

void UserInterface::Widget::fadeIn()
{
    fadeState = fadeInState;
    // Starting from the alpha on show lets a fade reverse midway without a jump.
    fadeAlpha = static_cast<float>(colour.a) / 255.0f;
    show();
}

void UserInterface::Widget::fadeOut()
{
    fadeState = fadeOutState;
    fadeAlpha = static_cast<float>(colour.a) / 255.0f;
}

bool UserInterface::Widget::isMouseThrough()
{
    return true;
}

bool UserInterface::Widget::onLeftDown()
{
    return false;
}

void UserInterface::Widget::onLeftHeld() {}

void UserInterface::Widget::onLeftUp() {}

int UserInterface::Widget::onHover(int handled)
{
    return handled;
}

void UserInterface::Widget::onIdle(int) {}

bool UserInterface::Widget::onRightDown()
{
    return false;
}

void UserInterface::Widget::onRightHeld() {}

void UserInterface::Widget::onRightUp() {}

int UserInterface::Widget::onRightHover(int value)
{
    return value;
}

void UserInterface::Widget::update() {}

void UserInterface::Widget::draw()
{
    fadeStep();
}

void UserInterface::Widget::fadeStep()
{
    const float dt = Timer::frameSeconds.load(std::memory_order_relaxed);
    if (fadeState == fadeInState) {
        fadeAlpha += fadeSpeed * dt;
        if (fadeAlpha >= targetAlpha) {
            fadeAlpha = targetAlpha;
            fadeState = fadeNone;
        }
    } else if (fadeState == fadeOutState) {
        fadeAlpha -= fadeSpeed * dt;
        if (fadeAlpha <= 0.0f) {
            fadeAlpha = 0.0f;
            fadeState = fadeNone;
            // A virtual call, so a derived hide runs when the fade ends.
            hide();
        }
    } else {
        // Without a fade the alpha byte stays as it is, so a value set directly into colour.a
        // lasts.
        return;
    }
    // Also reached on the final step, so the end value is stored; 0.5 truncates to 127.
    colour.a = static_cast<uint8_t>(static_cast<int>(fadeAlpha * 255.0f));
    if (userInterface)
        userInterface->changed = 1;
}
