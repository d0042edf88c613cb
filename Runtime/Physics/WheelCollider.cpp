#include "Runtime/Physics/WheelCollider.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/JointValues.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace PhysicsConversions;

namespace {
constexpr float kWheelPi = 3.1415927f;
constexpr float kMinSize = 1e-5f;
constexpr float kSubStepThreshold = 5.0f;
constexpr int kSubStepsBelow = 5;
constexpr int kSubStepsAbove = 1;
constexpr float kMinLongSlipDenominator = 4.0f;
constexpr float kWheelWidth = 0.1f;
constexpr float kMaxBrakeTorque = 1500.0f;
const PxVec3 kTravelDirection(0.0f, -1.0f, 0.0f);

// NaN gives the least value too; so does a value that is not finite.
float AtLeast(float value, float least)
{
    return std::isfinite(value) && value >= least ? value : least;
}

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

float ClampToUnit(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

PxVec3 Along(const PxVec3& origin, const PxVec3& direction, float distance)
{
    return PxVec3(origin.x + direction.x * distance, origin.y + direction.y * distance,
                  origin.z + direction.z * distance);
}

WheelFrictionCurve Curve(float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue,
                         float stiffness)
{
    return WheelFrictionCurve{extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness};
}
const WheelFrictionCurve kForwardFriction = Curve(0.4f, 1.0f, 0.8f, 0.5f, 1.0f);
const WheelFrictionCurve kSidewaysFriction = Curve(0.2f, 1.0f, 0.5f, 0.75f, 1.0f);
const JointSpring kSuspensionSpring = {35000.0f, 4500.0f, 0.5f};

bool SameCurve(const WheelFrictionCurve& a, const WheelFrictionCurve& b)
{
    return a.extremumSlip == b.extremumSlip && a.extremumValue == b.extremumValue &&
           a.asymptoteSlip == b.asymptoteSlip && a.asymptoteValue == b.asymptoteValue && a.stiffness == b.stiffness;
}

// A curve's term of the friction ellipse; an extremum value of 0 gives none instead of a division by it.
float EllipseTerm(float force, float extremumValue)
{
    if (extremumValue == 0.0f)
        return 0.0f;
    const float ratio = force / extremumValue;
    return ratio * ratio;
}

float SignOf(float value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}

void OnWheelLayersChanged(Component* component, int, MessageData&)
{
    static_cast<WheelCollider*>(component)->UpdateLayer();
}

void OnWheelTransformChanged(Component* component, int, MessageData& data)
{
    // While the step writes the bodies back the wheels ride along: their offsets in the body do not change.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager && !manager->GetColliderTransformMessagesEnabled())
        return;
    static_cast<WheelCollider*>(component)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}

void Report(const WheelCollider& wheel, const char* message, unsigned mode)
{
    ReportMessage(message, 0, "", __LINE__, mode, wheel.GetInstanceID());
}
} // namespace

// ---- the tire model ----

float WheelFrictionCurve::Evaluate(float slip) const
{
    const float x = std::fabs(slip);
    if (x < extremumSlip) {
        const float u = x / extremumSlip;
        const float u2 = u * u;
        const float u3 = u2 * u;
        return (u + u2 - u3) * extremumValue;
    }
    if (x < asymptoteSlip) {
        const float u = (x - extremumSlip) / (asymptoteSlip - extremumSlip);
        const float u2 = u * u;
        const float u3 = u2 * u;
        return extremumValue + (asymptoteValue - extremumValue) * (3.0f * u2 - 2.0f * u3);
    }
    return asymptoteValue;
}

void WheelCollider::TireForceShader(const void* shaderData, PxReal, PxReal longSlip, PxReal latSlip, PxReal, PxReal,
                                    PxReal wheelRadius, PxReal, PxReal, PxReal, PxReal tireLoad, PxReal, PxReal,
                                    PxReal& wheelTorque, PxReal& tireLongForceMag, PxReal& tireLatForceMag,
                                    PxReal& tireAlignMoment)
{
    const auto* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    float longitudinal = forward.Evaluate(longSlip) * SignOf(longSlip);
    float lateral = -(sideways.Evaluate(latSlip) * SignOf(latSlip));
    // The combined force stays inside the friction ellipse.
    const float m = EllipseTerm(longitudinal, forward.extremumValue) + EllipseTerm(lateral, sideways.extremumValue);
    if (m > 1.0f) {
        const float root = std::sqrt(m);
        longitudinal /= root;
        lateral /= root;
    }
    tireLongForceMag = forward.stiffness * longitudinal * tireLoad;
    tireLatForceMag = sideways.stiffness * lateral * tireLoad;
    wheelTorque = -tireLongForceMag * wheelRadius;
    tireAlignMoment = 0.0f;
}

// ---- class ----

WheelCollider::WheelCollider(int label, ObjectCreationMode mode)
    : Collider(label, mode), m_ForwardFriction(kForwardFriction), m_SidewaysFriction(kSidewaysFriction)
{
}

void WheelCollider::RegisterClass()
{
    RegisterDerivedClass<WheelCollider, Collider>("WheelCollider", false);
}

void WheelCollider::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnLayersChanged, &OnWheelLayersChanged, 0);
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnWheelTransformChanged, kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(WheelCollider)

