// Rotation quaternions: from rotation matrices, to Euler angles and axis-angle, normalised lerp.
#pragma once

#include "core/Vector.h"

struct matrix3d;

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quaternion& setIdentity();
    // Rotation of M's 3x3 part (rows assumed orthonormal).
    Quaternion& fromMatrix(const matrix3d& m);
    // Rotation of the 3x3 matrix whose rows are given.
    Quaternion& fromRotationRows(const vec3d& row1, const vec3d& row2, const vec3d& row3);
    // Angles (x, y, z) in degrees that matrix3d::setRotationDegrees(y, x, z) turns back into this
    // rotation.
    vec3d toEulerDegrees() const;
    // Unit axis and angle in radians; (1, 0, 0) and 0 for a rotation without an axis.
    void toAxisAngle(vec3d& axis, float& angle) const;
    // Normalised a t + b (1 - t), along the shorter arc (a negated when a . b < 0).
    static Quaternion& nlerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& out);
};
