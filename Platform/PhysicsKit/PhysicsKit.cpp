#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Utilities/CallLog.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <thread>

namespace {
constexpr size_t kMaxLogLines = size_t(1) << 16;

struct KitState
{
    std::vector<std::string> log;
    std::map<std::string, int> failures;
    std::vector<PxBase*> live;
    std::vector<PxMaterial*> materials;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
};

KitState& State()
{
    static KitState* s_State = new KitState(); // objects may outlive any scope
    return *s_State;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Logs the call; true when an injected failure answers it.
bool Enter(const char* method, const std::string& arguments = std::string())
{
    KitState& state = State();
    // Every step logs: a long run keeps only the newer half once the log is full.
    if (state.log.size() >= kMaxLogLines)
        state.log.erase(state.log.begin(), state.log.begin() + kMaxLogLines / 2);
    state.log.push_back(arguments.empty() ? std::string(method) : std::string(method) + " " + arguments);
    auto found = state.failures.find(method);
    if (found == state.failures.end())
        return false;
    if (found->second > 0 && --found->second == 0)
        state.failures.erase(found);
    return true;
}

// An operation that failed or was refused: the kit's own report, then the caller gives up.
void Refuse(PxErrorCode::Enum code, const char* method, const char* reason)
{
    ReportPhysicsKitError(code, Format("%s: %s", method, reason).c_str(), __FILE__, __LINE__);
}

bool EnterOrRefuse(const char* method, const std::string& arguments = std::string())
{
    if (!Enter(method, arguments))
        return true;
    Refuse(PxErrorCode::eINTERNAL_ERROR, method, "failed");
    return false;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Bullet allocates through the foundation's allocator callback while a foundation exists.
void* BulletAllocate(size_t size)
{
    return State().foundation->getAllocatorCallback().allocate(size, "Bullet", __FILE__, __LINE__);
}
void BulletFree(void* block)
{
    State().foundation->getAllocatorCallback().deallocate(block);
}

btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
PxVec3 FromBullet(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
btTransform ToBullet(const PxTransform& pose)
{
    return btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), ToBullet(pose.p));
}
PxTransform FromBullet(const btTransform& pose)
{
    const btQuaternion q = pose.getRotation();
    return PxTransform(FromBullet(pose.getOrigin()), PxQuat(q.x(), q.y(), q.z(), q.w()));
}

bool IsIdentity(const btTransform& pose)
{
    const btQuaternion q = pose.getRotation();
    return pose.getOrigin().fuzzyZero() && std::fabs(std::fabs(q.w()) - 1.0f) < 1e-6f;
}

// Box shapes keep their margin inside their extents: a margin larger than the box would turn it inside out.
btCollisionShape* MakeBulletShape(PxGeometryType::Enum type, const PxVec3& sizes)
{
    switch (type) {
    case PxGeometryType::eSPHERE:
        return new btSphereShape(sizes.x);
    case PxGeometryType::eCAPSULE:
        return new btCapsuleShapeX(sizes.x, 2.0f * sizes.y);
    default: {
        auto* box = new btBoxShape(ToBullet(sizes));
        box->setMargin(std::min({0.04f, sizes.x, sizes.y, sizes.z}));
        return box;
    }
    }
}

bool ValidSizes(PxGeometryType::Enum type, const PxVec3& sizes)
{
    if (!sizes.isFinite())
        return false;
    switch (type) {
    case PxGeometryType::eSPHERE:
        return sizes.x > 0;
    case PxGeometryType::eCAPSULE:
        return sizes.x > 0 && sizes.y >= 0;
    default:
        return sizes.x > 0 && sizes.y > 0 && sizes.z > 0;
    }
}

const char* GeometryName(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eSPHERE ? "sphere" : type == PxGeometryType::eCAPSULE ? "capsule" : "box";
}

float Combine(PxCombineMode::Enum mode, float a, float b)
{
    switch (mode) {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

constexpr int kSuppressedPair = 1 << 16;
} // namespace

bool PxVec3::isFinite() const
{
    return IsFinite(x) && IsFinite(y) && IsFinite(z);
}

bool PxQuat::isFinite() const
{
    return IsFinite(x) && IsFinite(y) && IsFinite(z) && IsFinite(w);
}

bool PxTransform::isValid() const
{
    if (!p.isFinite() || !q.isFinite())
        return false;
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 1e-3f;
}

void PxTaskManager::submitReadyTask(PxBaseTask& task)
{
    m_Dispatcher->submitTask(task);
}

void PxLightCpuTask::setContinuation(PxTaskManager& manager, PxBaseTask* continuation)
{
    m_TaskManager = &manager;
    m_Continuation = continuation;
    m_RefCount.store(1);
    if (continuation)
        continuation->addReference();
}

void PxLightCpuTask::removeReference()
{
    if (m_RefCount.fetch_sub(1) == 1 && m_TaskManager)
        m_TaskManager->submitReadyTask(*this);
}

void PxLightCpuTask::release()
{
    PxBaseTask* continuation = m_Continuation;
    m_Continuation = nullptr;
    if (continuation)
        continuation->removeReference();
}

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                              PxFilterObjectAttributes attributes1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = trigger ? PxPairFlag::eTRIGGER_DEFAULT : PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

// ---- objects ----

PxBase::PxBase()
{
    State().live.push_back(this);
}

PxBase::~PxBase()
{
    std::vector<PxBase*>& live = State().live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void PxBase::release()
{
    Enter((std::string(getConcreteTypeName()) + "::release").c_str());
    delete this;
}

PxMaterial::PxMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution)
{
    State().materials.push_back(this);
}

void PxMaterial::release()
{
    std::vector<PxMaterial*>& materials = State().materials;
    materials.erase(std::remove(materials.begin(), materials.end(), this), materials.end());
    PxBase::release();
}

#define PX_CHECK_FINITE(method, value)                                                                                \
    if (!(value)) {                                                                                                    \
        Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");                             \
        return;                                                                                                        \
    }

void PxMaterial::setStaticFriction(PxReal value)
{
    Enter("PxMaterial::setStaticFriction", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setStaticFriction", IsFinite(value) && value >= 0);
    m_StaticFriction = value;
}

void PxMaterial::setDynamicFriction(PxReal value)
{
    Enter("PxMaterial::setDynamicFriction", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setDynamicFriction", IsFinite(value) && value >= 0);
    m_DynamicFriction = value;
}

void PxMaterial::setRestitution(PxReal value)
{
    Enter("PxMaterial::setRestitution", Format("%g", value));
    PX_CHECK_FINITE("PxMaterial::setRestitution", IsFinite(value) && value >= 0 && value <= 1);
    m_Restitution = value;
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    Enter("PxMaterial::setFrictionCombineMode", Format("%d", static_cast<int>(mode)));
    PX_CHECK_FINITE("PxMaterial::setFrictionCombineMode", mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX);
    m_FrictionCombine = mode;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    Enter("PxMaterial::setRestitutionCombineMode", Format("%d", static_cast<int>(mode)));
    PX_CHECK_FINITE("PxMaterial::setRestitutionCombineMode",
                    mode >= PxCombineMode::eAVERAGE && mode <= PxCombineMode::eMAX);
    m_RestitutionCombine = mode;
}

namespace physicskit {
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
    bool hasTarget = false;
    PxTransform target;

    bool Kinematic() const { return (rigidBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    btTransform ActorPose() const { return body->getWorldTransform() * massFrame.inverse(); }
    void SetActorPose(const btTransform& pose)
    {
        body->setWorldTransform(pose * massFrame);
        body->setInterpolationWorldTransform(pose * massFrame);
    }
    // Damping d slows a body by the factor 1 / (1 + d dt) a step, close to exp(-d t); Bullet keeps (1 - b)^t of
    // the speed, so b = 1 - exp(-d).
    void ApplyDamping()
    {
        body->setDamping(1.0f - std::exp(-linearDamping), 1.0f - std::exp(-angularDamping));
    }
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

struct SceneImpl
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    FilteringPairCache pairCache;
    btDbvtBroadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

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

    // Filter result of two actors: every pair of their simulation shapes is asked; the pair is suppressed when
    // every shape pair is, else it takes the flags of the shape pairs kept.
    int FilterPair(const PxRigidActor& a, const PxRigidActor& b) const;
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    // Per contact, from the two actors' first materials; the higher combine mode of the two wins.
    static btScalar CombinedFriction(const btCollisionObject* body0, const btCollisionObject* body1);
    static btScalar CombinedRestitution(const btCollisionObject* body0, const btCollisionObject* body1);
};

namespace {
const PxMaterial* FirstMaterial(const btCollisionObject* object)
{
    const auto* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
    PxShape* shape = nullptr;
    return actor && actor->getShapes(&shape, 1) == 1 ? shape->getMaterial() : nullptr;
}
} // namespace

btScalar SceneImpl::CombinedFriction(const btCollisionObject* body0, const btCollisionObject* body1)
{
    const PxMaterial* a = FirstMaterial(body0);
    const PxMaterial* b = FirstMaterial(body1);
    if (!a || !b)
        return body0->getFriction() * body1->getFriction();
    const auto mode = std::max(a->getFrictionCombineMode(), b->getFrictionCombineMode());
    return Combine(mode, a->getDynamicFriction(), b->getDynamicFriction());
}

btScalar SceneImpl::CombinedRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
{
    const PxMaterial* a = FirstMaterial(body0);
    const PxMaterial* b = FirstMaterial(body1);
    if (!a || !b)
        return body0->getRestitution() * body1->getRestitution();
    const auto mode = std::max(a->getRestitutionCombineMode(), b->getRestitutionCombineMode());
    return Combine(mode, a->getRestitution(), b->getRestitution());
}

void StepTask::run()
{
    // Kinematic bodies reach their targets in this step.
    for (PxRigidActor* actor : scene->actors) {
        ActorImpl& impl = *actor->impl();
        if (!impl.hasTarget)
            continue;
        impl.hasTarget = false;
        const btTransform from = impl.body->getWorldTransform();
        const btTransform to = ToBullet(impl.target) * impl.massFrame;
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, elapsed, linear, angular);
        impl.body->setLinearVelocity(linear);
        impl.body->setAngularVelocity(angular);
        impl.body->setWorldTransform(to);
        impl.body->setInterpolationWorldTransform(to);
    }
    scene->world.stepSimulation(elapsed, 0, elapsed);
    scene->stepping.store(false);
}

btBroadphasePair* FilteringPairCache::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
{
    if (btBroadphasePair* existing = findPair(proxy0, proxy1))
        return existing;
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    if (!pair)
        return nullptr;
    auto* object0 = static_cast<btCollisionObject*>(proxy0->m_clientObject);
    auto* object1 = static_cast<btCollisionObject*>(proxy1->m_clientObject);
    auto* actor0 = static_cast<PxRigidActor*>(object0->getUserPointer());
    auto* actor1 = static_cast<PxRigidActor*>(object1->getUserPointer());
    const int flags = actor0 && actor1 ? scene->FilterPair(*actor0, *actor1) : kSuppressedPair;
    pair->m_internalInfo1 = nullptr;
    pair->m_internalTmpValue = flags;
    if ((flags & kSuppressedPair) == 0 && (flags & PxPairFlag::eDETECT_CCD_CONTACT) &&
        (scene->flags & PxSceneFlag::eENABLE_CCD)) {
        // Swept detection: the dynamic sides sweep a sphere inside their bounds.
        for (btCollisionObject* object : {object0, object1}) {
            if (object->isStaticObject())
                continue;
            btVector3 centre;
            btScalar radius;
            object->getCollisionShape()->getBoundingSphere(centre, radius);
            object->setCcdMotionThreshold(radius * 0.5f);
            object->setCcdSweptSphereRadius(radius * 0.5f);
        }
    }
    return pair;
}

int SceneImpl::FilterPair(const PxRigidActor& a, const PxRigidActor& b) const
{
    PxShape* shapesA[8];
    PxShape* shapesB[8];
    int result = kSuppressedPair;
    for (PxU32 startA = 0; startA < a.getNbShapes(); startA += 8) {
        const PxU32 countA = a.getShapes(shapesA, 8, startA);
        for (PxU32 startB = 0; startB < b.getNbShapes(); startB += 8) {
            const PxU32 countB = b.getShapes(shapesB, 8, startB);
            for (PxU32 i = 0; i < countA; ++i) {
                for (PxU32 j = 0; j < countB; ++j) {
                    const PxShape& shapeA = *shapesA[i];
                    const PxShape& shapeB = *shapesB[j];
                    const auto attributes = [](const PxShape& shape, const PxRigidActor& actor) {
                        PxFilterObjectAttributes value = actor.impl()->dynamic ? PxFilterObjectType::eRIGID_DYNAMIC
                                                                               : PxFilterObjectType::eRIGID_STATIC;
                        if (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE)
                            value |= PxFilterObjectFlag::eTRIGGER;
                        return value;
                    };
                    const bool simulated = (shapeA.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE |
                                                                  PxShapeFlag::eTRIGGER_SHAPE)) &&
                                           (shapeB.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE |
                                                                 PxShapeFlag::eTRIGGER_SHAPE));
                    if (!simulated)
                        continue;
                    PxPairFlags pairFlags = 0;
                    const PxFilterFlags filter =
                        shader(attributes(shapeA, a), shapeA.getSimulationFilterData(), attributes(shapeB, b),
                               shapeB.getSimulationFilterData(), pairFlags, shaderData.empty() ? nullptr : shaderData.data(),
                               static_cast<PxU32>(shaderData.size()));
                    if (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS))
                        continue;
                    result = (result & ~kSuppressedPair) | pairFlags;
                }
            }
        }
    }
    return result;
}

void SceneImpl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const int flags = pair.m_internalTmpValue;
    // Suppressed pairs and pairs without contact resolution (triggers) make no contacts.
    if ((flags & kSuppressedPair) || !(flags & PxPairFlag::eRESOLVE_CONTACTS))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
} // namespace physicskit

using physicskit::ActorImpl;
using physicskit::SceneImpl;

// ---- shapes and actors ----

PxShape::PxShape(PxRigidActor* actor, PxMaterial* material) : m_Actor(actor), m_Material(material)
{
}

void PxShape::release()
{
    // Owned by the actor: logged, freed with it.
    Enter("PxShape::release");
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    Enter("PxShape::setSimulationFilterData",
          Format("%#x %#lx %#x %#x", data.word0, static_cast<unsigned long>(data.word1), data.word2, data.word3));
    m_SimulationFilter = data;
}

void PxShape::setQueryFilterData(const PxFilterData& data)
{
    Enter("PxShape::setQueryFilterData",
          Format("%#x %#lx %#x %#x", data.word0, static_cast<unsigned long>(data.word1), data.word2, data.word3));
    m_QueryFilter = data;
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    Enter("PxShape::setFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag));
}

void PxShape::setFlags(PxU32 flags)
{
    Enter("PxShape::setFlags", Format("%u", flags));
    m_Flags = flags;
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    Enter("PxShape::setMaterials", Format("%u", count));
    if (!materials || count == 0 || !materials[0])
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials", "no material");
    m_Material = materials[0];
}

bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eBOX)
        return false;
    geometry.halfExtents = m_Sizes;
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eSPHERE)
        return false;
    geometry.radius = m_Sizes.x;
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Type != PxGeometryType::eCAPSULE)
        return false;
    geometry.radius = m_Sizes.x;
    geometry.halfHeight = m_Sizes.y;
    return true;
}