void WheelCollider::Reset()
{
    Component::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Radius = 0.5f;
    m_SuspensionSpring = kSuspensionSpring;
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_ForwardFriction = kForwardFriction;
    m_SidewaysFriction = kSidewaysFriction;
}

void WheelCollider::ResetWithScript()
{
    SetCenter(Vector3f(0, 0, 0));
    SetRadius(0.5f);
    SetSuspensionSpring(kSuspensionSpring);
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(kForwardFriction);
    SetSidewaysFriction(kSidewaysFriction);
}

void WheelCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SuspensionSpring.targetPosition = ClampToUnit(m_SuspensionSpring.targetPosition);
}

void WheelCollider::AwakeAfterLoad(int mode)
{
    if (m_WheelIndex != -1) {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
    }
    Collider::AwakeAfterLoad(mode);
}

void WheelCollider::Deactivate(DeactivateOperation operation)
{
    Collider::Deactivate(operation);
    Cleanup();
}

// ---- slots ----

Rigidbody* WheelCollider::FindAttachedRigidbody(Rigidbody* ignore) const
{
    const GameObject* own = GetGameObjectPtr();
    const Transform* node = own ? own->QueryTransform() : nullptr;
    if (!node && own) {
        auto* body = static_cast<Rigidbody*>(own->FindComponentExactClass(Rigidbody::kClassID));
        return body != ignore ? body : nullptr;
    }
    for (; node; node = node->GetParent()) {
        const GameObject* gameObject = node->GetGameObjectPtr();
        auto* body =
            gameObject ? static_cast<Rigidbody*>(gameObject->FindComponentExactClass(Rigidbody::kClassID)) : nullptr;
        if (body && body != ignore)
            return body;
    }
    return nullptr;
}

bool WheelCollider::IsAttached() const
{
    return m_WheelIndex != -1 && m_AttachedBody && m_AttachedBody->GetActor() && m_AttachedBody->GetVehicle();
}

PxVehicleNoDrive* WheelCollider::AttachedVehicle() const
{
    return IsAttached() ? m_AttachedBody->GetVehicle() : nullptr;
}

const PxWheelQueryResult* WheelCollider::AttachedResult() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    PxWheelQueryResult* results = m_AttachedBody ? m_AttachedBody->GetWheelQueryResults() : nullptr;
    return vehicle && results && PxU32(m_WheelIndex) < vehicle->getNbWheels() ? &results[m_WheelIndex] : nullptr;
}

void WheelCollider::WakeVehicle() const
{
    if (PxVehicleNoDrive* vehicle = AttachedVehicle())
        if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
            if (actor->getScene() && !(actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
                actor->wakeUp();
}

void WheelCollider::Create(Rigidbody* ignore)
{
    if (m_WheelIndex != -1)
        Cleanup();
    if (!GetDynamicsSDK() || !GetDynamicsScene() || !GetGameObjectPtr())
        return;
    Rigidbody* body = FindAttachedRigidbody(ignore);
    if (!body)
        return Report(*this, "WheelCollider requires an attached Rigidbody to function.", kReportWarning);
    AttachToRigidbody(*body);
}

void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex == -1 && IsActive() && m_Enabled)
        Create(nullptr);
}

