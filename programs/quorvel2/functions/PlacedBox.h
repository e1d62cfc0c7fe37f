// The editor box of a kind's mesh: the mesh's bounds, scaled, centred on the placement
// matrix's origin along its normalised axes.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Vector.h"

inline OrientedBox placedMeshBox(const matrix3d& transform, const bbox3d& bounds, const vec3d& scale)
{
    vec3d x = transform.getRow(1), y = transform.getRow(2), z = transform.getRow(3);
    x.normalize();
    y.normalize();
    z.normalize();
    matrix3d axes;
    axes.setAxes(x, y, z, transform.getRow(4));
    const vec3d half(0.5f * bounds.getSizeX() * scale.x, 0.5f * bounds.getSizeY() * scale.y,
                     0.5f * bounds.getSizeZ() * scale.z);
    OrientedBox box;
    box.setFromCorners(axes, vec3d(-half.x, -half.y, -half.z), half);
    return box;
}
