// In-scene dialog frame, its close button and the text dialog.
#include "render/UIDialog.h"

#include "core/String.h"
#include "core/WindowPainting.h"
#include "render/RenderLock.h"
#include "render/SwapChain.h"

// Draws a movable dialog frame from pre-transformed screen vertices and sizes a text dialog to its
// contents. The constructor paints the corner texture, then setPosition stores the place and
// layout turns position and size into lines, faces and corners; each later change of either must
// run layout again, because draw only submits those arrays. Dragging goes from onLeftDown through
// onLeftHeld to onLeftUp, sharing dragOffset and dragging. The close button only starts a
// fade-out, and colour.a carries the fade into each colour drawn.
TRACE_FILE(L"render/UIDialog.cpp");

namespace {

UserInterface::Button::Style* closeStyle = nullptr;

Color scaledAlpha(const Color& colour, int alpha)
{
    Color c = colour;
    // Dividing by 256 keeps the result within a byte: 220 at alpha 128 gives 110, and 255 at alpha
    // 255 gives 254.
    c.a = static_cast<uint8_t>(colour.a * alpha / 256);
    return c;
}

} // namespace

UserInterface::UIDialog::CloseButton::CloseButton(D3D::Device::SwapChain* swapChainArgument, int layerArgument,
                                                  UIDialog* dialogArgument)
    : Button(swapChainArgument, layerArgument, sharedStyle(), String(), nullptr, alignCentre, alignMiddle, 0.5f, 0.1f),
      dialog(dialogArgument)
{
}

void UserInterface::UIDialog::CloseButton::onRelease()
{
    // The dialog is faded, not destroyed, so it can be opened again.
    if (dialog)
        dialog->fadeOut();
}

// One style serves all close buttons. It is allocated on first use and painted whenever it is not
// complete; the result is null when the allocation fails.
UserInterface::Button::Style* UserInterface::UIDialog::CloseButton::sharedStyle()
{
    TRACE_HERE();
    if (!closeStyle)
        closeStyle = new (std::nothrow) Style;
    if (!closeStyle || closeStyle->isComplete())
        return closeStyle;
    const Color faces[3] = {Color::ColorARGB(100, 255, 128, 109), Color::ColorARGB(220, 238, 81, 33),
                            Color::ColorARGB(200, 125, 57, 18)};
    // These arrays run in parallel with faces: entry i of each belongs to the same button state.
    StructTexture* textures[3] = {&closeStyle->normal, &closeStyle->hover, &closeStyle->pressed};
    const wchar_t* names[3] = {L"CloseNormal", L"CloseHover", L"ClosePressed"};
    closeStyle->size = intvec2d(28, 15);
    closeStyle->textOffset = intvec2d(0, 0);
    // Held while the textures are filled. The loop has no early exit, so the unlock below is
    // always reached; keep it that way when adding error paths.
    D3D::lockRendering();
    for (int i = 0; i < 3; i++) {
        Paint painted(1, 1);
        WindowPainting::paintCloseFace(painted, intvec2d(28, 15), intvec2d(9, 7), Color::ColorARGB(255, 0, 0, 0),
                                       Color::ColorARGB(255, 255, 255, 255), Color::ColorARGB(0, 0, 0, 0),
                                       Color::ColorARGB(180, 30, 30, 30), Color::ColorARGB(100, 255, 255, 255),
                                       faces[i]);
        textureFromPaint(*textures[i], String(names[i]), painted, true);
    }
    D3D::unlockRendering();
    return closeStyle;
}

void UserInterface::UIDialog::CloseButton::releaseSharedStyle()
{
    // Only the contents go. The object stays allocated, so the pointers that existing buttons hold
    // remain valid and sharedStyle can fill it again.
    if (closeStyle)
        closeStyle->clear();
}

