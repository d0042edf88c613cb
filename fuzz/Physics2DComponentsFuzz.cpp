// Reads a Rigidbody2D, BoxCollider2D, CircleCollider2D, PolygonCollider2D or EdgeCollider2D (chosen by the first
// input byte: 4 polygon, 5 edge, otherwise its value modulo 4) from arbitrary bytes in
// both byte orders, repairs it as the loader does, copies it onto the same component of a live object above a
// ground box and steps the world ten times. Whatever was read, the stored values stay in their ranges and the
// body's pose stays finite, and outlines and strips give shapes within their limits and error states. The fourth
// choice drives a live interpolating body's motion operations (forces,
// torques, velocities, teleports, moves, root motion, frame conversions) and the per-frame pass with the input's
// numbers (NaN, infinities, huge values): its pose, velocities and drawn transform stay finite. First bytes 20 to 24
// read an area, buoyancy, point, platform or surface effector onto a live zone with bodies touching it: its values
// stay in their ranges and the bodies' poses and velocities stay finite over the steps.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>
#include <cstring>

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
GameObject* g_Skater = nullptr;

// One zone per effector kind, each with a ball and a crate touching it.
constexpr int kEffectorKinds = 5;
const int kEffectorClasses[kEffectorKinds] = {AreaEffector2D::kClassID, BuoyancyEffector2D::kClassID,
                                              PointEffector2D::kClassID, PlatformEffector2D::kClassID,
                                              SurfaceEffector2D::kClassID};
const char* const kEffectorNames[kEffectorKinds] = {"AreaEffector2D", "BuoyancyEffector2D", "PointEffector2D",
                                                    "PlatformEffector2D", "SurfaceEffector2D"};
GameObject* g_Zones[kEffectorKinds] = {};
GameObject* g_Riders[kEffectorKinds][2] = {};

Vector3f RiderStart(int kind, int rider)
{
    return Vector3f(40.0f * static_cast<float>(kind + 1) + 0.7f * static_cast<float>(rider), 0.9f, 0.0f);
}

