#include "Runtime/Foundation/Math/CubicRealRoot.h"

#include <algorithm>
#include <cmath>

double CubicRealRoot(double p, double q, double r)
{
    // x = t - p / 3 gives t^3 + a t + b = 0.
    const double shift = p / 3.0;
    const double a = q - p * shift;
    const double b = 2.0 * shift * shift * shift - shift * q + r;
    const double halfB = b * 0.5;
    const double thirdA = a / 3.0;
    const double discriminant = halfB * halfB + thirdA * thirdA * thirdA;
    if (discriminant >= 0.0) {
        const double root = std::sqrt(discriminant);
        return std::cbrt(-halfB + root) + std::cbrt(-halfB - root) - shift;
    }
    // Three real roots: a < 0 here, so the square root and the arc cosine are defined (clamped against rounding).
    const double radius = std::sqrt(-thirdA);
    const double cosine = std::clamp(-halfB / (radius * radius * radius), -1.0, 1.0);
    return 2.0 * radius * std::cos(std::acos(cosine) / 3.0) - shift;
}
