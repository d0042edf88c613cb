// Scenes: actors, gravity, filtering of new pairs, and the step that runs as a task.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <thread>

using namespace physicskit;

namespace {
constexpr int kSuppressedPair = kSuppressedPairFlag;

// An actor the solver moves: dynamic and not kinematic.
bool Simulated(const PxRigidActor* actor)
{
    return actor && actor->impl()->dynamic && !actor->impl()->Kinematic();
}
} // namespace

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                              PxFilterObjectAttributes attributes1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = trigger ? PxPairFlag::eTRIGGER_DEFAULT : PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (Enter("PxPhysics::createScene", Format("flags=%u", desc.flags)))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, "PxPhysics::createScene", "failed"), nullptr;
    if (!desc.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene", "invalid scene description"), nullptr;
    return new PxScene(desc);
}

PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale) : gravity(0, 0, 0), bounceThresholdVelocity(0.2f * scale.speed)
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
    // Bodies fall asleep after this long at rest.
    gDeactivationTime = desc.wakeCounterResetValue;
    gCalculateCombinedFrictionCallback = &SceneImpl::CombinedFriction;
    gCalculateCombinedRestitutionCallback = &SceneImpl::CombinedRestitution;
}

PxScene::~PxScene()
{
    while (!m_Impl->actors.empty())
        m_Impl->actors.back()->release();
    while (!m_Impl->cloths.empty())
        m_Impl->cloths.back()->release();
    DestroyClothWorld(*m_Impl);
    ForgetJointBreaks(*m_Impl);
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
    // Its touches end with it: reported lost, as of a removed actor, at the next fetch.
    m_Impl->ForgetActor(actor);
    if (actor.impl()->inWorld)
        m_Impl->World().removeRigidBody(actor.impl()->body);
    actor.impl()->inWorld = false;
    actor.impl()->hasTarget = false;
    std::vector<PxRigidActor*>& actors = m_Impl->actors;
    actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
    actor.impl()->scene = nullptr;
    SyncJointsOf(actor);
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
    const PxU32 cloths = (selection & PxActorTypeSelectionFlag::eCLOTH) ? static_cast<PxU32>(m_Impl->cloths.size()) : 0;
    return cloths +
           static_cast<PxU32>(std::count_if(m_Impl->actors.begin(), m_Impl->actors.end(),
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
    if (m_Impl->HasWorld())
        m_Impl->World().setGravity(ToBullet(gravity));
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
    if (m_Impl->HasWorld())
        m_Impl->World().getSolverInfo().m_restitutionVelocityThreshold = velocity;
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
    PrepareJointsForStep(*m_Impl, elapsedTime);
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
    CheckJointBreaks(*m_Impl);
    ReportJointBreaks(*m_Impl);
    m_Impl->ReportEvents();
    m_Impl->ReportSleepChanges();
    return true;
}

namespace physicskit {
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
    // The kit's speed limit: angular speed above the body's maximum is scaled down before the step.
    for (PxRigidActor* actor : scene->actors) {
        ActorImpl& impl = *actor->impl();
        if (!impl.dynamic || impl.Kinematic())
            continue;
        const btVector3 angular = impl.body->getAngularVelocity();
        const btScalar speed = angular.length();
        if (speed > impl.maxAngularVelocity && speed > 0)
            impl.body->setAngularVelocity(angular * (impl.maxAngularVelocity / speed));
    }
    // Without a world no body has ever joined: there is nothing to step.
    if (scene->HasWorld())
        scene->World().stepSimulation(elapsed, 0, elapsed);
    StepCloths(*scene, elapsed);
    scene->stepping.store(false);
}

btDiscreteDynamicsWorld& SceneImpl::World()
{
    if (!bullet) {
        bullet = new BulletWorld();
        bullet->pairCache.scene = this;
        bullet->dispatcher.setNearCallback(&SceneImpl::NearCallback);
        bullet->world.setGravity(ToBullet(gravity));
        bullet->world.getSolverInfo().m_restitutionVelocityThreshold = bounceThreshold;
    }
    return bullet->world;
}

btBroadphasePair* FilteringPairCache::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
{
    // The broadphase offers every overlap of a moving proxy again each step: one lookup finds or adds the pair,
    // and only a pair whose flags word is still 0, a new one, meets the filter (a pair that filtered to no flags
    // at all meets it again, with the same result).
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    if (!pair || pair->m_internalTmpValue != 0)
        return pair;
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
                    const bool simulated =
                        (shapeA.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) &&
                        (shapeB.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE));
                    if (!simulated)
                        continue;
                    PxPairFlags pairFlags = 0;
                    const PxFilterFlags filter =
                        shader(attributes(shapeA, a), shapeA.getSimulationFilterData(), attributes(shapeB, b),
                               shapeB.getSimulationFilterData(), pairFlags,
                               shaderData.empty() ? nullptr : shaderData.data(), static_cast<PxU32>(shaderData.size()));
                    if (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS))
                        continue;
                    result = (result & ~kSuppressedPair) | pairFlags;
                }
            }
        }
    }
    return result;
}

