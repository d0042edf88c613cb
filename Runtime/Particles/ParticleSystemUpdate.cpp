// The frame update of one particle system: emitter matrices, the step loop, emission, integration and bounds.

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleFrameTime.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Longest step of a frame update, in seconds of scaled time.
constexpr float kMaxStep = 0.03f;
// Below this a step lets no time pass.
constexpr float kMinStep = 0.00001f;
// Most steps one frame update runs: a huge finite playback speed would otherwise step for minutes in catch-up
// steps of a second (a second of pending time per step, up to 2^24 of them); what is left is dropped.
constexpr int32_t kMaxFrameSteps = 1000;
// Emitter speeds and emission estimates ignore frames shorter than this.
constexpr float kMinDeltaTime = 0.0001f;
// The bounds margin per unit of start size: a quad's half diagonal.
constexpr float kSizeMarginFactor = 0.71f;

// Stretched quads reach back along the velocity; slower particles are drawn unstretched.
constexpr float kMinStretchSqrSpeed = 0.00001f;
// Makes up for the error of an approximate reciprocal square root, so the stretched end is never short.
constexpr float kStretchLengthCorrection = 1.0002443f;
// Deaths fire what a child emits over the first instant of its loop, so its bursts at time 0 fire.
constexpr float kDeathWindow = 0.0001f;

// The step length of a frame update of ds seconds: the fixed step, or ds cut into equal steps of at most 0.03 s.
float StepLength(float ds, bool fixedSteps)
{
    if (fixedSteps)
        return ParticleFrameTime::Current().fixedDeltaTime;
    return ds <= kMaxStep ? ds : ds / std::ceil(ds / kMaxStep);
}

Vector3f ColumnLengths(const Matrix4x4f& matrix)
{
    return Vector3f(Magnitude(matrix.GetAxisX()), Magnitude(matrix.GetAxisY()), Magnitude(matrix.GetAxisZ()));
}

// As scripts read it; 0 without a time manager.
float TimeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
}

void AdvanceRotations(ParticleArrays& particles, uint32_t first, uint32_t end, float step)
{
    if (!particles.HasAngularVelocity())
        return;
    for (uint32_t i = first; i < end; ++i)
        particles.rotation[i] += particles.angularVelocity[i] * step;
    if (!particles.Has3DRotation())
        return;
    for (uint32_t i = first; i < end; ++i) {
        particles.rotationX[i] += particles.angularVelocityX[i] * step;
        particles.rotationY[i] += particles.angularVelocityY[i] * step;
    }
}
} // namespace

ParticleSystemRenderer* FindParticleRenderer(const ParticleSystem& system)
{
    const GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject ? static_cast<ParticleSystemRenderer*>(
                            gameObject->FindComponentExactClass(ParticleSystemRenderer::kClassID))
                      : nullptr;
}

// ---- Emitter matrices and channels ----

void ParticleSystem::UpdateEmitterMatrices()
{
    ParticleRuntimeState& state = *m_State;
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
    if (!transform) {
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.renderScale = Vector3f(1.0f, 1.0f, 1.0f);
        return;
    }
    switch (m_Settings->scalingMode) {
    case ParticleSystemSettings::kScalingHierarchy:
        state.localToWorld = transform->GetLocalToWorldMatrix();
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.renderScale = ColumnLengths(state.localToWorld);
        break;
    case ParticleSystemSettings::kScalingShape:
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        state.shapeScale = transform->GetLossyScale();
        state.renderScale = Vector3f(1.0f, 1.0f, 1.0f);
        break;
    default:
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        state.localToWorld.Scale(transform->GetLocalScale());
        state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.renderScale = transform->GetLocalScale();
        break;
    }
    // A degenerate scale has no inverse: particles then stay in the emitter's space as they are.
    if (!InvertAffineMatrix(state.localToWorld, state.worldToLocal))
        state.worldToLocal.SetIdentity();
}