void WheelCollider::AttachToRigidbody(Rigidbody& body)
{
    body.Create(true);
    m_AttachedBody = &body;
    if (!body.GetActor())
        return Report(*this,
                      "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
                      kReportError);
    if (PxVehicleNoDrive* vehicle = body.GetVehicle()) {
        for (PxU32 slot = 0; slot < vehicle->getNbWheels(); ++slot) {
            if (!vehicle->mWheelsSimData.getIsWheelDisabled(slot))
                continue;
            SetupWheel(body, vehicle->mWheelsSimData, vehicle->mWheelsDynData, slot, body.GetVehicleIndex());
            PhysicsManager::MarkVehicleDirty(body.GetVehicleIndex());
            return;
        }
    }
    AddWheelToVehicle(body);
}

void WheelCollider::AddWheelToVehicle(Rigidbody& body)
{
    PxVehicleNoDrive* old = body.GetVehicle();
    const PxU32 count = old ? old->getNbWheels() : 0;
    if (count >= PxU32(kMaxWheels))
        return Report(*this, "Could not create wheel collider.  Maximum number of wheels per actor is 20.",
                      kReportError);
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(count + 1);
    if (!vehicle)
        return;
    // New records start in the air with no surface; the old ones come along. The old array stays until the old
    // vehicle has left the registry, which still names it.
    PxWheelQueryResult* oldResults = body.GetWheelQueryResults();
    auto* results = new PxWheelQueryResult[count + 1];
    if (oldResults)
        std::copy(oldResults, oldResults + count, results);
    const int oldIndex = body.GetVehicleIndex();
    body.SetVehicle(vehicle, results);
    const int index = PhysicsManager::AddVehicle(vehicle, results, count + 1);
    body.SetVehicleIndex(index);
    m_WheelIndex = static_cast<int32_t>(count);

    PxVehicleWheelsSimData data(count + 1);
    data.setMinLongSlipDenominator(kMinLongSlipDenominator);
    if (old)
        data.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
    for (PxU32 i = 0; i < count; ++i) {
        data.copy(old->mWheelsSimData, i, i);
        vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
        PxFilterData filter = old->mWheelsSimData.getSceneQueryFilterData(i);
        filter.word2 = (PxU32(index + 1) << 16) | (filter.word2 & 0xFFFF);
        data.setSceneQueryFilterData(i, filter);
    }
    SetupWheel(body, data, vehicle->mWheelsDynData, count, index);
    vehicle->setup(GetDynamicsSDK(), body.GetActor(), data);
    vehicle->setToRestState();
    for (PxU32 i = 0; i < count; ++i) {
        vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
    }
    vehicle->mWheelsDynData.setTireForceShaderData(count, GetFrictionCurves());
    vehicle->mWheelsDynData.setTireForceShaderFunction(&TireForceShader);
    if (old) {
        PhysicsManager::RemoveVehicle(old, oldIndex);
        old->free();
        delete[] oldResults;
    }
}

