#include "Runtime/Particles/ParticleSystem.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/ParticlesModuleInterface.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Particles/ParticleRenderModules.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"

#include <algorithm>
#include <cmath>

// ---- Settings and state ----

ParticleSystemSettings::ParticleSystemSettings()
{
    startDelay.minMaxState = MinMaxCurveState::ScalarValue;
    startDelay.scalar = 0.0f;
    startDelay.RebuildCubicForm();
}

void ParticleSystemSettings::CheckConsistency()
{
    ClampStoredValue(lengthInSec, kMinLength, kMaxLength);
    RaiseScalarToZeroAndRebuild(startDelay);
    // A NaN speed too, which would survive every later max() with 0.
    RaiseToAtLeast(speed, 0.0f);
}

ParticleRuntimeState::ParticleRuntimeState() : proceduralEmissions(kMemDynamicArray)
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
}

// ---- Construction and destruction ----

namespace {
template <typename Module> Module* AdoptRenderModule(ParticleArrays& particles, ParticleRenderModules::Slot slot)
{
    Module* module = NewWithLabel<Module>(kMemParticles);
    particles.renderModules.Adopt(slot, module, kMemParticles);
    return module;
}

template <typename Module> void DeleteModule(Module*& module)
{
    DeleteWithLabel(module, kMemParticles);
    module = nullptr;
}

double CurrentGameTime()
{
    return GetTimeManager().GetCurTime();
}
} // namespace

ParticleSystem::ParticleSystem(int label, ObjectCreationMode mode) : Component(label, mode)
{
    // Labelled allocations end the process when memory runs out, so the block is always there.
    m_Particles = ParticleArrays::Create();
    m_Settings = NewWithLabel<ParticleSystemSettings>(kMemParticles);
    m_State = NewWithLabel<ParticleRuntimeState>(kMemParticles);
    using Slot = ParticleRenderModules::Slot;
    m_InitialModule = AdoptRenderModule<InitialModule>(*m_Particles, Slot::kInitialModule);
    m_SizeModule = AdoptRenderModule<SizeModule>(*m_Particles, Slot::kSizeModule);
    m_RotationModule = AdoptRenderModule<RotationModule>(*m_Particles, Slot::kRotationModule);
    m_ColorModule = AdoptRenderModule<ColorModule>(*m_Particles, Slot::kColorModule);
    m_UVModule = AdoptRenderModule<UVModule>(*m_Particles, Slot::kUVModule);
    m_VelocityModule = NewWithLabel<VelocityModule>(kMemParticles);
    m_InheritVelocityModule = NewWithLabel<InheritVelocityModule>(kMemParticles);
    m_ForceModule = NewWithLabel<ForceModule>(kMemParticles);
    m_ExternalForcesModule = NewWithLabel<ExternalForcesModule>(kMemParticles);
    m_ClampVelocityModule = NewWithLabel<ClampVelocityModule>(kMemParticles);
    m_SizeBySpeedModule = AdoptRenderModule<SizeBySpeedModule>(*m_Particles, Slot::kSizeBySpeedModule);
    m_RotationBySpeedModule = AdoptRenderModule<RotationBySpeedModule>(*m_Particles, Slot::kRotationBySpeedModule);
    m_ColorBySpeedModule = AdoptRenderModule<ColorBySpeedModule>(*m_Particles, Slot::kColorBySpeedModule);
    m_CollisionModule = NewWithLabel<CollisionModule>(kMemParticles);
    m_SubModule = NewWithLabel<SubModule>(kMemParticles);
}

ParticleSystem::~ParticleSystem()
{
    RemoveFromManager();
    m_ShapeModule.ReleaseMesh();
    ExternalForcesModule::FreeWindZones(*m_State);
    CollisionModule::FreePlanes(*m_State);
    FreeSubEmitterFrame();
    DeleteWithLabel(m_State, kMemParticles);
    DeleteWithLabel(m_Settings, kMemParticles);
    DeleteModule(m_VelocityModule);
    DeleteModule(m_InheritVelocityModule);
    DeleteModule(m_ForceModule);
    DeleteModule(m_ExternalForcesModule);
    DeleteModule(m_ClampVelocityModule);
    DeleteModule(m_CollisionModule);
    DeleteModule(m_SubModule);
    // The render modules go with the block, now or when the last geometry job lets go of it.
    m_Particles->Release();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ParticleSystem)

