// What a render view does every frame and on demand: update and render in their fixed order,
// present, the pick read-back, the visibility test of points, the copy of the back buffer, and the
// GDI copy with which a sleeping window repaints itself.
#include "render/SwapChain.h"

#include "core/CrashTrace.h"
#include "core/ExceptionGuard.h"
#include "core/String.h"
#include "render/FrameStatistics.h"
#include "render/RenderTexture.h"
#include "render/StructTexture.h"
#include "render/UserInterface.h"
#include "render/ViewSun.h"
#include "render/ViewScene.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

// Advances and draws a view, shows the picture, and reads pixels back to answer picks, visibility
// tests and captures. Picks and visibility tests draw the owner's pick pass into the device's one
// pick target, while the copying methods bring the view's picture into a system-memory texture.
// copyToTexture is the common step of those copies and works only while capturePending is set,
// clearing it afterwards. For the GDI copy, the bitmap and the lock on its texture live and end
// together. present gives up the back-buffer reference, so makeCurrent has to run before the view
// is drawn again.
TRACE_FILE(L"render/SwapChainFrame.cpp");

namespace D3D {

namespace {

// Alpha 127, red 255, green 0, blue 255.
const uint32_t kMarkerColour = 0x7FFF00FFu;
// One pixel of the pick target as a fraction of the view, 1/256 or about 0.0039.
const float kTexel = 1.0f / static_cast<float>(Device::SwapChain::kPickSize);
const float kMarkerSize = 2.0f;

// Pixel index of a fraction on the pick target, kept inside it (a fraction of 1 would
// address pixel 256).
int pickPixel(float position)
{
    // The position arrives already scaled to pixels: a fraction of 0.5 on 256 pixels comes in as
    // 128.
    int pixel = static_cast<int>(position);
    if (pixel < 0)
        return 0;
    if (pixel >= Device::SwapChain::kPickSize)
        return Device::SwapChain::kPickSize - 1;
    return pixel;
}

// depth = 1 / w; screen fractions with y downwards; hidden cleared.
void projectPoint(const matrix3d& m, OccludePos& point)
{
    const vec3d& p = point.position;
    // The point is a row vector with w = 1 multiplied by the matrix, so each result takes one
    // column. The projected z is not needed and is left out.
    float x = p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41;
    float y = p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42;
    float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
    // A w of zero has no reciprocal. The value -1 stands for it and falls below the limit of -0.5
    // by which testVisibility rejects points.
    point.depth = w != 0.0f ? 1.0f / w : -1.0f;
    // The range -1 to 1 becomes 0 to 1, with y turned over. With w = 10 and x = y = 5, depth is
    // 0.1 and the point lands at 0.75 across and 0.25 down.
    point.screenX = (point.depth * x + 1.0f) * 0.5f;
    point.screenY = 1.0f - (point.depth * y + 1.0f) * 0.5f;
    point.hidden = 0;
}

// The view goes in and the result comes out through one record, since the guard passes its
// callback a single pointer.
struct PresentCall
{
    Device::SwapChain* view;
    HRESULT result;
};

void presentCall(void* argument)
{
    PresentCall* call = static_cast<PresentCall*>(argument);
    const D3DPRESENT_PARAMETERS& parameters = call->view->presentParameters();
    call->result = call->view->getSwapChain()->Present(nullptr, nullptr, parameters.hDeviceWindow, nullptr, 0);
}

// Blue, green and red of one pixel of the format; black for formats not listed.
Color24 convertPixel(const uint8_t* source, D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // These formats store blue in the lowest byte, so the source is read backwards to give
        // red, green, blue.
        return Color24(source[2], source[1], source[0]);
    case D3DFMT_R5G6B5: {
        unsigned v = source[0] | (source[1] << 8);
        // Each channel is shifted to the top of its byte and the low bits stay zero. A white pixel
        // 0xFFFF therefore gives 248, 252, 248 and not 255.
        return Color24(((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        unsigned v = source[0] | (source[1] << 8);
        return Color24(((v >> 10) & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, (v & 0x1F) << 3);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        unsigned v = source[0] | (source[1] << 8);
        return Color24(((v >> 8) & 0xF) << 4, ((v >> 4) & 0xF) << 4, (v & 0xF) << 4);
    }
    default:
        return Color24();
    }
}

// The formats here must match those of convertPixel. The result 0 marks a format that captureImage
// cannot read and fills with black.
int bytesOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// Margin in pixels around the update rectangle painted from the GDI copy.
const int kPaintMargin = 40;

// Bytes of one row of a device-dependent bitmap: rows are word-aligned.
LONG bitmapRowBytes(int width, int bitsPerPixel)
{
    // The bit count is rounded up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, which
    // take 5 words or 10 bytes.
    return static_cast<LONG>((width * bitsPerPixel + 15) / 16 * 2);
}

// The locked texture's rows into the bitmap, packed when the texture's pitch differs from the
// bitmap's row length.
void fillBitmap(HBITMAP bitmap, const D3DLOCKED_RECT& locked, const intvec2d& size, int bitsPerPixel)
{
    LONG rowBytes = bitmapRowBytes(size.x, bitsPerPixel);
    // SetBitmapBits expects the rows back to back at the bitmap's own length, so the locked memory
    // can be passed directly only when its pitch is the same.
    if (locked.Pitch == rowBytes) {
        SetBitmapBits(bitmap, static_cast<DWORD>(rowBytes * size.y), locked.pBits);
        return;
    }
    uint8_t* packed = new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * size.y];
    // Without memory for the packed rows the bitmap simply keeps its old contents.
    if (!packed)
        return;
    // Taking the shorter length keeps the copy inside both rows. A 101-pixel row of 32 bits needs
    // 404 bytes, so with a pitch of 416 the last 12 bytes of each source row are skipped; a
    // shorter source row is filled up with zeros.
    size_t copied = static_cast<size_t>(locked.Pitch < rowBytes ? locked.Pitch : rowBytes);
    for (int y = 0; y < size.y; ++y) {
        uint8_t* row = packed + static_cast<size_t>(y) * rowBytes;
        memcpy(row, static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, copied);
        memset(row + copied, 0, static_cast<size_t>(rowBytes) - copied);
    }
    SetBitmapBits(bitmap, static_cast<DWORD>(rowBytes * size.y), packed);
    delete[] packed;
}

} // namespace

void Device::SwapChain::update(bool updateEntities)
{
    TRACE_HERE();
    if (sky)
        sky->update();
    if (staticEntities)
        staticEntities->update();
    // Passing false holds back the view's entities alone, while the rest of the update goes on.
    if (entities && updateEntities)
        entities->update();
    // Ways, terrain and water are single shared instances and not members of the view, so they are
    // updated by whichever view runs this.
    Way::instance().update();
    Terrain::instance().updateLod();
    WaterManager::instance().update();
    if (meadow)
        meadow->update();
    if (sun)
        sun->update(*this);
    if (insects)
        insects->update();
    if (horizon)
        horizon->update();
}

void Device::SwapChain::render(int pass, bool ui, bool overlay, int widgetFilter, int entityArgument, bool horizonOn, bool waterOn,
                               bool meadowOn, bool particlesOn)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = Device::device;
    if (!d3d)
        return;
    FrameStatistics::startFrame();
    // Nothing between this and EndScene may return early, because Direct3D requires the two calls
    // to be paired.
    d3d->BeginScene();
    if (viewInterface)
        viewInterface->renderBegin();
    if (sky)
        sky->render();
    Terrain::instance().draw(this, pass);
    if (insects)
        insects->render();
    if (entities)
        entities->render(pass, 1, entityArgument);
    Way::instance().render(1);
    // The meadow is drawn in two parts, with argument 1 before the water and horizon and with 0
    // after them. Both depend on the same switch, so it is drawn in full or not at all.
    if (meadow && meadowOn)
        meadow->render(1);
    if (waterOn)
        WaterManager::instance().render(this);
    if (horizon && horizonOn)
        horizon->render();
    if (meadow && meadowOn)
        meadow->render(0);
    SpriteManager::renderList(sprites);
    if (viewInterface)
        viewInterface->renderAfterSprites();
    // The sun's effects come after the scene and the sprites, so they are laid over what has been
    // drawn, while particles, overlay and user interface still go on top of them.
    if (sun) {
        sun->drawScreenGlare();
        sun->drawGlow(*this, false);
        sun->drawFlare(*this);
    }
    if (particles && particlesOn)
        particles->render(1);
    if (overlay)
        getDevice()->getBlurOverlay().render(viewInterface, *this);
    // The owner's two hooks depend on the ui switch and not on the view having a UserInterface, so
    // an owner can draw its own layer in a view without one.
    if (ui) {
        if (viewInterface)
            viewInterface->renderBeforeUi();
        if (userInterface)
            userInterface->render(widgetFilter != 0);
        if (viewInterface)
            viewInterface->renderAfterUi();
    }
    d3d->EndScene();
}

void Device::SwapChain::present()
{
    TRACE_HERE();
    RenderTarget& base = targetStack[0];
    // The back-buffer reference is dropped before presenting, and the next makeCurrent fetches it
    // again. Direct3D also refuses a reset while a reference to a back buffer is held, and this
    // method may start one below.
    if (base.holdsReference)
        releaseInterface(&base.colour);
    base.colour = nullptr;
    base.holdsReference = 0;
    // The result starts out as a lost device, so a view without a swap chain passes both calls
    // below and goes straight to the reset.
    PresentCall call = {this, D3DERR_DEVICELOST};
    if (swapChain)
        call.result = frameBridge.present(Device::device, swapChain, parameters.hDeviceWindow);
    // S_FALSE from the frame bridge leads to an ordinary Present. With other results Present is
    // skipped, and the bridge's own result decides about the reset.
    if (swapChain && call.result == S_FALSE)
        ExceptionGuard::call(presentCall, &call, nullptr, nullptr);
    // A lost device, or a view whose swap chain a failed reset left out, is reset now.
    if (call.result == D3DERR_DEVICELOST)
        getDevice()->reset(nullptr);
}

bool Device::SwapChain::readPickTarget()
{
    RenderTexture* target = getDevice()->pickTarget;
    // A render target in video memory cannot be read directly, so its pixels are copied to the
    // system-memory surface, which can be locked. The call waits for the graphics processor, and
    // callers must have checked the device first.
    return target && target->lockSurface &&
           SUCCEEDED(Device::device->GetRenderTargetData(target->targetSurface, target->lockSurface));
}

uint32_t Device::SwapChain::pickColour(float fx, float fy)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = Device::device;
    RenderTexture* target = getDevice()->pickTarget;
    if (!d3d || !target || !viewInterface)
        return 0;
    if (!pushRenderTexture(target, target->depthSurface))
        return 0;
    d3d->BeginScene();
    // The target is cleared to 0, so a pixel that nothing covers gives the same answer as a failed
    // pick.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    viewInterface->renderPickPass();
    d3d->EndScene();
    // The pop comes before the early returns of the read-back, so the target stack is balanced on
    // each of those paths.
    popRenderTarget();

