#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/LayerCollisionMatrix.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <cstdio>

namespace {
constexpr float kMinTuning = 0.0001f;
constexpr float kMaxTuning = 1000000.0f;
constexpr float kMaxPenetration = 1.0f;

// A NaN fails both tests and takes the lower bound.
float ClampTo(float value, float low, float high)
{
    if (value > high)
        return high;
    return value >= low ? value : low;
}

float ClampTuningValue(float value)
{
    return ClampTo(value, kMinTuning, kMaxTuning);
}

int ClampIterations(int value)
{
    // Stored data is outside input: a count in the billions would stall every fixed step.
    return std::clamp(value, 1, Physics2DSettings::kMaxIterations);
}

bool LayersInRange(int layer1, int layer2, const char* operation)
{
    const int last = Physics2DSettings::kLayerCount - 1;
    if (layer1 >= 0 && layer1 <= last && layer2 >= 0 && layer2 <= last)
        return true;
    char message[96];
    std::snprintf(message, sizeof(message), "Failed %s : layer numbers must be between 0 and %d", operation, last);
    ReportMessage(message, 0, "", 0, kReportError);
    return false;
}

void ResetWorldAfterUnload()
{
    ResetPhysics2DWorldIfEmpty();
}
} // namespace

Physics2DSettings::Physics2DSettings(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label)
{
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Physics2DSettings)

void Physics2DSettings::RegisterClass()
{
    RegisterDerivedClass<Physics2DSettings, GlobalGameManager>("Physics2DSettings", false);
}

void Physics2DSettings::InitializeClass()
{
    RegisterRenamedField("Physics2DSettings", "m_ChangeStopsCallbacks", "m_DeleteStopsCallbacks");
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Unregister(&ResetWorldAfterUnload);
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Register(&ResetWorldAfterUnload);
    CreatePhysics2DWorld();
}

void Physics2DSettings::CleanupClass()
{
    EngineEventCallbacks::Get().didUnloadPreviousLevelResources.Unregister(&ResetWorldAfterUnload);
    DestroyPhysics2DWorld();
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = 0xFFFFFFFFu;
    WriteSolverTuning();
}

void Physics2DSettings::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    ApplyGravity();
    WriteSolverTuning();
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    ClampTuning();
}

void Physics2DSettings::CheckStoredValues()
{
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = Vector2f(0.0f, -9.81f);
    if (m_LayerCollisionMatrix.size() != static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::ClampTuning()
{
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *value = ClampTuningValue(*value);
    m_MinPenetrationForPenalty = ClampTo(m_MinPenetrationForPenalty, kMinTuning, kMaxPenetration);
}

// ---- gravity and tuning ----

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    b2World* world = GetPhysics2DWorld();
    if (world && !Box2DBackend::SetGravity(*world, gravity))
        return;
    if (!world && (!std::isfinite(gravity.x) || !std::isfinite(gravity.y)))
        return;
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetPhysics2DWorld();
    if (!world || !Box2DBackend::SetGravity(*world, m_Gravity))
        return;
    if (m_Gravity.x != 0.0f || m_Gravity.y != 0.0f)
        Box2DBackend::WakeBodiesUnderGravity(*world);
}

void Physics2DSettings::WriteSolverTuning() const
{
    Physics2DRuntimeSettings& tuning = GetPhysics2DRuntimeSettings();
    tuning.polygonRadius = m_MinPenetrationForPenalty;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    tuning.maxTranslation = m_MaxTranslationSpeed;
    tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
    tuning.baumgarte = m_BaumgarteScale;
    tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
    if (b2World* world = GetPhysics2DWorld())
        Box2DBackend::ApplyRuntimeSettings(*world);
}

void Physics2DSettings::SetVelocityIterations(int iterations)
{
    m_VelocityIterations = ClampIterations(iterations);
}

void Physics2DSettings::SetPositionIterations(int iterations)
{
    m_PositionIterations = ClampIterations(iterations);
}

#define ORBEL_PHYSICS2D_TUNING_SETTER(Name, Field, High)                                                               \
    void Physics2DSettings::Set##Name(float value)                                                                     \
    {                                                                                                                  \
        Field = ClampTo(value, kMinTuning, High);                                                                      \
        WriteSolverTuning();                                                                                           \
    }
ORBEL_PHYSICS2D_TUNING_SETTER(VelocityThreshold, m_VelocityThreshold, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(MaxLinearCorrection, m_MaxLinearCorrection, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(MaxAngularCorrection, m_MaxAngularCorrection, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(MaxTranslationSpeed, m_MaxTranslationSpeed, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(MaxRotationSpeed, m_MaxRotationSpeed, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(MinPenetrationForPenalty, m_MinPenetrationForPenalty, kMaxPenetration)
ORBEL_PHYSICS2D_TUNING_SETTER(BaumgarteScale, m_BaumgarteScale, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(BaumgarteTimeOfImpactScale, m_BaumgarteTimeOfImpactScale, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(TimeToSleep, m_TimeToSleep, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(LinearSleepTolerance, m_LinearSleepTolerance, kMaxTuning)
ORBEL_PHYSICS2D_TUNING_SETTER(AngularSleepTolerance, m_AngularSleepTolerance, kMaxTuning)
#undef ORBEL_PHYSICS2D_TUNING_SETTER

// ---- layers ----

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!LayersInRange(layer1, layer2, "IgnoreLayerCollision"))
        return;
    SetLayerPairCollides(m_LayerCollisionMatrix.data(), layer1, layer2, !ignore);
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!LayersInRange(layer1, layer2, "GetIgnoreLayerCollision"))
        return false;
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

Physics2DSettings* GetPhysics2DSettings()
{
    Object* settings = ManagerContext::Get().GetManager(ManagerContext::kPhysics2DSettings);
    return settings && IsDerivedFrom(*settings, Physics2DSettings::kClassID) ? static_cast<Physics2DSettings*>(settings)
                                                                             : nullptr;
}
