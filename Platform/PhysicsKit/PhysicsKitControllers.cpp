// Character controllers: an upright capsule on a kinematic body that moves by Bullet sweeps in three passes (up by the
// step offset, along the sides with slides, down again), the way Bullet's kinematic character controller steps, but
// against shapes that met the caller's query filter and controllers that met the controller filter, reporting every
// touch and answering with the kit's collision flags.

#include "Platform/PhysicsKit/PhysicsKitControllers.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <memory>

using namespace physicskit;

namespace {
// Passes of a move that slide along what they hit at most this often.
constexpr int kMaxSlides = 10;
// A move reaches this far at most, as the scene queries do.
constexpr btScalar kMaxReach = 1e7f;
// A move that ends higher than this above its start climbed.
constexpr btScalar kClimbEpsilon = 1e-4f;
// Room around a move's bounds for what its sweeps may reach.
constexpr btScalar kBoundsMargin = 0.01f;
// How close to a box face the point of a touch may lie to count as on it.
constexpr btScalar kFaceTolerance = 0.01f;
// A touch whose normal is this close to square with the motion is passed along, not hit.
constexpr btScalar kGlancing = 1e-3f;

// What a move's sweeps test, gathered once per move: a scene shape (that met the query filter) or another
// controller's capsule at its current position.
struct SweepCandidate
{
    btCollisionObject* object = nullptr;
    const btCollisionShape* shape = nullptr;
    btTransform pose;
    btVector3 low, high;
    PxShape* kitShape = nullptr;
    PxRigidActor* actor = nullptr;
    PxController* controller = nullptr;
};

struct SweepFound
{
    bool hit = false;
    btScalar distance = 0;
    btVector3 point, normal;
    int triangle = -1;
    const SweepCandidate* candidate = nullptr;
};

// One touch of an accepted pass: what was hit, where, and the pass that hit it.
struct ControllerTouch
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxController* other = nullptr;
    btVector3 point, normal;
    int triangle = -1;
    btVector3 direction;
    btScalar length = 0;

    ControllerTouch(const SweepFound& hit, const btVector3& passDirection, btScalar passLength)
        : shape(hit.candidate->kitShape), actor(hit.candidate->actor), other(hit.candidate->controller),
          point(hit.point), normal(hit.normal), triangle(hit.triangle), direction(passDirection), length(passLength)
    {
    }
};

// The closest touch that faces the motion. A capsule resting against something touches it within Bullet's
// tolerance: moving along it (or away) must not count as hitting it.
struct ClosestVolumeCast : btCollisionWorld::ConvexResultCallback
{
    btVector3 motion;
    btVector3 point, normal;
    int triangle = -1;
    bool hit = false;
    explicit ClosestVolumeCast(const btVector3& direction) : motion(direction) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        btVector3 found = normalInWorldSpace
                              ? result.m_hitNormalLocal
                              : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (found.fuzzyZero())
            return m_closestHitFraction;
        found.normalize();
        if (found.dot(motion) > -kGlancing)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        hit = true;
        point = result.m_hitPointLocal;
        normal = found;
        triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
};

struct CollectNearby : btBroadphaseAabbCallback
{
    std::vector<PxRigidActor*>& actors;
    explicit CollectNearby(std::vector<PxRigidActor*>& out) : actors(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* actor = static_cast<PxRigidActor*>(object->getUserPointer()))
            actors.push_back(actor);
        return true;
    }
};

bool BoundsOverlap(const btVector3& lowA, const btVector3& highA, const btVector3& lowB, const btVector3& highB)
{
    return lowA.x() <= highB.x() && highA.x() >= lowB.x() && lowA.y() <= highB.y() && highA.y() >= lowB.y() &&
           lowA.z() <= highB.z() && highA.z() >= lowB.z();
}

btVector3 PositionToBullet(const PxExtendedVec3& v)
{
    return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z));
}
} // namespace

