// The camera's control panel: the position pad with its dot, the pan, tilt and zoom sliders,
// the preset and save buttons, the close button and the information tip; their painted faces.
#include "workspace/QVCamera.h"

#include "core/Paint.h"
#include "core/Scalar.h"
#include "core/WindowPainting.h"
#include "platform/Sound2D.h"
#include "render/Device.h"
#include "render/SwapChain.h"

#include <math.h>

namespace {

// Indexed by preset number, so the order must follow setPreset: 0 to 5 are the fixed views, 6 and
// 7 the user's own.
const wchar_t* const presetKeys[QVCamera::presetCount] = {
    L"CamDefault", L"CamAbove", L"CamDownHalfLeft", L"CamDownHalfRight",
    L"CamDownLeft", L"CamDownRight", L"CamUserA", L"CamUserB",
};
const wchar_t* const sliderKeys[3] = {L"CamPan", L"CamTilt", L"CamZ"};
// These two names must equal the ones setPreset and hasUserA or hasUserB read; otherwise a saved
// preset would never be found again.
const wchar_t userValueA[] = L"UserCamDirA";
const wchar_t userValueB[] = L"UserCamDirB";

// A tip shows after the mouse rested this long over its widget.
const int tipDelay = 700;

// The layer fades by the second; the panel's fade steps are per frame of the frame factor,
// which is 35 a second.
constexpr float perFrame(float step)
{
    // A step of 0.1 a frame becomes 3.5 a second.
    return step * 35.0f;
}

// Stands in until textOf is set, so captions and tips can ask for text without a null test.
String noText(const wchar_t*)
{
    return String();
}

UserInterface::UIFont::Face* makeFont(const wchar_t* name, int size, float haloExponent)
{
    // Each face made here has to be released to the shared font store; the camera's destructor
    // does so for the caption face and the tip's face.
    return UserInterface::UIFont::getShared().create(String(name), size, 400, 4, -1.0f, vec2d(1.0f, -1.0f),
                                                      haloExponent, Color::ColorARGB(0, 0, 0, 0));
}

// factor counts in 256ths and scales alpha along with the colours: 255 times 128 gives 127, and
// 200 times 220 gives 171.
Color channelsTimes(const Color& c, int factor)
{
    return Color::ColorARGB(c.a * factor >> 8, c.r * factor >> 8, c.g * factor >> 8, c.b * factor >> 8);
}

// Both edges count as inside, so a rectangle from 0 to 10 accepts 11 positions.
bool isInside(const UserInterface::Widget::Rect& r, const intvec2d& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// A disc of radius with a one-pixel ring, centred at (centre, centre) on a transparent square.
void paintDisc(Paint& target, int edge, int radius, int centre, const Color& ringColour, const Color& inside)
{
    const Color clear = Color::ColorARGB(0, 0, 0, 0);
    WindowPainting::reset(target, edge, edge, clear);
    Paint disc(1, 1);
    WindowPainting::ring(disc, radius, 1.0f, ringColour, inside, clear, intvec2d(0, 0));
    // The ring's surface is centred on radius.
    WindowPainting::composite(target, disc, intvec2d(centre - radius, centre - radius), false, 0, 0, clear);
}

// A painted texture made with the device's size limit off.
void makeTexture(StructTexture& texture, const wchar_t* name, const Paint& paint)
{
    D3D::Device* device = D3D::getDevice();
    if (!device || !D3D::Device::device)
        return;
    // The limit belongs to the shared device, so it is put back for the textures others make.
    const int limit = device->limitTextureSize;
    device->limitTextureSize = 0;
    UserInterface::Button::textureFromPaint(texture, String(name), paint, true);
    device->limitTextureSize = limit;
}

} // namespace

String (*QVCamera::textOf)(const wchar_t* key) = noText;
intvec2d QVCamera::viewSizeOverride(0, 0);

// ---- The dot

QVCamera::PosDot::PosDot(D3D::Device::SwapChain* view, QVCamera* cameraArgument, Pos* padArgument)
    : Panel(view, nullptr, 5, 0.95f, perFrame(0.1f)), dragging(0), grabOffset(0, 0), centreOffset(56, 56), dotOffset(0, 0),
      state(stateNormal), camera(cameraArgument), savedClip{0, 0, 0, 0}, padRect{0, 0, 0, 0}, pad(padArgument)
{
    // The camera is still being constructed here. This works because accent and accentTranslucent
    // are declared before pad in QVCamera and therefore already hold their values.
    hoverColour = cameraArgument->accent;
    pressedColour = cameraArgument->accentTranslucent;
    shader->blend = 1;
    shader->filter = D3DTEXF_LINEAR;
    setDotPosition(0, 0);
}

QVCamera::PosDot::~PosDot()
{
    endDrag();
}

// Snaps to multiples of 4 and, outside the circle, shrinks, snaps again and stretches back to the
// rim. (60, 16) has length 62.1 and shrinks to (57, 15), snaps to (56, 16), and the last scaling
// gives (57, 16). A dot at the rim may therefore stand off the grid.
void QVCamera::PosDot::setDotPosition(int x, int y)
{
    x = 4 * Scalar::round(float(x) * 0.25f);
    y = 4 * Scalar::round(float(y) * 0.25f);
    if (unsigned(x * x + y * y) > unsigned(radius * radius)) {
        float f = float(radius) / sqrtf(float(x * x + y * y));
        x = int(float(x) * f);
        y = int(float(y) * f);
        x = 4 * Scalar::round(float(x) * 0.25f);
        y = 4 * Scalar::round(float(y) * 0.25f);
        f = float(radius) / sqrtf(float(x * x + y * y));
        x = int(float(x) * f);
        y = int(float(y) * f);
    }
    dotOffset = intvec2d(x, y);
    position = intvec2d(centreOffset.x + x, centreOffset.y + y);
}

void QVCamera::PosDot::setFromDirection()
{
    const Direction& d = camera->direction;
    // The dot shows the nearest position it can take, and the direction itself stays exact: preset
    // 2 at (-0.26, 0.73) puts the dot at (-16, 44).
    setDotPosition(Scalar::round(60.0f * d.posX), Scalar::round(60.0f * d.posY));
}

void QVCamera::PosDot::apply()
{
    Direction& d = camera->direction;
    d.posX = float(dotOffset.x) / 60.0f;
    d.posY = float(dotOffset.y) / 60.0f;
    const float length = sqrtf(d.posX * d.posX + d.posY * d.posY);
    // The offset is already held within 60, so this catches no more than a rounding excess and
    // keeps posX and posY within the unit circle.
    if (length > 1.0f) {
        d.posX /= length;
        d.posY /= length;
    }
    d.save(camera->key);
    camera->startFlight();
}

void QVCamera::PosDot::setState(int newState)
{
    // The pressed state gets no colour here; onLeftDown sets that state and its colour directly.
    state = newState;
    if (newState == stateNormal)
        colour = Color::ColorARGB(255, 255, 255, 255);
    else if (newState == stateHover)
        colour = hoverColour;
}

bool QVCamera::PosDot::isMouseInside() const
{
    return userInterface && isInside(screenRect, userInterface->mouse);
}

int QVCamera::PosDot::onHover(int taken)
{
    // The result is never the pressed state, so the first hover call after a press brings the dot
    // back to hover or normal. A nonzero taken means another widget has the mouse already.
    const int next = !taken && isMouseInside() ? stateHover : stateNormal;
    if (next != state)
        setState(next);
    return taken || next == stateHover ? 1 : 0;
}

bool QVCamera::PosDot::onLeftDown()
{
    // A press counts once the dot is hovered, or when the pad has set the pressed state just
    // before calling.
    if (state == stateNormal || !userInterface)
        return false;
    state = statePressed;
    colour = pressedColour;
    // Keeps the distance between the dot's corner and the cursor, so the dot does not jump when
    // grabbed off its middle. With the dot at (56, 56) and the mouse at (500, 400) it is (-444,
    // -344); moving the mouse to (512, 400) gives the offset (12, 0).
    grabOffset = intvec2d(position.x - userInterface->mouse.x, position.y - userInterface->mouse.y);
    dragging = 1;
    // The cursor stays on the pad while the dot is dragged.
    GetClipCursor(&savedClip);
    // ClipCursor takes screen coordinates, so the pad's rectangle is mapped from the window's
    // client area first.
    const Rect r = pad->getRect();
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    if (HWND window = camera->getViewWindow())
        MapWindowPoints(window, nullptr, corners, 2);
    padRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ClipCursor(&padRect);
    return true;
}

void QVCamera::PosDot::onLeftHeld()
{
    if (!dragging || !userInterface)
        return;
    setDotPosition(userInterface->mouse.x + grabOffset.x - centreOffset.x,
                   userInterface->mouse.y + grabOffset.y - centreOffset.y);
}

void QVCamera::PosDot::onLeftUp()
{
    endDrag();
}

void QVCamera::PosDot::endDrag()
{
    // Several paths end a drag: the button, hiding the panel, a lost capture and the destructors.
    // The flag lets the first one through, so the direction is applied once and the saved clip is
    // restored once.
    if (!dragging)
        return;
    dragging = 0;
    apply();
    ClipCursor(&savedClip);
}

void QVCamera::PosDot::onIdle(int milliseconds)
{
    if (isMouseInside() && milliseconds > tipDelay)
        camera->showTip(this, L"CamDir");
    else
        camera->hideTip(this);
}

// ---- The pad

QVCamera::Pos::Pos(D3D::Device::SwapChain* view, QVCamera* cameraArgument)
    : Panel(view, nullptr, 4, 0.9f, perFrame(0.1f)), dot(view, cameraArgument, this), camera(cameraArgument)
{
    shader->blend = 1;
    shader->filter = D3DTEXF_LINEAR;
    // Starts fully transparent, so the first fadeIn has something to fade from.
    colour.a = 0;
    dot.setParent(this);
}

QVCamera::Pos::~Pos() {}

void QVCamera::Pos::layout()
{
    // 128 is the edge of the painted pad texture and must follow it. A view 1920 wide puts the pad
    // at x = 896.
    const intvec2d size = camera->getViewSize();
    position = intvec2d((size.x - 128) / 2, (size.y - 128) / 2);
}

void QVCamera::Pos::fadeIn()
{
    dot.fadeIn();
    Panel::fadeIn();
}

void QVCamera::Pos::hide()
{
    // A drag never outlives the panel: the clip goes back with it.
    dot.endDrag();
    Panel::hide();
}

bool QVCamera::Pos::onLeftDown()
{
    // Only on the disc: the corners are clear.
    if (!userInterface || !isOpaqueAt(userInterface->mouse.y, userInterface->mouse.x))
        return false;
    // The pad is centred in the view, so the mouse's distance from the view's middle is the dot
    // offset. The dot's centre lands under the cursor, as its base offset of 56 plus half its
    // 16-pixel face makes 64, half the pad.
    const intvec2d size = camera->getViewSize();
    dot.setDotPosition(userInterface->mouse.x - size.x / 2, userInterface->mouse.y - size.y / 2);
    // Without this the dot would refuse the press, since it may not have been hovered. The press
    // then turns into an ordinary drag.
    dot.state = PosDot::statePressed;
    return dot.onLeftDown();
}

// ---- Sliders

QVCamera::Slider::Slider(D3D::Device::SwapChain* view, QVCamera* cameraArgument, int indexArgument, int x, int y,
                         int width, int height)
    : UISlider(view, x, y, width, height, 3, 0, 100, 30, Color::ColorARGB(255, 100, 100, 100),
               Color::ColorARGB(235, 140, 140, 140), Color::ColorARGB(255, 151, 151, 151),
               Color::ColorARGB(255, 255, 255, 255), Color::ColorARGB(255, 100, 100, 100),
               Color::ColorARGB(255, 250, 250, 250), cameraArgument->accent, cameraArgument->accentTranslucent, 0.75f,
               perFrame(0.1f)),
      index(indexArgument), camera(cameraArgument)
{
}

QVCamera::Slider::~Slider() {}

void QVCamera::Slider::setFromDirection()
{
    const Direction& d = camera->direction;
    // Shifts the field to start at 0: pan and tilt by 0.5, zoom by 0.09. Pan 0 becomes 50
    // hundredths and step 15 of 30.
    const float field = index == 0 ? d.pan + 0.5f : index == 1 ? d.tilt + 0.5f : d.zoom + 0.09f;
    const int v = int(field * 100.0f);
    int step = Scalar::round(float(v) / 100.0f * 30.0f);
    // Stored or preset values may lie outside the slider's range; the handle then rests at the
    // nearer end while the direction keeps its value.
    step = step < 0 ? 0 : step > 30 ? 30 : step;
    setValue(step);
}

void QVCamera::Slider::apply()
{
    // The step goes through whole hundredths, as in setFromDirection. Step 10 gives 33, which is
    // -0.17 for pan or tilt and 0.24 for zoom.
    const int v = int(float(value) / 30.0f * 100.0f);
    Direction& d = camera->direction;
    if (index == 0)
        d.pan = float(v) / 100.0f - 0.5f;
    else if (index == 1)
        d.tilt = float(v) / 100.0f - 0.5f;
    else
        d.zoom = float(v) / 100.0f - 0.09f;
    d.save(camera->key);
    camera->startFlight();
}

void QVCamera::Slider::onIdle(int milliseconds)
{
    Rect r = getRect();
    // The slider's own rectangle is relative to its parent, so the parent's corner is added before
    // comparing with the mouse.
    if (parent) {
        const Rect p = parent->getRect();
        r = {r.left + p.left, r.top + p.top, r.right + p.left, r.bottom + p.top};
    }
    if (userInterface && isInside(r, userInterface->mouse) && milliseconds > tipDelay)
        camera->showTip(this, sliderKeys[index]);
    else
        camera->hideTip(this);
}

void QVCamera::Slider::onRelease()
{
    apply();
}

// ---- Preset buttons

QVCamera::Slot::Slot(D3D::Device::SwapChain* view, QVCamera* cameraArgument, int indexArgument)
    : Button(view, 3, &cameraArgument->presetFaces, textOf(presetKeys[indexArgument]), cameraArgument->captionFont,
             alignCentre, alignMiddle, 0.9f, perFrame(0.1f)),
      index(indexArgument), camera(cameraArgument)
{
    shader->blend = 1;
    shader->filter = D3DTEXF_POINT;
    caption.colour = Color::ColorARGB(255, 40, 40, 40);
}

QVCamera::Slot::~Slot() {}

void QVCamera::Slot::onPress()
{
    // In save mode a press stores the direction and does not choose a preset. The value must be
    // written before setSaveMode(0), which looks in the registry to decide whether the user
    // buttons stay locked.
    if (camera->saveMode) {
        if (index == 6)
            camera->direction.write(camera->key, userValueA);
        else if (index == 7)
            camera->direction.write(camera->key, userValueB);
        camera->setSaveMode(0);
        return;
    }
    camera->choosePreset(index);
    Audio::Sound2D::playOnce(camera->clickSound, 0.7f);
}

void QVCamera::Slot::onHoverEnter()
{
    Audio::Sound2D::playOnce(camera->hoverSound, 0.7f);
}

// ---- The save button

QVCamera::Arrow::Arrow(D3D::Device::SwapChain* view, QVCamera* cameraArgument)
    : Button(view, 3, nullptr, String(), nullptr, alignCentre, alignMiddle, 0.75f, perFrame(0.1f)), camera(cameraArgument)
{
    // Set here and not passed to the base, because faces is a member and does not exist yet while
    // the base is constructed.
    style = &faces;
    shader->blend = 1;
    shader->filter = D3DTEXF_POINT;
}

QVCamera::Arrow::~Arrow()
{
    // faces is destroyed before the base destructor runs, so the base must not be left pointing at
    // it.
    style = nullptr;
}

void QVCamera::Arrow::onIdle(int milliseconds)
{
    if (userInterface && isInside(screenRect, userInterface->mouse) && milliseconds > tipDelay)
        camera->showTip(this, L"CamSave");
    else
        camera->hideTip(this);
}

void QVCamera::Arrow::onRelease()
{
    // The button stays locked until a preset button ends save mode.
    locked = 1;
    showFace(faces.normal);
    camera->setSaveMode(1);
}

// ---- The close button

QVCamera::CloseButton::CloseButton(D3D::Device::SwapChain* view, QVCamera* cameraArgument)
    : UserInterface::UIDialog::CloseButton(view, 5, nullptr), camera(cameraArgument)
{
}

void QVCamera::CloseButton::onRelease()
{
    camera->pad.fadeOut();
}

// ---- The camera and its panel

QVCamera::QVCamera(D3D::Device::SwapChain* viewArgument, Workspace::Surface* surfaceArgument, HKEY keyArgument)
    : UIInfoTip(viewArgument, 10, makeFont(L"Segoe UI", 9, 0.15f), 200, Color::ColorARGB(255, 100, 100, 100),
                Color::ColorARGB(255, 255, 255, 225), 0.9f, perFrame(0.2f)),
      view(viewArgument), surface(surfaceArgument), key(keyArgument), mode(modeNormal), returnMode(modeNormal),
      saveMode(0), modeValue(0), tipOwner(nullptr), closeButton(viewArgument, this),
      accent(Color::ColorARGB(255, 0, 255, 127)), accentTranslucent(Color::ColorARGB(200, 0, 255, 127)),
      save(Color::ColorARGB(255, 255, 0, 0)), saveTranslucent(Color::ColorARGB(200, 255, 0, 0)),
      pad(viewArgument, this), panSlider(viewArgument, this, 0, 9, -14, 110, 12),
      tiltSlider(viewArgument, this, 1, 130, 10, 12, 110), zoomSlider(viewArgument, this, 2, 9, 133, 110, 12),
      captionFont(makeFont(L"Trebuchet MS", 8, 0.2f)), saveButton(viewArgument, this), slots(),
      hoverSound(nullptr), clickSound(nullptr)
{
    closeButton.position = intvec2d(117, -33);
    closeButton.setParent(&pad);
    for (int i = 0; i < 3; ++i) {
        // The parent comes first, so that layout places the slider relative to the pad.
        slider(i)->parent = &pad;
        slider(i)->layout();
    }
    // Must run before the preset buttons are made, since they show a face from presetFaces at
    // once.
    paintTextures();
    saveButton.position = intvec2d(-12, 111);
    saveButton.setParent(&pad);
    for (int i = 0; i < presetCount; ++i) {
        slots[i] = new Slot(viewArgument, this, i);
        slots[i]->position = intvec2d(-147, -20 + 21 * i);
        slots[i]->setParent(&pad);
        // Without a device no faces were painted, and the button gets the size a face would have
        // given it.
        if (!presetFaces.normal.isEmpty())
            slots[i]->showFace(presetFaces.normal);
        else
            slots[i]->setSize(130.0f, 20.0f);
    }
    updateUserSlots();

    // The controls are refreshed further down, once the direction holds its stored or default
    // values.
    if (!direction.load(key))
        direction.setPreset(0, key);
    // The lens (view distance 50, near plane 0.015, the view's projection) and the placement.
    applyDirect();
    refreshControls();
    // The room hands its side focus and its rebuilds to this camera.
    if (surface)
        surface->userCamera = this;
}

QVCamera::~QVCamera()
{
    // Another camera may have taken over the room since; its registration is left alone.
    if (surface && surface->userCamera == this)
        surface->userCamera = nullptr;
    // Ends the drag while the direction, the key and the view can still be used, because applying
    // the dot needs them.
    pad.dot.endDrag();
    // The buttons' captions use captionFont, so the buttons go before the face is released.
    for (int i = presetCount - 1; i >= 0; --i)
        delete slots[i];
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    if (captionFont)
        fonts.release(captionFont);
    if (face)
        fonts.release(face);
    // Cleared so that the base destructor does not meet a face already given back.
    face = nullptr;
}

QVCamera::Slider* QVCamera::slider(int index)
{
    return index == 0 ? &panSlider : index == 1 ? &tiltSlider : &zoomSlider;
}

void QVCamera::paintTextures()
{
    if (!D3D::Device::device)
        return;
    const Color clear = Color::ColorARGB(0, 0, 0, 0);
    Paint padPaint(1, 1);
    paintDisc(padPaint, 128, 61, 63, Color::ColorARGB(255, 64, 64, 64), Color::ColorARGB(235, 140, 140, 140));
    const Color crossColour = Color::ColorARGB(255, 200, 200, 200);
    // Dots every third pixel from 2 to 122, in a row and a column through the disc's centre at 63.
    for (int i = 2; i <= 122; i += 3) {
        padPaint.columns[i][63] = crossColour;
        padPaint.columns[63][i] = crossColour;
    }
    StructTexture padTexture;
    makeTexture(padTexture, L"CamPos", padPaint);
    pad.setTexture(&padTexture);

    Paint dotPaint(1, 1);
    paintDisc(dotPaint, 16, 6, 7, Color::ColorARGB(255, 190, 190, 190), Color::ColorARGB(255, 250, 250, 250));
    StructTexture dotTexture;
    makeTexture(dotTexture, L"CamPos", dotPaint);
    pad.dot.setTexture(&dotTexture);

    // The preset faces twice: the save colours kept aside, then the accent colours kept in the set.
    const Color faceBase = Color::ColorARGB(180, 0, 0, 0);
    const Color white = Color::ColorARGB(255, 255, 255, 255);
    const int limit = D3D::getDevice()->limitTextureSize;
    D3D::getDevice()->limitTextureSize = 0;
    UserInterface::Button::createStyle(faceBase, &presetFaces, intvec2d(130, 20), 9, white, save, saveTranslucent);
    // Taken before clear empties the set. setSaveMode later swaps these faces and the accent ones
    // in and out of presetFaces.
    saveHover.assign(presetFaces.hover);
    savePressed.assign(presetFaces.pressed);
    presetFaces.clear();
    UserInterface::Button::createStyle(faceBase, &presetFaces, intvec2d(130, 20), 9, white, accent, accentTranslucent);
    accentHover.assign(presetFaces.hover);
    accentPressed.assign(presetFaces.pressed);
    D3D::getDevice()->limitTextureSize = limit;

    // The save button's faces: an arrow in a light and a dark shade of each base colour.
    const Color bases[3] = {white, save, saveTranslucent};
    StructTexture* textures[3] = {&saveButton.faces.normal, &saveButton.faces.hover, &saveButton.faces.pressed};
    for (int i = 0; i < 3; ++i) {
        Paint arrow(1, 1);
        WindowPainting::reset(arrow, 32, 17, clear);
        // The two shades come from one base colour, at 128 and 220 parts of 256. White gives 127
        // and 219, in alpha as well.
        WindowPainting::paintArrow(arrow, 32, 17, channelsTimes(bases[i], 128), channelsTimes(bases[i], 220));
        makeTexture(*textures[i], L"ButtonNormal", arrow);
    }
    saveButton.faces.size = intvec2d(32, 17);
    saveButton.showFace(saveButton.faces.normal);
}

HWND QVCamera::getViewWindow() const
{
    return view ? view->presentParameters().hDeviceWindow : nullptr;
}

intvec2d QVCamera::getViewSize() const
{
    if (viewSizeOverride.x > 0 && viewSizeOverride.y > 0)
        return viewSizeOverride;
    if (!view)
        return intvec2d(0, 0);
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    // A windowed swap chain may be created with a back buffer size of 0, and the current target
    // then gives the real one.
    if (parameters.BackBufferWidth && parameters.BackBufferHeight)
        return intvec2d(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight));
    return intvec2d(view->currentTarget().width, view->currentTarget().height);
}

