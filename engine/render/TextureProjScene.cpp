// Where projections and shadow maps meet the scene: the entity manager's projection hooks, the
// sub-entities' description of a projection, the shadow maps' casters, and the view's scene as
// a receiver. The scene's headers come in through render/ViewScene.h.
#include "render/TextureProjScene.h"

#include "render/ShadowMap.h"
#include "render/TextureProjLight.h"
#include "render/ViewScene.h"

namespace {

// Null for a null projection as well as for one that is no light, so the hooks below can test the
// result alone before they touch light members. The static_cast relies on isLight being true for
// LightProj objects only.
LightProj* asLight(TextureProj* projection)
{
    return projection && projection->isLight() ? static_cast<LightProj*>(projection) : nullptr;
}

bool projectionIsOn(TextureProj* projection)
{
    return projection && !projection->disabled;
}

const ViewFrustrum* frustumOf(TextureProj* projection)
{
    return &projection->frustum;
}

bool projectionIsLight(TextureProj* projection)
{
    return asLight(projection) != nullptr;
}

bool projectionIsPointLight(TextureProj* projection)
{
    return asLight(projection) && projection->kind == TextureProj::kindPoint;
}

void aimLightAt(TextureProj* projection, const vec3d& point)
{
    if (LightProj* light = asLight(projection))
        light->aimAt(point);
}

// The shared states are captured before the projection's own block captures and changes anything.
// endProjection unwinds in the opposite order: the projection's saved states first, the shared
// ones last, so the device ends with what it had before begin.
void beginProjection(TextureProj* projection)
{
    if (TextureProj::sharedCapture && TextureProj::sharedApply) {
        TextureProj::sharedCapture->Capture();
        TextureProj::sharedApply->Apply();
    }
    projection->apply();
}

void endProjection(TextureProj* projection)
{
    projection->restoreStates();
    // Only the capture block matters here; it holds the states from before sharedApply.
    if (TextureProj::sharedCapture)
        TextureProj::sharedCapture->Apply();
}

void bindShadowMap(TextureProj* projection, DWORD stage)
{
    LightProj* light = asLight(projection);
    if (!light)
        return;
    light->shadowMap.bindResult(stage);
    // A cube map is looked up by direction, so its stage also needs a texture transform that takes
    // the camera view into account. Adding the stage works because the texture transform constants
    // are consecutive.
    if (light->shadowMap.layout == ShadowMap::layoutCube) {
        const matrix3d* view = D3D::getDevice()->getView();
        light->shadowMap.setCubeLookupTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage),
                                                view ? *view : matrix3d());
    }
}

// False leaves info untouched. A projection that is no light fills in the texture matrix alone, so
// the caller must have set the other fields to their defaults.
bool describe(TextureProj* projection, EntityManager::SubEntity::ProjectionInfo& info)
{
    if (!projection || projection->disabled)
        return false;
    // A pointer, not a copy: a later apply or aimAt shows through it, and the projection must
    // outlive info.
    info.textureMatrix = &projection->appliedMatrix;
    LightProj* light = asLight(projection);
    if (!light)
        return true;
    info.isLight = 1;
    info.kind = light->kind == TextureProj::kindPoint ? 0 : 1;
    info.intensity = light->intensity;
    info.falloff = light->inverseRange;
    info.red = light->colour.r;
    info.green = light->colour.g;
    info.blue = light->colour.b;
    info.position = light->getPosition();
    // For a point light this is the plane on the +z side, the first that updateFrustum writes.
    if (light->frustum.count > 0)
        info.firstPlane = light->frustum.planes[0];
    info.light = &light->light;
    const ShadowMap& map = light->shadowMap;
    // Without a usable map the callback stays as the caller left it.
    if (map.getMode() != ShadowMap::modeOff && map.boundTexture)
        info.bindShadowMap = bindShadowMap;
    return true;
}

} // namespace

int sceneCountCasters(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, const void* excluded, int* settled)
{
    // settled is not written on this path, so the caller needs a starting value in it.
    if (!view || !view->entities)
        return 0;
    return view->entities->countShadowCasters(frustum, static_cast<const EntityManager::Entity*>(excluded), settled);
}

bool sceneRenderCasters(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, int* settled)
{
    return view && view->entities && view->entities->renderShadowCasters(frustum, settled);
}

bool sceneInsectsIn(D3D::Device::SwapChain* view, const ViewFrustrum& frustum)
{
    return view && view->insects && view->insects->isAnyVisible(frustum);
}

bool sceneRenderInsects(D3D::Device::SwapChain* view, const ViewFrustrum& frustum)
{
    return view && view->insects && view->insects->renderVisible(frustum);
}

void TextureProj::connectScene()
{
    EntityManager::ProjectionCalls& calls = EntityManager::projectionCalls;
    // isOn doubles as the mark that the hooks are installed; later calls change nothing.
    if (calls.isOn)
        return;
    calls.isOn = projectionIsOn;
    calls.frustum = frustumOf;
    calls.isLight = projectionIsLight;
    calls.isPointLight = projectionIsPointLight;
    calls.aimAt = aimLightAt;
    calls.begin = beginProjection;
    calls.end = endProjection;
    EntityManager::SubEntity::describeProjection = describe;
}

void TextureProjSceneReceiver::addTexProj(TextureProj* projection)
{
    // The entity manager is looked up at each call, so the receiver may exist before the view has
    // one and after it is gone.
    if (view && view->entities)
        view->entities->addTexProj(projection);
}

void TextureProjSceneReceiver::removeTexProj(TextureProj* projection)
{
    if (view && view->entities)
        view->entities->removeTexProj(projection);
}
