#include "Runtime/Particles/Scripting/ParticleCollisionScriptBindings.h"

#include "Runtime/Particles/Scripting/ParticleScriptCallTable.h"

#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace {
// Collider's class ID; the physics area sits above this one.
constexpr int kColliderClassID = 56;

bool BodyBelongsTo(int32_t bodyInstanceID, int gameObjectInstanceID)
{
    Object* body = FindObjectInInstanceIDMap(bodyInstanceID);
    if (!body || !IsDerivedFrom(*body, Component::kClassID))
        return false;
    const GameObject* owner = static_cast<Component*>(body)->GetGameObjectPtr();
    return owner && owner->GetInstanceID() == gameObjectInstanceID;
}

// The queries read the readable list, which no job writes: they do not wait.
int32_t GetSafeCollisionEventSize(MonoObject* system)
{
    const ParticleSystem& self = ScriptingThis<ParticleSystem>(system);
    return static_cast<int32_t>(
        std::min<size_t>(self.GetParticleArrays()->GetReadableCollisionEvents().size(), INT32_MAX));
}

int32_t GetCollisionEvents(MonoObject* system, MonoObject* gameObject, MonoArray* events)
{
    const ParticleSystem& self = ScriptingThis<ParticleSystem>(system);
    if (!events || !gameObject)
        return 0;
    if (ScriptingArrayElementSize(events) != sizeof(ScriptParticleCollisionEvent))
        RaiseArgumentException("The collision event records are not %zu bytes wide",
                               sizeof(ScriptParticleCollisionEvent));
    auto* out = reinterpret_cast<ScriptParticleCollisionEvent*>(ScriptingArrayElements(events));
    const size_t copied = CopyCollisionEventsOf(*self.GetParticleArrays(), ScriptingObjectGetInstanceID(gameObject),
                                                out, ScriptingArrayLength(events));
    return static_cast<int32_t>(copied);
}

MonoObject* InstanceIDToCollider(int32_t instanceID)
{
    Object* object = ::ResolveNullable(instanceID);
    if (!object || !IsDerivedFrom(*object, kColliderClassID))
        return nullptr;
    return ScriptingWrapperFor(object);
}

MonoObject* InstanceIDToColliderComponent(int32_t instanceID)
{
    Object* object = ::ResolveNullable(instanceID);
    return object ? ScriptingWrapperFor(object) : nullptr;
}

const ParticleScriptCall kCollisionScriptCalls[] = {
    {"OrbelEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
     InternalCallEntry(&GetSafeCollisionEventSize)},
    {"OrbelEngine.ParticleSystemExtensionsImpl::GetCollisionEvents", InternalCallEntry(&GetCollisionEvents)},
    {"OrbelEngine.ParticleCollisionEvent::InstanceIDToCollider", InternalCallEntry(&InstanceIDToCollider)},
    {"OrbelEngine.ParticleCollisionEvent::InstanceIDToColliderComponent",
     InternalCallEntry(&InstanceIDToColliderComponent)},
};
} // namespace

size_t CopyCollisionEventsOf(const ParticleArrays& particles, int gameObjectInstanceID,
                             ScriptParticleCollisionEvent* out, size_t capacity)
{
    if (!out)
        return 0;
    size_t copied = 0;
    for (const ParticleCollisionEvent& event : particles.GetReadableCollisionEvents()) {
        if (copied >= capacity)
            break;
        if (!BodyBelongsTo(event.bodyInstanceID, gameObjectInstanceID))
            continue;
        out[copied++] =
            ScriptParticleCollisionEvent{event.intersection, event.normal, event.velocity, event.colliderInstanceID};
    }
    return copied;
}

std::span<const ParticleScriptCall> ParticleCollisionScriptCalls()
{
    return kCollisionScriptCalls;
}
