// The editor's frame: mouse, zoom, hover and drags of the handles, the orbiting camera, the
// mouse capture, the axis cross with its grid and the selection brackets.
#include "scene/Editor.h"

#include "core/Camera.h"
#include "platform/UserInput.h"
#include "render/SwapChain.h"

#include <cmath>

namespace {

// Runs the editor's frame and input. Each update reads keys and pointer, applies the wheel zoom,
// tests the handles for hover, passes a running drag to the hovered handle and then places the
// orbiting camera. Mouse messages only start and end drags and orbiting; the movement itself
// happens in update, through the flags moving, scaling, rotating and orbiting. Squared zoom serves
// both as camera distance and as handle scale, so the two stay in step. Call update before draw,
// since it places the handles and sets the view transform. The drawing code sets device states and
// then puts back fixed values.
uint32_t grey(int level)
{
    return 0xFF000000u | (static_cast<uint32_t>(level) << 16) | (static_cast<uint32_t>(level) << 8) |
           static_cast<uint32_t>(level);
}

// Without indices, consecutive vertices pair up into lines, so vertexCount must be twice
// lineCount. Both UP calls leave stream 0 unset on the device, and a mesh drawn afterwards has to
// bind its buffers again.
void drawLines(IDirect3DDevice9* d3d, const Editor::Axis::Vertex* vertices, int vertexCount, const uint16_t* indices,
               int lineCount)
{
    if (indices)
        d3d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, static_cast<UINT>(vertexCount), static_cast<UINT>(lineCount),
                                    indices, D3DFMT_INDEX16, vertices, sizeof(Editor::Axis::Vertex));
    else
        d3d->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(lineCount), vertices, sizeof(Editor::Axis::Vertex));
}

} // namespace

Editor::Axis::Axis(float size)
{
    // The tip at 6 lands 0.24 size from the origin, well inside the grid, which reaches 1.5 size.
    const float scale = 0.04f * size;
    static const uint32_t colours[3] = {0xFF7F0000u, 0xFF007F00u, 0xFF00007Fu};
    // Along the axis (a) and across it (b): origin, tip, the arrowhead's two back points, and a
    // mark of two crossing lines beyond the tip.
    static const float shape[8][2] = {
        {0.0f, 0.0f}, {6.0f, 0.0f}, {5.8f, 0.2f}, {5.8f, -0.2f},
        {6.5f, -0.25f}, {7.0f, 0.25f}, {6.5f, 0.25f}, {7.0f, -0.25f},
    };
    // Five vertex pairs: the shaft 0-1, the arrowhead 1-2 and 1-3, and the mark 4-5 and 6-7.
    static const uint16_t lines[10] = {0, 1, 1, 2, 1, 3, 4, 5, 6, 7};
    for (int k = 0; k < 3; ++k) {
        // The flat arrowhead spreads along y for the x and z axes; the y axis can't spread along
        // itself and takes x.
        const int across = k == 1 ? 0 : 1;
        for (int i = 0; i < 8; ++i) {
            Vertex& v = axisVertices[8 * k + i];
            float c[3] = {0.0f, 0.0f, 0.0f};
            c[k] = shape[i][0] * scale;
            c[across] = shape[i][1] * scale;
            v.position.set(c[0], c[1], c[2]);
            v.colour = colours[k];
        }
        // Each axis owns eight vertices, so its indices shift by 8k: the z axis's tip is 8 * 2 + 1
        // = 17.
        for (int i = 0; i < 10; ++i)
            axisIndices[10 * k + i] = static_cast<uint16_t>(8 * k + lines[i]);
    }
    // 60 lines each way across a square of side 3 size, every tenth darker.
    const float half = 1.5f * size;
    const float cell = 3.0f * size / 60.0f;
    for (int i = 0; i < 60; ++i) {
        const float at = -half + cell * static_cast<float>(i);
        const uint32_t colour = i % 10 == 0 ? grey(51) : grey(127);
        // Four vertices for each i: the first two run along x at z = at, the last two along z at x
        // = at.
        Vertex* alongX = &gridVertices[4 * i];
        alongX[0].position.set(-half, 0.0f, at);
        alongX[1].position.set(half, 0.0f, at);
        alongX[2].position.set(at, 0.0f, -half);
        alongX[3].position.set(at, 0.0f, half);
        for (int j = 0; j < 4; ++j)
            alongX[j].colour = colour;
    }
}

