// The vehicle library's suspension rays and update, after Bullet's raycast vehicle: one ray per wheel, a spring
// and damper along it, impulses on the actor at the force points, wheel spin from drive, tire, damping and brake
// torques over the wheel's inertia. The tire forces are the vehicle's tire force shader's, on the kit's slips.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace physicskit;

namespace {
constexpr PxReal kTwoPi = 6.2831853f;
// Wheel speeds stay within this (rad/s): a torque from a script must not carry a wheel to infinity.
constexpr PxReal kMaxWheelSpeed = 1e6f;
// Force points count within this of the centre of mass, and the suspension's travel as at most this long (m):
// farther off, single precision loses an arm's small components to rounding and the speed of its point swamps every
// limit of the step; a longer travel lets the suspension's limit reach speeds that overflow.
constexpr PxReal kMaxVehicleReach = 1e4f;

// The vehicle's frame: the actor's rotation about its centre of mass.
struct VehicleFrame
{
    btVector3 centre;
    btMatrix3x3 rotation;
    btVector3 Point(const PxVec3& offset) const { return centre + rotation * ToBullet(offset); }
    btVector3 Direction(const PxVec3& direction) const { return rotation * ToBullet(direction); }
};

VehicleFrame FrameOf(const ActorImpl& actor)
{
    return {actor.body->getWorldTransform().getOrigin(), actor.ActorPose().getBasis()};
}

// Where a wheel's ray starts (the top of the wheel at maximum compression), its direction and length.
struct WheelRay
{
    btVector3 start, direction;
    PxReal length;
};

WheelRay RayOf(const VehicleFrame& frame, const PxVehicleWheelsSimData& data, PxU32 wheel)
{
    const PxVehicleSuspensionData& suspension = data.getSuspensionData(wheel);
    const PxReal radius = std::max(data.getWheelData(wheel).mRadius, 0.0f);
    const PxReal compression = std::max(suspension.mMaxCompression, 0.0f);
    const PxReal droop = std::max(suspension.mMaxDroop, 0.0f);
    const btVector3 direction = frame.Direction(data.getSuspTravelDirection(wheel));
    const btVector3 rest = frame.Point(data.getWheelCentreOffset(wheel));
    return {rest - direction * (compression + radius), direction, 2.0f * radius + compression + droop};
}

// The actors along a ray, as the broad phase finds them (the buffer is kept from ray to ray).
struct RayCandidates : btBroadphaseRayCallback
{
    std::vector<PxRigidActor*> actors;
    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* actor = static_cast<PxRigidActor*>(object->getUserPointer()))
            actors.push_back(actor);
        return true;
    }
};

// A ray against a box at a pose, by its slabs: the distance along the ray and the normal of the face it enters by;
// a ray that starts inside the box hits it at once, facing back along the ray. False without a hit within length.
bool RaycastBox(const btTransform& pose, const PxVec3& halfExtents, const WheelRay& ray, btScalar& distance,
                btVector3& normal)
{
    const btVector3 origin = pose.invXform(ray.start);
    const btVector3 direction = pose.getBasis().transpose() * ray.direction;
    const btScalar half[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar face = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(direction[i]) < btScalar(1e-12)) {
            if (origin[i] < -half[i] || origin[i] > half[i])
                return false;
            continue;
        }
        const btScalar reciprocal = 1 / direction[i];
        btScalar near = (-half[i] - origin[i]) * reciprocal, far = (half[i] - origin[i]) * reciprocal;
        if (near > far)
            std::swap(near, far);
        if (near > enter) {
            enter = near;
            axis = i;
            face = direction[i] > 0 ? -1 : 1;
        }
        exit = std::min(exit, far);
        if (enter > exit)
            return false;
    }
    if (exit < 0 || enter > ray.length || axis < 0)
        return false;
    if (enter < 0) {
        distance = 0;
        normal = -ray.direction;
        return true;
    }
    btVector3 local(0, 0, 0);
    local[axis] = face;
    distance = enter;
    normal = pose.getBasis() * local;
    return true;
}

