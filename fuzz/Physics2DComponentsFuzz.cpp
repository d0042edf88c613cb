// Reads a Rigidbody2D, BoxCollider2D, CircleCollider2D, PolygonCollider2D or EdgeCollider2D (chosen by the first
// input byte: 4 polygon, 5 edge, otherwise its value modulo 4) from arbitrary bytes in
// both byte orders, repairs it as the loader does, copies it onto the same component of a live object above a
// ground box and steps the world ten times. Whatever was read, the stored values stay in their ranges and the
// body's pose stays finite, and outlines and strips give shapes within their limits and error states. The fourth
// choice drives a live interpolating body's motion operations (forces,
// torques, velocities, teleports, moves, root motion, frame conversions) and the per-frame pass with the input's
// numbers (NaN, infinities, huge values): its pose, velocities and drawn transform stay finite. First bytes 6 to 12
// read one of the seven anchored joint kinds (through every stored version too), repaired and copied onto the same
// joint of a live swing, connected to the puck or the world by the input, and stepped with breaks: stored values
// stay in their ranges, poses stay finite and a broken joint is added again for the next input. First bytes 13 and
// 14 do the same for the relative and target joints, 15 reads a constant force that pushes the swing.
// First bytes 20 to 24 read an area, buoyancy, point, platform or surface effector onto a live zone with bodies
// touching it: its values stay in their ranges and the bodies' poses and velocities stay finite over the steps.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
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
GameObject* g_Swing = nullptr;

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
    g_Swing = CreateGameObjectWithComponents("Swing", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
    g_Swing->QueryTransform()->SetPosition(Vector3f(-3, 3, 0));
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
bool FiniteAnchors(const Joint2D& joint)
{
    switch (joint.GetClassIDVirtual()) {
    case RelativeJoint2D::kClassID: {
        const auto& relative = static_cast<const RelativeJoint2D&>(joint);
        return Finite2(relative.GetLinearOffset()) && std::isfinite(relative.GetAngularOffset());
    }
    case TargetJoint2D::kClassID: {
        const auto& target = static_cast<const TargetJoint2D&>(joint);
        return Finite2(target.GetAnchor()) && Finite2(target.GetTarget()) && !target.GetConnectedBody() &&
               target.GetEnableCollision();
    }
    default: {
        const auto& anchored = static_cast<const AnchoredJoint2D&>(joint);
        return Finite2(anchored.GetAnchor()) && Finite2(anchored.GetConnectedAnchor());
    }
    }
}

// Each kind's stored ranges after the consistency check.
bool KindInRange(const Joint2D& joint)
{
    constexpr float kMax = 1000000.0f;
    auto motorInRange = [](const JointMotor2D& motor) {
        return InRange(motor.m_MotorSpeed, -kMax, kMax) && InRange(motor.m_MaximumMotorForce, 0.0f, kMax);
    };
    switch (joint.GetClassIDVirtual()) {
    case DistanceJoint2D::kClassID:
        return InRange(static_cast<const DistanceJoint2D&>(joint).GetDistance(), 0.005f, kMax);
    case SpringJoint2D::kClassID: {
        const auto& spring = static_cast<const SpringJoint2D&>(joint);
        return InRange(spring.GetDistance(), 0.005f, kMax) && InRange(spring.GetDampingRatio(), 0.0f, 1.0f) &&
               InRange(spring.GetFrequency(), 0.0f, kMax);
    }
    case HingeJoint2D::kClassID: {
        const auto& hinge = static_cast<const HingeJoint2D&>(joint);
        return motorInRange(hinge.GetMotor()) && InRange(hinge.GetLimits().m_LowerAngle, -kMax, kMax) &&
               InRange(hinge.GetLimits().m_UpperAngle, -kMax, kMax);
    }
    case SliderJoint2D::kClassID: {
        const auto& slider = static_cast<const SliderJoint2D&>(joint);
        const JointTranslationLimits2D& limits = slider.GetLimits();
        return InRange(slider.GetAngle(), -kMax, kMax) && motorInRange(slider.GetMotor()) &&
               InRange(limits.m_LowerTranslation, -kMax, kMax) &&
               InRange(limits.m_UpperTranslation, limits.m_LowerTranslation, kMax);
    }
    case WheelJoint2D::kClassID: {
        const auto& wheel = static_cast<const WheelJoint2D&>(joint);
        const JointSuspension2D& suspension = wheel.GetSuspension();
        return motorInRange(wheel.GetMotor()) && InRange(suspension.m_DampingRatio, 0.0f, 1.0f) &&
               InRange(suspension.m_Frequency, 0.0f, kMax) && InRange(suspension.m_Angle, -kMax, kMax);
    }
    case FixedJoint2D::kClassID: {
        const auto& fixed = static_cast<const FixedJoint2D&>(joint);
        return InRange(fixed.GetDampingRatio(), 0.0f, 1.0f) && InRange(fixed.GetFrequency(), 0.0f, kMax);
    }
    case FrictionJoint2D::kClassID: {
        const auto& friction = static_cast<const FrictionJoint2D&>(joint);
        return InRange(friction.GetMaxForce(), 0.0f, kMax) && InRange(friction.GetMaxTorque(), 0.0f, kMax);
    }
    case RelativeJoint2D::kClassID: {
        const auto& relative = static_cast<const RelativeJoint2D&>(joint);
        return InRange(relative.GetMaxForce(), 0.0f, kMax) && InRange(relative.GetMaxTorque(), 0.0f, kMax) &&
               InRange(relative.GetCorrectionScale(), 0.0f, 1.0f);
    }
    case TargetJoint2D::kClassID: {
        const auto& target = static_cast<const TargetJoint2D&>(joint);
        return InRange(target.GetMaxForce(), 0.0f, kMax) && InRange(target.GetDampingRatio(), 0.0f, 1.0f) &&
               InRange(target.GetFrequency(), 0.0f, kMax);
    }
    default:
        return false;
    }
}

template <typename T> void ExerciseJoint(T& stored, bool connected)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(stored.GetBreakForce() >= 0.0f && stored.GetBreakTorque() >= 0.0f);
    Check(FiniteAnchors(stored) && KindInRange(stored));
    auto* live = static_cast<T*>(g_Swing->FindComponentExactClass(T::kClassID));
    if (!live)
        live = static_cast<T*>(AddComponentByName(*g_Swing, ClassIDToName(T::kClassID)));
    Check(live != nullptr);
    CopySerialized(stored, *live);
    if (live->SupportsConnectedBody())
        live->SetConnectedBody(connected ? &LiveComponent<Rigidbody2D>() : nullptr);
    Rigidbody2D& swing = *static_cast<Rigidbody2D*>(g_Swing->FindComponentExactClass(Rigidbody2D::kClassID));
    for (int i = 0; i < 10; ++i)
        GetPhysics2DModuleInterface()->FixedStep();
    for (Rigidbody2D* body : {&swing, &LiveComponent<Rigidbody2D>()})
        if (b2Body* handle = body->GetBody())
            Check(Finite2(Box2DBackend::GetPosition(*handle)) && std::isfinite(Box2DBackend::GetAngle(*handle)));
    // A joint that broke is gone; the next input adds it again. Bodies back to rest.
    if (auto* left = static_cast<T*>(g_Swing->FindComponentExactClass(T::kClassID));
        left && left->SupportsConnectedBody())
        left->SetConnectedBody(nullptr);
    g_Swing->QueryTransform()->SetPositionAndRotation(Vector3f(-3, 3, 0), Quaternionf::Identity());
    swing.SetVelocity(Vector2f());
    swing.SetAngularVelocity(0);
    g_Puck->QueryTransform()->SetPositionAndRotation(Vector3f(0, 2, 0), Quaternionf::Identity());
    LiveComponent<Rigidbody2D>().SetVelocity(Vector2f());
}