namespace physicskit {
struct ControllerImpl
{
    PxControllerManager* manager = nullptr;
    PxController* self = nullptr;
    PxRigidDynamic* actor = nullptr;
    PxExtendedVec3 position;
    btVector3 up = btVector3(0, 1, 0);
    // Bullet's capsule stands along y, the kit's body capsule lies along x: each is turned onto the up direction.
    btQuaternion sweepRotation = btQuaternion::getIdentity();
    btQuaternion bodyRotation = btQuaternion::getIdentity();
    PxReal radius = 0, height = 0, contactOffset = 0, stepOffset = 0, slopeLimit = 0;
    PxReal density = 0, scaleCoeff = 0, volumeGrowth = 0, invisibleWallHeight = 0, maxJumpHeight = 0;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxUserControllerHitReport* report = nullptr;
    void* userData = nullptr;
    PxControllerCollisionFlags flags = 0;
    // The capsule as others meet it, and as its own sweeps carry it: grown by the contact offset, the gap it keeps.
    std::unique_ptr<btCapsuleShape> volume;
    std::unique_ptr<btCapsuleShape> sweepVolume;
    // Kept from move to move for their storage only.
    std::vector<SweepCandidate> candidates;
    std::vector<PxRigidActor*> nearby;
    std::vector<ControllerTouch> touches;
    std::vector<ControllerTouch> attemptTouches;

    void RebuildVolumes()
    {
        volume = std::make_unique<btCapsuleShape>(radius, height);
        sweepVolume = std::make_unique<btCapsuleShape>(radius + contactOffset, height);
    }
    btTransform VolumePose(const btVector3& centre) const { return btTransform(sweepRotation, centre); }
    PxTransform BodyPose() const
    {
        return PxTransform(PxVec3(PxReal(position.x), PxReal(position.y), PxReal(position.z)),
                           PxQuat(bodyRotation.x(), bodyRotation.y(), bodyRotation.z(), bodyRotation.w()));
    }
    void FollowWithBody()
    {
        if (actor->getScene())
            actor->setKinematicTarget(BodyPose());
    }