// ---- State and control ----

void ParticleSystem::Play(bool autoPrewarm)
{
    if (!IsActive())
        return;
    ParticleRuntimeState& state = *m_State;
    if (state.isSubEmitter) {
        if (!state.playing) {
            state.playing = true;
            state.stopped = true;
            AddToManager();
        }
        return;
    }
    state.stopping = false;
    state.playing = true;
    state.firstUpdate = true;
    if (state.stopped) {
        ParticleSystemSettings& settings = *m_Settings;
        if (!settings.prewarm)
            state.delayRemaining = settings.startDelay.ValueAt(0.0f, SeededRandom01(settings.randomSeed));
        else if (autoPrewarm && settings.looping)
            Simulate(0.0f, true);
        // Prewarmed particles stay; the loop itself starts over.
        state.playing = true;
        state.time = 0.0f;
        state.loopCount = 0;
        state.modifiedSincePlay = false;
        state.proceduralCapable = ComputeProceduralCapable();
        state.accumulatedTime = 0.0f;
        state.emitSpacing = 0.0f;
        state.emitRemainder = 0.0f;
    }
    if (state.proceduralPlayback && CanPlayProcedurally()) {
        if (ParticleSystemRenderer* renderer = FindParticleRenderer(*this)) {
            UpdateEmitterMatrices();
            renderer->SetWorldAABB(GetWorldBounds());
        }
        EnterProceduralPlayback();
        return;
    }
    AddToManager();
}

void ParticleSystem::Stop()
{
    m_State->stopped = true;
    m_State->stopping = true;
    m_State->stopTime = CurrentGameTime();
}

void ParticleSystem::Pause()
{
    m_State->playing = false;
    m_State->stopped = false;
    RemoveFromManager();
}

void ParticleSystem::ClearParticles(bool keepPlaying)
{
    // Shrinking never fails.
    static_cast<void>(m_Particles->Resize(0));
    static_cast<void>(m_IncomingParticles.Resize(0));
    ParticleRuntimeState& state = *m_State;
    state.proceduralEmissions.clear_dealloc();
    state.invisibleSince = 0.0;
    state.stopTime = 0.0;
    if (state.stopping) {
        if (!keepPlaying)
            state.playing = false;
        RemoveFromManager();
    }
}

