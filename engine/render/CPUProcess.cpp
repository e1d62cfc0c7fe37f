// The thinking effect: its sprites, the painted disc, fading and the travelling gap.
#include "render/CPUProcess.h"

#include "core/CrashTrace.h"
#include "core/Image.h"
#include "core/Paint.h"
#include "core/Scalar.h"
#include "core/String.h"
#include "core/Timer.h"
#include "render/SwapChain.h"

#include <cmath>
#include <new>

// Shows a disc sprite with a ring of dots whose brightness depends on a travelling phase. Each
// frame advance moves fade and phase, then place turns them into sprite frames and dot colours;
// setFading only sets the direction. All sprites share the disc's hidden flag through setHidden.
// The sprites own their shaders, and the pointers kept here serve to change the dots' colours.
TRACE_FILE(L"render/CPUProcess.cpp");

namespace {
const float kTwoPi = 6.2831853f;
const int kTextureSide = 64;
}

SpriteManager::Rendersettings* CPUProcess::makeSettings(uint32_t colour)
{
    SpriteManager::Rendersettings* made = new (std::nothrow) SpriteManager::Rendersettings();
    if (!made)
        return nullptr;
    made->alphaBlend = 1;
    made->sourceBlend = D3DBLEND_SRCALPHA;
    made->destinationBlend = D3DBLEND_INVSRCALPHA;
    made->alphaTest = 1;
    made->alphaReference = 1;
    // Blended pixels must not write depth, or the transparent rim would hide things drawn later
    // behind it.
    made->depthWrite = 0;
    made->fog = 0;
    made->textureFactor = Color::fromARGB(colour);
    return made;
}

CPUProcess::CPUProcess(D3D::Device::SwapChain* view)
    : SpriteManager::Sprite(makeSettings(0xFFFFFFFFu), view, String()), fade(-1.0f), phase(0.0f), fadingIn(0)
{
    TRACE_HERE();
    // The base made a default shader when makeSettings ran out of memory.
    settings = static_cast<SpriteManager::Rendersettings*>(ownShader);
    hidden = 1;
    for (int i = 0; i < dotCount; ++i) {
        dotSettings[i] = makeSettings(0xFF7F7F7Fu);
        dots[i] = new (std::nothrow) SpriteManager::Sprite(dotSettings[i], view, String());
        if (!dots[i]) {
            // No sprite took these settings over, so they are deleted here; the null entry makes
            // the other methods pass over this dot.
            delete dotSettings[i];
            dotSettings[i] = nullptr;
            continue;
        }
        dotSettings[i] = static_cast<SpriteManager::Rendersettings*>(dots[i]->ownShader);
        dots[i]->hidden = 1;
    }
    paintTexture();
}

CPUProcess::~CPUProcess()
{
    // A view's list that is being emptied deletes this effect before the dots behind it, so
    // they are left to the list.
    if (listNode && !listNode->list->getHead())
        return;
    // Deleting a dot also disposes of its settings, so dotSettings is not deleted here.
    for (int i = 0; i < dotCount; ++i)
        delete dots[i];
}

void CPUProcess::paintTexture()
{
    TRACE_HERE();
    if (!D3D::Device::device)
        return;
    Paint disc(1, 1);
    disc.ring(vec2d(0.0f, 0.0f), 1.0f, Color::ColorARGB(220, 255, 255, 255), Color::ColorARGB(220, 255, 255, 255),
              Color::ColorARGB(0, 255, 255, 255));
    Paint canvas(kTextureSide, kTextureSide);
    canvas.blit(intvec2d(1, 1), disc, Color::ColorARGB(255, 255, 255, 255));
    Image image;
    image.fromSurfaceAs32Bit(canvas);
    if (image.data)
        texture.createFromImage(String(L"CPUProcessMain"), &image, nullptr, 1, false, D3DFMT_A8R8G8B8,
                                D3DPOOL_MANAGED);
    image.release();
}