void ParticleSystem::ApplyChannelRequirements()
{
    // Channels are only ever added, to both blocks alike; a refused one leaves its flag clear and the modules
    // skip it.
    ParticleArrays* blocks[2] = {m_Particles, &m_IncomingParticles};
    const RotationModule& rotation = *m_RotationModule;
    const RotationBySpeedModule& rotationBySpeed = *m_RotationBySpeedModule;
    const bool rotates3D = (m_InitialModule->enabled && m_InitialModule->rotation3D) ||
                           (rotation.enabled && rotation.separateAxes) ||
                           (rotationBySpeed.enabled && rotationBySpeed.separateAxes);
    const bool spins = rotation.enabled || rotationBySpeed.enabled;
    const InheritVelocityModule& inherit = *m_InheritVelocityModule;
    const bool inheritsAtBirthByCurve =
        inherit.enabled && inherit.m_Mode == 0 &&
        (inherit.m_Curve.minMaxState == MinMaxCurveState::ScaledCurve ||
         inherit.m_Curve.minMaxState == MinMaxCurveState::RandomBetweenCurves);
    for (ParticleArrays* block : blocks) {
        if (rotates3D && !block->Has3DRotation())
            static_cast<void>(block->Enable3DRotation());
        if (spins && !block->HasAngularVelocity())
            static_cast<void>(block->EnableAngularVelocity());
        if (inheritsAtBirthByCurve && !block->HasEmitterVelocity())
            static_cast<void>(block->EnableEmitterVelocity());
    }
}

// ---- The update pipeline ----

namespace {
void MergeIncoming(ParticleArrays& particles, ParticleArrays& incoming)
{
    const uint32_t incomingCount = incoming.GetParticleCount();
    if (incomingCount == 0)
        return;
    const uint32_t count = particles.GetParticleCount();
    // Past the block's cap the incoming particles are dropped rather than half-merged.
    if (particles.Resize(count + std::min(incomingCount, ParticleArrays::kMaxParticleCount - count)) &&
        !particles.AppendFrom(incoming, count, particles.HasAxisOfRotation(), particles.GetEmitAccumulatorCount() > 0))
        static_cast<void>(particles.Resize(count));
    static_cast<void>(incoming.Resize(0));
}
} // namespace

void ParticleSystem::BeginUpdate(float deltaTime, bool fixedSteps)
{
    ParticleRuntimeState& state = *m_State;
    state.previousPosition = state.localToWorld.GetPosition();
    UpdateEmitterMatrices();
    m_InitialModule->ReadSceneGravity(state);
    MergeIncoming(*m_Particles, m_IncomingParticles);
    // What an earlier update left unfinished goes first.
    FreeSubEmitterFrame();
    if (m_SubModule->enabled) {
        const int births = m_SubModule->CountSubEmitters(SubModule::kBirth);
        if (births > 0) {
            static_cast<void>(m_Particles->SetEmitAccumulatorCount(births));
            static_cast<void>(m_IncomingParticles.SetEmitAccumulatorCount(births));
        }
        BuildSubEmitterSnapshots();
    }
    if (state.frameUpdate) {
        const uint64_t snapshots = uint64_t(state.birthSubEmitterCount) + uint64_t(state.collisionSubEmitterCount) +
                                   uint64_t(state.deathSubEmitterCount);
        const uint64_t capacity =
            snapshots > 0 ? std::min<uint64_t>(snapshots * EstimateEmission(deltaTime, fixedSteps), 1024) : 0;
        if (capacity > 0) {
            void* block = AllocateWithOptions(sizeof(SubEmitterRequest) * capacity, alignof(SubEmitterRequest),
                                              kMemTempAlloc, kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__);
            state.subEmitterRequests = static_cast<SubEmitterRequest*>(block);
            state.subEmitterRequestCapacity = block ? static_cast<int32_t>(capacity) : 0;
        }
    }
    const ParticleSystemRenderer* renderer = FindParticleRenderer(*this);
    state.hasRenderer = renderer != nullptr;
    if (renderer) {
        state.rendererSettings = renderer->GetSettings();
        state.rendererMeshExtent = renderer->GetLargestMeshExtent();
    }
    // The mesh a shape places on is held for the job.
    if (m_ShapeModule.enabled)
        m_ShapeModule.PrepareMesh(state.worldToLocal);
    // Gathered here, not in the job: the LateUpdate scripts running beside it may move or destroy wind zones.
    if (m_ExternalForcesModule->enabled) {
        ExternalForcesModule::AllocateWindZones(state);
        ExternalForcesModule::GatherWindZones(state, TimeSinceLevelLoad());
    }
    // The plane transforms are read here, where no script moves them meanwhile.
    m_CollisionModule->GatherPlanes(state);
}