// Where a wheel's ray meets one shape at a pose: boxes by their slabs, every other shape by Bullet's own ray test.
bool WheelRayMeetsShape(const PxShape& shape, const btTransform& pose, const WheelRay& ray, btScalar& distance,
                        btVector3& normal)
{
    PxBoxGeometry box;
    if (shape.getBoxGeometry(box))
        return RaycastBox(pose, box.halfExtents, ray, distance, normal);
    const auto* geometry = static_cast<const btCollisionShape*>(shape.getBulletShape());
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(geometry));
    object.setWorldTransform(pose);
    btTransform from = btTransform::getIdentity(), end = btTransform::getIdentity();
    from.setOrigin(ray.start);
    end.setOrigin(ray.start + ray.direction * ray.length);
    ClosestRay result;
    btCollisionWorld::rayTestSingle(from, end, &object, geometry, pose, result);
    if (!result.hasHit())
        return false;
    distance = result.m_closestHitFraction * ray.length;
    normal = result.normal.fuzzyZero() ? -ray.direction : result.normal.normalized();
    return true;
}

// The closest blocking hit of one ray among the scene's query shapes that the pre-filter lets through: boxes by
// their slabs, every other shape by Bullet's own ray test.
bool CastWheelRay(btCollisionWorld& world, const WheelRay& ray, const PxFilterData& filter,
                  PxBatchQueryPreFilterShader preFilter, PxVehicleWheelRayHit& hit)
{
    static thread_local RayCandidates candidates;
    candidates.actors.clear();
    const btVector3 to = ray.start + ray.direction * ray.length;
    const btVector3& d = ray.direction;
    candidates.m_rayDirectionInverse =
        btVector3(d.x() == 0 ? BT_LARGE_FLOAT : 1 / d.x(), d.y() == 0 ? BT_LARGE_FLOAT : 1 / d.y(),
                  d.z() == 0 ? BT_LARGE_FLOAT : 1 / d.z());
    for (int i = 0; i < 3; ++i)
        candidates.m_signs[i] = candidates.m_rayDirectionInverse[i] < 0.0f;
    candidates.m_lambda_max = ray.length;
    world.getBroadphase()->rayTest(ray.start, to, candidates);
    btScalar best = ray.length;
    for (PxRigidActor* actor : candidates.actors) {
        const btTransform actorPose = actor->impl()->ActorPose();
        VisitSceneQueryShapes(*actor, [&](PxShape& shape) {
            PxU32 hitFlags = 0;
            if (preFilter && preFilter(filter, shape.getQueryFilterData(), nullptr, 0, hitFlags) == 0)
                return true;
            btScalar distance = 0;
            btVector3 normal;
            if (!WheelRayMeetsShape(shape, actorPose * ToBullet(shape.getLocalPose()), ray, distance, normal) ||
                (distance >= best && hit.hit))
                return true;
            best = distance;
            hit.hit = true;
            hit.actor = actor;
            hit.shape = &shape;
            hit.distance = distance;
            hit.position = FromBullet(ray.start + ray.direction * distance);
            hit.normal = FromBullet(normal);
            return true;
        });
    }
    return hit.hit;
}

