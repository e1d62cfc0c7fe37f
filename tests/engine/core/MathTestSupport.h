// Small helpers shared by the math, geometry, frustum and camera tests.
#pragma once

#include "core/BoundingBox.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

inline void expectVecNear(const vec3d& expected, const vec3d& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

inline bbox3d boxOf(const vec3d& min, const vec3d& max)
{
    bbox3d box;
    box.min = min;
    box.max = max;
    box.updateCenter();
    return box;
}
