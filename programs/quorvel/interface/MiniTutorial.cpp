// The menu root's panel, dragging and drawing, and the lesson thread.
#include "interface/MiniTutorial.h"

#include "core/String.h"
#include "core/WindowPainting.h"
#include "render/SwapChain.h"
#include "render/UIDialog.h"

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <stdlib.h>

namespace {

// Shows the root panel of a menu tree, lets it be dragged, and runs one chosen lesson at a time on
// a worker thread. buildGeometry turns position, width and height into absolute screen quads that
// draw submits unchanged, so setUpPanel, layout and onLeftHeld call it after changing them. A
// press in the title strip records an offset that onLeftHeld applies until onLeftUp. startLesson
// stores the item and name before starting the thread, where run reads them, and the destructor
// waits for that thread before the members go.
constexpr int kCloseButtonWidth = 19;
constexpr int kCaptionMargin = 17;

// Dividing by 256 keeps the result just below the product: 255 at alpha 255 gives 65025 / 256 =
// 254.
Color scaledAlpha(const Color& colour, int alpha)
{
    return Color::ColorARGB(colour.a * alpha / 256, colour.r, colour.g, colour.b);
}

// Truncates and caps at 255, so brightening cannot overflow a channel: 101 * 1.1 gives 111, while
// 240 * 1.1 = 264 gives 255.
int channelTimes(int channel, float factor)
{
    return std::min(255, static_cast<int>(channel * factor));
}

// The order top left, top right, bottom left, bottom right is what a two-triangle strip needs. An
// rhw of 1 goes with D3DFVF_XYZRHW, whose coordinates are already in pixels.
void setQuad(MiniTutorial::Vertex* quad, float left, float top, float right, float bottom)
{
    quad[0] = {left, top, 0.0f, 1.0f};
    quad[1] = {right, top, 0.0f, 1.0f};
    quad[2] = {left, bottom, 0.0f, 1.0f};
    quad[3] = {right, bottom, 0.0f, 1.0f};
}

} // namespace

MiniTutorial::CloseButton::CloseButton(D3D::Device::SwapChain* swapChainArgument, int layerArgument,
                                       MiniTutorial* panelArgument)
    : Button(swapChainArgument, layerArgument, nullptr, String(), nullptr, alignCentre, alignMiddle, 1.0f, 0.1f),
      panel(panelArgument)
{
}

void MiniTutorial::CloseButton::onRelease()
{
    if (panel)
        panel->fadeOutPanel();
}

MiniTutorial::MiniTutorial(D3D::Device::SwapChain* swapChainArgument, int layerArgument, float targetAlphaArgument,
                           float fadeSpeedArgument)
    : MenuItem(swapChainArgument, layerArgument, targetAlphaArgument, fadeSpeedArgument), hoverSound(nullptr),
      clickSound(nullptr), thread(this, 0), title(swapChainArgument, nullptr, layerArgument + 1, 0, 0, 1.0f, 0.1f),
      closeButton(swapChainArgument, layerArgument + 1, this), dragging(0), width(0),
      height(UserInterface::UIDialog::kTitleHeight), titleRect{0, 0, 0, 0}, dragOffset(0, 0), borderWidth(9.0f)
{
    // Menu code reaches the panel through root, so the panel has to be its own root before items
    // are added.
    root = this;
    // The caption and the close button move with the panel.
    title.parent = this;
    closeButton.parent = this;
    for (Vertex& v : plate)
        v = {0.0f, 0.0f, 0.0f, 1.0f};
    // The second four entries mirror u, so one corner texture serves both sides: its left edge (u
    // = 0) lies on the panel's left border in the first quad and on the right border in the
    // second.
    const float uv[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 8; i++)
        corners[i] = {0.0f, 0.0f, 0.0f, 1.0f, uv[i][0], uv[i][1]};
}

MiniTutorial::~MiniTutorial()
{
    // The thread calls back into this object, so it must end while the members still exist. A
    // derived class's members are already gone here; if its runItem uses them, its own destructor
    // has to stop the thread first.
    stopLessonThread();
}

