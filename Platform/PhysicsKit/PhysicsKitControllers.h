#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <vector>

// The kit's character-controller library: a manager per scene and capsule controllers, each an upright capsule on a
// kinematic body of the scene that moves by sweeps (step up, slide along the sides, step down) instead of by forces,
// reporting what it touches and returning where (PhysicsKitControllers.cpp).

// A position in the kit's extended precision.
struct PxExtendedVec3
{
    double x = 0, y = 0, z = 0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct PxControllerShapeType
{
    enum Enum : int
    {
        eBOX = 0,
        eCAPSULE = 1,
    };
};

// Easy: the rounded bottom may climb over what is higher than the step offset. Constrained: it may not.
struct PxCapsuleClimbingMode
{
    enum Enum : int
    {
        eEASY = 0,
        eCONSTRAINED = 1,
    };
};

struct PxControllerNonWalkableMode
{
    enum Enum : int
    {
        ePREVENT_CLIMBING = 0,
        ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1,
    };
};

// What a move touched: 1 at the sides, 2 above, 4 below.
struct PxControllerCollisionFlag
{
    enum Enum : PxU32
    {
        eCOLLISION_SIDES = 1,
        eCOLLISION_UP = 2,
        eCOLLISION_DOWN = 4,
    };
};
using PxControllerCollisionFlags = PxU32;

class PxController;
class PxControllerManager;
class PxObstacleContext;
class PxControllerBehaviorCallback;

// One touch of a move: where and with which normal (world), and the direction and length of the motion that
// touched.
struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    PxReal length = 0;
};
struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};
struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};
struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

// Told of every touch of a move, before the move returns.
class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

// Whether two controllers collide; asked for every other controller near a move.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// What a move's sweeps may hit: the scene's shapes through the query filter (with the filter data and flags, as a
// scene query takes them), other controllers through the controller filter. Trigger shapes are never hit.
struct PxControllerFilters
{
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxU32 mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* controllerFilter = nullptr)
        : mFilterData(filterData), mFilterCallback(callback),
          mFilterFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
          mCCTFilterCallback(controllerFilter)
    {
    }
};

// A controller's description; the kit's defaults as constructed.
class PxControllerDesc
{
public:
    virtual ~PxControllerDesc() = default;
    PxControllerShapeType::Enum getType() const { return mType; }
    // Non-negative scale coefficient, slope limit, step offset and density, volume growth of at least 1, a positive
    // contact offset, a material, finite values and a unit up direction.
    virtual bool isValid() const;

    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0, 1, 0);
    // The cosine of the steepest walkable slope; 0 walks anything.
    PxReal slopeLimit = 0.707f;
    PxReal invisibleWallHeight = 0.0f;
    PxReal maxJumpHeight = 0.0f;
    PxReal contactOffset = 0.1f;
    PxReal stepOffset = 0.5f;
    PxReal density = 10.0f;
    PxReal scaleCoeff = 0.8f;
    PxReal volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    PxControllerBehaviorCallback* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;

protected:
    explicit PxControllerDesc(PxControllerShapeType::Enum type) : mType(type) {}

private:
    PxControllerShapeType::Enum mType;
};

class PxCapsuleControllerDesc : public PxControllerDesc
{
public:
    PxCapsuleControllerDesc() : PxControllerDesc(PxControllerShapeType::eCAPSULE) {}
    void setToDefault() { *this = PxCapsuleControllerDesc(); }
    // The base's rules, a positive radius and height (the cylinder), and a step offset of at most the capsule's
    // whole height (height + 2 radius).
    bool isValid() const override;

    PxReal radius = 0.0f;
    PxReal height = 0.0f;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

namespace physicskit {
struct ControllerImpl;
}

class PxController
{
public:
    virtual ~PxController();
    virtual PxControllerShapeType::Enum getType() const = 0;
    // Removes the kinematic body from the scene and frees the controller.
    void release();
    // Moves by the displacement as far as the world lets it: the flags of what it touched. A pass shorter than
    // minDistance is not swept. The elapsed time is kept for the record. No obstacles are taken.
    PxControllerCollisionFlags move(const PxVec3& displacement, PxReal minDistance, PxReal elapsedTime,
                                    const PxControllerFilters& filters, const PxObstacleContext* obstacles = nullptr);
    // The capsule's centre; setting it teleports without collision (the body follows at the next step).
    bool setPosition(const PxExtendedVec3& position);
    const PxExtendedVec3& getPosition() const;
    PxRigidDynamic* getActor() const;
    void setStepOffset(PxReal offset);
    PxReal getStepOffset() const;
    // A value of 0 or less keeps the offset as it was.
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const;
    PxVec3 getUpDirection() const;
    PxReal getSlopeLimit() const;
    // The flags of the last move.
    PxControllerCollisionFlags getCollisionFlags() const;
    // The move keeps nothing of the world from one call to the next; logged only.
    void invalidateCache();
    PxScene* getScene() const;
    void* getUserData() const;
    void setUserData(void* userData);

    physicskit::ControllerImpl* impl() const { return m_Impl; }

protected:
    explicit PxController(physicskit::ControllerImpl* impl) : m_Impl(impl) {}
    physicskit::ControllerImpl* m_Impl;
};

class PxCapsuleController : public PxController
{
public:
    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    PxReal getRadius() const;
    // False for a radius or height the kit refuses (not finite, 0 or less).
    bool setRadius(PxReal radius);
    // The cylinder between the two half spheres.
    PxReal getHeight() const;
    bool setHeight(PxReal height);
    PxCapsuleClimbingMode::Enum getClimbingMode() const;

private:
    friend class PxControllerManager;
    explicit PxCapsuleController(physicskit::ControllerImpl* impl) : PxController(impl) {}
};

class PxControllerManager
{
public:
    // Releases the controllers still made by it, then itself.
    void release();
    PxScene& getScene() const { return m_Scene; }
    PxU32 getNbControllers() const { return static_cast<PxU32>(m_Controllers.size()); }
    PxController* getController(PxU32 index) const;
    // Null for an invalid description (nothing reported) or when the body cannot be made.
    PxController* createController(const PxControllerDesc& desc);
    void purgeControllers();

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene&, bool);
    friend class PxController;
    explicit PxControllerManager(PxScene& scene) : m_Scene(scene) {}
    ~PxControllerManager() = default;
    PxScene& m_Scene;
    std::vector<PxController*> m_Controllers;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene, bool lockingEnabled = false);
