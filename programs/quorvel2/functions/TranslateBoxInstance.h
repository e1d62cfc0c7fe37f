// A placed translate box: the box of a decoration in which a press grabs the decoration
// without turning it.
#pragma once

#include "core/OrientedBox.h"
#include "decorations/FuncInstInterface.h"
#include "functions/TranslateBox.h"

class Decoration;

class DecoManager::Functions::TranslateBox::Instance : public FuncInstInterface
{
public:
    // Null when it cannot be allocated.
    static Instance* create(TranslateBox& definition, Decoration* decoration);
    Instance(TranslateBox& definition, Decoration* decoration);

    // The instance of decoration, or null when it has none.
    static Instance* of(Decoration* decoration);

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}

    // The area box moved with the decoration (the definition's box alone without one).
    void getWorldBox(OrientedBox& out) const;
    // True when the ray from origin along direction meets the box at a distance t with
    // 0 < t < maximum.
    bool hitTest(const vec3d& origin, const vec3d& direction, float maximum) const override;
    // The cursor ray from eye to the picked point of the decoration on the box: hitTest up to
    // just beyond the point, so that a face on the model's surface and a mesh laid just off
    // it (the icon projection's decal) count as inside. False when the point is the eye.
    bool hitsPick(const vec3d& eye, const vec3d& picked) const override;

private:
    TranslateBox& definition;
    Decoration* decoration;
};
