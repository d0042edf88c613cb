#pragma once

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleSystem;
class ParticleArrays;
struct ParticleRuntimeState;

// A reference to a child particle system, stored as "PPtr<ParticleSystem>"; it resolves only to a particle
// system (loading it on demand).
struct SubEmitterReference
{
    PPtr<ParticleSystem> system;

    static const char* GetTypeString() { return "PPtr<ParticleSystem>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        int instanceID = system.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        system.SetInstanceID(instanceID);
    }
    int GetInstanceID() const { return system.GetInstanceID(); }
};

// Up to two child systems for each event of a particle's life: birth, collision and death.
class SubModule : public ParticleModule
{
public:
    enum Kind : int32_t
    {
        kBirth = 0,
        kCollision = 1,
        kDeath = 2,
    };
    static constexpr int kPerKind = 2;

    SubModule() : ParticleModule(false) {}
    static const char* GetTypeString() { return "SubModule"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(subEmitterBirth, "subEmitterBirth");
        transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
        transfer.Transfer(subEmitterCollision, "subEmitterCollision");
        transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
        transfer.Transfer(subEmitterDeath, "subEmitterDeath");
        transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
    }

    // References need no range; an unresolvable one is skipped where the children are listed.
    void CheckConsistency() {}

    // The resolved children of one kind in slot order, or of all kinds in field order; the count. Main thread.
    int GetBirthSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kBirth, out); }
    int GetCollisionSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kCollision, out); }
    int GetDeathSubEmitters(ParticleSystem* out[kPerKind]) const { return GetSubEmitters(kDeath, out); }
    int GetSubEmitters(int kind, ParticleSystem* out[kPerKind]) const;
    int GetAllSubEmitters(ParticleSystem* out[3 * kPerKind]) const;
    int CountSubEmitters(int kind) const;
    // One step of birth emission over the particles in [first, end), from the state's birth snapshots; each
    // particle's accumulator of a child carries the particles that child still owes it. Runs in the update job.
    static void UpdateBirths(ParticleSystem& system, const ParticleRuntimeState& state, ParticleArrays& particles,
                             uint32_t first, uint32_t end, float dt);

    SubEmitterReference subEmitterBirth;
    SubEmitterReference subEmitterBirth1;
    SubEmitterReference subEmitterCollision;
    SubEmitterReference subEmitterCollision1;
    SubEmitterReference subEmitterDeath;
    SubEmitterReference subEmitterDeath1;

private:
    const SubEmitterReference* Slot(int kind, int slot) const;
};
