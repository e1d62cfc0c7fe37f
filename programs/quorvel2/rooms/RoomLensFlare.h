// The flares of a room's lights: per light a camera-facing additive sprite, hidden while the
// light is occluded or off, and a glow sprite that only the environment-map pass shows.
#pragma once

#include "rooms/Room.h"

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/SCList.h"
#include "render/SwapChain.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"
#include "scene/SpriteManager.h"

#include <stdint.h>

class LightProj;

class Room::LensFlare : public TextureProj::Interface
{
public:
    // The flare and glow of one light. Both sprites join the view's sprite list.
    struct LightProjInfo
    {
        LightProjInfo(D3D::Device::SwapChain* view, LightProj* light, const StructTexture& flareTexture,
                      const StructTexture& glowTexture);
        // Both sprites leave the view's list.
        ~LightProjInfo();
        LightProjInfo(const LightProjInfo&) = delete;
        LightProjInfo& operator=(const LightProjInfo&) = delete;

        LightProj* light;
        SpriteManager::Sprite flare;
        SpriteManager::Sprite glow;
        int32_t savedHidden;
        // The flare's tint (alpha 0).
        Color colour;

    private:
        SCList<SpriteManager::Sprite>::Node* flareNode;
        SCList<SpriteManager::Sprite>::Node* glowNode;
    };

    LensFlare();
    ~LensFlare() override;
    LensFlare(const LensFlare&) = delete;
    LensFlare& operator=(const LensFlare&) = delete;

    // The view the flares are drawn in, the flare picture ("LensFlare") and the glow picture
    // (the shared "SunTex").
    void joinScene(D3D::Device::SwapChain* view);
    // A light with its flare switch on gets a flare; other projections are ignored.
    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;
    void clear();
    // Once per frame: occlusion of every light, then each visible flare's place, size and tint.
    void update();
    void hideFlaresForMirror();
    void restoreFlaresAfterMirror();
    void showGlows();
    void hideGlows();

    int flareCount() const { return *flares.getCountRef(); }
    LightProjInfo* getFlare(int index) const;
    const StructTexture& getFlareTexture() const { return flareTexture; }

    // Intensity of a light's flare seen along q (unit, from the viewer to the light): 1 for a
    // point light; a cone fades out at 0.7 x its angle.
    static float flareIntensity(const LightProj& light, const vec3d& q);

private:
    D3D::Device::SwapChain* view;
    SCList<LightProjInfo> flares;
    StructTexture flareTexture;
    StructTexture glowTexture;
    DynArray<D3D::Device::OccludePos> occlusion;
};
