// A placed translate box: its box in the world and the ray test of a press.
#include "functions/TranslateBoxInstance.h"

#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"

#include <new>

namespace {

// How far beyond the picked point along the ray the box still counts as hit: more than a
// decal's lift off the surface (0.002 of the package, scaled and seen at a slant).
const float pickSlack = 0.02f;

} // namespace

DecoManager::Functions::TranslateBox::Instance*
DecoManager::Functions::TranslateBox::Instance::create(TranslateBox& definition, Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

DecoManager::Functions::TranslateBox::Instance::Instance(TranslateBox& owner, Decoration* body)
    : definition(owner), decoration(body)
{
}

DecoManager::Functions::TranslateBox::Instance*
DecoManager::Functions::TranslateBox::Instance::of(Decoration* decoration)
{
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Kind::TranslateBox)) : nullptr;
    return static_cast<Instance*>(found);
}

void DecoManager::Functions::TranslateBox::Instance::getWorldBox(OrientedBox& out) const
{
    if (decoration)
        definition.areaBox.transform(out, decoration->worldMatrix);
    else
        out = definition.areaBox;
}

bool DecoManager::Functions::TranslateBox::Instance::hitTest(const vec3d& origin, const vec3d& direction,
                                                             float maximum) const
{
    OrientedBox box;
    getWorldBox(box);
    float t = 0.0f;
    if (OrientedBox::intersectRay(t, box, direction, origin) == 7)
        return false;
    return t > 0.0f && t < maximum;
}

bool DecoManager::Functions::TranslateBox::Instance::hitsPick(const vec3d& eye, const vec3d& picked) const
{
    vec3d direction;
    vec3d::minus(direction, picked, eye);
    const float distance = direction.length();
    if (distance <= 0.0f)
        return false;
    direction.scale(1.0f / distance);
    return hitTest(eye, direction, distance + pickSlack);
}