    void GatherCandidates(const btVector3& start, btScalar reach, const PxControllerFilters& filters);
    SweepFound Sweep(const btVector3& from, const btVector3& direction, btScalar distance) const;
    bool Walkable(const SweepFound& hit) const;
    struct Attempt
    {
        btVector3 position;
        PxControllerCollisionFlags flags = 0;
        // The step landed where the capsule may not stand: too steep, or (climbing constrained) higher than the step.
        bool refused = false;
    };
    Attempt Run(const btVector3& start, const btVector3& displacement, btScalar lift, btScalar minDistance,
                std::vector<ControllerTouch>& touches) const;
    void Report(const std::vector<ControllerTouch>& touches) const;
};

void ControllerImpl::GatherCandidates(const btVector3& start, btScalar reach, const PxControllerFilters& filters)
{
    candidates.clear();
    const btVector3 extent(reach, reach, reach);
    const btVector3 low = start - extent, high = start + extent;
    SceneImpl& scene = *manager->getScene().impl();
    if (scene.HasWorld()) {
        nearby.clear();
        CollectNearby collect(nearby);
        scene.World().getBroadphase()->aabbTest(low, high, collect);
        for (PxRigidActor* actor : nearby) {
            ActorImpl& body = *actor->impl();
            // Controllers meet one another through their volumes, below, not through their bodies.
            if (body.controller)
                continue;
            if (!(filters.mFilterFlags & (body.dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)))
                continue;
            const btTransform actorPose = ToBullet(actor->getGlobalPose());
            for (PxU32 i = 0; i < actor->getNbShapes(); ++i) {
                PxShape* shape = nullptr;
                actor->getShapes(&shape, 1, i);
                if (!shape || !(shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) ||
                    (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE))
                    continue;
                if ((filters.mFilterFlags & PxQueryFlag::ePREFILTER) && filters.mFilterCallback) {
                    PxU32 hitFlags = PxHitFlag::eDEFAULT;
                    const PxFilterData data = filters.mFilterData ? *filters.mFilterData : PxFilterData();
                    if (filters.mFilterCallback->preFilter(data, shape, actor, hitFlags) == PxQueryHitType::eNONE)
                        continue;
                }
                SweepCandidate candidate;
                candidate.object = body.body;
                candidate.shape = static_cast<const btCollisionShape*>(shape->getBulletShape());
                candidate.pose = actorPose * ToBullet(shape->getLocalPose());
                candidate.shape->getAabb(candidate.pose, candidate.low, candidate.high);
                candidate.kitShape = shape;
                candidate.actor = actor;
                candidates.push_back(candidate);
            }
        }
    }
    for (PxU32 index = 0; index < manager->getNbControllers(); ++index) {
        PxController* other = manager->getController(index);
        if (other == self)
            continue;
        ControllerImpl& them = *other->impl();
        SweepCandidate candidate;
        candidate.object = them.actor->impl()->body;
        candidate.shape = them.volume.get();
        candidate.pose = btTransform(them.sweepRotation, PositionToBullet(them.position));
        candidate.shape->getAabb(candidate.pose, candidate.low, candidate.high);
        if (!BoundsOverlap(low, high, candidate.low, candidate.high))
            continue;
        if (filters.mCCTFilterCallback && !filters.mCCTFilterCallback->filter(*self, *other))
            continue;
        candidate.actor = them.actor;
        candidate.controller = other;
        candidates.push_back(candidate);
    }
}

SweepFound ControllerImpl::Sweep(const btVector3& from, const btVector3& direction, btScalar distance) const
{
    SweepFound best;
    const btTransform start = VolumePose(from), end = VolumePose(from + direction * distance);
    btVector3 low0, high0, low1, high1;
    sweepVolume->getAabb(start, low0, high0);
    sweepVolume->getAabb(end, low1, high1);
    low0.setMin(low1);
    high0.setMax(high1);
    btScalar closest = 1;
    for (const SweepCandidate& candidate : candidates) {
        if (!BoundsOverlap(low0, high0, candidate.low, candidate.high))
            continue;
        ClosestVolumeCast cast(direction);
        cast.m_closestHitFraction = closest;
        btCollisionWorld::objectQuerySingle(sweepVolume.get(), start, end, candidate.object, candidate.shape,
                                            candidate.pose, cast, 0.0f);
        if (!cast.hit || cast.m_closestHitFraction > closest || (best.hit && cast.m_closestHitFraction == closest))
            continue;
        closest = cast.m_closestHitFraction;
        best.hit = true;
        best.distance = closest * distance;
        best.point = cast.point;
        best.normal = cast.normal;
        best.triangle = cast.triangle;
        best.candidate = &candidate;
    }
    return best;
}

namespace {
// The most upward normal of a box's faces that the point lies on (world). Bullet rounds a box's edges by its
// margin: a touch there lies on both faces.
bool BoxUpmostFaceNormal(const PxShape& shape, const btTransform& pose, const btVector3& point, const btVector3& up,
                         btVector3& normal)
{
    PxBoxGeometry box;
    if (!shape.getBoxGeometry(box))
        return false;
    const btVector3 local = pose.inverse() * point;
    const btVector3 half = physicskit::ToBullet(box.halfExtents);
    const btScalar tolerance =
        kFaceTolerance + static_cast<const btCollisionShape*>(shape.getBulletShape())->getMargin();
    bool found = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(local[axis]) < half[axis] - tolerance)
            continue;
        btVector3 face(0, 0, 0);
        face[axis] = local[axis] < 0 ? -1.0f : 1.0f;
        const btVector3 world = pose.getBasis() * face;
        if (!found || world.dot(up) > normal.dot(up))
            normal = world;
        found = true;
    }
    return found;
}