void PxShape::ReplaceGeometry(PxGeometryType::Enum type, const PxVec3& sizes, void* geometry)
{
    Enter("PxShape::setGeometry", Format("%s %g %g %g", GeometryName(type), sizes.x, sizes.y, sizes.z));
    if (type != m_Type)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry", "the geometry type cannot change");
    if (!ValidSizes(type, sizes))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry", "invalid geometry");
    btCollisionShape* old = static_cast<btCollisionShape*>(m_Geometry);
    m_Geometry = MakeBulletShape(type, sizes);
    m_Sizes = sizes;
    (void)geometry;
    m_Actor->RebuildCollisionShape();
    delete old;
}

void PxShape::setGeometry(const PxBoxGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eBOX, geometry.halfExtents, nullptr);
}

void PxShape::setGeometry(const PxSphereGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eSPHERE, PxVec3(geometry.radius, 0, 0), nullptr);
}

void PxShape::setGeometry(const PxCapsuleGeometry& geometry)
{
    ReplaceGeometry(PxGeometryType::eCAPSULE, PxVec3(geometry.radius, geometry.halfHeight, 0), nullptr);
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    Enter("PxShape::setLocalPose", Format("%g %g %g %g %g %g %g", pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y,
                                          pose.q.z, pose.q.w));
    PX_CHECK_FINITE("PxShape::setLocalPose", pose.isValid());
    m_LocalPose = pose;
    m_Actor->RebuildCollisionShape();
}

