// A second builder view of a mesh, with the same operations as MeshInterface.
#pragma once

#include "scene/MeshInterface.h"

class Framer : public MeshInterface
{
};
