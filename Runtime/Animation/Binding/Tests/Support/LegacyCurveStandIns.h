#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"

// Stand-ins under the engine's class IDs for the components the legacy curve binding finds by class: it cannot
// see the real ones, and a curve only needs one to exist (with the fields of a behaviour).
template <int ID, typename Base = Behaviour> class LegacyCurveStandIn : public Base
{
public:
    static constexpr int kClassID = ID;
    LegacyCurveStandIn(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
using StandInRenderer = LegacyCurveStandIn<25>;
using StandInLight = LegacyCurveStandIn<108>;
using StandInSkinnedMeshRenderer = LegacyCurveStandIn<137, StandInRenderer>;

template <typename T> void RegisterLegacyCurveStandIn(int baseClassID, const char* name)
{
    RegisterObjectClass(T::kClassID, baseClassID, name, sizeof(T), &ProduceInstance<T>, false, false);
}

// Registers the three under their engine names; call while classes are being registered.
inline void RegisterLegacyCurveStandIns()
{
    RegisterLegacyCurveStandIn<StandInRenderer>(Behaviour::kClassID, "Renderer");
    RegisterLegacyCurveStandIn<StandInSkinnedMeshRenderer>(StandInRenderer::kClassID, "SkinnedMeshRenderer");
    RegisterLegacyCurveStandIn<StandInLight>(Behaviour::kClassID, "Light");
}
