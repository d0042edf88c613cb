#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Tests/Math/MathReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace math;
using namespace mathref;

namespace {

void ExpectLanes(const float4& actual, const Quat& expected, double tolerance)
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], actual[lane], tolerance) << "lane " << lane;
}

TEST(AnimationQuaternion, ProductMatchesHamiltonAndConjugateGivesSquaredLength)
{
    const Quat a = {0.3, -0.5, 0.7, 0.4}, b = {-0.2, 0.6, 0.1, 0.75};
    ExpectLanes(QuatProduct(ToFloat4(a), ToFloat4(b)), Product(a, b), 1e-6);
    // The product applies b first: rotating by X then Y is qY · qX.
    ExpectLanes(QuatProduct(ToFloat4(AxisRotation(1, 0.4)), ToFloat4(AxisRotation(0, 0.3))),
                Product(AxisRotation(1, 0.4), AxisRotation(0, 0.3)), 1e-6);
    ExpectLanes(QuatProduct(ToFloat4(a), float4(0.0f, 0.0f, 0.0f, 1.0f)), a, 1e-7);

    float4 q(1.0f, -2.0f, 3.0f, 4.0f);
    float4 p = QuatProduct(q, QuatConjugate(q));
    EXPECT_EQ(0.0f, p.x());
    EXPECT_EQ(0.0f, p.y());
    EXPECT_EQ(0.0f, p.z());
    EXPECT_EQ(30.0f, p.w());
    float4 c = QuatConjugate(q);
    EXPECT_EQ(-1.0f, c.x());
    EXPECT_EQ(2.0f, c.y());
    EXPECT_EQ(-3.0f, c.z());
    EXPECT_EQ(4.0f, c.w());
}

TEST(AnimationQuaternion, NormalizeGivesUnitLengthAndKeepsDirection)
{
    for (const Quat& q : {Quat{0.0, 0.0, 0.0, 3.0}, Quat{1.0, -2.0, 3.0, 4.0}, Quat{1e-3, 2e-3, 0.0, -1e-3}}) {
        double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        ExpectLanes(normalize(ToFloat4(q)), {q[0] / len, q[1] / len, q[2] / len, q[3] / len}, 1e-6);
    }
    // The refinement's factors are behaviour: the result is bit for bit the single-precision formula (q·q = 30 is
    // exact, so the lane order of the dot product cannot matter).
    const float d = 30.0f;
    const float r = std::fmin(1.0f / std::sqrt(d) * 0.99999982f, FLT_MAX);
    const float refined = r * (3.0000002f - d * r * r) * 0.5f;
    float4 n = normalize(float4(1.0f, -2.0f, 3.0f, 4.0f));
    EXPECT_EQ(1.0f * refined, n.x());
    EXPECT_EQ(-2.0f * refined, n.y());
    EXPECT_EQ(3.0f * refined, n.z());
    EXPECT_EQ(4.0f * refined, n.w());

    // A zero quaternion (an accumulation of nothing, clip rotation curves all zero) stays zero, not NaN.
    float4 zero = normalize(float4(0.0f, 0.0f, 0.0f, 0.0f));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(0.0f, zero[lane]) << lane;
}

TEST(AnimationQuaternion, NormalizeFourAtOnceGivesTheBitsOfOneAtATime)
{
    // Lengths that round differently, a zero, a tiny and a huge one; every count of a batch.
    const float4 inputs[] = {float4(1.0f, -2.0f, 3.0f, 4.0f),    float4(0.0f, 0.0f, 0.0f, 0.0f),
                             float4(0.1f, 0.2f, 0.3f, 0.4f),     float4(1e-20f, 0.0f, -3e-20f, 1e-21f),
                             float4(3e18f, -1e18f, 0.0f, 2e18f), float4(0.0f, 0.7071f, 0.0f, -0.7071f)};
    for (uint32_t count = 1; count <= 4; ++count) {
        for (uint32_t first = 0; first + count <= std::size(inputs); ++first) {
            float4 batch[4];
            float4* pointers[4];
            for (uint32_t k = 0; k < count; ++k) {
                batch[k] = inputs[first + k];
                pointers[k] = batch + k;
            }
            normalize4(pointers, count);
            for (uint32_t k = 0; k < count; ++k) {
                const float4 one = normalize(inputs[first + k]);
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_EQ(std::bit_cast<uint32_t>(one[lane]), std::bit_cast<uint32_t>(batch[k][lane]))
                        << "count " << count << " input " << first + k << " lane " << lane;
            }
        }
    }
}

