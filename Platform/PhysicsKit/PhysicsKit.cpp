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

namespace physicskit {
struct ActorImpl
{
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    bool dynamic = false;
    PxReal mass = 1.0f;
    PxScene* scene = nullptr;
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
};

void StepTask::run()
{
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

PxRigidActor::PxRigidActor(const PxTransform& pose, bool dynamic) : m_Impl(new ActorImpl())
{
    m_Impl->dynamic = dynamic;
    const float mass = dynamic ? m_Impl->mass : 0.0f;
    m_Impl->body = new btRigidBody(mass, nullptr, nullptr, dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    m_Impl->body->setWorldTransform(ToBullet(pose));
    m_Impl->body->setUserPointer(this);
    m_Impl->body->setFriction(1.0f);
}

PxRigidActor::~PxRigidActor()
{
    // The body's shape is the one shape's geometry or the compound over all of them.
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

PxShape* PxRigidActor::createShape(const PxBoxGeometry& geometry, PxMaterial& material)
{
    const PxVec3& h = geometry.halfExtents;
    if (Enter("PxRigidActor::createShape", Format("box %g %g %g", h.x, h.y, h.z)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxRigidActor::createShape", "failed"), nullptr;
    if (!h.isFinite() || h.x <= 0 || h.y <= 0 || h.z <= 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape", "invalid box geometry"), nullptr;
    return AttachShape(new btBoxShape(ToBullet(h)), material);
}

PxShape* PxRigidActor::createShape(const PxSphereGeometry& geometry, PxMaterial& material)
{
    if (Enter("PxRigidActor::createShape", Format("sphere %g", geometry.radius)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxRigidActor::createShape", "failed"), nullptr;
    if (!IsFinite(geometry.radius) || geometry.radius <= 0)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape", "invalid sphere geometry"),
               nullptr;
    return AttachShape(new btSphereShape(geometry.radius), material);
}

PxShape* PxRigidActor::AttachShape(void* geometry, PxMaterial& material)
{
    auto* shape = new PxShape(this, &material);
    shape->m_Geometry = geometry;
    m_Shapes.push_back(shape);

    PxScene* scene = m_Impl->scene;
    btRigidBody* body = m_Impl->body;
    if (scene)
        scene->impl()->world.removeRigidBody(body);
    // One shape is the body's own; more go into a compound.
    if (m_Shapes.size() == 1) {
        body->setCollisionShape(static_cast<btCollisionShape*>(geometry));
    } else {
        if (!m_Impl->compound) {
            m_Impl->compound = new btCompoundShape();
            m_Impl->compound->addChildShape(btTransform::getIdentity(),
                                            static_cast<btCollisionShape*>(m_Shapes[0]->m_Geometry));
        }
        m_Impl->compound->addChildShape(btTransform::getIdentity(), static_cast<btCollisionShape*>(geometry));
        body->setCollisionShape(m_Impl->compound);
    }
    body->setFriction(material.getDynamicFriction());
    body->setRestitution(material.getRestitution());
    if (m_Impl->dynamic) {
        btVector3 inertia(0, 0, 0);
        body->getCollisionShape()->calculateLocalInertia(m_Impl->mass, inertia);
        body->setMassProps(m_Impl->mass, inertia);
        body->updateInertiaTensor();
    }
    if (scene)
        scene->impl()->world.addRigidBody(body);
    return shape;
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
    const btTransform& pose = m_Impl->body->getWorldTransform();
    const btQuaternion q = pose.getRotation();
    return PxTransform(FromBullet(pose.getOrigin()), PxQuat(q.x(), q.y(), q.z(), q.w()));
}

void PxRigidActor::setGlobalPose(const PxTransform& pose)
{
    Enter("PxRigidActor::setGlobalPose", Format("%g %g %g", pose.p.x, pose.p.y, pose.p.z));
    PX_CHECK_FINITE("PxRigidActor::setGlobalPose", pose.isValid());
    m_Impl->body->setWorldTransform(ToBullet(pose));
    m_Impl->body->setInterpolationWorldTransform(ToBullet(pose));
    if (m_Impl->scene)
        m_Impl->scene->impl()->world.updateSingleAabb(m_Impl->body);
    if (m_Impl->dynamic)
        m_Impl->body->activate(true);
}

void PxRigidDynamic::setMass(PxReal mass)
{
    Enter("PxRigidDynamic::setMass", Format("%g", mass));
    PX_CHECK_FINITE("PxRigidDynamic::setMass", IsFinite(mass) && mass >= 0);
    m_Impl->mass = mass;
    btVector3 inertia(1, 1, 1);
    if (!m_Shapes.empty())
        m_Impl->body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    m_Impl->body->setMassProps(mass, inertia);
    m_Impl->body->updateInertiaTensor();
}

PxReal PxRigidDynamic::getMass() const
{
    return m_Impl->mass;
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBullet(m_Impl->body->getLinearVelocity());
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& velocity)
{
    Enter("PxRigidDynamic::setLinearVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setLinearVelocity", velocity.isFinite());
    m_Impl->body->setLinearVelocity(ToBullet(velocity));
    m_Impl->body->activate(true);
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBullet(m_Impl->body->getAngularVelocity());
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& velocity)
{
    Enter("PxRigidDynamic::setAngularVelocity", Format("%g %g %g", velocity.x, velocity.y, velocity.z));
    PX_CHECK_FINITE("PxRigidDynamic::setAngularVelocity", velocity.isFinite());
    m_Impl->body->setAngularVelocity(ToBullet(velocity));
    m_Impl->body->activate(true);
}

bool PxRigidDynamic::isSleeping() const
{
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    Enter("PxRigidDynamic::wakeUp");
    m_Impl->body->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    Enter("PxRigidDynamic::putToSleep");
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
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
    scene.dispatcher.setNearCallback(&SceneImpl::NearCallback);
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
    m_Impl->world.addRigidBody(actor.impl()->body);
}

void PxScene::removeActor(PxRigidActor& actor)
{
    Enter("PxScene::removeActor", actor.getConcreteTypeName());
    if (actor.impl()->scene != this)
        return Refuse(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor", "actor not in this scene");
    m_Impl->world.removeRigidBody(actor.impl()->body);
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
        if (actor->impl()->dynamic)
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
    // A new broadphase entry drops the actor's pairs and finds them again at once, through the filter.
    m_Impl->world.removeRigidBody(actor.impl()->body);
    m_Impl->world.addRigidBody(actor.impl()->body);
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