// The normal of the mesh triangle a touch names (world).
bool MeshTriangleNormal(const PxShape& shape, const btTransform& pose, int triangle, btVector3& normal)
{
    PxTriangleMeshGeometry geometry;
    if (!shape.getTriangleMeshGeometry(geometry) || !geometry.triangleMesh || triangle < 0 ||
        PxU32(triangle) >= geometry.triangleMesh->getNbTriangles())
        return false;
    const auto* indices = static_cast<const PxU32*>(geometry.triangleMesh->getTriangles()) + size_t(triangle) * 3;
    btVector3 corner[3];
    for (int i = 0; i < 3; ++i)
        corner[i] = pose * (physicskit::ToBullet(geometry.triangleMesh->getVertices()[indices[i]]) *
                            physicskit::ToBullet(geometry.scale.scale));
    normal = (corner[1] - corner[0]).cross(corner[2] - corner[0]);
    if (normal.fuzzyZero())
        return false;
    normal.normalize();
    return true;
}
} // namespace

// Walkable ground: a surface the slope limit lets the capsule stand on. As the kit's controllers do, the limit holds
// for static actors only, and not for spheres and capsules; where a touch lies on an edge, the faces there count,
// the most upward first, so that a step's top is walked onto from its edge.
bool ControllerImpl::Walkable(const SweepFound& hit) const
{
    if (slopeLimit <= 0 || hit.normal.dot(up) >= slopeLimit)
        return true;
    const SweepCandidate& candidate = *hit.candidate;
    if (candidate.controller || candidate.actor->impl()->dynamic || !candidate.kitShape)
        return true;
    const PxShape& shape = *candidate.kitShape;
    btVector3 surface = hit.normal;
    switch (shape.getGeometryType()) {
    case PxGeometryType::eSPHERE:
    case PxGeometryType::eCAPSULE:
        return true;
    case PxGeometryType::eBOX:
        BoxUpmostFaceNormal(shape, candidate.pose, hit.point, up, surface);
        break;
    case PxGeometryType::eTRIANGLEMESH: {
        btVector3 normal;
        if (MeshTriangleNormal(shape, candidate.pose, hit.triangle, normal))
            surface = normal.dot(up) < 0 ? -normal : normal;
        break;
    }
    case PxGeometryType::eHEIGHTFIELD: {
        PxHeightFieldGeometry field;
        btVector3 normal;
        if (shape.getHeightFieldGeometry(field) &&
            HeightFieldUpmostNormal(field, candidate.pose.inverse() * hit.point, normal))
            surface = candidate.pose.getBasis() * normal;
        break;
    }
    default:
        break;
    }
    return surface.dot(up) >= slopeLimit;
}

ControllerImpl::Attempt ControllerImpl::Run(const btVector3& start, const btVector3& displacement, btScalar lift,
                                            btScalar minDistance, std::vector<ControllerTouch>& touches) const
{
    Attempt attempt;
    touches.clear();
    btVector3 position = start;
    const btScalar upward = displacement.dot(up);
    const btVector3 side = displacement - up * upward;

    // Up: what the displacement asks, and the step offset to walk over what is lower.
    const btScalar rise = std::max(upward, btScalar(0)) + lift;
    btScalar risen = 0;
    if (rise > 0 && rise >= minDistance) {
        const SweepFound hit = Sweep(position, up, rise);
        risen = hit.hit ? hit.distance : rise;
        position += up * risen;
        if (hit.hit) {
            touches.emplace_back(hit, up, rise);
            if (upward > 0)
                attempt.flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        }
    }
    const btScalar stepped = std::max(btScalar(0), risen - std::max(upward, btScalar(0)));

    // Sides: slide along what stops the capsule, never up it (the climbing is the step's alone).
    const btScalar sideLength = side.length();
    if (sideLength > 0 && sideLength >= minDistance) {
        const btVector3 direction = side / sideLength;
        btVector3 remaining = side;
        for (int slide = 0; slide < kMaxSlides; ++slide) {
            const btScalar length = remaining.length();
            if (length <= 0 || length < minDistance)
                break;
            const btVector3 along = remaining / length;
            const SweepFound hit = Sweep(position, along, length);
            if (!hit.hit) {
                position += remaining;
                break;
            }
            position += along * hit.distance;
            attempt.flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            touches.emplace_back(hit, direction, sideLength);
            btVector3 wall = hit.normal - up * hit.normal.dot(up);
            if (wall.length2() < 1e-8f)
                break;
            wall.normalize();
            remaining = along * (length - hit.distance);
            remaining -= wall * remaining.dot(wall);
            if (remaining.dot(direction) <= 0)
                break;
        }
    }

    // Down: what the displacement asks, and back down by the step taken.
    const btScalar drop = std::max(-upward, btScalar(0)) + stepped;
    if (drop > 0 && drop >= minDistance) {
        const SweepFound hit = Sweep(position, -up, drop);
        position -= up * (hit.hit ? hit.distance : drop);
        if (hit.hit) {
            attempt.flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            touches.emplace_back(hit, -up, drop);
            if (lift > 0) {
                // The grown capsule's bottom stands on the ground: what it lands on is measured from there.
                const btVector3 bottom = start - up * (height * 0.5f + radius + contactOffset);
                const bool climbed = (position - start).dot(up) > kClimbEpsilon;
                const bool tooHigh = climbingMode == PxCapsuleClimbingMode::eCONSTRAINED &&
                                     (hit.point - bottom).dot(up) > stepOffset + kClimbEpsilon;
                attempt.refused = tooHigh || (climbed && !Walkable(hit));
            }
        }
    }
    attempt.position = position;
    return attempt;
}

