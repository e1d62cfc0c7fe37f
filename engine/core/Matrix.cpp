// Matrix products, inverses, rotations, frames and projections.
#include "core/Matrix.h"

#include "core/FastSqrt.h"
#include "core/Plane.h"
#include "core/Quaternion.h"
#include "core/Scalar.h"

#include <cmath>

// Fills, multiplies and inverts 4x4 float matrices for row vectors, and builds rotations,
// direction frames, projections and mirrors. The setters write into this matrix and return it, so
// calls can be chained. Several of them write just a part, such as the 3x3 block or the position
// row, and leave the rest as it was, so what the matrix held before matters. The constructor's
// identity gives such partial setters a valid fourth column to start from.
matrix3d::matrix3d()
{
    setIdentity();
}

matrix3d& matrix3d::setIdentity()
{
    return set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

matrix3d& matrix3d::set(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                        float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44)
{
    m11 = a11; m12 = a12; m13 = a13; m14 = a14;
    m21 = a21; m22 = a22; m23 = a23; m24 = a24;
    m31 = a31; m32 = a32; m33 = a33; m34 = a34;
    m41 = a41; m42 = a42; m43 = a43; m44 = a44;
    return *this;
}

matrix3d& matrix3d::assign(const matrix3d& m)
{
    *this = m;
    return *this;
}

matrix3d& matrix3d::setAxes(const vec3d& xAxis, const vec3d& yAxis, const vec3d& zAxis, const vec3d& position)
{
    return set(xAxis.x, xAxis.y, xAxis.z, 0.0f, yAxis.x, yAxis.y, yAxis.z, 0.0f, zAxis.x, zAxis.y, zAxis.z, 0.0f,
               position.x, position.y, position.z, 1.0f);
}

vec3d matrix3d::getRow(int i) const
{
    switch (i) {
    case 1: return vec3d(m11, m12, m13);
    case 2: return vec3d(m21, m22, m23);
    case 3: return vec3d(m31, m32, m33);
    // Any index other than 1, 2 or 3 lands here, so 0 or 5 also gives the position row.
    default: return vec3d(m41, m42, m43);
    }
}

namespace {

// Row r of a (four floats) times b, into out (four floats).
void rowTimes(float* out, const float* row, const matrix3d& b)
{
    const float* c = &b.m11;
    for (int j = 0; j < 4; ++j)
        out[j] = row[0] * c[j] + row[1] * c[4 + j] + row[2] * c[8 + j] + row[3] * c[12 + j];
}

}

matrix3d& matrix3d::multiply(const matrix3d& a, const matrix3d& b)
{
    // The product is built aside because a or b may be this matrix, as in multiplyAssign; writing
    // in place would change elements still to be read.
    matrix3d r;
    const float* ra = &a.m11;
    float* out = &r.m11;
    for (int i = 0; i < 4; ++i)
        rowTimes(out + 4 * i, ra + 4 * i, b);
    *this = r;
    return *this;
}

matrix3d& matrix3d::multiplyAssign(const matrix3d& b)
{
    return multiply(*this, b);
}

matrix3d& matrix3d::scaleRotation(float factor)
{
    m11 *= factor; m12 *= factor; m13 *= factor;
    m21 *= factor; m22 *= factor; m23 *= factor;
    m31 *= factor; m32 *= factor; m33 *= factor;
    return *this;
}

matrix3d& matrix3d::multiplyRotation(const matrix3d& a, const matrix3d& b)
{
    // Starting from a copy of this matrix is what preserves row 4, since the loop fills rows 1-3
    // alone. The zero fourth component keeps b's translation row out of the product.
    matrix3d r(*this);
    const float* ra = &a.m11;
    float* out = &r.m11;
    for (int i = 0; i < 3; ++i) {
        float row[4] = { ra[4 * i], ra[4 * i + 1], ra[4 * i + 2], 0.0f };
        rowTimes(out + 4 * i, row, b);
    }
    *this = r;
    return *this;
}

matrix3d& matrix3d::rotateAxes(const matrix3d& m)
{
    float* rows = &m11;
    const float* axes = &m.m11;
    for (int i = 0; i < 3; ++i) {
        // The row is saved before it is overwritten, so no second matrix is needed. m has to be a
        // different matrix, because its rows are read again after row 1 of this one has changed.
        const float x = rows[4 * i], y = rows[4 * i + 1], z = rows[4 * i + 2];
        for (int column = 0; column < 4; ++column)
            rows[4 * i + column] = x * axes[column] + y * axes[4 + column] + z * axes[8 + column];
    }
    return *this;
}

// Divides the transposed cofactors by the determinant, then takes the new translation as minus the
// old one times the inverted 3x3 part. A scale of 2 with m41 = 6 gives m11 = 0.5 and m41 = -3, so
// x = 1 goes to 8 and back to 1. Column 4 of m is not read and is taken to be (0, 0, 0, 1).
matrix3d& matrix3d::setInverseOf(const matrix3d& m)
{
    // Cofactors of the first column decide the determinant.
    float c11 = m.m22 * m.m33 - m.m23 * m.m32;
    float c21 = -(m.m12 * m.m33 - m.m13 * m.m32);
    float c31 = m.m12 * m.m23 - m.m13 * m.m22;
    float det = m.m11 * c11 + m.m21 * c21 + m.m31 * c31;
    if (det == 0.0f)
        return *this;

    float c12 = -(m.m21 * m.m33 - m.m23 * m.m31);
    float c22 = m.m11 * m.m33 - m.m13 * m.m31;
    float c32 = -(m.m11 * m.m23 - m.m13 * m.m21);
    float c13 = m.m21 * m.m32 - m.m22 * m.m31;
    float c23 = -(m.m11 * m.m32 - m.m12 * m.m31);
    float c33 = m.m11 * m.m22 - m.m12 * m.m21;

    matrix3d r;
    r.m11 = c11 / det; r.m12 = c21 / det; r.m13 = c31 / det; r.m14 = 0.0f;
    r.m21 = c12 / det; r.m22 = c22 / det; r.m23 = c32 / det; r.m24 = 0.0f;
    r.m31 = c13 / det; r.m32 = c23 / det; r.m33 = c33 / det; r.m34 = 0.0f;
    r.m41 = -(m.m41 * r.m11 + m.m42 * r.m21 + m.m43 * r.m31);
    r.m42 = -(m.m41 * r.m12 + m.m42 * r.m22 + m.m43 * r.m32);
    r.m43 = -(m.m41 * r.m13 + m.m42 * r.m23 + m.m43 * r.m33);
    r.m44 = 1.0f;
    *this = r;
    return *this;
}

matrix3d& matrix3d::invert()
{
    matrix3d copy(*this);
    return setInverseOf(copy);
}

matrix3d& matrix3d::setInverseNoTranslation(const matrix3d& m)
{
    // With a determinant of 0 rows 1-3 keep their former values, yet row 4 is still cleared.
    setInverseOf(m);
    m41 = m42 = m43 = m44 = 0.0f;
    return *this;
}

// The transpose replaces the inverse, which holds just for unit, mutually perpendicular rows: a
// scale of 2 would stay 2 instead of becoming 0.5. The translation is minus the old position's dot
// product with each old row.
matrix3d& matrix3d::setRigidInverse(const matrix3d& m)
{
    // The copy allows m to be this matrix, whose elements are swapped across the diagonal below.
    matrix3d s(m);
    m11 = s.m11; m12 = s.m21; m13 = s.m31;
    m21 = s.m12; m22 = s.m22; m23 = s.m32;
    m31 = s.m13; m32 = s.m23; m33 = s.m33;
    m41 = -(s.m41 * s.m11 + s.m42 * s.m12 + s.m43 * s.m13);
    m42 = -(s.m41 * s.m21 + s.m42 * s.m22 + s.m43 * s.m23);
    m43 = -(s.m41 * s.m31 + s.m42 * s.m32 + s.m43 * s.m33);
    return *this;
}

matrix3d& matrix3d::setRotationX(float degrees)
{
    float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
    return set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

matrix3d& matrix3d::setRotationY(float degrees)
{
    float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
    return set(c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

matrix3d& matrix3d::setRotationZ(float degrees)
{
    float c = std::cos(degrees * kDegreesToRadians), s = std::sin(degrees * kDegreesToRadians);
    return set(c, s, 0.0f, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

matrix3d& matrix3d::setRotationDegrees(float a, float b, float c)
{
    setRotation3x3Degrees(a, b, c);
    m14 = m24 = m34 = 0.0f;
    m44 = 1.0f;
    return *this;
}

// Holds the product of three axis rotations multiplied out, so a row vector is turned about y
// first, then x, then z. With b = c = 0 it reduces to the 3x3 part of setRotationY(a).
matrix3d& matrix3d::setRotation3x3Degrees(float a, float b, float c)
{
    float ca = std::cos(a * kDegreesToRadians), sa = std::sin(a * kDegreesToRadians);
    float cb = std::cos(b * kDegreesToRadians), sb = std::sin(b * kDegreesToRadians);
    float cc = std::cos(c * kDegreesToRadians), sc = std::sin(c * kDegreesToRadians);
    m11 = ca * cc - sc * sb * sa;
    m12 = ca * sc + cc * sb * sa;
    m13 = -sa * cb;
    m21 = -sc * cb;
    m22 = cc * cb;
    m23 = sb;
    m31 = cc * sa + sc * ca * sb;
    m32 = sc * sa - cc * ca * sb;
    m33 = ca * cb;
    return *this;
}

matrix3d& matrix3d::setRotationQuaternion(const Quaternion& q)
{
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    // The formula needs a unit quaternion. For x = y = 0 and z = w = 0.7071, zz and zw are 0.5, so
    // row 1 is (0, 1, 0), the same as setRotationZ(90).
    m11 = 1.0f - 2.0f * (yy + zz); m12 = 2.0f * (xy + zw);        m13 = 2.0f * (xz - yw);        m14 = 0.0f;
    m21 = 2.0f * (xy - zw);        m22 = 1.0f - 2.0f * (xx + zz); m23 = 2.0f * (yz + xw);        m24 = 0.0f;
    m31 = 2.0f * (xz + yw);        m32 = 2.0f * (yz - xw);        m33 = 1.0f - 2.0f * (xx + yy); m34 = 0.0f;
    return *this;
}

matrix3d& matrix3d::setDirection(const vec3d& d)
{
    // This is the world's y axis minus its part along d, which leaves a vector perpendicular to d.
    // For d = (0, 0.6, 0.8) it is (0, 0.64, -0.48), normalized to (0, 0.8, -0.6).
    vec3d up(-d.y * d.x, 1.0f - d.y * d.y, -d.y * d.z);
    up.normalize();
    vec3d right;
    vec3d::cross(right, up, d);
    return setAxes(right, up, d, vec3d());
}

matrix3d& matrix3d::setFrameFromDirection(const vec3d& d)
{
    vec3d first;
    // Leaving out the smaller of x and y keeps the divisor away from 0: for a unit d the two
    // remaining squares add up to at least one half. In both cases the first axis has a dot
    // product of 0 with d.
    if (std::fabs(d.y) <= std::fabs(d.x)) {
        float s = fastSqrt(d.x * d.x + d.z * d.z);
        first.set(-d.z / s, 0.0f, d.x / s);
    } else {
        float s = fastSqrt(d.y * d.y + d.z * d.z);
        first.set(0.0f, d.z / s, -d.y / s);
    }
    vec3d second;
    vec3d::cross(second, d, first);
    m11 = first.x; m12 = first.y; m13 = first.z;
    m21 = second.x; m22 = second.y; m23 = second.z;
    m31 = d.x; m32 = d.y; m33 = d.z;
    return *this;
}

matrix3d& matrix3d::setViewPosition(const vec3d& p)
{
    // The rotation part has to be in place already, since the position is turned by it here.
    // Changing the rotation afterwards makes this row stale.
    m41 = -(p.x * m11 + p.y * m21 + p.z * m31);
    m42 = -(p.x * m12 + p.y * m22 + p.z * m32);
    m43 = -(p.x * m13 + p.y * m23 + p.z * m33);
    return *this;
}

matrix3d& matrix3d::setPerspective(float fovDegrees, float factor, float zNear, float zFar)
{
    float h = fovDegrees * kHalfDegreesToRadians;
    float y = std::cos(h) / std::sin(h);
    // Maps zNear to depth 0 and zFar to 1 after the division by w, which m34 = 1 sets to z. For 1
    // and 101, q is 1.01: z = 1 gives 1.01 - 1.01 = 0 and z = 101 gives 101 / 101 = 1. The two
    // distances must differ.
    float q = zFar / (zFar - zNear);
    return set(y * factor, 0.0f, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, 0.0f, q, 1.0f, 0.0f, 0.0f, -zNear * q, 0.0f);
}

matrix3d& matrix3d::setOrthographic(float width, float height, float zNear, float zFar)
{
    // x = width / 2 lands on 1 and y likewise with height. The last element 1 keeps w at 1 and is
    // what isOrthographic tests; setPerspective leaves 0 there.
    return set(2.0f / width, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / height, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (zNear + zFar - 1.0f),
               0.0f, 0.0f, 0.0f, 1.0f / (1.0f - zNear - zFar), 1.0f);
}

matrix3d& matrix3d::setScaled3x3(const matrix3d& m, float s)
{
    *this = m;
    m11 *= s; m12 *= s; m13 *= s;
    m21 *= s; m22 *= s; m23 *= s;
    m31 *= s; m32 *= s; m33 *= s;
    return *this;
}

matrix3d& matrix3d::setReflection(const plane3d& plane)
{
    const vec3d& n = plane.normal;
    float d = plane.distance;
    // Each point p becomes p - 2 (n . p + d) n. For n = (0, 1, 0) and d = -5, m22 is -1 and m42 is
    // 10, so y = 3 goes to 7. A mirror also reverses the winding of triangles.
    return set(1.0f - 2.0f * n.x * n.x, -2.0f * n.x * n.y, -2.0f * n.x * n.z, 0.0f,
               -2.0f * n.y * n.x, 1.0f - 2.0f * n.y * n.y, -2.0f * n.y * n.z, 0.0f,
               -2.0f * n.z * n.x, -2.0f * n.z * n.y, 1.0f - 2.0f * n.z * n.z, 0.0f,
               -2.0f * d * n.x, -2.0f * d * n.y, -2.0f * d * n.z, 1.0f);
}
