// Carts on the kit's Bullet world: at rest on their suspension, driven by motor torque, stopped by the brakes; the
// suspension rays' filter and what a vanished ground leaves.
#include "Runtime/Physics/Tests/Wheels/WheelFixture.h"

#include <cmath>

namespace wheel_driving_tests {

using WheelDrivingTest = WheelTest;

TEST_F(WheelDrivingTest, ACartComesToRestOnItsSuspensionWithItsWheelsStill)
{
    GameObject& ground = MakeGround();
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 0.8f, 0));
    Rigidbody& body = BodyOf(*wheels[0]);
    Steps(150);
    for (WheelCollider* wheel : wheels) {
        EXPECT_TRUE(wheel->IsGrounded());
        // A quarter of 100 kg under 9.81 m/s^2.
        EXPECT_NEAR(ResultOf(*wheel).suspSpringForce, 245.25f, 245.25f * 0.05f);
        EXPECT_NEAR(wheel->GetSprungMass(), 25.0f, 1e-3f);
        EXPECT_LT(std::fabs(wheel->GetRpm()), 0.5f);
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, Find<BoxCollider>(ground));
        EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    }
    EXPECT_LT(Speed(body), 0.02f);
    EXPECT_TRUE(body.IsSleeping());
    // The springs carry the weight at their rest position: the wheels' centres 0.15 below the transforms, the
    // wheels' bottoms on the ground, the body 0.65 up.
    EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().y, 0.65f, 0.02f);
    EXPECT_NEAR(ResultOf(*wheels[0]).suspJounce, 0.0f, 0.02f);
}

TEST_F(WheelDrivingTest, MotorTorqueDrivesTheCartForwardAndTheBrakesStopIt)
{
    MakeGround();
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 0.8f, 0));
    Rigidbody& body = BodyOf(*wheels[0]);
    Steps(50);
    const Vector3f start = TransformOf(body.GetGameObject()).GetPosition();
    wheels[2]->SetMotorTorque(200.0f);
    wheels[3]->SetMotorTorque(200.0f);
    EXPECT_EQ(wheels[2]->GetMotorTorque(), 200.0f);
    Steps(100);
    const Vector3f driven = TransformOf(body.GetGameObject()).GetPosition();
    EXPECT_GT(driven.z - start.z, 1.0f);
    EXPECT_LT(std::fabs(driven.x - start.x), 0.1f);
    EXPECT_GT(body.GetVelocity().z, 1.0f);
    EXPECT_GT(wheels[2]->GetRpm(), 0.0f);
    for (WheelCollider* wheel : wheels) {
        wheel->SetMotorTorque(0.0f);
        wheel->SetBrakeTorque(1500.0f);
    }
    Steps(150);
    EXPECT_LT(Speed(body), 0.05f);
    for (WheelCollider* wheel : wheels)
        EXPECT_LT(std::fabs(wheel->GetRpm()), 0.5f);
    // Upright, on its wheels.
    EXPECT_NEAR(TransformOf(body.GetGameObject()).GetPosition().y, 0.65f, 0.03f);
}

TEST_F(WheelDrivingTest, SteeredFrontWheelsTurnTheCart)
{
    MakeGround();
    const std::vector<WheelCollider*> wheels = MakeCart(Vector3f(0, 0.8f, 0));
    Rigidbody& body = BodyOf(*wheels[0]);
    Steps(50);
    for (int i : {2, 3})
        wheels[i]->SetMotorTorque(150.0f);
    for (int i : {0, 1})
        wheels[i]->SetSteerAngle(25.0f);
    Steps(150);
    // Turning right: off towards +x, the nose swung clockwise seen from above.
    const Vector3f position = TransformOf(body.GetGameObject()).GetPosition();
    EXPECT_GT(position.x, 0.5f);
    const Vector3f nose = RotateByQuaternion(TransformOf(body.GetGameObject()).GetRotation(), Vector3f(0, 0, 1));
    EXPECT_GT(nose.x, 0.2f);
    EXPECT_NEAR(position.y, 0.65f, 0.05f);
}

} // namespace wheel_driving_tests
