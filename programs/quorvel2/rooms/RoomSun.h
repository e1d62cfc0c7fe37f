// The room's sun: the render view's one directional light made from the room's lights, its
// colour growing with every light and its direction the mean of the cone lights' directions.
#pragma once

#include "rooms/Room.h"

#include "core/DirectionalLight.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/TextureProj.h"

class Room::Sun : public TextureProj::Interface
{
public:
    Sun();
    // Forgets the projections without deleting them.
    ~Sun() override;
    Sun(const Sun&) = delete;
    Sun& operator=(const Sun&) = delete;

    // The view's directional light becomes the one the sun sets.
    void setLight(D3D::Device::SwapChain* view);
    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;
    // Once per frame: the light's colours and direction from the lights. True when the
    // brightness moved by more than 0.03 and the light went to the device: the window then
    // redraws its shadow map in full and refreshes its frosted glass. Nothing without a light.
    bool update();

    const vec3d& getDirection() const { return direction; }
    int projectionCount() const { return *projections.getCountRef(); }

private:
    DirectionalLight* light;
    SCList<TextureProj> projections;
    vec3d direction;
    float lastBrightness;
};