void ParticleSystem::UpdateJob(void* system)
{
    ParticleSystem& self = *static_cast<ParticleSystem*>(system);
    self.Update(*self.m_Particles, self.jobDeltaTime, false, false, self.frameRayBudget);
}

void ParticleSystem::Update(ParticleArrays& particles, float deltaTime, bool fixedSteps, bool procedural,
                            int32_t rayBudget)
{
    ParticleSystemSettings& settings = *m_Settings;
    ParticleRuntimeState& state = *m_State;
    state.rayBudget = rayBudget;
    const Vector3f emitterPosition = state.localToWorld.GetPosition();
    if (state.firstUpdate) {
        state.previousPosition = emitterPosition;
        if (state.invisibleSince == 0.0)
            state.delayRemaining = settings.startDelay.ValueAt(0.0f, SeededRandom01(settings.randomSeed));
        state.firstUpdate = false;
    }
    if (state.playing && deltaTime > kMinDeltaTime)
        state.emitterVelocity = settings.moveWithTransform ? Vector3f(0.0f, 0.0f, 0.0f)
                                                           : (emitterPosition - state.previousPosition) / deltaTime;
    ApplyChannelRequirements();
    if (m_CollisionModule->enabled)
        m_CollisionModule->PlanesToSimulationSpace(settings, state);

    const float ds = deltaTime * std::max(settings.speed, 0.0f);
    const float step = StepLength(ds, fixedSteps);
    // NaN fails this too: no time passes and the bounds stay.
    if (!(step >= kMinStep))
        return;
    if (state.playing) {
        const float accumulatedBefore = state.accumulatedTime;
        state.accumulatedTime += ds;
        if (m_EmissionModule.m_Type != 0 && !state.stopping) {
            const float t0 = state.time;
            float t1 = state.time + ds + accumulatedBefore;
            t1 = settings.looping ? std::fmod(t1, settings.lengthInSec) : std::min(t1, settings.lengthInSec);
            EmissionCounts counts;
            if (m_EmissionModule.enabled)
                counts = m_EmissionModule.CountParticlesToEmit(state.emitSpacing, state.emitRemainder,
                                                               m_EmissionModule.random, state.emitterVelocity, t0, t1,
                                                               ds, settings.lengthInSec);
            EmitParticles(particles, t0, t1, ds, counts.rateCount, counts.total, 0.0f);
        }
        if (procedural) {
            m_ProceduralRecorded = 0;
            for (const ProceduralEmission& batch : state.proceduralEmissions)
                m_ProceduralRecorded += batch.count;
        }
        RunSteps(particles, step, procedural, fixedSteps ? std::numeric_limits<int32_t>::max() : kMaxFrameSteps);
        if (procedural)
            RebuildFromProceduralEmissions(particles);
    }
    UpdateBounds();
}