void ControllerImpl::Report(const std::vector<ControllerTouch>& found) const
{
    if (!report)
        return;
    for (const ControllerTouch& touch : found) {
        const PxExtendedVec3 at(touch.point.x(), touch.point.y(), touch.point.z());
        if (touch.other) {
            PxControllersHit record;
            record.controller = self;
            record.other = touch.other;
            record.worldPos = at;
            record.worldNormal = FromBullet(touch.normal);
            record.dir = FromBullet(touch.direction);
            record.length = touch.length;
            report->onControllerHit(record);
            continue;
        }
        PxControllerShapeHit record;
        record.controller = self;
        record.shape = touch.shape;
        record.actor = touch.actor;
        record.triangleIndex = touch.triangle >= 0 ? PxU32(touch.triangle) : 0xFFFFFFFFu;
        record.worldPos = at;
        record.worldNormal = FromBullet(touch.normal);
        record.dir = FromBullet(touch.direction);
        record.length = touch.length;
        report->onShapeHit(record);
    }
}
} // namespace physicskit

// ---- descriptions ----

bool PxControllerDesc::isValid() const
{
    const PxReal upLength =
        std::sqrt(upDirection.x * upDirection.x + upDirection.y * upDirection.y + upDirection.z * upDirection.z);
    return scaleCoeff >= 0 && volumeGrowth >= 1 && density >= 0 && slopeLimit >= 0 && stepOffset >= 0 &&
           contactOffset > 0 && material != nullptr && IsFinite(scaleCoeff) && IsFinite(volumeGrowth) &&
           IsFinite(density) && IsFinite(slopeLimit) && IsFinite(stepOffset) && IsFinite(contactOffset) &&
           IsFinite(invisibleWallHeight) && IsFinite(maxJumpHeight) && upDirection.isFinite() &&
           std::fabs(upLength - 1.0f) < 1e-3f;
}

bool PxCapsuleControllerDesc::isValid() const
{
    return PxControllerDesc::isValid() && radius > 0 && height > 0 && IsFinite(radius) && IsFinite(height) &&
           stepOffset <= height + radius * 2.0f;
}

// ---- the manager ----

PxControllerManager* PxCreateControllerManager(PxScene& scene, bool)
{
    if (Enter("PxCreateControllerManager"))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxCreateControllerManager", "failed"), nullptr;
    return new PxControllerManager(scene);
}

void PxControllerManager::release()
{
    Enter("PxControllerManager::release");
    purgeControllers();
    delete this;
}

void PxControllerManager::purgeControllers()
{
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
}

