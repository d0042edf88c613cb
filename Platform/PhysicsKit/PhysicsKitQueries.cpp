// Scene queries: ray casts, sweeps and overlaps over the scene's query shapes, with the caller's pre- and
// post-filter, touching hits in batches; the geometry ray cast and the rigid-body sweeps.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <memory>

using namespace physicskit;

namespace {
// Queries reach this far at most: Bullet's broad phase cannot walk a ray to the largest float.
constexpr PxReal kMaxQueryReach = 1e7f;
constexpr PxU32 kTouchBatch = 128;

PxReal Reach(PxReal distance)
{
    return distance > kMaxQueryReach ? kMaxQueryReach : distance;
}

// A Bullet shape for a query geometry; null for a kind that cannot be swept or tested.
std::unique_ptr<btCollisionShape> MakeGeometryShape(const PxGeometry& geometry)
{
    switch (geometry.getType()) {
    case PxGeometryType::eSPHERE:
        return std::make_unique<btSphereShape>(static_cast<const PxSphereGeometry&>(geometry).radius);
    case PxGeometryType::eCAPSULE: {
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        return std::make_unique<btCapsuleShapeX>(capsule.radius, 2.0f * capsule.halfHeight);
    }
    case PxGeometryType::eBOX: {
        auto box = std::make_unique<btBoxShape>(ToBullet(static_cast<const PxBoxGeometry&>(geometry).halfExtents));
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        box->setMargin(std::min({0.04f, h.x, h.y, h.z}));
        return box;
    }
    case PxGeometryType::eCONVEXMESH: {
        const auto& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
        if (!convex.convexMesh)
            return nullptr;
        return std::unique_ptr<btCollisionShape>(
            MakeMeshShape(PxGeometryType::eCONVEXMESH, convex.convexMesh, convex.scale));
    }
    case PxGeometryType::eTRIANGLEMESH: {
        const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        if (!mesh.triangleMesh)
            return nullptr;
        return std::unique_ptr<btCollisionShape>(
            MakeMeshShape(PxGeometryType::eTRIANGLEMESH, mesh.triangleMesh, mesh.scale));
    }
    case PxGeometryType::eHEIGHTFIELD: {
        const auto& field = static_cast<const PxHeightFieldGeometry&>(geometry);
        if (!field.isValid())
            return nullptr;
        return std::unique_ptr<btCollisionShape>(MakeHeightFieldShape(field));
    }
    default:
        return nullptr;
    }
}

bool ValidGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType()) {
    case PxGeometryType::eSPHERE: {
        const PxReal r = static_cast<const PxSphereGeometry&>(geometry).radius;
        return IsFinite(r) && r >= 0;
    }
    case PxGeometryType::eCAPSULE: {
        const auto& c = static_cast<const PxCapsuleGeometry&>(geometry);
        return IsFinite(c.radius) && IsFinite(c.halfHeight) && c.radius >= 0 && c.halfHeight >= 0;
    }
    case PxGeometryType::eBOX: {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        return h.isFinite() && h.x >= 0 && h.y >= 0 && h.z >= 0;
    }
    default:
        return true;
    }
}

// A collision object for one shape at a world pose, outside any world.
struct ShapeObject
{
    btCollisionObject object;
    ShapeObject(const btCollisionShape* shape, const btTransform& pose)
    {
        object.setCollisionShape(const_cast<btCollisionShape*>(shape));
        object.setWorldTransform(pose);
    }
};

// The triangle index Bullet names for a hit on a mesh.
int TriangleOf(const btCollisionWorld::LocalShapeInfo* info)
{
    return info ? info->m_triangleIndex : -1;
}

struct ClosestRay : btCollisionWorld::RayResultCallback
{
    btVector3 normal;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        normal = normalInWorldSpace ? result.m_hitNormalLocal
                                    : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        triangle = TriangleOf(result.m_localShapeInfo);
        return result.m_hitFraction;
    }
};

struct ClosestSweep : btCollisionWorld::ConvexResultCallback
{
    btVector3 point, normal;
    int triangle = -1;
    bool hit = false;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        hit = true;
        point = result.m_hitPointLocal;
        normal = normalInWorldSpace
                     ? result.m_hitNormalLocal
                     : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        triangle = TriangleOf(result.m_localShapeInfo);
        return result.m_hitFraction;
    }
};

