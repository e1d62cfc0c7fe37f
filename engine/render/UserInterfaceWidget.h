// The base of everything drawn in a render view's 2D layer: place, colour, visibility, drawing
// layer and a time-based alpha fade, and the twenty operations through which the layer draws it
// and hands it the mouse.
#pragma once

#include "core/Color.h"
#include "core/Vector.h"
#include "render/UserInterface.h"

class UserInterface::WindowPaint
{
public:
    WindowPaint() : depth(0.0f) {}

    intvec2d position;
    // z of the widget's screen vertices.
    float depth;
};

class UserInterface::Widget : public UserInterface::WindowPaint
{
public:
    struct Rect
    {
        int left, top, right, bottom;
    };
    enum FadeState { fadeNone = 0, fadeInState = 1, fadeOutState = 2 };

    // Hidden, white at alpha 255, no fade. Not yet in the list: the derived constructor inserts
    // it at its layer. targetAlpha above 1 is taken as 1.
    Widget(D3D::Device::SwapChain* swapChain, float targetAlpha, float fadeSpeed);
    // Unlinks the widget from its list when it is still in one.
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual Rect getRect() = 0;
    virtual intvec2d getSize() = 0;
    virtual void show();
    virtual void hide();
    // Asked by UserInterface::render when it draws only the wanted widgets.
    virtual bool wantsRender();
    // Starts raising the opacity from the current alpha byte to targetAlpha, and shows.
    virtual void fadeIn();
    // Starts lowering the opacity to 0; the widget hides when it gets there.
    virtual void fadeOut();
    // True when the mouse at the layer's position does not touch the widget.
    virtual bool isMouseThrough();
    // True when the widget takes the press; the widgets below then get nothing.
    virtual bool onLeftDown();
    virtual void onLeftHeld();
    virtual void onLeftUp();
    // Hover chain: returns the handled value passed on to the next widget below.
    virtual int onHover(int handled);
    virtual void onIdle(int milliseconds);
    virtual bool onRightDown();
    virtual void onRightHeld();
    virtual void onRightUp();
    virtual int onRightHover(int value);
    virtual void update();
    // The base draw is the fade step.
    virtual void draw();

    // Moves the widget to another drawing layer; nothing when unchanged.
    void setLayer(int newLayer);
    int getLayer() const { return layer; }
    bool isVisible() const { return visible != 0; }
    UserInterface* getUserInterface() const { return userInterface; }
    int getAlpha() const { return colour.a; }

    Color colour;
    vec2d anchor;
    int visible;
    int showMarker;
    D3D::Device::SwapChain* swapChain;
    UserInterface* userInterface;
    WidgetNode* listNode;
    int layer;
    float targetAlpha;
    float fadeSpeed;
    float fadeAlpha;
    int fadeState;

protected:
    // One frame of the fade by the frame timer's time step.
    void fadeStep();
    // Inserts the widget into its layer's list at the given layer (derived constructors).
    void insertAt(int newLayer);
};