PxController* PxControllerManager::getController(PxU32 index) const
{
    return index < m_Controllers.size() ? m_Controllers[index] : nullptr;
}

PxController* PxControllerManager::createController(const PxControllerDesc& desc)
{
    const auto* capsule = desc.getType() == PxControllerShapeType::eCAPSULE
                              ? static_cast<const PxCapsuleControllerDesc*>(&desc)
                              : nullptr;
    if (Enter("PxControllerManager::createController",
              capsule ? Format("capsule %g %g", capsule->radius, capsule->height) : std::string("box")))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxControllerManager::createController", "failed"), nullptr;
    PxPhysics* physics = State().physics;
    if (!capsule || !capsule->isValid() || !physics)
        return nullptr;
    auto impl = std::make_unique<ControllerImpl>();
    impl->manager = this;
    impl->position = desc.position;
    impl->up = ToBullet(desc.upDirection).normalized();
    impl->sweepRotation = shortestArcQuat(btVector3(0, 1, 0), impl->up);
    impl->bodyRotation = shortestArcQuat(btVector3(1, 0, 0), impl->up);
    impl->radius = capsule->radius;
    impl->height = capsule->height;
    impl->contactOffset = desc.contactOffset;
    impl->stepOffset = desc.stepOffset;
    impl->slopeLimit = desc.slopeLimit;
    impl->density = desc.density;
    impl->scaleCoeff = desc.scaleCoeff;
    impl->volumeGrowth = desc.volumeGrowth;
    impl->invisibleWallHeight = desc.invisibleWallHeight;
    impl->maxJumpHeight = desc.maxJumpHeight;
    impl->climbingMode = capsule->climbingMode;
    impl->nonWalkableMode = desc.nonWalkableMode;
    impl->report = desc.reportCallback;
    impl->userData = desc.userData;
    impl->RebuildVolumes();

    PxRigidDynamic* actor = physics->createRigidDynamic(impl->BodyPose());
    if (!actor)
        return nullptr;
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    if (!actor->createShape(PxCapsuleGeometry(capsule->radius, capsule->height * 0.5f), *desc.material)) {
        actor->release();
        return nullptr;
    }
    m_Scene.addActor(*actor);
    impl->actor = actor;
    auto* controller = new PxCapsuleController(impl.release());
    controller->impl()->self = controller;
    actor->impl()->controller = controller;
    m_Controllers.push_back(controller);
    return controller;
}

// ---- controllers ----

PxController::~PxController()
{
    delete m_Impl;
}

void PxController::release()
{
    Enter("PxController::release");
    std::vector<PxController*>& list = m_Impl->manager->m_Controllers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_Impl->actor->impl()->controller = nullptr;
    m_Impl->actor->release();
    delete this;
}

PxControllerCollisionFlags PxController::move(const PxVec3& displacement, PxReal minDistance, PxReal elapsedTime,
                                              const PxControllerFilters& filters, const PxObstacleContext*)
{
    Enter("PxController::move", Format("%g %g %g min %g elapsed %g", displacement.x, displacement.y, displacement.z,
                                       minDistance, elapsedTime));
    if (!displacement.isFinite() || !IsFinite(minDistance))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxController::move", "invalid parameter"), 0;
    ControllerImpl& c = *m_Impl;
    btVector3 wanted = ToBullet(displacement);
    if (wanted.length() > kMaxReach)
        wanted *= kMaxReach / wanted.length();
    const btVector3 start = PositionToBullet(c.position);
    const btScalar reach =
        c.height * 0.5f + c.radius + c.contactOffset + wanted.length() + c.stepOffset + kBoundsMargin;
    c.GatherCandidates(start, reach, filters);

    // A walk from the ground first steps up; where that only lands on ground too steep to stand on (or, climbing
    // constrained, higher than the step), the walk is done again without the step, so that it stops the capsule like
    // a wall.
    const btScalar upward = wanted.dot(c.up);
    const bool walking = (wanted - c.up * upward).length2() > 0;
    const btScalar lift = walking && (c.flags & PxControllerCollisionFlag::eCOLLISION_DOWN) ? c.stepOffset : 0;
    ControllerImpl::Attempt attempt = c.Run(start, wanted, lift, minDistance, c.touches);
    if (attempt.refused)
        attempt = c.Run(start, wanted, 0, minDistance, c.touches);

    c.position = PxExtendedVec3(attempt.position.x(), attempt.position.y(), attempt.position.z());
    c.flags = attempt.flags;
    c.FollowWithBody();
    // A report may move this controller again: it gets a list of its own.
    std::swap(c.touches, c.attemptTouches);
    c.Report(c.attemptTouches);
    std::swap(c.touches, c.attemptTouches);
    return attempt.flags;
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    Enter("PxController::setPosition", Format("%g %g %g", position.x, position.y, position.z));
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxController::setPosition", "invalid parameter"), false;
    m_Impl->position = position;
    m_Impl->FollowWithBody();
    return true;
}

