// The vehicle library's records: start and stop, the batched query its suspension rays go through, the wheels'
// simulation and dynamic data, the vehicle without a drive train, the friction table and the sprung masses. The
// rays and the update are PhysicsKitVehicleUpdate.cpp.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc)
{
    if (Enter("PxScene::createBatchQuery", Format("%u", desc.maxRaycastsPerExecute)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxScene::createBatchQuery", "failed"), nullptr;
    return new PxBatchQuery(*this, desc);
}

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    return !Enter("PxInitVehicleSDK");
}

void PxCloseVehicleSDK(void*)
{
    Enter("PxCloseVehicleSDK");
}

namespace {
bool FiniteVector(const PxVec3& v)
{
    return v.isFinite();
}

// Every float of a record of floats is finite.
template <typename Record> bool AllFinite(const Record& record)
{
    static_assert(sizeof(Record) % sizeof(PxReal) == 0, "a record of floats");
    const auto* values = reinterpret_cast<const PxReal*>(&record);
    return std::all_of(values, values + sizeof(Record) / sizeof(PxReal), [](PxReal v) { return std::isfinite(v); });
}

bool TireDataFinite(const PxVehicleTireData& tire)
{
    PxVehicleTireData floats = tire;
    floats.mType = 0;
    return AllFinite(floats);
}

void RefuseValue(const char* method)
{
    Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");
}
} // namespace

// ---- wheels' simulation data ----

PxVehicleWheelsSimData::PxVehicleWheelsSimData(PxU32 nbWheels) : m_Wheels(nbWheels)
{
}

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    if (Enter("PxVehicleWheelsSimData::allocate", Format("%u", nbWheels)))
        return nullptr;
    return new PxVehicleWheelsSimData(nbWheels);
}

void PxVehicleWheelsSimData::free()
{
    Enter("PxVehicleWheelsSimData::free");
    delete this;
}

PxVehicleWheelsSimData::Wheel* PxVehicleWheelsSimData::Slot(PxU32 id, const char* method)
{
    if (id < m_Wheels.size())
        return &m_Wheels[id];
    Refuse(PxErrorCode::eINVALID_PARAMETER, method, "no such wheel");
    return nullptr;
}

const PxVehicleWheelsSimData::Wheel& PxVehicleWheelsSimData::At(PxU32 id) const
{
    static const Wheel s_None;
    return id < m_Wheels.size() ? m_Wheels[id] : s_None;
}

void PxVehicleWheelsSimData::setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data)
{
    constexpr const char* kMethod = "PxVehicleWheelsSimData::setSuspensionData";
    if (!AllFinite(data))
        return RefuseValue(kMethod);
    if (Wheel* wheel = Slot(id, kMethod))
        wheel->suspension = data;
}

const PxVehicleSuspensionData& PxVehicleWheelsSimData::getSuspensionData(PxU32 id) const
{
    return At(id).suspension;
}

void PxVehicleWheelsSimData::setWheelData(PxU32 id, const PxVehicleWheelData& data)
{
    constexpr const char* kMethod = "PxVehicleWheelsSimData::setWheelData";
    if (!AllFinite(data))
        return RefuseValue(kMethod);
    if (Wheel* wheel = Slot(id, kMethod))
        wheel->wheel = data;
}

const PxVehicleWheelData& PxVehicleWheelsSimData::getWheelData(PxU32 id) const
{
    return At(id).wheel;
}

void PxVehicleWheelsSimData::setTireData(PxU32 id, const PxVehicleTireData& data)
{
    constexpr const char* kMethod = "PxVehicleWheelsSimData::setTireData";
    if (!TireDataFinite(data))
        return RefuseValue(kMethod);
    if (Wheel* wheel = Slot(id, kMethod))
        wheel->tire = data;
}

const PxVehicleTireData& PxVehicleWheelsSimData::getTireData(PxU32 id) const
{
    return At(id).tire;
}

void PxVehicleWheelsSimData::setSuspTravelDirection(PxU32 id, const PxVec3& direction)
{
    constexpr const char* kMethod = "PxVehicleWheelsSimData::setSuspTravelDirection";
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!FiniteVector(direction) || !(length > 1e-6f) || !std::isfinite(length))
        return RefuseValue(kMethod);
    if (Wheel* wheel = Slot(id, kMethod))
        wheel->travelDirection = PxVec3(direction.x / length, direction.y / length, direction.z / length);
}

const PxVec3& PxVehicleWheelsSimData::getSuspTravelDirection(PxU32 id) const
{
    return At(id).travelDirection;
}

