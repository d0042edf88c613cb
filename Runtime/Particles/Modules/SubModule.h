#pragma once

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

// A reference to a child particle system, stored as "PPtr<ParticleSystem>". Held as a component reference
// until the particle system class exists; resolving it must then check for that class.
struct SubEmitterReference
{
    PPtr<Component> system;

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

    SubEmitterReference subEmitterBirth;
    SubEmitterReference subEmitterBirth1;
    SubEmitterReference subEmitterCollision;
    SubEmitterReference subEmitterCollision1;
    SubEmitterReference subEmitterDeath;
    SubEmitterReference subEmitterDeath1;
};