    if (!readPickTarget())
        return 0;
    D3DLOCKED_RECT locked;
    if (FAILED(target->lockSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    int x = pickPixel(fx * static_cast<float>(target->width));
    int y = pickPixel(fy * static_cast<float>(target->height));
    // Rows are addressed by the pitch, which may exceed the width times 4 bytes. A fraction of 0.5
    // on a target 256 pixels wide reads column 128.
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
    uint32_t colour = reinterpret_cast<const uint32_t*>(row)[x];
    target->lockSurface->UnlockRect();
    return colour;
}

void Device::SwapChain::testVisibility(OccludePos* points, int count, bool skipRender)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = Device::device;
    RenderTexture* target = getDevice()->pickTarget;
    // Leaving here changes no point, so the hidden flags keep what the caller put into them.
    if (!d3d || !target || !viewInterface || !points || count < 1)
        return;

    const vec3d eye = camera.position;
    // The side planes are narrowed for the tests and the pick pass below and put back at the end.
    // A return added in between would leave the camera with the narrow frustum.
    const ViewFrustrum savedFrustum = camera.worldFrustum;
    if (count == 1) {
        // Narrow the side planes around the line of sight to the single point.
        projectPoint(camera.viewProjection, points[0]);
        float sx = points[0].screenX;
        float sy = points[0].screenY;
        // The four offsets go round the point in order: left, below, right, above. Neighbours in
        // this list span one side of a thin pyramid from the eye, and the index modulo 4 joins the
        // last to the first.
        const float offsets[4][2] = {{-kTexel, 0.0f}, {0.0f, kTexel}, {kTexel, 0.0f}, {0.0f, -kTexel}};
        vec3d directions[4];
        for (int i = 0; i < 4; ++i)
            directions[i].setPickDirectionFromScreen(sx + offsets[i][0], sy + offsets[i][1], camera.projection,
                                                     camera.view);
        vec3d towards;
        vec3d::minus(towards, points[0].position, eye);
        for (int i = 0; i < 4; ++i) {
            vec3d normal;
            vec3d::cross(normal, directions[i], directions[(i + 1) % 4]).normalize();
            // Inward normals: the line of sight lies inside.
            if (vec3d::dot(normal, towards) < 0.0f)
                normal.scale(-1.0f);
            // Planes 2 to 5 are the four sides, each passing through the eye. Planes 0 and 1 are
            // left as they were.
            camera.worldFrustum.planes[2 + i].setNormalPoint(normal, eye);
        }
    } else {
        // Only what covers a point's pixel counts: the side planes close around the screen
        // rectangle of the points in view, a texel wider on each side.
        float left = 2.0f, top = 2.0f, right = -1.0f, bottom = -1.0f;
        for (int i = 0; i < count; ++i) {
            projectPoint(camera.viewProjection, points[i]);
            const OccludePos& point = points[i];
            if (point.depth < -0.5f || point.screenX < 0.0f || point.screenX > 1.0f || point.screenY < 0.0f ||
                point.screenY > 1.0f)
                continue;
            // A single point in view at 0.5 gives a range from about 0.496 to 0.504, so even one
            // point leaves a rectangle with some area.
            left = std::min(left, point.screenX - kTexel);
            right = std::max(right, point.screenX + kTexel);
            top = std::min(top, point.screenY - kTexel);
            bottom = std::max(bottom, point.screenY + kTexel);
        }
        // With no point in view, left is still 2 and right -1, and the frustum stays as it was.
        if (left <= right) {
            const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            vec3d directions[4];
            for (int i = 0; i < 4; ++i)
                directions[i].setPickDirectionFromScreen(corners[i][0], corners[i][1], camera.projection, camera.view);
            vec3d towards;
            // The direction through the middle of the rectangle is certain to lie inside, so it
            // decides which way the normals must face.
            towards.setPickDirectionFromScreen(0.5f * (left + right), 0.5f * (top + bottom), camera.projection,
                                               camera.view);
            for (int i = 0; i < 4; ++i) {
                vec3d normal;
                vec3d::cross(normal, directions[i], directions[(i + 1) % 4]).normalize();
                if (vec3d::dot(normal, towards) < 0.0f)
                    normal.scale(-1.0f);
                camera.worldFrustum.planes[2 + i].setNormalPoint(normal, eye);
            }
        }
    }

    for (int i = 0; i < count; ++i) {
        OccludePos& point = points[i];
        projectPoint(camera.viewProjection, point);
        const vec3d& p = point.position;
        // Points outside the view are settled here without a ray test. They get no marker in the
        // pick pass either.
        if (point.depth < -0.5f || point.screenX < 0.0f || point.screenX > 1.0f || point.screenY < 0.0f ||
            point.screenY > 1.0f) {
            point.hidden = 1;
            continue;
        }
        // The terrain test works on a copy of the point, so the caller's position stays unchanged
        // whatever happens to the end of the ray.
        vec3d target = p;
        // The entities are asked only when the terrain has not already hidden the point. Whatever
        // these tests hide is skipped when the markers are drawn.
        if (Terrain::instance().intersectRay(eye, target, nullptr, 3) != 0 ||
            (entities && entities->rayTest(p, eye, nullptr, nullptr) != 0))
            point.hidden = 1;
    }

    if (!skipRender) {
        // This puts the view's camera on the device before the pick pass. It must precede the
        // push, because it sets the back buffer as the target.
        makeCurrent();
        if (pushRenderTexture(target, target->depthSurface)) {
            d3d->BeginScene();
            // Only depth is cleared, as old colours do no harm: a point's pixel gets either its
            // marker or the colour of what covers it in this pass. The markers are drawn after the
            // pass so that the depth test can reject the covered ones.
            d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            viewInterface->renderPickPass();
            // The marker's colour comes from the texture factor alone. It has to arrive unchanged,
            // since the read-back looks for exactly this value.
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            d3d->SetRenderState(D3DRS_TEXTUREFACTOR, kMarkerColour);
            d3d->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE);
            // The vertex is a position at the origin followed by a point size of 2 pixels. The
            // world matrix set for each point moves it into place.
            const float marker[4] = {0.0f, 0.0f, 0.0f, kMarkerSize};
            for (int i = 0; i < count; ++i) {
                if (points[i].hidden)
                    continue;
                matrix3d world;
                world.m41 = points[i].position.x;
                world.m42 = points[i].position.y;
                world.m43 = points[i].position.z;
                d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
                d3d->DrawPrimitiveUP(D3DPT_POINTLIST, 1, marker, sizeof(marker));
            }
            // The world matrix and the texture stages are set back to common values, so later
            // drawing is not shifted to the last marker or painted in its colour.
            matrix3d identity;
            d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d3d->EndScene();
            popRenderTarget();

            // The target is read only after the scene has ended and the target has been popped
            // from the device.
            readVisibility(target, points, count);
        }
    }

