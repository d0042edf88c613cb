#pragma once

// The vehicle library of the physics kit (included by PhysicsKit.h): wheel simulation and dynamic data, a vehicle
// without a drive train whose wheels take drive, brake and steer one by one, the suspension rays and the update
// that turns them into suspension and tire forces on the vehicle's actor (PhysicsKitVehicles.cpp).

#include <vector>

constexpr PxU32 PX_MAX_NB_WHEELS = 20;

struct PxVehicleSuspensionData
{
    PxReal mSpringStrength = 0.0f;
    PxReal mSpringDamperRate = 0.0f;
    PxReal mMaxCompression = 0.3f;
    PxReal mMaxDroop = 0.1f;
    // The mass the spring carries at rest: its weight is the spring's force at zero jounce.
    PxReal mSprungMass = 0.0f;
    PxReal mCamberAtRest = 0.0f;
    PxReal mCamberAtMaxCompression = 0.0f;
    PxReal mCamberAtMaxDroop = 0.0f;
    PxReal mRecipMaxCompression = 1.0f;
    PxReal mRecipMaxDroop = 1.0f;
};

struct PxVehicleWheelData
{
    PxReal mRadius = 0.0f;
    PxReal mWidth = 0.0f;
    PxReal mMass = 20.0f;
    PxReal mMOI = 0.0f;
    PxReal mDampingRate = 0.25f;
    PxReal mMaxBrakeTorque = 1500.0f;
    PxReal mMaxHandBrakeTorque = 0.0f;
    PxReal mMaxSteer = 0.0f;
    PxReal mToeAngle = 0.0f;
    PxReal mRecipRadius = 0.0f;
    PxReal mRecipMOI = 0.0f;
};

// The kit's own tire model's data; a vehicle whose tire force shader is set does not read it.
struct PxVehicleTireData
{
    PxReal mLatStiffX = 2.0f;
    PxReal mLatStiffY = 17.90493f;
    PxReal mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    PxReal mCamberStiffnessPerUnitGravity = 5.729578f;
    PxReal mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
    PxReal mRecipLongitudinalStiffnessPerUnitGravity = 0.001f;
    PxReal mFrictionVsSlipGraphRecipx1minusx0 = 10.0f;
    PxReal mFrictionVsSlipGraphRecipx2minusx1 = 1.1111112f;
};

// How the tire load (normalised by the rest load, the sprung mass's weight) is filtered before the tire model gets
// it: loads at or below the minimum give the minimum filtered load, at or above the maximum the maximum, linear in
// between.
struct PxVehicleTireLoadFilterData
{
    PxReal mMinNormalisedLoad = 0.0f;
    PxReal mMinFilteredNormalisedLoad = 0.0f;
    PxReal mMaxNormalisedLoad = 3.0f;
    PxReal mMaxFilteredNormalisedLoad = 3.0f;
};

// The simulation data of a vehicle's wheels. Setters refuse values that are not finite (a kit report, the data
// stays); offsets are in the vehicle's frame: the actor's rotation about its centre of mass.
class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxVehicleWheelsSimData() = default;
    explicit PxVehicleWheelsSimData(PxU32 nbWheels);

    PxU32 getNbWheels() const { return static_cast<PxU32>(m_Wheels.size()); }
    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const;
    void setWheelData(PxU32 id, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 id) const;
    void setTireData(PxU32 id, const PxVehicleTireData& data);
    const PxVehicleTireData& getTireData(PxU32 id) const;
    // Normalised by the kit; a zero direction is refused.
    void setSuspTravelDirection(PxU32 id, const PxVec3& direction);
    const PxVec3& getSuspTravelDirection(PxU32 id) const;
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const;
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const;
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getWheelCentreOffset(PxU32 id) const;
    // The actor's shape that shows the wheel, -1 for none.
    void setWheelShapeMapping(PxU32 id, PxI32 shapeId);
    PxI32 getWheelShapeMapping(PxU32 id) const;
    // What the wheel's suspension ray carries to the batch query's pre-filter.
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data);
    const PxFilterData& getSceneQueryFilterData(PxU32 id) const;
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data);
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }
    // Sub-steps of an update: below the forward speed threshold, and at or above it. Counts are kept within
    // 1 to kMaxSubSteps.
    static constexpr PxU32 kMaxSubSteps = 255;
    void setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                         PxU32 highForwardSpeedSubStepCount);
    PxReal getSubStepThresholdSpeed() const { return m_SubStepThreshold; }
    PxU32 getLowForwardSpeedSubStepCount() const { return m_LowSubSteps; }
    PxU32 getHighForwardSpeedSubStepCount() const { return m_HighSubSteps; }
    // The least denominator of the longitudinal slip (a speed), at least 1e-5.
    void setMinLongSlipDenominator(PxReal speed);
    PxReal getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    // A disabled wheel casts no ray, takes no forces and reports itself in the air.
    void enableWheel(PxU32 id);
    void disableWheel(PxU32 id);
    bool getIsWheelDisabled(PxU32 id) const;
    // Wheel srcWheel of src into wheel trgWheel of this data.
    void copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel);

