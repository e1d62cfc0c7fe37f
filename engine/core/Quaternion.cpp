// Quaternion conversions and interpolation.
#include "core/Quaternion.h"

#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Scalar.h"

#include <cmath>

Quaternion& Quaternion::setIdentity()
{
    x = y = z = 0.0f;
    w = 1.0f;
    return *this;
}

Quaternion& Quaternion::fromMatrix(const matrix3d& m)
{
    x = y = z = w = 0.0f;
    return fromRotationRows(m.getRow(1), m.getRow(2), m.getRow(3));
}

Quaternion& Quaternion::fromRotationRows(const vec3d& r1, const vec3d& r2, const vec3d& r3)
{
    // For orthonormal rows these are the squares of the four components. They sum to 1, so the
    // largest is at least 1/4 and the division by its root below stays well conditioned. A half
    // turn about x has rows (1, 0, 0), (0, -1, 0), (0, 0, -1) and gives w2 = 0, x2 = 1, y2 = 0, z2
    // = 0, which picks X.
    float w2 = (r1.x + r2.y + r3.z + 1.0f) / 4.0f;
    float x2 = w2 - (r2.y + r3.z) / 2.0f;
    float y2 = w2 - (r1.x + r3.z) / 2.0f;
    float z2 = w2 - (r1.x + r2.y) / 2.0f;

    // The largest candidate decides; the order of tests fixes the ties.
    enum { W, X, Y, Z } pick;
    // The comparison is strict, so equal w2 and x2 go to the other branch, where W can no longer
    // be picked.
    if (w2 > x2) {
        if (w2 > y2)
            pick = w2 > z2 ? W : Z;
        else
            pick = z2 < y2 ? Y : Z;
    } else {
        if (x2 > y2)
            pick = x2 > z2 ? X : Z;
        else
            pick = z2 < y2 ? Y : Z;
    }

    switch (pick) {
    case W: {
        w = fastSqrt(w2);
        // r2.z - r3.y is 4xw, so multiplying by 1 / (4w) leaves x. In all four cases, differences
        // of mirrored elements hold the products with w and sums hold those without it.
        float u = 0.25f / w;
        x = (r2.z - r3.y) * u;
        y = (r3.x - r1.z) * u;
        z = (r1.y - r2.x) * u;
        break;
    }
    case X: {
        x = fastSqrt(x2);
        float u = 0.25f / x;
        w = (r2.z - r3.y) * u;
        y = (r1.y + r2.x) * u;
        z = (r1.z + r3.x) * u;
        break;
    }
    case Y: {
        y = fastSqrt(y2);
        float u = 0.25f / y;
        w = (r3.x - r1.z) * u;
        x = (r1.y + r2.x) * u;
        z = (r2.z + r3.y) * u;
        break;
    }
    case Z: {
        z = fastSqrt(z2);
        float u = 0.25f / z;
        w = (r1.y - r2.x) * u;
        x = (r1.z + r3.x) * u;
        y = (r2.z + r3.y) * u;
        break;
    }
    }
    return *this;
}

vec3d Quaternion::toEulerDegrees() const
{
    // Sine of the x angle.
    float s = 2.0f * y * z + 2.0f * x * w;
    if (s >= -1.0f && s <= 1.0f) {
        return vec3d(std::asin(s) * kRadiansToDegrees,
                     -std::atan2(2.0f * x * z - 2.0f * w * y, 1.0f - 2.0f * x * x - 2.0f * y * y) * kRadiansToDegrees,
                     -std::atan2(2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z) * kRadiansToDegrees);
    }
    // Rounding can push s just past 1 or -1, where asin has no result. The x angle is then about
    // 90 degrees either way and the y and z turns share an axis, so z is set to 0 and y takes the
    // whole turn.
    return vec3d(90.0f * s,
                 -kRadiansToDegrees * std::atan2(-(2.0f * x * z + 2.0f * w * y), 1.0f - 2.0f * y * y - 2.0f * z * z),
                 0.0f);
}

void Quaternion::toAxisAngle(vec3d& axis, float& angle) const
{
    // Without a vector part the division by its length below would be by zero.
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        axis.set(1.0f, 0.0f, 0.0f);
        angle = 0.0f;
        return;
    }
    float r = fastSqrt(x * x + y * y + z * z);
    axis.set(x / r, y / r, z / r);
    if (w - 1.0f == 0.0f) {
        angle = 0.0f;
        return;
    }
    // A quaternion a little off unit length must not take acos outside -1..1.
    float c = w > 1.0f ? 1.0f : w < -1.0f ? -1.0f : w;
    // w is the cosine of half the angle: w = 0 gives pi, and a negative w gives an angle above pi.
    angle = 2.0f * std::acos(c);
}

Quaternion& Quaternion::nlerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& out)
{
    // A quaternion and its negative are the same rotation, so flipping a changes only the path
    // taken.
    float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    float u = 1.0f - t;
    // Built apart from out, so out may be a or b itself.
    Quaternion r;
    r.x = sign * a.x * t + b.x * u;
    r.y = sign * a.y * t + b.y * u;
    r.z = sign * a.z * t + b.z * u;
    r.w = sign * a.w * t + b.w * u;
    float lengthSquared = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    // A sum of zero length is stored as it is, since it cannot be normalised.
    if (lengthSquared > 0.0f) {
        float length = std::sqrt(lengthSquared);
        r.x /= length;
        r.y /= length;
        r.z /= length;
        r.w /= length;
    }
    out = r;
    return out;
}
