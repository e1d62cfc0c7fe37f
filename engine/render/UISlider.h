// Two widgets of the interface layer: a stepped slider drawn from flat lines and triangles with
// an arrow at each end, and an info tip that shows a framed text beside the mouse pointer.
#pragma once

#include "render/TextWidget.h"
#include "render/UserInterfaceWidget.h"

#include <windows.h>

class UserInterface::UISlider : public UserInterface::Widget
{
public:
    struct Vertex
    {
        float x, y, z, rhw;
    };
    enum PartState { partNormal = 0, partPressed = 2, partHover = 3 };

    // The milliseconds clock of the arrow repeat (timeGetTime; tests put in their own).
    static DWORD (*clock)();

    // Hidden at alpha 0 at (x, y), inserted at layer. Vertical when width <= height. Each step
    // takes about 10 pixels from the thumb (less as it nears 10); no steps, or a track of 10
    // pixels or less, leave the thumb the whole track.
    UISlider(D3D::Device::SwapChain* swapChain, int x, int y, int width, int height, int layer, int minimum,
             int maximum, int steps, const Color& trackOutline, const Color& trackFill, const Color& thumbOutline,
             const Color& thumbFill, const Color& arrowOutline, const Color& arrowFill, const Color& hoverTint,
             const Color& pressedTint, float targetAlpha, float fadeSpeed);

    Rect getRect() override;
    intvec2d getSize() override { return size; }
    bool wantsRender() override { return false; }
    bool isMouseThrough() override;
    bool onLeftDown() override;
    void onLeftHeld() override;
    void onLeftUp() override;
    int onHover(int taken) override;
    void update() override {}
    void draw() override;

    virtual void onGrab() {}
    virtual void onMove() {}
    virtual void onRelease() {}
    // Lays out, then fades in.
    virtual void open();

    void setPosition(int x, int y);
    // Clamps step to 0..steps and moves the thumb there.
    void setValue(int step);
    // The step nearest to (v - minimum) / (maximum - minimum) x steps (halves down); step 0
    // for an empty range.
    void setFromRange(float v);
    void layout();

    bool isOnTrack(const intvec2d& p) const;
    bool isOnThumb(const intvec2d& p) const;
    // arrow 0 or 1.
    bool isOnArrow(int arrow, const intvec2d& p) const;

    Widget* parent;
    intvec2d savedPosition;
    int pressed;
    int arrow1Pressed;
    int arrow2Pressed;
    int repeating;
    intvec2d size;
    int grabOffset;
    int minimum;
    int maximum;
    int steps;
    int value;
    int thumbOffset;
    int travel;
    int trackLength;
    int thumbLength;
    DWORD lastStepTime;
    int vertical;
    Color trackOutline, trackFill, thumbOutline, thumbFill, arrowOutline, arrowFill, hoverTint, pressedTint;
    int thumbState;
    int arrow1State;
    int arrow2State;
    Vertex outlines[10];
    Vertex arrows[8];
    Vertex fills[8];

private:
    // One step towards the first (-1) or second (+1) arrow, clamped; nothing without steps.
    void stepBy(int direction);
    void valueFromThumb();
    int pointerCoordinate() const;
};

class UserInterface::UIInfoTip : public UserInterface::Text
{
public:
    struct Vertex
    {
        float x, y, z, rhw;
    };

    // A black text on layer + 1 (wrapWidth -1: none) over a framed box.
    UIInfoTip(D3D::Device::SwapChain* swapChain, int layer, UIFont::Face* font, int wrapWidth,
              const Color& frameColour, const Color& fillColour, float targetAlpha, float fadeSpeed);

    void setText(const String& text);
    // Fades in, then lays the text out.
    virtual void popUp();
    // Puts the text right of the pointer with its bottom at the pointer, then lays it out.
    void update() override;
    // The box behind the glyphs.
    void onPlaced() override;
    // The box: 1 pixel left of and above the text, 2 right of it and 1 below.
    Rect boxRect() const;

    Color frameColour;
    Color fillColour;
    Vertex frame[5];
    Vertex background[4];
};
