#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/GeometryHelpers.h"
#include "Runtime/Foundation/Math/NormalizedToWord.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Tests/Support/MathChecks.h"

#include <cmath>

namespace {
TEST(VectorOperations, OrthoNormalVectorIsPerpendicularUnit)
{
    for (Vector3f n : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Normalize(Vector3f(1, 2, 3)),
                       Normalize(Vector3f(-0.2f, 0.1f, -0.9f))}) {
        Vector3f perpendicular = OrthoNormalVector(n);
        EXPECT_NEAR(0.0f, Dot(n, perpendicular), 1e-6f);
        EXPECT_NEAR(1.0f, Magnitude(perpendicular), 1e-6f);
    }
}

TEST(VectorOperations, MoveTowards)
{
    Vector3f target(1.1f, -2.3f, 0.7f);
    EXPECT_EQ(target, MoveTowards(Vector3f(1, -2, 0.5f), target, 10.0f));
    EXPECT_EQ(target, MoveTowards(Vector3f(0, 0, 0), target, Magnitude(target)));
    ExpectVectorNear(Vector3f(0, 2, 0), MoveTowards(Vector3f(0, 0, 0), Vector3f(0, 5, 0), 2.0f), 1e-6f);
    ExpectVectorNear(Vector3f(0, 7, 0), MoveTowards(Vector3f(0, 5, 0), Vector3f(0, 15, 0), 2.0f), 1e-6f);
}

TEST(VectorOperations, OrthoNormalizeDegenerateInputs)
{
    Vector3f normal(0, 0, 0), tangent(0, 2, 0);
    OrthoNormalize(&normal, &tangent);
    EXPECT_EQ(Vector3f(1, 0, 0), normal);
    EXPECT_EQ(Vector3f(0, 1, 0), tangent);

    normal = Vector3f(0, 0, 3);
    tangent = Vector3f(0, 0, -7);
    OrthoNormalize(&normal, &tangent);
    EXPECT_EQ(Vector3f(0, 0, 1), normal);
    EXPECT_EQ(OrthoNormalVector(normal), tangent);

    normal = Vector3f(2, 0, 0);
    tangent = Vector3f(1, 1, 0);
    Vector3f binormal(1, 1, 5);
    OrthoNormalize(&normal, &tangent, &binormal);
    ExpectVectorNear(Vector3f(0, 1, 0), tangent, 1e-6f);
    ExpectVectorNear(Vector3f(0, 0, 1), binormal, 1e-6f);

    // A binormal in the plane of the other two falls back to their cross product.
    normal = Vector3f(1, 0, 0);
    tangent = Vector3f(0, 1, 0);
    binormal = Vector3f(3, -4, 0);
    OrthoNormalize(&normal, &tangent, &binormal);
    EXPECT_EQ(Vector3f(0, 0, 1), binormal);
}

TEST(VectorOperations, NormalizeRobust)
{
    struct Case
    {
        Vector3f input;
        Vector3f direction;
        float reciprocalLength;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(0.00001f, -0.00001f, 0.000005f), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f},
        {Vector3f(0, 0, -2), Vector3f(0, 0, -1), 0.5f},
        {Vector3f(-4, 3, 0.000001f), Vector3f(-0.8f, 0.6f, 0), 0.2f},
        {Vector3f(1e-4f, 0, 0), Vector3f(1, 0, 0), 1e4f},
        {Vector3f(3e30f, 4e30f, 0), Vector3f(0.6f, 0.8f, 0), 0.2e-30f},
    };
    for (const Case& c : cases) {
        float reciprocalLength = -1.0f;
        Vector3f direction = NormalizeRobust(c.input, reciprocalLength);
        ExpectVectorNear(c.direction, direction, 1e-6f);
        EXPECT_FLOAT_EQ(c.reciprocalLength, reciprocalLength);
    }
}

TEST(GeometryHelpers, TriangleBarycentric)
{
    // One triangle per dropped axis, and one tilted.
    const Vector3f triangles[][3] = {
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 0)},
        {Vector3f(5, 0, 0), Vector3f(5, 1, 0), Vector3f(5, 0, 1)},
        {Vector3f(1, 2, 3), Vector3f(-2, 0.5f, 1), Vector3f(0, -1, 4)},
    };
    for (const auto& t : triangles) {
        EXPECT_EQ(Vector3f(1, 0, 0), TriangleBarycentric(t[0], t[1], t[2], t[0]));
        ExpectVectorNear(Vector3f(0, 1, 0), TriangleBarycentric(t[0], t[1], t[2], t[1]), 1e-6f);
        ExpectVectorNear(Vector3f(0, 0, 1), TriangleBarycentric(t[0], t[1], t[2], t[2]), 1e-6f);
        Vector3f inside = t[0] * 0.2f + t[1] * 0.3f + t[2] * 0.5f;
        ExpectVectorNear(Vector3f(0.2f, 0.3f, 0.5f), TriangleBarycentric(t[0], t[1], t[2], inside), 1e-5f);
    }
}

TEST(GeometryHelpers, NormalizedCrossXY)
{
    Vector2f n = NormalizedCrossXY(Vector3f(0, 3, 4), Vector3f(1, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(0.0f, n.x);
    EXPECT_FLOAT_EQ(2.0f, n.y);
    EXPECT_EQ(Vector2f(0, 0), NormalizedCrossXY(Vector3f(1, 0, 0), Vector3f(2, 0, 0), 2.0f));
}

TEST(GeometryHelpers, ScalePackedChannel)
{
    struct Case
    {
        uint32_t pixel, factor, mask, shift, expected;
    };
    const Case cases[] = {
        {0x00FF0000, 510, 0x00FF0000, 16, 0x00FF0000}, // factor 510 keeps the channel
        {0x00800000, 255, 0x00FF0000, 16, 0x00400000}, // halves it
        {0x000000C8, 1020, 0x000000FF, 0, 0x000000FF}, // doubling saturates at 255
        {0x12345678, 510, 0x0000FF00, 8, 0x00005600},  // other channels are dropped
        {0x000000FF, 1, 0x000000FF, 0, 0x00000000},    // truncating division
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScalePackedChannel(c.pixel, c.factor, c.mask, c.shift)) << std::hex << c.pixel;
}

TEST(NormalizedToWord, ClampsScalesAndRounds)
{
    struct Case
    {
        float t;
        uint16_t expected;
    };
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 65535},        {0.5f, 32768},        {-1.0f, 0},        {2.0f, 65535},
        {NAN, 0},  {1.0f / 65535.0f, 1}, {0.4f / 65535.0f, 0}, {INFINITY, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NormalizedToWord(c.t)) << c.t;
}

TEST(NormalizedToWord, BytesClampScaleAndRoundToo)
{
    struct Case
    {
        float t;
        uint8_t expected;
    };
    const Case cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {-1.0f, 0}, {2.0f, 255}, {NAN, 0}, {0.4f / 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NormalizedFloatToByte(c.t)) << c.t;
}
} // namespace
