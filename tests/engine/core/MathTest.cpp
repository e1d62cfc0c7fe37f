// Fast square root, vectors, matrices, projections and quaternions.
#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Quaternion.h"
#include "core/Scalar.h"
#include "core/Vector.h"

#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Computed by a static initialiser of default priority: the tables must already be built (with
// empty tables only powers of 4 come out right).
const float rootComputedAtStartUp = fastSqrt(2.0f);

// Walks 16 floats from m11 on, so it relies on matrix3d storing its elements row by row without
// gaps. Index 6 is reported as m23: 6 / 4 + 1 = 2 and 6 % 4 + 1 = 3. A tolerance of 0 demands
// equal values.
void expectMatrixNear(const matrix3d& expected, const matrix3d& actual, float tolerance)
{
    const float* e = &expected.m11;
    const float* a = &actual.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(e[i], a[i], tolerance) << "element m" << (i / 4 + 1) << (i % 4 + 1);
}

// Takes the values row by row, so the translation is in the 13th to 15th. The parameter is a
// reference to an array, which makes sizeof v the full 64 bytes and rejects lists of more than 16
// values.
matrix3d matrixOf(const float (&v)[16])
{
    matrix3d m;
    std::memcpy(&m.m11, v, sizeof v);
    return m;
}

}

TEST(FastSqrt, TablesAreBuiltBeforeOtherStaticInitialisers)
{
    // The comparison is exact, since the value was computed once at start-up and cannot be
    // repeated here.
    EXPECT_EQ(1.4142135f, rootComputedAtStartUp);
}

