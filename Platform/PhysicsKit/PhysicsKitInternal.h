#pragma once

// Shared by the kit's sources, not part of the kit: the call log and refusals, the conversions to Bullet, and the
// Bullet side of actors and scenes.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class PxController;

namespace physicskit {
// Set in a broadphase pair's flags word when the filter suppressed or killed every shape pair.
constexpr int kSuppressedPairFlag = 1 << 16;

struct KitState
{
    std::vector<std::string> log;
    std::map<std::string, int> failures;
    std::vector<PxBase*> live;
    std::vector<PxMaterial*> materials;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
};

KitState& State();

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs the call; true when an injected failure answers it.
bool Enter(const char* method, const std::string& arguments = std::string());

// An operation that failed or was refused: the kit's own report, then the caller gives up.
void Refuse(PxErrorCode::Enum code, const char* method, const char* reason);

// Logs the call; false after reporting an injected failure.
bool EnterOrRefuse(const char* method, const std::string& arguments = std::string());

// The Bullet shape of a mesh geometry, and a shape's reference to its mesh (PhysicsKitMeshes.cpp).
btCollisionShape* MakeMeshShape(PxGeometryType::Enum type, PxBase* mesh, const PxMeshScale& scale);
void AcquireMesh(PxBase* mesh);
void DropMesh(PxBase* mesh);

// A height-field geometry's Bullet shape: the field's terrain under the geometry's scales with its first sample at
// the shape's origin; and the most upward normal among the field's triangles that touch a point of the shape's frame
// (false when none does) (PhysicsKitHeightField.cpp).
btCollisionShape* MakeHeightFieldShape(const PxHeightFieldGeometry& geometry);
bool HeightFieldUpmostNormal(const PxHeightFieldGeometry& geometry, const btVector3& localPoint, btVector3& normal);

inline bool IsFinite(float value)
{
    return std::isfinite(value);
}

inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PxVec3 FromBullet(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline btTransform ToBullet(const PxTransform& pose)
{
    return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), ToBullet(pose.p));
}
inline PxTransform FromBullet(const btTransform& pose)
{
    const btQuaternion q = pose.getRotation();
    return PxTransform(FromBullet(pose.getOrigin()), PxQuat(q.x(), q.y(), q.z(), q.w()));
}

struct JointImpl;
struct SceneImpl;
struct ClothWorld;

// The cloth side of scenes (PhysicsKitCloth.cpp): each cloth stepped after the rigid bodies, and the soft-body
// world freed with the scene.
void StepCloths(SceneImpl& scene, float dt);
void DestroyClothWorld(SceneImpl& scene);

// The joints' side of actors and scenes (PhysicsKitJoints.cpp). After an actor's body changed (its shapes, mass
// frame or kind, or it joined or left its world) its joints are built anew in the world that should hold them;
// before an actor is freed its joints let go of it (they tie the world in its place).
void SyncJointsOf(PxRigidActor& actor);
void DetachJointsOf(PxRigidActor& actor);
// Around a step of the scene: drives that follow the step time and cleared feedback before; after, the forces
// read back and joints past their break limits broken, reported to the event callback at the fetch.
void PrepareJointsForStep(SceneImpl& scene, float dt);
void CheckJointBreaks(SceneImpl& scene);
void ReportJointBreaks(SceneImpl& scene);
// A scene that goes forgets the breaks it has not reported.
void ForgetJointBreaks(SceneImpl& scene);
// The actor's scene-query shapes in order, until the visit answers false; false when it did.
template <typename Visit> bool VisitSceneQueryShapes(PxRigidActor& actor, Visit&& visit)
{
    const PxU32 count = actor.getNbShapes();
    for (PxU32 i = 0; i < count; ++i) {
        PxShape* shape = nullptr;
        actor.getShapes(&shape, 1, i);
        if (shape && (shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) && !visit(*shape))
            return false;
    }
    return true;
}

// The closest hit of a ray tested against one shape: its fraction, its normal in world space and, for meshes, the
// triangle Bullet names (through the caller's reading of the shape info; -1 without one).
struct ClosestRay : btCollisionWorld::RayResultCallback
{
    using TriangleReader = int (*)(const btCollisionWorld::LocalShapeInfo* info);
    explicit ClosestRay(TriangleReader reader = nullptr) : m_Reader(reader) {}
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
        triangle = m_Reader ? m_Reader(result.m_localShapeInfo) : -1;
        return result.m_hitFraction;
    }

