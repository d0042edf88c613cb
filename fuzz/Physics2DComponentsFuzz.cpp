// Reads a Rigidbody2D, BoxCollider2D or CircleCollider2D (chosen by the first input byte) from arbitrary bytes in
// both byte orders, repairs it as the loader does, copies it onto the same component of a live object above a
// ground box and steps the world ten times. Whatever was read, the stored values stay in their ranges and the
// body's pose stays finite.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

GameObject* g_Puck = nullptr;

void StartSceneOnce()
{
    if (!GetPhysics2DModuleInterface())
        InitializePhysics2DModule();
    if (!GetPhysics2DWorld())
        CreatePhysics2DWorld();
    if (g_Puck)
        return;
    Rigidbody2D::InitializeClass();
    GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider2D", nullptr);
    static_cast<BoxCollider2D*>(ground->FindComponentExactClass(BoxCollider2D::kClassID))->SetSize(Vector2f(10, 1));
    g_Puck = CreateGameObjectWithComponents("Puck", "Transform", "Rigidbody2D", "BoxCollider2D", "CircleCollider2D",
                                            nullptr);
}

template <typename T> T& LiveComponent()
{
    return *static_cast<T*>(g_Puck->FindComponentExactClass(T::kClassID));
}

void StepAndCheck()
{
    Rigidbody2D& body = LiveComponent<Rigidbody2D>();
    for (int i = 0; i < 10; ++i)
        GetPhysics2DModuleInterface()->FixedStep();
    if (b2Body* handle = body.GetBody()) {
        const Vector2f position = Box2DBackend::GetPosition(*handle);
        Check(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(Box2DBackend::GetAngle(*handle)));
    }
    // Back to rest above the ground for the next input.
    g_Puck->QueryTransform()->SetPosition(Vector3f(0, 2, 0));
    body.SetVelocity(Vector2f());
}

void ExerciseBody(Rigidbody2D& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(InRange(stored.GetMass(), Rigidbody2D::kMinMass, Rigidbody2D::kMaxValue));
    Check(InRange(stored.GetDrag(), 0.0f, Rigidbody2D::kMaxValue));
    Check(InRange(stored.GetAngularDrag(), 0.0f, Rigidbody2D::kMaxValue));
    Check(InRange(stored.GetGravityScale(), -Rigidbody2D::kMaxValue, Rigidbody2D::kMaxValue));
    Check(stored.GetInterpolation() <= 2 && stored.GetSleepMode() <= 2 && stored.GetCollisionDetectionMode() <= 1);
    CopySerialized(stored, LiveComponent<Rigidbody2D>());
    StepAndCheck();
}

template <typename T> void ExerciseCollider(T& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(InRange(stored.GetDensity(), 0.0f, Collider2D::kMaxDensity));
    Check(std::isfinite(stored.GetOffset().x) && std::isfinite(stored.GetOffset().y));
    CopySerialized(stored, LiveComponent<T>());
    StepAndCheck();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysics2DClassCallbacks);
    StartSceneOnce();
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        ReadObjectInBothByteOrders<Rigidbody2D>(Rigidbody2D::kClassID, data + 1, size - 1, ExerciseBody);
        break;
    case 1:
        ReadObjectInBothByteOrders<BoxCollider2D>(BoxCollider2D::kClassID, data + 1, size - 1,
                                                  ExerciseCollider<BoxCollider2D>);
        break;
    default:
        ReadObjectInBothByteOrders<CircleCollider2D>(CircleCollider2D::kClassID, data + 1, size - 1,
                                                     ExerciseCollider<CircleCollider2D>);
        break;
    }
    return 0;
}