UserInterface::UIDialog::UIDialog(D3D::Device::SwapChain* swapChainArgument, int x, int y, const intvec2d& sizeArgument,
                                  float edgeSizeArgument, int layerArgument, const String& titleText,
                                  UIFont::Face* font, const Color& baseArgument, const Color& clientArgument,
                                  const Color& titleColour, float targetAlphaArgument, float fadeSpeedArgument)
    : Widget(swapChainArgument, targetAlphaArgument, fadeSpeedArgument),
      title(swapChainArgument, font, layerArgument + 1, 0, 0, 0.5f, 0.1f),
      closeButton(swapChainArgument, layerArgument + 1, this), dragging(0), size(sizeArgument),
      titleRect{0, 0, 0, 0}, edgeSize(edgeSizeArgument)
{
    for (Vertex& v : lines)
        v = {0.0f, 0.0f, 0.0f, 1.0f};
    for (Vertex& v : faces)
        v = {0.0f, 0.0f, 0.0f, 1.0f};
    // z, the reciprocal w of 1 and the texture coordinates are set once in this constructor;
    // layout later writes only x and y of the corners.
    for (TexturedVertex& v : corners)
        v = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // The shades come first because the corner painting below uses them together with base.
    dark = WindowPainting::darken(baseArgument);
    light = WindowPainting::brighten(baseArgument);
    base = baseArgument;
    client = clientArgument;

    Paint corner(1, 1);
    WindowPainting::paintDialogCorner(corner, static_cast<int>(edgeSize), base, dark, light);
    // Has to precede setPosition, since layout reads the size of this texture.
    Button::textureFromPaint(edgeTexture, String(L"Edge"), corner, false);
    // The second four pairs have u swapped, so the right corner is the left one mirrored and a
    // single texture serves both.
    const float uv[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 8; i++) {
        corners[i].u = uv[i][0];
        corners[i].v = uv[i][1];
    }
    setPosition(x, y);
    // Starts fully transparent; the dialog becomes visible through the fade that open begins.
    colour.a = 0;
    title.colour = titleColour;
    title.position = intvec2d(static_cast<int>(edgeSize), 4);
    title.parent = this;
    setTitle(titleText);
    closeButton.ownShader.blend = 1;
    closeButton.ownShader.filter = D3DTEXF_POINT;
    // An offset from the dialog, which is why layout need not move it. With a width of 300 it is x
    // = 262, and the 28-pixel face ends 10 pixels before the right edge.
    closeButton.position = intvec2d(size.x - 38, 6);
    closeButton.parent = this;
    // Comes last, when the vertices, the texture and the children are ready.
    insertAt(layerArgument);
}

UserInterface::UIDialog::~UIDialog()
{
    edgeTexture.release();
}

UserInterface::Widget::Rect UserInterface::UIDialog::getRect()
{
    return Rect{position.x, position.y, position.x + size.x, position.y + size.y};
}

bool UserInterface::UIDialog::isMouseThrough()
{
    // Without a user interface there is no mouse position to test, so the dialog counts as not
    // hit.
    if (!userInterface)
        return true;
    const intvec2d& m = userInterface->mouse;
    // Both edges are inclusive: a mouse exactly at position + size still hits.
    return !(m.x >= position.x && m.x <= position.x + size.x && m.y >= position.y && m.y <= position.y + size.y);
}

void UserInterface::UIDialog::setTitle(const String& text)
{
    title.setText(text.getText());
    title.calc();
}

void UserInterface::UIDialog::setPosition(int x, int y)
{
    position = intvec2d(x, y);
    // The vertices hold absolute screen coordinates, so a move without layout would leave the
    // picture and the title's drag area behind.
    layout();
}

