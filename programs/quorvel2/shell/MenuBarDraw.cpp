// Drawing the menu bar: its pieces mixed into the window's milk glass, so that the bar looks
// like frosted glass, with the panels of the open sub-menus.
#include "shell/MenuBar.h"

#include "shell/MenuButton.h"

#include "core/Scalar.h"
#include "render/Device.h"
#include "render/MilkGlass.h"
#include "render/SwapChain.h"

namespace {

// Bar offsets from the view's edge: hidden and fully in.
const float hiddenOffset = -53.0f;
const float shownOffset = -20.0f;

} // namespace

void Window::Menu::Piece::load(const wchar_t* name, const wchar_t* extension, int resourceId)
{
    texture.loadResource(String(name), String(extension), uint16_t(resourceId), -1, -1, nullptr, 1,
                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1, false);
    if (texture.isEmpty())
        return;
    const D3DSURFACE_DESC description = texture.getLevelDesc(0);
    if (description.Width == 0)
        return;
    width = float(description.Width);
    height = float(description.Height);
    mode = modeTexture;
}

// The height becomes 0 and draw takes the quad's height from the piece, so the caller has to set
// height before a colour piece covers any pixels.
void Window::Menu::Piece::setColour(const Color& value)
{
    mode = modeColour;
    width = 0.0f;
    height = 0.0f;
    colour = value;
}

// Needs the vertex format and stage states that Menu::draw sets first: stage 0 supplies the glass
// and stage 1 mixes this piece over it. The width comes back even without a device or view, so a
// caller adding it to x keeps the same layout.
float Window::Menu::Piece::draw(D3D::Device::SwapChain* view, const vec2d& position, float drawWidth, bool mirrorX,
                                bool mirrorY, float alpha)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !view)
        return drawWidth;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (mode == modeColour) {
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    } else {
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        texture.bind(1);
    }
    const float viewWidth = float(view->currentTarget().width);
    const float viewHeight = float(view->currentTarget().height);
    const float left = position.x + 0.5f;
    const float top = position.y + 0.5f;
    const float right = position.x + drawWidth + 0.5f;
    const float bottom = position.y + height + 0.5f;
    // alpha must lie in 0 to 1: 1.0 gives 255, but 1.1 gives 280, which the mask turns into 24.
    // The diffuse colour can be black because stage 0 takes its colour from the texture.
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(int(alpha * 255.0f) & 0xFF, 0, 0, 0);
    const float corners[4][4] = {
        {left, top, 0.0f, 0.0f}, {right, top, 1.0f, 0.0f}, {right, bottom, 1.0f, 1.0f}, {left, bottom, 0.0f, 1.0f}};
    ScreenVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        ScreenVertex& v = vertices[i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = 0.0f;
        v.rhw = 1.0f;
        v.diffuse = diffuse;
        // The first set follows the screen position, so the glass stays in place while the bar
        // slides across it. At x 400 in a view 800 wide, u0 is 0.5 + 1/512, about 0.502.
        v.u0 = v.x / viewWidth + 1.0f / 512.0f;
        v.v0 = v.y / viewHeight + 1.0f / 512.0f;
        // Mirroring touches the second set alone; flipping the first would turn the glass behind
        // the piece around.
        v.u1 = mirrorX ? 1.0f - corners[i][2] : corners[i][2];
        v.v1 = mirrorY ? 1.0f - corners[i][3] : corners[i][3];
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(ScreenVertex));
    device->SetRenderState(D3DRS_CULLMODE, DWORD(D3D::getDevice()->defaultCullMode));
    return drawWidth;
}

void Window::Menu::draw()
{
    UserInterface::Widget::draw();
    IDirect3DDevice9* device = D3D::Device::device;
    const float eased = easeOutBack(progress);
    // Eased 0 gives -53, 0.5 gives -36 (cut from -36.5) and 1 gives -20.
    const int offset = int((1.0f - eased) * hiddenOffset + eased * shownOffset);
    const bool bottom = isAtBottom();
    const int viewHeight = swapChain ? swapChain->currentTarget().height : 0;
    position.x = rect.left;
    // The height comes from the old rectangle, so this must run before the lines that rewrite it.
    // With a view 600 high and a rectangle 40 high, a bottom bar sits at 600 - 40 - 13 + 53 = 600
    // when hidden and at 567 when fully in.
    position.y = bottom ? viewHeight - (rect.bottom - rect.top) - 13 - offset : offset;
    rect.top = position.y + (bottom ? 10 : 0);
    rect.bottom = int(size.y) + position.y + (bottom ? 10 : 0);
    if (!device)
        return;

    device->SetFVF(ScreenVertex::format);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    // In stage 0 the current value is the vertex diffuse, so the alpha given to Piece::draw passes
    // through.
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // The result is the piece's colour times the texture factor's alpha plus the glass times the
    // rest: a factor alpha of 64 shows about a quarter piece and three quarters glass.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    for (DWORD stage = 0; stage < 2; ++stage) {
        // At the view's right edge the glass coordinate passes 1 by 1/512; clamping keeps the
        // opposite edge of the glass from showing there.
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    const StructTexture* glass = window ? window->getMilkGlass().resultTexture() : nullptr;
    if (glass)
        glass->bind(0);
    else
        device->SetTexture(0, nullptr);

    float x = float(position.x);
    const float y = float(position.y);
    x += leftCap->draw(swapChain, vec2d(x, y), leftCap->width, false, bottom, 1.0f);
    for (int i = 0; i < buttonCount; ++i) {
        // The panel is drawn before the bar segment, so the segment lies on top where they
        // overlap. A colour piece replaces the texture factor, so the bar's own colour is set
        // again afterwards.
        buttons[i]->getSubMenu().drawBackground(x - 1.0f, y + (bottom ? -19.0f : 54.0f));
        device->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
        x += middle->draw(swapChain, vec2d(x, y), buttons[i]->width + 10.0f, false, bottom, 1.0f);
        if (i < buttonCount - 1)
            x += divider->draw(swapChain, vec2d(x, y), divider->width, false, bottom, 1.0f);
    }
    leftCap->draw(swapChain, vec2d(x, y), leftCap->width, true, bottom, 1.0f);

    // The states go to fixed values, not to those found on entry. The texture factor, the vertex
    // format and the texture of stage 0 stay as drawing left them.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTexture(1, nullptr);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