TEST(FastSqrt, KnownValues)
{
    struct Case { float v, root; } cases[] = {
        { 0.0f, 0.0f }, { 4.0f, 2.0f }, { 16.0f, 4.0f }, { 0.25f, 0.5f }, { 1.0f, 1.0f },
        { 2.0f, 1.4142135f }, { 3.0f, 1.7320508f }, { 1048576.0f, 1024.0f }, { 1.0f / 65536.0f, 1.0f / 256.0f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.root, fastSqrt(c.v)) << c.v;
}

TEST(FastSqrt, RelativeErrorStaysWithinBoundsOverTheFloatRange)
{
    // Walk the positive normal floats in steps of prime bit patterns.
    for (uint32_t bits = 0x00800000u; bits < 0x7F000000u; bits += 104729u) {
        float v;
        // Copying the bytes reads the pattern as a float without breaking the aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        double exact = std::sqrt(static_cast<double>(v));
        double error = (fastSqrt(v) - exact) / exact;
        // The bounds are lopsided: the result may fall short of the root by up to 1.53e-5 of its
        // size but exceed it by no more than 6e-8, about 2 to the power -24.
        ASSERT_GE(error, -1.53e-5) << v;
        ASSERT_LE(error, 6e-8) << v;
    }
}

TEST(FastSqrt, IntegerTableHoldsExactRoots)
{
    // 32767 has to be a valid index, so the table needs at least 32768 entries.
    for (int n : { 0, 1, 2, 9, 1000, 32767 })
        EXPECT_EQ(std::sqrt(static_cast<float>(n)), g_sqrtIntegerTable[n]) << n;
}

TEST(Scalar, EaseOutBackOvershootsBetweenItsEnds)
{
    EXPECT_FLOAT_EQ(0.0f, easeOutBack(0.0f));
    EXPECT_FLOAT_EQ(1.0f, easeOutBack(1.0f));
    // Halfway through the curve is already above its end value of 1; it then has to come back down
    // to reach 1 at the end.
    EXPECT_NEAR(1.0877f, easeOutBack(0.5f), 1e-4f);
    EXPECT_GT(easeOutBack(0.58f), 1.09f);
}

TEST(Scalar, AbsAndRandomFloatRange)
{
    EXPECT_EQ(2.5f, Scalar{ -2.5f }.abs());
    EXPECT_EQ(2.5f, Scalar{ 2.5f }.abs());
    for (int i = 0; i < 1000; ++i) {
        float r = randomFloat();
        // Both ends are allowed, so callers that scale the result to an index must allow for
        // exactly 1.
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
}

TEST(Vector, NormalizeLeavesZeroVectorsAlone)
{
    vec3d zero;
    // A zero vector has length 0, and dividing by it would give NaN. It has to stay zero.
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
    vec2d zero2;
    zero2.normalize();
    EXPECT_EQ(0.0f, zero2.x);
    EXPECT_EQ(0.0f, zero2.y);

    vec3d v(3.0f, 0.0f, 4.0f);
    v.normalize();
    // The length is 5, from 3 and 4, which gives 0.6 and 0.8.
    expectVecNear(vec3d(0.6f, 0.0f, 0.8f), v, 1e-4f);
    vec2d w(0.0f, -5.0f);
    w.normalize();
    EXPECT_NEAR(-1.0f, w.y, 1e-4f);
}

TEST(Vector, CrossProductIsLeftHandedBasis)
{
    vec3d out;
    vec3d::cross(out, vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f));
    expectVecNear(vec3d(0.0f, 0.0f, 1.0f), out, 0.0f);
    vec3d a(1.0f, 2.0f, 3.0f);
    // The target is also the first operand, so all three components have to be computed before one
    // is written. With x overwritten by -3 first, y would become 3 * 4 - (-3) * 6 = 30 and not 6.
    vec3d::cross(a, a, vec3d(4.0f, 5.0f, 6.0f));
    expectVecNear(vec3d(-3.0f, 6.0f, -3.0f), a, 0.0f);
}

TEST(Vector, ComponentHelpers)
{
    // The comparison is signed: of -1, -2 and -3 the result is -1, not the component of largest
    // size. The second case has a tie.
    struct Case { vec3d v; float max; } cases[] = {
        { vec3d(1.0f, 2.0f, 3.0f), 3.0f }, { vec3d(5.0f, 5.0f, 1.0f), 5.0f }, { vec3d(-1.0f, -2.0f, -3.0f), -1.0f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.max, c.v.maxComponent());

    vec3d a(1.0f, 5.0f, -2.0f);
    // Works on each component by itself: the larger of 1 and 3, of 5 and 0, and of -2 and -1.
    a.maximize(vec3d(3.0f, 0.0f, -1.0f));
    expectVecNear(vec3d(3.0f, 5.0f, -1.0f), a, 0.0f);
    a.minimize(vec3d(0.0f, 9.0f, -4.0f));
    expectVecNear(vec3d(0.0f, 5.0f, -4.0f), a, 0.0f);
    *vec3dComponent(a, 1) = 7.0f;
    // Component 1 is y, and the write goes through the pointer into the vector itself.
    EXPECT_EQ(7.0f, a.y);

    intvec2d p;
    // The conversion cuts towards zero: -1.7 becomes -1, where rounding down would give -2, and
    // 2.9 becomes 2.
    p.fromVec2d(vec2d(-1.7f, 2.9f));
    EXPECT_EQ(-1, p.x);
    EXPECT_EQ(2, p.y);
    vec2d q;
    q.fromIntvec2d(intvec2d(-3, 4));
    EXPECT_EQ(5.0f, q.length());
    EXPECT_EQ(5.0f, vec2d(1.0f, 1.0f).distanceTo(vec2d(4.0f, 5.0f)));
}

TEST(Vector, AngleDegreesClampsRoundingAboveOne)
{
    vec3d a(0.6f, 0.8f, 0.0f);
    // The dot product comes out slightly above 1, where acos gives NaN. It has to be clamped for
    // the angle to be 0.
    EXPECT_EQ(0.0f, vec3d::angleDegrees(vec3d(1.0000001f, 0.0f, 0.0f), vec3d(1.0000001f, 0.0f, 0.0f)));
    EXPECT_NEAR(90.0f, vec3d::angleDegrees(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f)), 1e-4f);
    // The same at the other end, where the dot product can fall just below -1.
    EXPECT_NEAR(180.0f, vec3d::angleDegrees(a, vec3d(-0.6000001f, -0.8000001f, 0.0f)), 1e-3f);
}

TEST(Vector, BezierPassesThroughItsEnds)
{
    // At 0.5 the weights give x = (0 + 3 + 9 + 4) / 8 = 2, y = (0 + 6 + 6 + 0) / 8 = 1.5 and z = 1
    // / 8 = 0.125.
    vec3d p0(0.0f, 0.0f, 0.0f), p1(1.0f, 2.0f, 0.0f), p2(3.0f, 2.0f, 0.0f), p3(4.0f, 0.0f, 1.0f);
    vec3d b;
    expectVecNear(p0, b.bezier(p0, p1, p2, p3, 0.0f), 0.0f);
    expectVecNear(p3, b.bezier(p0, p1, p2, p3, 1.0f), 0.0f);
    // (p0 + 3 p1 + 3 p2 + p3) / 8
    expectVecNear(vec3d(2.0f, 1.5f, 0.125f), b.bezier(p0, p1, p2, p3, 0.5f), 1e-6f);
}

TEST(Matrix, ProductsMatchHandComputedValues)
{
    matrix3d a = matrixOf({ 1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 1, 2, 3, 1 });
    matrix3d b = matrixOf({ 2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 1, 0, 5, 6, 7, 1 });
    matrix3d ab;
    ab.multiply(a, b);
    // Points are row vectors, so each element is a row of A times a column of B. For m41 that is 1
    // * 2 + 2 * 0 + 3 * 1 + 1 * 5 = 10.
    expectMatrixNear(matrixOf({ 2, 6, 0, 0, 3, 3, 3, 0, 9, 0, 1, 0, 10, 12, 10, 1 }), ab, 0.0f);

    // A product may be written over one of its operands, and A times B applies A first.
    matrix3d inPlace(a);
    inPlace.multiplyAssign(b);
    expectMatrixNear(ab, inPlace, 0.0f);
    matrix3d second(b);
    second.multiply(a, second);
    expectMatrixNear(ab, second, 0.0f);
    // The point (1, 1, 1) goes to (6, 5, 7) under A and on to (24, 21, 14) under B. The single
    // product has to give the same.
    vec3d p(1.0f, 1.0f, 1.0f), viaBoth, viaA;
    vec3d::transform(viaBoth, p, ab);
    vec3d::transform(viaA, p, a);
    viaA.transformBy(b);
    expectVecNear(viaA, viaBoth, 1e-5f);
}

// Only the upper 3x3 parts are multiplied. The nines in column four of A would show up otherwise:
// a full product adds 9 * 5 = 45 to m11. Row four of the target keeps 11 to 14.
TEST(Matrix, MultiplyRotationKeepsTheFourthRow)
{
    matrix3d a = matrixOf({ 1, 2, 0, 9, 0, 1, 3, 9, 4, 0, 1, 9, 8, 8, 8, 8 });
    matrix3d b = matrixOf({ 2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 1, 0, 5, 6, 7, 1 });
    matrix3d r = matrixOf({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 12, 13, 14 });
    r.multiplyRotation(a, b);
    expectMatrixNear(matrixOf({ 2, 6, 0, 0, 3, 3, 3, 0, 9, 0, 1, 0, 11, 12, 13, 14 }), r, 0.0f);
}

TEST(Matrix, InverseOfAffineMatrices)
{
    // In the first case the scales 2, 4 and 8 turn into 1/2, 1/4 and 1/8, and the translation 1,
    // 2, 3 into -1/2, -2/4 and -3/8, because it has to be undone before the scale.
    struct Case { float m[16]; float inverse[16]; } cases[] = {
        { { 2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1 },
          { 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1 } },
        { { 1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1 },
          { 1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 2, -5, 1 } },
        { { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
          { 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } },
        { { 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 2, 0, 0, 1 },
          { 0.5f, -0.5f, 0.5f, 0, 0.5f, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0, -1, 1, -1, 1 } },
    };
    for (const Case& c : cases) {
        matrix3d m = matrixOf(c.m), inverse;
        inverse.setInverseOf(m);
        expectMatrixNear(matrixOf(c.inverse), inverse, 1e-6f);
        matrix3d product;
        product.multiply(m, inverse);
        // A default matrix3d is the identity, which a matrix times its inverse has to give.
        expectMatrixNear(matrix3d(), product, 1e-6f);
        matrix3d inPlace(m);
        inPlace.invert();
        // Inverting in place has to give exactly what setInverseOf gives, although source and
        // target are the same matrix.
        expectMatrixNear(inverse, inPlace, 0.0f);
    }
}

TEST(Matrix, InverseIgnoresColumnFourAndNoTranslationClearsRowFour)
{
    // Column four holds 5, 5, 5 and 7. An affine inverse takes it as 0, 0, 0, 1, so these values
    // must not reach the result.
    matrix3d m = matrixOf({ 2, 0, 0, 5, 0, 4, 0, 5, 0, 0, 8, 5, 1, 2, 3, 7 });
    matrix3d inverse;
    inverse.setInverseOf(m);
    expectMatrixNear(matrixOf({ 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1 }), inverse, 0.0f);
    // Row four becomes zero throughout, m44 included, so the result serves for directions and not
    // for points.
    inverse.setInverseNoTranslation(m);
    expectMatrixNear(matrixOf({ 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 0 }), inverse, 0.0f);
}

TEST(Matrix, SingularMatrixLeavesTheTargetUnchanged)
{
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    matrix3d singular = matrixOf({ 1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1 });
    matrix3d target = matrixOf({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 });
    matrix3d before(target);
    // A caller gets no inverse here but whatever the target held before, so it must not read the
    // target as a result.
    target.setInverseOf(singular);
    expectMatrixNear(before, target, 0.0f);
    singular.invert();
    expectMatrixNear(matrixOf({ 1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1 }), singular, 0.0f);
}

TEST(Matrix, RigidInverseMatchesGeneralInverseAndKeepsColumnFour)
{
    matrix3d m;
    m.setRotationDegrees(30.0f, -20.0f, 45.0f);
    m.m41 = 5.0f; m.m42 = -2.0f; m.m43 = 7.0f;
    // Column four is filled beforehand with values that setRigidInverse has to leave alone; the
    // same values are put into the general inverse before the comparison.
    matrix3d general, rigid = matrixOf({ 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 0.75f, 0, 0, 0, 2 });
    general.setInverseOf(m);
    // For a rotation the inverse is the transpose, so this holds only for matrices without scale
    // or shear, such as the one built above.
    rigid.setRigidInverse(m);
    general.m14 = 0.25f; general.m24 = 0.5f; general.m34 = 0.75f; general.m44 = 2.0f;
    expectMatrixNear(general, rigid, 1e-5f);
}

TEST(Matrix, AxisRotationsMatchTheDeviceHelpersAndClearTranslation)
{
    struct Case { int axis; vec3d in, out; } cases[] = {
        { 0, vec3d(0, 1, 0), vec3d(0, 0, 1) },  // about x: y turns to z
        { 1, vec3d(1, 0, 0), vec3d(0, 0, -1) }, // about y: x turns to -z
        { 1, vec3d(0, 0, 1), vec3d(1, 0, 0) },
        { 2, vec3d(1, 0, 0), vec3d(0, 1, 0) },  // about z: x turns to y
    };
    for (const Case& c : cases) {
        // Starts from a matrix without useful zeros, so an element that the setter forgets to
        // write shows up.
        matrix3d m = matrixOf({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 5, 6, 7 });
        if (c.axis == 0) m.setRotationX(90.0f);
        if (c.axis == 1) m.setRotationY(90.0f);
        if (c.axis == 2) m.setRotationZ(90.0f);
        vec3d out;
        expectVecNear(c.out, vec3d::transform(out, c.in, m), 1e-6f);
        EXPECT_EQ(0.0f, m.m14);
        EXPECT_EQ(0.0f, m.m41);
        EXPECT_EQ(1.0f, m.m44);
    }
}

TEST(Matrix, RotationDegreesTurnsAboutYThenXThenZ)
{
    // a, b and c are the arguments in call order: the turns about y, x and z, in degrees.
    struct Case { float a, b, c; vec3d in, out; } cases[] = {
        // y by 90 takes x to -z, then x by 90 takes -z to y.
        { 90, 90, 0, vec3d(1, 0, 0), vec3d(0, 1, 0) },
        // y by 90: z to x; z by 90: x to y.
        { 90, 0, 90, vec3d(0, 0, 1), vec3d(0, 1, 0) },
        // x by 90: y to z; y is not applied after x.
        { 90, 90, 0, vec3d(0, 1, 0), vec3d(0, 0, 1) },
    };
    for (const Case& c : cases) {
        matrix3d m;
        m.setRotationDegrees(c.a, c.b, c.c);
        vec3d out;
        expectVecNear(c.out, vec3d::transform(out, c.in, m), 1e-6f);
    }

    const float angles[][3] = { { 30, 40, 50 }, { -70, 15, 120 }, { 200, -35, 10 } };
    for (const auto& a : angles) {
        matrix3d ry, rx, rz, product, m;
        ry.setRotationY(a[0]);
        rx.setRotationX(a[1]);
        rz.setRotationZ(a[2]);
        // multiply returns the matrix it wrote, so the third turn can be chained on. The leftmost
        // factor is applied first.
        product.multiply(ry, rx).multiplyAssign(rz);
        m.setRotationDegrees(a[0], a[1], a[2]);
        expectMatrixNear(product, m, 1e-6f);
    }
}

TEST(Matrix, RotationDegreesKeepsTranslationAnd3x3VersionKeepsColumnFour)
{
    matrix3d m = matrixOf({ 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 4, 5, 6, 3 });
    // The 3x3 version leaves column four at 3. The full version below resets it to 0, 0, 0, 1 but
    // still keeps the translation in row four.
    m.setRotation3x3Degrees(10, 20, 30);
    EXPECT_EQ(3.0f, m.m14);
    EXPECT_EQ(3.0f, m.m44);
    m.setRotationDegrees(10, 20, 30);
    EXPECT_EQ(0.0f, m.m14);
    EXPECT_EQ(1.0f, m.m44);
    EXPECT_EQ(4.0f, m.m41);
    EXPECT_EQ(5.0f, m.m42);
    EXPECT_EQ(6.0f, m.m43);
}

TEST(Matrix, SetDirectionBuildsFrameWithWorldUp)
{
    matrix3d m;
    vec3d d(1.0f, 0.0f, 1.0f);
    // Row 3 is expected to equal the direction exactly, so a caller has to pass it at unit length.
    d.normalize();
    m.setDirection(d);
    expectVecNear(d, m.getRow(3), 0.0f);
    expectVecNear(vec3d(0, 1, 0), m.getRow(2), 1e-5f);
    // Row 1 is world up crossed with the direction: (0, 1, 0) x (0.707, 0, 0.707) = (0.707, 0,
    // -0.707).
    expectVecNear(vec3d(0.70710677f, 0, -0.70710677f), m.getRow(1), 1e-4f);
    EXPECT_EQ(1.0f, m.m44);

    // Straight up is parallel to world up, so the cross product is zero and no sideways axis
    // exists. Rows 1 and 2 become zero and not NaN, which means the matrix is not a rotation for
    // this direction.
    m.setDirection(vec3d(0.0f, 1.0f, 0.0f));
    expectVecNear(vec3d(), m.getRow(1), 0.0f);
    expectVecNear(vec3d(), m.getRow(2), 0.0f);
}

TEST(Matrix, FrameFromDirectionIsOrthonormal)
{
    // All directions have unit length, for example 0.48, 0.6 and 0.64 with squares adding up to 1.
    // Straight up and down are included, where setDirection has no usable frame.
    const vec3d directions[] = { vec3d(0, 0, 1), vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, -1, 0),
                                 vec3d(0.48f, 0.6f, 0.64f), vec3d(-0.8f, 0.36f, -0.48f) };
    for (const vec3d& d : directions) {
        // The twos in row and column four show that only the 3x3 part is written.
        matrix3d m = matrixOf({ 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 2, 2, 2 });
        m.setFrameFromDirection(d);
        vec3d r1 = m.getRow(1), r2 = m.getRow(2), r3 = m.getRow(3);
        expectVecNear(d, r3, 0.0f);
        EXPECT_NEAR(1.0f, r1.length(), 1e-4f);
        EXPECT_NEAR(1.0f, r2.length(), 1e-4f);
        EXPECT_NEAR(0.0f, vec3d::dot(r1, r2), 1e-5f);
        EXPECT_NEAR(0.0f, vec3d::dot(r1, r3), 1e-5f);
        EXPECT_NEAR(0.0f, vec3d::dot(r2, r3), 1e-5f);
        EXPECT_EQ(2.0f, m.m14);
        EXPECT_EQ(2.0f, m.m41);
    }
}

TEST(Matrix, ViewPositionMapsTheEyeToTheOrigin)
{
    matrix3d view;
    view.setRotationDegrees(25.0f, -10.0f, 5.0f);
    vec3d eye(3.0f, -4.0f, 12.0f), out;
    // The rotation has to be set first: for the eye to land on the origin, the translation must be
    // minus the eye turned by that rotation.
    view.setViewPosition(eye);
    expectVecNear(vec3d(), vec3d::transform(out, eye, view), 1e-5f);
}

TEST(Matrix, PerspectiveElements)
{
    matrix3d m;
    // The arguments are the vertical angle in degrees, height over width, near and far. m22 is 1 /
    // tan(45 degrees) = 1, and m11 is that times 0.75.
    m.setPerspective(90.0f, 0.75f, 0.1f, 3000.0f);
    EXPECT_NEAR(1.0f, m.m22, 1e-6f);
    EXPECT_NEAR(0.75f, m.m11, 1e-6f);
    // far / (far - near), which together with m43 takes near to depth 0 and far to depth 1 after
    // the division by w.
    EXPECT_FLOAT_EQ(3000.0f / 2999.9f, m.m33);
    EXPECT_FLOAT_EQ(-0.1f * m.m33, m.m43);
    // Puts the view depth z into w, the divisor of the perspective; m44 is 0 for the same reason.
    EXPECT_EQ(1.0f, m.m34);
    EXPECT_EQ(0.0f, m.m44);
    EXPECT_FALSE(m.isOrthographic());
}

TEST(Matrix, OrthographicDepthRunsFromOneToNearPlusFar)
{
    matrix3d m;
    m.setOrthographic(1.0f, 1.0f, 0.1f, 800.0f);
    // Depth 0 is at z = 1 and depth 1 at z = near + far, so the divisor is 0.1 + 800 - 1 = 799.1.
    EXPECT_FLOAT_EQ(1.0f / 799.1f, m.m33);
    EXPECT_FLOAT_EQ(-1.0f / 799.1f, m.m43);
    EXPECT_TRUE(m.isOrthographic());

    m.setOrthographic(4.0f, 2.0f, 0.01f, 10.0f);
    vec3d out;
    EXPECT_NEAR(0.0f, vec3d::transform(out, vec3d(0, 0, 1.0f), m).z, 1e-6f);
    // Half the width of 4 and half the height of 2 lie at the edge, 1; the depth 0.01 + 10 = 10.01
    // gives 1 as well.
    EXPECT_NEAR(1.0f, vec3d::transform(out, vec3d(2.0f, 1.0f, 10.01f), m).z, 1e-6f);
    EXPECT_NEAR(1.0f, out.x, 1e-6f);
    EXPECT_NEAR(1.0f, out.y, 1e-6f);
}

TEST(Matrix, ReflectionMirrorsAcrossThePlane)
{
    plane3d plane;
    plane.setNormalDistance(vec3d(0.0f, 1.0f, 0.0f), -2.0f); // n . p = -d, so the mirror is y = 2
    matrix3d m;
    m.setReflection(plane);
    vec3d out;
    // The point is one unit above the mirror at y = 2 and lands one unit below it, at y = 1.
    expectVecNear(vec3d(1.0f, 1.0f, 3.0f), vec3d::transform(out, vec3d(1.0f, 3.0f, 3.0f), m), 1e-6f);
    expectVecNear(vec3d(0.0f, 2.0f, 0.0f), vec3d::transform(out, vec3d(0.0f, 2.0f, 0.0f), m), 1e-6f);
}

TEST(Matrix, Scaled3x3LeavesRowAndColumnFour)
{
    matrix3d m = matrixOf({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }), s;
    // Row and column four are copied from m unscaled; a new matrix would have the identity's
    // values there.
    s.setScaled3x3(m, 2.0f);
    expectMatrixNear(matrixOf({ 2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16 }), s, 0.0f);
}

TEST(Matrix, TransformAndRotateDifferByTranslation)
{
    matrix3d m;
    m.setRotationZ(90.0f);
    // The translation has to be set after the rotation, because setRotationZ clears row four.
    m.m41 = 10.0f;
    vec3d p(1.0f, 0.0f, 0.0f), out;
    expectVecNear(vec3d(10.0f, 1.0f, 0.0f), vec3d::transform(out, p, m), 1e-6f);
    expectVecNear(vec3d(0.0f, 1.0f, 0.0f), vec3d::rotated(out, p, m), 1e-6f);
    p.rotateBy(m);
    expectVecNear(vec3d(0.0f, 1.0f, 0.0f), p, 1e-6f);
}

TEST(Projection, KnownPointsReachTheExpectedScreenPositions)
{
    matrix3d projection;
    projection.setPerspective(90.0f, 1.0f, 0.1f, 3000.0f);
    // Screen positions run from 0 to 1 with y downwards. For (-5, -5, 10) the division by depth
    // gives -0.5 and -0.5, so x = (1 - 0.5) / 2 = 0.25 and y = (1 + 0.5) / 2 = 0.75. The third
    // value is 1/w, here 1/10.
    struct Case { vec3d p; float x, y, z; } cases[] = {
        { vec3d(0, 0, 10), 0.5f, 0.5f, 0.1f },
        { vec3d(10, 10, 10), 1.0f, 0.0f, 0.1f },   // top right corner
        { vec3d(-5, -5, 10), 0.25f, 0.75f, 0.1f },
        { vec3d(0, 0, -4), 0.5f, 0.5f, -0.25f },   // behind the viewer: negative 1/w
    };
    for (const Case& c : cases) {
        vec3d p(c.p);
        p.project(projection);
        EXPECT_NEAR(c.x, p.x, 1e-5f);
        EXPECT_NEAR(c.y, p.y, 1e-5f);
        EXPECT_NEAR(c.z, p.z, 1e-6f);
    }
    vec3d p(10, 10, 10);
    // Scales the same corner to pixels: (1, 0) becomes (800, 0).
    p.projectToScreen(projection, intvec2d(800, 600));
    EXPECT_NEAR(800.0f, p.x, 1e-3f);
    EXPECT_NEAR(0.0f, p.y, 1e-3f);
}

TEST(Projection, PickDirectionPointsAtTheProjectedPoint)
{
    matrix3d world, view, projection, viewProjection;
    world.setRotationDegrees(30.0f, -20.0f, 10.0f);
    world.m41 = 5.0f; world.m42 = 2.0f; world.m43 = -7.0f;
    // The view matrix undoes the viewer's own placement, so the eye used below is the translation
    // row of world.
    view.setInverseOf(world);
    projection.setPerspective(60.0f, 600.0f / 800.0f, 0.5f, 1000.0f);
    viewProjection.multiply(view, projection);
    const vec3d eye(5.0f, 2.0f, -7.0f);

    const vec3d points[] = { vec3d(5, 2, 10), vec3d(20, 5, 30), vec3d(-3, -1, 4), vec3d(8, 12, 25) };
    for (const vec3d& point : points) {
        vec3d screen(point);
        screen.projectToScreen(viewProjection, intvec2d(800, 600));
        vec3d direction, expected;
        // Takes fractions of the screen, so the pixel position is divided by the screen size
        // first. The result has to be the unit vector from the eye to the point that was
        // projected.
        direction.setPickDirectionFromScreen(screen.x / 800.0f, screen.y / 600.0f, projection, view);
        vec3d::minus(expected, point, eye).normalize();
        expectVecNear(expected, direction, 2e-4f);

        vec3d fromPixel;
        // Cutting to whole pixels moves the ray by up to a pixel, so the check is looser: a dot
        // product above 0.999 means less than about 2.6 degrees apart.
        fromPixel.setPickDirectionFromPixel(static_cast<int>(screen.x), static_cast<int>(screen.y), 800, 600,
                                            projection, view);
        EXPECT_GT(vec3d::dot(fromPixel, expected), 0.999f);
    }
}

TEST(Quaternion, FromMatrixOfKnownRotations)
{
    // The sine and cosine of 45 degrees. A turn by an angle has the sine of half the angle on its
    // axis and the cosine in w, so 90 degrees gives h twice and -90 a negative axis part.
    const float h = 0.70710677f;
    struct Case { int axis; float degrees; Quaternion q; } cases[] = {
        { 1, 0.0f, { 0, 0, 0, 1 } },
        { 1, 90.0f, { 0, h, 0, h } },
        { 0, 90.0f, { h, 0, 0, h } },
        { 2, -90.0f, { 0, 0, -h, h } },
        // Half turns: w is 0 and the axis component is chosen.
        { 0, 180.0f, { 1, 0, 0, 0 } },
        { 1, 180.0f, { 0, 1, 0, 0 } },
        { 2, 180.0f, { 0, 0, 1, 0 } },
    };
    for (const Case& c : cases) {
        matrix3d m;
        if (c.axis == 0) m.setRotationX(c.degrees);
        if (c.axis == 1) m.setRotationY(c.degrees);
        if (c.axis == 2) m.setRotationZ(c.degrees);
        Quaternion q;
        q.fromMatrix(m);
        // q and -q are the same rotation.
        float sign = q.x * c.q.x + q.y * c.q.y + q.z * c.q.z + q.w * c.q.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(c.q.x, sign * q.x, 1e-4f) << c.axis << " " << c.degrees;
        EXPECT_NEAR(c.q.y, sign * q.y, 1e-4f) << c.axis << " " << c.degrees;
        EXPECT_NEAR(c.q.z, sign * q.z, 1e-4f) << c.axis << " " << c.degrees;
        EXPECT_NEAR(c.q.w, sign * q.w, 1e-4f) << c.axis << " " << c.degrees;
    }
}

TEST(Quaternion, FromMatrixAndSetRotationQuaternionReproduceTheRotationInEveryBranch)
{
    // The largest of w, x, y and z decides how the others are found: the table reaches each.
    const float angles[][3] = { { 30, 40, 50 }, { 160, 10, 20 }, { 100, 80, 60 }, { 10, 160, -20 },
                                { -120, 30, 140 }, { 20, -10, 160 }, { 170, 170, 0 } };
    for (const auto& a : angles) {
        matrix3d m;
        m.setRotationDegrees(a[0], a[1], a[2]);
        Quaternion q;
        q.fromMatrix(m);
        // fromMatrix has to return unit length in each branch.
        EXPECT_NEAR(1.0f, q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1e-4f);
        // setRotationQuaternion turns it back, keeping the translation row.
        matrix3d back;
        back.m41 = 7.0f;
        back.setRotationQuaternion(q);
        EXPECT_EQ(back.m41, 7.0f);
        // m has no translation, so the kept value is cleared before all 16 elements are compared.
        back.m41 = 0.0f;
        SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        expectMatrixNear(m, back, 1e-4f);
    }
}

TEST(Quaternion, EulerAnglesRoundTripThroughRotationDegrees)
{
    // The second angle, the turn about x, stays within 90 degrees either way. Beyond that another
    // set of angles describes the same rotation, and the numbers could not be compared directly.
    const float angles[][3] = { { 0, 0, 0 }, { 30, 40, 50 }, { -70, 15, 80 }, { 89, -89, 45 }, { -45, 60, -30 },
                                { 10, -5, -85 } };
    for (const auto& a : angles) {
        matrix3d m;
        m.setRotationDegrees(a[0], a[1], a[2]);
        Quaternion q;
        // The result is sorted by axis: x holds the second argument of setRotationDegrees and y
        // the first. That is why the call below passes e.y before e.x.
        vec3d e = q.fromMatrix(m).toEulerDegrees();
        EXPECT_NEAR(a[1], e.x, 0.02f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(a[0], e.y, 0.02f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(a[2], e.z, 0.02f) << a[0] << " " << a[1] << " " << a[2];

        matrix3d back;
        back.setRotationDegrees(e.y, e.x, e.z);
        expectMatrixNear(m, back, 5e-4f);
    }
}

TEST(Quaternion, EulerAnglesBeyondTheNorthPole)
{
    Quaternion q{ 0.7072f, 0.0f, 0.0f, 0.7072f }; // slightly above unit length: s > 1
    // 2 * 0.7072 * 0.7072 is about 1.0003, outside the range of asin, so the pole has to be caught
    // before that. There the turns about y and z can no longer be told apart, and z is reported as
    // 0.
    vec3d e = q.toEulerDegrees();
    EXPECT_NEAR(90.0f, e.x, 0.1f);
    EXPECT_EQ(0.0f, e.z);
}

TEST(Quaternion, AxisAngle)
{
    vec3d axis;
    // Starts at a value the call cannot leave by accident, since 0 is expected.
    float angle = -1.0f;
    // A default quaternion is no rotation, which has no axis of its own. The x axis is given, so
    // callers still get a unit vector.
    Quaternion().toAxisAngle(axis, angle);
    expectVecNear(vec3d(1, 0, 0), axis, 0.0f);
    EXPECT_EQ(0.0f, angle);

    matrix3d m;
    m.setRotationY(90.0f);
    Quaternion q;
    q.fromMatrix(m).toAxisAngle(axis, angle);
    expectVecNear(vec3d(0, 1, 0), axis, 1e-4f);
    // The angle is in radians, unlike the arguments of the matrix methods: 90 degrees is 1.5708.
    EXPECT_NEAR(1.5707963f, angle, 1e-3f);

    // Slightly above unit length still gives a number.
    Quaternion(Quaternion{ 1e-4f, 0.0f, 0.0f, 1.0000001f }).toAxisAngle(axis, angle);
    EXPECT_FALSE(std::isnan(angle));
}

TEST(Quaternion, NlerpWeightsTheFirstArgumentAndTakesTheShortArc)
{
    // The inputs have lengths 2 and 3, so the expected ones show that the result is normalised.
    Quaternion a{ 0.0f, 2.0f, 0.0f, 0.0f }, b{ 0.0f, 0.0f, 0.0f, 3.0f }, out;
    Quaternion::nlerp(a, b, 1.0f, out);
    EXPECT_FLOAT_EQ(1.0f, out.y);
    EXPECT_FLOAT_EQ(0.0f, out.w);
    Quaternion::nlerp(a, b, 0.0f, out);
    EXPECT_FLOAT_EQ(0.0f, out.y);
    EXPECT_FLOAT_EQ(1.0f, out.w);

    // -a is the same rotation as a: the result stays between a and b, not through the long arc.
    Quaternion c{ 0.0f, 0.70710677f, 0.0f, 0.70710677f }, minusC{ 0.0f, -0.70710677f, 0.0f, -0.70710677f };
    // The dot product of the inputs is negative, so one has to be negated before blending. The sum
    // is then (0.354, 0.854) in y and w, normalised (0.38, 0.92). Without the change of sign y
    // would be about -0.92 and w 0.38.
    Quaternion::nlerp(minusC, Quaternion(), 0.5f, out);
    EXPECT_GT(out.w, 0.9f);
    EXPECT_GT(out.y, 0.35f);
    Quaternion::nlerp(c, Quaternion(), 0.5f, out);
    EXPECT_GT(out.y, 0.35f);

    // The blend has length 0 and cannot be normalised; it has to stay zero and not turn into NaN.
    Quaternion zero{ 0, 0, 0, 0 };
    Quaternion::nlerp(zero, zero, 0.5f, out);
    EXPECT_EQ(0.0f, out.w);
}