void ParticleSystem::RunSteps(ParticleArrays& particles, float firstStep, bool procedural, int32_t maxSteps)
{
    ParticleSystemSettings& settings = *m_Settings;
    ParticleRuntimeState& state = *m_State;
    if (state.time == 0.0f && state.delayRemaining > 0.0f) {
        state.delayRemaining -= state.accumulatedTime;
        state.accumulatedTime = std::max(-state.delayRemaining, 0.0f);
        state.delayRemaining = std::max(state.delayRemaining, 0.0f);
    }
    float h = firstStep;
    for (int32_t steps = 0; state.accumulatedTime >= h; ++steps) {
        if (steps == maxSteps) {
            state.accumulatedTime = 0.0f;
            break;
        }
        // Long pending times catch up in coarser steps; a coarser step carries over while it still fits.
        if (state.accumulatedTime > 10.0f && h <= 1.0f)
            h = std::min(1.0f, settings.lengthInSec);
        else if (state.accumulatedTime > 5.0f && state.accumulatedTime <= 10.0f && h <= 0.2f)
            h = std::min(0.2f, settings.lengthInSec);
        else if (state.accumulatedTime <= 5.0f)
            h = firstStep;
        // A pending time so large that a step no longer changes it (a huge playback speed) would never run out:
        // it is dropped.
        if (state.accumulatedTime - h == state.accumulatedTime) {
            state.accumulatedTime = 0.0f;
            break;
        }

        const float t0 = state.time;
        state.time += h;
        for (int32_t request = 0; request < state.subEmitterRequestCount; ++request)
            state.subEmitterRequests[request].age += h;
        if (settings.looping && state.time > settings.lengthInSec) {
            ++state.loopCount;
            state.time -= settings.lengthInSec;
        } else if (!settings.looping) {
            state.time = std::min(state.time, settings.lengthInSec);
        }
        const float t1 = state.time;
        const float remainingSteps = std::max(state.accumulatedTime / h - 1.0f, 0.0f);
        if (!settings.looping && state.time >= settings.lengthInSec) {
            state.stopped = true;
            state.stopping = true;
            state.stopTime = GetTimeManager().GetCurTime();
        }

        // Closed-form playback ages its batches instead of stepping particles.
        if (!procedural) {
            UpdateModules(particles, 0, particles.GetParticleCount(), h);
            Integrate(particles, 0, h);
            if (m_SubModule->enabled)
                SubModule::UpdateBirths(*this, state, particles, 0, particles.GetParticleCount(), h);
            if (m_CollisionModule->enabled)
                m_CollisionModule->Update(*this, state, particles, 0, h);
        } else {
            for (ProceduralEmission& batch : state.proceduralEmissions)
                batch.age += h;
        }

        if (m_EmissionModule.m_Type == 0 && !state.stopping) {
            EmissionCounts counts;
            if (m_EmissionModule.enabled)
                counts = m_EmissionModule.CountParticlesToEmit(state.emitSpacing, state.emitRemainder,
                                                               m_EmissionModule.random, state.emitterVelocity, t0, t1,
                                                               h, settings.lengthInSec);
            if (procedural)
                RecordProceduralStep(t1, h, counts.rateCount, counts.total);
            else
                EmitParticles(particles, t0, t1, h, counts.rateCount, counts.total, remainingSteps);
        }
        state.accumulatedTime -= h;
        MergeIncoming(particles, m_IncomingParticles);
        // Wind zones are looked up by the bounds.
        if (state.accumulatedTime >= h && m_ExternalForcesModule->enabled)
            UpdateBounds();
    }
}

void ParticleSystem::EndUpdate()
{
    if (FinishUpdate())
        SendScalingModeNotice();
}

bool ParticleSystem::FinishUpdate()
{
    ParticleRuntimeState& state = *m_State;
    // Every job of the frame is done: the children change only now.
    if (state.subEmitterRequestCount > 0)
        ExecuteSubEmitterRequests();
    FreeSubEmitterFrame();
    m_ShapeModule.ReleaseMesh();
    ExternalForcesModule::FreeWindZones(state);
    CollisionModule::FreePlanes(state);
    MergeIncoming(*m_Particles, m_IncomingParticles);
    if (ParticleSystemRenderer* renderer = FindParticleRenderer(*this))
        renderer->SetWorldAABB(GetWorldBounds());
    return state.scalingModeChanged;
}

void ParticleSystem::SendScalingModeNotice()
{
    m_State->scalingModeChanged = false;
    if (Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr)
        transform->SendTransformChanged(kScaleChanged);
}

// ---- Modules, integration and emission ----