void UserInterface::UIDialog::layout()
{
    const float X = static_cast<float>(position.x), Y = static_cast<float>(position.y);
    const float W = static_cast<float>(size.x), H = static_cast<float>(size.y), R = edgeSize;
    const float T = static_cast<float>(kTitleHeight);
    titleRect = Rect{position.x, position.y, position.x + size.x, position.y + kTitleHeight};
    // The first eight points are the outer lines, drawn dark, the last eight the inner ones, drawn
    // light; each group runs left, right, top, bottom. The top lines leave room for the corners:
    // at (100, 50), width 300 and edge 8, the outer one runs from x = 108 to 392.5.
    const float lineEnds[16][2] = {
        {X, Y + R}, {X, Y + H + 0.5f}, {X + W + 0.5f, Y + R}, {X + W + 0.5f, Y + H + 0.5f},
        {X + R, Y}, {X + W - R + 0.5f, Y}, {X, Y + H + 0.5f}, {X + W + 0.5f, Y + H + 0.5f},
        {X + 1, Y + R}, {X + 1, Y + H - 0.5f}, {X + W - 0.5f, Y + R}, {X + W - 0.5f, Y + H - 0.5f},
        {X + R, Y + 1}, {X + W - R + 0.5f, Y + 1}, {X + 1, Y + H - 0.5f}, {X + W - 0.5f, Y + H - 0.5f},
    };
    for (int i = 0; i < 16; i++)
        lines[i] = {lineEnds[i][0], lineEnds[i][1], 0.0f, 1.0f};
    // Five frame pieces (top strip, rest of the title bar, left, right, bottom), then the client
    // area. draw finds the client area at vertex 20, so it must stay sixth.
    const float quads[6][4] = {
        {X + R, Y + 2, X + W - R + 0.5f, Y + R},
        {X + 2, Y + R, X + W - 0.5f, Y + T},
        {X + 2, Y + T, X + 7, Y + H - 0.5f},
        {X + W - 5.5f, Y + T, X + W - 0.5f, Y + H - 0.5f},
        {X + 7, Y + H - 5.5f, X + W - 5.5f, Y + H - 0.5f},
        {X + 7, Y + T, X + W - 5.5f, Y + H - 5.5f},
    };
    for (int q = 0; q < 6; q++) {
        const float* r = quads[q];
        // Top left, top right, bottom left, bottom right: the order a two-triangle strip needs.
        faces[q * 4 + 0] = {r[0], r[1], 0.0f, 1.0f};
        faces[q * 4 + 1] = {r[2], r[1], 0.0f, 1.0f};
        faces[q * 4 + 2] = {r[0], r[3], 0.0f, 1.0f};
        faces[q * 4 + 3] = {r[2], r[3], 0.0f, 1.0f};
    }
    const D3DSURFACE_DESC desc = edgeTexture.getLevelDesc(0);
    const float TW = static_cast<float>(desc.Width), TH = static_cast<float>(desc.Height);
    // Corners are drawn at the texture's own size, fixed at their inner edges. With X = 100, edge
    // 8 and a 16-pixel texture the left one covers 92 to 108, so the surplus reaches outside the
    // frame.
    const float cornerX[2][2] = {{X + R - TW, X + R}, {X + W - R + 0.5f, X + W - R + 0.5f + TW}};
    for (int c = 0; c < 2; c++) {
        const float left = cornerX[c][0], right = cornerX[c][1], top = Y + R - TH, bottom = Y + R;
        const float xy[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (int i = 0; i < 4; i++) {
            corners[c * 4 + i].x = xy[i][0];
            corners[c * 4 + i].y = xy[i][1];
        }
    }
}

bool UserInterface::UIDialog::onLeftDown()
{
    if (!userInterface)
        return false;
    const intvec2d& m = userInterface->mouse;
    if (m.x < titleRect.left || m.x > titleRect.right || m.y < titleRect.top || m.y > titleRect.bottom)
        return false;
    // Keeps the grabbed point under the mouse: a dialog at (100, 50) grabbed at (120, 60) stores
    // (-20, -10), and a mouse at (200, 90) then puts it at (180, 80).
    dragOffset = intvec2d(position.x - m.x, position.y - m.y);
    dragging = 1;
    return true;
}

void UserInterface::UIDialog::onLeftHeld()
{
    if (!dragging || !userInterface)
        return;
    const intvec2d& m = userInterface->mouse;
    // Moves first, because the limits below test the titleRect that this call recomputes.
    setPosition(m.x + dragOffset.x, m.y + dragOffset.y);
    // Stands in for the target size when there is no swap chain.
    int targetWidth = 640, targetHeight = 480;
    if (swapChain) {
        targetWidth = swapChain->currentTarget().width;
        targetHeight = swapChain->currentTarget().height;
    }
    intvec2d at = position;
    bool moved = false;
    // The limits keep a strip of kBorder pixels of the title bar inside the target, so that the
    // dialog can be grabbed again.
    if (titleRect.left + kBorder >= targetWidth) {
        at.x = targetWidth - kBorder;
        moved = true;
    }
    if (titleRect.right - kBorder < 0) {
        // Puts the right edge exactly at kBorder, where the test above no longer holds.
        at.x = kBorder - size.x;
        moved = true;
    }
    if (titleRect.top + kBorder >= targetHeight) {
        at.y = targetHeight - kBorder;
        moved = true;
    }
    if (titleRect.bottom - kBorder < 0) {
        // Uses the title height, not the dialog height: the body may leave the target, the title
        // bar may not.
        at.y = kBorder - kTitleHeight;
        moved = true;
    }
    if (moved)
        setPosition(at.x, at.y);
    userInterface->changed = 1;
}

void UserInterface::UIDialog::onLeftUp()
{
    dragging = 0;
}

int UserInterface::UIDialog::onHover(int taken)
{
    // Claims the mouse with 1 when it is over the dialog, otherwise passes on what earlier widgets
    // reported.
    return isMouseThrough() ? taken : 1;
}

void UserInterface::UIDialog::open()
{
    closeButton.show();
    title.show();
    fadeIn();
}

void UserInterface::UIDialog::draw()
{
    TRACE_HERE();
    // Before the device test, so that a fade goes on while there is no device.
    fadeStep();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    const int a = colour.a;
    // Colour and alpha both come from the texture factor, since the vertices carry no colour. The
    // blend factors are not set here; those already on the device apply.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZRHW);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, scaledAlpha(dark, a).toARGB());
    // Four lines use eight vertices, so the light set below starts at lines + 8.
    device->DrawPrimitiveUP(D3DPT_LINELIST, 4, lines, sizeof(Vertex));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, scaledAlpha(light, a).toARGB());
    device->DrawPrimitiveUP(D3DPT_LINELIST, 4, lines + 8, sizeof(Vertex));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, scaledAlpha(base, a).toARGB());
    // Includes the client quad, which is then drawn again in its own colour; a translucent client
    // colour therefore shows base beneath it.
    for (int q = 0; q < 6; q++)
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, faces + q * 4, sizeof(Vertex));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, scaledAlpha(client, a).toARGB());
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, faces + 20, sizeof(Vertex));

    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The corner's own alpha times the fade. Only the factor's alpha is read, so its black has no
    // effect.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, Color::ColorARGB(a, 0, 0, 0).toARGB());
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    edgeTexture.bind(0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(TexturedVertex));
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners + 4, sizeof(TexturedVertex));

    // Puts back fixed values rather than captured ones: wrapping, linear filtering, modulated
    // colour and no blending. A state changed above needs its counterpart here.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Unbinds the corner texture so that later untextured drawing does not sample it.
    device->SetTexture(0, nullptr);
}