void StartZones()
{
    for (int kind = 0; kind < kEffectorKinds; ++kind) {
        GameObject* zone =
            CreateGameObjectWithComponents("Zone", "Transform", "BoxCollider2D", kEffectorNames[kind], nullptr);
        zone->QueryTransform()->SetPosition(Vector3f(40.0f * static_cast<float>(kind + 1), 0, 0));
        auto* box = static_cast<BoxCollider2D*>(zone->FindComponentExactClass(BoxCollider2D::kClassID));
        box->SetSize(Vector2f(4, 1));
        // Platforms and surfaces are solid; the others are regions.
        box->SetIsTrigger(kind < 3);
        box->SetUsedByEffector(true);
        g_Zones[kind] = zone;
        g_Riders[kind][0] =
            CreateGameObjectWithComponents("Ball", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
        g_Riders[kind][1] = CreateGameObjectWithComponents("Crate", "Transform", "Rigidbody2D", "BoxCollider2D",
                                                           "PolygonCollider2D", nullptr);
        for (int rider = 0; rider < 2; ++rider)
            g_Riders[kind][rider]->QueryTransform()->SetPosition(RiderStart(kind, rider));
    }
}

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
                                            "PolygonCollider2D", "EdgeCollider2D", nullptr);
    // Interpolating before the first step, so that the step links it into the interpolation list.
    g_Skater = CreateGameObjectWithComponents("Skater", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
    g_Skater->QueryTransform()->SetPosition(Vector3f(3, 2, 5));
    static_cast<Rigidbody2D*>(g_Skater->FindComponentExactClass(Rigidbody2D::kClassID))->SetInterpolation(1);
    StartZones();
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
    T& live = LiveComponent<T>();
    CopySerialized(stored, live);
    Check(live.GetErrorState() >= Collider2D::kErrorNone && live.GetErrorState() <= Collider2D::kErrorPiecesDropped);
    // No outline or strip makes more shapes than the points it may hold.
    Check(size_t(live.GetShapeCount()) <= kMaxDecompositionPoints);
    StepAndCheck();
}
bool Finite2(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float TakeFloat(const uint8_t*& data, size_t& size)
{
    float value = 0.0f;
    if (size >= sizeof(value)) {
        std::memcpy(&value, data, sizeof(value));
        data += sizeof(value);
        size -= sizeof(value);
    } else {
        size = 0;
    }
    return value;
}

void CheckSkater(Rigidbody2D& body)
{
    b2Body* handle = body.GetBody();
    Check(handle != nullptr);
    Check(Finite2(Box2DBackend::GetPosition(*handle)) && std::isfinite(Box2DBackend::GetAngle(*handle)));
    Check(Finite2(Box2DBackend::GetLinearVelocity(*handle)) &&
          std::isfinite(Box2DBackend::GetAngularVelocity(*handle)));
    Check(Finite2(body.GetVelocity()) && std::isfinite(body.GetAngularVelocity()));
}

void ExerciseMotion(const uint8_t* data, size_t size)
{
    Rigidbody2D& body = *static_cast<Rigidbody2D*>(g_Skater->FindComponentExactClass(Rigidbody2D::kClassID));
    Transform& transform = *g_Skater->QueryTransform();
    while (size > 0) {
        const uint8_t op = *data++;
        --size;
        const float a = TakeFloat(data, size), b = TakeFloat(data, size), c = TakeFloat(data, size);
        const int mode = op >> 7;
        switch (op % 20) {
        case 0:
            body.AddForce(Vector2f(a, b), mode);
            break;
        case 1:
            body.AddRelativeForce(Vector2f(a, b), mode);
            break;
        case 2:
            body.AddForceAtPosition(Vector2f(a, b), Vector2f(c, a), mode);
            break;
        case 3:
            body.AddTorque(a, mode);
            break;
        case 4:
            body.SetVelocity(Vector2f(a, b));
            break;
        case 5:
            body.SetAngularVelocity(a);
            break;
        case 6:
            body.SetPosition(Vector2f(a, b));
            break;
        case 7:
            body.SetRotation(a);
            break;
        case 8:
            body.MovePosition(Vector2f(a, b));
            break;
        case 9:
            body.MoveRotation(a);
            break;
        case 10:
            body.SetIsKinematic(mode != 0);
            break;
        case 11: {
            AnimatorMoveRecord record;
            record.deltaPosition = Vector3f(a, b, c);
            record.rotation = Quaternionf(0, 0, a, b);
            record.gravityWeight = c;
            body.ApplyRootMotion(record, b);
            break;
        }
        case 12:
            body.SetInterpolation(1 + mode);
            break;
        case 13:
            GetPhysics2DManager()->InterpolatePoses(a, b, c);
            break;
        case 14:
            body.SetAsleep(mode != 0);
            break;
        case 15:
            body.SetFreezeRotation(mode != 0);
            break;
        default: {
            // The conversions answer something for every input; a step follows.
            const Vector2f p(a, b);
            (void)body.GetPoint(p);
            (void)body.GetRelativePointVelocity(p);
            GetPhysics2DModuleInterface()->FixedStep();
            break;
        }
        }
        CheckSkater(body);
    }
    for (int i = 0; i < 3; ++i)
        GetPhysics2DModuleInterface()->FixedStep();
    GetPhysics2DManager()->InterpolatePoses(1.01, 1.0, 0.02f);
    CheckSkater(body);
    const Vector3f drawn = transform.GetPosition();
    Check(std::isfinite(drawn.x) && std::isfinite(drawn.y) && drawn.z == 5.0f);
    // Back to rest for the next input.
    body.SetIsKinematic(false);
    body.SetFreezeRotation(false);
    body.SetInterpolation(1);
    transform.SetPositionAndRotation(Vector3f(3, 2, 5), Quaternionf::Identity());
    body.SetVelocity(Vector2f());
    body.SetAngularVelocity(0);
    GetPhysics2DModuleInterface()->FixedStep();
}
template <typename T> void CheckEffectorRanges(const T& effector);

template <> void CheckEffectorRanges(const AreaEffector2D& e)
{
    Check(InRange(e.GetForceAngle(), -kEffectorMaxAngle, kEffectorMaxAngle));
    Check(InRange(e.GetForceMagnitude(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetForceVariation(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetDrag(), 0, kEffectorMaxValue) && InRange(e.GetAngularDrag(), 0, kEffectorMaxValue));
    Check(e.GetForceTarget() <= 1);
}

template <> void CheckEffectorRanges(const BuoyancyEffector2D& e)
{
    Check(InRange(e.GetSurfaceLevel(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetDensity(), 0, kEffectorMaxValue));
    Check(InRange(e.GetLinearDrag(), 0, kEffectorMaxValue) && InRange(e.GetAngularDrag(), 0, kEffectorMaxValue));
    Check(InRange(e.GetFlowAngle(), -kEffectorMaxAngle, kEffectorMaxAngle));
    Check(InRange(e.GetFlowMagnitude(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetFlowVariation(), -kEffectorMaxValue, kEffectorMaxValue));
}

template <> void CheckEffectorRanges(const PointEffector2D& e)
{
    Check(InRange(e.GetForceMagnitude(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetForceVariation(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetDistanceScale(), PointEffector2D::kMinDistanceScale, kEffectorMaxValue));
    Check(InRange(e.GetDrag(), 0, kEffectorMaxValue) && InRange(e.GetAngularDrag(), 0, kEffectorMaxValue));
    Check(e.GetForceSource() <= 1 && e.GetForceTarget() <= 1 && e.GetForceMode() <= 2);
}

template <> void CheckEffectorRanges(const PlatformEffector2D& e)
{
    Check(InRange(e.GetSurfaceArc(), 0, 360) && InRange(e.GetSideArc(), 0, 180));
}

template <> void CheckEffectorRanges(const SurfaceEffector2D& e)
{
    Check(InRange(e.GetSpeed(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetSpeedVariation(), -kEffectorMaxValue, kEffectorMaxValue));
    Check(InRange(e.GetForceScale(), 0, 1));
}

template <typename T> void ExerciseEffector(T& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    CheckEffectorRanges(stored);
    int kind = 0;
    while (kEffectorClasses[kind] != T::kClassID)
        ++kind;
    T& live = *static_cast<T*>(g_Zones[kind]->FindComponentExactClass(T::kClassID));
    CopySerialized(stored, live);
    CheckEffectorRanges(live);
    for (int i = 0; i < 10; ++i)
        GetPhysics2DModuleInterface()->FixedStep();
    for (int rider = 0; rider < 2; ++rider) {
        auto& body = *static_cast<Rigidbody2D*>(g_Riders[kind][rider]->FindComponentExactClass(Rigidbody2D::kClassID));
        CheckSkater(body);
        // Back where they touch the zone, at rest, for the next input.
        body.SetPosition(Vector2f(RiderStart(kind, rider).x, RiderStart(kind, rider).y));
        body.SetRotation(0);
        body.SetVelocity(Vector2f());
        body.SetAngularVelocity(0);
    }
}

template <typename T> void ReadEffector(const uint8_t* data, size_t size)
{
    ReadObjectInBothByteOrders<T>(T::kClassID, data, size, ExerciseEffector<T>);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysics2DClassCallbacks);
    StartSceneOnce();
    if (size < 1)
        return 0;
    if (data[0] == 4) {
        ReadObjectInBothByteOrders<PolygonCollider2D>(PolygonCollider2D::kClassID, data + 1, size - 1,
                                                      ExerciseCollider<PolygonCollider2D>);
        return 0;
    }
    if (data[0] == 5) {
        ReadObjectInBothByteOrders<EdgeCollider2D>(EdgeCollider2D::kClassID, data + 1, size - 1,
                                                   ExerciseCollider<EdgeCollider2D>);
        return 0;
    }
    switch (data[0]) {
    case 20:
        ReadEffector<AreaEffector2D>(data + 1, size - 1);
        return 0;
    case 21:
        ReadEffector<BuoyancyEffector2D>(data + 1, size - 1);
        return 0;
    case 22:
        ReadEffector<PointEffector2D>(data + 1, size - 1);
        return 0;
    case 23:
        ReadEffector<PlatformEffector2D>(data + 1, size - 1);
        return 0;
    case 24:
        ReadEffector<SurfaceEffector2D>(data + 1, size - 1);
        return 0;
    default:
        break;
    }
    switch (data[0] % 4) {
    case 0:
        ReadObjectInBothByteOrders<Rigidbody2D>(Rigidbody2D::kClassID, data + 1, size - 1, ExerciseBody);
        break;
    case 1:
        ReadObjectInBothByteOrders<BoxCollider2D>(BoxCollider2D::kClassID, data + 1, size - 1,
                                                  ExerciseCollider<BoxCollider2D>);
        break;
    case 2:
        ReadObjectInBothByteOrders<CircleCollider2D>(CircleCollider2D::kClassID, data + 1, size - 1,
                                                     ExerciseCollider<CircleCollider2D>);
        break;
    default:
        ExerciseMotion(data + 1, size - 1);
        break;
    }
    return 0;
}