TEST(AnimationQuaternion, BlendShortestTurnsTheSecondIntoTheFirstsHemisphere)
{
    const Quat a = Product(AxisRotation(1, 0.6), AxisRotation(0, -0.4));
    float4 fa = ToFloat4(a);
    ExpectLanes(QuatBlendShortest(fa, -fa, float4(0.5f)), a, 1e-6);
    ExpectLanes(QuatBlendShortest(fa, ToFloat4(AxisRotation(2, 1.0)), float4(0.0f)), a, 1e-6);

    // Halfway between the identity and a rotation of 1 about Z, given with either sign, is a rotation of 0.5.
    const float4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    float4 z = ToFloat4(AxisRotation(2, 1.0));
    ExpectLanes(QuatBlendShortest(identity, z, float4(0.5f)), AxisRotation(2, 0.5), 1e-6);
    ExpectLanes(QuatBlendShortest(identity, -z, float4(0.5f)), AxisRotation(2, 0.5), 1e-6);
    ExpectLanes(QuatBlendShortest(identity, -z, float4(1.0f)), AxisRotation(2, 1.0), 1e-6);
}

TEST(AnimationQuaternion, FromToRotationTurnsFromIntoTo)
{
    float4 from(3.0f, 4.0f, 0.0f, 0.0f);
    float4 same = QuatFromToRotation(from * float4(2.0f), from);
    ExpectLanes(same, {0.0, 0.0, 0.0, 2.0 * 10.0 * 5.0}, 0.0);
    // Either vector of zero length leaves nothing to turn.
    ExpectLanes(QuatFromToRotation(float4(0.0f), from), {0.0, 0.0, 0.0, 0.0}, 0.0);
    ExpectLanes(QuatFromToRotation(from, float4(0.0f)), {0.0, 0.0, 0.0, 0.0}, 0.0);

    // A general pair: the normalised result maps from's direction onto to's.
    const double f[3] = {0.2, -0.7, 0.4}, t[3] = {-0.5, 0.1, 0.9};
    Mat3 m = ToMatrix(FromFloat4(normalize(QuatFromToRotation(float4(float(t[0]), float(t[1]), float(t[2]), 0.0f),
                                                              float4(float(f[0]), float(f[1]), float(f[2]), 0.0f)))));
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]),
           tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(t[r] / tl, (m[r][0] * f[0] + m[r][1] * f[1] + m[r][2] * f[2]) / fl, 1e-6) << "row " << r;
}

// Opposite directions have no shortest arc: a half turn about an axis across from serves, a unit quaternion that maps
// from onto to, whatever their lengths, and always the same one for the same from.
TEST(AnimationQuaternion, FromToRotationOfOppositeDirectionsIsAHalfTurnAcross)
{
    const double directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},        {0, -1, 0},
                                    {0, 0, 1}, {0, 0, -1}, {0.2, -0.7, 0.4}, {-3, 0.5, 0.5}};
    for (const auto& f : directions) {
        for (const double toLength : {1.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << f[0] << " " << f[1] << " " << f[2] << " to length " << toLength);
            const float4 from = float4(float(f[0]), float(f[1]), float(f[2]), 0.0f);
            const float4 to = from * float4(float(-toLength));
            const float4 q = QuatFromToRotation(to, from);
            EXPECT_NEAR(1.0, double(length(q).x()), 1e-6);
            EXPECT_EQ(0.0f, q.w());
            // The axis lies across from: the half turn takes from onto its opposite.
            EXPECT_NEAR(0.0, double(dot(q, from).x()), 1e-6);
            const Mat3 m = ToMatrix(FromFloat4(q));
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(-f[r], m[r][0] * f[0] + m[r][1] * f[1] + m[r][2] * f[2], 2e-6) << "row " << r;
            const float4 again = QuatFromToRotation(from * float4(-0.5f), from);
            EXPECT_EQ(0, std::memcmp(&q, &again, sizeof(float4)));
        }
    }
}

