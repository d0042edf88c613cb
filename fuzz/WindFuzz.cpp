// Reads a wind zone's stored form from arbitrary bytes in both byte orders and through its own layout. Each read
// zone is put on an active game object, joins the wind zone list (and nothing else does), is sampled for a particle
// update at a few times, answers the force and tree wind sums at a few bounds and leaves the list again when
// disabled: whatever the stored mode, radius and strengths, the samples are one per listed zone, finite where the
// stored numbers are modest, and a tree wind direction is a unit vector or zero. The same bytes are read as a tree
// model's wind asset too, whose wind state then runs transitions towards stored targets and advances: its strength
// stays within 0 and 1 (a curve index never leaves the ten samples) and a disabled advance rests. Both also feed the
// local-wind manager: three trees request, fill both sheet layouts and release over a few frames, under the read zone
// with a fixed asset and under a fixed sphere with the read asset; a request answers null, the shared wind or the
// tree's own block, a sheet's "_WindEnabled" says which, and every block goes back to the pool.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/Tree.h"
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

WindZone* g_Sphere = nullptr;

GameObject& Holder()
{
    static GameObject* holder = [] {
        WindZoneList::Initialize();
        InitializeFastPropertyNames();
        GameObject* made = Make<GameObject>();
        made->AddComponentInternal(Make<Transform>());
        // A sphere around the trees, listed only while the read asset's wind is exercised.
        g_Sphere = Make<WindZone>();
        g_Sphere->m_Mode = WindZone::kSpherical;
        g_Sphere->m_Radius = 40.0f;
        made->AddComponentInternal(g_Sphere);
        made->Activate();
        g_Sphere->SetEnabled(false);
        return made;
    }();
    return *holder;
}

SpeedTreeWindAsset& FixedAsset()
{
    static SpeedTreeWindAsset* asset = [] {
        auto* made = Make<SpeedTreeWindAsset>();
        made->m_Wind.m_Parameters.m_sParams.m_fStrengthResponse = 0.3f;
        made->m_Wind.m_Parameters.m_sParams.m_fDirectionResponse = 0.2f;
        return made;
    }();
    return *asset;
}

// Three trees of the asset over a few frames of a fresh manager: near the origin, far out and at the sphere's centre.
void ExerciseManager(SpeedTreeWindAsset& asset)
{
    SpeedTreeLocalWindManager::Cleanup();
    SpeedTreeLocalWindManager::Initialize();
    SpeedTreeLocalWindManager& manager = *SpeedTreeLocalWindManager::Get();
    manager.RegisterSharedWind(asset.m_Wind);
    manager.RegisterSharedWind(asset.m_Wind);
    Check(manager.GetSharedWindCount() == 1);
    struct Client
    {
        AABB bounds;
        SpeedTreeLocalWind* slot = nullptr;
        SpeedTreeWindInstanceTimers timers;
    } clients[3];
    clients[0].bounds = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    clients[1].bounds = AABB(Vector3f(-300, 0.5f, 70), Vector3f(1, 1, 1));
    clients[2].bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ShaderPropertySheet full(kMemTerrain);
    ShaderPropertySheet reduced(kMemTerrain);
    ShaderPropertySheet copied(kMemTerrain);
    PrepareWindProperties(full, false);
    PrepareWindProperties(reduced, true);
    const float times[] = {0.0f, 0.25f, 0.5f, 3.0f, 3.0f, 1e4f};
    for (float t : times) {
        manager.UpdateWinds(t);
        for (Client& client : clients) {
            const SpeedTreeWind* wind =
                manager.RequestWindAndAdvanceTimers(client.timers, client.slot, client.bounds, asset);
            Check(!wind || wind == &asset.m_Wind || (client.slot && wind == &client.slot->wind));
            if (!wind)
                for (float clock : client.timers.m_Clocks)
                    Check(clock == 0.0f);
            FillWindProperties(full, false, wind, client.timers);
            FillWindProperties(reduced, true, wind, client.timers);
            Check(GetWindEnabled(full) == (wind ? 1.0f : 0.0f) && GetWindEnabled(reduced) == GetWindEnabled(full));
            Check(full.GetPropertyCount() == 16 && reduced.GetPropertyCount() == 4);
            CopyBillboardWindProperties(copied, full);
            copied.ComputeHash();
            Check(GetWindEnabled(copied) == GetWindEnabled(full) && copied.GetPropertyCount() == 4);
        }
        Check(manager.GetLocalWindCount() <= 3);
    }
    for (Client& client : clients) {
        manager.ReleaseLocalWind(client.slot);
        manager.ReleaseLocalWind(client.slot);
        client.slot = nullptr;
    }
    Check(manager.GetLocalWindCount() == 0);
    manager.UnregisterSharedWind(asset.m_Wind);
    Check(manager.GetSharedWindCount() == 0);
}

bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length == 0.0f || std::fabs(length - 1.0f) < 1e-3f;
}

// The only listed zone's answers are the list's; a tree wind direction is a unit vector or zero.
void ExerciseSums(const WindZone& zone)
{
    const WindZoneList& list = *WindZoneList::Get();
    const AABB boxes[] = {AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2)),
                          AABB(Vector3f(-30, 0.5f, 7), Vector3f(1, 1, 1))};
    for (const AABB& box : boxes) {
        const Vector4f one = zone.ComputeWindForce(box, 2.5f);
        const Vector4f all = list.ComputeWindForce(box, 2.5f);
        Check(Same(one.x, all.x) && Same(one.y, all.y) && Same(one.z, all.z) && Same(one.w, all.w));
        Vector3f direction;
        float strength = 0.0f;
        const bool reaches = zone.ComputeSpeedTreeWind(box, direction, strength);
        if (reaches)
            Check(UnitOrZero(direction));
        for (int32_t mode : {0, 1}) {
            const Vector3f sum = list.SumSpeedTreeWind(mode, box);
            if (!reaches || zone.m_Mode != mode)
                Check(sum.x == 0.0f && sum.y == 0.0f && sum.z == 0.0f);
        }
    }
}

// The asset's stored wind in a state of its own: transitions towards stored and fixed targets at a few times.
void ExerciseWind(SpeedTreeWindAsset& asset)
{
    const SpeedTreeWindParameters& stored = asset.m_Wind.m_Parameters;
    SpeedTreeWind wind;
    wind.CopyStoredParameters(asset.m_Wind);
    SpeedTreeWindInstanceTimers timers;
    wind.Advance(false, 0.0);
    const Vector3f storedDirection(stored.BranchWindAnchor[0], stored.BranchWindAnchor[1], stored.BranchWindAnchor[2]);
    const double times[] = {0.0, 0.25, 1.0, 7.5, 1e7};
    for (int i = 0; i < 5; ++i) {
        const bool odd = (i & 1) != 0;
        wind.SetDirectionAndStrength(odd ? storedDirection : Vector3f(0, 0, 1),
                                     odd ? stored.m_fMaxBranchLevel1Length : stored.m_sParams.m_fAnchorOffset);
        wind.Advance(true, times[i]);
        timers.Advance(wind);
        const float strength = wind.ShaderTable()[kST_WindVector].w;
        Check(strength >= 0.0f && strength <= 1.0f);
        wind.IsTransitioning();
        wind.Advance(false, times[i] + 0.1);
        const SpeedTreeWindTable& table = wind.ShaderTable();
        Check(table[kST_WindVector].x == 1.0f && table[kST_WindVector].w == 0.0f && table[kST_WindGlobal].w == 1.0f);
    }
    Holder();
    g_Sphere->SetEnabled(true);
    ExerciseManager(asset);
    g_Sphere->SetEnabled(false);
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
    ExerciseSums(zone);
    ExerciseManager(FixedAsset());
    zone.SetEnabled(false);
    Check(WindZoneList::Get()->GetCount() == 0 && !zone.IsInList());
    holder.RemoveComponentAtIndex(holder.GetComponentCount() - 1);
    DetachStoredComponent(zone);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterWindZoneClassCallbacks, RegisterTreeClassCallbacks);
    ReadObjectInBothByteOrders<WindZone>(WindZone::kClassID, data, size, Exercise,
                                         [](WindZone& zone, const dynamic_array<uint8_t>& buffer) {
                                             TypeTree tree;
                                             GenerateTypeTree(zone, tree);
                                             ReadObjectWithTypeTree(zone, tree, buffer);
                                             Exercise(zone);
                                         });
    ReadObjectInBothByteOrders<SpeedTreeWindAsset>(SpeedTreeWindAsset::kClassID, data, size, ExerciseWind,
                                                   [](SpeedTreeWindAsset& asset, const dynamic_array<uint8_t>& buffer) {
                                                       TypeTree tree;
                                                       GenerateTypeTree(asset, tree);
                                                       ReadObjectWithTypeTree(asset, tree, buffer);
                                                       ExerciseWind(asset);
                                                   });
    return 0;
}