void PxShape::setContactOffset(PxReal offset)
{
    Enter("PxShape::setContactOffset", Format("%g", offset));
    PX_CHECK_FINITE("PxShape::setContactOffset", IsFinite(offset) && offset > m_RestOffset);
    m_ContactOffset = offset;
}

void PxShape::setRestOffset(PxReal offset)
{
    Enter("PxShape::setRestOffset", Format("%g", offset));
    PX_CHECK_FINITE("PxShape::setRestOffset", IsFinite(offset) && offset < m_ContactOffset);
    m_RestOffset = offset;
}

PxReal PxShape::computeVolume() const
{
    constexpr float kPi = 3.14159265f;
    const PxVec3& s = m_Sizes;
    switch (m_Type) {
    case PxGeometryType::eSPHERE:
        return 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    case PxGeometryType::eCAPSULE:
        return kPi * s.x * s.x * (2.0f * s.y) + 4.0f / 3.0f * kPi * s.x * s.x * s.x;
    default:
        return 8.0f * s.x * s.y * s.z;
    }
}

void PxShape::getWorldBounds(PxVec3& minimum, PxVec3& maximum, PxReal inflation) const
{
    btVector3 low, high;
    const btTransform pose = ToBullet(m_Actor->getGlobalPose()) * ToBullet(m_LocalPose);
    static_cast<const btCollisionShape*>(m_Geometry)->getAabb(pose, low, high);
    const btVector3 centre = (low + high) * 0.5f;
    const btVector3 half = (high - low) * 0.5f * inflation;
    minimum = FromBullet(centre - half);
    maximum = FromBullet(centre + half);
}

