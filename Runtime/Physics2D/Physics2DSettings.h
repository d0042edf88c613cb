#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cmath>
#include <cstdint>

// The game's 2D physics configuration (class ID 19, manager slot kPhysics2DSettings): gravity, the default
// material, solver iterations and tuning, query and callback switches and the layer collision matrix. Its class
// callbacks create and destroy the 2D world; loading it pushes gravity and tuning into the library.
class Physics2DSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 19;
    static constexpr int kLayoutVersion = 2;
    static constexpr int kLayerCount = 32;
    // Solver iterations per step are kept within [1, kMaxIterations].
    static constexpr int kMaxIterations = 1000;
    static constexpr float kDegreesToRadians = 0.0174532924f;

    Physics2DSettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    static void RegisterClass();
    // Registers the old field name and the unload callback, then creates the world.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetGravity() const { return m_Gravity; }
    // Stores and applies; a gravity that is not finite is refused and leaves the settings as they were.
    void SetGravity(const Vector2f& gravity);
    void ApplyGravity();
    // Pushes the tuning values into the library's run-time settings and the world's fixtures and contacts.
    void WriteSolverTuning() const;

    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetVelocityIterations(int iterations);
    void SetPositionIterations(int iterations);

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    float GetBaumgarteTimeOfImpactScale() const { return m_BaumgarteTimeOfImpactScale; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    // Each clamps to the field's range, stores and writes the tuning.
    void SetVelocityThreshold(float value);
    void SetMaxLinearCorrection(float value);
    void SetMaxAngularCorrection(float value);
    void SetMaxTranslationSpeed(float value);
    void SetMaxRotationSpeed(float value);
    void SetMinPenetrationForPenalty(float value);
    void SetBaumgarteScale(float value);
    void SetBaumgarteTimeOfImpactScale(float value);
    void SetTimeToSleep(float value);
    void SetLinearSleepTolerance(float value);
    void SetAngularSleepTolerance(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }
    int GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.GetInstanceID(); }

    // Always kLayerCount words: a stored matrix is brought to that size as it is read.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

private:
    // Stored data is outside input: a gravity that is not finite loads as the default, and the matrix is brought
    // to 32 words (missing rows all ones) so that no later read passes it.
    void CheckStoredValues();
    void ClampTuning();

    Vector2f m_Gravity = Vector2f(0.0f, -9.81f);
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations = 8;
    int32_t m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_MinPenetrationForPenalty = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// The settings of manager slot kPhysics2DSettings; null while none is loaded.
Physics2DSettings* GetPhysics2DSettings();

template <typename TransferFunction> void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsStoredVersionAtMost(1)) {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    } else {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::kIsReading)
        CheckStoredValues();
}
