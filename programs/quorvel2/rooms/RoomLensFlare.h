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
    // The flare and glow of one light; it is the flare's shader. The record owns both sprites;
    // they are in the view's sprite list while both live (a view deleted first only cuts them
    // off).
    struct LightProjInfo : public SpriteManager::Shader
    {
        LightProjInfo(D3D::Device::SwapChain* view, LightProj* light, const StructTexture& flareTexture,
                      const StructTexture& glowTexture);
        LightProjInfo(const LightProjInfo&) = delete;
        LightProjInfo& operator=(const LightProjInfo&) = delete;

        // Additive: the flare picture plus itself, tinted twice by the colour, without depth.
        void apply() override;
        void restore() override;
        bool ownedBySprite() override { return false; }
        SpriteManager::Rendersettings& glowSettings();

        LightProj* light;
        SpriteManager::Sprite flare;
        SpriteManager::Sprite glow;
        int32_t savedHidden;
        // The flare's tint (alpha 0), the texture factor while it draws.
        Color colour;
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