void WheelCollider::SetupWheel(Rigidbody& body, PxVehicleWheelsSimData& data, PxVehicleWheelsDynData& dynamic,
                               PxU32 slot, int vehicleIndex)
{
    m_WheelIndex = static_cast<int32_t>(slot);
    data.enableWheel(slot);
    data.setSubStepCount(kSubStepThreshold, kSubStepsBelow, kSubStepsAbove);
    const float mass = body.GetActor()->getMass();
    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = FiniteOr(m_SuspensionSpring.spring, 0.0f);
    suspension.mSpringDamperRate = FiniteOr(m_SuspensionSpring.damper, 0.0f);
    suspension.mMaxCompression = (1.0f - TargetPosition()) * ScaledDistance();
    suspension.mMaxDroop = TargetPosition() * ScaledDistance();
    suspension.mSprungMass = mass;
    data.setSuspensionData(slot, suspension);
    PxVehicleWheelData wheel;
    wheel.mRadius = ScaledRadius();
    wheel.mWidth = kWheelWidth;
    wheel.mMass = AtLeast(m_Mass, kMinMass);
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    // The stored damping rate, not a constant: a wheel loaded from data must not lose it until a script sets it.
    wheel.mDampingRate = AtLeast(m_WheelDampingRate, kMinDampingRate);
    wheel.mMaxBrakeTorque = kMaxBrakeTorque;
    data.setWheelData(slot, wheel);
    data.setTireData(slot, PxVehicleTireData());
    data.setSuspTravelDirection(slot, kTravelDirection);
    UpdateWheelGeometry(body, data, slot);
    dynamic.setUserData(slot, this);
    data.setWheelShapeMapping(slot, -1);
    const PxU32 layer = GetGameObjectPtr() ? GetGameObject().GetLayer() : 0;
    data.setSceneQueryFilterData(
        slot, PxFilterData(layer, reinterpret_cast<uintptr_t>(this), PxU32(vehicleIndex + 1) << 16, 0));
    UpdateWheelSprungMasses(body, data, dynamic, mass);
    dynamic.setTireForceShaderData(slot, GetFrictionCurves());
}

void WheelCollider::Cleanup()
{
    if (m_WheelIndex != -1 && m_AttachedBody && m_AttachedBody->GetVehicle()) {
        Rigidbody& body = *m_AttachedBody;
        PxVehicleNoDrive& vehicle = *body.GetVehicle();
        const PxU32 slot = PxU32(m_WheelIndex);
        if (slot < vehicle.getNbWheels()) {
            vehicle.mWheelsDynData.setUserData(slot, nullptr);
            vehicle.mWheelsSimData.disableWheel(slot);
            vehicle.mWheelsSimData.setSceneQueryFilterData(slot, PxFilterData());
            // A slot taken again later starts without the inputs and the contact of this wheel.
            vehicle.setDriveTorque(slot, 0.0f);
            vehicle.setBrakeTorque(slot, 0.0f);
            vehicle.setSteerAngle(slot, 0.0f);
            if (PxWheelQueryResult* results = body.GetWheelQueryResults())
                results[slot] = PxWheelQueryResult();
        }
        bool anyEnabled = false;
        for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
            anyEnabled = anyEnabled || !vehicle.mWheelsSimData.getIsWheelDisabled(i);
        if (!anyEnabled) {
            PhysicsManager::RemoveVehicle(&vehicle, body.GetVehicleIndex());
            vehicle.free();
            body.ForgetVehicle();
        }
    }
    m_WheelIndex = -1;
    m_AttachedBody = nullptr;
}

void ReleaseLeftoverVehicle(Rigidbody& body)
{
    PxVehicleNoDrive* vehicle = body.GetVehicle();
    if (!vehicle)
        return;
    for (WheelCollider* wheel : CollectWheelColliders(body))
        wheel->Cleanup();
    if (body.GetVehicle() != vehicle)
        return;
    PhysicsManager::RemoveVehicle(vehicle, body.GetVehicleIndex());
    vehicle->free();
    body.ForgetVehicle();
}

std::vector<WheelCollider*> CollectWheelColliders(const Rigidbody& body)
{
    std::vector<WheelCollider*> wheels;
    if (PxVehicleNoDrive* vehicle = body.GetVehicle())
        for (PxU32 slot = 0; slot < vehicle->getNbWheels(); ++slot)
            if (!vehicle->mWheelsSimData.getIsWheelDisabled(slot))
                if (auto* wheel = static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(slot)))
                    wheels.push_back(wheel);
    return wheels;
}

// ---- geometry and mass ----

float WheelCollider::ScaledRadius() const
{
    const Transform* transform = TransformOf(*this);
    const float scale = transform ? transform->GetLossyScale().y : 1.0f;
    return AtLeast(std::fabs(m_Radius * scale), kMinSize);
}