void ParticleSystem::UpdateModules(ParticleArrays& particles, uint32_t first, uint32_t end, float step)
{
    if (first >= end)
        return;
    // In their fixed order; the modules not built yet join at their places.
    const ParticleSystemSettings& settings = *m_Settings;
    const ParticleRuntimeState& state = *m_State;
    const bool clearAngularVelocity = m_RotationModule->enabled || m_RotationBySpeedModule->enabled;
    m_InitialModule->Update(settings, state, particles, first, end, step, clearAngularVelocity);
    // Each particle's direction sign drawn once for both rotation passes (which stop at the particle count too).
    const float* rotationSigns = nullptr;
    const uint32_t signEnd = std::min(end, particles.GetParticleCount());
    if (clearAngularVelocity && particles.HasAngularVelocity() && first < signEnd) {
        m_RotationSigns.resize_uninitialized(signEnd - first);
        if (m_RotationSigns.size() == signEnd - first) {
            FillRotationDirectionSigns(particles, m_InitialModule->randomizeRotationDirection, first, signEnd,
                                       m_RotationSigns.data());
            rotationSigns = m_RotationSigns.data();
        }
    }
    if (m_RotationModule->enabled && rotationSigns)
        m_RotationModule->Update(particles, rotationSigns, first, end);
    if (m_VelocityModule->enabled)
        m_VelocityModule->Step(settings, state, particles, first, end);
    if (m_InheritVelocityModule->enabled)
        m_InheritVelocityModule->Update(settings, state, particles, first, end);
    if (m_ForceModule->enabled)
        m_ForceModule->Update(settings, state, particles, first, end, step);
    if (m_ExternalForcesModule->enabled)
        m_ExternalForcesModule->Update(settings, state, particles, first, end, step);
    if (m_ClampVelocityModule->enabled)
        m_ClampVelocityModule->Update(settings, state, particles, first, end, step);
    if (m_RotationBySpeedModule->enabled && rotationSigns)
        m_RotationBySpeedModule->Update(particles, rotationSigns, first, end);
}

void ParticleSystem::Integrate(ParticleArrays& particles, uint32_t first, float step)
{
    uint32_t end = particles.GetParticleCount();
    const float ageing = step * 100.0f;
    for (uint32_t i = first; i < end;) {
        particles.lifetimePercent[i] += particles.invStartLifetime[i] * ageing;
        if (particles.lifetimePercent[i] > 100.0f)
            KillParticle(particles, i, end);
        else
            ++i;
    }
    // Shrinking needs no memory.
    static_cast<void>(particles.Resize(end));
    for (uint32_t i = first; i < end; ++i)
        particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * step;
    AdvanceRotations(particles, first, end, step);
}

void ParticleSystem::KillParticle(ParticleArrays& particles, uint32_t index, uint32_t& end)
{
    ParticleRuntimeState& state = *m_State;
    for (int32_t k = 0; k < state.deathSubEmitterCount; ++k) {
        float spacing = 0.0f;
        float remainder = 0.0f;
        TriggerSubEmitterForParticle(spacing, remainder, state.deathSubEmitters[k], SubModule::kDeath, k, particles,
                                     index, kDeathWindow, kDeathWindow, 1.0f);
    }
    particles.CopyParticle(index, end - 1);
    --end;
}

void ParticleSystem::EmitParticles(ParticleArrays& particles, float t0, float t1, float step, uint32_t spacedCount,
                                   uint32_t count, float remainingSteps)
{
    (void)t0;
    const ParticleRuntimeState& state = *m_State;
    EmissionSource source;
    if (m_Settings->moveWithTransform)
        source.matrix.SetIdentity();
    else
        source.matrix = state.localToWorld;
    source.emitterVelocity = state.emitterVelocity;
    source.spacing = state.emitSpacing;
    source.remainder = state.emitRemainder;
    EmitParticlesFrom(particles, source, t1, step, spacedCount, count, remainingSteps);
}