namespace {
// The limit of a dynamic, non-kinematic body; none (+infinity) for the others.
PxReal DepenetrationLimit(const ActorImpl& actor)
{
    return actor.dynamic && !actor.Kinematic() ? actor.maxDepenetrationVelocity : PX_MAX_F32;
}

// Bullet's solver recovers a penetration of depth d at a speed of d * erp / dt (the larger erp of split impulse
// and of the velocity solve is the bound): a deeper point is raised so that the speed stays within the tighter
// limit of the pair's bodies.
void LimitDepenetration(btBroadphasePair& pair, const ActorImpl& actor0, const ActorImpl& actor1,
                        btDiscreteDynamicsWorld& world, const btDispatcherInfo& info)
{
    const PxReal limit = std::min(DepenetrationLimit(actor0), DepenetrationLimit(actor1));
    if (!(limit < 1e30f) || !pair.m_algorithm || !(info.m_timeStep > 0))
        return;
    const btContactSolverInfo& solver = world.getSolverInfo();
    const btScalar erp = std::max(solver.m_erp, solver.m_erp2);
    if (!(erp > 0))
        return;
    const btScalar deepest = -std::max(limit, 0.0f) * info.m_timeStep / erp - solver.m_linearSlop;
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m)
        for (int i = 0; i < manifolds[m]->getNumContacts(); ++i) {
            btManifoldPoint& point = manifolds[m]->getContactPoint(i);
            if (point.m_distance1 < deepest)
                point.m_distance1 = deepest;
        }
}
} // namespace

void SceneImpl::ReportSleepChanges()
{
    std::vector<PxRigidActor*> slept, woke;
    for (PxRigidActor* actor : actors) {
        ActorImpl& impl = *actor->impl();
        if (!impl.dynamic || !impl.body)
            continue;
        const bool asleep = impl.body->getActivationState() == ISLAND_SLEEPING;
        if (asleep == impl.reportedAsleep)
            continue;
        impl.reportedAsleep = asleep;
        (asleep ? slept : woke).push_back(actor);
    }
    if (!eventCallback)
        return;
    if (!slept.empty())
        eventCallback->onSleep(slept.data(), static_cast<PxU32>(slept.size()));
    if (!woke.empty())
        eventCallback->onWake(woke.data(), static_cast<PxU32>(woke.size()));
}

void SceneImpl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const int flags = pair.m_internalTmpValue;
    if (flags & kSuppressedPair)
        return;
    auto* actor0 =
        static_cast<PxRigidActor*>(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)->getUserPointer());
    auto* actor1 =
        static_cast<PxRigidActor*>(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)->getUserPointer());
    const bool plain = actor0 && actor1 && actor0->impl()->allShapesSimulate && actor1->impl()->allShapesSimulate;
    const bool moving = Simulated(actor0) || Simulated(actor1);
    // Pairs of simulated shapes without contact resolution make no contacts; trigger pairs run the narrow phase
    // to find their overlaps, which then get no response. Kinematic and static actors meet only through triggers.
    if (plain && (!moving || !(flags & PxPairFlag::eRESOLVE_CONTACTS)))
        return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (actor0 && actor1 && actor0->impl()->scene)
        LimitDepenetration(pair, *actor0->impl(), *actor1->impl(), actor0->impl()->scene->impl()->World(), info);
    if (!plain && actor0 && actor1 && actor0->impl()->scene)
        actor0->impl()->scene->impl()->SortContacts(pair, moving);
}
} // namespace physicskit