private:
    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection = PxVec3(0, -1, 0);
        PxVec3 suspensionForcePoint;
        PxVec3 tireForcePoint;
        PxVec3 centreOffset;
        PxI32 shapeMapping = -1;
        PxFilterData queryFilter;
        bool disabled = false;
    };
    // The wheel at id, or a refusal (null) for an id past the wheels.
    Wheel* Slot(PxU32 id, const char* method);
    const Wheel& At(PxU32 id) const;
    std::vector<Wheel> m_Wheels;
    PxVehicleTireLoadFilterData m_TireLoadFilter;
    PxReal m_SubStepThreshold = 5.0f;
    PxU32 m_LowSubSteps = 3;
    PxU32 m_HighSubSteps = 1;
    PxReal m_MinLongSlipDenominator = 4.0f;
};

// The tire force shader: from the shader data, the surface's tire friction, the slips (longitudinal, and lateral
// in radians), camber, the wheel's rotation speed and radius, the rest, normalised and actual tire loads and
// gravity, the torque on the wheel, the longitudinal and lateral forces and the aligning moment.
using PxVehicleComputeTireForce = void (*)(const void* shaderData, PxReal tireFriction, PxReal longSlip, PxReal latSlip,
                                           PxReal camber, PxReal wheelOmega, PxReal wheelRadius,
                                           PxReal recipWheelRadius, PxReal restTireLoad, PxReal normalisedTireLoad,
                                           PxReal tireLoad, PxReal gravity, PxReal recipGravity, PxReal& wheelTorque,
                                           PxReal& tireLongForceMag, PxReal& tireLatForceMag, PxReal& tireAlignMoment);

// A suspension ray's hit, as the last suspension ray cast found it.
struct PxVehicleWheelRayHit
{
    bool fresh = false;
    bool hit = false;
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 0.0f;
    PxVec3 start;
    PxVec3 direction;
    PxReal length = 0.0f;
};

// The state of a vehicle's wheels from update to update.
class PxVehicleWheelsDynData
{
public:
    PxVehicleWheelsDynData() = default;
    explicit PxVehicleWheelsDynData(PxU32 nbWheels) : m_Wheels(nbWheels) {}
    void setTireForceShaderFunction(PxVehicleComputeTireForce shader) { m_Shader = shader; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_Shader; }
    void setTireForceShaderData(PxU32 tireId, const void* data);
    const void* getTireForceShaderData(PxU32 tireId) const;
    void setWheelRotationSpeed(PxU32 wheelId, PxReal speed);
    PxReal getWheelRotationSpeed(PxU32 wheelId) const;
    void setWheelRotationAngle(PxU32 wheelId, PxReal angle);
    PxReal getWheelRotationAngle(PxU32 wheelId) const;
    void setUserData(PxU32 tireId, void* data);
    void* getUserData(PxU32 tireId) const;
    // Rotation speeds and angles 0.
    void setToRestState();
    PxU32 getNbWheelRotationSpeed() const { return static_cast<PxU32>(m_Wheels.size()); }
    // The update's own record of a wheel's last ray.
    PxVehicleWheelRayHit& RayHit(PxU32 wheelId) { return m_Wheels[wheelId].ray; }

private:
    struct Wheel
    {
        const void* shaderData = nullptr;
        PxReal rotationSpeed = 0.0f;
        PxReal rotationAngle = 0.0f;
        void* userData = nullptr;
        PxVehicleWheelRayHit ray;
    };
    std::vector<Wheel> m_Wheels;
    PxVehicleComputeTireForce m_Shader = nullptr;
};

struct PxVehicleTypes
{
    enum Enum : PxU32
    {
        eDRIVE4W = 0,
        eDRIVENW = 1,
        eDRIVETANK = 2,
        eNODRIVE = 3,
    };
};