void ParticleSystem::EmitParticlesFrom(ParticleArrays& particles, const EmissionSource& source, float t1, float step,
                                       uint32_t spacedCount, uint32_t count, float remainingSteps)
{
    if (count == 0)
        return;
    ParticleSystemSettings& settings = *m_Settings;
    ParticleRuntimeState& state = *m_State;
    const uint32_t old = particles.GetParticleCount();
    // Formed in 64 bits: a script may ask for any count and any limit.
    const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int32_t>(m_InitialModule->maxNumParticles, 0)),
                                              ParticleArrays::kMaxParticleCount);
    const uint32_t target = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(old) + count, limit));
    particles.ReserveRounded(target);
    if (!particles.Resize(target))
        return;
    const uint32_t first = std::min(old, target);
    if (first == target)
        return;

    const Matrix4x4f& emission = source.matrix;
    m_InitialModule->StartAtMatrix(settings, state, particles, emission, first, t1);
    if (m_ShapeModule.enabled)
        m_ShapeModule.PlaceParticles(state, particles, emission, first, true);

    const float normalizedTime = t1 / settings.lengthInSec;
    MinMaxCurve& startSpeed = m_InitialModule->startSpeed;
    for (uint32_t i = first; i < target; ++i)
        particles.velocity[i] *=
            startSpeed.ValueAt(normalizedTime, SeededRandom01(particles.randomSeed[i] + kStartSpeedSeedOffset));
    InheritVelocityModule& inherit = *m_InheritVelocityModule;
    if (!settings.moveWithTransform && inherit.enabled && inherit.m_Mode == 0 &&
        (inherit.m_Curve.minMaxState == MinMaxCurveState::ScalarValue ||
         inherit.m_Curve.minMaxState == MinMaxCurveState::RandomBetweenScalars))
        for (uint32_t i = first; i < target; ++i)
            particles.velocity[i] +=
                source.emitterVelocity *
                inherit.m_Curve.ValueAt(normalizedTime,
                                        SeededRandom01(particles.randomSeed[i] + InheritVelocityModule::kSeedOffset));

    // Particles of the rate part are spread over the step: each is as old as its place in the step, and sits
    // back where the emitter was when it was born.
    uint32_t end = target;
    for (uint32_t i = first; i < end;) {
        // A particle moved into a place freed by one that died at birth takes that place's share of the step.
        const uint32_t k = i - first;
        const float f = k < spacedCount
                            ? std::clamp((source.remainder + static_cast<float>(k)) * source.spacing, 0.0f, 1.0f)
                            : 0.0f;
        const float age = f * step;
        UpdateModules(particles, i, i + 1, age);
        particles.position[i] -= source.emitterVelocity * ((f + remainingSteps) * step);
        particles.lifetimePercent[i] += particles.invStartLifetime[i] * age * 100.0f;
        if (particles.lifetimePercent[i] <= 100.0f) {
            particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * age;
            AdvanceRotations(particles, i, i + 1, age);
            if (m_SubModule->enabled)
                SubModule::UpdateBirths(*this, state, particles, i, i + 1, age);
            ++i;
        } else {
            KillParticle(particles, i, end);
        }
    }
    static_cast<void>(particles.Resize(end));
}

// ---- Bounds ----

