// Drawing of a virtual space: the panel as a stencil mask over frosted glass, the item frames,
// icons and captions, the controls, and the opening and closing fade.
#include "items/VirtualSpace.h"

#include "core/Camera.h"
#include "core/Timer.h"
#include "items/FileImageManager.h"
#include "items/ItemHost.h"
#include "base/GlobalSettings.h"

#include <d3d9.h>

#include <math.h>

namespace {

// Position, diffuse colour and one pair of texture coordinates, in that order.
// VirtualSpace::Vertex must have the same layout, because its size is the stride of the draws that
// use this format.
const DWORD vertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Share of the fade covered per frame at a frame factor of 1: from 0, eleven steps reach 0.99 and
// the twelfth is clamped to 1.
const float fadeRate = 0.09f;

D3DCOLOR argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return D3DCOLOR_ARGB(a, r, g, b);
}

void setStencil(IDirect3DDevice9* device, bool on)
{
    device->SetRenderState(D3DRS_STENCILENABLE, on ? TRUE : FALSE);
}

// Colour and alpha taken from the vertices.
void vertexColourStates(IDirect3DDevice9* device)
{
    // The frames carry their own colours and alpha, so neither a texture nor the factor may take
    // part.
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Colour from the texture, alpha = texture alpha times the factor's.
void iconStates(IDirect3DDevice9* device)
{
    // The factor supplies just the alpha here; its colour has no effect on an icon. renderIcon()
    // sets it for each item.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

// The corners come in triangle-strip order, so the way round the edge is 0, 1, 3, 2. Joining 1 to
// 2 would draw a diagonal.
void drawOutline(IDirect3DDevice9* device, const VirtualSpace::Vertex corners[4])
{
    const VirtualSpace::Vertex lines[8] = {corners[0], corners[1], corners[1], corners[3],
                                           corners[3], corners[2], corners[2], corners[0]};
    device->DrawPrimitiveUP(D3DPT_LINELIST, 4, lines, sizeof(VirtualSpace::Vertex));
}

} // namespace

// Paints from back to front: stencil mask, depth mark, glass, scroll bar, frames and icons,
// buttons, captions, and finally whatever is being dragged. Much of the device state carries over
// from one step to the next, so moving a step means checking which states it inherits. The fade
// advances at the end, so a frame shows the fraction left by the one before.
void VirtualSpace::render()
{
    IDirect3DDevice9* device = D3D::Device::device;
    const Camera* camera = VirtualSpaceManager::link->getCamera(manager->getWindow());
    if (device && camera) {
        // The whole space fades through this one value: a fraction of 0.5 gives 124, and a fully
        // open space 248, so it stays slightly translucent.
        const uint8_t alpha = uint8_t(248.0f * openFraction);
        // Panels and cells are seen from either side.
        DWORD cullMode = D3DCULL_CCW;
        device->GetRenderState(D3DRS_CULLMODE, &cullMode);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        matrix3d identity;
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        device->SetFVF(vertexFormat);

        // The panel into the stencil.
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
        // With colour and depth off, the draw below touches nothing but the stencil, and the mask
        // covers the whole panel even where something nearer stands in front.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        setStencil(device, true);
        // Every pixel of the panel passes and is set to 1, over a buffer just cleared to 0, so no
        // mask of a space drawn earlier remains.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILREF, 1);
        device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
        device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, panelVertices, sizeof(Vertex));
        device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                           D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        // From here the stencil lets through only pixels marked 1 and no longer changes.
        // setStencil() just switches the test on and off, so this comparison holds for the rest of
        // the method.
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        setStencil(device, false);

        // Depth mark over the panel's screen area.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        // These vertices are already in screen coordinates and skip the transforms. Colour writes
        // are off and depth writes on, so this draw affects the depth buffer alone.
        device->SetFVF(D3DFVF_XYZRHW);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screenQuad, sizeof(ScreenVertex));
        device->SetFVF(vertexFormat);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                           D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);

        // The glass, tinted; the outline of the active space; the scroll bar.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without the depth test, the order of the calls below decides what lies on top.
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        applyGlassStates(*camera, alpha);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, panelVertices, sizeof(Vertex));
        endGlassStates();
        // Only the colour source is changed: the alpha still comes from the factor, as
        // applyGlassStates() left it, so the outline fades with the panel.
        if (isActive()) {
            device->SetTexture(0, nullptr);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, argb(alpha, 190, 190, 190));
            drawOutline(device, panelVertices);
        }
        if (scrollRange > 0.001f)
            scrollbar->render(*camera, alpha);

        // Set here in either case, because Scrollbar::render() leaves the test on but runs only
        // when there is something to scroll.
        setStencil(device, true);
        // Frames take their alpha from fixed vertex colours and ignore the panel's, so during a
        // fade they would stand out at full strength.
        if (fadeState == Idle) {
            vertexColourStates(device);
            for (int i = firstVisible; i < endVisible; ++i)
                if (showsOnPanel(i))
                    itemAt(i)->renderFrame();
            if (scrollRange > 0.001f)
                scrollbar->renderOutline();
        }
        // Cells that lie partly beyond the panel's edge are cut off by the stencil, which is on
        // for these icons.
        iconStates(device);
        for (int i = firstVisible; i < endVisible; ++i)
            if (showsOnPanel(i))
                itemAt(i)->renderIcon(alpha);

        // The buttons are not held to the panel's area. They are drawn with the icon states and
        // with the factor left by the last icon or, without icons, by the glass or scroll bar; all
        // of these carry the panel's alpha.
        setStencil(device, false);
        for (int i = 0; i < 4; ++i)
            getButton(i).render();

        setStencil(device, true);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        // Captions on the panel go first, clipped by the stencil. Dragged items come second
        // because renderCaption() switches the stencil off for them and does not switch it on
        // again.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = firstVisible; i < endVisible; ++i)
                if (pass == 1 ? itemAt(i)->isDragged() : showsOnPanel(i))
                    itemAt(i)->renderCaption(alpha);

        // The captions ran with lighting and depth on and blending off, so the icon state is built
        // up again. Dragged icons follow all captions and therefore lie over them.
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        device->SetFVF(vertexFormat);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        iconStates(device);
        for (int i = firstVisible; i < endVisible; ++i)
            if (itemAt(i)->isDragged())
                itemAt(i)->renderIcon(alpha);

        // Of the states changed here, only the cull mode goes back to the value that was found.
        // The others get fixed values, so code that draws afterwards starts from these and not
        // from its own earlier settings.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, cullMode);
        setStencil(device, false);
    }

    // This stands outside the device and camera test on purpose of the fade: a closing space must
    // reach closed even when it can't be drawn, or arrange() would never remove it. The step
    // follows the frame factor, so a factor of 2 moves the fraction by 0.18.
    const float step = fadeRate * Timer::frameFactor.load();
    if (fadeState == Opening) {
        openFraction += step;
        if (openFraction >= 1.0f) {
            openFraction = 1.0f;
            fadeState = Idle;
        }
    } else if (fadeState == Closing) {
        openFraction -= step;
        if (openFraction <= 0.0f) {
            openFraction = 0.0f;
            closed = 1;
        }
    }
}

