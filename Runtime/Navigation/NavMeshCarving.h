#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Navigation/NavMeshCarveGeometry.h"

#include <cstdint>
#include <set>
#include <vector>

class NavMeshManager;
class NavMeshObstacle;

struct CarveObstacleSlot
{
    CarveShape shape;
    MinMaxBounds lastBounds;
    NavMeshObstacle* owner;
    int32_t version;
};

struct CarveTileJob
{
    int32_t surfaceID;
    int32_t x;
    int32_t y;
    dynamic_array<CarveShape> shapes{kMemAI};
};

enum CarveTileStatus : int32_t
{
    kCarveTileCarved = 0,
    kCarveTileRestoreBaked = 1,
    kCarveTileFailed = 2,
};

struct CarveTileResult
{
    int32_t dataSize;
    uint8_t* data; // owned until applied
    int32_t status;
};

// A baked tile's bounds and where it lives.
struct CarveTileBounds
{
    MinMaxBounds bounds;
    int32_t x;
    int32_t y;
    int32_t surfaceID;
};

// Cuts every touching shape out of the baked blob into a new blob (NavAlloc) in result; returns the status.
int32_t CarveTile(CarveTileResult& result, const uint8_t* baked, int32_t bakedSize, int shapeCount, CarveShape* shapes,
                  float walkableHeight, float walkableRadius, float tileSize);
// By centre x, then z, then y; equal centres put the larger extents first.
void SortCarveShapes(CarveShape* shapes, int count);

// Cuts the footprints of carving obstacles out of the loaded mesh: tiles an old or new shape touches are rebuilt
// on worker jobs from their baked data, and land in the mesh when Apply runs (the next frame's agent slot).
class NavMeshCarving
{
public:
    NavMeshCarving() = default;
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacle& obstacle, int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    void AddSurface(int32_t surfaceID);
    void Update(const NavMeshManager& manager);
    void Schedule(const NavMeshManager& manager);
    void Apply(NavMeshManager& manager);

    static void CarveTilesJob(void* userData, unsigned int index);

    size_t GetJobCount() const { return m_Jobs.size(); }
    const CarveTileJob& GetJob(size_t index) const { return m_Jobs[index]; }
    size_t GetSlotCount() const { return m_Slots.size(); }
    size_t GetNewSurfaceCount() const { return m_NewSurfaces.size(); }
    bool IsScheduled() const { return !m_Ticket.IsEmpty(); }
    // True once the scheduled jobs have run (Apply then only writes their results).
    bool JobsDone() const;

private:
    void FreeResults();

    JobTicket m_Ticket;
    dynamic_array<CarveObstacleSlot> m_Slots{kMemDynamicArray};
    dynamic_array<int32_t> m_FreeSlots{kMemDynamicArray};
    dynamic_array<MinMaxBounds> m_Dirty{kMemDynamicArray};
    std::set<int32_t> m_NewSurfaces;
    std::vector<CarveTileJob> m_Jobs;
    dynamic_array<CarveTileResult> m_Results{kMemDynamicArray};
    // What the running jobs read; one pass in flight at a time.
    const NavMeshManager* m_JobManager = nullptr;
    float m_WalkableHeight = 0.0f;
    float m_WalkableRadius = 0.0f;
    float m_TileSize = 0.0f;
};

// The tile welder's tolerance: tileSize x 2^-14.
inline float CarveWeldTolerance(float tileSize)
{
    return tileSize * 0.00006103515625f;
}