void WriteQueryResult(PxRaycastQueryResult& result, const PxVehicleWheelRayHit& hit)
{
    result = PxRaycastQueryResult();
    result.hasBlock = hit.hit;
    if (!hit.hit)
        return;
    result.block.actor = hit.actor;
    result.block.shape = hit.shape;
    result.block.position = hit.position;
    result.block.normal = hit.normal;
    result.block.distance = hit.distance;
    result.block.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
}
} // namespace

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults)
{
    Enter("PxVehicleSuspensionRaycasts", Format("%u %u", nbVehicles, nbSceneQueryResults));
    if (!batchQuery || !vehicles)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleSuspensionRaycasts", "invalid parameter");
    PxScene* scene = batchQuery->getScene();
    const PxBatchQueryPreFilterShader preFilter = batchQuery->getDesc().preFilterShader;
    bool reported = false;
    PxU32 first = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v) {
        PxVehicleWheels* vehicle = vehicles[v];
        if (!vehicle)
            continue;
        const PxU32 wheels = vehicle->getNbWheels();
        PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
        const bool castable = actor && scene && actor->getScene() == scene && scene->impl()->HasWorld();
        const VehicleFrame frame = castable ? FrameOf(*actor->impl()) : VehicleFrame();
        for (PxU32 w = 0; w < wheels; ++w) {
            PxVehicleWheelRayHit& hit = vehicle->mWheelsDynData.RayHit(w);
            hit = PxVehicleWheelRayHit();
            hit.fresh = true;
            if (!castable || vehicle->mWheelsSimData.getIsWheelDisabled(w))
                continue;
            if (!sceneQueryResults || first + w >= nbSceneQueryResults) {
                if (!reported)
                    Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleSuspensionRaycasts",
                           "numSceneQueryResults not big enough to support one raycast hit report per wheel");
                reported = true;
                continue;
            }
            const WheelRay ray = RayOf(frame, vehicle->mWheelsSimData, w);
            hit.start = FromBullet(ray.start);
            hit.direction = FromBullet(ray.direction);
            hit.length = ray.length;
            CastWheelRay(scene->impl()->World(), ray, vehicle->mWheelsSimData.getSceneQueryFilterData(w), preFilter,
                         hit);
            WriteQueryResult(sceneQueryResults[first + w], hit);
        }
        first += (wheels + 3) & ~3u;
    }
}

// ---- the update ----