void Editor::Axis::draw()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The x and z axes lie in the grid's plane. Drawn without depth writes, the grid can't hide or
    // flicker through the axes that follow.
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    drawLines(d3d, gridVertices, kGridVertices, nullptr, kGridVertices / 2);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    drawLines(d3d, axisVertices, kAxisVertices, axisIndices, kAxisIndices / 2);
    // A second pass with colour writes off puts only the grid's depth into the buffer, so that
    // later depth-tested drawing is sorted against its lines.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    drawLines(d3d, gridVertices, kGridVertices, nullptr, kGridVertices / 2);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Builds four points for each box corner, the corner and the ends of its three arms, in world
// space; hence the identity world matrix. That makes 32 points and 24 lines.
void Editor::Object::drawSelection()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!selected || !d3d)
        return;
    OrientedBox box;
    getBox(box);
    const vec3d* axes[3] = {&box.axis1, &box.axis2, &box.axis3};
    const float halves[3] = {box.half1, box.half2, box.half3};
    vec3d points[32];
    uint16_t indices[48];
    for (int corner = 0; corner < 8; ++corner) {
        float sign[3];
        vec3d p = box.center;
        for (int k = 0; k < 3; ++k) {
            // Bit k of the corner number picks the side along axis k: corner 5 (binary 101) is on
            // the negative side of axes 1 and 3 and the positive side of axis 2.
            sign[k] = (corner >> k) & 1 ? -1.0f : 1.0f;
            const float t = 0.15f * 2.0f * halves[k];
            // Brackets stand 6% outside the box so they don't coincide with its edges. For a half
            // size of 1, t is 0.3, the corner sits at 1.06 and its arm runs back to 0.76.
            const float reach = sign[k] * (halves[k] + 0.2f * t);
            p.x += axes[k]->x * reach;
            p.y += axes[k]->y * reach;
            p.z += axes[k]->z * reach;
        }
        points[4 * corner] = p;
        // A separate loop, because the arms start from p, which is complete only once all three
        // axes have been added.
        for (int k = 0; k < 3; ++k) {
            const float back = -sign[k] * 0.15f * 2.0f * halves[k];
            vec3d end(p.x + axes[k]->x * back, p.y + axes[k]->y * back, p.z + axes[k]->z * back);
            points[4 * corner + 1 + k] = end;
            indices[6 * corner + 2 * k] = static_cast<uint16_t>(4 * corner);
            indices[6 * corner + 2 * k + 1] = static_cast<uint16_t>(4 * corner + 1 + k);
        }
    }
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The vertices hold only a position, so the colour comes from the texture factor.
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000u);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetFVF(D3DFVF_XYZ);
    d3d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 32, 24, indices, D3DFMT_INDEX16, points, sizeof(vec3d));
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    if (D3D::Device::currentView)
        D3D::Device::currentView->enableFog();
}

Editor::Editor(D3D::Device::SwapChain* previewView, Interface* editorClient, float size, int tools)
    : allowedTools(tools), currentTools(toolMove | toolScale), view(previewView), client(editorClient), enabled(1),
      axis(size), moveHovered(0), scaleHovered(0), rotateHovered(0), moving(0), scaling(0), rotating(0),
      orbiting(0), lastCtrl(0), movingViewTarget(0), yaw(135.0f), pitch(-25.0f), zoom(3.0f), zoomMinimum(1.0f),
      zoomMaximum(50.0f), savedClip(), captured(0), savedMoveTarget(nullptr)
{
    if (HWND handle = window())
        getUserInput().setUp(handle);
    if (view) {
        DirectionalLight& light = view->light;
        const float levels[3] = {0.75f, 0.2f, 0.7f};
        float* colours[3] = {light.diffuse, light.ambient, light.specular};
        for (int i = 0; i < 3; ++i)
            colours[i][0] = colours[i][1] = colours[i][2] = levels[i];
    }
}

Editor::~Editor()
{
    // The clip rectangle and the hidden cursor would outlast the editor, so a capture still held
    // is undone first.
    if (captured)
        releaseCapture();
    move.setTarget(nullptr);
    scale.setTarget(nullptr);
    rotation.setTarget(nullptr);
    getUserInput().shutDown();
}

HWND Editor::window() const
{
    return view ? view->presentParameters().hDeviceWindow : nullptr;
}