void ParticleSystem::UpdateBounds()
{
    ParticleRuntimeState& state = *m_State;
    const float infinity = std::numeric_limits<float>::infinity();
    Vector3f lo(infinity, infinity, infinity);
    Vector3f hi(-infinity, -infinity, -infinity);
    auto take = [&lo, &hi](const Vector3f& point) {
        lo = Vector3f(std::min(lo.x, point.x), std::min(lo.y, point.y), std::min(lo.z, point.z));
        hi = Vector3f(std::max(hi.x, point.x), std::max(hi.y, point.y), std::max(hi.z, point.z));
    };
    const InitialModule& initial = *m_InitialModule;
    const ParticleRendererSettings* drawing = state.hasRenderer ? &state.rendererSettings : nullptr;
    const bool stretched = drawing && drawing->renderMode == ParticleRendererSettings::kStretched;
    if (state.proceduralCapable && !state.modifiedSincePlay && !stretched) {
        // Predicted from the settings: as far as the fastest particle gets in the longest life from anywhere on
        // the shape, plus gravity and what the velocity and force curves can add.
        const float lifetime = initial.startLifetime.ValueRange().max;
        const FloatRange speed = initial.startSpeed.ValueRange();
        take(Vector3f(0.0f, 0.0f, speed.min * lifetime));
        take(Vector3f(0.0f, 0.0f, speed.max * lifetime));
        if (m_ShapeModule.enabled)
            m_ShapeModule.ExpandBounds(lo, hi, state.shapeScale, speed.min * lifetime, speed.max * lifetime);
        const Vector3f fall = initial.GetGravity(*m_Settings, state) * (lifetime * lifetime * 0.5f);
        for (int axis = 0; axis < 3; ++axis) {
            if (fall[axis] > 0.0f)
                hi[axis] += fall[axis];
            else
                lo[axis] += fall[axis];
        }
        const auto add = [&lo, &hi](const MinMaxBounds& box) {
            lo += box.m_Min;
            hi += box.m_Max;
        };
        if (m_VelocityModule->enabled)
            add(m_VelocityModule->GetBoundsContribution(state.worldToLocal, lifetime));
        if (m_ForceModule->enabled)
            add(m_ForceModule->DisplacementBounds(state.worldToLocal, lifetime));
    } else {
        const ParticleArrays& particles = *m_Particles;
        const uint32_t count = particles.GetParticleCount();
        for (uint32_t i = 0; i < count; ++i)
            take(particles.position[i]);
        for (uint32_t i = 0; stretched && i < count; ++i) {
            const Vector3f velocity = particles.velocity[i] + particles.animatedVelocity[i];
            const float sqrSpeed = SqrMagnitude(velocity);
            if (!(sqrSpeed > kMinStretchSqrSpeed))
                continue;
            const float inverseSpeed = kStretchLengthCorrection / std::sqrt(sqrSpeed);
            take(particles.position[i] -
                 velocity * (drawing->lengthScale * particles.size[i] * inverseSpeed + drawing->velocityScale));
        }
    }
    float margin = initial.startSize.ValueRange().max * kSizeMarginFactor;
    if (m_SizeModule->enabled)
        margin *= m_SizeModule->curve.ValueRange().max;
    if (m_SizeBySpeedModule->enabled)
        margin *= m_SizeBySpeedModule->curve.ValueRange().max;
    margin = std::max(state.scriptMaxSize, margin);
    if (drawing && drawing->renderMode == ParticleRendererSettings::kMesh && state.rendererMeshExtent != 0.0f)
        margin *= state.rendererMeshExtent;
    if (drawing) {
        const Vector3f& pivot = drawing->pivot;
        margin += std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)});
    }
    const Vector3f grow(margin, margin, margin);
    state.boundsMin = lo - grow;
    state.boundsMax = hi + grow;
}

AABB ParticleSystem::GetWorldBounds() const
{
    const ParticleRuntimeState& state = *m_State;
    // No particle and no prediction: an empty box at the emitter.
    if (!(state.boundsMin.x <= state.boundsMax.x && state.boundsMin.y <= state.boundsMax.y &&
          state.boundsMin.z <= state.boundsMax.z))
        return AABB(state.localToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    AABB local((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    if (!m_Settings->moveWithTransform)
        return local;
    return TransformAABB(local, state.localToWorld);
}

// ---- Script emission ----

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    ParticleRuntimeState& state = *m_State;
    StartForEmission();
    if (m_Particles->GetParticleCount() == 0)
        ApplyChannelRequirements();
    ScriptEmissionScope scope(*this);
    EmitParticles(*m_Particles, 0.0f, state.time, 0.0f, 0, static_cast<uint32_t>(count), 0.0f);
}

ParticleSystem::ScriptEmissionScope::ScriptEmissionScope(ParticleSystem& system) : m_System(system)
{
    ParticleRuntimeState& state = *system.m_State;
    m_LocalToWorld = state.localToWorld;
    m_WorldToLocal = state.worldToLocal;
    m_ShapeScale = state.shapeScale;
    m_RenderScale = state.renderScale;
    system.UpdateEmitterMatrices();
    system.m_InitialModule->ReadSceneGravity(state);
    // A job that holds the mesh already keeps it; otherwise it is held for this emission only.
    m_HeldMesh = system.m_ShapeModule.sharedMeshData != nullptr;
    if (system.m_ShapeModule.enabled)
        system.m_ShapeModule.PrepareMesh(state.worldToLocal);
}

ParticleSystem::ScriptEmissionScope::~ScriptEmissionScope()
{
    ParticleRuntimeState& state = *m_System.m_State;
    if (!m_HeldMesh)
        m_System.m_ShapeModule.ReleaseMesh();
    state.localToWorld = m_LocalToWorld;
    state.worldToLocal = m_WorldToLocal;
    state.shapeScale = m_ShapeScale;
    state.renderScale = m_RenderScale;
}