void MiniTutorial::setUpPanel(const String& captionText, UserInterface::UIFont::Face* font, const Color& captionColour,
                              const intvec2d& at, float border, const Color& panelColour)
{
    title.face = font;
    title.colour = captionColour;
    // The caption is set and measured before minimumWidth reads its width further down.
    title.setText(captionText.getText());
    title.calc();
    borderWidth = border;
    panel = panelColour;
    // Both edge colours are opaque whatever alpha the panel colour has. A channel of 200 gives 100
    // for dark and 220 for light.
    dark = Color::ColorARGB(255, panelColour.r / 2, panelColour.g / 2, panelColour.b / 2);
    light = Color::ColorARGB(255, channelTimes(panelColour.r, 1.1f), channelTimes(panelColour.g, 1.1f),
                             channelTimes(panelColour.b, 1.1f));
    // Without a device there is no button style and no corner texture; minimumWidth then falls
    // back to kCloseButtonWidth.
    if (D3D::Device::device) {
        closeButton.style = UserInterface::UIDialog::CloseButton::sharedStyle();
        if (closeButton.style && closeButton.style->isComplete())
            closeButton.showFace(closeButton.style->normal);
        Paint corner(1, 1);
        WindowPainting::paintDialogCorner(corner, static_cast<int>(borderWidth), panel, dark, light);
        UserInterface::Button::textureFromPaint(edgeTexture, String(L"Edge"), corner, false);
    }
    width = minimumWidth();
    position = at;
    buildGeometry();
}

// Does nothing by default; a derived class overrides it with the lesson, which run calls on the
// lesson thread.
void MiniTutorial::runItem(MenuItem*, const String&) {}

// With a caption of 100, a border of 9 and the fallback button width of 19 this is 100 + 18 + 19 +
// 7 = 144.
int MiniTutorial::minimumWidth()
{
    const int closeWidth = closeButton.style && closeButton.style->isComplete() ? closeButton.style->size.x
                                                                               : kCloseButtonWidth;
    return static_cast<int>(title.getWidth()) + 2 * static_cast<int>(borderWidth) + closeWidth + 7;
}

// The width is worked out afresh and may shrink, while subWidth only grows here. With a minimum of
// 144, a first-level caption of 150 makes the panel 150 + 17 = 167 wide.
void MiniTutorial::layout(bool rebuild, int direction)
{
    int widest = minimumWidth();
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        widest = std::max(widest, static_cast<int>(node->element->caption.getWidth()) + kCaptionMargin);
    width = widest;
    subWidth = std::max(subWidth, width);
    // The origin is relative to the root, so (0, height) is the line just below the title strip.
    placeSubItems(intvec2d(0, height), rebuild, direction);
    buildGeometry();
}

void MiniTutorial::buildGeometry()
{
    const float left = static_cast<float>(position.x);
    const float top = static_cast<float>(position.y);
    const float right = left + static_cast<float>(width);
    const float bottom = top + static_cast<float>(height);
    const float b = borderWidth;
    titleRect = {position.x, position.y, position.x + width, position.y + height};
    // The button and the caption have the panel as parent, so their places are offsets from it,
    // unlike the quads, which are absolute.
    closeButton.position = intvec2d(width - 38, 6);
    title.position = intvec2d(static_cast<int>(b), 5);
    // Each colour: the body below the cut corners and the strip between them, one pixel
    // further in for each colour.
    for (int ring = 0; ring < 3; ++ring) {
        // With the panel at (100, 50), 200 wide and a border of 9, ring 1 has its body from x 101
        // to 299 starting at y 59, and its strip from x 109 to 291 between y 51 and 59. Drawn in
        // order, each later ring leaves one pixel of the colour before it visible at the edge.
        const float inset = static_cast<float>(ring);
        setQuad(plate + ring * 8, left + inset, top + b, right - inset, bottom - inset);
        setQuad(plate + ring * 8 + 4, left + b, top + inset, right - b, top + b);
    }
    // These two squares fill the top corners that the body and strip leave open. Only x and y
    // change; the texture coordinates stay as the constructor set them.
    const float cornerQuads[2][4] = {{left, top, left + b, top + b}, {right - b, top, right, top + b}};
    for (int q = 0; q < 2; ++q) {
        TexturedVertex* c = corners + q * 4;
        c[0].x = c[2].x = cornerQuads[q][0];
        c[1].x = c[3].x = cornerQuads[q][2];
        c[0].y = c[1].y = cornerQuads[q][1];
        c[2].y = c[3].y = cornerQuads[q][3];
    }
}

void MiniTutorial::fadeOutPanel()
{
    // Deeper levels close first, since this call leaves the direct sub items in place for the fade
    // below.
    closeSubMenus(nullptr);
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        node->element->fadeOut();
    title.fadeOut();
    closeButton.fadeOut();
    fadeOut();
    onFadeStarted();
}

bool MiniTutorial::startLesson(MenuItem* item, const String& name)
{
    // run reads parentItem and lessonName on the other thread, so they must not change while a
    // lesson has it.
    if (thread.hasHandle())
        return false;
    parentItem = item;
    lessonName = name;
    return thread.start(0);
}

void MiniTutorial::stopLessonThread()
{
    // This only places the request; the loop below does the waiting. It ends when the thread does,
    // so a lesson that seldom tests isLessonThreadRunning holds the caller up.
    thread.stop(false, 0);
    // The lesson may be waiting in a SendMessage to this thread: answer it while waiting.
    while (thread.hasHandle()) {
        MSG message;
        // Peeking delivers messages sent from other threads even though nothing is removed; the
        // filter leaves posted messages in the queue.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        Sleep(2);
    }
}