float WheelCollider::ScaledDistance() const
{
    const Transform* transform = TransformOf(*this);
    const float scale = transform ? transform->GetLossyScale().y : 1.0f;
    return AtLeast(std::fabs(m_SuspensionDistance * scale), kMinSize);
}

float WheelCollider::ScaledForcePoint() const
{
    const Transform* transform = TransformOf(*this);
    const float scale = transform ? transform->GetLossyScale().y : 1.0f;
    return FiniteOr(m_ForceAppPointDistance * std::fabs(scale), 0.0f);
}

float WheelCollider::TargetPosition() const
{
    return ClampToUnit(m_SuspensionSpring.targetPosition);
}

void WheelCollider::UpdateWheelGeometry(const Rigidbody& body, PxVehicleWheelsSimData& data, PxU32 slot) const
{
    const Transform* bodyTransform = TransformOf(body);
    const Transform* wheelTransform = TransformOf(*this);
    if (!bodyTransform || !wheelTransform)
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    const Vector3f centreOfMass = bodyPosition + RotateByQuaternion(bodyRotation, body.GetCenterOfMass());
    const Vector3f wheel = wheelTransform->TransformPoint(m_Center);
    const Vector3f local = RotateByQuaternion(Conjugate(bodyRotation), wheel - centreOfMass);
    if (!IsFinite(local)) {
        std::string text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                           "Collider. ";
        text += GetSceneHierarchyPathText(this).c_str();
        return Report(*this, text.c_str(), kReportError);
    }
    const PxVec3 direction = data.getSuspTravelDirection(slot);
    data.setWheelCentreOffset(slot, Along(ToKit(local), direction, (1.0f - TargetPosition()) * ScaledDistance()));
    ApplyForcePoints(data, slot);
}

void WheelCollider::ApplyForcePoints(PxVehicleWheelsSimData& data, PxU32 slot) const
{
    const PxVec3 point =
        Along(data.getWheelCentreOffset(slot), data.getSuspTravelDirection(slot), ScaledRadius() - ScaledForcePoint());
    data.setSuspForceAppPointOffset(slot, point);
    data.setTireForceAppPointOffset(slot, point);
}

void WheelCollider::ApplyTravel(PxVehicleWheelsSimData& data, PxU32 slot) const
{
    PxVehicleSuspensionData suspension = data.getSuspensionData(slot);
    suspension.mMaxCompression = (1.0f - TargetPosition()) * ScaledDistance();
    suspension.mMaxDroop = TargetPosition() * ScaledDistance();
    data.setSuspensionData(slot, suspension);
}

void WheelCollider::ApplyRadiusAndMass(PxVehicleWheelsSimData& data, PxU32 slot) const
{
    PxVehicleWheelData wheel = data.getWheelData(slot);
    wheel.mRadius = ScaledRadius();
    wheel.mMass = AtLeast(m_Mass, kMinMass);
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    data.setWheelData(slot, wheel);
}

void UpdateWheelSprungMasses(const Rigidbody& body, PxVehicleWheelsSimData& data, const PxVehicleWheelsDynData& dynamic,
                             float totalMass)
{
    PxVec3 offsets[WheelCollider::kMaxWheels];
    PxU32 slots[WheelCollider::kMaxWheels];
    PxU32 count = 0;
    for (PxU32 slot = 0; slot < data.getNbWheels() && count < PxU32(WheelCollider::kMaxWheels); ++slot) {
        if (data.getIsWheelDisabled(slot))
            continue;
        if (const auto* wheel = static_cast<const WheelCollider*>(dynamic.getUserData(slot)))
            wheel->UpdateWheelGeometry(body, data, slot);
        offsets[count] = data.getWheelCentreOffset(slot);
        slots[count++] = slot;
    }
    if (count == 0)
        return;
    float masses[WheelCollider::kMaxWheels];
    PxVehicleComputeSprungMasses(count, offsets, PxVec3(0, 0, 0), totalMass, 1, masses);
    // A centre of mass outside the wheels gives negative masses: every wheel carries its share instead.
    if (std::any_of(masses, masses + count, [](float mass) { return !(mass >= 0.0f); }))
        std::fill(masses, masses + count, totalMass / static_cast<float>(count));
    for (PxU32 i = 0; i < count; ++i) {
        PxVehicleSuspensionData suspension = data.getSuspensionData(slots[i]);
        suspension.mSprungMass = AtLeast(masses[i], kMinSize);
        data.setSuspensionData(slots[i], suspension);
    }
}

