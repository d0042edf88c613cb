#include "Runtime/Foundation/Tests/Math/MathTestSupport.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Foundation/Tests/Support/MathChecks.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <cmath>

namespace {
const float kHalfPi = 1.5707964f;

Matrix4x4f MatrixOf(const Quaternionf& q)
{
    Matrix4x4f m;
    QuaternionToMatrix(q, m);
    return m;
}

void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), tolerance)
        << "(" << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ") vs (" << actual.x
        << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

struct OrderInfo
{
    RotationOrder order;
    int axes[3];  // the axes in the order they are applied to a vector
    int poleZero; // the angle set to 0 at gimbal lock
};

const OrderInfo kOrders[] = {
    {kOrderXYZ, {0, 1, 2}, 0}, {kOrderXZY, {0, 2, 1}, 0}, {kOrderYZX, {1, 2, 0}, 1},
    {kOrderYXZ, {1, 0, 2}, 1}, {kOrderZXY, {2, 0, 1}, 2}, {kOrderZYX, {2, 1, 0}, 2},
};

// Independent of the quaternion code: right-handed axis rotations from GLM, the first applied rightmost.
glm::mat4 GlmEulerMatrix(const Vector3f& euler, const OrderInfo& info)
{
    const glm::vec3 axisVectors[3] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    glm::mat4 m(1.0f);
    for (int step = 2; step >= 0; --step) {
        int axis = info.axes[step];
        m = m * glm::rotate(glm::mat4(1.0f), euler[axis], axisVectors[axis]);
    }
    return m;
}

TEST(EulerRotation, DefaultOrderQuarterTurnAboutY)
{
    Quaternionf q = EulerToQuaternion(Vector3f(0, kHalfPi, 0), kOrderZXY);
    EXPECT_NEAR(0.0f, q.x, 1e-7f);
    EXPECT_NEAR(0.7071068f, q.y, 1e-6f);
    EXPECT_NEAR(0.0f, q.z, 1e-7f);
    EXPECT_NEAR(0.7071068f, q.w, 1e-6f);

    Matrix3x3f m;
    EulerToMatrix(Vector3f(0, kHalfPi, 0), m);
    ExpectVectorNear(Vector3f(1, 0, 0), m.MultiplyVector3(Vector3f(0, 0, 1)), 1e-6f);
}

TEST(EulerRotation, EveryOrderMatchesGlmAndRoundTrips)
{
    XorShiftRandom random(17);
    for (const OrderInfo& info : kOrders) {
        for (int trial = 0; trial < 200; ++trial) {
            Vector3f euler(random.RangeFloat(-3.1f, 3.1f), random.RangeFloat(-1.5f, 1.5f),
                           random.RangeFloat(-3.1f, 3.1f));
            Quaternionf q = EulerToQuaternion(euler, info.order);
            ExpectMatrixNear(FromGlm(GlmEulerMatrix(euler, info)), MatrixOf(q), 1e-5f);

            Vector3f back = QuaternionToEuler(q, info.order);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(back[axis], -0.0001f);
                EXPECT_LE(back[axis], 6.2830853f);
            }
            ExpectSameRotation(q, EulerToQuaternion(back, info.order), 1e-5f);
        }
    }
}

TEST(EulerRotation, DefaultOrderMatrixMatchesQuaternion)
{
    XorShiftRandom random(19);
    for (int trial = 0; trial < 100; ++trial) {
        Vector3f euler(random.RangeFloat(-6, 6), random.RangeFloat(-6, 6), random.RangeFloat(-6, 6));
        Matrix3x3f m;
        EulerToMatrix(euler, m);
        ExpectMatrixNear(Matrix3x3f(MatrixOf(EulerToQuaternion(euler))), m, 1e-5f);
    }
}

TEST(EulerRotation, PolesTakeTheGimbalLockBranch)
{
    for (const OrderInfo& info : kOrders) {
        int middle = info.axes[1];
        for (float pole : {kHalfPi, -kHalfPi}) {
            for (float other : {0.0f, 0.4f, -1.2f, 2.5f}) {
                Vector3f euler(0.3f, 0.3f, 0.3f);
                euler[middle] = pole;
                euler[info.axes[0]] = other;
                Quaternionf q = EulerToQuaternion(euler, info.order);
                Vector3f back = QuaternionToEuler(q, info.order);
                EXPECT_EQ(0.0f, back[info.poleZero]) << "order " << info.order;
                ExpectMatrixNear(MatrixOf(q), MatrixOf(EulerToQuaternion(back, info.order)), 2e-3f);
            }
        }
    }
}