struct AnyContact : btCollisionWorld::ContactResultCallback
{
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        touching = touching || point.getDistance() <= 0.0f;
        return 0;
    }
};

// The world pose of a geometry's Bullet shape: the kit capsule lies along X, as Bullet's X capsule does.
btTransform PoseOf(const PxTransform& pose)
{
    return ToBullet(pose);
}

bool ConvexContainsPoint(const btCollisionShape& shape, const btTransform& pose, const btVector3& point)
{
    if (!shape.isConvex())
        return false;
    btGjkEpaSolver2::sResults results;
    return btGjkEpaSolver2::SignedDistance(point, 0.0f, static_cast<const btConvexShape*>(&shape), pose, results) <
           0.0f;
}

// Barycentric (u, v) of a point in a mesh triangle under the shape's scale and pose.
void TriangleCoordinates(const PxTriangleMesh& mesh, const PxMeshScale& scale, const btTransform& pose, int triangle,
                         const btVector3& point, PxReal& u, PxReal& v)
{
    u = v = 0;
    if (triangle < 0 || PxU32(triangle) >= mesh.getNbTriangles())
        return;
    const auto* indices = static_cast<const PxU32*>(mesh.getTriangles()) + size_t(triangle) * 3;
    btVector3 corner[3];
    for (int i = 0; i < 3; ++i)
        corner[i] = pose * (ToBullet(mesh.getVertices()[indices[i]]) * ToBullet(scale.scale));
    const btVector3 e1 = corner[1] - corner[0], e2 = corner[2] - corner[0], p = point - corner[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
    const btScalar det = d11 * d22 - d12 * d12;
    if (det == 0)
        return;
    u = (d22 * p1 - d12 * p2) / det;
    v = (d11 * p2 - d12 * p1) / det;
}

// One exact ray test against one shape at its world pose; false without a hit within the distance.
bool RaycastShape(const btCollisionShape& shape, const btTransform& pose, const PxVec3& origin, const PxVec3& direction,
                  PxReal distance, const PxGeometry* geometry, PxRaycastHit& hit)
{
    const btVector3 from = ToBullet(origin);
    if (ConvexContainsPoint(shape, pose, from)) {
        // A ray that starts inside a solid hits it at once.
        hit.position = origin;
        hit.normal = PxVec3(-direction.x, -direction.y, -direction.z);
        hit.distance = 0.0f;
        hit.faceIndex = 0xFFFFFFFFu;
        hit.u = hit.v = 0;
        return true;
    }
    const btVector3 to = from + ToBullet(direction) * distance;
    ShapeObject target(&shape, pose);
    ClosestRay result;
    btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
    fromPose.setOrigin(from);
    toPose.setOrigin(to);
    btCollisionWorld::rayTestSingle(fromPose, toPose, &target.object, &shape, pose, result);
    if (!result.hasHit())
        return false;
    hit.distance = result.m_closestHitFraction * distance;
    hit.position = FromBullet(from.lerp(to, result.m_closestHitFraction));
    hit.normal = FromBullet(result.normal.fuzzyZero() ? btVector3(0, 0, 0) : result.normal.normalized());
    hit.faceIndex = result.triangle >= 0 ? PxU32(result.triangle) : 0xFFFFFFFFu;
    hit.u = hit.v = 0;
    if (geometry && geometry->getType() == PxGeometryType::eTRIANGLEMESH) {
        const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(*geometry);
        TriangleCoordinates(*mesh.triangleMesh, mesh.scale, pose, result.triangle, ToBullet(hit.position), hit.u,
                            hit.v);
    }
    return true;
}

bool Overlaps(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b, const btTransform& poseB,
              btCollisionWorld& world)
{
    ShapeObject objectA(&a, poseA), objectB(&b, poseB);
    AnyContact contact;
    world.contactPairTest(&objectA.object, &objectB.object, contact);
    return contact.touching;
}

// A convex sweep against one shape; the initial overlap is a hit at distance 0.
bool SweepShape(const btConvexShape& cast, const btTransform& start, const PxVec3& direction, PxReal distance,
                const btCollisionShape& shape, const btTransform& pose, btCollisionWorld& world, PxSweepHit& hit)
{
    if (Overlaps(cast, start, shape, pose, world)) {
        hit.distance = 0.0f;
        hit.position = FromBullet(start.getOrigin());
        hit.normal = PxVec3(-direction.x, -direction.y, -direction.z);
        hit.faceIndex = 0xFFFFFFFFu;
        return true;
    }
    btTransform end = start;
    end.setOrigin(start.getOrigin() + ToBullet(direction) * distance);
    ShapeObject target(&shape, pose);
    ClosestSweep result;
    btCollisionWorld::objectQuerySingle(&cast, start, end, &target.object, &shape, pose, result, 0.0f);
    if (!result.hit)
        return false;
    hit.distance = result.m_closestHitFraction * distance;
    hit.position = FromBullet(result.point);
    hit.normal = FromBullet(result.normal.fuzzyZero() ? btVector3(0, 0, 0) : result.normal.normalized());
    hit.faceIndex = result.triangle >= 0 ? PxU32(result.triangle) : 0xFFFFFFFFu;
    return true;
}

// Actors whose Bullet bodies the broad phase finds, in its order.
bool CollectActor(std::vector<PxRigidActor*>& actors, const btBroadphaseProxy* proxy)
{
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (auto* actor = static_cast<PxRigidActor*>(object->getUserPointer()))
        actors.push_back(actor);
    return true;
}
struct CollectActors : btBroadphaseRayCallback
{
    std::vector<PxRigidActor*> actors;
    bool process(const btBroadphaseProxy* proxy) override { return CollectActor(actors, proxy); }
};
struct CollectActorsInBox : btBroadphaseAabbCallback
{
    std::vector<PxRigidActor*> actors;
    bool process(const btBroadphaseProxy* proxy) override { return CollectActor(actors, proxy); }
};

PxReal DistanceOf(const PxQueryHit&)
{
    return 0;
}
PxReal DistanceOf(const PxLocationHit& hit)
{
    return hit.distance;
}

// Gathers a query's hits by the kit's rules: blocking hits keep the closest, touching ones go out in batches,
// any-hit stops at the first accepted hit.
template <typename HitType> class HitGatherer
{
public:
    HitGatherer(PxHitCallback<HitType>& callback, PxU32 queryFlags) : m_Callback(callback), m_Flags(queryFlags)
    {
        m_Callback.hasBlock = false;
        m_Callback.nbTouches = 0;
    }
    bool Stopped() const { return m_Stopped; }
    void Add(const HitType& hit, PxQueryHitType::Enum type)
    {
        // Any-hit reports its one hit as the blocking one; no-block turns every other hit into a touch.
        if ((m_Flags & PxQueryFlag::eANY_HIT) && type != PxQueryHitType::eNONE)
            type = PxQueryHitType::eBLOCK;
        else if (m_Flags & PxQueryFlag::eNO_BLOCK)
            type = PxQueryHitType::eTOUCH;
        if (type == PxQueryHitType::eBLOCK) {
            if (!m_Callback.hasBlock || DistanceOf(hit) < DistanceOf(m_Callback.block))
                m_Callback.block = hit;
            m_Callback.hasBlock = true;
        } else if (type == PxQueryHitType::eTOUCH) {
            AddTouch(hit);
        }
        if ((m_Flags & PxQueryFlag::eANY_HIT) && type != PxQueryHitType::eNONE)
            m_Stopped = true;
    }
    bool Finish()
    {
        if (!m_Stopped && m_Pending > 0) {
            m_Callback.nbTouches = m_Pending;
            m_Callback.processTouches(m_Callback.touches, m_Pending);
        }
        m_Callback.nbTouches = m_Pending + m_Delivered;
        m_Callback.finalizeQuery();
        return m_Callback.hasAnyHits();
    }

private:
    void AddTouch(const HitType& hit)
    {
        if (!m_Callback.touches || m_Callback.maxNbTouches == 0)
            return;
        m_Callback.touches[m_Pending++] = hit;
        if (m_Pending < m_Callback.maxNbTouches)
            return;
        m_Callback.nbTouches = m_Pending;
        const bool goOn = m_Callback.processTouches(m_Callback.touches, m_Pending);
        m_Delivered += m_Pending;
        m_Pending = 0;
        if (!goOn)
            m_Stopped = true;
    }

    PxHitCallback<HitType>& m_Callback;
    PxU32 m_Flags;
    PxU32 m_Pending = 0;
    PxU32 m_Delivered = 0;
    bool m_Stopped = false;
};

// The shapes a query looks at, in order, with their pre-filter answer.
template <typename Visit>
void VisitQueryShapes(const std::vector<PxRigidActor*>& actors, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filter, Visit&& visit)
{
    for (PxRigidActor* actor : actors) {
        const bool dynamic = actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC;
        if (!(filterData.flags & (dynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC)))
            continue;
        const PxU32 count = actor->getNbShapes();
        for (PxU32 i = 0; i < count; ++i) {
            PxShape* shape = nullptr;
            actor->getShapes(&shape, 1, i);
            if (!shape || !(shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE))
                continue;
            PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
            if ((filterData.flags & PxQueryFlag::ePREFILTER) && filter) {
                PxU32 hitFlags = 0;
                type = filter->preFilter(filterData.data, shape, actor, hitFlags);
            }
            if (type == PxQueryHitType::eNONE)
                continue;
            if (!visit(*actor, *shape, type))
                return;
        }
    }
}

template <typename HitType>
PxQueryHitType::Enum PostFilter(const PxQueryFilterData& filterData, PxQueryFilterCallback* filter, const HitType& hit,
                                PxQueryHitType::Enum type)
{
    if ((filterData.flags & PxQueryFlag::ePOSTFILTER) && filter)
        return filter->postFilter(filterData.data, hit);
    return type;
}

btVector3 Lower(const btVector3& a, const btVector3& b)
{
    btVector3 r = a;
    r.setMin(b);
    return r;
}
btVector3 Upper(const btVector3& a, const btVector3& b)
{
    btVector3 r = a;
    r.setMax(b);
    return r;
}
} // namespace