namespace {
// The inverse of the actor's effective mass for an impulse along a unit direction at an offset from its centre.
btScalar InverseMassAlong(const btRigidBody& body, const btVector3& offset, const btVector3& direction)
{
    const btVector3 arm = offset.cross(direction);
    return body.getInvMass() + arm.dot(body.getInvInertiaTensorWorld() * arm);
}

btVector3 PointVelocity(const btRigidBody& body, const btVector3& point)
{
    return body.getVelocityInLocalPoint(point - body.getCenterOfMassPosition());
}

// The arm towards a force point, shortened to the most reach; measured by its largest component first, since the
// length of an arm near the float range overflows.
btVector3 LimitArm(btVector3 arm)
{
    constexpr btScalar kMost = std::numeric_limits<btScalar>::max();
    for (int i = 0; i < 3; ++i)
        arm[i] = std::clamp(arm[i], -kMost, kMost);
    const btScalar largest = std::max({std::fabs(arm.x()), std::fabs(arm.y()), std::fabs(arm.z())});
    if (!(largest > kMaxVehicleReach / 2))
        return arm;
    const btVector3 unit = arm / largest;
    const btScalar length = largest * unit.length();
    return length > kMaxVehicleReach ? unit * (kMaxVehicleReach / unit.length()) : arm;
}

PxReal SignOfSpeed(PxReal value)
{
    return value >= 0.0f ? 1.0f : -1.0f;
}

PxReal ZeroUnlessFinite(PxReal value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Within the least and most the magnitude may reach, keeping the value's sign.
PxReal LimitMagnitude(PxReal value, PxReal most)
{
    return std::fabs(value) > most ? SignOfSpeed(value) * most : value;
}

PxReal FilteredNormalisedLoad(const PxVehicleTireLoadFilterData& filter, PxReal load)
{
    if (load <= filter.mMinNormalisedLoad)
        return filter.mMinFilteredNormalisedLoad;
    if (load >= filter.mMaxNormalisedLoad)
        return filter.mMaxFilteredNormalisedLoad;
    const PxReal u = (load - filter.mMinNormalisedLoad) / (filter.mMaxNormalisedLoad - filter.mMinNormalisedLoad);
    return filter.mMinFilteredNormalisedLoad +
           u * (filter.mMaxFilteredNormalisedLoad - filter.mMinFilteredNormalisedLoad);
}

// What the update keeps of one wheel through its sub-steps.
struct WheelState
{
    bool enabled = false;
    bool grounded = false;
    PxVehicleWheelRayHit hit;
    btVector3 down, suspensionArm, tireArm, contact, normal, longitudinal, lateral;
    PxReal jounce = 0, compression = 0, droop = 0, radius = 0, moment = 1, damping = 0;
    PxReal sprungMass = 0, spring = 0, damper = 0, travel = 0;
    PxReal inverseMassUp = 0, inverseMassLongitudinal = 0, inverseMassLateral = 0;
    PxReal steer = 0, drive = 0, brake = 0;
    const void* shaderData = nullptr;
    // Of the last sub-step, and the suspension's force summed over the sub-steps.
    PxReal springForce = 0, longitudinalSlip = 0, lateralSlip = 0, wheelTorque = 0;
    PxReal springForceSum = 0;
};

struct UpdateContext
{
    PxReal gravity = 0;
    PxReal friction = 1;
    PxVehicleComputeTireForce shader = nullptr;
    const PxVehicleTireLoadFilterData* loadFilter = nullptr;
    PxReal minLongSlipDenominator = 4;
    PxU32 grounded = 0;
    PxReal timestep = 0;
};

void PrepareWheel(const PxVehicleNoDrive* noDrive, PxVehicleWheels& vehicle, const btRigidBody& body,
                  const VehicleFrame& frame, PxU32 w, WheelState& state)
{
    const PxVehicleWheelsSimData& data = vehicle.mWheelsSimData;
    state.enabled = !data.getIsWheelDisabled(w);
    const PxVehicleSuspensionData& suspension = data.getSuspensionData(w);
    const PxVehicleWheelData& wheel = data.getWheelData(w);
    state.radius = std::max(wheel.mRadius, 0.0f);
    state.compression = std::max(suspension.mMaxCompression, 0.0f);
    state.droop = std::max(suspension.mMaxDroop, 0.0f);
    state.travel = std::min(2.0f * state.radius + state.compression + state.droop, kMaxVehicleReach);
    state.moment = wheel.mMOI > 1e-6f ? wheel.mMOI : std::max(0.5f * wheel.mMass * state.radius * state.radius, 1e-6f);
    state.damping = std::max(wheel.mDampingRate, 0.0f);
    state.sprungMass = std::max(suspension.mSprungMass, 0.0f);
    state.spring = std::max(suspension.mSpringStrength, 0.0f);
    state.damper = std::max(suspension.mSpringDamperRate, 0.0f);
    state.shaderData = vehicle.mWheelsDynData.getTireForceShaderData(w);
    if (noDrive) {
        state.steer = noDrive->getSteerAngle(w);
        state.drive = noDrive->getDriveTorque(w);
        state.brake = std::fabs(noDrive->getBrakeTorque(w));
    }
    state.down = frame.Direction(data.getSuspTravelDirection(w));
    state.suspensionArm = LimitArm(frame.rotation * ToBullet(data.getSuspForceAppPointOffset(w)));
    state.tireArm = LimitArm(frame.rotation * ToBullet(data.getTireForceAppPointOffset(w)));
    state.hit = vehicle.mWheelsDynData.RayHit(w);
    state.grounded = state.enabled && state.hit.fresh && state.hit.hit;
    if (!state.grounded) {
        state.jounce = -state.droop;
        return;
    }
    state.contact = ToBullet(state.hit.position);
    state.normal = ToBullet(state.hit.normal);
    state.jounce = std::min(state.compression + 2.0f * state.radius - state.hit.distance, state.compression);
    // The wheel's heading: the vehicle's forward turned by the steer angle about its up, laid onto the ground.
    const btVector3 forward = frame.rotation * btVector3(std::sin(state.steer), 0, std::cos(state.steer));
    btVector3 longitudinal = forward - state.normal * forward.dot(state.normal);
    if (longitudinal.fuzzyZero())
        longitudinal = forward;
    state.longitudinal = longitudinal.normalized();
    state.lateral = state.normal.cross(state.longitudinal).normalized();
    state.inverseMassUp = InverseMassAlong(body, state.suspensionArm, -state.down);
    state.inverseMassLongitudinal = InverseMassAlong(body, state.tireArm, state.longitudinal);
    state.inverseMassLateral = InverseMassAlong(body, state.tireArm, state.lateral);
}

btVector3 GroundVelocity(const WheelState& state)
{
    if (!state.hit.actor || state.hit.actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return btVector3(0, 0, 0);
    return PointVelocity(*state.hit.actor->impl()->body, state.contact);
}

// One sub-step of h seconds of a grounded wheel: the impulses on the actor. Every force is kept from doing more
// than the grounded wheels together need to stop their own motion within the sub-step (the damper the
// suspension's, the tires their slip), so that stiff settings on a light body cannot make the step blow up.
void SubStepWheel(const UpdateContext& context, const btRigidBody& body, WheelState& state, PxReal rotationSpeed,
                  PxReal h, btVector3& linear, btVector3& angular)
{
    const PxReal shares = static_cast<PxReal>(std::max<PxU32>(context.grounded, 1));
    const btVector3 ground = GroundVelocity(state);
    const btVector3 centre = body.getCenterOfMassPosition();
    const btVector3 suspensionVelocity = PointVelocity(body, centre + state.suspensionArm) - ground;
    const PxReal jounceSpeed = suspensionVelocity.dot(state.down);
    const PxReal upShare = state.inverseMassUp > 0 ? 1.0f / (state.inverseMassUp * shares) : 0.0f;
    const PxReal damperForce = LimitMagnitude(state.damper * jounceSpeed, std::fabs(jounceSpeed) * upShare / h);
    // The suspension cannot push the actor faster than it could cover the whole ray in one step.
    const PxReal mostForce = upShare * state.travel / (context.timestep * h);
    const PxReal springForce = state.sprungMass * context.gravity + state.spring * state.jounce + damperForce;
    state.springForce = std::clamp(ZeroUnlessFinite(springForce), 0.0f, mostForce);
    state.springForceSum += state.springForce;

    const btVector3 tireVelocity = PointVelocity(body, centre + state.tireArm) - ground;
    const PxReal forwardSpeed = tireVelocity.dot(state.longitudinal);
    const PxReal sidewaysSpeed = tireVelocity.dot(state.lateral);
    const PxReal slipSpeed = rotationSpeed * state.radius - forwardSpeed;
    state.longitudinalSlip = slipSpeed / std::max(std::fabs(forwardSpeed), context.minLongSlipDenominator);
    state.lateralSlip = std::atan2(sidewaysSpeed, std::fabs(forwardSpeed));

    PxReal torque = 0, longitudinalForce = 0, lateralForce = 0, aligning = 0;
    const PxReal restLoad = state.sprungMass * context.gravity;
    const PxReal normalised = restLoad > 0 ? state.springForce / restLoad : 0.0f;
    const PxReal filtered = FilteredNormalisedLoad(*context.loadFilter, normalised);
    const PxReal load = restLoad > 0 ? filtered * restLoad : state.springForce;
    if (context.shader && state.shaderData)
        context.shader(state.shaderData, context.friction, state.longitudinalSlip, state.lateralSlip, 0.0f,
                       rotationSpeed, state.radius, state.radius > 0 ? 1.0f / state.radius : 0.0f, restLoad, filtered,
                       load, context.gravity, context.gravity > 0 ? 1.0f / context.gravity : 0.0f, torque,
                       longitudinalForce, lateralForce, aligning);
    torque = ZeroUnlessFinite(torque);
    longitudinalForce = ZeroUnlessFinite(longitudinalForce);
    lateralForce = ZeroUnlessFinite(lateralForce);

    const PxReal lateralShare = state.inverseMassLateral > 0 ? 1.0f / (state.inverseMassLateral * shares) : 0.0f;
    lateralForce = LimitMagnitude(lateralForce, std::fabs(sidewaysSpeed) * lateralShare / h);
    const PxReal slipResistance = state.radius * state.radius / state.moment + state.inverseMassLongitudinal * shares;
    const PxReal mostLongitudinal = slipResistance > 0 ? std::fabs(slipSpeed) / (slipResistance * h) : 0.0f;
    if (std::fabs(longitudinalForce) > mostLongitudinal) {
        // The torque the tire puts on the wheel goes down with the force it passes on.
        torque *= mostLongitudinal / std::fabs(longitudinalForce);
        longitudinalForce = SignOfSpeed(longitudinalForce) * mostLongitudinal;
    }
    state.wheelTorque = torque;

    const btVector3 suspensionImpulse = -state.down * (state.springForce * h);
    const btVector3 tireImpulse = (state.longitudinal * longitudinalForce + state.lateral * lateralForce) * h;
    linear += suspensionImpulse + tireImpulse;
    angular += state.suspensionArm.cross(suspensionImpulse) + state.tireArm.cross(tireImpulse);
}

// The wheel's spin over h: drive and tire torques, damping (implicit, so that any rate is stable), then the brake,
// which stops the wheel but never turns it back.
PxReal SpinWheel(const WheelState& state, PxReal speed, PxReal h)
{
    const PxReal torque = state.drive + (state.grounded ? state.wheelTorque : 0.0f);
    speed = (speed + torque * h / state.moment) / (1.0f + state.damping * h / state.moment);
    const PxReal braking = state.brake * h / state.moment;
    speed = std::fabs(speed) <= braking ? 0.0f : speed - SignOfSpeed(speed) * braking;
    return std::clamp(ZeroUnlessFinite(speed), -kMaxWheelSpeed, kMaxWheelSpeed);
}

void WriteWheelResult(const WheelState& state, const PxVehicleWheelsSimData& data, PxU32 w, PxReal angle,
                      PxU32 subSteps, PxWheelQueryResult& result)
{
    result = PxWheelQueryResult();
    result.suspLineStart = state.hit.start;
    result.suspLineDir = state.hit.direction;
    result.suspLineLength = state.hit.length;
    result.isInAir = !state.grounded;
    result.suspJounce = state.jounce;
    result.steerAngle = state.steer;
    const PxVec3 travel = data.getSuspTravelDirection(w);
    const PxVec3 centre = data.getWheelCentreOffset(w);
    const btQuaternion turn = btQuaternion(btVector3(0, 1, 0), state.steer) * btQuaternion(btVector3(1, 0, 0), angle);
    result.localPose = PxTransform(PxVec3(centre.x - travel.x * state.jounce, centre.y - travel.y * state.jounce,
                                          centre.z - travel.z * state.jounce),
                                   PxQuat(turn.x(), turn.y(), turn.z(), turn.w()));
    if (!state.grounded)
        return;
    result.tireContactActor = state.hit.actor;
    result.tireContactShape = state.hit.shape;
    result.tireSurfaceMaterial = state.hit.shape ? state.hit.shape->getMaterial() : nullptr;
    result.tireSurfaceType = 0;
    result.tireContactPoint = state.hit.position;
    result.tireContactNormal = state.hit.normal;
    result.tireFriction = 1.0f;
    // What the suspension carried over the whole update.
    result.suspSpringForce = state.springForceSum / static_cast<PxReal>(subSteps);
    result.tireLongitudinalDir = FromBullet(state.longitudinal);
    result.tireLateralDir = FromBullet(state.lateral);
    result.longitudinalSlip = state.longitudinalSlip;
    result.lateralSlip = state.lateralSlip;
}

bool HasDrive(const PxVehicleNoDrive* noDrive, PxU32 wheels)
{
    for (PxU32 w = 0; noDrive && w < wheels; ++w)
        if (noDrive->getDriveTorque(w) != 0.0f)
            return true;
    return false;
}

void UpdateVehicle(PxVehicleWheels& vehicle, PxReal timestep, PxReal gravity, PxReal friction,
                   const PxVehicleWheelQueryResult* results)
{
    const PxU32 wheels = vehicle.getNbWheels();
    PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
    const auto* noDrive =
        vehicle.getVehicleType() == PxVehicleTypes::eNODRIVE ? static_cast<PxVehicleNoDrive*>(&vehicle) : nullptr;
    const bool simulated = actor && actor->getScene() && actor->impl()->inWorld && !actor->impl()->Kinematic();
    if (!simulated || (actor->isSleeping() && !HasDrive(noDrive, wheels))) {
        for (PxU32 w = 0; w < wheels; ++w)
            vehicle.mWheelsDynData.RayHit(w).fresh = false;
        return;
    }
    btRigidBody& body = *actor->impl()->body;
    // A drive wakes a sleeping actor; an awake one keeps its own count towards sleep.
    if (actor->isSleeping())
        body.activate(true);
    const VehicleFrame frame = FrameOf(*actor->impl());
    const PxVehicleWheelsSimData& data = vehicle.mWheelsSimData;
    UpdateContext context;
    context.gravity = gravity;
    context.friction = friction;
    context.shader = vehicle.mWheelsDynData.getTireForceShaderFunction();
    context.loadFilter = &data.getTireLoadFilterData();
    context.minLongSlipDenominator = data.getMinLongSlipDenominator();
    context.timestep = timestep;

    // Kept from update to update: only the vehicle's own wheels are made afresh.
    static thread_local std::vector<WheelState> s_States;
    s_States.assign(wheels, WheelState());
    WheelState* state = s_States.data();
    for (PxU32 w = 0; w < wheels; ++w) {
        PrepareWheel(noDrive, vehicle, body, frame, w, state[w]);
        context.grounded += state[w].grounded ? 1 : 0;
        vehicle.mWheelsDynData.RayHit(w).fresh = false;
    }

    const PxReal forwardSpeed = std::fabs(body.getLinearVelocity().dot(frame.rotation * btVector3(0, 0, 1)));
    const PxU32 subSteps = forwardSpeed < data.getSubStepThresholdSpeed() ? data.getLowForwardSpeedSubStepCount()
                                                                          : data.getHighForwardSpeedSubStepCount();
    const PxReal h = timestep / static_cast<PxReal>(std::max<PxU32>(subSteps, 1));
    for (PxU32 step = 0; step < subSteps; ++step) {
        btVector3 linear(0, 0, 0), angular(0, 0, 0);
        for (PxU32 w = 0; w < wheels; ++w)
            if (state[w].grounded)
                SubStepWheel(context, body, state[w], vehicle.mWheelsDynData.getWheelRotationSpeed(w), h, linear,
                             angular);
        body.applyCentralImpulse(linear);
        body.applyTorqueImpulse(angular);
        for (PxU32 w = 0; w < wheels; ++w) {
            if (!state[w].enabled)
                continue;
            const PxReal speed = SpinWheel(state[w], vehicle.mWheelsDynData.getWheelRotationSpeed(w), h);
            vehicle.mWheelsDynData.setWheelRotationSpeed(w, speed);
            vehicle.mWheelsDynData.setWheelRotationAngle(
                w, std::fmod(vehicle.mWheelsDynData.getWheelRotationAngle(w) + speed * h, kTwoPi));
        }
    }
    if (!results || !results->wheelQueryResults)
        return;
    for (PxU32 w = 0; w < std::min(wheels, results->nbWheelQueryResults); ++w)
        WriteWheelResult(state[w], data, w, vehicle.mWheelsDynData.getWheelRotationAngle(w),
                         std::max<PxU32>(subSteps, 1), results->wheelQueryResults[w]);
}
} // namespace

void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, PxU32 nbVehicles,
                      PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults)
{
    Enter("PxVehicleUpdates", Format("%g %u", timestep, nbVehicles));
    if (!vehicles || !std::isfinite(timestep) || !(timestep > 0.0f) || !gravity.isFinite())
        return;
    const PxReal g = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z);
    const PxReal friction = frictionPairs.getTypePairFriction(0, 0);
    for (PxU32 v = 0; v < nbVehicles; ++v)
        if (vehicles[v])
            UpdateVehicle(*vehicles[v], timestep, g, friction,
                          vehicleWheelQueryResults ? &vehicleWheelQueryResults[v] : nullptr);
}