int MiniTutorial::run(Thread*, int)
{
    // OLE is initialised per thread, and each successful call, S_FALSE included, needs its own
    // OleUninitialize.
    const HRESULT ole = OleInitialize(nullptr);
    // The Microsoft runtime keeps the rand seed per thread, so seeding on the main thread would
    // not reach this one.
    srand(GetTickCount());
    // An item takes precedence and supplies its own name; lessonName counts only when there is no
    // item.
    if (parentItem)
        runItem(parentItem, parentItem->name);
    else if (lessonName.getLength())
        runItem(nullptr, lessonName);
    parentItem = nullptr;
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}

UserInterface::Widget::Rect MiniTutorial::getRect()
{
    return Rect{position.x, position.y, position.x + width, position.y + height};
}

bool MiniTutorial::isMouseThrough()
{
    if (!userInterface)
        return true;
    const intvec2d& m = userInterface->mouse;
    // Both far edges count as inside: a panel at x 100 with width 200 covers 100 to 300.
    return !(position.x <= m.x && m.x <= position.x + width && position.y <= m.y && m.y <= position.y + height);
}

bool MiniTutorial::onLeftDown()
{
    const intvec2d m = userInterface ? userInterface->mouse : intvec2d(0, 0);
    if (m.x >= titleRect.left && m.x < titleRect.right && m.y >= titleRect.top && m.y < titleRect.bottom) {
        dragging = 1;
        // Keeps the grabbed point under the mouse: a panel at (100, 50) grabbed at (130, 55)
        // stores (-30, -5), and a mouse at (230, 75) then puts it at (200, 70).
        dragOffset = intvec2d(position.x - m.x, position.y - m.y);
        return true;
    }
    // A press elsewhere closes the deeper menus and is reported as not taken.
    closeSubMenus(nullptr);
    return false;
}

void MiniTutorial::onLeftHeld()
{
    if (!dragging || !userInterface)
        return;
    const intvec2d m = userInterface->mouse;
    position = intvec2d(m.x + dragOffset.x, m.y + dragOffset.y);
    const int windowWidth = swapChain ? swapChain->currentTarget().width : 0;
    const int windowHeight = swapChain ? swapChain->currentTarget().height : 0;
    // In a window 800 wide, a panel 200 wide stays between x = 7 - 200 = -193 and x = 793, so a
    // strip remains to grab. The vertical limits work the same way with height.
    if (position.x + kKeepInside >= windowWidth) {
        position.x = windowWidth - kKeepInside;
    } else if (position.x + width - kKeepInside < 0) {
        position.x = kKeepInside - width;
    }
    if (position.y + kKeepInside >= windowHeight) {
        position.y = windowHeight - kKeepInside;
    } else if (position.y + height - kKeepInside < 0) {
        position.y = kKeepInside - height;
    }
    buildGeometry();
}

void MiniTutorial::onLeftUp()
{
    dragging = 0;
}

int MiniTutorial::onHover(int taken)
{
    return isMouseThrough() ? taken : 1;
}

void MiniTutorial::draw()
{
    // Comes before the device test, so the fade advances even when nothing can be drawn.
    fadeStep();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    const int a = colour.a;
    // The plate takes colour and alpha from the texture factor alone, so its vertices need only
    // positions.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZRHW);
    const Color colours[3] = {dark, light, panel};
    for (int ring = 0; ring < 3; ++ring) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, scaledAlpha(colours[ring], a).toARGB());
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, plate + ring * 8, sizeof(Vertex));
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, plate + ring * 8 + 4, sizeof(Vertex));
    }
    // The corners take their colour from the texture; the factor contributes only its alpha, which
    // fades them along with the plate.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, Color::ColorARGB(a, 0, 0, 0).toARGB());
    // Point sampling keeps the corner's pixels sharp, and clamping stops its edges from picking up
    // texels of the opposite side.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    edgeTexture.bind(0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(TexturedVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners + 4, sizeof(TexturedVertex));
    // Device state outlives this call, so the sampler and stage settings changed above go back to
    // wrapping, linear filtering and modulation for whatever draws next.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void MiniTutorial::showSubItems()
{
    closeButton.show();
    title.show();
    MenuItem::showSubItems();
    fadeIn();
}

void MiniTutorial::hide()
{
    closeSubMenus(nullptr);
    // closeSubMenus with null leaves the direct sub items showing, so they are hidden here.
    for (SCList<MenuItem>::Node* node = subItems.getHead(); node; node = node->next)
        node->element->hide();
    title.hide();
    closeButton.hide();
    UserInterface::Widget::hide();
}