void QVCamera::showPanel()
{
    // The view may have changed size since the panel was last shown, so the pad is centred again
    // before it appears.
    pad.layout();
    closeButton.show();
    for (int i = 0; i < 3; ++i)
        slider(i)->open();
    pad.fadeIn();
    saveButton.fadeIn();
    for (Slot* slot : slots)
        slot->fadeIn();
}

bool QVCamera::isPanelShown() const
{
    // The close button stands for the whole panel, as showPanel shows it together with the rest.
    return closeButton.isVisible();
}

bool QVCamera::panelWantsFrames() const
{
    if (!userInterface)
        return false;
    for (const UserInterface::WidgetNode* node = userInterface->firstWidgetNode(); node; node = node->next)
        if (node->element->isVisible() && node->element->fadeState != fadeNone)
            return true;
    // A held button counts wherever the mouse is while the panel is shown, so a slider being
    // dragged needs no flag of its own.
    return isPanelShown() && (userInterface->leftDown || pad.dot.dragging);
}

void QVCamera::refreshControls()
{
    // Call this after the direction changes by any way other than the controls themselves, or they
    // show old values.
    pad.dot.setFromDirection();
    for (int i = 0; i < 3; ++i)
        slider(i)->setFromDirection();
}

void QVCamera::relabelSlots()
{
    for (int i = 0; i < presetCount; ++i) {
        slots[i]->caption.setText(textOf(presetKeys[i]).getText());
        // The caption is measured again because the new text may have another width.
        slots[i]->caption.calc();
    }
}

