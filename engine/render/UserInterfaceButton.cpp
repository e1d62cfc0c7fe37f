// Push button: faces, caption placement and the mouse state machine.
#include "render/UserInterfaceButton.h"

#include "core/Image.h"
#include "core/String.h"
#include "core/WindowPainting.h"
#include "render/RenderLock.h"

// Runs a push button from the mouse handlers that the interface layer calls, and draws its face
// and caption. The handlers move state between normal, hover, pressed inside and pressed outside,
// swap the face to match and call the on... hooks. A press is accepted only after onHover has
// found the pointer on the button. The caption is a widget of its own one layer higher, and draw
// passes it the button's position, parent and visibility. createStyle paints the three faces that
// a Style holds and textureFromPaint turns each into a texture.
TRACE_FILE(L"render/UserInterfaceButton.cpp");

void UserInterface::Button::Style::release()
{
    normal.release();
    pressed.release();
    hover.release();
}

void UserInterface::Button::Style::clear()
{
    size = intvec2d(0, 0);
    textOffset = intvec2d(0, 0);
    release();
}

bool UserInterface::Button::Style::isComplete() const
{
    // One missing face is enough to make a style incomplete; createStyle then paints all three.
    return size.x != 0 && size.y != 0 && !normal.isEmpty() && !pressed.isEmpty() && !hover.isEmpty();
}

UserInterface::Button::Button(D3D::Device::SwapChain* swapChainArgument, int layerArgument, Style* styleArgument,
                              const String& captionText, UIFont::Face* font, int hAlignArgument, int vAlignArgument,
                              float targetAlphaArgument, float fadeSpeedArgument)
    : Panel(swapChainArgument, nullptr, layerArgument, targetAlphaArgument, fadeSpeedArgument), locked(0),
      style(styleArgument), caption(swapChainArgument, font, layerArgument + 1, 0, 0, 0.5f, 0.1f),
      hAlign(hAlignArgument), vAlign(vAlignArgument), state(stateNormal)
{
    caption.setText(captionText.getText());
    caption.calc();
    // With an incomplete style no face is set here; the first state change sets one.
    if (style && style->isComplete())
        showFace(style->normal);
}

UserInterface::Button::~Button() {}

intvec2d UserInterface::Button::getSize()
{
    return style ? style->size : intvec2d(0, 0);
}

void UserInterface::Button::show()
{
    caption.show();
    Panel::show();
}

void UserInterface::Button::hide()
{
    caption.hide();
    Panel::hide();
}

void UserInterface::Button::showFace(const StructTexture& texture)
{
    shader->textures[0].assign(texture);
    // The button takes the size of the face shown; a description without width or height keeps the
    // former size.
    const D3DSURFACE_DESC desc = texture.getLevelDesc(0);
    if (desc.Width && desc.Height)
        setSize(static_cast<float>(desc.Width), static_cast<float>(desc.Height));
}

bool UserInterface::Button::isMouseOnButton()
{
    // isOpaqueAt takes the row first, so y comes before x.
    return userInterface && isOpaqueAt(userInterface->mouse.y, userInterface->mouse.x);
}

bool UserInterface::Button::onLeftDown()
{
    // In the normal state the last hover pass did not find the pointer here, so the press is left
    // to the widgets below. Returning true further down keeps it from them.
    if (locked || state == stateNormal)
        return false;
    state = statePressedInside;
    if (style)
        showFace(style->pressed);
    onPress();
    return true;
}

void UserInterface::Button::onLeftHeld()
{
    // Holds are sent to all widgets; only the one that accepted the press may react.
    if (locked || (state != statePressedOutside && state != statePressedInside))
        return;
    const int next = isMouseOnButton() ? statePressedInside : statePressedOutside;
    if (next == state)
        return;
    state = next;
    if (next == statePressedOutside) {
        if (style)
            showFace(style->normal);
        // Dragging off calls onLeave, but dragging back on only restores the pressed face, with no
        // second onPress.
        onLeave();
    } else if (style) {
        showFace(style->pressed);
    }
}

void UserInterface::Button::onLeftUp()
{
    if (locked)
        return;
    // Released outside, the press is dropped without onRelease; onLeftHeld has already shown the
    // normal face and called onLeave.
    if (state == statePressedOutside) {
        state = stateNormal;
    } else if (state == statePressedInside) {
        // The pointer is still on the button, so it returns to hover, and onHoverEnter follows
        // onRelease.
        state = stateHover;
        if (style)
            showFace(style->hover);
        onRelease();
        onHoverEnter();
    }
}

