#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererSettings.h"

#include <cstdint>
#include <type_traits>

// The stored main settings of a particle system.
struct ParticleSystemSettings
{
    static constexpr float kMinLength = 0.1f;
    static constexpr float kMaxLength = 100000.0f;
    // Scaling modes.
    static constexpr int32_t kScalingHierarchy = 0;
    static constexpr int32_t kScalingLocal = 1;
    static constexpr int32_t kScalingShape = 2;

    ParticleSystemSettings();

    // Duration within range; a negative start delay or speed becomes 0. Run after every transfer.
    void CheckConsistency();

    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // True: the particles live in the Transform's space and move with it; false: world space.
    bool moveWithTransform = true;
    int32_t scalingMode = kScalingLocal;
};

// One child system of a kind for a frame, taken on the main thread before the jobs. The parent's job counts with
// the copy of the child's emission (its generator included), never with the child itself.
struct SubEmitterSnapshot
{
    EmissionModule emission;
    float startLifetime = 0.0f;
    // Birth children: the start delay and how long they emit (the largest float when looping).
    float startDelay = 0.0f;
    float duration = 0.0f;
    class ParticleSystem* system = nullptr;
    int32_t instanceID = 0;
};

// A sub-emission queued by an update job.
struct SubEmitterRequest
{
    float emitSpacing;
    float emitRemainder;
    Vector3f position;
    Vector3f velocity;
    int32_t kind; // 0 birth, 1 collision, 2 death
    int32_t subEmitterIndex;
    int32_t particleCount;
    int32_t spacedCount;
    float step;
    float emissionTime;
    float age;
};

// One emission batch of closed-form playback.
struct ProceduralEmission
{
    float emissionTime;
    float age;
    float emitRemainder;
    float emitSpacing;
    uint32_t count;
    uint32_t spacedCount;
};

// A system's run-time state; never stored. Playing: `playing` (whatever `stopped` says); paused: neither;
// stopped: `stopped` alone.
struct ParticleRuntimeState
{
    ParticleRuntimeState();

    float accumulatedTime = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool stopped = true;
    bool stopping = false;
    int32_t rayBudget = 0;
    int32_t nextRayIndex = 0;
    bool isSubEmitter = false;
    bool frameUpdate = false;
    bool proceduralCapable = true;
    bool modifiedSincePlay = false;
    bool scalingModeChanged = false;
    bool proceduralPlayback = false;
    bool firstUpdate = true;
    double invisibleSince = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    // Read on the main thread before each update (InitialModule::ReadSceneGravity).
    Vector3f sceneGravity{0.0f, -9.81f, 0.0f};
    Vector3f shapeScale{1.0f, 1.0f, 1.0f};
    Vector3f renderScale{1.0f, 1.0f, 1.0f};
    Vector3f boundsMin{0.0f, 0.0f, 0.0f};
    Vector3f boundsMax{0.0f, 0.0f, 0.0f};
    float scriptMaxSize = 0.0f;
    float time = 0.0f;
    // The renderer's drawing settings and largest mesh extent as the bounds read them, copied on the main thread
    // before each update: scripts change the renderer without waiting for the jobs, and may destroy it.
    bool hasRenderer = false;
    ParticleRendererSettings rendererSettings;
    float rendererMeshExtent = 0.0f;
    // The frame's sub-emitter snapshots by kind, wind zones, collision planes and queued sub-emissions; filled and
    // owned by the frame update.
    SubEmitterSnapshot* birthSubEmitters = nullptr;
    int32_t birthSubEmitterCount = 0;
    SubEmitterSnapshot* collisionSubEmitters = nullptr;
    int32_t collisionSubEmitterCount = 0;
    SubEmitterSnapshot* deathSubEmitters = nullptr;
    int32_t deathSubEmitterCount = 0;
    // Gathered on the main thread before the job (ExternalForcesModule); count never above capacity.
    WindZoneSample* windZones = nullptr;
    int32_t windZoneCount = 0;
    int32_t windZoneCapacity = 0;
    const void* collisionPlanes = nullptr;
    int32_t collisionPlaneCount = 0;
    SubEmitterRequest* subEmitterRequests = nullptr;
    int32_t subEmitterRequestCount = 0;
    int32_t subEmitterRequestCapacity = 0;
    dynamic_array<ProceduralEmission> proceduralEmissions;
    float emitSpacing = 0.0f;
    float emitRemainder = 0.0f;
};

