// Sub-emitters: the frame's snapshots of the child systems, the request queue the update job fills, and the
// emission into a child on the main thread.

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Particles/ParticleFrameTime.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {
// Queued requests per frame at most.
constexpr uint64_t kMaxQueuedRequests = 1024;
// Below this a step or a heading does not count.
constexpr float kMinEstimateStep = 0.0001f;
constexpr float kMinHeading = 0.00001f;
constexpr float kMinChildStep = 0.0001f;
// Immediate triggers (outside a frame update) nest at most this deep.
constexpr int kMaxChainDepth = 16;

// The systems on the current chain of immediate triggers of this thread: a chain that comes back to one of them
// stops there, so cycles of children cannot recurse.
struct TriggerChain
{
    ParticleSystem* systems[kMaxChainDepth];
    int depth = 0;

    bool Contains(const ParticleSystem* system) const
    {
        return std::find(systems, systems + depth, system) != systems + depth;
    }
};
thread_local TriggerChain t_Chain;

SubEmitterSnapshot* AllocateSnapshots(int count)
{
    if (count <= 0)
        return nullptr;
    void* block =
        AllocateWithOptions(sizeof(SubEmitterSnapshot) * static_cast<size_t>(count), alignof(SubEmitterSnapshot),
                            kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__);
    if (!block)
        return nullptr;
    SubEmitterSnapshot* snapshots = static_cast<SubEmitterSnapshot*>(block);
    for (int i = 0; i < count; ++i)
        new (snapshots + i) SubEmitterSnapshot();
    return snapshots;
}

ParticleSystem* SnapshotChild(const ParticleRuntimeState& state, int32_t kind, int32_t index)
{
    const SubEmitterSnapshot* lists[3] = {state.birthSubEmitters, state.collisionSubEmitters, state.deathSubEmitters};
    const int32_t counts[3] = {state.birthSubEmitterCount, state.collisionSubEmitterCount, state.deathSubEmitterCount};
    if (kind < SubModule::kBirth || kind > SubModule::kDeath || index < 0 || index >= counts[kind] || !lists[kind])
        return nullptr;
    const SubEmitterSnapshot& snapshot = lists[kind][index];
    return StillExists(snapshot.instanceID, snapshot.system) ? snapshot.system : nullptr;
}

void FreeSnapshots(SubEmitterSnapshot*& snapshots, int32_t& count)
{
    if (snapshots) {
        for (int32_t i = 0; i < count; ++i) {
            SubEmitterSnapshot& snapshot = snapshots[i];
            // The child gets its advanced generator back, so its randoms do not repeat every frame.
            if (StillExists(snapshot.instanceID, snapshot.system))
                snapshot.system->GetEmissionModule().random = snapshot.emission.random;
            snapshot.~SubEmitterSnapshot();
        }
        FreeWithLabel(snapshots, kMemTempAlloc);
    }
    snapshots = nullptr;
    count = 0;
}
} // namespace

void ParticleSystem::BuildSubEmitterSnapshots()
{
    ParticleRuntimeState& state = *m_State;
    struct List
    {
        SubEmitterSnapshot*& snapshots;
        int32_t& count;
    };
    List lists[3] = {{state.birthSubEmitters, state.birthSubEmitterCount},
                     {state.collisionSubEmitters, state.collisionSubEmitterCount},
                     {state.deathSubEmitters, state.deathSubEmitterCount}};
    for (int kind = SubModule::kBirth; kind <= SubModule::kDeath; ++kind) {
        ParticleSystem* children[SubModule::kPerKind];
        const int count = m_SubModule->GetSubEmitters(kind, children);
        List& list = lists[kind];
        list.snapshots = AllocateSnapshots(count);
        if (!list.snapshots)
            continue;
        list.count = count;
        for (int k = 0; k < count; ++k) {
            ParticleSystem& child = *children[k];
            SubEmitterSnapshot& snapshot = list.snapshots[k];
            ParticleSystemSettings& childSettings = *child.m_Settings;
            snapshot.emission = child.m_EmissionModule;
            snapshot.startLifetime = child.m_InitialModule->startLifetime.scalar;
            snapshot.startDelay = childSettings.startDelay.ValueAt(0.0f, SeededRandom01(childSettings.randomSeed));
            snapshot.duration = childSettings.looping ? FLT_MAX : childSettings.lengthInSec;
            snapshot.system = &child;
            snapshot.instanceID = child.GetInstanceID();
            // A child emits only what it is sent.
            child.ApplyChannelRequirements();
            ParticleRuntimeState& childState = *child.m_State;
            childState.stopping = true;
            childState.modifiedSincePlay = true;
            childState.isSubEmitter = true;
        }
    }
}