void UpdateWheelSprungMasses(Rigidbody& body, PxVehicleNoDrive& vehicle, float totalMass)
{
    UpdateWheelSprungMasses(body, vehicle.mWheelsSimData, vehicle.mWheelsDynData, totalMass);
}

void WheelCollider::TransformChanged(uint32_t flags)
{
    if ((flags & kParentChanged) && FindAttachedRigidbody(nullptr) != m_AttachedBody) {
        if (IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    if (!vehicle)
        return;
    const PxU32 slot = PxU32(m_WheelIndex);
    UpdateWheelGeometry(*m_AttachedBody, vehicle->mWheelsSimData, slot);
    UpdateWheelSprungMasses(*m_AttachedBody, *vehicle, m_AttachedBody->GetActor()->getMass());
    if (flags & kScaleChanged) {
        ApplyRadiusAndMass(vehicle->mWheelsSimData, slot);
        ApplyTravel(vehicle->mWheelsSimData, slot);
    }
    WakeVehicle();
}

// ---- setters ----

void WheelCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (IsAttached())
        TransformChanged(kPositionChanged | kRotationChanged);
}

void WheelCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        ApplyForcePoints(vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        ApplyRadiusAndMass(vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        WakeVehicle();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (spring.spring != m_SuspensionSpring.spring)
        m_SuspensionSpring.spring = spring.spring;
    if (spring.damper != m_SuspensionSpring.damper)
        m_SuspensionSpring.damper = spring.damper;
    if (spring.targetPosition != m_SuspensionSpring.targetPosition)
        m_SuspensionSpring.targetPosition = spring.targetPosition;
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    if (!vehicle)
        return;
    const PxU32 slot = PxU32(m_WheelIndex);
    UpdateWheelGeometry(*m_AttachedBody, vehicle->mWheelsSimData, slot);
    PxVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(slot);
    suspension.mSpringStrength = FiniteOr(m_SuspensionSpring.spring, 0.0f);
    suspension.mSpringDamperRate = FiniteOr(m_SuspensionSpring.damper, 0.0f);
    vehicle->mWheelsSimData.setSuspensionData(slot, suspension);
    ApplyTravel(vehicle->mWheelsSimData, slot);
    WakeVehicle();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (distance != m_SuspensionDistance)
        m_SuspensionDistance = distance;
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        UpdateWheelGeometry(*m_AttachedBody, vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        ApplyTravel(vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        WakeVehicle();
    }
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    if (distance != m_ForceAppPointDistance)
        m_ForceAppPointDistance = distance;
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        ApplyForcePoints(vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        WakeVehicle();
    }
}

void WheelCollider::SetMass(float mass)
{
    m_Mass = AtLeast(mass, kMinMass);
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        ApplyRadiusAndMass(vehicle->mWheelsSimData, PxU32(m_WheelIndex));
        WakeVehicle();
    }
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    m_WheelDampingRate = AtLeast(rate, kMinDampingRate);
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        PxVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(PxU32(m_WheelIndex));
        wheel.mDampingRate = m_WheelDampingRate;
        vehicle->mWheelsSimData.setWheelData(PxU32(m_WheelIndex), wheel);
        WakeVehicle();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    if (!SameCurve(curve, m_ForwardFriction))
        m_ForwardFriction = curve;
    WakeVehicle();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (!SameCurve(curve, m_SidewaysFriction))
        m_SidewaysFriction = curve;
    WakeVehicle();
}

// ---- driving ----

float WheelCollider::GetMotorTorque() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle ? vehicle->getDriveTorque(PxU32(m_WheelIndex)) : 0.0f;
}

void WheelCollider::SetMotorTorque(float torque)
{
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        vehicle->setDriveTorque(PxU32(m_WheelIndex), torque);
        WakeVehicle();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle ? vehicle->getBrakeTorque(PxU32(m_WheelIndex)) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        vehicle->setBrakeTorque(PxU32(m_WheelIndex), torque);
        WakeVehicle();
    }
}

