// Small scalar helpers of the math code: angle factors, absolute value, random float, easing.
#pragma once

#include <cmath>

// Degrees to radians (the float nearest pi/180).
constexpr float kDegreesToRadians = 0.017453292f;
// Degrees to radians of the half angle (pi/360), used by projections.
constexpr float kHalfDegreesToRadians = 0.008726646f;
// Radians to degrees.
constexpr float kRadiansToDegrees = 57.29578f;

struct Scalar {
    float value;

    // Absolute value of the wrapped float.
    float abs() const { return std::fabs(value); }

    // Nearest whole number, exact halves going down: floor(x) + 1 when x - floor(x) > 0.5,
    // else floor(x) (2.5 gives 2, -0.5 gives -1).
    static int round(float x);
};

// rand() scaled to 0..1, both ends included.
float randomFloat();

// Ease-out curve with overshoot: 0 at 0, 1 at 1, peaking slightly above 1 near t = 0.58.
float easeOutBack(float t);