void ParticleSystem::FreeSubEmitterFrame()
{
    ParticleRuntimeState& state = *m_State;
    FreeSnapshots(state.birthSubEmitters, state.birthSubEmitterCount);
    FreeSnapshots(state.collisionSubEmitters, state.collisionSubEmitterCount);
    FreeSnapshots(state.deathSubEmitters, state.deathSubEmitterCount);
    if (state.subEmitterRequests)
        FreeWithLabel(state.subEmitterRequests, kMemTempAlloc);
    state.subEmitterRequests = nullptr;
    state.subEmitterRequestCount = 0;
    state.subEmitterRequestCapacity = 0;
}

uint32_t ParticleSystem::EstimateEmission(float deltaTime, bool fixedSteps)
{
    const ParticleSystemSettings& settings = *m_Settings;
    const ParticleRuntimeState& state = *m_State;
    float q = fixedSteps ? ParticleFrameTime::Current().fixedDeltaTime
                         : (deltaTime <= 0.03f ? deltaTime : deltaTime / std::ceil(deltaTime / 0.03f));
    q *= settings.speed;
    if (!(q >= kMinEstimateStep))
        return 0;
    // A copy of the generator: sizing the queue must not change what the update emits.
    XorShiftRandom generator = m_EmissionModule.random;
    float spacing = 0.0f;
    float remainder = 0.0f;
    float t0 = state.time;
    uint64_t running = m_Particles->GetParticleCount();
    uint64_t sum = 0;
    float remaining = deltaTime;
    // The queue holds at most 1024 requests, so counting stops once the sum passes that.
    for (uint32_t k = 1; remaining >= q && sum < kMaxQueuedRequests; ++k) {
        remaining -= q;
        float t1 = t0 + static_cast<float>(k) * q;
        float step = q;
        if (settings.looping) {
            t1 = std::fmod(t1, settings.lengthInSec);
        } else {
            t1 = std::min(t1, settings.lengthInSec);
            step = t1 - t0;
        }
        if (m_EmissionModule.enabled)
            running += m_EmissionModule
                           .CountParticlesToEmit(spacing, remainder, generator, state.emitterVelocity, t0, t1, step,
                                                 settings.lengthInSec)
                           .total;
        sum += running;
        t0 = t1;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(sum + running + 5, UINT32_MAX));
}