float WheelCollider::GetSteerAngle() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle ? vehicle->getSteerAngle(PxU32(m_WheelIndex)) * 0.5f / kWheelPi * 360.0f : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (degrees > 360.0f)
        degrees = 360.0f;
    else if (degrees < -360.0f)
        degrees = -360.0f;
    if (!std::isfinite(degrees) || std::fabs(degrees) < 1e-5f)
        degrees = 0.0f;
    if (PxVehicleNoDrive* vehicle = AttachedVehicle()) {
        vehicle->setSteerAngle(PxU32(m_WheelIndex), JointValues::Radians(degrees));
        WakeVehicle();
    }
}

// ---- queries ----

bool WheelCollider::IsGrounded() const
{
    const PxWheelQueryResult* result = AttachedResult();
    return result && !result->isInAir;
}

float WheelCollider::GetRpm() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle ? vehicle->mWheelsDynData.getWheelRotationSpeed(PxU32(m_WheelIndex)) / (2.0f * kWheelPi) * 60.0f
                   : 0.0f;
}

float WheelCollider::GetSprungMass() const
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle ? vehicle->mWheelsSimData.getSuspensionData(PxU32(m_WheelIndex)).mSprungMass : 0.0f;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    const PxWheelQueryResult* result = AttachedResult();
    if (!result || !result->tireContactShape)
        return false;
    hit.point = FromKit(result->tireContactPoint);
    hit.normal = FromKit(result->tireContactNormal);
    hit.forwardDir = FromKit(result->tireLongitudinalDir);
    hit.sidewaysDir = FromKit(result->tireLateralDir);
    hit.force = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    hit.collider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

void WheelCollider::GetLocalPose(Vector3f& position, Quaternionf& rotation) const
{
    position = Vector3f(0, 0, 0);
    rotation = Quaternionf::Identity();
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    const PxWheelQueryResult* result = AttachedResult();
    if (!vehicle || !result)
        return;
    const PxU32 slot = PxU32(m_WheelIndex);
    const PxVec3 travel = vehicle->mWheelsSimData.getSuspTravelDirection(slot);
    position = m_AttachedBody->GetCenterOfMass() + FromKit(vehicle->mWheelsSimData.getWheelCentreOffset(slot)) -
               FromKit(travel) * result->suspJounce;
    const float angle = vehicle->mWheelsDynData.getWheelRotationAngle(slot);
    rotation =
        AxisAngleToQuaternion(Vector3f(0, 1, 0), result->steerAngle) * AxisAngleToQuaternion(Vector3f(1, 0, 0), angle);
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    GetLocalPose(position, rotation);
    const Transform* bodyTransform = m_AttachedBody ? TransformOf(*m_AttachedBody) : nullptr;
    if (!IsAttached() || !bodyTransform)
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    position = bodyPosition + RotateByQuaternion(bodyRotation, position);
    rotation = bodyRotation * rotation;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold)
{
    // NaN is no threshold either.
    if (!(speedThreshold > 0.0f) || stepsBelowThreshold <= 0 || stepsAboveThreshold <= 0)
        return Report(*this, "Invalid configuration of vehicle substeps.", kReportError);
    if (PxVehicleNoDrive* vehicle = AttachedVehicle())
        vehicle->mWheelsSimData.setSubStepCount(FiniteOr(speedThreshold, kSubStepThreshold), PxU32(stepsBelowThreshold),
                                                PxU32(stepsAboveThreshold));
}

void WheelCollider::UpdateLayer()
{
    PxVehicleNoDrive* vehicle = AttachedVehicle();
    if (!vehicle || !GetGameObjectPtr())
        return;
    PxFilterData filter = vehicle->mWheelsSimData.getSceneQueryFilterData(PxU32(m_WheelIndex));
    filter.word0 = GetGameObject().GetLayer();
    vehicle->mWheelsSimData.setSceneQueryFilterData(PxU32(m_WheelIndex), filter);
}
