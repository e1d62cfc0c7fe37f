// The decoration package's preview picture: its meshes drawn from above at an angle into a
// small render texture, kept in the package file's texture-dump layout.
#include "decorations/DecoPackage.h"

#include "core/DirectionalLight.h"
#include "decorations/DecoMesh.h"
#include "render/CoreDeviceBindings.h"
#include "render/RenderLock.h"
#include "render/RenderTexture.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <float.h>
#include <math.h>

namespace {

// Measures what the package shows, draws it into an off-screen target and stores the result as the
// preview bytes. ViewExtent collects box corners along the view's axes, and makePreview places and
// sizes an orthographic camera from that extent. The package's own meshes are drawn without the
// ball templates, together with those of the default style's package if there is one. The picture
// is then read back into a managed texture and written to the preview. Rendering stays locked from
// the creation of the textures until the preview is replaced.
typedef DecoManager::Functions F;

bool isBall(F& block, DecoManager::Mesh* mesh)
{
    // Measuring and drawing both skip these templates. The two loops must agree, or the frame
    // would not fit what is drawn.
    const F::Definition* balls = block.getDefinition(F::ChristmasBalls);
    return balls && balls->isTemplate(mesh);
}

// The extent of boxes along the three axes of a view's rotation.
struct ViewExtent {
    vec3d axis[3];
    vec3d min, max;
    bool empty;

    // Starting min at the largest and max at the smallest float lets the first corner replace
    // both.
    explicit ViewExtent(const matrix3d& view) : min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX), empty(true)
    {
        // Direct3D multiplies row vectors by the matrix, so a point's view x is its dot product
        // with the first column; the columns are therefore the view axes in world space.
        axis[0].set(view.m11, view.m21, view.m31);
        axis[1].set(view.m12, view.m22, view.m32);
        axis[2].set(view.m13, view.m23, view.m33);
    }

    void add(const OrientedBox& box)
    {
        // A box with no size would still pull its centre into the extent. One positive half is
        // enough to count, so a flat box of halves 1, 1, 0 is measured.
        if (box.half1 <= 0.0f && box.half2 <= 0.0f && box.half3 <= 0.0f)
            return;
        vec3d corners[8];
        box.getCorners(corners);
        for (const vec3d& p : corners) {
            const vec3d q(vec3d::dot(p, axis[0]), vec3d::dot(p, axis[1]), vec3d::dot(p, axis[2]));
            min.minimize(q);
            max.maximize(q);
        }
        empty = false;
    }
};

// The editor objects of these kinds belong to the picture.
const F::Kind framedKinds[] = {F::StickyNote, F::Wallpaper, F::URL, F::Zozazodor, F::TicTacToe};

} // namespace