// Owns one particle effect (class ID 198): its stored settings, its seventeen modules, its particles and its
// run-time state. The eight modules rendering reads live as long as the particle block, which a geometry job may
// hold past the system.
class ParticleSystem : public Component
{
public:
    static constexpr int kClassID = 198;
    static constexpr int kLayoutVersion = 2;
    // Awake mode in which a loaded system does not start by itself.
    static constexpr int kAwakeWithoutPlay = 16;
    // Upper bound of the storage reserved when a system joins the active list.
    static constexpr uint32_t kMaxReservedParticles = 50000;

    ParticleSystem(int label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    // Settings and modules back to their defaults; the module objects stay (render modules may be shared).
    void ResetWithScript() override;
    void Deactivate(DeactivateOperation operation) override;
    // The renderer's visibility over all cameras: an unseen system that can leaves the update list and plays in
    // closed form; seen again, it catches up by the time it was away.
    void OnRendererVisibilityChanged(bool visible);

    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // State and control.
    void Play(bool autoPrewarm = true);
    void Stop();
    void Pause();
    // Empties the particles; a stopping system also stops playing unless keepPlaying.
    void Clear(bool finish = true, bool keepPlaying = false);
    bool IsAlive() const;
    bool IsPlaying() const { return m_State->playing; }
    bool IsStopped() const { return m_State->stopped && !m_State->playing; }
    bool IsPaused() const { return !m_State->playing && !m_State->stopped; }
    uint32_t GetParticleCount() const { return m_Particles->GetParticleCount(); }
    // Copies the first particles into at most count script records; answers how many. Both blocks get the axis
    // of rotation and both accumulators first, so every record field has a channel.
    uint32_t GetParticles(ParticleSystemParticle* records, uint32_t count);

    // The active list.
    void AddToManager();
    void RemoveFromManager();
    bool IsInManager() const { return managerIndex >= 0; }
    // Particles alive at once at most: longest life times largest rate, plus the largest run of bursts.
    uint32_t EstimateMaxParticles() const;

    // The frame update. BeginUpdate and EndUpdate run on the main thread; Update runs in the system's job (or on
    // the main thread) and touches only this system.
    void BeginUpdate(float deltaTime, bool fixedSteps);
    void Update(ParticleArrays& particles, float deltaTime, bool fixedSteps, bool procedural, int32_t rayBudget);
    void EndUpdate();
    // The job function of the manager's lists: Update by jobDeltaTime with frameRayBudget.
    static void UpdateJob(void* system);
    // The module steps over [first, end).
    void UpdateModules(ParticleArrays& particles, uint32_t first, uint32_t end, float step);
    // Ages, kills and moves the particles from first on.
    void Integrate(ParticleArrays& particles, uint32_t first, float step);
    // Appends count particles born over [t0, t1]; the first spacedCount are spread over the step.
    void EmitParticles(ParticleArrays& particles, float t0, float t1, float step, uint32_t spacedCount,
                       uint32_t count, float remainingSteps);
    // Moves the particle at end - 1 over index and shortens the range.
    void KillParticle(ParticleArrays& particles, uint32_t index, uint32_t& end);
    void UpdateBounds();
    // EndUpdate without the Transform notice of a scaling-mode change; answers whether that notice is due.
    bool FinishUpdate();
    // The notice a scaling-mode change owes the Transform's listeners.
    void SendScalingModeNotice();
    // The particle bounds in world space.
    AABB GetWorldBounds() const;
    // The emitter matrices and scales from the Transform, by scaling mode.
    void UpdateEmitterMatrices();
    // Adds the optional particle channels the enabled modules need, to both blocks.
    void ApplyChannelRequirements();
    // Script emission of count particles at the emitter; nothing for a count of 0 or less.
    void Emit(int count);
    // Advances the system by time seconds outside the frame update and leaves it paused; restart first starts it
    // afresh and simulates what a run of that long would have left. A NaN or negative time does nothing.
    void Simulate(float time, bool restart);
    // Whether closed-form playback may stand in for stepping: settings allow it, no script changed the system
    // since Play and the renderer draws no stretched quads.
    bool CanPlayProcedurally() const;
    // Script emission of one record (a remaining lifetime not above 0 adds nothing), and of count copies of a
    // record whose values the script did not set are filled as the system starts particles.
    void EmitParticle(const ParticleSystemParticle& record);
    void EmitWithParameters(const ParticleSystemParticle& record, const EmitOverrides& overrides, int64_t count);
    // Replaces the particles with the first count records (capped by maxParticles and the storage's limit).
    void SetParticles(const ParticleSystemParticle* records, int64_t count);

    // Sub-emitters. A particle's trigger counts the child's particles over [max(t - w, 0), t] with the carry pair;
    // in a frame update it queues a request (dropped when the queue is full), otherwise it emits at once into the
    // child's incoming block.
    void TriggerSubEmitterForParticle(float& spacing, float& remainder, SubEmitterSnapshot& snapshot, int32_t kind,
                                      int32_t subEmitterIndex, const ParticleArrays& particles, uint32_t index,
                                      float emissionTime, float window, float duration);
    // Emits a request's particles into child (its incoming block when intoIncoming) at the request's position,
    // heading its way, and steps them by the request's age. Main thread.
    static void TriggerSubEmitter(ParticleSystem& child, const SubEmitterRequest& request, bool intoIncoming);
    // The queued requests in queue order, each to the child its kind and index name now; then the queue is empty.
    void ExecuteSubEmitterRequests();
    // An upper bound of the particle count summed over this update's steps, for sizing the request queue.
    uint32_t EstimateEmission(float deltaTime, bool fixedSteps);
    // A script particle record's size and colour as drawn: its own, times the enabled size or colour modules'.
    float GetCurrentSize(const ParticleSystemParticle& record) const;
    PackedColor32 GetCurrentColor(const ParticleSystemParticle& record) const;
    // Render-time colour, size and frame of the particles in [first, end), indexed like the particles; on the
    // geometry job's worker, from the render modules the particle block carries. frames may be null.
    static void EvaluateRenderValues(const ParticleRenderModules& modules, const ParticleArrays& particles,
                                     PackedColor32* colors, float* sizes, float* frames, uint32_t first, uint32_t end);

    // Properties. Setters of values the closed-form playback depends on mark the system modified.
    bool GetLoop() const { return m_Settings->looping; }
    void SetLoop(bool loop) { m_Settings->looping = loop; }
    bool GetPlayOnAwake() const { return m_Settings->playOnAwake; }
    // Applied to the topmost system of the chain of parents with systems and every system below it.
    void SetPlayOnAwake(bool playOnAwake);
    // "OnTransformChanged": a system moved under another chain of systems takes the chain's playOnAwake.
    void OnTransformChanged(int changes);
    // The system at the top of the chain of parents that have systems.
    ParticleSystem& TopmostSystem();
    float GetTime() const { return m_State->time; }
    void SetTime(float time) { m_State->time = time; }
    float GetDuration() const { return m_Settings->lengthInSec; }
    float GetPlaybackSpeed() const { return m_Settings->speed; }
    void SetPlaybackSpeed(float speed) { m_Settings->speed = speed; }
    uint32_t GetRandomSeed() const { return m_Settings->randomSeed; }
    void SetRandomSeed(uint32_t seed) { m_Settings->randomSeed = seed; }
    int32_t GetScalingMode() const { return m_Settings->scalingMode; }
    void SetScalingMode(int32_t mode) { m_Settings->scalingMode = mode; }
    // 0 local, 1 world.
    int GetSimulationSpace() const { return m_Settings->moveWithTransform ? 0 : 1; }
    void SetSimulationSpace(int space) { m_Settings->moveWithTransform = space == 0; }
    float GetStartDelay() const { return m_Settings->startDelay.scalar; }
    void SetStartDelay(float delay);
    bool GetEnableEmission() const { return m_EmissionModule.enabled; }
    void SetEnableEmission(bool enable);
    float GetEmissionRate() const { return m_EmissionModule.rate.scalar; }
    void SetEmissionRate(float rate);
    float GetStartSpeed() const { return m_InitialModule->startSpeed.scalar; }
    void SetStartSpeed(float speed);
    float GetStartLifetime() const { return m_InitialModule->startLifetime.scalar; }
    void SetStartLifetime(float lifetime);
    float GetStartSize() const { return m_InitialModule->startSize.scalar; }
    void SetStartSize(float size);
    float GetStartRotation() const { return m_InitialModule->startRotation.scalar; }
    void SetStartRotation(float rotation);
    Vector3f GetStartRotation3D() const;
    void SetStartRotation3D(const Vector3f& rotation);
    float GetGravityModifier() const { return m_InitialModule->gravityModifier; }
    void SetGravityModifier(float modifier);
    int32_t GetMaxParticles() const { return m_InitialModule->maxNumParticles; }
    void SetMaxParticles(int32_t count) { m_InitialModule->maxNumParticles = count; }

    // Whether the settings allow closed-form simulation.
    bool ComputeProceduralCapable() const;

    ParticleSystemSettings& GetSettings() { return *m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return *m_Settings; }
    ParticleRuntimeState& GetState() { return *m_State; }
    const ParticleRuntimeState& GetState() const { return *m_State; }
    ParticleArrays* GetParticleArrays() const { return m_Particles; }
    ParticleArrays& GetIncomingParticles() { return m_IncomingParticles; }
    // Mesh particles turn about their own axis: both blocks get the channel when they lack it.
    void EnsureAxisOfRotation();

    InitialModule& GetInitialModule() { return *m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    InheritVelocityModule& GetInheritVelocityModule() { return *m_InheritVelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }

    // Calls visit(module, name) for the seventeen modules in stored order.
    template <typename Visit> void ForEachModule(Visit&& visit);

    float jobDeltaTime = 1.0f;
    int32_t lastCollisionQuality = 0;
    int32_t collisionFrameInterval = 0;
    int32_t collisionFrameCountdown = 0;
    int32_t frameRayBudget = 0;
    int32_t managerIndex = -1;

private:
    // The length to simulate for a requested time; sets time and the emission carry. False when the system
    // cannot be simulated that far (a precision failure reported).
    bool RunSimulationWindow(float requested, float& length);
    // The longest chain of start lifetimes through the sub-emitters from a lifetime of base.
    float LargestChainLifetime(float base) const;
    // One update outside the frame: BeginUpdate, Update over length in fixed steps, EndUpdate.
    void RunSimulateStep(float length, bool procedural);
    // Closed-form playback: each step ages the batches and records one more instead of emitting; then the
    // particles are rebuilt from the batches.
    void RecordProceduralStep(float t1, float step, uint32_t spacedCount, uint32_t count);
    void RebuildFromProceduralEmissions(ParticleArrays& particles);
    void ApplyProceduralMotion(ParticleArrays& particles, uint32_t first, const ProceduralEmission& batch);
    void EnterProceduralPlayback();
    // Both blocks get every channel a script record has a field for.
    void EnsureRecordChannels();
    // The step loop of a frame update: catch-up steps, loop time, module steps, integration and emission.
    // Steps while a step fits in the pending time, at most maxSteps times (then the rest is dropped).
    void RunSteps(ParticleArrays& particles, float firstStep, bool procedural, int32_t maxSteps);
    // Empties both particle blocks and the closed-form batches; the system leaves the list when it was stopping.
    void ClearParticles(bool keepPlaying);
    void ReseedModules();
    // Playing and stopping, in the update list, as a system that receives particles from outside.
    void StartForEmission();
    // The frame's snapshots from the sub-module's references, and the children readied to receive.
    void BuildSubEmitterSnapshots();
    // Frees the snapshots (handing each live child its advanced emission generator back) and the request queue.
    void FreeSubEmitterFrame();
    // Script emission at the emitter as it is now: the emitter matrices recomputed and the shape's mesh held for
    // the scope, both as they were afterwards.
    class ScriptEmissionScope
    {
    public:
        explicit ScriptEmissionScope(ParticleSystem& system);
        ~ScriptEmissionScope();
        ScriptEmissionScope(const ScriptEmissionScope&) = delete;
        ScriptEmissionScope& operator=(const ScriptEmissionScope&) = delete;

    private:
        ParticleSystem& m_System;
        Matrix4x4f m_LocalToWorld;
        Matrix4x4f m_WorldToLocal;
        Vector3f m_ShapeScale;
        Vector3f m_RenderScale;
        bool m_HeldMesh = false;
    };
    // EmitParticles from a given emission matrix, emitter velocity and carry.
    struct EmissionSource
    {
        Matrix4x4f matrix;
        Vector3f emitterVelocity;
        float spacing;
        float remainder;
    };
    void EmitParticlesFrom(ParticleArrays& particles, const EmissionSource& source, float t1, float step,
                           uint32_t spacedCount, uint32_t count, float remainingSteps);

    ParticleArrays* m_Particles = nullptr;
    ParticleArrays m_IncomingParticles;
    // The step's rotation direction signs over the updated range, shared by both rotation passes.
    dynamic_array<float> m_RotationSigns;
    // The particles the closed-form batches hold, while an update records them.
    uint64_t m_ProceduralRecorded = 0;
    ParticleSystemSettings* m_Settings = nullptr;
    ParticleRuntimeState* m_State = nullptr;
    InitialModule* m_InitialModule = nullptr;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule* m_SizeModule = nullptr;
    RotationModule* m_RotationModule = nullptr;
    ColorModule* m_ColorModule = nullptr;
    UVModule* m_UVModule = nullptr;
    VelocityModule* m_VelocityModule = nullptr;
    InheritVelocityModule* m_InheritVelocityModule = nullptr;
    ForceModule* m_ForceModule = nullptr;
    ExternalForcesModule* m_ExternalForcesModule = nullptr;
    ClampVelocityModule* m_ClampVelocityModule = nullptr;
    SizeBySpeedModule* m_SizeBySpeedModule = nullptr;
    RotationBySpeedModule* m_RotationBySpeedModule = nullptr;
    ColorBySpeedModule* m_ColorBySpeedModule = nullptr;
    CollisionModule* m_CollisionModule = nullptr;
    SubModule* m_SubModule = nullptr;
};

// The renderer on the system's game object, if any.
class ParticleSystemRenderer;
ParticleSystemRenderer* FindParticleRenderer(const ParticleSystem& system);

// Registers class 198 with the active list's start-up and clean-up.
void RegisterParticlesClassCallbacks();

template <typename Visit> void ParticleSystem::ForEachModule(Visit&& visit)
{
    visit(*m_InitialModule, "InitialModule");
    visit(m_ShapeModule, "ShapeModule");
    visit(m_EmissionModule, "EmissionModule");
    visit(*m_SizeModule, "SizeModule");
    visit(*m_RotationModule, "RotationModule");
    visit(*m_ColorModule, "ColorModule");
    visit(*m_UVModule, "UVModule");
    visit(*m_VelocityModule, "VelocityModule");
    visit(*m_InheritVelocityModule, "InheritVelocityModule");
    visit(*m_ForceModule, "ForceModule");
    visit(*m_ExternalForcesModule, "ExternalForcesModule");
    visit(*m_ClampVelocityModule, "ClampVelocityModule");
    visit(*m_SizeBySpeedModule, "SizeBySpeedModule");
    visit(*m_RotationBySpeedModule, "RotationBySpeedModule");
    visit(*m_ColorBySpeedModule, "ColorBySpeedModule");
    visit(*m_CollisionModule, "CollisionModule");
    visit(*m_SubModule, "SubModule");
}

template <typename TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    ParticleSystemSettings& settings = *m_Settings;
    const int32_t scalingModeBefore = settings.scalingMode;
    constexpr bool kTypeTreeRead = std::is_same_v<TransferFunction, TypeTreeReader>;
    bool olderLayout = false;
    if constexpr (kTypeTreeRead)
        olderLayout = transfer.IsStoredVersionAtMost(1);

    transfer.Transfer(settings.lengthInSec, "lengthInSec");
    if (olderLayout) {
        // Older data kept the start delay as a plain float.
        float delay = settings.startDelay.scalar;
        transfer.Transfer(delay, "startDelay");
        settings.startDelay.minMaxState = MinMaxCurveState::ScalarValue;
        settings.startDelay.scalar = delay;
        settings.startDelay.RebuildCubicForm();
    } else {
        transfer.Transfer(settings.startDelay, "startDelay");
    }
    transfer.Transfer(settings.speed, "speed");
    transfer.Transfer(settings.randomSeed, "randomSeed");
    transfer.Transfer(settings.looping, "looping");
    transfer.Transfer(settings.prewarm, "prewarm");
    transfer.Transfer(settings.playOnAwake, "playOnAwake");
    transfer.Transfer(settings.moveWithTransform, "moveWithTransform");
    if (olderLayout)
        settings.scalingMode = ParticleSystemSettings::kScalingShape;
    else
        transfer.Transfer(settings.scalingMode, "scalingMode");
    settings.CheckConsistency();

    // Only older data carries the InitialModule's inherited velocity; anything left from an earlier read must not
    // turn the module on again.
    if constexpr (kTypeTreeRead)
        m_InitialModule->inheritVelocity = 0.0f;
    ForEachModule([&transfer](auto& module, const char* name) {
        transfer.Transfer(module, name);
        module.CheckConsistency();
    });

    if constexpr (TransferFunction::kIsReading) {
        if constexpr (kTypeTreeRead)
            m_InheritVelocityModule->AdoptOlderInheritVelocity(m_InitialModule->inheritVelocity);
        m_State->proceduralCapable = ComputeProceduralCapable();
        m_State->modifiedSincePlay = true;
        if (settings.scalingMode != scalingModeBefore)
            m_State->scalingModeChanged = true;
    }
}