void ParticleSystem::TriggerSubEmitterForParticle(float& spacing, float& remainder, SubEmitterSnapshot& snapshot,
                                                  int32_t kind, int32_t subEmitterIndex,
                                                  const ParticleArrays& particles, uint32_t index, float emissionTime,
                                                  float window, float duration)
{
    ParticleRuntimeState& state = *m_State;
    Vector3f position = particles.position[index];
    Vector3f velocity = particles.velocity[index] + particles.animatedVelocity[index];
    if (m_Settings->moveWithTransform) {
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
    const EmissionCounts counts =
        snapshot.emission.CountParticlesToEmit(spacing, remainder, snapshot.emission.random, velocity,
                                               std::max(emissionTime - window, 0.0f), emissionTime, window, duration);
    if (counts.total == 0)
        return;
    SubEmitterRequest request;
    request.emitSpacing = spacing;
    request.emitRemainder = remainder;
    request.position = position;
    request.velocity = velocity;
    request.kind = kind;
    request.subEmitterIndex = subEmitterIndex;
    request.particleCount = static_cast<int32_t>(std::min<uint32_t>(counts.total, INT32_MAX));
    request.spacedCount = static_cast<int32_t>(std::min<uint32_t>(counts.rateCount, INT32_MAX));
    request.step = window;
    request.emissionTime = emissionTime;
    request.age = 0.0f;
    if (state.frameUpdate) {
        if (state.subEmitterRequestCount < state.subEmitterRequestCapacity)
            state.subEmitterRequests[state.subEmitterRequestCount++] = request;
        return;
    }
    ParticleSystem* child = snapshot.system;
    if (!child || child == this || t_Chain.Contains(child) || t_Chain.depth >= kMaxChainDepth)
        return;
    t_Chain.systems[t_Chain.depth++] = this;
    TriggerSubEmitter(*child, request, true);
    --t_Chain.depth;
}

void ParticleSystem::TriggerSubEmitter(ParticleSystem& child, const SubEmitterRequest& request, bool intoIncoming)
{
    if (request.particleCount <= 0)
        return;
    const ParticleSystemSettings& settings = *child.m_Settings;
    ParticleRuntimeState& state = *child.m_State;
    child.UpdateEmitterMatrices();

    Vector3f forward = request.velocity;
    const float length = Magnitude(forward);
    forward = length > kMinHeading ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
    const float d = std::fabs(forward.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * d + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - d);
    Quaternionf rotation = Quaternionf::Identity();
    static_cast<void>(LookRotationToQuaternion(forward, up, &rotation));
    EmissionSource source;
    source.matrix.SetTR(request.position, rotation);
    source.emitterVelocity = request.velocity;
    if (settings.moveWithTransform) {
        Matrix4x4f local = state.worldToLocal;
        local *= source.matrix;
        source.matrix = local;
        source.emitterVelocity = state.worldToLocal.MultiplyVector3(request.velocity);
    }
    source.spacing = request.emitSpacing;
    source.remainder = request.emitRemainder;
    float time = request.emissionTime;
    if (settings.looping)
        time = std::fmod(time, settings.lengthInSec);

    ParticleArrays& block = intoIncoming ? child.m_IncomingParticles : *child.m_Particles;
    const uint32_t first = block.GetParticleCount();
    // A mesh shape already held by the child's own update stays held; otherwise it is held for this emission.
    const bool heldMesh = child.m_ShapeModule.sharedMeshData != nullptr;
    if (child.m_ShapeModule.enabled && !heldMesh)
        child.m_ShapeModule.PrepareMesh(state.worldToLocal);
    child.EmitParticlesFrom(block, source, time, request.step, static_cast<uint32_t>(request.spacedCount),
                            static_cast<uint32_t>(request.particleCount), 0.0f);
    if (!heldMesh)
        child.m_ShapeModule.ReleaseMesh();
    if (first == 0 && block.GetParticleCount() > 0)
        child.StartForEmission();

    const float h = ParticleFrameTime::Current().fixedDeltaTime;
    if (!(h > kMinChildStep))
        return;
    // The request's particles catch up with the steps the parent ran after queuing it.
    for (float age = request.age; age >= h && first < block.GetParticleCount(); age -= h) {
        child.UpdateModules(block, first, block.GetParticleCount(), h);
        child.Integrate(block, first, h);
        if (child.m_SubModule->enabled)
            SubModule::UpdateBirths(child, state, block, first, block.GetParticleCount(), h);
    }
}

void ParticleSystem::ExecuteSubEmitterRequests()
{
    ParticleRuntimeState& state = *m_State;
    // A child stepped here may queue more requests into this same queue (a system that is its own child); they
    // run in order too, and the queue's capacity bounds them.
    for (int32_t r = 0; r < state.subEmitterRequestCount; ++r) {
        const SubEmitterRequest request = state.subEmitterRequests[r];
        // The child the job counted for, while it exists: one destroyed since (by a script beside the jobs) is
        // skipped, and the others keep their requests rather than shifting into its place.
        if (ParticleSystem* child = SnapshotChild(state, request.kind, request.subEmitterIndex))
            TriggerSubEmitter(*child, request, false);
    }
    state.subEmitterRequestCount = 0;
}

void ParticleSystem::StartForEmission()
{
    if (!IsActive())
        return;
    ParticleRuntimeState& state = *m_State;
    // A playing system goes on emitting by its own rate; one that was not playing (or was already stopping) plays
    // the new particles out and stops.
    if (!state.playing || state.stopping) {
        state.stopping = true;
        state.stopTime = GetTimeManager().GetCurTime();
    }
    state.playing = true;
    AddToManager();
}