// A frame from the columns of a reference rotation.
void FrameOf(const Mat3& m, float4& X, float4& Y, float4& Z)
{
    X = float4(float(m[0][0]), float(m[1][0]), float(m[2][0]), 0.0f);
    Y = float4(float(m[0][1]), float(m[1][1]), float(m[2][1]), 0.0f);
    Z = float4(float(m[0][2]), float(m[1][2]), float(m[2][2]), 0.0f);
}

TEST(AnimationQuaternion, FromFrameTakesEachBranchAndMatchesItsFrame)
{
    float4 X, Y, Z;
    FrameOf(ToMatrix({0.0, 0.0, 0.0, 1.0}), X, Y, Z);
    ExpectLanes(QuatFromFrame(X, Y, Z), {0.0, 0.0, 0.0, 1.0}, 0.0);

    struct Case
    {
        const char* name;
        Quat rotation;
        bool m00Negative, secondSumNegative; // the branch the frame selects
    };
    const Case cases[] = {
        {"near identity", Product(AxisRotation(0, 0.3), AxisRotation(1, -0.5)), false, false},
        {"half turn about x", Product(AxisRotation(0, 2.9), AxisRotation(2, 0.2)), false, true},
        {"half turn about y", Product(AxisRotation(1, 2.8), AxisRotation(0, -0.3)), true, false},
        {"half turn about z", Product(AxisRotation(2, -2.9), AxisRotation(1, 0.2)), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat3 m = ToMatrix(c.rotation);
        ASSERT_EQ(c.m00Negative, m[0][0] < 0.0);
        ASSERT_EQ(c.secondSumNegative, c.m00Negative ? m[1][1] - m[2][2] < 0.0 : m[1][1] + m[2][2] < 0.0);
        FrameOf(m, X, Y, Z);
        float4 q = QuatFromFrame(X, Y, Z);
        EXPECT_NEAR(1.0, std::sqrt(dot(q, q).x()), 1e-6);
        EXPECT_LT(MaxDifference(m, ToMatrix(FromFloat4(q))), 1e-5);
    }
}

TEST(AnimationQuaternion, FromEulerMatchesTheSingleAxisProductsOfEachOrder)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
        ExpectLanes(QuatFromEuler(float4(0.0f), RotationOrder(order)), {0.0, 0.0, 0.0, 1.0}, 0.0);
    ExpectLanes(QuatFromEuler(float4(float(M_PI / 2), 0.0f, 0.0f, 0.0f), kOrderXYZ), {0.70710678, 0.0, 0.0, 0.70710678},
                1e-3);

    const double triples[][3] = {{0.3, 0.0, 0.0},  {0.0, -0.7, 0.0}, {0.0, 0.0, 1.2},    {0.4, -0.9, 1.3},
                                 {-2.5, 1.1, 0.6}, {3.0, 2.0, -3.0}, {1.5, 1.5707, 0.2}, {-0.1, 0.25, -2.9}};
    for (int order = 0; order < kRotationOrderCount; ++order) {
        for (const auto& e : triples) {
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << e[0] << " " << e[1] << " " << e[2]);
            Quat expected = Compose(e, order);
            ExpectLanes(QuatFromEuler(float4(float(e[0]), float(e[1]), float(e[2]), 0.0f), RotationOrder(order)),
                        expected, 1e-3);
        }
    }
    // Orders come from stored curves: one outside the table gives the identity instead of reading past it.
    ExpectLanes(QuatFromEuler(float4(0.4f, 0.5f, 0.6f, 0.0f), RotationOrder(6)), {0.0, 0.0, 0.0, 1.0}, 0.0);
    ExpectLanes(QuatFromEuler(float4(0.4f, 0.5f, 0.6f, 0.0f), RotationOrder(-1)), {0.0, 0.0, 0.0, 1.0}, 0.0);
}