void CPUProcess::setHidden(bool hide)
{
    hidden = hide ? 1 : 0;
    for (int i = 0; i < dotCount; ++i)
        if (dots[i])
            dots[i]->hidden = hidden;
}

void CPUProcess::setFading(bool in)
{
    // Fading out does not hide at once: advance does that when fade drops below 0. fade is not
    // reset, so a change of direction goes on from the present value.
    fadingIn = in ? 1 : 0;
    if (in)
        setHidden(false);
}

void CPUProcess::advance(float factor)
{
    if (hidden)
        return;
    const float step = Timer::frameFactor.load() * factor;
    if (fadingIn) {
        fade += step;
        if (fade > 1.0f)
            fade = 1.0f;
    } else {
        fade -= step;
        if (fade < 0.0f) {
            // Back to the starting value of -1. The next fade-in first climbs from -1 to 0, where
            // place treats fade as 0, which delays the pop-up.
            fade = -1.0f;
            setHidden(true);
        }
    }
    phase += step * 0.6f;
    // One subtraction is enough while a frame adds no more than 1 to the phase.
    if (phase > 1.0f)
        phase -= 1.0f;
}

uint32_t CPUProcess::dotColour(int index, float phase)
{
    // Distance around the circle as a fraction, at most one half. For dot 15 at phase 0 it is
    // 0.9375, turned into 0.0625; brightness is then 0.4375 and c is 56, giving 0xFF383838. A dot
    // at the phase is black, and from a distance of 1/7 on the dots are 0xFF808080.
    float d = std::fabs(phase - static_cast<float>(index) / dotCount);
    if (d > 0.5f)
        d = 1.0f - d;
    float brightness = 7.0f * d;
    if (brightness > 1.0f)
        brightness = 1.0f;
    const uint32_t c = static_cast<uint32_t>(static_cast<int>(brightness * 128.0f));
    return 0xFF000000u | (c << 16) | (c << 8) | c;
}

void CPUProcess::place(const matrix3d& frameAxes, const vec3d& offset, const vec3d& liftDirection,
                       const vec3d& towardsViewer, float liftHeight, float size)
{
    const float e = easeOutBack(fade > 0.0f ? fade : 0.0f);
    const float scale = 0.85f * size;
    vec3d xAxis = frameAxes.getRow(1).scale(scale);
    // Only the height axis takes the eased fade, so the disc opens upwards; the dots' ring opens
    // with it because it is built from the same axis.
    vec3d yAxis = frameAxes.getRow(2).scale(scale * e);
    vec3d zAxis = frameAxes.getRow(3).scale(scale);
    // scale changes the vector in place, so the constant arguments are copied first.
    vec3d lift = liftDirection;
    vec3d position = frameAxes.getRow(4).addAssign(offset).addAssign(lift.scale(e * liftHeight));
    frame.setAxes(xAxis, yAxis, zAxis, position);

    // For size 1 this is 0.425 - 0.04 = 0.385, measured along axes that already carry the scale.
    const float radius = scale * 0.5f - 0.04f * size;
    vec3d dotX = xAxis, dotY = yAxis, dotZ = zAxis;
    dotX.scale(0.05f * size);
    dotY.scale(0.05f * size);
    dotZ.scale(0.05f * size);
    vec3d towards = towardsViewer;
    towards.scale(0.01f);
    for (int i = 0; i < dotCount; ++i) {
        if (!dots[i])
            continue;
        // Dot 0 sits at the top and dot 4 a quarter turn on, along the x axis; dotColour uses the
        // same fraction i / 16, so the gap follows the ring.
        const float angle = static_cast<float>(i) / dotCount * kTwoPi;
        vec3d across = xAxis, up = yAxis;
        across.scale(radius * std::sin(angle));
        up.scale(radius * std::cos(angle));
        vec3d dotPosition = position;
        dotPosition.addAssign(towards).addAssign(across).addAssign(up);
        dots[i]->frame.setAxes(dotX, dotY, dotZ, dotPosition);
        if (dotSettings[i])
            dotSettings[i]->textureFactor = Color::fromARGB(dotColour(i, phase));
    }
}