const PxExtendedVec3& PxController::getPosition() const
{
    return m_Impl->position;
}

PxRigidDynamic* PxController::getActor() const
{
    return m_Impl->actor;
}

void PxController::setStepOffset(PxReal offset)
{
    Enter("PxController::setStepOffset", Format("%g", offset));
    PX_CHECK_FINITE("PxController::setStepOffset", IsFinite(offset) && offset >= 0);
    m_Impl->stepOffset = offset;
}

PxReal PxController::getStepOffset() const
{
    return m_Impl->stepOffset;
}

void PxController::setContactOffset(PxReal offset)
{
    Enter("PxController::setContactOffset", Format("%g", offset));
    if (!IsFinite(offset) || !(offset > 0))
        return;
    m_Impl->contactOffset = offset;
    m_Impl->RebuildVolumes();
}

PxReal PxController::getContactOffset() const
{
    return m_Impl->contactOffset;
}

PxVec3 PxController::getUpDirection() const
{
    return FromBullet(m_Impl->up);
}

PxReal PxController::getSlopeLimit() const
{
    return m_Impl->slopeLimit;
}

PxControllerCollisionFlags PxController::getCollisionFlags() const
{
    return m_Impl->flags;
}

void PxController::invalidateCache()
{
    Enter("PxController::invalidateCache");
}

PxScene* PxController::getScene() const
{
    return &m_Impl->manager->getScene();
}

void* PxController::getUserData() const
{
    return m_Impl->userData;
}

void PxController::setUserData(void* userData)
{
    m_Impl->userData = userData;
}

PxReal PxCapsuleController::getRadius() const
{
    return m_Impl->radius;
}

PxReal PxCapsuleController::getHeight() const
{
    return m_Impl->height;
}

PxCapsuleClimbingMode::Enum PxCapsuleController::getClimbingMode() const
{
    return m_Impl->climbingMode;
}

namespace {
// The body's capsule follows the controller's sizes.
bool ResizeController(ControllerImpl& c, PxReal radius, PxReal height)
{
    PxShape* shape = nullptr;
    if (c.actor->getShapes(&shape, 1) == 1)
        shape->setGeometry(PxCapsuleGeometry(radius, height * 0.5f));
    c.radius = radius;
    c.height = height;
    c.RebuildVolumes();
    return true;
}
} // namespace

bool PxCapsuleController::setRadius(PxReal radius)
{
    Enter("PxCapsuleController::setRadius", Format("%g", radius));
    if (!IsFinite(radius) || !(radius > 0))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCapsuleController::setRadius", "invalid parameter"), false;
    return ResizeController(*m_Impl, radius, m_Impl->height);
}

bool PxCapsuleController::setHeight(PxReal height)
{
    Enter("PxCapsuleController::setHeight", Format("%g", height));
    if (!IsFinite(height) || !(height > 0))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxCapsuleController::setHeight", "invalid parameter"), false;
    return ResizeController(*m_Impl, m_Impl->radius, height);
}
