// Simulating a particle system outside the frame update: Simulate with its window and emission warm-up, and the
// closed-form playback of systems nobody sees.

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Particles/ParticleFrameTime.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kWarmUpEpsilon = 0.0001f;
constexpr const char* kPrecisionMessage = "Precision issue while prewarming particle system - 'Duration' or 'Start "
                                          "Lifetime' is likely a too large value.";

double Now()
{
    return GetTimeManager().GetCurTime();
}

// Elapsed time folded into one loop of a looping system.
float Wrap(double elapsed, bool looping, float length)
{
    return static_cast<float>(looping ? std::fmod(elapsed, double(length)) : elapsed);
}
} // namespace

// ---- Simulate ----

void ParticleSystem::Simulate(float time, bool restart)
{
    // NaN fails this too: a script's bad time changes nothing.
    if (!(time >= 0.0f))
        return;
    ParticleRuntimeState& state = *m_State;
    const auto stopAndClear = [this] {
        Stop();
        ClearParticles(false);
        UpdateBounds();
        EndUpdate();
    };
    if (restart) {
        ReseedModules();
        stopAndClear();
        Play(false);
        if (state.time == 0.0f && state.delayRemaining > 0.0f) {
            state.delayRemaining -= time;
            time = std::max(-state.delayRemaining, 0.0f);
            state.delayRemaining = std::max(state.delayRemaining, 0.0f);
        }
        float length = 0.0f;
        if (!RunSimulationWindow(time, length)) {
            stopAndClear();
        } else {
            RunSimulateStep(length, CanPlayProcedurally());
            Pause();
        }
    } else {
        state.playing = true;
        RunSimulateStep(time, false);
        Pause();
    }
    const CollisionModule& collision = *m_CollisionModule;
    if (collision.enabled && collision.collisionMessages)
        m_Particles->SwapCollisionEventLists();
}

bool ParticleSystem::CanPlayProcedurally() const
{
    const ParticleRuntimeState& state = *m_State;
    if (!state.proceduralCapable || state.modifiedSincePlay)
        return false;
    const ParticleSystemRenderer* renderer = FindParticleRenderer(*this);
    return !renderer || renderer->GetSettings().renderMode != ParticleRendererSettings::kStretched;
}

void ParticleSystem::RunSimulateStep(float length, bool procedural)
{
    ParticleRuntimeState& state = *m_State;
    state.frameUpdate = false;
    BeginUpdate(length, true);
    // The emitter does not move during a simulation: its start position is where it is now.
    if (state.firstUpdate) {
        state.previousPosition = state.localToWorld.GetPosition();
        state.firstUpdate = false;
    }
    Update(*m_Particles, length, true, procedural, 0);
    EndUpdate();
}

float ParticleSystem::LargestChainLifetime(float base) const
{
    // Walked with a visited list: children may name each other in a cycle.
    struct Pending
    {
        const ParticleSystem* system;
        float lifetime;
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.push_back({this, base});
    dynamic_array<const ParticleSystem*> visited(kMemTempAlloc);
    visited.push_back(this);
    float largest = 0.0f;
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        if (!current.system->m_SubModule->enabled)
            continue;
        ParticleSystem* children[3 * SubModule::kPerKind];
        const int count = current.system->m_SubModule->GetAllSubEmitters(children);
        for (int k = 0; k < count; ++k) {
            const ParticleSystem* child = children[k];
            if (std::find(visited.begin(), visited.end(), child) != visited.end())
                continue;
            visited.push_back(child);
            const float lifetime = child->m_InitialModule->startLifetime.ValueRange().max + current.lifetime;
            largest = std::max(largest, lifetime);
            pending.push_back({child, lifetime});
        }
    }
    return largest;
}

