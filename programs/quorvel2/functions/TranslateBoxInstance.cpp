// A placed translate box: its box in the world and the ray test of a press.
#include "functions/TranslateBoxInstance.h"

#include "decorations/Decoration.h"
#include "decorations/FunctionManager.h"

#include <new>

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
