// Reads a wind zone's stored form from arbitrary bytes in both byte orders and through its own layout. Each read
// zone is put on an active game object, joins the wind zone list (and nothing else does), is sampled for a particle
// update at a few times and leaves the list again when disabled: whatever the stored mode, radius and strengths, the
// samples are one per listed zone, and finite where the stored numbers are modest.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <typename T> T* Make()
{
    auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    object->Reset();
    return object;
}

GameObject& Holder()
{
    static GameObject* holder = [] {
        WindZoneList::Initialize();
        GameObject* made = Make<GameObject>();
        made->AddComponentInternal(Make<Transform>());
        made->Activate();
        return made;
    }();
    return *holder;
}

void Exercise(WindZone& zone)
{
    DetachStoredComponent(zone);
    GameObject& holder = Holder();
    holder.AddComponentInternal(&zone);
    zone.SetEnabled(false);
    zone.SetEnabled(true);
    Check(WindZoneList::Get()->GetCount() == 1 && zone.IsInList());
    ParticleRuntimeState state;
    ExternalForcesModule::AllocateWindZones(state);
    for (float t : {0.0f, 1.5f, 1e6f}) {
        ExternalForcesModule::GatherWindZones(state, t);
        Check(state.windZoneCount == 1);
        const WindZoneSample& sample = state.windZones[0];
        Check(sample.mode == zone.m_Mode);
        // Modest stored numbers give a finite strength at every time sampled here.
        if (std::fabs(zone.m_WindMain) < 1e15f && std::fabs(zone.m_WindPulseMagnitude) < 1e15f &&
            std::fabs(zone.m_WindPulseFrequency) < 1e15f)
            Check(std::isfinite(sample.strength));
    }
    ExternalForcesModule::FreeWindZones(state);
    zone.SetEnabled(false);
    Check(WindZoneList::Get()->GetCount() == 0 && !zone.IsInList());
    holder.RemoveComponentAtIndex(holder.GetComponentCount() - 1);
    DetachStoredComponent(zone);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterWindZoneClassCallbacks);
    ReadObjectInBothByteOrders<WindZone>(WindZone::kClassID, data, size, Exercise,
                                         [](WindZone& zone, const dynamic_array<uint8_t>& buffer) {
                                             TypeTree tree;
                                             GenerateTypeTree(zone, tree);
                                             ReadObjectWithTypeTree(zone, tree, buffer);
                                             Exercise(zone);
                                         });
    return 0;
}