// What every vehicle has: its actor, its wheels' simulation and dynamic data. A vehicle is a kit object that
// release (or free) destroys.
class PxVehicleWheels : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxVehicleWheels"; }
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    PxU32 getVehicleType() const { return mType; }
    PxU32 getNbWheels() const { return mWheelsSimData.getNbWheels(); }
    void free() { release(); }

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

protected:
    explicit PxVehicleWheels(PxU32 type) : mType(type) {}
    PxRigidDynamic* mActor = nullptr;
    PxU32 mType;
};

// A vehicle whose wheels each take a drive torque, a brake torque and a steer angle (radians) of their own.
class PxVehicleNoDrive : public PxVehicleWheels
{
public:
    const char* getConcreteTypeName() const override { return "PxVehicleNoDrive"; }
    // Null (a kit report) for no wheels or a refused allocation.
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    // Takes the actor and a copy of the simulation data (as many wheels as allocated); the dynamic data starts
    // at rest.
    void setup(PxPhysics* physics, PxRigidDynamic* vehicleActor, const PxVehicleWheelsSimData& wheelsData);
    // Every drive torque, brake torque and steer angle 0; the wheels' dynamic data at rest.
    void setToRestState();
    void setDriveTorque(PxU32 id, PxReal torque);
    void setBrakeTorque(PxU32 id, PxReal torque);
    void setSteerAngle(PxU32 id, PxReal angle);
    PxReal getDriveTorque(PxU32 id) const;
    PxReal getBrakeTorque(PxU32 id) const;
    PxReal getSteerAngle(PxU32 id) const;

private:
    explicit PxVehicleNoDrive(PxU32 nbWheels);
    struct Input
    {
        PxReal drive = 0.0f;
        PxReal brake = 0.0f;
        PxReal steer = 0.0f;
    };
    bool Takes(PxU32 id, PxReal value, const char* method) const;
    std::vector<Input> m_Inputs;
};

// What an update reports of one wheel.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    PxReal suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    PxReal tireFriction = 0.0f;
    PxReal suspJounce = 0.0f;
    PxReal suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    PxReal longitudinalSlip = 0.0f;
    PxReal lateralSlip = 0.0f;
    PxReal steerAngle = 0.0f;
    PxTransform localPose;
};

// One vehicle's result records, one per wheel.
struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// One ray of a batch query: its closest blocking hit.
struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
    uint8_t queryStatus = 0;
    bool hasBlock = false;
};

class PxVehicleDrivableSurfaceToTireFrictionPairs : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxVehicleDrivableSurfaceToTireFrictionPairs"; }
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 tireTypes, PxU32 surfaceTypes);
    void setup(PxU32 tireTypes, PxU32 surfaceTypes, const PxMaterial** materials, const PxU32* surfaceTypeIds);
    // The friction of a tire type on a surface type: 1 (the kit's default) for every pair.
    PxReal getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;

private:
    PxVehicleDrivableSurfaceToTireFrictionPairs() = default;
};

bool PxInitVehicleSDK(PxPhysics& physics, void* serializationRegistry = nullptr);
void PxCloseVehicleSDK(void* serializationRegistry = nullptr);

// Masses at the given points (their coordinates along the gravity axis, 0 x, 1 y, 2 z, do not count) that sum to
// the total and balance about the centre of mass: exact for up to three points that span the plane, the
// least-squares (minimum-norm) solution otherwise. Masses may come out negative when the centre lies outside
// the points' polygon.
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass,
                                  PxReal totalMass, PxU32 gravityDirection, PxReal* sprungMasses);

// One suspension ray per enabled wheel of each vehicle, from the top of the wheel at maximum compression down the
// travel direction over twice the radius plus the travel, through the batch query's scene with its pre-filter
// (the wheel's query filter data against each shape's). Results go to consecutive entries, four per started
// group of four wheels of a vehicle; rays past nbSceneQueryResults are not cast (a kit report) and their wheels
// are in the air.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults);

// One update of dt for each vehicle from its last rays, in the vehicle's sub-steps: the suspension's spring and
// damper along the ray and the tire forces of the vehicle's tire force shader act on the actor at the force
// points; the wheels spin up from drive, tire and damping torques and down from brake torques. Results go to
// the vehicle's records (null records are skipped). A sleeping actor without drive torque is not updated.
void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, PxU32 nbVehicles,
                      PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults);