#define ORBEL_VEHICLE_OFFSET(Setter, Getter, field)                                                                    \
    void PxVehicleWheelsSimData::Setter(PxU32 id, const PxVec3& offset)                                                \
    {                                                                                                                  \
        constexpr const char* kMethod = "PxVehicleWheelsSimData::" #Setter;                                            \
        if (!FiniteVector(offset))                                                                                     \
            return RefuseValue(kMethod);                                                                               \
        if (Wheel* wheel = Slot(id, kMethod))                                                                          \
            wheel->field = offset;                                                                                     \
    }                                                                                                                  \
    const PxVec3& PxVehicleWheelsSimData::Getter(PxU32 id) const                                                       \
    {                                                                                                                  \
        return At(id).field;                                                                                           \
    }

ORBEL_VEHICLE_OFFSET(setSuspForceAppPointOffset, getSuspForceAppPointOffset, suspensionForcePoint)
ORBEL_VEHICLE_OFFSET(setTireForceAppPointOffset, getTireForceAppPointOffset, tireForcePoint)
ORBEL_VEHICLE_OFFSET(setWheelCentreOffset, getWheelCentreOffset, centreOffset)
#undef ORBEL_VEHICLE_OFFSET

void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 id, PxI32 shapeId)
{
    if (Wheel* wheel = Slot(id, "PxVehicleWheelsSimData::setWheelShapeMapping"))
        wheel->shapeMapping = shapeId;
}

PxI32 PxVehicleWheelsSimData::getWheelShapeMapping(PxU32 id) const
{
    return At(id).shapeMapping;
}

void PxVehicleWheelsSimData::setSceneQueryFilterData(PxU32 id, const PxFilterData& data)
{
    if (Wheel* wheel = Slot(id, "PxVehicleWheelsSimData::setSceneQueryFilterData"))
        wheel->queryFilter = data;
}

const PxFilterData& PxVehicleWheelsSimData::getSceneQueryFilterData(PxU32 id) const
{
    return At(id).queryFilter;
}

void PxVehicleWheelsSimData::setTireLoadFilterData(const PxVehicleTireLoadFilterData& data)
{
    if (!AllFinite(data) || !(data.mMaxNormalisedLoad > data.mMinNormalisedLoad))
        return RefuseValue("PxVehicleWheelsSimData::setTireLoadFilterData");
    m_TireLoadFilter = data;
}

void PxVehicleWheelsSimData::setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                                             PxU32 highForwardSpeedSubStepCount)
{
    Enter("PxVehicleWheelsSimData::setSubStepCount",
          Format("%g %u %u", thresholdLongitudinalSpeed, lowForwardSpeedSubStepCount, highForwardSpeedSubStepCount));
    if (!std::isfinite(thresholdLongitudinalSpeed))
        return RefuseValue("PxVehicleWheelsSimData::setSubStepCount");
    m_SubStepThreshold = thresholdLongitudinalSpeed;
    // Each sub-step is a pass over every wheel: a count from a script must not stall the step.
    m_LowSubSteps = std::clamp<PxU32>(lowForwardSpeedSubStepCount, 1, kMaxSubSteps);
    m_HighSubSteps = std::clamp<PxU32>(highForwardSpeedSubStepCount, 1, kMaxSubSteps);
}

void PxVehicleWheelsSimData::setMinLongSlipDenominator(PxReal speed)
{
    if (!std::isfinite(speed) || !(speed > 0.0f))
        return RefuseValue("PxVehicleWheelsSimData::setMinLongSlipDenominator");
    m_MinLongSlipDenominator = std::max(speed, 1e-5f);
}

void PxVehicleWheelsSimData::enableWheel(PxU32 id)
{
    Enter("PxVehicleWheelsSimData::enableWheel", Format("%u", id));
    if (Wheel* wheel = Slot(id, "PxVehicleWheelsSimData::enableWheel"))
        wheel->disabled = false;
}

void PxVehicleWheelsSimData::disableWheel(PxU32 id)
{
    Enter("PxVehicleWheelsSimData::disableWheel", Format("%u", id));
    if (Wheel* wheel = Slot(id, "PxVehicleWheelsSimData::disableWheel"))
        wheel->disabled = true;
}

bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 id) const
{
    return id >= m_Wheels.size() || m_Wheels[id].disabled;
}

void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel)
{
    if (srcWheel >= src.m_Wheels.size())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::copy", "no such wheel");
    if (Wheel* wheel = Slot(trgWheel, "PxVehicleWheelsSimData::copy"))
        *wheel = src.m_Wheels[srcWheel];
}

// ---- wheels' dynamic data ----

void PxVehicleWheelsDynData::setTireForceShaderData(PxU32 tireId, const void* data)
{
    if (tireId < m_Wheels.size())
        m_Wheels[tireId].shaderData = data;
}