TEST(EulerRotation, AnglesAreWrappedIntoPositiveRange)
{
    ExpectVectorNear(Vector3f(0, 0, 0), QuaternionToEuler(Quaternionf::Identity(), kOrderZXY), 0.0f);
    Vector3f back = QuaternionToEuler(EulerToQuaternion(Vector3f(-0.1f, 0, 0)), kOrderZXY);
    EXPECT_NEAR(6.1831853f, back.x, 1e-5f);
    EXPECT_NEAR(0.0f, back.y, 1e-6f);
    EXPECT_NEAR(0.0f, back.z, 1e-6f);
}

TEST(EulerRotation, InvalidOrderIsReportedAndUsesDefault)
{
    Vector3f euler(0.2f, -0.7f, 1.1f);
    Quaternionf expected = EulerToQuaternion(euler, kOrderZXY);
    for (int order : {-1, 6, 1000}) {
        ReportCapture capture;
        Quaternionf q = EulerToQuaternion(euler, static_cast<RotationOrder>(order));
        EXPECT_EQ(expected, q);
        Vector3f back = QuaternionToEuler(q, static_cast<RotationOrder>(order));
        ExpectVectorNear(QuaternionToEuler(q, kOrderZXY), back, 0.0f);
        EXPECT_TRUE(capture.Contains("invalid rotation order " + std::to_string(order))) << capture.Finish();
    }
}

TEST(QuaternionConversion, MatrixConversionsMatchGlm)
{
    XorShiftRandom random(23);
    for (int trial = 0; trial < 200; ++trial) {
        Quaternionf q = RandomRotation(random);
        Matrix4x4f m = MatrixOf(q);
        ExpectMatrixNear(FromGlm(glm::mat4_cast(ToGlm(q))), m, 1e-6f);
        ExpectSameRotation(q, Matrix4x4ToQuaternion(m), 1e-5f);

        Vector3f v(random.RangeFloat(-5, 5), random.RangeFloat(-5, 5), random.RangeFloat(-5, 5));
        glm::vec3 rotated = ToGlm(q) * glm::vec3(v.x, v.y, v.z);
        ExpectVectorNear(Vector3f(rotated.x, rotated.y, rotated.z), RotateByQuaternion(q, v), 1e-5f);
    }
    // Every branch of the matrix-to-quaternion conversion: positive trace and each largest diagonal.
    for (Quaternionf q : {Quaternionf(0, 0, 0, 1), Quaternionf(1, 0, 0, 0), Quaternionf(0, 1, 0, 0),
                          Quaternionf(0, 0, 1, 0), Normalize(Quaternionf(0.9f, 0.3f, -0.2f, 0.1f))}) {
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        ExpectSameRotation(q, MatrixToQuaternion(m), 1e-6f);
    }
}

TEST(QuaternionInterpolation, SlerpTakesShorterArcAndMatchesGlm)
{
    XorShiftRandom random(29);
    Quaternionf q = RandomRotation(random);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f})
        ExpectSameRotation(q, Slerp(q, -q, t), 1e-6f);

    for (int trial = 0; trial < 50; ++trial) {
        Quaternionf a = RandomRotation(random);
        Quaternionf b = RandomRotation(random);
        float t = random.GetFloat();
        Quaternionf result = Slerp(a, b, t);
        glm::quat expected = glm::slerp(ToGlm(a), ToGlm(Dot(a, b) < 0 ? -b : b), t);
        ExpectSameRotation(Quaternionf(expected.x, expected.y, expected.z, expected.w), result, 1e-4f);
        EXPECT_NEAR(1.0f, Magnitude(result), 1e-4f);
    }

    EXPECT_NEAR(0.0f, QuaternionAngle(q, -q), 2e-3f);
    Quaternionf exactUnit(0.5f, -0.5f, 0.5f, 0.5f);
    EXPECT_EQ(0.0f, QuaternionAngle(exactUnit, -exactUnit));
    EXPECT_NEAR(kHalfPi, QuaternionAngle(Quaternionf::Identity(), EulerToQuaternion(Vector3f(0, kHalfPi, 0))), 1e-4f);
}

TEST(DirectionRotation, FromToRotationOfOppositeVectorsIsHalfTurn)
{
    struct Case
    {
        Vector3f from;
        Vector3f diagonal;
    };
    for (Case c : {Case{Vector3f(0, 0, 1), Vector3f(1, -1, -1)}, Case{Vector3f(1, 0, 0), Vector3f(-1, 1, -1)}}) {
        Matrix3x3f m;
        FromToRotationMatrix(c.from, -c.from, m);
        Matrix3x3f expected;
        expected.SetScale(c.diagonal);
        ExpectMatrixNear(expected, m, 1e-6f);
    }
}

