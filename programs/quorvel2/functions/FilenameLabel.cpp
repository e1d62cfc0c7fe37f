// The file-name label's caption placement and fade.
#include "functions/FilenameLabel.h"

// Pure arithmetic for the caption step, which projects the anchor first and then fades by cursor
// distance.
vec3d DecoManager::Functions::FilenameLabel::captionAnchor(const matrix3d& world, float height, float decorationScale)
{
    float d = height * 0.525f / (decorationScale != 0.0f ? decorationScale : 1.0f);
    vec3d down;
    vec3d::scaled(down, world.getRow(2), d);
    vec3d anchor = world.getRow(4);
    return anchor.subtractAssign(down);
}

uint8_t DecoManager::Functions::FilenameLabel::fadeAlpha(float radius, float distance, uint8_t maxAlpha)
{
    if (radius <= 0.0f)
        return 0;
    const float twoThirds = 2.0f / 3.0f;
    // With radius 300 and maxAlpha 200, a distance of 200 gives 100/200 * 200 = 100; from 100
    // inwards the quotient reaches 1.
    float alpha = (radius - distance) / (radius * twoThirds) * float(maxAlpha);
    if (alpha <= 0.0f)
        return 0;
    return alpha >= float(maxAlpha) ? maxAlpha : uint8_t(alpha);
}
