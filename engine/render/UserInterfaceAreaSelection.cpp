// Lasso and rectangle selection: collecting the outline, its triangles and drawing it.
#include "render/UserInterfaceAreaSelection.h"

#include "render/Device.h"

// Turns the points of a mouse drag into an outline with a fan of triangles and draws it filled and
// framed. begin stores the first point, addPoint extends the lasso or rebuilds the rectangle, and
// from three points on it refreshes the triangles and the dots that draw uses. end resets the
// counts, which alone say how much of each array is valid. beginPending stays 1 until the outline
// has three points, which lets end tell a click from a drag.
UserInterface::AreaSelection::AreaSelection()
    : mode(modeLasso), dots(8), outline(64), outlineCount(0), triangles(64), triangleCount(0), dotCount(0),
      beginPending(0)
{
}

UserInterface::AreaSelection::~AreaSelection() {}

bool UserInterface::AreaSelection::append(const vec2d& point)
{
    vec2d* slot = outline.at(outlineCount);
    if (!slot)
        return false;
    *slot = point;
    ++outlineCount;
    return true;
}

void UserInterface::AreaSelection::begin(const vec2d& point)
{
    lastPoint = point;
    append(point);
    beginPending = 1;
}

void UserInterface::AreaSelection::addPoint(const vec2d& point)
{
    // Moves without a begin are ignored.
    if (outlineCount == 0)
        return;
    const float dx = point.x - lastPoint.x;
    const float dy = point.y - lastPoint.y;
    // Compares squares, so no root is needed: a move of (3, 2) gives 13 and is dropped, (4, 1)
    // gives 17 and is taken.
    if (dx * dx + dy * dy <= 16.0f)
        return;
    if (mode == modeLasso) {
        if (!append(point))
            return;
        lastPoint = point;
    } else {
        // In this mode lastPoint never moves and remains the start corner. Start (10, 10) and
        // point (50, 30) give (10, 10), (50, 10), (50, 30), (10, 30).
        const vec2d start = lastPoint;
        outlineCount = 0;
        append(start);
        append(vec2d(point.x, start.y));
        append(point);
        append(vec2d(start.x, point.y));
    }
    if (outlineCount < 3)
        return;
    // onBegin runs once per gesture, before the triangles are built and before the first onChange.
    if (beginPending) {
        onBegin();
        beginPending = 0;
    }
    triangulate();
    onChange();

    // The highest index is fetched first, so one null check covers the lower ones in the loop.
    Dot* closing = dots.at(outlineCount);
    if (!closing)
        return;
    for (int i = 0; i < outlineCount; ++i) {
        const vec2d& p = *outline.at(i);
        *dots.at(i) = Dot{p.x, p.y, 0.0f, 1.0f};
    }
    *closing = *dots.at(0);
    // Leaves out the closing dot: four points fill five dots, and the count 4 is the number of
    // line segments draw needs.
    dotCount = outlineCount;
}

void UserInterface::AreaSelection::triangulate()
{
    triangleCount = 0;
    // n points make n - 2 triangles; for four points the last index is 5. If it can't be had, the
    // count stays 0.
    if (!triangles.at(3 * (outlineCount - 2) - 1))
        return;
    const vec2d first = *outline.at(0);
    for (int k = 1; k + 1 < outlineCount; ++k) {
        *triangles.at(3 * triangleCount) = first;
        *triangles.at(3 * triangleCount + 1) = *outline.at(k);
        *triangles.at(3 * triangleCount + 2) = *outline.at(k + 1);
        ++triangleCount;
    }
}

int UserInterface::AreaSelection::end()
{
    // Read before the reset below clears it.
    const int wasClick = beginPending;
    outlineCount = 0;
    dotCount = 0;
    triangleCount = 0;
    beginPending = 0;
    return wasClick;
}

void UserInterface::AreaSelection::draw(const Color& lineColour, const Color& fillColour)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (dotCount < 1 || !device)
        return;
    device->SetFVF(D3DFVF_XYZRHW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE,
                           D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, lineColour.toARGB());
    device->DrawPrimitiveUP(D3DPT_LINESTRIP, static_cast<UINT>(dotCount), dots.getData(), sizeof(Dot));
    // The drag direction decides the winding, so culling must be off for the fill to show either
    // way round.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, fillColour.toARGB());
    if (dotCount > 2)
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, static_cast<UINT>(dotCount - 2), dots.getData(), sizeof(Dot));
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                       D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
