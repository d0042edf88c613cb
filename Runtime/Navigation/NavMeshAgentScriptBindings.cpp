#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshScriptBindings.h"

#include <cstdint>

namespace {
NavMeshAgent& Agent(MonoObject* self)
{
    return ScriptingThis<NavMeshAgent>(self);
}

int32_t NavMeshAgent_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target)
{
    return ScriptingBool(Agent(self).SetDestination(*target));
}

void NavMeshAgent_INTERNAL_set_destination(MonoObject* self, const Vector3f* target)
{
    Agent(self).SetDestination(*target);
}

void NavMeshAgent_INTERNAL_get_destination(MonoObject* self, Vector3f* value)
{
    *value = Agent(self).GetDestination();
}

float NavMeshAgent_get_stoppingDistance(MonoObject* self)
{
    return Agent(self).GetStoppingDistance();
}

void NavMeshAgent_set_stoppingDistance(MonoObject* self, float value)
{
    Agent(self).SetStoppingDistance(value);
}

float NavMeshAgent_get_speed(MonoObject* self)
{
    return Agent(self).GetSpeed();
}

void NavMeshAgent_set_speed(MonoObject* self, float value)
{
    Agent(self).SetSpeed(value);
}

void NavMeshAgent_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Agent(self).GetVelocity();
}

void NavMeshAgent_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    Agent(self).SetVelocity(*value);
}

float NavMeshAgent_get_remainingDistance(MonoObject* self)
{
    return Agent(self).GetRemainingDistance();
}

int32_t NavMeshAgent_get_hasPath(MonoObject* self)
{
    return ScriptingBool(Agent(self).HasPath());
}

int32_t NavMeshAgent_get_pathPending(MonoObject* self)
{
    return ScriptingBool(Agent(self).IsPathPending());
}

int32_t NavMeshAgent_get_pathStatus(MonoObject* self)
{
    return Agent(self).GetPathStatus();
}

int32_t NavMeshAgent_get_isOnNavMesh(MonoObject* self)
{
    return ScriptingBool(Agent(self).IsOnNavMesh());
}

int32_t NavMeshAgent_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position)
{
    return ScriptingBool(Agent(self).Warp(*position));
}

void NavMeshAgent_StopInternal(MonoObject* self)
{
    Agent(self).Stop();
}

void NavMeshAgent_Resume(MonoObject* self)
{
    Agent(self).Resume();
}

void NavMeshAgent_ResetPath(MonoObject* self)
{
    Agent(self).ResetPath();
}

// In the table's order; the rest of the agent's calls are not bound yet.
const char* const kNavMeshAgentScriptNames[] = {
    "OrbelEngine.NavMeshAgent::INTERNAL_CALL_SetDestination",
    "OrbelEngine.NavMeshAgent::INTERNAL_set_destination",
    "OrbelEngine.NavMeshAgent::INTERNAL_get_destination",
    "OrbelEngine.NavMeshAgent::get_stoppingDistance",
    "OrbelEngine.NavMeshAgent::set_stoppingDistance",
    "OrbelEngine.NavMeshAgent::INTERNAL_get_velocity",
    "OrbelEngine.NavMeshAgent::INTERNAL_set_velocity",
    "OrbelEngine.NavMeshAgent::get_remainingDistance",
    "OrbelEngine.NavMeshAgent::get_hasPath",
    "OrbelEngine.NavMeshAgent::get_pathPending",
    "OrbelEngine.NavMeshAgent::get_pathStatus",
    "OrbelEngine.NavMeshAgent::INTERNAL_CALL_Warp",
    "OrbelEngine.NavMeshAgent::StopInternal",
    "OrbelEngine.NavMeshAgent::Resume",
    "OrbelEngine.NavMeshAgent::ResetPath",
    "OrbelEngine.NavMeshAgent::get_speed",
    "OrbelEngine.NavMeshAgent::set_speed",
    "OrbelEngine.NavMeshAgent::get_isOnNavMesh",
    nullptr,
};

const void* const kNavMeshAgentScriptFunctions[] = {
    InternalCallEntry(&NavMeshAgent_INTERNAL_CALL_SetDestination),
    InternalCallEntry(&NavMeshAgent_INTERNAL_set_destination),
    InternalCallEntry(&NavMeshAgent_INTERNAL_get_destination),
    InternalCallEntry(&NavMeshAgent_get_stoppingDistance),
    InternalCallEntry(&NavMeshAgent_set_stoppingDistance),
    InternalCallEntry(&NavMeshAgent_INTERNAL_get_velocity),
    InternalCallEntry(&NavMeshAgent_INTERNAL_set_velocity),
    InternalCallEntry(&NavMeshAgent_get_remainingDistance),
    InternalCallEntry(&NavMeshAgent_get_hasPath),
    InternalCallEntry(&NavMeshAgent_get_pathPending),
    InternalCallEntry(&NavMeshAgent_get_pathStatus),
    InternalCallEntry(&NavMeshAgent_INTERNAL_CALL_Warp),
    InternalCallEntry(&NavMeshAgent_StopInternal),
    InternalCallEntry(&NavMeshAgent_Resume),
    InternalCallEntry(&NavMeshAgent_ResetPath),
    InternalCallEntry(&NavMeshAgent_get_speed),
    InternalCallEntry(&NavMeshAgent_set_speed),
    InternalCallEntry(&NavMeshAgent_get_isOnNavMesh),
};
static_assert(sizeof(kNavMeshAgentScriptNames) / sizeof(kNavMeshAgentScriptNames[0]) ==
                  sizeof(kNavMeshAgentScriptFunctions) / sizeof(kNavMeshAgentScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

namespace {
int32_t NavMeshObstacle_get_carving(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<NavMeshObstacle>(self).GetCarving());
}

void NavMeshObstacle_set_carving(MonoObject* self, uint8_t carve)
{
    ScriptingThis<NavMeshObstacle>(self).SetCarving(carve != 0);
}

// The rest of the obstacle's calls are not bound yet.
const char* const kNavMeshObstacleScriptNames[] = {
    "OrbelEngine.NavMeshObstacle::get_carving",
    "OrbelEngine.NavMeshObstacle::set_carving",
    nullptr,
};

const void* const kNavMeshObstacleScriptFunctions[] = {
    InternalCallEntry(&NavMeshObstacle_get_carving),
    InternalCallEntry(&NavMeshObstacle_set_carving),
};
} // namespace

void RegisterNavMeshAgentScriptBindings()
{
    RegisterInternalCallFamily(kNavMeshAgentScriptNames, kNavMeshAgentScriptFunctions);
    RegisterInternalCallFamily(kNavMeshObstacleScriptNames, kNavMeshObstacleScriptFunctions);
}