bool ParticleSystem::RunSimulationWindow(float requested, float& length)
{
    ParticleSystemSettings& settings = *m_Settings;
    ParticleRuntimeState& state = *m_State;
    const float h = ParticleFrameTime::Current().fixedDeltaTime;
    const float T = m_InitialModule->startLifetime.ValueRange().max;
    const float D = settings.lengthInSec;
    if (!settings.looping && requested > D + T)
        return false;
    const float S = m_SubModule->enabled ? LargestChainLifetime(T) : 0.0f;
    const float W = std::max(T, S);
    // A fixed step that is not a positive number fails the precision check below.
    const float r = h > 0.0f ? std::fmod(requested, h) : 0.0f;
    length = W + r;
    float s = requested - W - r;
    if (!settings.prewarm) {
        s = std::max(s, 0.0f);
        length = std::min(length, requested);
    }
    float sign = 1.0f;
    const float before = s;
    if (s < 0.0f) {
        sign = -1.0f;
        // Raised by whole loops at once: a huge lifetime would take forever one loop at a time.
        s += std::ceil(-s / D) * D;
        // Rounding of a huge raise; the precision check then fails anyway.
        if (s < 0.0f)
            s = 0.0f;
    }
    const float e = std::fabs(before) + s;
    state.time = std::fmod(s, D);
    if (!(s + h > s) || !(e + h > e) || !std::isfinite(length)) {
        ReportMessage(kPrecisionMessage, 0, __FILE__, __LINE__, kReportError, GetInstanceID());
        return false;
    }
    float spacing = 0.0f;
    float remainder = 0.0f;
    const Vector3f still(0.0f, 0.0f, 0.0f);
    for (; e > s + kWarmUpEpsilon; s += h)
        if (m_EmissionModule.enabled)
            static_cast<void>(m_EmissionModule.CountParticlesToEmit(spacing, remainder, m_EmissionModule.random, still,
                                                                    std::fmod(s, D), std::fmod(s + h, D), h, D));
    state.emitRemainder = (sign > 0.0f ? remainder : 1.0f - remainder) + kWarmUpEpsilon;
    return true;
}

// ---- Closed-form playback ----

void ParticleSystem::EnterProceduralPlayback()
{
    ParticleRuntimeState& state = *m_State;
    state.proceduralPlayback = true;
    state.invisibleSince = Now();
    RemoveFromManager();
}

void ParticleSystem::OnRendererVisibilityChanged(bool visible)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->SyncJobs(false);
    ParticleRuntimeState& state = *m_State;
    if (!visible) {
        const ParticleSystemRenderer* renderer = FindParticleRenderer(*this);
        if (renderer && renderer->IsInScene() && !state.proceduralPlayback && CanPlayProcedurally())
            EnterProceduralPlayback();
        return;
    }
    if (!state.proceduralPlayback)
        return;
    state.proceduralPlayback = false;
    if (!state.playing)
        return;
    const ParticleSystemSettings& settings = *m_Settings;
    const double now = Now();
    const double elapsed = now - state.invisibleSince;
    const double lifetime = m_InitialModule->startLifetime.scalar;
    const double D = settings.lengthInSec;
    if ((!settings.looping && lifetime + D < state.time + elapsed) ||
        (state.stopping && lifetime < now - state.stopTime)) {
        Stop();
        Clear(true, false);
        return;
    }
    const bool stopping = state.stopping;
    const double stopTime = state.stopTime;
    if (stopTime <= state.invisibleSince) {
        Simulate(Wrap(elapsed, settings.looping, settings.lengthInSec), false);
    } else {
        // It played on for a while unseen before it was told to stop.
        state.stopping = false;
        const float untilStop = Wrap(stopTime - state.invisibleSince, settings.looping, settings.lengthInSec);
        Simulate(untilStop, false);
        state.stopping = true;
        Simulate(Wrap(elapsed - untilStop, settings.looping, settings.lengthInSec), false);
    }
    Play(true);
    state.stopping = stopping;
    state.stopTime = stopTime;
}

