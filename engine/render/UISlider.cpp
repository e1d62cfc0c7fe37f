// Stepped slider and info tip.
#include "render/UISlider.h"

#include "core/Scalar.h"
#include "core/String.h"
#include "render/SwapChain.h"

#include <math.h>
#include <mmsystem.h>

// Implements two widgets drawn as flat screen-space shapes. The slider keeps its state in
// thumbOffset, a pixel distance along the track, and value, the step that belongs to it; mouse
// handlers change the offset, layout turns it into vertices, and both draw and the hit tests read
// those vertices. A change to the offset therefore needs a layout call before the next hit test.
// The info tip follows the pointer and draws its box from onPlaced. Shapes are drawn between
// beginFlat and endFlat, which switch the texture stage to a plain colour and back to texture.
TRACE_FILE(L"render/UISlider.cpp");

namespace {

DWORD systemClock()
{
    return timeGetTime();
}

Color alphaScaled(const Color& c, int alpha)
{
    Color out = c;
    out.a = static_cast<uint8_t>(c.a * alpha / 256);
    return out;
}

Color tinted(const Color& c, const Color& tint)
{
    return Color::ColorARGB(c.a * tint.a / 256, c.r * tint.r / 256, c.g * tint.g / 256, c.b * tint.b / 256);
}

// The colour travels in the texture factor, so beginFlat must have selected that factor for colour
// and alpha. The device has to exist; draw and onPlaced test it before they use the flat helpers.
void drawFlat(D3DPRIMITIVETYPE type, UINT count, const void* vertices, const Color& colour)
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    device->DrawPrimitiveUP(type, count, vertices, sizeof(UserInterface::UISlider::Vertex));
}

void beginFlat()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZRHW);
}

void endFlat()
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

} // namespace

DWORD (*UserInterface::UISlider::clock)() = systemClock;