private:
    TriangleReader m_Reader;
};

// Bullet keeps a body's centre of mass at its origin: the Bullet body sits at actor pose x mass frame, and the
// shapes sit at inverse mass frame x their local pose.
struct ActorImpl
{
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    bool dynamic = false;
    bool inWorld = false;
    PxReal mass = 1.0f;
    PxScene* scene = nullptr;
    btTransform massFrame = btTransform::getIdentity();
    PxVec3 inertia = PxVec3(1, 1, 1);
    PxU32 rigidBodyFlags = 0;
    PxU32 actorFlags = 0;
    PxReal linearDamping = 0.0f;
    PxReal angularDamping = 0.05f;
    PxReal sleepThreshold = 0.005f;
    PxU32 positionIterations = 4;
    PxU32 velocityIterations = 1;
    PxReal maxAngularVelocity = 7.0f;
    PxReal maxDepenetrationVelocity = 1e32f;
    // Whether the body slept at the last fetch: a change is reported through onSleep or onWake.
    bool reportedAsleep = false;
    bool hasTarget = false;
    PxTransform target;
    // Every shape simulates (no trigger or query-only shape): the narrow phase needs no sorting of its points.
    bool allShapesSimulate = true;
    // The first shape's material, which every contact of the actor combines: the contact callbacks read it here
    // rather than through the shape list.
    const PxMaterial* firstMaterial = nullptr;
    // The character controller whose kinematic body this is: controllers meet one another through their volumes.
    PxController* controller = nullptr;
    // The joints that name the actor.
    std::vector<JointImpl*> joints;

    bool Kinematic() const { return (rigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    btTransform ActorPose() const { return body->getWorldTransform() * massFrame.inverse(); }
    void SetActorPose(const btTransform& pose)
    {
        body->setWorldTransform(pose * massFrame);
        body->setInterpolationWorldTransform(pose * massFrame);
    }
    // Damping d slows a body by the factor 1 / (1 + d dt) a step, close to exp(-d t); Bullet keeps (1 - b)^t of
    // the speed, so b = 1 - exp(-d).
    void ApplyDamping() { body->setDamping(1.0f - std::exp(-linearDamping), 1.0f - std::exp(-angularDamping)); }
    // Mass and inertia as Bullet takes them: a kinematic body has none; a zero inertia component stays locked.
    void ApplyMassProps()
    {
        if (!dynamic)
            return;
        const bool kinematic = Kinematic();
        body->setMassProps(kinematic ? 0.0f : mass, kinematic ? btVector3(0, 0, 0) : ToBullet(inertia));
        body->updateInertiaTensor();
    }
};

class StepTask : public PxLightCpuTask
{
public:
    SceneImpl* scene = nullptr;
    float elapsed = 0;
    void run() override;
    const char* getName() const override { return "Simulate"; }
};

// New pairs meet the scene's filter shader once; the pair keeps its flags until it is lost or re-filtered.
class FilteringPairCache : public btHashedOverlappingPairCache
{
public:
    SceneImpl* scene = nullptr;
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
};

// Bullet's side of a scene. Its collision configuration fills large pools, so a scene makes it only when the first
// body joins: a game without physics components keeps an empty scene that costs next to nothing.
struct BulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    FilteringPairCache pairCache;
    btDbvtBroadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
};

// Two shapes as one key, the lower address first.
struct ShapePairKey
{
    const PxShape* low = nullptr;
    const PxShape* high = nullptr;
    ShapePairKey() = default;
    ShapePairKey(const PxShape* a, const PxShape* b) : low(a < b ? a : b), high(a < b ? b : a) {}
    bool operator==(const ShapePairKey& o) const { return low == o.low && high == o.high; }
    bool Names(const PxShape* shape) const { return low == shape || high == shape; }
};
struct ShapePairHash
{
    size_t operator()(const ShapePairKey& key) const
    {
        const size_t a = reinterpret_cast<uintptr_t>(key.low), b = reinterpret_cast<uintptr_t>(key.high);
        return a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2));
    }
};

// A shape pair that touched at the end of the last step, as first seen: for a trigger pair, shape 0 is the
// trigger. The flags are those the filter gave when the touch was found.
struct TouchState
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxShape* shapes[2] = {nullptr, nullptr};
    PxPairFlags flags = 0;
    bool trigger = false;
    // The step that last saw the touch, whether it began then, and its points of that step (the storage stays
    // with the pair from step to step).
    uint32_t stamp = 0;
    bool found = false;
    std::vector<PxContactPairPoint> points;
};