void ParticleSystem::Clear(bool finish, bool keepPlaying)
{
    ClearParticles(keepPlaying);
    // With no particles left the bounds are empty; the end-of-update step (sub-emissions, merge, renderer bounds)
    // is not built yet.
    if (finish) {
        m_State->boundsMin = Vector3f(0.0f, 0.0f, 0.0f);
        m_State->boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void ParticleSystem::EnsureRecordChannels()
{
    for (ParticleArrays* block : {m_Particles, &m_IncomingParticles}) {
        // A channel memory refuses reads as its creation value in the records.
        if (!block->HasAxisOfRotation())
            static_cast<void>(block->EnableAxisOfRotation());
        if (block->GetEmitAccumulatorCount() < ParticleArrays::kMaxEmitAccumulators)
            static_cast<void>(block->SetEmitAccumulatorCount(ParticleArrays::kMaxEmitAccumulators));
    }
}

uint32_t ParticleSystem::GetParticles(ParticleSystemParticle* records, uint32_t count)
{
    EnsureRecordChannels();
    return m_Particles->ReadRecords(records, count);
}

bool ParticleSystem::IsAlive() const
{
    return m_State->playing || !m_State->stopped || GetParticleCount() > 0;
}

// ---- Object operations ----

void ParticleSystem::ReseedModules()
{
    // In the order the generators are always seeded: initial, emission, shape, then collision.
    m_InitialModule->ResetSeed(*m_Settings);
    m_EmissionModule.ReseedRandom(*m_Settings);
    m_ShapeModule.Attach(*m_Settings);
    m_CollisionModule->ReseedRandom(*m_Settings);
}

void ParticleSystem::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    ReseedModules();
    if (!IsActive() || mode == kAwakeAfterReset)
        return;
    m_State->scriptMaxSize = 0.0f;
    m_State->modifiedSincePlay = false;
    if (m_Settings->playOnAwake && mode != kAwakeWithoutPlay)
        Play(true);
    if (GetParticleCount() > 0 || m_State->playing)
        AddToManager();
}

void ParticleSystem::ResetWithScript()
{
    if (GameObject* gameObject = GetGameObjectPtr();
        gameObject && !gameObject->FindComponentExactClass(ParticleSystemRenderer::kClassID)) {
        EngineString error;
        auto* renderer =
            static_cast<Renderer*>(AddComponent(*gameObject, ParticleSystemRenderer::kClassID, nullptr, &error));
        if (!renderer)
            ReportMessage(FormatString("%s", error.c_str()).c_str(), 0, "", __LINE__, kReportLog, GetInstanceID());
        else if (renderer->GetMaterialCount() > 0)
            renderer->SetMaterial(PPtr<Material>(), 0);
    }
    *m_Settings = ParticleSystemSettings();
    ForEachModule([](auto& module, const char*) { module = std::decay_t<decltype(module)>(); });
}

void ParticleSystem::Deactivate(DeactivateOperation operation)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->SyncJobs(true);
    Stop();
    ClearParticles(false);
    Component::Deactivate(operation);
}

// ---- The active list ----

void ParticleSystem::AddToManager()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (!manager || managerIndex >= 0)
        return;
    manager->Add(*this);
    const uint32_t limit = static_cast<uint32_t>(std::max<int32_t>(m_InitialModule->maxNumParticles, 0));
    m_Particles->Reserve(std::min({EstimateMaxParticles(), kMaxReservedParticles, limit}));
}

void ParticleSystem::RemoveFromManager()
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->Remove(*this);
}

uint32_t ParticleSystem::EstimateMaxParticles() const
{
    const float lifetime = std::max(m_InitialModule->startLifetime.ValueRange().max, 0.0f);
    const float rate = std::max(m_EmissionModule.rate.ValueRange().max, 0.0f);
    // Stored values may be huge or NaN: the estimate only sizes a reservation, so it saturates.
    const double fromRate = std::ceil(static_cast<double>(lifetime) * static_cast<double>(rate));
    uint64_t estimate = fromRate > 0.0 && fromRate < double(kMaxReservedParticles) ? uint64_t(fromRate)
                                                                                   : (fromRate > 0.0 ? kMaxReservedParticles : 0);
    const int bursts = std::min<int>(m_EmissionModule.m_BurstCount, EmissionModule::kMaxBursts);
    uint64_t largestRun = 0;
    for (int first = 0; first < bursts; ++first) {
        uint64_t run = 0;
        for (int next = first; next < bursts; ++next) {
            if (next > first && m_EmissionModule.time[next] > m_EmissionModule.time[first] + lifetime)
                break;
            run += m_EmissionModule.cntmax[next];
        }
        largestRun = std::max(largestRun, run);
    }
    estimate += largestRun;
    return static_cast<uint32_t>(std::min<uint64_t>(estimate, ParticleArrays::kMaxParticleCount));
}

// ---- Properties ----