TEST(AnimationPolynomial, SineCosineAndArcCosineStayNearTheLibrary)
{
    double worstSin = 0.0, worstCos = 0.0, worstHalf = 0.0;
    for (double x = -12.0; x <= 12.0; x += 0.0037) {
        float4 v(float(x), float(x + 0.001), float(-x), float(x * 0.5));
        float4 s = PolySin(v), c = PolyCos(v);
        float4 hs = PolyHalfSin(v), hc = PolyHalfCos(v);
        for (int lane = 0; lane < 4; ++lane) {
            double angle = v[lane];
            worstSin = std::fmax(worstSin, std::fabs(s[lane] - std::sin(angle)));
            worstCos = std::fmax(worstCos, std::fabs(c[lane] - std::cos(angle)));
            worstHalf = std::fmax(worstHalf, std::fabs(hs[lane] - std::sin(angle / 2.0)));
            worstHalf = std::fmax(worstHalf, std::fabs(hc[lane] - std::cos(angle / 2.0)));
        }
    }
    EXPECT_LT(worstSin, 4e-4);
    EXPECT_LT(worstCos, 4e-4);
    EXPECT_LT(worstHalf, 4e-4);
    // The polynomial is not the library: an exact match everywhere would mean it was bypassed.
    EXPECT_GT(worstSin, 1e-6);

    double worstAcos = 0.0;
    for (double x = -1.0; x <= 1.0; x += 0.0005) {
        float4 a = PolyAcos(float4(float(x)));
        worstAcos = std::fmax(worstAcos, std::fabs(a.x() - std::acos(double(float(x)))));
    }
    EXPECT_LT(worstAcos, 1e-3);
    // Outside [-1, 1] the argument is clamped.
    EXPECT_EQ(PolyAcos(float4(1.0f)).x(), PolyAcos(float4(1.5f)).x());
    EXPECT_EQ(PolyAcos(float4(-1.0f)).x(), PolyAcos(float4(-7.0f)).x());
}

