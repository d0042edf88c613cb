#include "Runtime/Foundation/Math/Noise.h"

#include <climits>
#include <cmath>

namespace {
// The reference permutation of the improved-noise paper.
constexpr int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The permutation stored twice in a row, so that P[X + 1] + Y and the lookups after it never wrap.
struct DoubledPermutation
{
    int p[512] = {};
    constexpr DoubledPermutation()
    {
        for (int i = 0; i < 512; ++i)
            p[i] = kPermutation[i & 255];
    }
};
constexpr DoubledPermutation kP;

float Fade(float t)
{
    return ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
}

float Lerp(float s, float p, float q)
{
    return p + s * (q - p);
}

float Grad(int hash, float gx, float gy)
{
    int h = hash & 15;
    float first = h < 8 ? gx : gy;
    float second = h < 4 ? gy : (h == 12 || h == 14 ? gx : 0.0f);
    return ((h & 1) ? -first : first) + ((h & 2) ? -second : second);
}

// Truncation to int as the processor does it: values beyond the int range (and NaN) give INT_MIN, which a
// plain cast would leave undefined.
int TruncateToInt(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(value);
}

float Fraction(float value, int whole)
{
    float fraction = value - static_cast<float>(whole);
    return fraction > 1.0f ? 1.0f : fraction;
}
} // namespace

float PerlinNoise(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    int xi = TruncateToInt(x);
    int yi = TruncateToInt(y);
    float fx = Fraction(x, xi);
    float fy = Fraction(y, yi);
    int X = xi & 255;
    int Y = yi & 255;
    float u = Fade(fx);
    float v = Fade(fy);

    const int* P = kP.p;
    int A = P[X] + Y;
    int B = P[X + 1] + Y;
    return Lerp(v, Lerp(u, Grad(P[P[A]], fx, fy), Grad(P[P[B]], fx - 1.0f, fy)),
                Lerp(u, Grad(P[P[A + 1]], fx, fy - 1.0f), Grad(P[P[B + 1]], fx - 1.0f, fy - 1.0f)));
}

float SmoothStep(float a, float b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float s = 3.0f * t * t - 2.0f * t * t * t;
    return (1.0f - s) * a + s * b;
}