void VirtualSpace::applyGlassStates(const Camera& camera, uint8_t alpha)
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Screen coordinates of the blurred view from the camera-space position.
    const StructTexture* glass = VirtualSpaceManager::link->getGlassTexture(manager->getWindow());
    if (glass)
        glass->bind(0);
    else
        device->SetTexture(0, nullptr);
    matrix3d bias, glassMatrix;
    // Turns clip coordinates into texture coordinates: u = (0.5x + 0.5w) / w and v = (0.5w - 0.5y)
    // / w, with w in the third place as the divisor. For x = 2, y = 2, w = 4 that gives u = 0.75
    // and v = 0.25; v is flipped because textures run downwards.
    bias.set(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f);
    glassMatrix.multiply(camera.projection, bias);
    device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&glassMatrix));
    // The coordinates are generated from the camera-space position, so those in the vertices are
    // ignored and the glass stays aligned with the screen however the panel is turned.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Without a glass texture the panel is a flat light grey from the factor. With one, each
    // channel is scaled by 235/255, so 200 becomes about 184.
    device->SetTextureStageState(0, D3DTSS_COLOROP, glass ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // The texture's own alpha is left out; opacity depends on the fade alone.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, argb(alpha, 235, 235, 235));
}

bool VirtualSpace::showsOnPanel(int index) const
{
    const Item* item = itemAt(index);
    if (item->isDragged())
        return false;
    const OrientedBox& cell = item->getBox();
    vec3d offset;
    vec3d::minus(offset, cell.center, panel.center);
    // Panel and cell overlap along this axis while their centres are closer than the two half
    // sizes together. With halves of 50 and 10, an offset of 55 still shows and 60 does not. The
    // axis must have unit length for this to hold.
    return fabsf(vec3d::dot(offset, panel.axis2)) < panel.half2 + cell.half2;
}