// What the next fetch reports: contact pairs with their points in one array, trigger pairs.
struct PendingContact
{
    PxContactPairHeader header;
    PxContactPair pair;
    size_t firstPoint = 0;
};
struct PendingEvents
{
    std::vector<PendingContact> contacts;
    std::vector<PxContactPairPoint> points;
    std::vector<PxTriggerPair> triggers;
    void Clear()
    {
        contacts.clear();
        points.clear();
        triggers.clear();
    }
};

struct SceneImpl
{
    SceneImpl() = default;
    SceneImpl(const SceneImpl&) = delete;
    SceneImpl& operator=(const SceneImpl&) = delete;
    ~SceneImpl() { delete bullet; }

    // The Bullet world, made with the scene's gravity and bounce threshold on first use.
    btDiscreteDynamicsWorld& World();
    bool HasWorld() const { return bullet != nullptr; }

    BulletWorld* bullet = nullptr;
    PxSimulationFilterShader shader = nullptr;
    std::vector<uint8_t> shaderData;
    PxTaskManager taskManager{nullptr};
    std::vector<PxRigidActor*> actors;
    PxVec3 gravity;
    PxReal bounceThreshold = 2.0f;
    PxU32 flags = 0;
    PxSimulationEventCallback* eventCallback = nullptr;
    StepTask stepTask;
    std::atomic<bool> stepping{false};
    bool simulated = false;

    // Touch reports: the shape pairs touching after the last reported step, trigger overlaps the narrow phase
    // found in this step, the events injected and found for the next fetch.
    std::unordered_map<ShapePairKey, TouchState, ShapePairHash> touching;
    std::vector<TouchState> stepTriggerTouches;
    std::vector<TouchState*> stepTouches;
    uint32_t stepStamp = 0;
    PendingEvents injected;
    PendingEvents pending;
    // Joints whose constraints are in the world, and those broken in the last step, reported at the fetch.
    std::vector<JointImpl*> joints;
    std::vector<JointImpl*> brokenJoints;
    // Cloth actors, and the soft-body world that the first of them made.
    std::vector<PxCloth*> cloths;
    ClothWorld* clothWorld = nullptr;

    // Filter result of two actors: every pair of their simulation shapes is asked; the pair is suppressed when
    // every shape pair is, else it takes the flags of the shape pairs kept.
    int FilterPair(const PxRigidActor& a, const PxRigidActor& b) const;
    // The filter's flags for one shape pair; -1 when it suppresses or kills the pair.
    int FilterShapes(const PxShape& a, const PxShape& b) const;
    // The flags the filter gave a touching pair.
    int PairFlagsOf(const TouchState& touch) const;
    // The pair's state, seen in this step; a new one is filtered and marked found.
    TouchState& See(PxShape* shape0, PxShape* shape1, PxRigidActor* actor0, PxRigidActor* actor1, bool trigger);
    // After the narrow phase of one broadphase pair: points with a shape that does not simulate are taken out
    // (no response), all of them without keepContacts (neither actor is moved by the solver); those with a trigger
    // become the step's trigger touches.
    void SortContacts(btBroadphasePair& pair, bool keepContacts);
    // A shape that leaves the scene: its touching pairs are reported lost, with the removed flags, at the next
    // fetch.
    void ForgetShape(PxShape& shape);
    // An actor that leaves the scene: its shapes' pairs as above, and every waiting report that names it carries
    // the removed-actor flag, so that nobody follows the actor once it is freed.
    void ForgetActor(PxRigidActor& actor);
    // Compares the step's touches with the last ones and calls the event callback (inside fetchResults).
    void ReportEvents();
    // Calls onSleep and onWake for the dynamic bodies whose sleep state changed since the last fetch.
    void ReportSleepChanges();
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    // Per contact, from the two actors' first materials; the higher combine mode of the two wins.
    static btScalar CombinedFriction(const btCollisionObject* body0, const btCollisionObject* body1);
    static btScalar CombinedRestitution(const btCollisionObject* body0, const btCollisionObject* body1);
};
} // namespace physicskit

// Refuses the call with an invalid-parameter report unless the condition holds.
#define PX_CHECK_FINITE(method, value)                                                                                 \
    if (!(value)) {                                                                                                    \
        physicskit::Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");                              \
        return;                                                                                                        \
    }
