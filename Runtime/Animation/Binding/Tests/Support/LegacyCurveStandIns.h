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
    static void RegisterClass()
    {
        RegisterDerivedClass<LegacyCurveStandIn, Base>(ID == 25    ? "Renderer"
                                                       : ID == 108 ? "Light"
                                                                   : "SkinnedMeshRenderer",
                                                       false);
    }
};
using StandInRenderer = LegacyCurveStandIn<25>;
using StandInLight = LegacyCurveStandIn<108>;
using StandInSkinnedMeshRenderer = LegacyCurveStandIn<137, StandInRenderer>;

// Records the three for registration under their engine names, with the engine's own classes; call before the
// classes are registered.
inline void RegisterLegacyCurveStandIns()
{
    RegisterClassCallbacks(StandInRenderer::kClassID, &StandInRenderer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(StandInSkinnedMeshRenderer::kClassID, &StandInSkinnedMeshRenderer::RegisterClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(StandInLight::kClassID, &StandInLight::RegisterClass, nullptr, nullptr, nullptr);
}