PxVec3 PxShape::computeUnitInertia() const
{
    btVector3 inertia(0, 0, 0);
    static_cast<const btCollisionShape*>(m_Geometry)->calculateLocalInertia(1.0f, inertia);
    return FromBullet(inertia);
}

PxRigidActor::PxRigidActor(const PxTransform& pose, bool dynamic) : m_Impl(new ActorImpl())
{
    m_Impl->dynamic = dynamic;
    const float mass = dynamic ? m_Impl->mass : 0.0f;
    m_Impl->body = new btRigidBody(mass, nullptr, nullptr, dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    m_Impl->body->setWorldTransform(ToBullet(pose));
    m_Impl->body->setUserPointer(this);
    m_Impl->body->setFriction(1.0f);
    if (dynamic) {
        m_Impl->ApplyDamping();
        const float speed = std::sqrt(2.0f * m_Impl->sleepThreshold);
        m_Impl->body->setSleepingThresholds(speed, speed);
    }
}

PxRigidActor::~PxRigidActor()
{
    // The body's shape is the one shape's geometry or the compound over all of them.
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->world.removeRigidBody(m_Impl->body);
    delete m_Impl->body;
    delete m_Impl->compound;
    for (PxShape* shape : m_Shapes) {
        delete static_cast<btCollisionShape*>(shape->m_Geometry);
        delete shape;
    }
    delete m_Impl;
}

void PxRigidActor::release()
{
    if (m_Impl->scene)
        m_Impl->scene->removeActor(*this);
    PxBase::release();
}

PxScene* PxRigidActor::getScene() const
{
    return m_Impl->scene;
}

PxShape* PxRigidActor::createShape(const PxBoxGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eBOX, geometry.halfExtents, nullptr, material, flags);
}

PxShape* PxRigidActor::createShape(const PxSphereGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eSPHERE, PxVec3(geometry.radius, 0, 0), nullptr, material, flags);
}

PxShape* PxRigidActor::createShape(const PxCapsuleGeometry& geometry, PxMaterial& material, PxU32 flags)
{
    return AttachShape(PxGeometryType::eCAPSULE, PxVec3(geometry.radius, geometry.halfHeight, 0), nullptr, material,
                       flags);
}

PxShape* PxRigidActor::AttachShape(PxGeometryType::Enum type, const PxVec3& sizes, void*, PxMaterial& material,
                                   PxU32 flags)
{
    const char* name = GeometryName(type);
    const std::string arguments = type == PxGeometryType::eBOX       ? Format("box %g %g %g", sizes.x, sizes.y, sizes.z)
                                  : type == PxGeometryType::eSPHERE ? Format("sphere %g", sizes.x)
                                                                    : Format("capsule %g %g", sizes.x, sizes.y);
    if (Enter("PxRigidActor::createShape", arguments))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxRigidActor::createShape", "failed"), nullptr;
    if (!ValidSizes(type, sizes))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape",
                      (std::string("invalid ") + name + " geometry").c_str()),
               nullptr;
    auto* shape = new PxShape(this, &material);
    shape->m_Type = type;
    shape->m_Sizes = sizes;
    shape->m_Flags = flags;
    shape->m_Geometry = MakeBulletShape(type, sizes);
    m_Shapes.push_back(shape);
    RebuildCollisionShape();
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool)
{
    Enter("PxRigidActor::detachShape");
    auto found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (found == m_Shapes.end())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape", "shape not on this actor");
    m_Shapes.erase(found);
    RebuildCollisionShape();
    delete static_cast<btCollisionShape*>(shape.m_Geometry);
    delete &shape;
}

void PxRigidActor::RebuildCollisionShape()
{
    ActorImpl& impl = *m_Impl;
    btRigidBody* body = impl.body;
    SceneImpl* scene = impl.scene ? impl.scene->impl() : nullptr;
    if (impl.inWorld)
        scene->world.removeRigidBody(body);
    impl.inWorld = false;
    btCompoundShape* old = impl.compound;
    impl.compound = nullptr;
    const btTransform toMassFrame = impl.massFrame.inverse();
    // One shape at the mass frame is the body's own; anything else goes into a compound.
    if (m_Shapes.size() == 1 && IsIdentity(toMassFrame * ToBullet(m_Shapes[0]->m_LocalPose))) {
        body->setCollisionShape(static_cast<btCollisionShape*>(m_Shapes[0]->m_Geometry));
    } else if (!m_Shapes.empty()) {
        impl.compound = new btCompoundShape(false, static_cast<int>(m_Shapes.size()));
        for (PxShape* shape : m_Shapes)
            impl.compound->addChildShape(toMassFrame * ToBullet(shape->m_LocalPose),
                                         static_cast<btCollisionShape*>(shape->m_Geometry));
        body->setCollisionShape(impl.compound);
    } else {
        body->setCollisionShape(nullptr);
    }
    delete old;
    if (!m_Shapes.empty()) {
        body->setFriction(m_Shapes[0]->m_Material->getDynamicFriction());
        body->setRestitution(m_Shapes[0]->m_Material->getRestitution());
    }
    impl.ApplyMassProps();
    // Bullet cannot hold a body without a shape: it joins the world with its first shape.
    if (scene && !m_Shapes.empty()) {
        scene->world.addRigidBody(body);
        impl.inWorld = true;
    }
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < m_Shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Shapes[i];
    return written;
}