const PxGeometry& PxGeometryHolder::any() const
{
    switch (m_Type) {
    case PxGeometryType::eSPHERE:
        return m_Sphere;
    case PxGeometryType::eCAPSULE:
        return m_Capsule;
    case PxGeometryType::eCONVEXMESH:
        return m_Convex;
    case PxGeometryType::eTRIANGLEMESH:
        return m_Triangles;
    case PxGeometryType::eHEIGHTFIELD:
        return m_HeightField;
    default:
        return m_Box;
    }
}

PxGeometryHolder PxShape::getGeometry() const
{
    switch (m_Type) {
    case PxGeometryType::eSPHERE:
        return PxGeometryHolder(PxSphereGeometry(m_Sizes.x));
    case PxGeometryType::eCAPSULE:
        return PxGeometryHolder(PxCapsuleGeometry(m_Sizes.x, m_Sizes.y));
    case PxGeometryType::eCONVEXMESH: {
        PxConvexMeshGeometry convex;
        getConvexMeshGeometry(convex);
        return PxGeometryHolder(convex);
    }
    case PxGeometryType::eTRIANGLEMESH: {
        PxTriangleMeshGeometry mesh;
        getTriangleMeshGeometry(mesh);
        return PxGeometryHolder(mesh);
    }
    case PxGeometryType::eHEIGHTFIELD: {
        PxHeightFieldGeometry field;
        getHeightFieldGeometry(field);
        return PxGeometryHolder(field);
    }
    default:
        return PxGeometryHolder(PxBoxGeometry(m_Sizes.x, m_Sizes.y, m_Sizes.z));
    }
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDirection, const PxGeometry& geometry,
                               const PxTransform& pose, PxReal maxDistance, PxU32, PxU32 maxHits, PxRaycastHit* hits)
{
    if (maxHits == 0 || !hits || !origin.isFinite() || !unitDirection.isFinite() || !pose.isValid() ||
        !(maxDistance >= 0) || !ValidGeometry(geometry))
        return 0;
    std::unique_ptr<btCollisionShape> shape = MakeGeometryShape(geometry);
    if (!shape)
        return 0;
    PxRaycastHit hit;
    if (!RaycastShape(*shape, PoseOf(pose), origin, unitDirection, Reach(maxDistance), &geometry, hit))
        return 0;
    hits[0] = hit;
    return 1;
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDirection, PxReal distance, PxRaycastCallback& hits,
                      PxU32, const PxQueryFilterData& filterData, PxQueryFilterCallback* filter) const
{
    HitGatherer<PxRaycastHit> gatherer(hits, filterData.flags);
    if (!m_Impl->HasWorld() || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0))
        return gatherer.Finish();
    const PxReal reach = Reach(distance);
    const btVector3 from = ToBullet(origin), to = from + ToBullet(unitDirection) * reach;
    CollectActors candidates;
    const btVector3 direction = (to - from).fuzzyZero() ? btVector3(1, 0, 0) : (to - from).normalized();
    candidates.m_rayDirectionInverse = btVector3(direction.x() == 0 ? BT_LARGE_FLOAT : 1 / direction.x(),
                                                 direction.y() == 0 ? BT_LARGE_FLOAT : 1 / direction.y(),
                                                 direction.z() == 0 ? BT_LARGE_FLOAT : 1 / direction.z());
    for (int i = 0; i < 3; ++i)
        candidates.m_signs[i] = candidates.m_rayDirectionInverse[i] < 0.0f;
    candidates.m_lambda_max = direction.dot(to - from);
    m_Impl->World().getBroadphase()->rayTest(from, to, candidates);
    VisitQueryShapes(
        candidates.actors, filterData, filter, [&](PxRigidActor& actor, PxShape& shape, PxQueryHitType::Enum type) {
            PxRaycastHit hit;
            const PxGeometryHolder geometry = shape.getGeometry();
            if (!RaycastShape(*static_cast<const btCollisionShape*>(shape.getBulletShape()),
                              ToBullet(shape.getWorldPose()), origin, unitDirection, reach, &geometry.any(), hit))
                return true;
            hit.actor = &actor;
            hit.shape = &shape;
            hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
            gatherer.Add(hit, PostFilter(filterData, filter, hit, type));
            return !gatherer.Stopped();
        });
    return gatherer.Finish();
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection, PxReal distance,
                    PxSweepCallback& hits, PxU32, const PxQueryFilterData& filterData, PxQueryFilterCallback* filter,
                    const void*, PxReal) const
{
    HitGatherer<PxSweepHit> gatherer(hits, filterData.flags);
    if (!m_Impl->HasWorld() || !pose.isValid() || !unitDirection.isFinite() || !(distance >= 0) ||
        !ValidGeometry(geometry))
        return gatherer.Finish();
    std::unique_ptr<btCollisionShape> cast = MakeGeometryShape(geometry);
    if (!cast || !cast->isConvex())
        return gatherer.Finish();
    const PxReal reach = Reach(distance);
    const btTransform start = PoseOf(pose);
    btTransform end = start;
    end.setOrigin(start.getOrigin() + ToBullet(unitDirection) * reach);
    btVector3 low0, high0, low1, high1;
    cast->getAabb(start, low0, high0);
    cast->getAabb(end, low1, high1);
    CollectActorsInBox candidates;
    btCollisionWorld& world = m_Impl->World();
    world.getBroadphase()->aabbTest(Lower(low0, low1), Upper(high0, high1), candidates);
    const auto& convex = static_cast<const btConvexShape&>(*cast);
    VisitQueryShapes(candidates.actors, filterData, filter,
                     [&](PxRigidActor& actor, PxShape& shape, PxQueryHitType::Enum type) {
                         PxSweepHit hit;
                         if (!SweepShape(convex, start, unitDirection, reach,
                                         *static_cast<const btCollisionShape*>(shape.getBulletShape()),
                                         ToBullet(shape.getWorldPose()), world, hit))
                             return true;
                         hit.actor = &actor;
                         hit.shape = &shape;
                         hit.flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;
                         gatherer.Add(hit, PostFilter(filterData, filter, hit, type));
                         return !gatherer.Stopped();
                     });
    return gatherer.Finish();
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filter) const
{
    HitGatherer<PxOverlapHit> gatherer(hits, filterData.flags);
    if (!m_Impl->HasWorld() || !pose.isValid() || !ValidGeometry(geometry))
        return gatherer.Finish();
    std::unique_ptr<btCollisionShape> shapeOfQuery = MakeGeometryShape(geometry);
    if (!shapeOfQuery)
        return gatherer.Finish();
    const btTransform at = PoseOf(pose);
    btVector3 low, high;
    shapeOfQuery->getAabb(at, low, high);
    CollectActorsInBox candidates;
    btCollisionWorld& world = m_Impl->World();
    world.getBroadphase()->aabbTest(low, high, candidates);
    VisitQueryShapes(candidates.actors, filterData, filter,
                     [&](PxRigidActor& actor, PxShape& shape, PxQueryHitType::Enum type) {
                         if (!Overlaps(*shapeOfQuery, at, *static_cast<const btCollisionShape*>(shape.getBulletShape()),
                                       ToBullet(shape.getWorldPose()), world))
                             return true;
                         PxOverlapHit hit;
                         hit.actor = &actor;
                         hit.shape = &shape;
                         gatherer.Add(hit, type == PxQueryHitType::eBLOCK ? PxQueryHitType::eBLOCK : type);
                         return !gatherer.Stopped();
                     });
    return gatherer.Finish();
}

