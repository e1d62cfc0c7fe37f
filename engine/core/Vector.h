// Vector value types: 2-D and 3-D float vectors and integer points. Left-handed, y up.
#pragma once

struct intvec2d;
struct matrix3d;
struct plane3d;

// Direct3D's vector record, shared with the device headers (which guard it the same way), so a
// vec3d is passed wherever the device expects a vector.
#ifndef D3DVECTOR_DEFINED
typedef struct _D3DVECTOR {
    float x;
    float y;
    float z;
} D3DVECTOR;
#define D3DVECTOR_DEFINED
#endif

struct vec2d {
    float x, y;

    vec2d() : x(0.0f), y(0.0f) {}
    vec2d(float x, float y) : x(x), y(y) {}

    vec2d& clear() { x = y = 0.0f; return *this; }
    vec2d& set(float nx, float ny) { x = nx; y = ny; return *this; }
    vec2d& assign(const vec2d& v) { x = v.x; y = v.y; return *this; }
    // Float of each integer component.
    vec2d& fromIntvec2d(const intvec2d& p);
    // Length with fastSqrt.
    float length() const;
    float distanceTo(const vec2d& other) const;
    // Unit length; a zero vector stays zero.
    vec2d& normalize();
};

// The 2D scale that fits a picture of width / height = ratio into a square: (1 / ratio, 1) for
// ratio above 1, else (1, ratio).
inline vec2d fitAspect(float ratio)
{
    return ratio > 1.0f ? vec2d(1.0f / ratio, 1.0f) : vec2d(1.0f, ratio);
}

struct intvec2d {
    int x, y;

    intvec2d() : x(0), y(0) {}
    intvec2d(int x, int y) : x(x), y(y) {}

    intvec2d& clear() { x = y = 0; return *this; }
    intvec2d& assign(const intvec2d& p) { x = p.x; y = p.y; return *this; }
    // Each component truncated toward zero.
    intvec2d& fromVec2d(const vec2d& v) { x = static_cast<int>(v.x); y = static_cast<int>(v.y); return *this; }
};

// The four weights of a cubic Bezier curve at one parameter, with their intermediates.
struct BezierWeights {
    float w0, w1, w2, w3;
    float s, s2, t2;

    // w0 = (1-t)^3, w1 = 3t(1-t)^2, w2 = 3t^2(1-t), w3 = t^3.
    BezierWeights& set(float t);
};

// Cell coordinates of spatial grids; grids use 0x7fffffff in all three for an unset bound.
struct intvec3d {
    int x = 0, y = 0, z = 0;

    intvec3d& set(int nx, int ny, int nz) { x = nx; y = ny; z = nz; return *this; }
};

struct vec3d : _D3DVECTOR {
    vec3d() { x = y = z = 0.0f; }
    vec3d(float nx, float ny, float nz) { x = nx; y = ny; z = nz; }
    vec3d(const vec3d& v) = default;
    vec3d& operator=(const vec3d& v) = default;

    vec3d& set(float nx, float ny, float nz) { x = nx; y = ny; z = nz; return *this; }
    vec3d& setZero() { x = y = z = 0.0f; return *this; }
    vec3d& assign(const vec3d& v) { x = v.x; y = v.y; z = v.z; return *this; }

    // Two-operand operations write into out and return it; out may be one of the operands.
    static vec3d& plus(vec3d& out, const vec3d& a, const vec3d& b);
    static vec3d& minus(vec3d& out, const vec3d& a, const vec3d& b);
    static vec3d& negated(vec3d& out, const vec3d& v);
    static vec3d& scaled(vec3d& out, const vec3d& v, float s);
    // v times the float 1/s.
    static vec3d& divided(vec3d& out, const vec3d& v, float s);

    vec3d& addAssign(const vec3d& b) { x += b.x; y += b.y; z += b.z; return *this; }
    vec3d& subtractAssign(const vec3d& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    vec3d& scale(float s) { x *= s; y *= s; z *= s; return *this; }

    static float dot(const vec3d& a, const vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static vec3d& cross(vec3d& out, const vec3d& a, const vec3d& b);

    // Length with fastSqrt.
    float length() const;
    // Unit length (times 1/fastSqrt of the squared length); an all-zero vector stays unchanged.
    vec3d& normalize();
    vec3d normalized() const;
    static float distance(const vec3d& a, const vec3d& b);
    static float distanceSquared(const vec3d& a, const vec3d& b);
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    // Per-component maximum / minimum with b, stored here.
    vec3d& maximize(const vec3d& b);
    vec3d& minimize(const vec3d& b);
    // Largest component; y only when strictly above x, z when strictly above both.
    float maxComponent() const;
    // Angle in degrees between two unit vectors.
    static float angleDegrees(const vec3d& a, const vec3d& b);

    // p as a point times M (row vector, translation added, no perspective divide).
    static vec3d& transform(vec3d& out, const vec3d& p, const matrix3d& m);
    vec3d& transformBy(const matrix3d& m);
    // v turned by M's 3x3 part.
    static vec3d& rotated(vec3d& out, const vec3d& v, const matrix3d& m);
    vec3d& rotateBy(const matrix3d& m);

    // Through a view-projection matrix to the unit screen: x 0 left .. 1 right, y 0 top .. 1
    // bottom, z = 1/w (negative behind the viewer).
    vec3d& project(const matrix3d& m);
    // project, then x and y scaled to pixels of a viewport of the given size.
    vec3d& projectToScreen(const matrix3d& m, const intvec2d& size);
    // Unit world direction of the pick ray through a pixel; the ray starts at the camera.
    vec3d& setPickDirectionFromPixel(int px, int py, int width, int height, const matrix3d& projection,
                                     const matrix3d& view);
    // The same from unit screen coordinates (0..1 left to right, top to bottom).
    vec3d& setPickDirectionFromScreen(float sx, float sy, const matrix3d& projection, const matrix3d& view);

    // Point of the cubic Bezier curve p0..p3 at t.
    vec3d& bezier(const vec3d& p0, const vec3d& p1, const vec3d& p2, const vec3d& p3, float t);

    // Crossing of the segment start..end (ends included) with a plane. False when parallel or
    // outside the segment; then out and t are untouched.
    static bool intersectSegmentPlane(vec3d& out, const vec3d& start, const vec3d& end, const plane3d& plane,
                                      float* t = nullptr);
};

static_assert(sizeof(vec3d) == 12, "vec3d keeps the layout of the device's vector");

// Address of component i (0 x, 1 y, 2 z).
inline float* vec3dComponent(vec3d& v, int i)
{
    return i == 0 ? &v.x : i == 1 ? &v.y : &v.z;
}