UserInterface::UISlider::UISlider(D3D::Device::SwapChain* swapChainArgument, int x, int y, int width, int height,
                                  int layerArgument, int minimumArgument, int maximumArgument, int stepsArgument,
                                  const Color& trackOutlineArgument, const Color& trackFillArgument,
                                  const Color& thumbOutlineArgument, const Color& thumbFillArgument,
                                  const Color& arrowOutlineArgument, const Color& arrowFillArgument,
                                  const Color& hoverTintArgument, const Color& pressedTintArgument,
                                  float targetAlphaArgument, float fadeSpeedArgument)
    : Widget(swapChainArgument, targetAlphaArgument, fadeSpeedArgument), parent(nullptr), pressed(0),
      arrow1Pressed(0), arrow2Pressed(0), repeating(0), size(width, height), grabOffset(0), minimum(minimumArgument),
      maximum(maximumArgument), steps(stepsArgument), value(0), thumbOffset(0), travel(0), trackLength(0),
      thumbLength(0), lastStepTime(0), vertical(width <= height ? 1 : 0), trackOutline(trackOutlineArgument),
      trackFill(trackFillArgument), thumbOutline(thumbOutlineArgument), thumbFill(thumbFillArgument),
      arrowOutline(arrowOutlineArgument), arrowFill(arrowFillArgument), hoverTint(hoverTintArgument),
      pressedTint(pressedTintArgument), thumbState(0), arrow1State(0), arrow2State(0)
{
    for (Vertex* list : {outlines, arrows, fills}) {
        const int count = list == outlines ? 10 : 8;
        for (int i = 0; i < count; i++)
            list[i] = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    trackLength = (vertical ? height : width) - 2;
    // The thumb starts as long as the track and loses up to 10 pixels per step, less as it gets
    // shorter. A track of 210 with two steps goes 210, 200, 191, which leaves a travel of 19.
    thumbLength = trackLength;
    // The shrink rule divides by trackLength - 10 and only converges above it.
    if (steps > 0 && trackLength > 10)
        for (int i = 0; i < steps; i++)
            thumbLength += static_cast<int>(static_cast<float>(thumbLength - 10) / static_cast<float>(trackLength - 10) *
                                            -10.0f);
    travel = trackLength - thumbLength;
    colour.a = 0;
    position = intvec2d(x, y);
    layout();
    insertAt(layerArgument);
}

// Covers the track without the arrows, and is relative to the parent when there is one, as
// position is.
UserInterface::Widget::Rect UserInterface::UISlider::getRect()
{
    return Rect{position.x, position.y, position.x + size.x, position.y + size.y};
}

void UserInterface::UISlider::setPosition(int x, int y)
{
    position = intvec2d(x, y);
    layout();
}

void UserInterface::UISlider::setValue(int step)
{
    value = step < 0 ? 0 : (step > steps ? steps : step);
    if (value < 0)
        value = 0;
    thumbOffset = steps > 0 ? static_cast<int>(static_cast<float>(travel) / steps * value) : 0;
    layout();
}

void UserInterface::UISlider::setFromRange(float v)
{
    if (maximum == minimum || steps <= 0) {
        setValue(0);
        return;
    }
    // With a range of 10 to 50 and 8 steps, 20 gives 10 / 40 * 8 = 2. Values outside the range are
    // clamped by setValue.
    setValue(Scalar::round((v - minimum) / static_cast<float>(maximum - minimum) * steps));
}

void UserInterface::UISlider::open()
{
    layout();
    fadeIn();
}

// Computes all vertices from position, size and thumbOffset in screen coordinates. With a parent,
// position is shifted by the parent's corner for the duration and put back at the end; without
// that, each call would add the parent's origin once more.
void UserInterface::UISlider::layout()
{
    if (parent) {
        savedPosition = position;
        const Rect r = parent->getRect();
        position.x += r.left;
        position.y += r.top;
    }
    const float x = static_cast<float>(position.x), y = static_cast<float>(position.y);
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const float offset = static_cast<float>(thumbOffset), length = static_cast<float>(thumbLength);
    float left, top, right, bottom;
    if (vertical) {
        left = x + 1;
        top = y + offset + 1;
        right = x + w;
        bottom = y + offset + length + 1;
    } else {
        left = x + offset + 1;
        top = y + 1;
        right = x + offset + length + 1;
        bottom = y + h - 1;
    }
    const float s = static_cast<float>((vertical ? size.x : size.y) >> 1), g = 0.4f * s;
    float tri[6][2];
    // Both arrows list their corners clockwise on screen, tip first. isOnArrow depends on that
    // direction.
    if (vertical) {
        const float t[6][2] = {{x + s, y - w - g}, {x + w, y - g}, {x, y - g},
                               {x + s, y + h + w + g}, {x, y + h + g}, {x + w, y + h + g}};
        memcpy(tri, t, sizeof(tri));
    } else {
        const float t[6][2] = {{x - h - g, y + s}, {x - g, y}, {x - g, y + h},
                               {x + w + h + g, y + s}, {x + w + g, y + h}, {x + w + g, y}};
        memcpy(tri, t, sizeof(tri));
    }
    for (int a = 0; a < 2; a++) {
        for (int i = 0; i < 3; i++)
            arrows[a * 4 + i] = {tri[a * 3 + i][0], tri[a * 3 + i][1], 0.0f, 1.0f};
        // The repeated first corner closes the outline strip and gives isOnArrow the end of its
        // third edge.
        arrows[a * 4 + 3] = arrows[a * 4];
    }
    const float outline[10][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y},
                                  {left, top}, {right - 0.5f, top}, {right - 0.5f, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < 10; i++)
        outlines[i] = {outline[i][0], outline[i][1], 0.0f, 1.0f};
    // Two quads in strip order, right edge first: track at 0, thumb at 4. inQuad takes the left
    // side from corner 2, the right from 0, the top from 0 and the bottom from 1, so the order
    // cannot change alone.
    const float fill[8][2] = {{x + w - 0.5f, y + 1}, {x + w - 0.5f, y + h - 0.5f}, {x + 1, y + 1}, {x + 1, y + h - 0.5f},
                              {right - 1, top + 1}, {right - 1, bottom - 0.5f}, {left + 1, top + 1},
                              {left + 1, bottom - 0.5f}};
    for (int i = 0; i < 8; i++)
        fills[i] = {fill[i][0], fill[i][1], 0.0f, 1.0f};
    if (parent)
        position = savedPosition;
}

namespace {

bool inQuad(const UserInterface::UISlider::Vertex* quad, const intvec2d& p)
{
    const int x0 = static_cast<int>(quad[2].x), x1 = static_cast<int>(quad[0].x);
    const int y0 = static_cast<int>(quad[0].y), y1 = static_cast<int>(quad[1].y);
    return p.x >= std::min(x0, x1) && p.x <= std::max(x0, x1) && p.y >= std::min(y0, y1) && p.y <= std::max(y0, y1);
}

} // namespace

bool UserInterface::UISlider::isOnTrack(const intvec2d& p) const
{
    return inQuad(fills, p);
}

bool UserInterface::UISlider::isOnThumb(const intvec2d& p) const
{
    return inQuad(fills + 4, p);
}

// Tests the point against the three edges in turn: a positive cross product puts it outside, while
// zero, on the edge, counts as inside.
bool UserInterface::UISlider::isOnArrow(int arrow, const intvec2d& p) const
{
    const Vertex* t = arrows + arrow * 4;
    for (int i = 0; i < 3; i++) {
        const Vertex& a = t[i];
        const Vertex& b = t[i + 1];
        if ((b.y - a.y) * (p.x - a.x) - (b.x - a.x) * (p.y - a.y) > 0.0f)
            return false;
    }
    return true;
}

int UserInterface::UISlider::pointerCoordinate() const
{
    return vertical ? userInterface->mouse.y : userInterface->mouse.x;
}

void UserInterface::UISlider::stepBy(int direction)
{
    if (steps <= 0 || travel <= 0)
        return;
    // Rounding up makes steps moves enough to cover the whole travel: 19 in two steps goes to 10,
    // then 20, clamped to 19.
    thumbOffset += direction * static_cast<int>(ceilf(static_cast<float>(travel) / steps));
    thumbOffset = thumbOffset < 0 ? 0 : (thumbOffset > travel ? travel : thumbOffset);
}

void UserInterface::UISlider::valueFromThumb()
{
    value = travel > 0 ? Scalar::round(static_cast<float>(thumbOffset) / travel * steps) : 0;
}

// Takes a press on the thumb or an arrow; the bare track returns false. An arrow steps at once,
// and the stored time starts the wait for repeating.
bool UserInterface::UISlider::onLeftDown()
{
    if (!userInterface)
        return false;
    const intvec2d& m = userInterface->mouse;
    if (isOnThumb(m)) {
        // Remembering the distance keeps the thumb from jumping to the pointer: pointer 130 and
        // offset 20 store 110, and a move to 137 gives offset 27.
        grabOffset = pointerCoordinate() - thumbOffset;
        thumbState = partPressed;
    } else if (isOnArrow(0, m) || isOnArrow(1, m)) {
        const bool first = isOnArrow(0, m);
        stepBy(first ? -1 : 1);
        (first ? arrow1State : arrow2State) = partPressed;
        (first ? arrow1Pressed : arrow2Pressed) = 1;
        lastStepTime = clock();
        layout();
        valueFromThumb();
    } else {
        return false;
    }
    pressed = 1;
    onGrab();
    return true;
}

void UserInterface::UISlider::onLeftHeld()
{
    if (!pressed || !userInterface)
        return;
    if (!arrow1Pressed && !arrow2Pressed) {
        const int offset = pointerCoordinate() - grabOffset;
        thumbOffset = offset < 0 ? 0 : (offset > travel ? travel : offset);
        layout();
        onMove();
    } else {
        const DWORD now = clock();
        // Unsigned subtraction stays right when the millisecond counter wraps.
        const int waited = static_cast<int>(now - lastStepTime);
        // The first repeat comes after more than 400 ms, later ones after more than 50 ms.
        if (waited > (repeating ? 50 : 400)) {
            stepBy(arrow1Pressed ? -1 : 1);
            lastStepTime = now;
            repeating = 1;
            layout();
            userInterface->changed = 1;
            onMove();
        }
    }
    valueFromThumb();
}

void UserInterface::UISlider::onLeftUp()
{
    if (!pressed)
        return;
    thumbState = arrow1State = arrow2State = partNormal;
    pressed = arrow1Pressed = arrow2Pressed = repeating = 0;
    // A drag can end between steps; the thumb snaps to the place of the rounded value, such as
    // from 12 to 9 with travel 19 and two steps.
    thumbOffset = steps > 0 ? static_cast<int>(static_cast<float>(travel) / steps * value) : 0;
    layout();
    onRelease();
}

// Rebuilds the part states on each call, so a highlight goes out once the pointer leaves the part
// or taken is set. The result passes the claim on.
int UserInterface::UISlider::onHover(int taken)
{
    if (!userInterface)
        return taken;
    const intvec2d& m = userInterface->mouse;
    thumbState = (!taken && isOnThumb(m)) ? partHover : partNormal;
    arrow1State = (!taken && isOnArrow(0, m)) ? partHover : partNormal;
    arrow2State = (!taken && isOnArrow(1, m)) ? partHover : partNormal;
    const bool hovered = thumbState == partHover || arrow1State == partHover || arrow2State == partHover;
    return (taken || hovered) ? 1 : 0;
}

// Tests the shapes instead of getRect because the arrows lie outside it; the gaps between arrows
// and track let the mouse through.
bool UserInterface::UISlider::isMouseThrough()
{
    if (!userInterface)
        return true;
    const intvec2d& m = userInterface->mouse;
    return !(isOnTrack(m) || isOnThumb(m) || isOnArrow(0, m) || isOnArrow(1, m));
}

void UserInterface::UISlider::draw()
{
    TRACE_HERE();
    fadeStep();
    // A parent overrides the slider's own fade, so both appear and vanish together.
    if (parent) {
        colour.a = parent->colour.a;
        visible = parent->visible;
    }
    // Done on each draw so the slider follows a parent that has moved, and ahead of the device
    // test so the hit tests stay current without a device.
    layout();
    if (!D3D::Device::device)
        return;
    const int a = colour.a;
    auto partColour = [&](const Color& c, int state) {
        const Color scaled = alphaScaled(c, a);
        if (state == partHover)
            return tinted(scaled, hoverTint);
        if (state == partPressed)
            return tinted(scaled, pressedTint);
        return scaled;
    };
    beginFlat();
    drawFlat(D3DPT_LINESTRIP, 4, outlines, alphaScaled(trackOutline, a));
    drawFlat(D3DPT_LINESTRIP, 4, outlines + 5, partColour(thumbOutline, thumbState));
    drawFlat(D3DPT_TRIANGLESTRIP, 2, fills, alphaScaled(trackFill, a));
    drawFlat(D3DPT_TRIANGLESTRIP, 2, fills + 4, partColour(thumbFill, thumbState));
    drawFlat(D3DPT_TRIANGLELIST, 1, arrows, partColour(arrowFill, arrow1State));
    drawFlat(D3DPT_TRIANGLELIST, 1, arrows + 4, partColour(arrowFill, arrow2State));
    drawFlat(D3DPT_LINESTRIP, 3, arrows, partColour(arrowOutline, arrow1State));
    drawFlat(D3DPT_LINESTRIP, 3, arrows + 4, partColour(arrowOutline, arrow2State));
    endFlat();
}

UserInterface::UIInfoTip::UIInfoTip(D3D::Device::SwapChain* swapChainArgument, int layerArgument, UIFont::Face* font,
                                    int wrapWidthArgument, const Color& frameColourArgument,
                                    const Color& fillColourArgument, float targetAlphaArgument, float fadeSpeedArgument)
    : Text(swapChainArgument, font, layerArgument + 1, wrapWidthArgument, 0, targetAlphaArgument, fadeSpeedArgument),
      frameColour(frameColourArgument), fillColour(fillColourArgument)
{
    colour = Color::ColorARGB(255, 0, 0, 0);
    for (Vertex& v : frame)
        v = {0.0f, 0.0f, 0.0f, 1.0f};
    for (Vertex& v : background)
        v = {0.0f, 0.0f, 0.0f, 1.0f};
}

void UserInterface::UIInfoTip::setText(const String& text)
{
    Text::setText(text.getText());
}

void UserInterface::UIInfoTip::popUp()
{
    fadeIn();
    calc();
}

// Puts the tip 2 pixels right of the pointer and its top one text height above it, so the text
// ends about where the pointer is.
void UserInterface::UIInfoTip::update()
{
    if (userInterface)
        position = intvec2d(userInterface->mouse.x + 2, static_cast<int>(userInterface->mouse.y - getHeight()));
    calc();
}

// Widens the text area by 1 on the left, top and bottom and by 2 on the right, after cutting to
// whole pixels: x from 10.6 to 50.6 gives 9 to 52.
UserInterface::Widget::Rect UserInterface::UIInfoTip::boxRect() const
{
    return Rect{static_cast<int>(area.min.x) - 1, static_cast<int>(area.min.y) - 1, static_cast<int>(area.max.x) + 2,
                static_cast<int>(area.max.y) + 1};
}

// Needs area to be set, since the box is built from it. The vertices are refreshed even without a
// device; with one, the background is drawn before the frame so that the frame stays visible.
void UserInterface::UIInfoTip::onPlaced()
{
    const Rect r = boxRect();
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    const float rt = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    const float outline[5][2] = {{l, t}, {rt, t}, {rt, b}, {l, b}, {l, t}};
    for (int i = 0; i < 5; i++)
        frame[i] = {outline[i][0], outline[i][1], 0.0f, 1.0f};
    const float quad[4][2] = {{l, t}, {rt, t}, {l, b}, {rt, b}};
    for (int i = 0; i < 4; i++)
        background[i] = {quad[i][0], quad[i][1], 0.0f, 1.0f};
    if (!D3D::Device::device)
        return;
    // Division by 255 below keeps full alpha exact: 255 * 255 / 255 is 255.
    const int a = colour.a;
    beginFlat();
    drawFlat(D3DPT_TRIANGLESTRIP, 2, background, Color::ColorARGB(fillColour.a * a / 255, fillColour.r, fillColour.g, fillColour.b));
    drawFlat(D3DPT_LINESTRIP, 4, frame, Color::ColorARGB(frameColour.a * a / 255, frameColour.r, frameColour.g, frameColour.b));
    endFlat();
}