namespace {
void SetScalar(MinMaxCurve& curve, float value)
{
    curve.scalar = value;
    curve.RebuildCubicForm();
}

ParticleSystem* SystemOf(Transform* transform)
{
    if (!transform || !transform->GetGameObjectPtr())
        return nullptr;
    return static_cast<ParticleSystem*>(
        transform->GetGameObjectPtr()->FindComponentExactClass(ParticleSystem::kClassID));
}

Transform* TransformOf(const Component& component)
{
    return component.GetGameObjectPtr() ? component.GetGameObjectPtr()->QueryTransform() : nullptr;
}

// Down through children that have systems; a list, not recursion, since scene data sets the depth.
void SetPlayOnAwakeDown(ParticleSystem& top, bool playOnAwake)
{
    dynamic_array<ParticleSystem*> pending(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty()) {
        ParticleSystem& system = *pending.back();
        pending.pop_back();
        system.GetSettings().playOnAwake = playOnAwake;
        if (Transform* transform = TransformOf(system))
            for (size_t index = transform->GetChildrenCount(); index > 0; --index)
                if (ParticleSystem* child = SystemOf(transform->FindChild(index - 1)))
                    pending.push_back(child);
    }
}
} // namespace

void ParticleSystem::EnsureAxisOfRotation()
{
    // Out of memory leaves the flag clear: the mesh writer then turns every particle about y.
    m_Particles->EnableAxisOfRotation();
    m_IncomingParticles.EnableAxisOfRotation();
}

ParticleSystem& ParticleSystem::TopmostSystem()
{
    ParticleSystem* top = this;
    UpwardWalkGuard<Transform> guard;
    for (Transform* transform = TransformOf(*top); guard.Admits(transform); transform = TransformOf(*top)) {
        ParticleSystem* parent = SystemOf(transform->GetParent());
        if (!parent)
            break;
        top = parent;
    }
    return *top;
}

void ParticleSystem::SetPlayOnAwake(bool playOnAwake)
{
    SetPlayOnAwakeDown(TopmostSystem(), playOnAwake);
}

void ParticleSystem::OnTransformChanged(int changes)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->SyncJobs(false);
    // Moved under another chain of systems: the chain's top decides whether it plays on awake. Emitter matrices
    // and renderer bounds follow the Transform once the update and the renderer exist.
    if ((changes & kParentChanged) && !(changes & kInheritedChange)) {
        ParticleSystem& top = TopmostSystem();
        SetPlayOnAwakeDown(top, top.GetSettings().playOnAwake);
    }
}

void ParticleSystem::SetStartDelay(float delay)
{
    SetScalar(m_Settings->startDelay, delay);
}

void ParticleSystem::SetEnableEmission(bool enable)
{
    m_EmissionModule.enabled = enable;
    m_State->modifiedSincePlay = true;
}

void ParticleSystem::SetEmissionRate(float rate)
{
    SetScalar(m_EmissionModule.rate, rate);
    m_State->modifiedSincePlay = true;
}

void ParticleSystem::SetStartSpeed(float speed)
{
    SetScalar(m_InitialModule->startSpeed, speed);
    m_State->modifiedSincePlay = true;
}

void ParticleSystem::SetStartLifetime(float lifetime)
{
    SetScalar(m_InitialModule->startLifetime, lifetime);
    m_State->modifiedSincePlay = true;
}

void ParticleSystem::SetStartSize(float size)
{
    SetScalar(m_InitialModule->startSize, size);
}

void ParticleSystem::SetStartRotation(float rotation)
{
    SetScalar(m_InitialModule->startRotation, rotation);
}

Vector3f ParticleSystem::GetStartRotation3D() const
{
    return Vector3f(m_InitialModule->startRotationX.scalar, m_InitialModule->startRotationY.scalar,
                    m_InitialModule->startRotation.scalar);
}

void ParticleSystem::SetStartRotation3D(const Vector3f& rotation)
{
    SetScalar(m_InitialModule->startRotationX, rotation.x);
    SetScalar(m_InitialModule->startRotationY, rotation.y);
    SetScalar(m_InitialModule->startRotation, rotation.z);
}

void ParticleSystem::SetGravityModifier(float modifier)
{
    m_InitialModule->gravityModifier = modifier;
    m_State->modifiedSincePlay = true;
}