// Tools outside the mask need no change to currentTools, because active() combines both masks:
// with only toolMove allowed, current tools 3 still give 1 & 3 & 2 = 0 for scaling.
void Editor::setAllowedTools(int tools)
{
    allowedTools = tools;
    if (!(tools & toolRotate))
        currentTools = toolMove | toolScale;
}

void Editor::toggleTools()
{
    if (!(allowedTools & toolRotate))
        return;
    if (currentTools == (toolMove | toolScale))
        currentTools = toolRotate;
    else if (currentTools == toolRotate)
        currentTools = toolMove | toolScale;
}

void Editor::setMoveViewTarget(bool on)
{
    // Repeating the same state must do nothing: a second "on" would save the view target itself as
    // the handle's own target and lose the real one.
    if (on == (movingViewTarget != 0))
        return;
    if (on) {
        // The pointer is kept without ownership and put back later, so the target must live until
        // the mode goes off.
        savedMoveTarget = move.getTarget();
        move.setTarget(&viewTarget);
    } else {
        move.setTarget(savedMoveTarget);
        savedMoveTarget = nullptr;
    }
    movingViewTarget = on ? 1 : 0;
}

String Editor::getTitle()
{
    return client ? client->getTitle() : String(L"");
}

bool Editor::capture()
{
    HWND handle = window();
    POINT point;
    RECT rectangle;
    // Checked before anything is changed, so a failed capture leaves cursor and clip as they were.
    if (!handle || !GetCursorPos(&point) || !GetWindowRect(handle, &rectangle) || !PtInRect(&rectangle, point))
        return false;
    ShowCursor(FALSE);
    GetClipCursor(&savedClip);
    // The right and bottom edges of a RECT are exclusive, so one pixel more on each side pins the
    // cursor to a single point.
    RECT spot = {point.x, point.y, point.x + 1, point.y + 1};
    ClipCursor(&spot);
    captured = 1;
    return true;
}

void Editor::releaseCapture()
{
    // ShowCursor counts its calls, so each hide needs exactly one show; the flag keeps repeated
    // releases from unbalancing the count.
    if (!captured)
        return;
    ShowCursor(TRUE);
    ClipCursor(&savedClip);
    captured = 0;
}

// Ends at most one drag. The flag is cleared before the client is called, so isMoving() or
// isRotating() already answers false inside onEditorDone. Rotation has no capture to release, as
// its drag follows the pointer's ray instead of the mouse movement.
bool Editor::endDrag()
{
    if (moving) {
        moving = 0;
        releaseCapture();
        if (client)
            client->onEditorDone();
        return true;
    }
    if (scaling) {
        scaling = 0;
        releaseCapture();
        return true;
    }
    if (rotating) {
        rotating = 0;
        rotation.endDrag();
        if (client)
            client->onEditorDone();
        return true;
    }
    return false;
}

