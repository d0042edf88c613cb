#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <cstddef>
#include <cstdint>

class BlockPool;
class ShaderPropertySheet;
class SpeedTreeWindAsset;

// A tree's own wind state while a spherical zone reaches it: one block of the "SpeedTreeLocalWind" pool.
struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool needsUpdate = false;
};

// Keeps tree wind cheap: every wind asset's state is shared by the trees that feel only directional zones, and a
// tree reached by a spherical zone borrows a pooled state of its own until its wind settles back on the directional
// sum. States are advanced once per frame, and only when some tree asked for them while rendering. Main thread only.
class SpeedTreeLocalWindManager
{
public:
    // Null before the start-up creation and after the clean-up.
    static SpeedTreeLocalWindManager* Get();
    // The start-up callbacks (order 1, after the zone list): the pool, the manager, the player-loop hook and the
    // resting hashes. Blocks still held by trees go with the pool at clean-up.
    static void Initialize();
    static void Cleanup();

    // A loaded asset's state joins the shared ones (once), advanced once disabled at the manager time.
    void RegisterSharedWind(SpeedTreeWind& wind);
    void UnregisterSharedWind(const SpeedTreeWind& wind);

    // The wind a tree with these bounds reads, or null when none blows. The slot is the tree's own block reference:
    // the call may fill it, keep it or release it. A slot the manager does not know counts as empty.
    const SpeedTreeWind* RequestWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset);
    // The same, then the tree's clocks: reset without wind, else advanced once per manager time.
    const SpeedTreeWind* RequestWindAndAdvanceTimers(SpeedTreeWindInstanceTimers& timers, SpeedTreeLocalWind*& slot,
                                                     const AABB& bounds, SpeedTreeWindAsset& asset);
    // Back to the pool; null, or a block not handed out by this manager, is ignored.
    void ReleaseLocalWind(SpeedTreeLocalWind* block);
    // Once per frame: advances the states requested since the last call.
    void UpdateWinds(float time);

    float GetTime() const { return m_Time; }
    size_t GetSharedWindCount() const { return m_Shared.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    bool IsSharedWindFlagged(const SpeedTreeWind& wind) const;
    // The hash of a sheet holding the layout with every value 0.
    uint32_t GetRestingHash(bool billboard) const { return m_RestingHash[billboard ? 1 : 0]; }

    SpeedTreeLocalWindManager();
    ~SpeedTreeLocalWindManager();
    SpeedTreeLocalWindManager(const SpeedTreeLocalWindManager&) = delete;
    SpeedTreeLocalWindManager& operator=(const SpeedTreeLocalWindManager&) = delete;

private:
    struct SharedEntry
    {
        SpeedTreeWind* wind;
        bool needsUpdate;
    };
    SharedEntry* FindShared(const SpeedTreeWind& wind);
    const Vector3f& DirectionalSum();
    // Index of the block in the sorted list, or -1.
    ptrdiff_t FindLocalWind(const SpeedTreeLocalWind* block) const;

    dynamic_array<SharedEntry> m_Shared;
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_DirectionalSum{0.0f, 0.0f, 0.0f};
    float m_DirectionalSumTime = 0.0f;
    bool m_DirectionalSumKnown = false;
    float m_Time = 0.0f;
    uint32_t m_RestingHash[2] = {};
};

// Sum T of wind vectors into a target: direction T / |T| and strength |T|, or strength 0 keeping the direction.
void ApplySharedWindRule(SpeedTreeWind& wind, const Vector3f& sum);

// The two sheet layouts, contiguous in the sheet's value storage: "_WindEnabled" then the fifteen vectors (full),
// or "_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences" (billboard).
constexpr int kFullWindVectorCount = kSpeedTreeWindVectorCount;
constexpr int kBillboardWindVectorCount = 3;
// Clears the sheet and adds the layout's properties at 0.
void PrepareWindProperties(ShaderPropertySheet& sheet, bool billboard);
// Writes the wind (or zeros without one) into a sheet prepared in that layout; with wind the hash is left stale,
// worked out when read. A resting sheet is left alone, and so is a sheet not in the layout.
void FillWindProperties(ShaderPropertySheet& sheet, bool billboard, const SpeedTreeWind* wind,
                        const SpeedTreeWindInstanceTimers& timers);
// The billboard layout from a full-layout source, its global clock 0; the caller rehashes.
void CopyBillboardWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source);
// "_WindEnabled" of a sheet in either layout (0 for any other sheet).
float GetWindEnabled(const ShaderPropertySheet& sheet);
// The vector of a sheet in the full layout (zero for any other sheet).
Vector4f GetWindVector(const ShaderPropertySheet& sheet, SpeedTreeWindVector vector);