void QVCamera::showTip(UserInterface::Widget* widget, const wchar_t* tipKey)
{
    // Widgets call this on each idle while the mouse rests on them; a tip already fading in is
    // left to finish.
    if (fadeState == fadeInState)
        return;
    tipOwner = widget;
    setText(textOf(tipKey));
    popUp();
}

void QVCamera::hideTip(UserInterface::Widget* widget)
{
    // Widgets without the mouse call this on each idle too. The owner test keeps them from closing
    // a tip that belongs to another widget.
    if (widget != tipOwner || fadeState == fadeOutState)
        return;
    fadeOut();
}

void QVCamera::setSaveMode(int on)
{
    saveMode = on;
    saveButton.locked = on;
    for (int i = 0; i < 6; ++i)
        slots[i]->locked = on;
    if (on) {
        // Both user buttons open in save mode even when nothing is stored yet, since they are the
        // places to store to.
        slots[6]->locked = 0;
        slots[7]->locked = 0;
        // All preset buttons share presetFaces, so one assignment recolours hover and press for
        // the whole row.
        presetFaces.hover.assign(saveHover);
        presetFaces.pressed.assign(savePressed);
        return;
    }
    // Locks the user buttons by what the registry holds now, so a preset stored a moment ago can
    // be chosen at once.
    updateUserSlots();
    presetFaces.hover.assign(accentHover);
    presetFaces.pressed.assign(accentPressed);
    saveButton.showFace(saveButton.faces.normal);
}

void QVCamera::updateUserSlots()
{
    // A user button with no stored direction is locked, as choosing it would change nothing.
    slots[6]->locked = hasUserA() ? 0 : 1;
    slots[7]->locked = hasUserB() ? 0 : 1;
}

void QVCamera::endDrag()
{
    pad.dot.endDrag();
}
