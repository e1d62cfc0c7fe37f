// The "computer is thinking" effect of the board games: a soft white disc sprite that pops up
// and fades in, and sixteen dots on a circle along which a dark gap travels.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "render/ViewScene.h"

class CPUProcess : public SpriteManager::Sprite
{
public:
    static const int dotCount = 16;

    // Joins the view's sprite list with its dots, all hidden, and paints the disc texture
    // "CPUProcessMain" (nothing is painted without a device). The effect must be deleted
    // before its view.
    explicit CPUProcess(D3D::Device::SwapChain* view);
    // Leaves the view's sprite list and deletes the dots.
    ~CPUProcess() override;

    // True fades in (showing the sprite and its dots at once), false fades out.
    void setFading(bool in);
    // True while the main sprite is shown.
    bool isVisible() const { return hidden == 0; }
    // Once per frame: fade and phase advance by the frame's time factor x factor; a fade
    // falling below 0 hides everything. Nothing while hidden.
    void advance(float factor);
    // Once per frame: lays the disc out on frame (axis rows 1-3, position row 4) at offset,
    // lifted along liftDirection by the eased fade x liftHeight, and the dots around it.
    void place(const matrix3d& frame, const vec3d& offset, const vec3d& liftDirection, const vec3d& towardsViewer,
               float liftHeight, float size);

    float getFade() const { return fade; }
    float getPhase() const { return phase; }
    bool isFadingIn() const { return fadingIn != 0; }
    SpriteManager::Sprite* getDot(int index) const { return index >= 0 && index < dotCount ? dots[index] : nullptr; }
    // The shaders of the disc and of a dot (owned by their sprites).
    SpriteManager::Rendersettings* getSettings() const { return settings; }
    SpriteManager::Rendersettings* getDotSettings(int index) const
    {
        return index >= 0 && index < dotCount ? dotSettings[index] : nullptr;
    }

    // The colour of a dot (0xAARRGGBB) at angle fraction i / 16 with the gap at phase.
    static uint32_t dotColour(int index, float phase);

private:
    // Blended and alpha-tested with reference 1, depth test without writes, no fog; null when
    // out of memory.
    static SpriteManager::Rendersettings* makeSettings(uint32_t colour);
    void paintTexture();
    void setHidden(bool hide);

    SpriteManager::Rendersettings* settings;
    SpriteManager::Sprite* dots[dotCount];
    SpriteManager::Rendersettings* dotSettings[dotCount];
    float fade;
    float phase;
    int fadingIn;
};