// The height of 30 is provisional until setText measures the text. The body starts at kBorder + 3
// and its width ends it at width - kBorder, clear of the right border.
UserInterface::TextDialog::TextDialog(D3D::Device::SwapChain* swapChainArgument, int x, int y, float edgeSizeArgument,
                                      int layerArgument, const String& titleText, UIFont::Face* font,
                                      const Color& baseArgument, const Color& titleColour, float targetAlphaArgument,
                                      float fadeSpeedArgument, int width, const Color& clientArgument)
    : UIDialog(swapChainArgument, x, y, intvec2d(width, 30), edgeSizeArgument, layerArgument, titleText, font,
               baseArgument, clientArgument, titleColour, targetAlphaArgument, fadeSpeedArgument),
      body(swapChainArgument, font, layerArgument + 1, width - 2 * kBorder - 3, 0, 0.5f, 0.1f)
{
    body.position = intvec2d(kBorder + 3, kTitleHeight + 3);
    body.parent = this;
}

UserInterface::TextDialog::~TextDialog()
{
    // Done here, while body still exists, so the user interface drops the dialog before its parts
    // are destroyed.
    if (userInterface)
        userInterface->removeWidget(this);
}

void UserInterface::TextDialog::setText(const String& text)
{
    body.setText(text.getText());
    // The height is read only after calc has laid out the new text. The cast drops a fraction:
    // 45.7 counts as 45 before the title, border and padding are added.
    body.calc();
    size.y = static_cast<int>(body.getHeight()) + kTitleHeight + kBorder + 6;
    // The frame's vertices still have the old height until this runs.
    layout();
}

void UserInterface::TextDialog::setTextColour(const Color& colourArgument)
{
    body.colour = colourArgument;
}

void UserInterface::TextDialog::open()
{
    body.show();
    UIDialog::open();
}
