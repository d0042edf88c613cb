#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One navigation area: its name and the cost factor of travelling through its polygons.
struct NavMeshAreaData
{
    EngineString name;
    float cost = 1.0f;

    // An empty name (int32 length) and the cost.
    static constexpr size_t kMinimumStoredSize = sizeof(int32_t) + sizeof(float);
    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(cost, "cost");
    }
};

// The named areas of the reset table, from area 0 on; the rest are unnamed at cost 1.
struct NavMeshDefaultArea
{
    const char* name;
    float cost;
};
inline constexpr NavMeshDefaultArea kNavMeshDefaultAreas[] = {
    {"Walkable", 1.0f}, {"Not Walkable", 1.0f}, {"Jump", 2.0f}};

// The 32 named navigation areas of the game and their costs (class ID 126, manager slot kNavMeshAreas). Area
// numbers are the bit positions of agents' and filters' area masks.
class NavMeshAreas : public GlobalGameManager
{
public:
    static constexpr int kClassID = 126;
    static constexpr int kLayoutVersion = 2;
    static constexpr int kAreaCount = 32;

    NavMeshAreas(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // The areas of kNavMeshDefaultAreas; the others unnamed at cost 1.
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Stores the cost and hands it to the navigation manager; an index outside 0-31 is reported and ignored.
    void SetAreaCost(int index, float cost);
    // 0 (reported) for an index outside 0-31.
    float GetAreaCost(int index) const;
    // The lowest area with exactly this name; "Default" (obsolete) warns and answers 0; otherwise -1.
    int GetAreaFromName(const EngineString& name) const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

private:
    using StoredAreas = std::vector<NavMeshAreaData, stl_allocator<NavMeshAreaData, kMemTempAlloc>>;
    void CopyStoredAreas(const StoredAreas& stored);

    NavMeshAreaData m_Areas[kAreaCount];
};

// The areas of manager slot kNavMeshAreas; null while none is loaded.
NavMeshAreas* GetNavMeshAreas();

template <typename TransferFunction> void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    StoredAreas stored(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(stored, "areas");
    if constexpr (TransferFunction::kIsReading) {
        // A list that is absent, or runs past its data, changes nothing.
        bool complete = true;
        if constexpr (requires { transfer.DidReadLastField(); })
            complete = transfer.DidReadLastField();
        if constexpr (requires { transfer.GetCache().IsOutOfBounds(); })
            complete = complete && !transfer.GetCache().IsOutOfBounds();
        if (complete)
            CopyStoredAreas(stored);
    }
}
