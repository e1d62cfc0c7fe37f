// 4x4 and 3x3 matrices. Row vectors (p times M), translation in the fourth row, A times B applies A
// first; the layout is Direct3D's, so a matrix3d is handed to the device as it is. Angles in degrees.
#pragma once

#include "core/Vector.h"

struct plane3d;
struct Quaternion;

struct matrix3d {
    float m11, m12, m13, m14;
    float m21, m22, m23, m24;
    float m31, m32, m33, m34;
    float m41, m42, m43, m44;

    // The identity.
    matrix3d();

    // Every setter returns the matrix.
    matrix3d& setIdentity();
    // Sixteen values row by row.
    matrix3d& set(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                  float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44);
    matrix3d& assign(const matrix3d& m);
    // Rows 1-3 the axes (fourth component 0), row 4 the position (fourth component 1).
    matrix3d& setAxes(const vec3d& xAxis, const vec3d& yAxis, const vec3d& zAxis, const vec3d& position);

    // Row i (1..4) without its fourth component.
    vec3d getRow(int i) const;

    // this = a times b; a or b may be this matrix.
    matrix3d& multiply(const matrix3d& a, const matrix3d& b);
    // this = this times b.
    matrix3d& multiplyAssign(const matrix3d& b);
    // The first three elements of rows 1-3 times factor; the position row and column 4 stay.
    matrix3d& scaleRotation(float factor);
    // Rows 1-3 = a's 3x3 part (fourth component 0) times b; row 4 of this unchanged.
    matrix3d& multiplyRotation(const matrix3d& a, const matrix3d& b);
    // Turns the three axis rows by m: each becomes x * row 1 + y * row 2 + z * row 3 of m
    // over all four columns; the position row and m's fourth row are not used.
    matrix3d& rotateAxes(const matrix3d& m);

    // Inverse of an affine matrix. A determinant of exactly 0 leaves this matrix unchanged.
    matrix3d& setInverseOf(const matrix3d& m);
    matrix3d& invert();
    // setInverseOf, then the whole fourth row (m44 included) set to 0.
    matrix3d& setInverseNoTranslation(const matrix3d& m);
    // Inverse of a matrix with an orthonormal 3x3 part; column 4 of this is kept.
    matrix3d& setRigidInverse(const matrix3d& m);

    // Complete rotation matrices about one axis (as Direct3D's helpers); the translation is cleared.
    matrix3d& setRotationX(float degrees);
    matrix3d& setRotationY(float degrees);
    matrix3d& setRotationZ(float degrees);
    // Ry(a) Rx(b) Rz(c) in the 3x3 part, column 4 = (0, 0, 0, 1); the translation row is kept.
    // Orientations kept as (x angle, y angle, z angle) are passed as (y, x, z).
    matrix3d& setRotationDegrees(float a, float b, float c);
    // The same, writing only the 3x3 part.
    matrix3d& setRotation3x3Degrees(float a, float b, float c);
    // Rotation rows of the unit quaternion q (the inverse of Quaternion::fromMatrix), column 4
    // of rows 1-3 = 0; the translation row is kept.
    matrix3d& setRotationQuaternion(const Quaternion& q);

    // Frame looking along the unit direction d with the world's y as up (degenerate for vertical d).
    matrix3d& setDirection(const vec3d& d);
    // Rows 1-3 (x, y, z only) of some frame whose third axis is the unit direction d.
    matrix3d& setFrameFromDirection(const vec3d& d);
    // Translation row of a view matrix (columns = camera axes) that maps p to the origin.
    matrix3d& setViewPosition(const vec3d& p);

    // Left-handed perspective from a vertical field of view; factor = height / width.
    matrix3d& setPerspective(float fovDegrees, float factor, float zNear, float zFar);
    // Orthographic projection with depth (z - 1) / (zNear + zFar - 1).
    matrix3d& setOrthographic(float width, float height, float zNear, float zFar);
    // True when m44 is exactly 1.
    bool isOrthographic() const { return m44 == 1.0f; }

    // m with its nine 3x3 elements times s; column 4 and row 4 copied.
    matrix3d& setScaled3x3(const matrix3d& m, float s);
    // Mirror across n . p = -d for the plane's unit normal n and distance d.
    matrix3d& setReflection(const plane3d& plane);
};

static_assert(sizeof(matrix3d) == 64, "matrix3d keeps Direct3D's matrix layout");

// 2-D homogeneous transform for texture coordinates and sprites: (x, y) maps to
// (x m11 + y m21 + m31, x m12 + y m22 + m32).
struct matrix2d {
    float m11, m12, m13;
    float m21, m22, m23;
    float m31, m32, m33;

    // The identity.
    matrix2d() : m11(1.0f), m12(0.0f), m13(0.0f), m21(0.0f), m22(1.0f), m23(0.0f), m31(0.0f), m32(0.0f), m33(1.0f) {}
};