bool ParticleSystem::ComputeProceduralCapable() const
{
    if (!m_Settings->moveWithTransform || m_EmissionModule.m_Type == 1)
        return false;
    if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RotationBySpeedModule->enabled ||
        m_CollisionModule->enabled || m_SubModule->enabled)
        return false;
    const RotationModule& rotation = *m_RotationModule;
    if (rotation.enabled) {
        if (!rotation.curve.FitsSegmentedForm())
            return false;
        if (rotation.separateAxes && (!rotation.x.FitsSegmentedForm() || !rotation.y.FitsSegmentedForm()))
            return false;
    }
    auto fits = [](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) {
        return x.FitsSegmentedForm() && y.FitsSegmentedForm() && z.FitsSegmentedForm();
    };
    const VelocityModule& velocity = *m_VelocityModule;
    if (velocity.enabled && !fits(velocity.x, velocity.y, velocity.z))
        return false;
    const ForceModule& force = *m_ForceModule;
    if (force.enabled && (force.randomizePerFrame || !fits(force.x, force.y, force.z)))
        return false;
    return true;
}

// ---- Class and module registration ----

namespace {
void OnParticleSystemTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<ParticleSystem*>(component)->OnTransformChanged(static_cast<int>(data.GetInt()));
}

class ParticlesModule : public ParticlesModuleInterface
{
public:
    void SyncJobs() override
    {
        if (ParticleSystemManager* manager = GetParticleSystemManager())
            manager->SyncJobs(true);
    }
};

void CreateParticlesModuleInterface()
{
    PublishModuleInterface<ParticlesModule>(&SetParticlesModuleInterface, kMemParticles);
}

void DestroyParticlesModuleInterface()
{
    WithdrawModuleInterface(&GetParticlesModuleInterface, &SetParticlesModuleInterface, kMemParticles);
}

void RegisterParticlesModule()
{
    AppendModuleCallbacks({&CreateParticlesModuleInterface, [](void*) { RegisterParticlesClassCallbacks(); },
                           &RegisterParticleSystemScriptBindings, &DestroyParticlesModuleInterface});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_ParticlesModule;
ModuleCallbackRegistrar g_ParticlesModule(kModuleParticleSystem, &RegisterParticlesModule);

void ParticleSystem::RegisterClass()
{
    RegisterDerivedClass<ParticleSystem, Component>("ParticleSystem", false);
}

void ParticleSystem::InitializeClass()
{
    ParticleSystemManager::Initialize();
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnParticleSystemTransformChanged,
                                kMessageParameterInt);
}

void ParticleSystem::CleanupClass()
{
    ParticleSystemManager::Cleanup();
}

void RegisterParticlesClassCallbacks()
{
    RegisterClassCallbacks(ParticleSystem::kClassID, &ParticleSystem::RegisterClass, &ParticleSystem::InitializeClass,
                           nullptr, &ParticleSystem::CleanupClass);
    RegisterClassCallbacks(ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClass,
                           &ParticleSystemRenderer::InitializeClass, nullptr, nullptr);
}

namespace {
// The record's value through the lifetime module's then the speed module's single-particle rule, each when on.
template <typename Value, typename Lifetime, typename BySpeed>
Value ApplyEnabledToParticle(const ParticleSystemParticle& record, Value value, const Lifetime& lifetime,
                             const BySpeed& bySpeed)
{
    if (lifetime.enabled)
        value = lifetime.ApplyToParticle(record, value);
    if (bySpeed.enabled)
        value = bySpeed.ApplyToParticle(record, value);
    return value;
}
} // namespace

float ParticleSystem::GetCurrentSize(const ParticleSystemParticle& record) const
{
    return ApplyEnabledToParticle(record, record.size, *m_SizeModule, *m_SizeBySpeedModule);
}

PackedColor32 ParticleSystem::GetCurrentColor(const ParticleSystemParticle& record) const
{
    return ApplyEnabledToParticle(record, record.color, *m_ColorModule, *m_ColorBySpeedModule);
}