void Editor::update()
{
    // GetKeyState sets the top bit while a key is down, which makes the SHORT negative.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool left = GetKeyState(VK_LBUTTON) < 0;
    HWND handle = window();
    if (view)
        Cursor::update(handle, &view->camera, mouse);

    if (handle && mouse.windowUnderCursor == handle) {
        SetFocus(handle);
        const UserInput& input = getUserInput();
        const int steps = input.wheelUp ? 1 : input.wheelDown ? -1 : 0;
        // Steps are even in zoom but not in distance: one notch from 3.0 to 2.7 brings the camera
        // from 9 to 7.29.
        zoom -= static_cast<float>(steps) * 0.3f;
        if (zoom < zoomMinimum)
            zoom = zoomMinimum;
        if (zoom > zoomMaximum)
            zoom = zoomMaximum;
    }

    // The same value as the camera distance in placeCamera, so handles scaled by it keep about the
    // same size on screen at any zoom.
    const float s = zoom * zoom;
    const vec3d origin = view ? view->camera.position : vec3d();
    const vec3d& ray = mouse.pickDirection;
    // Hover is frozen during a drag or orbit, so a drag keeps its axis even when the ray leaves
    // the handle.
    if (!orbiting && enabled && !moving && !scaling && !rotating) {
        // Scale points are tested first and win over the move handle where both lie under the ray.
        scaleHovered = active(toolScale) && scale.hitTest(origin, ray, s);
        moveHovered = 0;
        if (active(toolMove)) {
            // The move hit test is skipped here, so its old highlight has to be cleared by hand.
            if (scaleHovered)
                move.highlight = 0;
            else
                moveHovered = move.hitTest(origin, ray, s);
        }
        rotateHovered = active(toolRotate) && rotation.getTarget() && rotation.hitTest(origin, ray, s);
    }

    if (enabled) {
        if (moving && moveHovered) {
            move.drag(view, s);
            if (client)
                client->onEditorChanged();
        } else if (scaling && scaleHovered) {
            scale.drag(view, s);
            if (client)
                client->onEditorChanged();
        } else if (rotating && rotateHovered) {
            rotation.drag(origin, ray, s);
            if (client)
                client->onEditorChanged();
        }
    }

    // Acts only when Ctrl changes, and before move.update below, so the handle is placed at its
    // new target in the same frame.
    if (ctrl != (lastCtrl != 0)) {
        setMoveViewTarget(ctrl);
        lastCtrl = ctrl ? 1 : 0;
    }

    if (enabled) {
        // Runs after the drags, so that placements and hit boxes follow the target just moved; the
        // next hover test uses them.
        move.update(s);
        rotation.update(s);
    }

    if (orbiting) {
        const vec2d& movement = getUserInput().mouseMovement;
        yaw -= movement.x * 0.2f;
        pitch += movement.y * 0.2f;
        // Stops short of straight up or down, where the view direction would be parallel to the up
        // vector given to the camera.
        if (pitch < -89.9f)
            pitch = -89.9f;
        if (pitch > 89.9f)
            pitch = 89.9f;
    }
    placeCamera();

    // Catches a release whose button message didn't reach this window; after a normal release
    // endDrag has already cleared the flags.
    if ((moving || scaling || rotating) && !left)
        endDrag();
}

// Puts the camera on a sphere around the view target, along the z row of the pitch and yaw
// rotation. It runs in each update because the target may have been dragged as well. The light
// direction is the reversed view direction, so the lighting turns with the camera.
void Editor::placeCamera()
{
    if (!view)
        return;
    matrix3d rx, ry, orbit;
    rx.setRotationX(pitch);
    ry.setRotationY(yaw);
    orbit.multiply(rx, ry);
    const float distance = zoom * zoom;
    Camera& camera = view->camera;
    camera.position.set(viewTarget.x + orbit.m31 * distance, viewTarget.y + orbit.m32 * distance,
                        viewTarget.z + orbit.m33 * distance);
    vec3d look;
    vec3d::minus(look, viewTarget, camera.position).normalize();
    camera.setOrientation(&look, vec3d(0.0f, 1.0f, 0.0f));
    camera.update();
    if (IDirect3DDevice9* d3d = D3D::Device::device)
        d3d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&camera.view));
    vec3d::negated(view->light.direction, look);
}

void Editor::onMouseMessage(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        if (orbiting || !enabled)
            break;
        // Starting a move or scale needs the capture; with the pointer outside the window it fails
        // and no drag begins.
        if (moveHovered && capture())
            moving = 1;
        else if (scaleHovered && capture())
            scaling = 1;
        else if (rotateHovered) {
            rotation.beginDrag(view ? view->camera.position : vec3d(), mouse.pickDirection);
            rotating = 1;
        }
        break;
    case WM_LBUTTONUP:
        // endDrag answers true when this release finished a drag, which keeps the end of a drag
        // from also picking an object. A disabled editor goes straight to picking.
        if ((!enabled || !endDrag()) && client)
            client->pickObject(mouse);
        break;
    case WM_RBUTTONDOWN:
        // Refused during a move or scale, which already hold the capture; the single saved clip
        // rectangle can serve only one holder.
        if (!orbiting && !moving && !scaling && capture())
            orbiting = 1;
        break;
    case WM_RBUTTONUP:
        if (orbiting) {
            orbiting = 0;
            releaseCapture();
        }
        break;
    default:
        break;
    }
}

// Handles are drawn without a depth test, so they show through the object; call this after the
// scene, or later drawing may cover them.
void Editor::draw()
{
    if (!enabled)
        return;
    const float s = zoom * zoom;
    if (active(toolMove))
        move.draw(false, s);
    if (active(toolScale))
        scale.draw(false, s);
    if (active(toolRotate))
        rotation.draw(false, s);
}

// Clears the depth buffer too, so the current target needs one attached, or the call fails.
void Editor::clearView(uint32_t colour)
{
    if (IDirect3DDevice9* d3d = D3D::Device::device)
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}