void ParticleSystem::RecordProceduralStep(float t1, float step, uint32_t spacedCount, uint32_t count)
{
    ParticleRuntimeState& state = *m_State;
    const uint64_t recorded = m_ProceduralRecorded;
    const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int32_t>(m_InitialModule->maxNumParticles, 0)),
                                              ParticleArrays::kMaxParticleCount);
    const uint64_t room = recorded < limit ? limit - recorded : 0;
    const uint32_t capped = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    if (capped == 0)
        return;
    ProceduralEmission batch;
    batch.emissionTime = t1;
    batch.age = 0.0f;
    batch.emitRemainder = state.emitRemainder;
    batch.emitSpacing = state.emitSpacing * step;
    batch.count = capped;
    batch.spacedCount = std::min(spacedCount, capped);
    const size_t before = state.proceduralEmissions.size();
    state.proceduralEmissions.push_back(batch);
    if (state.proceduralEmissions.size() > before)
        m_ProceduralRecorded += capped;
}

void ParticleSystem::RebuildFromProceduralEmissions(ParticleArrays& particles)
{
    ParticleSystemSettings& settings = *m_Settings;
    ParticleRuntimeState& state = *m_State;
    static_cast<void>(particles.Resize(0));
    uint64_t total = 0;
    for (const ProceduralEmission& batch : state.proceduralEmissions)
        total += batch.count;
    particles.Reserve(static_cast<uint32_t>(std::min<uint64_t>(total, ParticleArrays::kMaxParticleCount)));
    Matrix4x4f emission;
    emission.SetIdentity();
    if (!settings.moveWithTransform)
        emission = state.localToWorld;
    dynamic_array<ProceduralEmission>& batches = state.proceduralEmissions;
    for (size_t index = 0; index < batches.size();) {
        const uint32_t first = particles.GetParticleCount();
        // Without a shape the batch start gives the motion too: one pass over the batch instead of two.
        const bool placed = m_ShapeModule.enabled;
        m_InitialModule->StartBatch(settings, state, particles, batches[index], !placed);
        if (particles.GetParticleCount() == first) {
            // Every particle of the batch has expired: the last batch takes its place and is looked at next.
            batches[index] = batches.back();
            batches.pop_back();
            continue;
        }
        if (placed) {
            m_ShapeModule.PlaceParticles(state, particles, emission, first, true);
            ApplyProceduralMotion(particles, first, batches[index]);
        }
        ++index;
    }
    if (m_RotationModule->enabled)
        m_RotationModule->ApplySinceBirth(particles, m_InitialModule->randomizeRotationDirection);
    if (m_VelocityModule->enabled)
        m_VelocityModule->ApplyProcedural(settings, state, particles);
    if (m_ForceModule->enabled)
        m_ForceModule->ApplySinceBirth(settings, state, particles);
}

void ParticleSystem::ApplyProceduralMotion(ParticleArrays& particles, uint32_t first, const ProceduralEmission& batch)
{
    const ParticleSystemSettings& settings = *m_Settings;
    const float normalizedTime = batch.emissionTime / settings.lengthInSec;
    const Vector3f g = m_InitialModule->GetGravity(settings, *m_State);
    MinMaxCurve& startSpeed = m_InitialModule->startSpeed;
    const uint32_t end = particles.GetParticleCount();
    // A constant speed draws nothing: the seeded value is only worked out for a speed that varies.
    const bool constantSpeed = startSpeed.minMaxState == MinMaxCurveState::ScalarValue;
    for (uint32_t i = first; i < end; ++i) {
        const Vector3f startVelocity =
            particles.velocity[i] *
            (constantSpeed
                 ? startSpeed.scalar
                 : startSpeed.ValueAt(normalizedTime, SeededRandom01(particles.randomSeed[i] + kStartSpeedSeedOffset)));
        // The age the batch start gave it: particles dead at birth were left out, so a place in the batch no
        // longer names its share of the step.
        const float age = particles.lifetimePercent[i] * 0.01f / particles.invStartLifetime[i];
        MoveSinceBirth(particles.position[i], startVelocity, g, age, particles.position[i], particles.velocity[i]);
    }
}