PxTransform PxRigidActor::getGlobalPose() const
{
    return FromBullet(m_Impl->ActorPose());
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    Enter("PxRigidActor::setGlobalPose", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z));
    PX_CHECK_FINITE("PxRigidActor::setGlobalPose", pose.isValid());
    m_Impl->SetActorPose(ToBullet(pose));
    if (m_Impl->inWorld)
        m_Impl->scene->impl()->world.updateSingleAabb(m_Impl->body);
    if (m_Impl->dynamic && autowake && !m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    Enter("PxActor::setActorFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    m_Impl->actorFlags = value ? (m_Impl->actorFlags | flag) : (m_Impl->actorFlags & ~PxU32(flag));
    if (flag != PxActorFlag::eDISABLE_GRAVITY || !m_Impl->dynamic)
        return;
    btRigidBody* body = m_Impl->body;
    const int bulletFlags = body->getFlags();
    body->setFlags(value ? (bulletFlags | BT_DISABLE_WORLD_GRAVITY) : (bulletFlags & ~BT_DISABLE_WORLD_GRAVITY));
    const PxVec3 gravity = m_Impl->scene ? m_Impl->scene->getGravity() : PxVec3();
    body->setGravity(value ? btVector3(0, 0, 0) : ToBullet(gravity));
}

PxU32 PxRigidActor::getActorFlags() const
{
    return m_Impl->actorFlags;
}

void PxRigidDynamic::setMass(PxReal mass)
{
    Enter("PxRigidDynamic::setMass", Format("%g", mass));
    PX_CHECK_FINITE("PxRigidDynamic::setMass", IsFinite(mass) && mass >= 0);
    m_Impl->mass = mass;
    m_Impl->ApplyMassProps();
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    Enter("PxRigidDynamic::setMassSpaceInertiaTensor", Format("%g %g %g", inertia.x, inertia.y, inertia.z));
    PX_CHECK_FINITE("PxRigidDynamic::setMassSpaceInertiaTensor",
                    inertia.isFinite() && inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0);
    m_Impl->inertia = inertia;
    m_Impl->ApplyMassProps();
}

PxVec3 PxRigidDynamic::getMassSpaceInertiaTensor() const
{
    return m_Impl->inertia;
}

void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    Enter("PxRigidDynamic::setCMassLocalPose", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z));
    PX_CHECK_FINITE("PxRigidDynamic::setCMassLocalPose", pose.isValid());
    const btTransform actorPose = m_Impl->ActorPose();
    m_Impl->massFrame = ToBullet(pose);
    m_Impl->SetActorPose(actorPose);
    RebuildCollisionShape();
}

PxTransform PxRigidDynamic::getCMassLocalPose() const
{
    return FromBullet(m_Impl->massFrame);
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    Enter("PxRigidBody::setRigidBodyFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    ActorImpl& impl = *m_Impl;
    const bool wasKinematic = impl.Kinematic();
    impl.rigidBodyFlags = value ? (impl.rigidBodyFlags | flag) : (impl.rigidBodyFlags & ~PxU32(flag));
    if (flag != PxRigidBodyFlag::eKINEMATIC || wasKinematic == value)
        return;
    btRigidBody* body = impl.body;
    impl.hasTarget = false;
    if (value) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->forceActivationState(ACTIVE_TAG);
    }
    // Bullet files static and moving bodies apart: the body joins the world again as what it now is.
    RebuildCollisionShape();
}

PxU32 PxRigidDynamic::getRigidBodyFlags() const
{
    return m_Impl->rigidBodyFlags;
}

namespace {
// Logs the setter; a finite value of 0 or more is stored, anything else refused.
bool TakeNonNegative(const char* method, PxReal value, PxReal& field)
{
    Enter(method, Format("%g", value));
    if (!IsFinite(value) || value < 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter"), false;
    field = value;
    return true;
}
} // namespace

void PxRigidDynamic::setLinearDamping(PxReal damping)
{
    if (TakeNonNegative("PxRigidDynamic::setLinearDamping", damping, m_Impl->linearDamping))
        m_Impl->ApplyDamping();
}

PxReal PxRigidDynamic::getLinearDamping() const
{
    return m_Impl->linearDamping;
}

void PxRigidDynamic::setAngularDamping(PxReal damping)
{
    if (TakeNonNegative("PxRigidDynamic::setAngularDamping", damping, m_Impl->angularDamping))
        m_Impl->ApplyDamping();
}

PxReal PxRigidDynamic::getAngularDamping() const
{
    return m_Impl->angularDamping;
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold)
{
    if (!TakeNonNegative("PxRigidDynamic::setSleepThreshold", threshold, m_Impl->sleepThreshold))
        return;
    // The threshold is kinetic energy per unit mass; Bullet compares speeds.
    const float speed = std::sqrt(2.0f * threshold);
    m_Impl->body->setSleepingThresholds(speed, speed);
}

PxReal PxRigidDynamic::getSleepThreshold() const
{
    return m_Impl->sleepThreshold;
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    Enter("PxRigidDynamic::setSolverIterationCounts", Format("%u %u", positionIterations, velocityIterations));
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSolverIterationCounts", "out of range");
    m_Impl->positionIterations = positionIterations;
    m_Impl->velocityIterations = velocityIterations;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_Impl->positionIterations;
    velocityIterations = m_Impl->velocityIterations;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    Enter("PxRigidDynamic::setKinematicTarget", Format("%g %g %g", target.p.x, target.p.y, target.p.z));
    PX_CHECK_FINITE("PxRigidDynamic::setKinematicTarget", target.isValid());
    if (!m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget",
                      "the body must be kinematic and in a scene");
    m_Impl->hasTarget = true;
    m_Impl->target = target;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_Impl->hasTarget)
        return false;
    target = m_Impl->target;
    return true;
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    Enter("PxRigidBody::addForce", Format("%g %g %g %d", force.x, force.y, force.z, static_cast<int>(mode)));
    PX_CHECK_FINITE("PxRigidBody::addForce", force.isFinite());
    if (m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addForce", "not a simulated body in a scene");
    btRigidBody* body = m_Impl->body;
    const btVector3 f = ToBullet(force);
    switch (mode) {
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + f);
        break;
    case PxForceMode::eACCELERATION:
        body->applyCentralForce(f * m_Impl->mass);
        break;
    default:
        body->applyCentralForce(f);
        break;
    }
    if (autowake)
        body->activate(true);
}

void PxRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    Enter("PxRigidBody::addTorque", Format("%g %g %g %d", torque.x, torque.y, torque.z, static_cast<int>(mode)));
    PX_CHECK_FINITE("PxRigidBody::addTorque", torque.isFinite());
    if (m_Impl->Kinematic() || !m_Impl->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addTorque", "not a simulated body in a scene");
    btRigidBody* body = m_Impl->body;
    const btVector3 t = ToBullet(torque);
    // World inertia of the mass frame: R diag(I) R^T.
    const btMatrix3x3 rotation = body->getWorldTransform().getBasis();
    const btMatrix3x3 inertia = rotation.scaled(ToBullet(m_Impl->inertia)) * rotation.transpose();
    switch (mode) {
    case PxForceMode::eIMPULSE:
        body->applyTorqueImpulse(t);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setAngularVelocity(body->getAngularVelocity() + t);
        break;
    case PxForceMode::eACCELERATION:
        body->applyTorque(inertia * t);
        break;
    default:
        body->applyTorque(t);
        break;
    }
    if (autowake)
        body->activate(true);
}