int UserInterface::Button::onHover(int taken)
{
    // A locked button passes taken on unchanged, so it does not block hovering for widgets below.
    if (locked)
        return taken;
    // If a higher widget has taken the pointer, this button goes back to normal even with the
    // pointer over it.
    const int next = (!taken && isMouseOnButton()) ? stateHover : stateNormal;
    if (next != state) {
        state = next;
        if (next == stateNormal) {
            if (style)
                showFace(style->normal);
            onLeave();
        } else {
            if (style)
                showFace(style->hover);
            onHoverEnter();
        }
    }
    return (taken || next == stateHover) ? 1 : 0;
}

void UserInterface::Button::draw()
{
    TRACE_HERE();
    const intvec2d faceSize = getSize();
    const int captionWidth = static_cast<int>(caption.getWidth());
    const int captionHeight = static_cast<int>(caption.getHeight());
    intvec2d at = caption.position;
    switch (hAlign) {
    case alignLeft: at.x = position.x; break;
    // A face 100 wide at x = 20 with a caption 60 wide gives 20 + (40 >> 1) = 40. A wider caption
    // makes the difference negative and sticks out on both sides.
    case alignCentre: at.x = position.x + ((faceSize.x - captionWidth) >> 1); break;
    case alignRight: at.x = position.x + faceSize.x - captionWidth; break;
    default: break;
    }
    switch (vAlign) {
    case alignTop: at.y = position.y; break;
    case alignMiddle: at.y = position.y + ((faceSize.y - captionHeight) >> 1); break;
    case alignBottom: at.y = position.y + faceSize.y - captionHeight; break;
    default: break;
    }
    if (style) {
        at.x += style->textOffset.x;
        at.y += style->textOffset.y;
    }
    // Set before the caption's own turn: render draws lower layers first, so the caption uses this
    // frame's place.
    caption.position = at;
    caption.parent = parent;
    caption.visible = visible;
    beforeDraw();
    Panel::draw();
    afterDraw();
}

bool UserInterface::Button::textureFromPaint(StructTexture& texture, const String& name,
                                             const surface2d<Color>& paint, bool flipRows)
{
    TRACE_HERE();
    if (!paint.columns || paint.width < 1 || paint.height < 1)
        return false;
    surface1d<Color> rows(paint.width, paint.height);
    if (!rows.pixels)
        return false;
    for (int y = 0; y < paint.height; y++) {
        // The paint is stored by columns and the surface is filled by rows. With flipRows and a
        // height of 4, row 0 is read from row 3.
        const int from = flipRows ? paint.height - 1 - y : y;
        for (int x = 0; x < paint.width; x++)
            rows.pixel(x, y) = paint.columns[x][from];
    }
    Image image;
    image.fromColorSurface(true, rows);
    StructTexture made;
    D3D::lockRendering();
    made.createFromImage(name, &image, nullptr, 1, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3D::unlockRendering();
    // Released before the check, so failure frees it too; texture is then left untouched.
    image.release();
    if (made.isEmpty())
        return false;
    texture.assign(made);
    return true;
}

UserInterface::Button::Style* UserInterface::Button::createStyle(const Color& base, Style* style,
                                                                 const intvec2d& size, int radius,
                                                                 const Color& fillNormal, const Color& fillHover,
                                                                 const Color& fillPressed)
{
    TRACE_HERE();
    // A complete style comes back as it is, so several buttons can share one without painting it
    // again.
    if (!style || style->isComplete())
        return style;
    Color outline = WindowPainting::darken(base);
    Color highlight = WindowPainting::brighten(base);
    // Both derived colours get the alpha of base, whatever darken and brighten made of it.
    outline.a = base.a;
    highlight.a = base.a;
    style->size = size;
    style->textOffset = intvec2d(3, 3);
    struct Face
    {
        const wchar_t* name;
        StructTexture* texture;
        int inset, blurRadius, offset;
        Color fill;
    };
    // The numbers are inset, blurRadius and offset, in the order of Face; offset serves for both x
    // and y.
    const Face faces[3] = {
        {L"ButtonNormal", &style->normal, 3, 2, 4, fillNormal},
        {L"ButtonHover", &style->hover, 2, 5, 0, fillHover},
        {L"ButtonPressed", &style->pressed, 2, 2, 3, fillPressed},
    };
    // Held over all three faces, while textureFromPaint takes the same lock inside, so the lock
    // must allow nesting.
    D3D::lockRendering();
    for (const Face& face : faces) {
        Paint painted(1, 1);
        WindowPainting::paintButtonFace(painted, size.x, size.y, radius, face.inset, face.blurRadius, outline,
                                        highlight, face.fill, face.offset, face.offset);
        // The result is not checked: a face that fails stays empty, isComplete stays false and the
        // next createStyle paints again.
        textureFromPaint(*face.texture, String(face.name), painted, true);
    }
    D3D::unlockRendering();
    return style;
}
