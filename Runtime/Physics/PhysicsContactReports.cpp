// Contact and trigger reports: the kit's records of a step become collision and trigger messages after the
// poses are written back; touching trigger pairs are kept so that stays come every step and exits still arrive.

#include "Runtime/Physics/PhysicsContactReports.h"

#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstring>

namespace {
constexpr uint32_t kTriggerStayMessageBit = 0x200;

Vector3f LinearVelocityOf(const PxRigidActor* actor)
{
    if (!actor || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return Vector3f(0, 0, 0);
    const PxVec3 v = static_cast<const PxRigidDynamic*>(actor)->getLinearVelocity();
    return Vector3f(v.x, v.y, v.z);
}

// Where a collider's messages go: its body's game object, or its own without a body.
GameObject* ReceiverOf(const Collider& collider)
{
    const Rigidbody* body = collider.GetRigidbody();
    return body ? body->GetGameObjectPtr() : collider.GetGameObjectPtr();
}

uint32_t SupportedMessagesOf(const GameObject* gameObject)
{
    return gameObject ? gameObject->GetSupportedMessages() : 0;
}

void Send(GameObject* receiver, const ComponentMessage& message, MessageData data)
{
    if (receiver)
        receiver->SendMessage(message, data);
}

MessageData FloatMessageData(float value)
{
    MessageData data(kMessageParameterFloat, 0);
    static_assert(sizeof(value) <= sizeof(data.value));
    std::memcpy(&data.value, &value, sizeof(value));
    return data;
}

// The joint the instance ID names, loaded when needed; null when it names none.
Joint* ResolveJoint(int instanceID)
{
    Object* object = ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, Joint::kClassID) ? static_cast<Joint*>(object) : nullptr;
}

bool NamesCollider(const TriggerPairValue& value, const Collider& collider)
{
    return value.trigger == &collider || value.other == &collider;
}

bool NamesBody(const TriggerPairValue& value, const Rigidbody& body)
{
    return (value.trigger && value.trigger->GetRigidbody() == &body) ||
           (value.other && value.other->GetRigidbody() == &body);
}
} // namespace

// ---- the pair maps ----

void TriggerPairMap::Mark(Pairs::iterator pair)
{
    if (pair->second.removed)
        return;
    pair->second.removed = 1;
    m_Removals.push_back(pair->first);
}

void TriggerPairMap::EraseMarked()
{
    for (const TriggerPairKey& key : m_Removals) {
        auto found = m_Pairs.find(key);
        if (found != m_Pairs.end() && found->second.removed)
            m_Pairs.erase(found);
    }
    m_Removals.clear();
}

void TriggerPairMap::EraseCollider(const Collider& collider)
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
        it = NamesCollider(it->second, collider) ? m_Pairs.erase(it) : std::next(it);
}

void TriggerPairMap::Clear()
{
    m_Pairs.clear();
    m_Removals.clear();
}

// ---- recording, inside the kit's fetch ----

void PhysicsManager::RecordContacts(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    if (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1))
        return;
    const Vector3f relativeVelocity = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
    for (PxU32 i = 0; i < count; ++i) {
        const PxContactPair& pair = pairs[i];
        if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        CollisionRecord record;
        record.events = pair.events;
        record.body0 = header.actors[0] ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
        record.body1 = header.actors[1] ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
        record.collider0 = static_cast<Collider*>(pair.shapes[0]->userData);
        record.collider1 = static_cast<Collider*>(pair.shapes[1]->userData);
        record.relativeVelocity = relativeVelocity;
        record.firstPoint = static_cast<uint32_t>(m_ContactPoints.size());
        if (pair.contactCount) {
            PxContactPairPoint points[kMaxContactPointsPerPair];
            const PxU32 extracted = pair.extractContacts(points, kMaxContactPointsPerPair);
            Vector3f impulse(0, 0, 0);
            for (PxU32 p = 0; p < extracted; ++p) {
                ContactPointRecord point;
                point.collider0 = record.collider0;
                point.collider1 = record.collider1;
                point.point = Vector3f(points[p].position.x, points[p].position.y, points[p].position.z);
                point.normal = Vector3f(points[p].normal.x, points[p].normal.y, points[p].normal.z);
                m_ContactPoints.push_back(point);
                impulse += Vector3f(points[p].impulse.x, points[p].impulse.y, points[p].impulse.z);
            }
            record.pointCount = extracted;
            if (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES)
                record.impulse = impulse;
        }
        m_CollisionRecords.push_back(record);
    }
}