const void* PxVehicleWheelsDynData::getTireForceShaderData(PxU32 tireId) const
{
    return tireId < m_Wheels.size() ? m_Wheels[tireId].shaderData : nullptr;
}

void PxVehicleWheelsDynData::setWheelRotationSpeed(PxU32 wheelId, PxReal speed)
{
    if (!std::isfinite(speed))
        return RefuseValue("PxVehicleWheelsDynData::setWheelRotationSpeed");
    if (wheelId < m_Wheels.size())
        m_Wheels[wheelId].rotationSpeed = speed;
}

PxReal PxVehicleWheelsDynData::getWheelRotationSpeed(PxU32 wheelId) const
{
    return wheelId < m_Wheels.size() ? m_Wheels[wheelId].rotationSpeed : 0.0f;
}

void PxVehicleWheelsDynData::setWheelRotationAngle(PxU32 wheelId, PxReal angle)
{
    if (!std::isfinite(angle))
        return RefuseValue("PxVehicleWheelsDynData::setWheelRotationAngle");
    if (wheelId < m_Wheels.size())
        m_Wheels[wheelId].rotationAngle = angle;
}

PxReal PxVehicleWheelsDynData::getWheelRotationAngle(PxU32 wheelId) const
{
    return wheelId < m_Wheels.size() ? m_Wheels[wheelId].rotationAngle : 0.0f;
}

void PxVehicleWheelsDynData::setUserData(PxU32 tireId, void* data)
{
    if (tireId < m_Wheels.size())
        m_Wheels[tireId].userData = data;
}

void* PxVehicleWheelsDynData::getUserData(PxU32 tireId) const
{
    return tireId < m_Wheels.size() ? m_Wheels[tireId].userData : nullptr;
}

void PxVehicleWheelsDynData::setToRestState()
{
    for (Wheel& wheel : m_Wheels) {
        wheel.rotationSpeed = 0.0f;
        wheel.rotationAngle = 0.0f;
        wheel.ray = PxVehicleWheelRayHit();
    }
}

// ---- the vehicle without a drive train ----

PxVehicleNoDrive::PxVehicleNoDrive(PxU32 nbWheels) : PxVehicleWheels(PxVehicleTypes::eNODRIVE), m_Inputs(nbWheels)
{
    mWheelsSimData = PxVehicleWheelsSimData(nbWheels);
    mWheelsDynData = PxVehicleWheelsDynData(nbWheels);
}

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    if (Enter("PxVehicleNoDrive::allocate", Format("%u", nbWheels)))
        return nullptr;
    if (nbWheels == 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleNoDrive::allocate", "no wheels"), nullptr;
    return new PxVehicleNoDrive(nbWheels);
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* vehicleActor, const PxVehicleWheelsSimData& wheelsData)
{
    Enter("PxVehicleNoDrive::setup", Format("%u", wheelsData.getNbWheels()));
    if (!vehicleActor || wheelsData.getNbWheels() != getNbWheels())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleNoDrive::setup", "invalid parameter");
    mActor = vehicleActor;
    mWheelsSimData = wheelsData;
    mWheelsDynData.setToRestState();
}

void PxVehicleNoDrive::setToRestState()
{
    Enter("PxVehicleNoDrive::setToRestState");
    std::fill(m_Inputs.begin(), m_Inputs.end(), Input());
    mWheelsDynData.setToRestState();
}

bool PxVehicleNoDrive::Takes(PxU32 id, PxReal value, const char* method) const
{
    if (id >= m_Inputs.size()) {
        Refuse(PxErrorCode::eINVALID_PARAMETER, method, "no such wheel");
        return false;
    }
    if (!std::isfinite(value)) {
        RefuseValue(method);
        return false;
    }
    return true;
}

void PxVehicleNoDrive::setDriveTorque(PxU32 id, PxReal torque)
{
    if (Takes(id, torque, "PxVehicleNoDrive::setDriveTorque"))
        m_Inputs[id].drive = torque;
}

void PxVehicleNoDrive::setBrakeTorque(PxU32 id, PxReal torque)
{
    if (Takes(id, torque, "PxVehicleNoDrive::setBrakeTorque"))
        m_Inputs[id].brake = torque;
}

void PxVehicleNoDrive::setSteerAngle(PxU32 id, PxReal angle)
{
    if (Takes(id, angle, "PxVehicleNoDrive::setSteerAngle"))
        m_Inputs[id].steer = angle;
}

PxReal PxVehicleNoDrive::getDriveTorque(PxU32 id) const
{
    return id < m_Inputs.size() ? m_Inputs[id].drive : 0.0f;
}

PxReal PxVehicleNoDrive::getBrakeTorque(PxU32 id) const
{
    return id < m_Inputs.size() ? m_Inputs[id].brake : 0.0f;
}

