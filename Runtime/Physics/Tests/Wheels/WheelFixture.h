#pragma once

#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Physics/WheelCollider.h"

#include <cmath>
#include <vector>

// Scenes of wheel colliders: a ground box with its top at y = 0 and carts of a 100 kg body with a 1 x 0.4 x 2 box
// and wheels (radius 0.3) on child objects.
class WheelTest : public PhysicsSceneTest
{
protected:
    void RegisterMoreMessages() override { WheelCollider::InitializeClass(); }

    GameObject& MakeGround(PxU32 layer = 0)
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0), "BoxCollider");
        ground.SetLayer(layer);
        Find<BoxCollider>(ground)->SetSize(Vector3f(60, 1, 60));
        return ground;
    }

    // A body at the position; its wheels come with AddWheel.
    GameObject& MakeChassis(const Vector3f& position, bool withBox = true)
    {
        GameObject& chassis = withBox ? MakeObject("Cart", position, "Rigidbody", "BoxCollider")
                                      : MakeObject("Cart", position, "Rigidbody");
        if (withBox)
            Find<BoxCollider>(chassis)->SetSize(Vector3f(1, 0.4f, 2));
        Find<Rigidbody>(chassis)->SetMass(100.0f);
        return chassis;
    }

    // A wheel on a child at the local position: parented first, so that it attaches as it is added.
    WheelCollider& AddWheel(GameObject& chassis, const Vector3f& local)
    {
        GameObject& child = MakeObject("Wheel", Vector3f(0, 0, 0));
        TransformOf(child).SetParent(&TransformOf(chassis));
        TransformOf(child).SetLocalPosition(local);
        AddComponentByName(child, "WheelCollider");
        auto* wheel = Find<WheelCollider>(child);
        wheel->SetRadius(0.3f);
        return *wheel;
    }

    // The sample's cart: four wheels at (+-0.6, -0.2, +-0.8), front ones first.
    std::vector<WheelCollider*> MakeCart(const Vector3f& position)
    {
        GameObject& chassis = MakeChassis(position);
        std::vector<WheelCollider*> wheels;
        for (const Vector3f& local : {Vector3f(-0.6f, -0.2f, 0.8f), Vector3f(0.6f, -0.2f, 0.8f),
                                      Vector3f(-0.6f, -0.2f, -0.8f), Vector3f(0.6f, -0.2f, -0.8f)})
            wheels.push_back(&AddWheel(chassis, local));
        return wheels;
    }

    static Rigidbody& BodyOf(const WheelCollider& wheel) { return *wheel.GetRigidbody(); }
    static PxVehicleNoDrive& VehicleOf(const WheelCollider& wheel) { return *BodyOf(wheel).GetVehicle(); }
    static const PxWheelQueryResult& ResultOf(const WheelCollider& wheel)
    {
        return BodyOf(wheel).GetWheelQueryResults()[wheel.GetWheelIndex()];
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Step(0.02f);
    }

    static float Speed(const Rigidbody& body)
    {
        const Vector3f v = body.GetVelocity();
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
};