void DecoManager::Package::makePreview(EnvMap* envMap, D3D::Device::SwapChain* view, int size)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device* device = D3D::getDevice();
    if (!d3d || !device || !view || size <= 0)
        return;
    D3D::lockRendering();
    StructTexture picture;
    picture.create(String(L"DecoPreview"), size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    RenderTexture* target = RenderTexture::acquire(0, size, nullptr, size, D3DFMT_A8R8G8B8, false, true);
    if (!target || picture.isEmpty()) {
        D3D::unlockRendering();
        return;
    }

    // Camera: the angles 35 and -22 degrees, orthographic around everything that is drawn.
    matrix3d viewMatrix;
    viewMatrix.setIdentity();
    viewMatrix.setRotationDegrees(35.0f, -22.0f, 0.0f);
    ViewExtent extent(viewMatrix);
    OrientedBox box;
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next)
        if (!isBall(functions, m->element)) {
            m->element->getBox(box);
            extent.add(box);
        }
    Package* style = nullptr;
    if (functions.style && decoManager)
        style = decoManager->getPackage(functions.defaultStyle, categoryNone);
    // When the default style is this very package its meshes are measured and drawn already, so
    // they are not taken twice.
    if (style == this)
        style = nullptr;
    if (style) {
        StructTexture noTexture;
        // The style package may not have been read yet; with force 0 it is read only when needed.
        style->load(view, &noTexture, 0);
        for (SCList<Mesh>::Node* m = style->getMeshes().getHead(); m; m = m->next) {
            m->element->getBox(box);
            extent.add(box);
        }
    }
    for (F::Kind kind : framedKinds)
        if (F::Definition* d = functions.getDefinition(kind)) {
            // The cast is unchecked, so framedKinds may list only kinds whose definition is a
            // BaseFunction.
            static_cast<F::BaseFunction*>(d)->getBox(box);
            extent.add(box);
        }
    // With nothing measured the limits are still FLT_MAX and -FLT_MAX, whose difference overflows.
    // The origin takes their place and the view becomes 0.05 wide.
    if (extent.empty)
        extent.min = extent.max = vec3d(0.0f, 0.0f, 0.0f);
    const vec3d mid((extent.min.x + extent.max.x) * 0.5f, (extent.min.y + extent.max.y) * 0.5f,
                    (extent.min.z + extent.max.z) * 0.5f);
    // The centre in world space, and the eye 40 before it along the view direction.
    vec3d eye;
    // These are view coordinates; summing the axes scaled by them turns the eye back into world
    // space. For a middle depth of 2 the eye sits at depth -38, so the middle ends up 40 in front
    // of it, inside the 1 to 800 range of the projection.
    const float along[3] = {mid.x, mid.y, mid.z - 40.0f};
    eye.x = extent.axis[0].x * along[0] + extent.axis[1].x * along[1] + extent.axis[2].x * along[2];
    eye.y = extent.axis[0].y * along[0] + extent.axis[1].y * along[1] + extent.axis[2].y * along[2];
    eye.z = extent.axis[0].z * along[0] + extent.axis[1].z * along[1] + extent.axis[2].z * along[2];
    viewMatrix.m41 = -vec3d::dot(eye, extent.axis[0]);
    viewMatrix.m42 = -vec3d::dot(eye, extent.axis[1]);
    viewMatrix.m43 = -vec3d::dot(eye, extent.axis[2]);
    // The larger extent serves both directions because the picture is square. A width of 2.0 and a
    // height of 1.2 give a side of 2.05, margin included.
    const float side = fmaxf(extent.max.x - extent.min.x, extent.max.y - extent.min.y) + 0.05f;
    matrix3d projection;
    projection.setOrthographic(side, side, 1.0f, 800.0f);

    view->pushRenderTexture(target, nullptr);
    // The clear colour has alpha 0, which marks the pixels where nothing is drawn.
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 240, 240, 240), 1.0f, 0);
    d3d->BeginScene();
    DirectionalLight light;
    light.direction.set(0.0f, 0.0f, -1.0f);
    for (int i = 0; i < 4; ++i) {
        light.diffuse[i] = 1.0f;
        light.specular[i] = i < 3 ? 0.6f : 1.0f;
        light.ambient[i] = i < 3 ? 0.7f : 1.0f;
    }
    D3D::apply(light);
    d3d->LightEnable(0, TRUE);
    matrix3d identity;
    identity.setIdentity();
    D3D::setTransform(identity, D3DTS_WORLD);
    device->pushView(&viewMatrix);
    device->pushProjection(&projection);
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next)
        if (!isBall(functions, m->element))
            m->element->render(envMap, view);
    if (style)
        for (SCList<Mesh>::Node* m = style->getMeshes().getHead(); m; m = m->next)
            m->element->render(envMap, view);
    view->fillAlpha(255, 0.0f);
    view->fillAlpha(0, 1.0f);
    d3d->EndScene();
    // Each push above needs its pop here, and the view's own light replaces the preview light, so
    // that later drawing finds its usual state.
    device->popView();
    device->popProjection();
    view->popRenderTarget();
    D3D::apply(view->light);

    target->readBack(picture);
    RenderTexture::remove(target, nullptr);
    picture.bleedIntoTransparent();
    // The old preview is dropped only now, after the new picture has been read back.
    preview.clear();
    picture.writeRaw(preview);
    preview.seek(0, SeekStart);
    // Marks the preview as present, so that loadPreview does not read the file's older one over
    // it.
    previewLoaded = 1;
    D3D::unlockRendering();
}