// Each lane wraps on its own and keeps its sign; the turn polynomial is good to about 4e-4 of the tangent. Near a half
// turn the half angle is clamped short of a quarter turn, so the tangent stays finite.
TEST(AnimationPolynomial, TanHalfAngleWrapsClampsAndFollowsTheLibrary)
{
    const double pi = 3.14159265358979323846;
    const struct
    {
        double angle;
        double wrapped;
    } cases[] = {{0.0, 0.0},
                 {0.3, 0.3},
                 {-1.2, -1.2},
                 {pi / 2, pi / 2},
                 {-pi / 2, -pi / 2},
                 {3 * pi / 2, -pi / 2},
                 {-3 * pi / 2, pi / 2},
                 {pi / 2 + 4 * pi, pi / 2},
                 {-2.5 - 6 * pi, -2.5},
                 {3.0, 3.0},
                 {-3.0, -3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const double expected = std::tan(c.wrapped / 2);
        const float4 t = TanHalfAngle(float4(float(c.angle), float(-c.angle), 0.0f, float(c.angle)));
        EXPECT_NEAR(expected, t.x(), 5e-4 * std::max(1.0, std::fabs(expected)));
        EXPECT_NEAR(-expected, t.y(), 5e-4 * std::max(1.0, std::fabs(expected)));
        EXPECT_EQ(0.0f, t.z());
        EXPECT_EQ(t.x(), t.w());
    }
    const float4 halfTurn = TanHalfAngle(float4(3.1415920f, -3.1415920f, 0.0f, 0.0f));
    EXPECT_GT(std::fabs(halfTurn.x()), 1e5f);
    EXPECT_TRUE(std::isfinite(halfTurn.x()));
    EXPECT_EQ(-halfTurn.x(), halfTurn.y());
    // Far angles lose their fraction to rounding but still give a finite tangent.
    EXPECT_TRUE(std::isfinite(TanHalfAngle(float4(1e9f)).x()));
    EXPECT_TRUE(std::isfinite(TanHalfAngle(float4(-1e30f)).x()));
}

TEST(AnimationPolynomial, TriangleAngleClampsImpossibleSides)
{
    float4 angles = TriangleAngle(float4(1.0f, 1.0f, 3.0f, 1.0f), float4(1.0f, 1.0f, 4.0f, 1.0f),
                                  float4(float(M_SQRT2), 3.0f, 5.0f, 0.0f));
    EXPECT_NEAR(M_PI / 2, angles.x(), 1e-3);
    EXPECT_NEAR(M_PI, angles.y(), 1e-3);     // cosine −3.5 clamps to −1
    EXPECT_NEAR(M_PI / 2, angles.z(), 1e-3); // 3, 4, 5
    EXPECT_NEAR(0.0, angles.w(), 1e-3);      // a degenerate triangle: cosine 1
}

TEST(AnimationPolynomial, PowerFollowsTheLibrary)
{
    float4 p = PolyPow(float4(1.0f, 0.5f, 2.0f, 0.25f), float4(4.0f, 4.0f, 3.0f, 0.5f));
    EXPECT_EQ(1.0f, p.x());
    EXPECT_NEAR(0.0625, p.y(), 1e-4);
    EXPECT_NEAR(8.0, p.z(), 1e-4);
    EXPECT_NEAR(0.5, p.w(), 1e-2);
    double worst = 0.0;
    for (double x = 0.01; x < 1.0; x += 0.0037) {
        float4 r = PolyPow(float4(float(x)), float4(4.0f, 1.5f, 0.3f, 2.0f));
        const double exponents[4] = {4.0, 1.5, 0.3, 2.0};
        for (int lane = 0; lane < 4; ++lane)
            worst = std::fmax(worst, std::fabs(r[lane] - std::pow(double(float(x)), exponents[lane])) /
                                         std::pow(double(float(x)), exponents[lane]));
    }
    EXPECT_LT(worst, 0.02);
    // A very small base goes to 0 (the exponent is clamped at -127), never to a wrapped-round value.
    EXPECT_LT(PolyPow(float4(1e-30f), float4(8.0f)).x(), 1e-37f);
}

// a maps child into parent space.
AffineMatrix Affine(const float4& c0, const float4& c1, const float4& c2, const float4& t)
{
    return AffineMatrix{c0, c1, c2, t};
}

void ExpectAffine(const AffineMatrix& m, const AffineMatrix& expected, double tolerance)
{
    const float4* a = &m.col0;
    const float4* e = &expected.col0;
    for (int col = 0; col < 4; ++col)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(e[col][lane], a[col][lane], tolerance) << "column " << col << " lane " << lane;
}

TEST(AnimationAffine, RelativeUndoesTheProduct)
{
    AffineMatrix parent = Affine(float4(0.0f, 2.0f, 0.0f, 0.0f), float4(-3.0f, 0.0f, 0.0f, 0.0f),
                                 float4(0.5f, 0.0f, 1.0f, 0.0f), float4(1.0f, 2.0f, 3.0f, 0.0f));
    AffineMatrix child = Affine(float4(1.0f, 0.5f, 0.0f, 0.0f), float4(0.0f, 1.0f, -2.0f, 0.0f),
                                float4(0.25f, 0.0f, 1.0f, 0.0f), float4(-4.0f, 5.0f, 6.0f, 0.0f));
    AffineMatrix world = AffineProduct(parent, child);
    // A point through the product equals the point through the child, then the parent.
    EXPECT_NEAR(1.0 - 3.0 * 5.0 + 0.5 * 6.0, world.col3.x(), 1e-5);
    EXPECT_NEAR(2.0 + 2.0 * -4.0, world.col3.y(), 1e-5);
    EXPECT_NEAR(3.0 + 6.0, world.col3.z(), 1e-5);
    EXPECT_NEAR(-3.0 * 0.5, world.col0.x(), 1e-6);
    ExpectAffine(AffineRelative(parent, world), child, 1e-5);

    // A parent with a singular 3×3 part only takes its translation away.
    AffineMatrix flat = Affine(float4(0.0f), float4(0.0f), float4(0.0f), float4(1.0f, 2.0f, 3.0f, 0.0f));
    AffineMatrix moved = child;
    moved.col3 = child.col3 - flat.col3;
    ExpectAffine(AffineRelative(flat, child), moved, 0.0);
}

} // namespace