PxReal PxVehicleNoDrive::getSteerAngle(PxU32 id) const
{
    return id < m_Inputs.size() ? m_Inputs[id].steer : 0.0f;
}

// ---- the friction table ----

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 tireTypes,
                                                                                                   PxU32 surfaceTypes)
{
    if (Enter("PxVehicleDrivableSurfaceToTireFrictionPairs::allocate", Format("%u %u", tireTypes, surfaceTypes)))
        return nullptr;
    return new PxVehicleDrivableSurfaceToTireFrictionPairs();
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 tireTypes, PxU32 surfaceTypes, const PxMaterial**,
                                                        const PxU32*)
{
    Enter("PxVehicleDrivableSurfaceToTireFrictionPairs::setup", Format("%u %u", tireTypes, surfaceTypes));
}

PxReal PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32, PxU32) const
{
    return 1.0f;
}

// ---- sprung masses ----

namespace {
// The pseudo-inverse of a symmetric positive semi-definite 2 x 2 matrix (a b; b d): the inverse when it is well
// conditioned, S / trace^2 when it has rank one (points on a line), 0 when it vanishes (points in one place).
void PseudoInverse2(double a, double b, double d, double (&inverse)[2][2])
{
    const double trace = a + d, det = a * d - b * b;
    if (!(trace > 1e-12)) {
        inverse[0][0] = inverse[0][1] = inverse[1][0] = inverse[1][1] = 0.0;
    } else if (det > 1e-9 * trace * trace) {
        inverse[0][0] = d / det;
        inverse[1][1] = a / det;
        inverse[0][1] = inverse[1][0] = -b / det;
    } else {
        const double scale = 1.0 / (trace * trace);
        inverse[0][0] = a * scale;
        inverse[1][1] = d * scale;
        inverse[0][1] = inverse[1][0] = b * scale;
    }
}

float AxisComponent(const PxVec3& v, PxU32 axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
} // namespace

void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass,
                                  PxReal totalMass, PxU32 gravityDirection, PxReal* sprungMasses)
{
    Enter("PxVehicleComputeSprungMasses", Format("%u %g %u", nbSprungMasses, totalMass, gravityDirection));
    if (nbSprungMasses == 0 || !sprungMassCoordinates || !sprungMasses)
        return;
    bool finite = FiniteVector(centreOfMass) && std::isfinite(totalMass) && gravityDirection < 3;
    for (PxU32 i = 0; i < nbSprungMasses; ++i)
        finite = finite && FiniteVector(sprungMassCoordinates[i]);
    if (!finite) {
        std::fill(sprungMasses, sprungMasses + nbSprungMasses,
                  std::isfinite(totalMass) ? totalMass / nbSprungMasses : 0.0f);
        return RefuseValue("PxVehicleComputeSprungMasses");
    }
    // Across gravity, about the points' mean: the masses M / n + M dp_i S^+ c (dp_i a point's offset from the mean,
    // S the sum of dp dp^T, c the centre's offset) sum to M exactly and balance about the centre as far as the
    // points' span allows; for three or more points that span the plane this is the least-norm exact solution.
    const PxU32 axisA = gravityDirection == 0 ? 1 : 0, axisB = gravityDirection == 2 ? 1 : 2;
    double meanA = 0, meanB = 0;
    for (PxU32 i = 0; i < nbSprungMasses; ++i) {
        meanA += AxisComponent(sprungMassCoordinates[i], axisA);
        meanB += AxisComponent(sprungMassCoordinates[i], axisB);
    }
    meanA /= nbSprungMasses;
    meanB /= nbSprungMasses;
    double saa = 0, sab = 0, sbb = 0;
    for (PxU32 i = 0; i < nbSprungMasses; ++i) {
        const double da = AxisComponent(sprungMassCoordinates[i], axisA) - meanA;
        const double db = AxisComponent(sprungMassCoordinates[i], axisB) - meanB;
        saa += da * da;
        sab += da * db;
        sbb += db * db;
    }
    double inverse[2][2];
    PseudoInverse2(saa, sab, sbb, inverse);
    const double ca = AxisComponent(centreOfMass, axisA) - meanA, cb = AxisComponent(centreOfMass, axisB) - meanB;
    const double ya = inverse[0][0] * ca + inverse[0][1] * cb, yb = inverse[1][0] * ca + inverse[1][1] * cb;
    for (PxU32 i = 0; i < nbSprungMasses; ++i) {
        const double da = AxisComponent(sprungMassCoordinates[i], axisA) - meanA;
        const double db = AxisComponent(sprungMassCoordinates[i], axisB) - meanB;
        sprungMasses[i] = static_cast<PxReal>(totalMass * (1.0 / nbSprungMasses + da * ya + db * yb));
    }
}