void PhysicsManager::RecordTriggers(const PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i) {
        const PxTriggerPair& pair = pairs[i];
        TriggerRecord record;
        record.status = pair.status;
        if (!(pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))) {
            record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            record.other = static_cast<Collider*>(pair.otherShape->userData);
        } else {
            // A removed shape is not followed: the maps name its colliders.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            bool known = false;
            for (TriggerPairMap* map : {&m_TriggerStays, &m_TriggerPairs}) {
                auto found = map->GetPairs().find(key);
                if (found == map->GetPairs().end())
                    continue;
                known = true;
                record.trigger = found->second.trigger;
                record.other = found->second.other;
                map->Mark(found);
            }
            if (!known)
                continue;
        }
        if (record.trigger && record.other)
            m_TriggerRecords.push_back(record);
    }
}

void PhysicsManager::RecordJointBreaks(const PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i) {
        const auto* kitJoint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const auto* joint = kitJoint ? static_cast<const Joint*>(kitJoint->userData) : nullptr;
        const int instanceID = joint ? joint->GetInstanceID() : 0;
        if (instanceID != 0 && IsObjectAvailable(instanceID))
            m_BrokenJoints.push_back(instanceID);
    }
}

// ---- dispatch, in the step ----

void PhysicsManager::SendTriggerMessage(const ComponentMessage& message, Collider& trigger, Collider& other)
{
    const MessageData withOther = MessageData::ForObject(Collider::kClassID, &other);
    const MessageData withTrigger = MessageData::ForObject(Collider::kClassID, &trigger);
    Send(trigger.GetGameObjectPtr(), message, withOther);
    Send(ReceiverOf(other), message, withTrigger);
    const Rigidbody* otherBody = other.GetRigidbody();
    if (otherBody && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        Send(other.GetGameObjectPtr(), message, withTrigger);
    const Rigidbody* triggerBody = trigger.GetRigidbody();
    if (triggerBody && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        Send(triggerBody->GetGameObjectPtr(), message, withOther);
}

void PhysicsManager::ProcessTriggers()
{
    // Scripts may not add records while these are sent (no step runs inside a message): index all the same.
    for (size_t i = 0; i < m_TriggerRecords.size(); ++i) {
        const TriggerRecord record = m_TriggerRecords[i];
        PxShape* triggerShape = record.trigger->GetShape();
        PxShape* otherShape = record.other->GetShape();
        if (!triggerShape || !otherShape)
            continue;
        const TriggerPairKey key{triggerShape, otherShape};
        const ComponentMessage* message = nullptr;
        if (record.status == PxPairFlag::eNOTIFY_TOUCH_FOUND) {
            const uint32_t wanted = SupportedMessagesOf(record.trigger->GetGameObjectPtr()) |
                                    SupportedMessagesOf(record.other->GetGameObjectPtr()) |
                                    SupportedMessagesOf(ReceiverOf(*record.trigger)) |
                                    SupportedMessagesOf(ReceiverOf(*record.other));
            TriggerPairMap& map = (wanted & kTriggerStayMessageBit) ? m_TriggerStays : m_TriggerPairs;
            map.GetPairs()[key] = TriggerPairValue{0, record.trigger, record.other};
            message = &kOnTriggerEnter;
        } else if (record.status == PxPairFlag::eNOTIFY_TOUCH_LOST) {
            for (TriggerPairMap* map : {&m_TriggerStays, &m_TriggerPairs}) {
                auto found = map->GetPairs().find(key);
                if (found != map->GetPairs().end())
                    map->Mark(found);
            }
            message = &kOnTriggerExit;
        }
        if (message)
            SendTriggerMessage(*message, *record.trigger, *record.other);
    }
    m_TriggerRecords.clear();
}

void PhysicsManager::ProcessTriggerStays()
{
    TriggerPairMap::Pairs& pairs = m_TriggerStays.GetPairs();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (it->second.removed)
            continue;
        Collider& trigger = *it->second.trigger;
        Collider& other = *it->second.other;
        if (trigger.GetShape() == it->first.trigger && other.GetShape() == it->first.other && trigger.GetShape() &&
            other.GetShape())
            SendTriggerMessage(kOnTriggerStay, trigger, other);
        else
            m_TriggerStays.Mark(it);
    }
}

void PhysicsManager::ProcessCollisions()
{
    for (CollisionRecord& record : m_CollisionRecords)
        record.points = record.pointCount ? m_ContactPoints.data() + record.firstPoint : nullptr;
    static const struct
    {
        uint32_t event;
        const ComponentMessage* message;
    } kOrder[] = {{PxPairFlag::eNOTIFY_TOUCH_FOUND, &kOnCollisionEnter},
                  {PxPairFlag::eNOTIFY_TOUCH_LOST, &kOnCollisionExit},
                  {PxPairFlag::eNOTIFY_TOUCH_PERSISTS, &kOnCollisionStay}};
    for (size_t i = 0; i < m_CollisionRecords.size(); ++i) {
        CollisionRecord& record = m_CollisionRecords[i];
        for (const auto& entry : kOrder) {
            if (!(record.events & entry.event))
                continue;
            const MessageData data(kMessageParameterCollision, reinterpret_cast<intptr_t>(&record));
            record.sideFlag = 0;
            Send(record.body0 ? record.body0->GetGameObjectPtr() : record.collider0->GetGameObjectPtr(), *entry.message,
                 data);
            record.sideFlag = 1;
            Send(record.body1 ? record.body1->GetGameObjectPtr() : record.collider1->GetGameObjectPtr(), *entry.message,
                 data);
        }
    }
    m_CollisionRecords.clear();
    m_ContactPoints.clear();
}

void PhysicsManager::ProcessJointBreaks()
{
    // Only a step adds to the list, and no step runs inside a message: index all the same.
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i) {
        const int instanceID = m_BrokenJoints[i];
        Joint* joint = ResolveJoint(instanceID);
        if (joint && joint->GetGameObjectPtr() && joint->IsActive()) {
            Vector3f linear, angular;
            joint->GetCurrentForces(linear, angular);
            MessageData data = FloatMessageData(Magnitude(linear));
            joint->GetGameObject().SendMessage(kOnJointBreak, data);
        }
        // The handler may have destroyed it (later) or its game object: look again.
        joint = ResolveJoint(instanceID);
        if (joint && joint->GetGameObjectPtr()) {
            const bool forbidden = IsImmediateDestroyForbidden();
            SetImmediateDestroyForbidden(false);
            DestroyObjectWithChecks(joint);
            SetImmediateDestroyForbidden(forbidden);
        }
    }
    m_BrokenJoints.clear();
}