// A stored constant force, repaired, copied onto the swing and pushing it through ten fixed steps.
void ExerciseConstantForce(ConstantForce2D& stored)
{
    DetachStoredComponent(stored);
    stored.CheckConsistency();
    Check(Finite2(stored.GetForce()) && Finite2(stored.GetRelativeForce()) && std::isfinite(stored.GetTorque()));
    auto* live = static_cast<ConstantForce2D*>(g_Swing->FindComponentExactClass(ConstantForce2D::kClassID));
    if (!live)
        live = static_cast<ConstantForce2D*>(AddComponentByName(*g_Swing, "ConstantForce2D"));
    Check(live != nullptr);
    CopySerialized(stored, *live);
    Rigidbody2D& swing = *static_cast<Rigidbody2D*>(g_Swing->FindComponentExactClass(Rigidbody2D::kClassID));
    for (int i = 0; i < 10; ++i) {
        live->FixedUpdate();
        GetPhysics2DModuleInterface()->FixedStep();
    }
    if (b2Body* handle = swing.GetBody())
        Check(Finite2(Box2DBackend::GetPosition(*handle)) && std::isfinite(Box2DBackend::GetAngle(*handle)));
    live->SetEnabled(false);
    g_Swing->QueryTransform()->SetPositionAndRotation(Vector3f(-3, 3, 0), Quaternionf::Identity());
    swing.SetVelocity(Vector2f());
    swing.SetAngularVelocity(0);
}

template <typename T> void ReadJoint(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const bool connected = (data[0] & 1) != 0;
    auto exercise = [connected](T& stored) { ExerciseJoint(stored, connected); };
    ReadObjectInBothByteOrders<T>(T::kClassID, data + 1, size - 1, exercise,
                                  [&](T& object, const dynamic_array<uint8_t>& buffer) {
                                      ReadThroughEveryStoredVersion(object, buffer, Joint2D::kLayoutVersion, exercise);
                                  });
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
    case 6:
        ReadJoint<DistanceJoint2D>(data + 1, size - 1);
        return 0;
    case 7:
        ReadJoint<SpringJoint2D>(data + 1, size - 1);
        return 0;
    case 8:
        ReadJoint<HingeJoint2D>(data + 1, size - 1);
        return 0;
    case 9:
        ReadJoint<SliderJoint2D>(data + 1, size - 1);
        return 0;
    case 10:
        ReadJoint<WheelJoint2D>(data + 1, size - 1);
        return 0;
    case 11:
        ReadJoint<FixedJoint2D>(data + 1, size - 1);
        return 0;
    case 12:
        ReadJoint<FrictionJoint2D>(data + 1, size - 1);
        return 0;
    case 13:
        ReadJoint<RelativeJoint2D>(data + 1, size - 1);
        return 0;
    case 14:
        ReadJoint<TargetJoint2D>(data + 1, size - 1);
        return 0;
    case 15:
        // The second byte is the joints' connection byte, unused here, so that one seed writer serves both.
        if (size >= 2)
            ReadObjectInBothByteOrders<ConstantForce2D>(ConstantForce2D::kClassID, data + 2, size - 2,
                                                        ExerciseConstantForce);
        return 0;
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
