// The builder part of a mesh: primitive shapes and the framer view.
#pragma once

#include "scene/Framer.h"
#include "scene/Primitive.h"

class Shaper : public Primitive, public Framer
{
};