    camera.worldFrustum = savedFrustum;
}

void Device::SwapChain::readVisibility(RenderTexture* target, OccludePos* points, int count)
{
    // Two entries per point, x and then y. Points already hidden keep -1 in both and are not
    // looked up.
    std::vector<int> pixels(2 * size_t(count), -1);
    for (int i = 0; i < count; ++i)
        if (!points[i].hidden) {
            // Direct3D 9 puts pixel centres at whole coordinates, so adding a half before
            // truncation picks the nearest one: 0.3 across is 76.8 and gives pixel 77.
            pixels[2 * i] = pickPixel(kPickSize * points[i].screenX + 0.5f);
            pixels[2 * i + 1] = pickPixel(kPickSize * points[i].screenY + 0.5f);
        }
    if (visibilityReadBack.start(Device::device, target->targetSurface, pixels.data(), count, kMarkerColour)) {
        // This first call takes what has already finished and does not wait for the graphics
        // processor.
        visibilityReadBack.collect(false);
        // The first test of this many points has no earlier answer: it waits for its own.
        if (visibilityReadBack.resultCount() != count)
            visibilityReadBack.collect(true);
        // Answers are matched to points by index alone, and they may come from an earlier call. A
        // caller should therefore keep its points in the same order from one call to the next.
        if (visibilityReadBack.resultCount() == count) {
            const std::vector<uint8_t>& hidden = visibilityReadBack.resultHidden();
            // The answer can only hide points. One that the ray tests have hidden stays hidden
            // even if an earlier picture showed it.
            for (int i = 0; i < count; ++i)
                if (hidden[size_t(i)])
                    points[i].hidden = 1;
        }
        return;
    }
    // Without a copy or a query of its own the target is read at once.
    D3DLOCKED_RECT locked;
    // When the target cannot be read, the points keep the result of the ray tests.
    if (!readPickTarget() || FAILED(target->lockSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return;
    for (int i = 0; i < count; ++i) {
        if (points[i].hidden)
            continue;
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(pixels[2 * i + 1]) * locked.Pitch;
        // Any other value at the pixel means that the marker was rejected by the depth test there.
        if (reinterpret_cast<const uint32_t*>(row)[pixels[2 * i]] != kMarkerColour)
            points[i].hidden = 1;
    }
    target->lockSurface->UnlockRect();
}

void Device::SwapChain::copyBackBuffer(StructTexture& texture, int width, int height)
{
    TRACE_HERE();
    if (!Device::device)
        return;
    // A single -1 is enough to take both dimensions from the back buffer, so a given width is not
    // combined with a default height.
    if (width == -1 || height == -1) {
        width = static_cast<int>(parameters.BackBufferWidth);
        height = static_cast<int>(parameters.BackBufferHeight);
    }
    // System memory is needed because the copy is filled with GetRenderTargetData, which writes
    // only to that pool, and because the picture is then read through a lock.
    texture.create(String(L"SysBackBuffer"), width, height, 1, 0, parameters.BackBufferFormat, D3DPOOL_SYSTEMMEM);
    // The flag is set by force, since copyToTexture would otherwise return without filling the new
    // texture.
    capturePending = 1;
    copyToTexture(texture);
}

void Device::SwapChain::copyToTexture(StructTexture& texture, bool updateBitmap)
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = Device::device;
    if (!d3d || !capturePending)
        return;
    IDirect3DTexture9* destination = texture.isEmpty() ? nullptr : texture.getD3DTexture();
    if (!destination) {
        // The request is dropped, so it is not tried again until a new capture is asked for.
        capturePending = 0;
        return;
    }
    // The texture of a GDI copy stays locked between paints.
    bool withBitmap = updateBitmap && gdiBitmap;
    // Direct3D cannot copy into a locked surface, so the lock is lifted for the copy and taken
    // again at the end.
    if (withBitmap)
        destination->UnlockRect(0);
    IDirect3DSurface9* destinationSurface = nullptr;
    if (FAILED(destination->GetSurfaceLevel(0, &destinationSurface)))
        destinationSurface = nullptr;
    D3DSURFACE_DESC desc = texture.getLevelDesc(0);

    // GetRenderTargetData accepts neither a multisampled source nor one of another size or format.
    // If any of these holds, the picture has to be drawn again into a plain target.
    bool resample = parameters.MultiSampleType != D3DMULTISAMPLE_NONE ||
                    desc.Width != parameters.BackBufferWidth || desc.Height != parameters.BackBufferHeight ||
                    desc.Format != parameters.BackBufferFormat;
    if (destinationSurface && resample) {
        // Drawn at the view's own size and then shrunk: what lays itself out by the size of the
        // target it is drawn into (the menu bar at the bottom, captions) keeps the view's layout,
        // which the clicks and frames after the copy go by.
        const int viewWidth = static_cast<int>(parameters.BackBufferWidth);
        const int viewHeight = static_cast<int>(parameters.BackBufferHeight);
        // A 1024 by 768 view copied to a 256 by 192 texture is drawn at full size and then shrunk
        // by StretchRect. If just the format or the multisampling differs, the sizes agree and no
        // second target is needed.
        const bool shrink = static_cast<int>(desc.Width) != viewWidth || static_cast<int>(desc.Height) != viewHeight;
        RenderTexture* copy = RenderTexture::acquire(kCopyTargetKey, viewWidth, &RenderTexture::getList(), viewHeight,
                                                     desc.Format, false, true);
        // Without shrinking this is the same pointer as copy, which the code below uses to skip
        // the stretch and to avoid removing one target twice.
        RenderTexture* shrunk = copy && shrink
                                    ? RenderTexture::acquire(kCopyTargetKey, static_cast<int>(desc.Width),
                                                             &RenderTexture::getList(), static_cast<int>(desc.Height),
                                                             desc.Format, false, false)
                                    : copy;
        if (copy && shrunk) {
            // The view's camera, fog and light must be on the device before the scene is drawn,
            // and the off-screen target is then pushed above the back buffer.
            makeCurrent();
            if (pushRenderTexture(copy, nullptr)) {
                d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                render(1, true, true, 0, 1, true, true, true, true);
                popRenderTarget();
                if (shrunk == copy ||
                    SUCCEEDED(d3d->StretchRect(copy->targetSurface, nullptr, shrunk->targetSurface, nullptr,
                                               D3DTEXF_LINEAR)))
                    d3d->GetRenderTargetData(shrunk->targetSurface, destinationSurface);
            }
        }
        if (shrunk && shrunk != copy)
            RenderTexture::remove(shrunk, &RenderTexture::getList());
        if (copy)
            RenderTexture::remove(copy, &RenderTexture::getList());
    } else if (destinationSurface && swapChain) {
        // With equal size and format and no multisampling the last frame is read straight from the
        // back buffer. GetBackBuffer adds a reference, which is released here at once.
        IDirect3DSurface9* backBuffer = nullptr;
        if (SUCCEEDED(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
            d3d->GetRenderTargetData(backBuffer, destinationSurface);
            backBuffer->Release();
        }
    }
    releaseInterface(&destinationSurface);

    if (withBitmap) {
        D3DLOCKED_RECT locked;
        // If the lock fails, the bitmap keeps the previous picture. The texel size is given in
        // bits, so 4 bytes become 32.
        if (SUCCEEDED(destination->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            fillBitmap(gdiBitmap, locked, gdiBitmapSize, StructTexture::bytesPerTexel(desc.Format) * 8);
    }
    capturePending = 0;
}

bool Device::SwapChain::captureImage(surface2d<Color24>& image, int width, int height, bool flip)
{
    TRACE_HERE();
    StructTexture copy;
    copyBackBuffer(copy, width, height);
    if (copy.isEmpty())
        return false;
    IDirect3DTexture9* texture = copy.getD3DTexture();
    D3DSURFACE_DESC desc = copy.getLevelDesc(0);
    D3DLOCKED_RECT locked;
    // The lock makes the rows readable by the processor, and each return after it has to unlock
    // the texture first.
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    int w = static_cast<int>(desc.Width);
    int h = static_cast<int>(desc.Height);
    image.allocate(w, h);
    // The size is checked again after the allocation, because the loop below writes w by h pixels
    // without further tests.
    if (!image.columns || image.width != w || image.height != h) {
        texture->UnlockRect(0);
        return false;
    }
    int bytes = bytesOf(desc.Format);
    for (int y = 0; y < h; ++y) {
        // With flip and a height of 480, row 0 of the image is read from row 479 of the texture.
        int sourceRow = flip ? h - 1 - y : y;
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(sourceRow) * locked.Pitch;
        for (int x = 0; x < w; ++x)
            image.pixel(x, y) = bytes ? convertPixel(row + x * bytes, desc.Format) : Color24();
    }
    texture->UnlockRect(0);
    return true;
}

void Device::SwapChain::prepareGdiCopy(StructTexture& texture)
{
    TRACE_HERE();
    // An existing copy is kept, since making another would lose its bitmap and lock the texture
    // twice. Where the frame bridge is offered no copy is needed.
    if (!Device::device || gdiBitmap || FrameBridgeView::offered(parameters.hDeviceWindow))
        return;
    copyBackBuffer(texture, -1, -1);
    if (texture.isEmpty())
        return;
    IDirect3DTexture9* d3dTexture = texture.getD3DTexture();
    D3DSURFACE_DESC desc = texture.getLevelDesc(0);
    D3DLOCKED_RECT locked;
    if (!d3dTexture || FAILED(d3dTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        texture.release();
        return;
    }
    HWND window = parameters.hDeviceWindow;
    HDC screen = GetDC(window);
    int bitsPerPixel = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen)
        ReleaseDC(window, screen);

    // The bitmap takes the texture's bits as they are, so their depth must be the window's.
    intvec2d size(static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    HBITMAP bitmap = nullptr;
    // Comparing in bits, a format of 4 bytes fits only a window of 32 bits per pixel. If the
    // device context could not be had, the depth is 0 and no bitmap is made.
    if (bitsPerPixel > 0 && bitsPerPixel == StructTexture::bytesPerTexel(desc.Format) * 8) {
        bitmap = CreateBitmap(size.x, size.y, 1, static_cast<UINT>(bitsPerPixel), nullptr);
        if (bitmap)
            fillBitmap(bitmap, locked, size, bitsPerPixel);
    }
    if (!bitmap) {
        // Each failure after the copy leaves the texture unlocked and released, so no half-made
        // copy remains.
        d3dTexture->UnlockRect(0);
        texture.release();
        return;
    }
    // The member is set last, so a bitmap handle in it means that the texture is locked as well.
    gdiBitmap = bitmap;
    gdiBitmapSize = size;
}

void Device::SwapChain::paintFromCopy(StructTexture& texture)
{
    TRACE_HERE();
    if (frameBridge.repaint(parameters.hDeviceWindow)) {
        // A repaint through the bridge counts as a paint too, so releaseGdiCopyAfter measures its
        // delay from here.
        lastBlitTime = timeGetTime();
        return;
    }
    prepareGdiCopy(texture);
    if (!gdiBitmap)
        return;
    // Without a pending capture this returns at once and the bitmap is painted as it is. A copy
    // made just above has already cleared the flag.
    copyToTexture(texture, true);

    HWND window = parameters.hDeviceWindow;
    HDC windowDc = GetDC(window);
    if (!windowDc)
        return;
    HDC memoryDc = CreateCompatibleDC(windowDc);
    if (memoryDc) {
        HGDIOBJ previous = SelectObject(memoryDc, gdiBitmap);
        RECT area;
        // The update rectangle is lost once the window is validated, so the caller has to paint
        // from the copy before that happens.
        if (!GetUpdateRect(window, &area, FALSE))
            SetRectEmpty(&area);
        // An update from 100 to 200 is painted from 60 to 240. The limits keep it within the
        // bitmap: one that starts at 10 begins at 0 and not at -30.
        area.left = area.left - kPaintMargin < 0 ? 0 : area.left - kPaintMargin;
        area.top = area.top - kPaintMargin < 0 ? 0 : area.top - kPaintMargin;
        area.right = area.right + kPaintMargin > gdiBitmapSize.x ? gdiBitmapSize.x : area.right + kPaintMargin;
        area.bottom = area.bottom + kPaintMargin > gdiBitmapSize.y ? gdiBitmapSize.y : area.bottom + kPaintMargin;
        if (area.right > area.left && area.bottom > area.top)
            BitBlt(windowDc, area.left, area.top, area.right - area.left, area.bottom - area.top, memoryDc, area.left,
                   area.top, SRCCOPY);
        // The earlier bitmap goes back into the context first. GDI does not delete a bitmap that
        // is still selected, and releaseGdiCopy has to delete this one.
        SelectObject(memoryDc, previous);
        DeleteDC(memoryDc);
    }
    ReleaseDC(window, windowDc);
    lastBlitTime = timeGetTime();
}

void Device::SwapChain::releaseGdiCopy(StructTexture& texture)
{
    TRACE_HERE();
    if (!Device::device || !gdiBitmap)
        return;
    DeleteObject(gdiBitmap);
    gdiBitmap = nullptr;
    gdiBitmapSize.clear();
    if (!texture.isEmpty()) {
        IDirect3DTexture9* d3dTexture = texture.getD3DTexture();
        // This ends the lock that prepareGdiCopy took and that copyToTexture renews, and it must
        // precede the release of the texture.
        if (d3dTexture)
            d3dTexture->UnlockRect(0);
    }
    texture.release();
}

// With a last paint at 0xFFFFFF00 and the clock now at 0x100, the difference is 0x200, which is
// 512 milliseconds as intended.
void Device::SwapChain::releaseGdiCopyAfter(StructTexture& texture, int milliseconds)
{
    // Signed difference: survives the wrap-around of the clock.
    if (static_cast<int32_t>(timeGetTime() - lastBlitTime) >= milliseconds)
        releaseGdiCopy(texture);
}

EntityPickResult Device::SwapChain::pickRay(int minLevel, const vec3d& start, vec3d& end, float* distance,
                                            int terrainLevel, void* messageData, int messageCode, bool wantTexCoord)
{
    TRACE_HERE();
    EntityPickResult result = {0, nullptr};
    float local = 0.0f;
    // The rest of the method works on one reference, whether or not the caller wants the distance.
    // It reads FLT_MAX when no entity was hit.
    float& best = distance ? *distance : local;
    best = FLT_MAX;
    float hitDistance = FLT_MAX;
    EntityManager::SubEntity* hit = nullptr;
    if (entities && entities->rayCast(start, end, minLevel, &hitDistance, &hit, wantTexCoord) && hitDistance < FLT_MAX) {
        result.kind = 1;
        result.hit = hit;
        best = hitDistance;
    }
    // The segment ends at the entity hit when there was one, so a terrain hit on it lies nearer.
    if (Terrain::instance().intersectRay(start, end, nullptr, static_cast<unsigned>(terrainLevel)) != 0) {
        // The entity is dropped, so it gets no message. The distance is not updated and still
        // holds that of the entity hit, or FLT_MAX.
        result.kind = 2;
        result.hit = nullptr;
    }
    if (messageCode != -1 && result.hit) {
        // The event carries pointers to this call's arguments, so a handler must copy what it
        // wants to keep beyond onPick.
        EntityManager::PickEvent event = {&start, &end, best, messageData, messageCode};
        result.hit->owner->onPick(result.hit, event);
    }
    return result;
}

} // namespace D3D
