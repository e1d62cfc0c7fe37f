// Vector operations, point transforms, screen projection and pick rays.
#include "core/Vector.h"

#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Scalar.h"

#include <cmath>

// Does the vector arithmetic, matrix products, screen mapping and curve evaluation for 2-D and 3-D
// floats. Points are row vectors, so a matrix acts from the right and its fourth row is the
// translation. Operations with an out parameter compute their results as arguments of set before
// anything is written, so out may be an input; transformBy and rotateBy rely on this. Projection
// and pick rays run in opposite directions through unit screen coordinates, with y counted
// downwards.
vec2d& vec2d::fromIntvec2d(const intvec2d& p)
{
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
    return *this;
}

float vec2d::length() const
{
    return fastSqrt(x * x + y * y);
}

float vec2d::distanceTo(const vec2d& other) const
{
    float dx = other.x - x, dy = other.y - y;
    return fastSqrt(dx * dx + dy * dy);
}

vec2d& vec2d::normalize()
{
    // Only an exactly zero vector is left alone; without this test the reciprocal below would
    // divide by zero.
    if (x == 0.0f && y == 0.0f)
        return *this;
    float s = 1.0f / fastSqrt(x * x + y * y);
    x *= s;
    y *= s;
    return *this;
}

vec3d& vec3d::plus(vec3d& out, const vec3d& a, const vec3d& b)
{
    return out.set(a.x + b.x, a.y + b.y, a.z + b.z);
}

vec3d& vec3d::minus(vec3d& out, const vec3d& a, const vec3d& b)
{
    return out.set(a.x - b.x, a.y - b.y, a.z - b.z);
}

vec3d& vec3d::negated(vec3d& out, const vec3d& v)
{
    return out.set(-v.x, -v.y, -v.z);
}

vec3d& vec3d::scaled(vec3d& out, const vec3d& v, float s)
{
    return out.set(v.x * s, v.y * s, v.z * s);
}

vec3d& vec3d::divided(vec3d& out, const vec3d& v, float s)
{
    // One division and three multiplications; the last bit can differ from dividing each
    // component.
    float r = 1.0f / s;
    return out.set(v.x * r, v.y * r, v.z * r);
}

vec3d& vec3d::cross(vec3d& out, const vec3d& a, const vec3d& b)
{
    return out.set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float vec3d::length() const
{
    return fastSqrt(x * x + y * y + z * z);
}

vec3d& vec3d::normalize()
{
    if (isZero())
        return *this;
    return scale(1.0f / fastSqrt(x * x + y * y + z * z));
}

vec3d vec3d::normalized() const
{
    vec3d v(*this);
    return v.normalize();
}

float vec3d::distance(const vec3d& a, const vec3d& b)
{
    return fastSqrt(distanceSquared(a, b));
}

float vec3d::distanceSquared(const vec3d& a, const vec3d& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

vec3d& vec3d::maximize(const vec3d& b)
{
    if (b.x > x) x = b.x;
    if (b.y > y) y = b.y;
    if (b.z > z) z = b.z;
    return *this;
}

vec3d& vec3d::minimize(const vec3d& b)
{
    if (b.x < x) x = b.x;
    if (b.y < y) y = b.y;
    if (b.z < z) z = b.z;
    return *this;
}

float vec3d::maxComponent() const
{
    float m = y > x ? y : x;
    return z > m ? z : m;
}

float vec3d::angleDegrees(const vec3d& a, const vec3d& b)
{
    float d = dot(a, b);
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // would return NaN.
    if (d > 1.0f)
        d = 1.0f;
    else if (d < -1.0f)
        d = -1.0f;
    return std::acos(d) * kRadiansToDegrees;
}

vec3d& vec3d::transform(vec3d& out, const vec3d& p, const matrix3d& m)
{
    return out.set(p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41, p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42,
                   p.x * m.m13 + p.y * m.m23 + p.z * m.m33 + m.m43);
}

vec3d& vec3d::transformBy(const matrix3d& m)
{
    return transform(*this, *this, m);
}

vec3d& vec3d::rotated(vec3d& out, const vec3d& v, const matrix3d& m)
{
    return out.set(v.x * m.m11 + v.y * m.m21 + v.z * m.m31, v.x * m.m12 + v.y * m.m22 + v.z * m.m32,
                   v.x * m.m13 + v.y * m.m23 + v.z * m.m33);
}

vec3d& vec3d::rotateBy(const matrix3d& m)
{
    return rotated(*this, *this, m);
}

vec3d& vec3d::project(const matrix3d& m)
{
    // The reciprocal of w must be taken first, because transformBy overwrites the x, y and z it is
    // computed from.
    float r = 1.0f / (x * m.m14 + y * m.m24 + z * m.m34 + m.m44);
    transformBy(m);
    // Maps -1..1 to 0..1 and flips y: x * r = -1 gives 0, while y * r = 1 gives 0, the top edge.
    return set((x * r + 1.0f) / 2.0f, 1.0f - (y * r + 1.0f) / 2.0f, r);
}

vec3d& vec3d::projectToScreen(const matrix3d& m, const intvec2d& size)
{
    project(m);
    x *= static_cast<float>(size.x);
    y *= static_cast<float>(size.y);
    return *this;
}

vec3d& vec3d::setPickDirectionFromPixel(int px, int py, int width, int height, const matrix3d& projection,
                                        const matrix3d& view)
{
    // Both operands become floats before dividing, so pixel 400 of 800 gives 0.5 and not an
    // integer 0.
    float sx = static_cast<float>(px) / static_cast<float>(width);
    float sy = static_cast<float>(py) / static_cast<float>(height);
    return setPickDirectionFromScreen(sx, sy, projection, view);
}

vec3d& vec3d::setPickDirectionFromScreen(float sx, float sy, const matrix3d& projection, const matrix3d& view)
{
    // Undoes the projection scale for a view-space ray (a, b, 1). The screen centre (0.5, 0.5)
    // gives a = b = 0, so the result is the normalised third row of the inverse view.
    float a = (2.0f * sx - 1.0f) / projection.m11;
    float b = -(2.0f * sy - 1.0f) / projection.m22;
    matrix3d inverse;
    inverse.setInverseOf(view);
    set(a * inverse.m11 + b * inverse.m21 + inverse.m31, a * inverse.m12 + b * inverse.m22 + inverse.m32,
        a * inverse.m13 + b * inverse.m23 + inverse.m33);
    return normalize();
}

BezierWeights& BezierWeights::set(float t)
{
    // The weights sum to 1; t = 0.5 gives 0.125, 0.375, 0.375 and 0.125.
    s = 1.0f - t;
    s2 = s * s;
    w0 = s2 * s;
    w1 = t * s2 * 3.0f;
    t2 = t * t;
    w2 = t2 * s * 3.0f;
    w3 = t2 * t;
    return *this;
}

vec3d& vec3d::bezier(const vec3d& p0, const vec3d& p1, const vec3d& p2, const vec3d& p3, float t)
{
    BezierWeights w;
    w.set(t);
    return set(w.w0 * p0.x + w.w1 * p1.x + w.w2 * p2.x + w.w3 * p3.x, w.w0 * p0.y + w.w1 * p1.y + w.w2 * p2.y + w.w3 * p3.y,
               w.w0 * p0.z + w.w1 * p1.z + w.w2 * p2.z + w.w3 * p3.z);
}