TEST(DirectionRotation, FromToRotationTakesFromOntoTo)
{
    XorShiftRandom random(31);
    for (int trial = 0; trial < 100; ++trial) {
        Vector3f from =
            Normalize(Vector3f(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
        Vector3f to = Normalize(Vector3f(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
        Matrix3x3f m;
        m.SetFromToRotation(from, to);
        ExpectVectorNear(to, m.MultiplyVector3(from), 1e-5f);
        ExpectVectorNear(to, RotateByQuaternion(FromToQuaternion(from * 3.0f, to * 0.5f), from), 1e-5f);
    }
    Matrix3x3f same;
    FromToRotationMatrix(Vector3f(0, 1, 0), Vector3f(0, 1, 0), same);
    EXPECT_TRUE(Matrix4x4f(same).IsIdentity(0.0f));
    EXPECT_EQ(Quaternionf::Identity(), FromToQuaternion(Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
}

TEST(DirectionRotation, LookRotation)
{
    Matrix3x3f m;
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), &m));
    EXPECT_TRUE(Matrix4x4f(m).IsIdentity(1e-6f));
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &m));
    ExpectVectorNear(Vector3f(1, 0, 0), m.MultiplyVector3(Vector3f(0, 0, 1)), 1e-6f);
    ExpectVectorNear(Vector3f(0, 1, 0), m.MultiplyVector3(Vector3f(0, 1, 0)), 1e-6f);

    for (Vector3f view : {Vector3f(0, 3, 0), Vector3f(0, 0, 0)}) {
        m.SetScale(Vector3f(2, 2, 2));
        EXPECT_FALSE(LookRotationToMatrix(view, Vector3f(0, 1, 0), &m));
        EXPECT_TRUE(Matrix4x4f(m).IsIdentity(0.0f));

        Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_FALSE(LookRotationToQuaternion(view, Vector3f(0, 1, 0), &q));
        EXPECT_EQ(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), q);
    }

    // Non-finite input fails without writing.
    m.SetScale(Vector3f(2, 2, 2));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(INFINITY, 0, 1), Vector3f(0, 1, 0), &m));
    EXPECT_EQ(2.0f, m[0]);

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 1), Vector3f(0, 1, 0), &q));
    glm::quat expected = glm::quatLookAtLH(glm::normalize(glm::vec3(1, 0, 1)), glm::vec3(0, 1, 0));
    ExpectSameRotation(Quaternionf(expected.x, expected.y, expected.z, expected.w), q, 1e-6f);
}

TEST(DirectionRotation, SlerpVector3)
{
    ExpectVectorNear(Vector3f(0, 2, 0), SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 1.0f), 1e-6f);
    Vector3f halfway = SlerpVector3(Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f);
    ExpectVectorNear(Vector3f(1.4142135f, 1.4142135f, 0), halfway, 1e-5f);

    // Opposite vectors turn about a perpendicular axis; a zero vector interpolates linearly.
    Vector3f opposite = SlerpVector3(Vector3f(0, 0, 1), Vector3f(0, 0, -1), 0.5f);
    EXPECT_NEAR(1.0f, Magnitude(opposite), 1e-6f);
    EXPECT_NEAR(0.0f, opposite.z, 1e-6f);
    ExpectVectorNear(Vector3f(0.5f, 0, 0), SlerpVector3(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.5f), 0.0f);
}

TEST(DirectionRotation, RotateTowards)
{
    Vector3f current(2, 0, 0), target(0, 0, 4);
    ExpectVectorNear(Vector3f(0, 0, 3), RotateTowards(current, target, 10.0f, 1.0f), 1e-6f);

    Vector3f partial = RotateTowards(current, target, 0.25f, 0.0f);
    EXPECT_NEAR(2.0f, Magnitude(partial), 1e-6f);
    EXPECT_NEAR(0.25f, std::acos(partial.x / 2.0f), 1e-5f);
    EXPECT_GT(partial.z, 0.0f);

    Vector3f away = RotateTowards(current, target, -0.25f, 0.0f);
    EXPECT_LT(away.z, 0.0f);

    Vector3f shrink = RotateTowards(Vector3f(5, 0, 0), Vector3f(1, 0, 0), 1.0f, 1.5f);
    ExpectVectorNear(Vector3f(3.5f, 0, 0), shrink, 1e-6f);
    EXPECT_EQ(Vector3f(0, 0, 1), RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1.0f, 2.0f));
}
} // namespace
