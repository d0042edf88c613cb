// Touch reports: which shape pairs touch after a step, compared with the step before, handed to the scene's event
// callback inside fetchResults; and the pairs tests inject into the next fetch.

#include "Platform/PhysicsKit/PhysicsKitInternal.h"
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"

#include <algorithm>

using namespace physicskit;

namespace {
constexpr PxU32 kMaxPointsPerPair = 64;

bool Simulates(const PxShape& shape)
{
    return (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0;
}

bool IsTrigger(const PxShape& shape)
{
    return (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}

// Sleeping and static actors do not move: a pair of them keeps its touch as it was, without reports.
bool Moves(const PxRigidActor& actor)
{
    const ActorImpl& impl = *actor.impl();
    return impl.dynamic && (impl.Kinematic() || impl.body->isActive());
}

bool PairMoves(const TouchState& touch)
{
    return Moves(*touch.actors[0]) || Moves(*touch.actors[1]);
}

// One Bullet contact point in the kit's form, for the pair as stored (shape 0 first).
PxContactPairPoint ToKitPoint(const btManifoldPoint& point, bool flipped)
{
    PxContactPairPoint out;
    const btVector3 normal = flipped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
    out.position = FromBullet((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
    out.separation = point.getDistance();
    out.normal = FromBullet(normal);
    out.impulse = FromBullet(normal * point.getAppliedImpulse());
    return out;
}

void Deliver(PxSimulationEventCallback& callback, PendingEvents& events)
{
    for (PendingContact& contact : events.contacts) {
        contact.pair.internalPoints = contact.pair.contactCount ? events.points.data() + contact.firstPoint : nullptr;
        callback.onContact(contact.header, &contact.pair, 1);
    }
    if (!events.triggers.empty())
        callback.onTrigger(events.triggers.data(), static_cast<PxU32>(events.triggers.size()));
}

void AddContact(PendingEvents& events, const TouchState& touch, uint16_t pairEvents)
{
    PendingContact contact;
    contact.header.actors[0] = touch.actors[0];
    contact.header.actors[1] = touch.actors[1];
    contact.pair.shapes[0] = touch.shapes[0];
    contact.pair.shapes[1] = touch.shapes[1];
    contact.pair.events = pairEvents;
    contact.firstPoint = events.points.size();
    events.contacts.push_back(contact);
}

void AddTrigger(PendingEvents& events, const TouchState& touch, uint16_t status, uint8_t flags = 0)
{
    PxTriggerPair pair;
    pair.triggerShape = touch.shapes[0];
    pair.triggerActor = touch.actors[0];
    pair.otherShape = touch.shapes[1];
    pair.otherActor = touch.actors[1];
    pair.status = status;
    pair.flags = flags;
    events.triggers.push_back(pair);
}

} // namespace

PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
{
    if (!buffer || !internalPoints)
        return 0;
    const PxU32 count = std::min(contactCount, bufferSize);
    std::copy(internalPoints, internalPoints + count, buffer);
    return count;
}

PxShape* PxRigidActor::ShapeOfBulletPart(int childIndex) const
{
    if (m_Impl->compound)
        return childIndex >= 0 && static_cast<size_t>(childIndex) < m_Shapes.size() ? m_Shapes[childIndex] : nullptr;
    return m_Shapes.size() == 1 ? m_Shapes[0] : nullptr;
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position)
{
    const btTransform massFrame = ToBullet(body.getGlobalPose()) * ToBullet(body.getCMassLocalPose());
    const btVector3 arm = ToBullet(position) - massFrame.getOrigin();
    return FromBullet(ToBullet(body.getLinearVelocity()) + ToBullet(body.getAngularVelocity()).cross(arm));
}

namespace physicskit {
int SceneImpl::FilterShapes(const PxShape& a, const PxShape& b) const
{
    const auto attributes = [](const PxShape& shape) {
        PxFilterObjectAttributes value =
            shape.getActor()->impl()->dynamic ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
        if (IsTrigger(shape))
            value |= PxFilterObjectFlag::eTRIGGER;
        return value;
    };
    PxPairFlags flags = 0;
    const PxFilterFlags filter =
        shader(attributes(a), a.getSimulationFilterData(), attributes(b), b.getSimulationFilterData(), flags,
               shaderData.empty() ? nullptr : shaderData.data(), static_cast<PxU32>(shaderData.size()));
    return (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) ? -1 : flags;
}

int SceneImpl::PairFlagsOf(const TouchState& touch) const
{
    // Two actors of one shape each met the filter as a pair already: its answer is the shape pair's.
    const PxRigidActor& a = *touch.actors[0];
    const PxRigidActor& b = *touch.actors[1];
    if (bullet && a.getNbShapes() == 1 && b.getNbShapes() == 1) {
        btBroadphaseProxy* proxyA = a.impl()->body->getBroadphaseHandle();
        btBroadphaseProxy* proxyB = b.impl()->body->getBroadphaseHandle();
        const btBroadphasePair* pair = proxyA && proxyB ? bullet->pairCache.findPair(proxyA, proxyB) : nullptr;
        if (pair)
            return (pair->m_internalTmpValue & kSuppressedPairFlag) ? -1 : (pair->m_internalTmpValue & 0xFFFF);
    }
    return FilterShapes(*touch.shapes[0], *touch.shapes[1]);
}

void SceneImpl::SortContacts(btBroadphasePair& pair, bool keepContacts)
{
    if (!pair.m_algorithm)
        return;
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) {
        btPersistentManifold& manifold = *manifolds[m];
        auto* actor0 = static_cast<PxRigidActor*>(manifold.getBody0()->getUserPointer());
        auto* actor1 = static_cast<PxRigidActor*>(manifold.getBody1()->getUserPointer());
        for (int i = manifold.getNumContacts() - 1; i >= 0; --i) {
            const btManifoldPoint& point = manifold.getContactPoint(i);
            PxShape* shape0 = actor0 ? actor0->ShapeOfBulletPart(point.m_index0) : nullptr;
            PxShape* shape1 = actor1 ? actor1->ShapeOfBulletPart(point.m_index1) : nullptr;
            if (keepContacts && shape0 && shape1 && Simulates(*shape0) && Simulates(*shape1))
                continue;
            if (shape0 && shape1 && (IsTrigger(*shape0) || IsTrigger(*shape1)) &&
                (Simulates(*shape0) || IsTrigger(*shape0)) && (Simulates(*shape1) || IsTrigger(*shape1))) {
                TouchState touch;
                const bool swap = !IsTrigger(*shape0);
                touch.shapes[0] = swap ? shape1 : shape0;
                touch.shapes[1] = swap ? shape0 : shape1;
                touch.actors[0] = swap ? actor1 : actor0;
                touch.actors[1] = swap ? actor0 : actor1;
                touch.trigger = true;
                stepTriggerTouches.push_back(touch);
            }
            manifold.removeContactPoint(i);
        }
    }
}

void SceneImpl::ForgetActor(PxRigidActor& actor)
{
    PxShape* shape = nullptr;
    for (PxU32 i = 0; actor.getShapes(&shape, 1, i) == 1; ++i)
        ForgetShape(*shape);
    // Reports already waiting must not follow the actor either, also those of shapes it lost before.
    for (PendingContact& contact : pending.contacts) {
        if (contact.header.actors[0] == &actor)
            contact.header.flags |= PxContactPairHeaderFlag::eREMOVED_ACTOR_0;
        if (contact.header.actors[1] == &actor)
            contact.header.flags |= PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
    }
}

void SceneImpl::ForgetShape(PxShape& shape)
{
    for (auto it = touching.begin(); it != touching.end();) {
        if (!it->first.Names(&shape)) {
            ++it;
            continue;
        }
        const TouchState& touch = it->second;
        const bool first = touch.shapes[0] == &shape;
        if (touch.flags & PxPairFlag::eNOTIFY_TOUCH_LOST) {
            if (touch.trigger) {
                AddTrigger(pending, touch, PxPairFlag::eNOTIFY_TOUCH_LOST,
                           first ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
            } else {
                AddContact(pending, touch, PxPairFlag::eNOTIFY_TOUCH_LOST);
                pending.contacts.back().pair.flags =
                    first ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
            }
        }
        it = touching.erase(it);
    }
}

TouchState& SceneImpl::See(PxShape* shape0, PxShape* shape1, PxRigidActor* actor0, PxRigidActor* actor1, bool trigger)
{
    auto [it, added] = touching.try_emplace(ShapePairKey(shape0, shape1));
    TouchState& touch = it->second;
    if (added) {
        touch.shapes[0] = shape0;
        touch.shapes[1] = shape1;
        touch.actors[0] = actor0;
        touch.actors[1] = actor1;
        touch.trigger = trigger;
        const int flags = PairFlagsOf(touch);
        touch.flags = flags < 0 ? 0 : static_cast<PxPairFlags>(flags);
        touch.found = true;
    }
    if (touch.stamp != stepStamp) {
        if (!added)
            touch.found = false;
        touch.stamp = stepStamp;
        touch.points.clear();
        stepTouches.push_back(&touch);
    }
    return touch;
}

void SceneImpl::ReportEvents()
{
    // One look-up per manifold of single-shape bodies (one shape pair); compounds name a child per point.
    ++stepStamp;
    stepTouches.clear();
    if (bullet) {
        btDispatcher& dispatcher = bullet->dispatcher;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
            const int count = manifold.getNumContacts();
            auto* actor0 = static_cast<PxRigidActor*>(manifold.getBody0()->getUserPointer());
            auto* actor1 = static_cast<PxRigidActor*>(manifold.getBody1()->getUserPointer());
            if (count == 0 || !actor0 || !actor1)
                continue;
            TouchState* touch = nullptr;
            PxShape* seen0 = nullptr;
            PxShape* seen1 = nullptr;
            // Without a compound on either side every point names the same two shapes.
            const bool single = !actor0->impl()->compound && !actor1->impl()->compound;
            PxShape* only0 = single ? actor0->ShapeOfBulletPart(-1) : nullptr;
            PxShape* only1 = single ? actor1->ShapeOfBulletPart(-1) : nullptr;
            for (int i = 0; i < count; ++i) {
                const btManifoldPoint& point = manifold.getContactPoint(i);
                PxShape* shape0 = single ? only0 : actor0->ShapeOfBulletPart(point.m_index0);
                PxShape* shape1 = single ? only1 : actor1->ShapeOfBulletPart(point.m_index1);
                if (!shape0 || !shape1)
                    continue;
                if (!touch || shape0 != seen0 || shape1 != seen1) {
                    touch = &See(shape0, shape1, actor0, actor1, false);
                    seen0 = shape0;
                    seen1 = shape1;
                }
                if ((touch->flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) && touch->points.size() < kMaxPointsPerPair)
                    touch->points.push_back(ToKitPoint(point, touch->shapes[0] != shape0));
            }
        }
    }
    for (const TouchState& trigger : stepTriggerTouches)
        See(trigger.shapes[0], trigger.shapes[1], trigger.actors[0], trigger.actors[1], true);
    stepTriggerTouches.clear();

    for (const TouchState* touch : stepTouches) {
        uint16_t events = 0;
        if (touch->found && (touch->flags & PxPairFlag::eNOTIFY_TOUCH_FOUND))
            events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        else if (!touch->found && !touch->trigger && (touch->flags & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) &&
                 PairMoves(*touch))
            events = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
        if (!events)
            continue;
        if (touch->trigger) {
            AddTrigger(pending, *touch, events);
            continue;
        }
        AddContact(pending, *touch, events);
        if (touch->points.empty())
            continue;
        PxContactPair& pair = pending.contacts.back().pair;
        pending.points.insert(pending.points.end(), touch->points.begin(), touch->points.end());
        pair.contactCount = static_cast<PxU32>(touch->points.size());
        pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    }
    // Every pair seen in this step leaves none to look for: the walk over all pairs is skipped.
    for (auto it = touching.size() == stepTouches.size() ? touching.end() : touching.begin(); it != touching.end();) {
        const TouchState& touch = it->second;
        // A resting pair is not looked at by the narrow phase: its touch stands.
        if (touch.stamp == stepStamp || !PairMoves(touch)) {
            ++it;
            continue;
        }
        if (touch.flags & PxPairFlag::eNOTIFY_TOUCH_LOST) {
            if (touch.trigger)
                AddTrigger(pending, touch, PxPairFlag::eNOTIFY_TOUCH_LOST);
            else
                AddContact(pending, touch, PxPairFlag::eNOTIFY_TOUCH_LOST);
        }
        it = touching.erase(it);
    }

    if (eventCallback) {
        Deliver(*eventCallback, injected);
        Deliver(*eventCallback, pending);
    }
    injected.Clear();
    pending.Clear();
}
} // namespace physicskit

void InjectPhysicsKitContactPair(PxScene& scene, const PxContactPairHeader& header, const PxContactPair& pair,
                                 const std::vector<PxContactPairPoint>& points)
{
    PendingEvents& events = scene.impl()->injected;
    PendingContact contact;
    contact.header = header;
    contact.pair = pair;
    contact.pair.contactCount = static_cast<PxU32>(points.size());
    contact.firstPoint = events.points.size();
    events.points.insert(events.points.end(), points.begin(), points.end());
    events.contacts.push_back(contact);
}

void InjectPhysicsKitTriggerPair(PxScene& scene, const PxTriggerPair& pair)
{
    scene.impl()->injected.triggers.push_back(pair);
}