namespace {
// The hits of one shape of a swept body, with the index of that shape.
struct BodyShapeSweep : PxSweepCallback
{
    std::vector<PxSweepHit> touches;
    PxSweepHit buffer[kTouchBatch];
    BodyShapeSweep() : PxSweepCallback(buffer, kTouchBatch) {}
    bool processTouches(const PxSweepHit* hits, PxU32 count) override
    {
        touches.insert(touches.end(), hits, hits + count);
        return true;
    }
};

template <typename Visit>
void SweepBodyShapes(PxRigidActor& body, PxScene& scene, const PxVec3& direction, PxReal distance,
                     const PxQueryFilterData& filterData, PxQueryFilterCallback* filter, Visit&& visit)
{
    for (PxU32 i = 0; i < body.getNbShapes(); ++i) {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        if (!shape || shape->getGeometryType() == PxGeometryType::eTRIANGLEMESH)
            continue;
        const PxGeometryHolder geometry = shape->getGeometry();
        BodyShapeSweep hits;
        scene.sweep(geometry.any(), shape->getWorldPose(), direction, distance, hits, PxHitFlag::eDEFAULT, filterData,
                    filter);
        visit(i, hits);
    }
}
} // namespace

bool PxRigidBodyExt::linearSweepSingle(PxRigidActor& body, PxScene& scene, const PxVec3& unitDirection, PxReal distance,
                                       PxU32, PxSweepHit& closestHit, PxU32& shapeIndex,
                                       const PxQueryFilterData& filterData, PxQueryFilterCallback* filter, const void*,
                                       PxReal)
{
    bool found = false;
    SweepBodyShapes(body, scene, unitDirection, distance, filterData, filter, [&](PxU32 index, BodyShapeSweep& hits) {
        if (hits.hasBlock && (!found || hits.block.distance < closestHit.distance)) {
            closestHit = hits.block;
            shapeIndex = index;
            found = true;
        }
    });
    return found;
}

PxI32 PxRigidBodyExt::linearSweepMultiple(PxRigidActor& body, PxScene& scene, const PxVec3& unitDirection,
                                          PxReal distance, PxU32, PxSweepHit* touchHits, PxU32* touchHitShapeIndices,
                                          PxU32 touchHitBufferSize, PxSweepHit& block, PxI32& blockingShapeIndex,
                                          bool& overflow, const PxQueryFilterData& filterData,
                                          PxQueryFilterCallback* filter, const void*, PxReal)
{
    PxU32 written = 0;
    overflow = false;
    blockingShapeIndex = -1;
    SweepBodyShapes(body, scene, unitDirection, distance, filterData, filter, [&](PxU32 index, BodyShapeSweep& hits) {
        if (hits.hasBlock && (blockingShapeIndex < 0 || hits.block.distance < block.distance)) {
            block = hits.block;
            blockingShapeIndex = PxI32(index);
        }
        for (const PxSweepHit& hit : hits.touches) {
            if (written == touchHitBufferSize) {
                overflow = true;
                return;
            }
            touchHits[written] = hit;
            if (touchHitShapeIndices)
                touchHitShapeIndices[written] = index;
            ++written;
        }
    });
    return PxI32(written);
}