PxReal PxRigidDynamic::getMass() const
{
    return m_Impl->mass;
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBullet(m_Impl->body->getLinearVelocity());
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    Enter("PxRigidDynamic::setLinearVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setLinearVelocity", velocity.isFinite());
    m_Impl->body->setLinearVelocity(ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBullet(m_Impl->body->getAngularVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    Enter("PxRigidDynamic::setAngularVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setAngularVelocity", velocity.isFinite());
    m_Impl->body->setAngularVelocity(ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

bool PxRigidDynamic::isSleeping() const
{
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    Enter("PxRigidDynamic::wakeUp");
    if (!m_Impl->Kinematic())
        m_Impl->body->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    Enter("PxRigidDynamic::putToSleep");
    if (m_Impl->Kinematic())
        return;
    m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
    m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
}

namespace {
// Inertia of the shapes about the centre of mass, as Bullet's shapes give it per unit mass.
bool ComputeMassFrame(const std::vector<PxShape*>& shapes, PxReal mass, const PxVec3* centre, bool includeNonSim,
                      btTransform& frame, btVector3& inertia)
{
    std::vector<const PxShape*> used;
    float volume = 0.0f;
    for (const PxShape* shape : shapes) {
        const bool simulated = (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
        if (!simulated && !(includeNonSim && !(shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)))
            continue;
        used.push_back(shape);
        volume += shape->computeVolume();
    }
    if (used.empty() || !(volume > 0.0f))
        return false;
    btVector3 com(0, 0, 0);
    for (const PxShape* shape : used)
        com += ToBullet(shape->getLocalPose().p) * (shape->computeVolume() / volume);
    if (centre)
        com = ToBullet(*centre);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const PxShape* shape : used) {
        const float m = mass * shape->computeVolume() / volume;
        const btMatrix3x3 r(ToBullet(shape->getLocalPose()).getRotation());
        tensor += r.scaled(ToBullet(shape->computeUnitInertia()) * m) * r.transpose();
        // Parallel axes: m (|d|^2 E - d d^T).
        const btVector3 d = ToBullet(shape->getLocalPose().p) - com;
        const float dd = d.length2();
        tensor += btMatrix3x3(m * (dd - d.x() * d.x()), -m * d.x() * d.y(), -m * d.x() * d.z(), -m * d.y() * d.x(),
                              m * (dd - d.y() * d.y()), -m * d.y() * d.z(), -m * d.z() * d.x(), -m * d.z() * d.y(),
                              m * (dd - d.z() * d.z()));
    }
    btMatrix3x3 axes;
    tensor.diagonalize(axes, 1e-7f, 32);
    inertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
    btQuaternion rotation;
    axes.getRotation(rotation);
    frame = btTransform(rotation.normalized(), com);
    return true;
}

bool UpdateMass(PxRigidDynamic& body, PxReal mass, const PxVec3* centre, bool includeNonSim)
{
    std::vector<PxShape*> shapes(body.getNbShapes());
    body.getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    btTransform frame;
    btVector3 inertia;
    body.setMass(mass);
    if (!ComputeMassFrame(shapes, mass, centre, includeNonSim, frame, inertia))
        return false;
    body.setCMassLocalPose(FromBullet(frame));
    body.setMassSpaceInertiaTensor(FromBullet(inertia));
    return true;
}
} // namespace

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    Enter("PxRigidBodyExt::setMassAndUpdateInertia", Format("%g", mass));
    if (!IsFinite(mass) || mass <= 0 || (massLocalPose && !massLocalPose->isFinite()))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia", "invalid mass"),
               false;
    return UpdateMass(body, mass, massLocalPose, includeNonSimShapes);
}

void PxRigidBodyExt::addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                                   PxForceMode::Enum mode, bool wakeup)
{
    Enter("PxRigidBodyExt::addForceAtPos", Format("%g %g %g at %g %g %g %d", force.x, force.y, force.z, position.x,
                                                  position.y, position.z, static_cast<int>(mode)));
    if (mode != PxForceMode::eFORCE && mode != PxForceMode::eIMPULSE)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos", "mode must be force or impulse");
    if (!position.isFinite())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos", "invalid parameter");
    const btTransform massFrame = ToBullet(body.getGlobalPose()) * ToBullet(body.getCMassLocalPose());
    const btVector3 arm = ToBullet(position) - massFrame.getOrigin();
    body.addForce(force, mode, wakeup);
    body.addTorque(FromBullet(arm.cross(ToBullet(force))), mode, wakeup);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidDynamic& body, PxReal density, const PxVec3* massLocalPose,
                                          bool includeNonSimShapes)
{
    Enter("PxRigidBodyExt::updateMassAndInertia", Format("%g", density));
    if (!IsFinite(density) || density <= 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia", "invalid density"),
               false;
    float volume = 0.0f;
    PxShape* shapes[8];
    for (PxU32 start = 0; start < body.getNbShapes(); start += 8) {
        const PxU32 count = body.getShapes(shapes, 8, start);
        for (PxU32 i = 0; i < count; ++i)
            if (shapes[i]->getFlags() & (includeNonSimShapes ? ~PxU32(PxShapeFlag::eTRIGGER_SHAPE)
                                                             : PxU32(PxShapeFlag::eSIMULATION_SHAPE)))
                volume += shapes[i]->computeVolume();
    }
    const float mass = density * volume;
    if (!IsFinite(mass) || mass <= 0)
        return false;
    return UpdateMass(body, mass, massLocalPose, includeNonSimShapes);
}

// ---- scenes ----

PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale)
    : gravity(0, 0, 0), bounceThresholdVelocity(0.2f * scale.speed)
{
    frictionOffsetThreshold = 0.04f * scale.length;
    meshContactMargin = 0.01f * scale.length;
    contactCorrelationDistance = 0.025f * scale.length;
}

bool PxSceneDesc::isValid() const
{
    return cpuDispatcher && filterShader && gravity.isFinite() && IsFinite(bounceThresholdVelocity) &&
           bounceThresholdVelocity > 0;
}

PxScene::PxScene(const PxSceneDesc& desc) : m_Impl(new SceneImpl())
{
    SceneImpl& scene = *m_Impl;
    scene.pairCache.scene = m_Impl;
    scene.shader = desc.filterShader;
    if (desc.filterShaderData && desc.filterShaderDataSize)
        scene.shaderData.assign(static_cast<const uint8_t*>(desc.filterShaderData),
                                static_cast<const uint8_t*>(desc.filterShaderData) + desc.filterShaderDataSize);
    scene.taskManager = PxTaskManager(desc.cpuDispatcher);
    scene.gravity = desc.gravity;
    scene.bounceThreshold = desc.bounceThresholdVelocity;
    scene.flags = desc.flags;
    scene.eventCallback = desc.simulationEventCallback;
    scene.stepTask.scene = m_Impl;
    scene.world.setGravity(ToBullet(desc.gravity));
    scene.world.getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    scene.dispatcher.setNearCallback(&SceneImpl::NearCallback);
    // Bodies fall asleep after this long at rest.
    gDeactivationTime = desc.wakeCounterResetValue;
    gCalculateCombinedFrictionCallback = &SceneImpl::CombinedFriction;
    gCalculateCombinedRestitutionCallback = &SceneImpl::CombinedRestitution;
}

PxScene::~PxScene()
{
    while (!m_Impl->actors.empty())
        m_Impl->actors.back()->release();
    delete m_Impl;
}

void PxScene::release()
{
    if (m_Impl->stepping.load())
        fetchResults(true);
    PxBase::release();
}

void PxScene::addActor(PxRigidActor& actor)
{
    Enter("PxScene::addActor", actor.getConcreteTypeName());
    if (actor.impl()->scene)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor", "actor already in a scene");
    actor.impl()->scene = this;
    m_Impl->actors.push_back(&actor);
    if (actor.impl()->dynamic && !(actor.impl()->actorFlags & PxActorFlag::eDISABLE_GRAVITY))
        actor.impl()->body->setGravity(ToBullet(m_Impl->gravity));
    actor.RebuildCollisionShape();
}

void PxScene::removeActor(PxRigidActor& actor)
{
    Enter("PxScene::removeActor", actor.getConcreteTypeName());
    if (actor.impl()->scene != this)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor", "actor not in this scene");
    if (actor.impl()->inWorld)
        m_Impl->world.removeRigidBody(actor.impl()->body);
    actor.impl()->inWorld = false;
    actor.impl()->hasTarget = false;
    std::vector<PxRigidActor*>& actors = m_Impl->actors;
    actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
    actor.impl()->scene = nullptr;
}

namespace {
bool Selected(const PxRigidActor& actor, PxU32 selection)
{
    return (selection & (actor.impl()->dynamic ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC
                                               : PxActorTypeSelectionFlag::eRIGID_STATIC)) != 0;
}
} // namespace

PxU32 PxScene::getNbActors(PxU32 selection) const
{
    return static_cast<PxU32>(std::count_if(m_Impl->actors.begin(), m_Impl->actors.end(),
                                            [&](const PxRigidActor* actor) { return Selected(*actor, selection); }));
}

PxU32 PxScene::getActors(PxU32 selection, PxRigidActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 index = 0;
    PxU32 written = 0;
    for (PxRigidActor* actor : m_Impl->actors) {
        if (!Selected(*actor, selection))
            continue;
        if (index++ >= startIndex && written < bufferSize)
            buffer[written++] = actor;
    }
    return written;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    Enter("PxScene::setGravity", Format("%g %g %g", gravity.x, gravity.y, gravity.z));
    PX_CHECK_FINITE("PxScene::setGravity", gravity.isFinite());
    m_Impl->gravity = gravity;
    m_Impl->world.setGravity(ToBullet(gravity));
    // Bodies keep the gravity they were added with: give them the new one.
    for (PxRigidActor* actor : m_Impl->actors)
        if (actor->impl()->dynamic && !(actor->impl()->actorFlags & PxActorFlag::eDISABLE_GRAVITY))
            actor->impl()->body->setGravity(ToBullet(gravity));
}

PxVec3 PxScene::getGravity() const
{
    return m_Impl->gravity;
}

void PxScene::setBounceThresholdVelocity(PxReal velocity)
{
    Enter("PxScene::setBounceThresholdVelocity", Format("%g", velocity));
    PX_CHECK_FINITE("PxScene::setBounceThresholdVelocity", IsFinite(velocity) && velocity > 0);
    m_Impl->bounceThreshold = velocity;
    m_Impl->world.getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

PxReal PxScene::getBounceThresholdVelocity() const
{
    return m_Impl->bounceThreshold;
}

PxU32 PxScene::getFlags() const
{
    return m_Impl->flags;
}

void PxScene::resetFiltering(PxRigidActor& actor)
{
    Enter("PxScene::resetFiltering", actor.getConcreteTypeName());
    if (actor.impl()->scene != this)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::resetFiltering", "actor not in this scene");
    // A new broadphase entry drops the actor's pairs and finds them again at once, through the filter; a body
    // that loses its touches wakes.
    actor.RebuildCollisionShape();
    if (actor.impl()->dynamic && !actor.impl()->Kinematic())
        actor.impl()->body->activate(true);
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client)
{
    Enter("PxScene::setSimulationEventCallback", Format("%s %u", callback ? "callback" : "null", client));
    m_Impl->eventCallback = callback;
}

PxSimulationEventCallback* PxScene::getSimulationEventCallback(PxU32) const
{
    return m_Impl->eventCallback;
}

PxTaskManager* PxScene::getTaskManager() const
{
    return &m_Impl->taskManager;
}

void PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    if (!EnterOrRefuse("PxScene::simulate", Format("%g", elapsedTime)))
        return;
    if (!IsFinite(elapsedTime) || elapsedTime <= 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate", "elapsedTime must be positive");
    if (m_Impl->stepping.load())
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate", "still simulating");
    m_Impl->stepping.store(true);
    m_Impl->simulated = true;
    m_Impl->stepTask.elapsed = elapsedTime;
    m_Impl->stepTask.setContinuation(m_Impl->taskManager, completionTask);
    m_Impl->stepTask.removeReference();
}

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    Enter("PxScene::fetchResults", block ? "block" : "poll");
    if (errorState)
        *errorState = 0;
    if (!m_Impl->simulated)
        return false;
    if (m_Impl->stepping.load()) {
        if (!block)
            return false;
        while (m_Impl->stepping.load())
            std::this_thread::yield();
    }
    m_Impl->simulated = false;
    return true;
}

PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc)
{
    if (Enter("PxScene::createBatchQuery", Format("%u", desc.maxRaycastsPerExecute)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxScene::createBatchQuery", "failed"), nullptr;
    return new PxBatchQuery(desc);
}

// ---- foundation, physics, extensions ----

PxFoundation::PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors)
    : m_Allocator(allocator), m_ErrorCallback(errors)
{
}

void PxFoundation::release()
{
    btAlignedAllocSetCustom(nullptr, nullptr);
    State().foundation = nullptr;
    PxBase::release();
}

void PxFoundation::setErrorLevel(PxU32 mask)
{
    Enter("PxFoundation::setErrorLevel", Format("%#x", mask));
    m_ErrorLevel = mask;
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (Enter("PxCreateFoundation", Format("%#x", version)) || version != PX_PHYSICS_VERSION ||
        State().foundation)
        return nullptr;
    State().foundation = new PxFoundation(allocator, errors);
    btAlignedAllocSetCustom(&BulletAllocate, &BulletFree);
    return State().foundation;
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (Enter("PxCreatePhysics", Format("%#x %g %g %g", version, scale.length, scale.mass, scale.speed)) ||
        version != PX_PHYSICS_VERSION || State().physics)
        return nullptr;
    State().physics = new PxPhysics(foundation, scale);
    return State().physics;
}

void PxPhysics::release()
{
    State().physics = nullptr;
    PxBase::release();
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (Enter("PxPhysics::createScene", Format("flags=%u", desc.flags)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createScene", "failed"), nullptr;
    if (!desc.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene", "invalid scene description"),
               nullptr;
    return new PxScene(desc);
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    if (Enter("PxPhysics::createMaterial", Format("%g %g %g", staticFriction, dynamicFriction, restitution)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createMaterial", "failed"), nullptr;
    if (!IsFinite(staticFriction) || !IsFinite(dynamicFriction) || !IsFinite(restitution) || staticFriction < 0 ||
        dynamicFriction < 0 || restitution < 0 || restitution > 1)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createMaterial", "invalid material values"),
               nullptr;
    return new PxMaterial(staticFriction, dynamicFriction, restitution);
}

PxU32 PxPhysics::getNbMaterials() const
{
    return static_cast<PxU32>(State().materials.size());
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    const std::vector<PxMaterial*>& materials = State().materials;
    PxU32 written = 0;
    for (size_t i = startIndex; i < materials.size() && written < bufferSize; ++i)
        buffer[written++] = materials[i];
    return written;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (Enter("PxPhysics::createRigidDynamic", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createRigidDynamic", "failed"), nullptr;
    if (!pose.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic", "invalid pose"), nullptr;
    return new PxRigidDynamic(pose);
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (Enter("PxPhysics::createRigidStatic", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createRigidStatic", "failed"), nullptr;
    if (!pose.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic", "invalid pose"), nullptr;
    return new PxRigidStatic(pose);
}

bool PxInitExtensions(PxPhysics&)
{
    return !Enter("PxInitExtensions");
}

void PxCloseExtensions()
{
    Enter("PxCloseExtensions");
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxTolerancesScale& scale)
{
    if (Enter("PxCreateCooking", Format("%#x", version)) || version != PX_PHYSICS_VERSION)
        return nullptr;
    return new PxCooking(scale);
}

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    return !Enter("PxInitVehicleSDK");
}

void PxCloseVehicleSDK(void*)
{
    Enter("PxCloseVehicleSDK");
}

PxVehicleWheels* PxVehicleWheels::allocate(PxRigidDynamic* actor, PxU32 wheelCount)
{
    if (Enter("PxVehicleWheels::allocate", Format("%u", wheelCount)))
        return nullptr;
    return new PxVehicleWheels(actor, wheelCount);
}

void PxVehicleWheels::setSceneQueryFilterData(PxU32 wheel, const PxFilterData& data)
{
    Enter("PxVehicleWheels::setSceneQueryFilterData", Format("%u %#x", wheel, data.word2));
    if (wheel >= m_WheelFilters.size())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheels::setSceneQueryFilterData", "no such wheel");
    m_WheelFilters[wheel] = data;
}

PxFilterData PxVehicleWheels::getSceneQueryFilterData(PxU32 wheel) const
{
    return wheel < m_WheelFilters.size() ? m_WheelFilters[wheel] : PxFilterData();
}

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

void PxVehicleSuspensionRaycasts(PxBatchQuery*, PxU32 vehicleCount, PxVehicleWheels**, PxU32 rayCount, void*)
{
    Enter("PxVehicleSuspensionRaycasts", Format("%u %u", vehicleCount, rayCount));
}

void PxVehicleUpdates(PxReal timestep, const PxVec3&, const PxVehicleDrivableSurfaceToTireFrictionPairs&,
                      PxU32 vehicleCount, PxVehicleWheels**, void*)
{
    Enter("PxVehicleUpdates", Format("%g %u", timestep, vehicleCount));
}

// ---- control ----

void ResetPhysicsKitStandIn()
{
    State().log.clear();
    State().failures.clear();
}

const std::vector<std::string>& GetPhysicsKitCallLog()
{
    return State().log;
}

void ClearPhysicsKitCallLog()
{
    State().log.clear();
}

std::vector<std::string> FindPhysicsKitCalls(const std::string& prefix)
{
    return FindCallLogLines(State().log, prefix);
}

size_t CountPhysicsKitCalls(const std::string& prefix)
{
    return FindPhysicsKitCalls(prefix).size();
}

void FailPhysicsKitCall(const std::string& method, int times)
{
    State().failures[method] = times;
}

std::vector<std::string> ReportLivePhysicsKitObjects()
{
    std::vector<std::string> live;
    for (const PxBase* object : State().live)
        live.push_back(object->getConcreteTypeName());
    return live;
}

void ReportPhysicsKitError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    PxFoundation* foundation = State().foundation;
    if (foundation && (foundation->getErrorLevel() & static_cast<PxU32>(code)))
        foundation->getErrorCallback().reportError(code, message, file, line);
}