void PhysicsManager::EraseMarkedTriggerPairs(TriggerPairMap& map)
{
    map.EraseMarked();
}

void PhysicsManager::ClearReports()
{
    m_BrokenJoints.clear();
    m_CollisionRecords.clear();
    m_ContactPoints.clear();
    m_TriggerRecords.clear();
    m_TriggerStays.Clear();
    m_TriggerPairs.Clear();
}

// ---- pairs of one collider or body ----

template <typename Names> void PhysicsManager::ForgetTriggerPairs(Names&& names)
{
    for (TriggerPairMap* map : {&m_TriggerStays, &m_TriggerPairs})
        for (auto it = map->GetPairs().begin(); it != map->GetPairs().end(); ++it)
            if (!it->second.removed && names(it->second))
                map->Mark(it);
}

template <typename Names> void PhysicsManager::TrackTriggerStays(Names&& names)
{
    for (const auto& [key, value] : m_TriggerPairs.GetPairs())
        if (!value.removed && names(value))
            m_TriggerStays.GetPairs()[key] = value;
}

void PhysicsManager::ForgetTriggerPairsOfCollider(const Collider& collider)
{
    ForgetTriggerPairs([&](const TriggerPairValue& value) { return NamesCollider(value, collider); });
}

void PhysicsManager::ForgetTriggerPairsOfRigidbody(const Rigidbody& body)
{
    ForgetTriggerPairs([&](const TriggerPairValue& value) { return NamesBody(value, body); });
}

void PhysicsManager::TrackTriggerStaysOfCollider(const Collider& collider)
{
    TrackTriggerStays([&](const TriggerPairValue& value) { return NamesCollider(value, collider); });
}

void PhysicsManager::TrackTriggerStaysOfRigidbody(const Rigidbody& body)
{
    TrackTriggerStays([&](const TriggerPairValue& value) { return NamesBody(value, body); });
}

void PhysicsManager::EraseTriggerPairsOfCollider(const Collider& collider)
{
    m_TriggerStays.EraseCollider(collider);
    m_TriggerPairs.EraseCollider(collider);
}