void VirtualSpace::endGlassStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Without this, the next textured draw would take projected screen positions instead of the
    // coordinates in its vertices. Texture, factor, colour and alpha sources stay as they were,
    // and the outline and scroll thumb build on that.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void VirtualSpace::Item::renderFrame()
{
    const bool selected = isSelected(), hot = isHovered();
    if (!selected && !hot)
        return;
    IDirect3DDevice9* device = D3D::Device::device;
    // k2, k1, k3, k0 of the cell.
    Vertex corners[4] = {quad[3], quad[2], quad[1], quad[0]};
    // Selection takes precedence over hovering when both apply.
    const D3DCOLOR line = selected ? argb(255, 125, 162, 206) : argb(255, 184, 214, 251);
    for (Vertex& corner : corners)
        corner.colour = line;
    drawOutline(device, corners);
    // The -Y side (k2, k1) and the +Y side (k3, k0).
    const uint8_t r = selected ? 193 : 184, g = selected ? 219 : 214, b = selected ? 252 : 251;
    const uint8_t upper = selected ? 130 : 40, lower = selected ? 180 : 100;
    // The outline has already been submitted, so the same corners can be recoloured for the fill.
    // The two alphas blend across the cell, from 130 to 180 when selected and from 40 to 100 when
    // hovered.
    corners[0].colour = corners[1].colour = argb(upper, r, g, b);
    corners[2].colour = corners[3].colour = argb(lower, r, g, b);
    const Vertex fill[6] = {corners[0], corners[1], corners[2], corners[2], corners[1], corners[3]};
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, fill, sizeof(Vertex));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void VirtualSpace::Item::renderIcon(uint8_t alpha)
{
    IDirect3DDevice9* device = D3D::Device::device;
    StructTexture* picture = nullptr;
    // A thumbnail is preferred to the icon, and the shared empty icon stands in while neither is
    // loaded.
    if (!getThumbnailTexture().isEmpty())
        picture = &getThumbnailTexture();
    else if (!getIconTexture().isEmpty())
        picture = &getIconTexture();
    else
        picture = ItemHost::instance->getEmptyIconTexture();
    if (picture)
        picture->bind(0);
    else
        device->SetTexture(0, nullptr);
    FileImageManager* images = FileImageManager::instance();
    const bool arrow = (state & StateShortcut) && globalSettings && globalSettings->shortcutIcons && images &&
                       !images->getShortcutTexture().isEmpty();
    if (arrow) {
        images->getShortcutTexture().bind(1);
        // The arrow uses the same coordinates as the icon, since the vertices carry one pair. It
        // is laid over the icon by its own alpha, while this stage passes on the icon's alpha, so
        // the arrow's clear areas cut no holes.
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    }
    // Cut and hidden items are drawn at half the panel's alpha, 124 instead of 248; both flags
    // together fade no further.
    const bool faint = (state & (StateCut | StateHidden)) != 0;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, argb(faint ? uint8_t(alpha / 2) : alpha, 235, 235, 235));
    // A dragged icon may lie outside the panel, where the mask would erase it. The stencil stays
    // off afterwards, which is why render() draws dragged icons last.
    if (isDragged())
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    // Undoes the halving for a faint item, because the buttons are drawn with whatever factor
    // remains.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, argb(alpha, 235, 235, 235));
    // The extra stages must be switched off, or the arrow would also appear on the next icon and
    // on the buttons.
    if (arrow) {
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
}

void VirtualSpace::Item::renderCaption(uint8_t alpha)
{
    // The caption takes the panel's alpha before it is drawn, so it fades together with the icon.
    colour.a = alpha;
    if (isDragged())
        D3D::Device::device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    draw();
}

void VirtualSpace::Button::render()
{
    if (!isShown())
        return;
    IDirect3DDevice9* device = D3D::Device::device;
    // The grey picture wins over the hover picture. A missing picture falls through to the next
    // choice, so a button without special pictures still shows its plain one.
    StructTexture& picture = disabled && !greyTexture.isEmpty() ? greyTexture
                             : hovered && !hoverTexture.isEmpty() ? hoverTexture
                                                                 : texture;
    picture.bind(0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
}

void VirtualSpace::Scrollbar::render(const Camera& camera, uint8_t alpha)
{
    IDirect3DDevice9* device = D3D::Device::device;
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // The track borrows the panel's glass, so both show the same blurred view and fade alike.
    space->applyGlassStates(camera, alpha);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, trackQuad, sizeof(Vertex));
    space->endGlassStates();
    // The thumb stays lit during a drag even when the cursor slips off it.
    const bool lit = hovered || dragging;
    device->SetRenderState(D3DRS_TEXTUREFACTOR,
                           lit ? argb(alpha, 184, 214, 251) : argb(alpha, 180, 180, 180));
    device->SetTexture(0, nullptr);
    // Only the colour needs setting; the alpha still comes from the factor through the glass
    // states.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, thumbTriangle, sizeof(Vertex));
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
}

void VirtualSpace::Scrollbar::renderOutline()
{
    IDirect3DDevice9* device = D3D::Device::device;
    // Each corner appears twice because a line list takes separate pairs. The colours come from
    // the vertices, so render() calls this while vertexColourStates() applies.
    const Vertex lines[6] = {thumbTriangle[0], thumbTriangle[1], thumbTriangle[1],
                             thumbTriangle[2], thumbTriangle[2], thumbTriangle[0]};
    device->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(Vertex));
}
