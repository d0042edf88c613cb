#include "Runtime/Navigation/NavMeshCarving.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarveTile.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool Overlap(const MinMaxBounds& a, const MinMaxBounds& b)
{
    return a.m_Min.x <= b.m_Max.x && b.m_Min.x <= a.m_Max.x && a.m_Min.y <= b.m_Max.y && b.m_Min.y <= a.m_Max.y &&
           a.m_Min.z <= b.m_Max.z && b.m_Min.z <= a.m_Max.z;
}

// A surface whose stored sizes make the welder's cell zero or unbounded carves nothing.
bool CarvableParameters(float walkableHeight, float walkableRadius, float tileSize)
{
    return std::isfinite(walkableHeight) && std::isfinite(walkableRadius) && std::isfinite(tileSize) && tileSize > 0.0f;
}
} // namespace

void SortCarveShapes(CarveShape* shapes, int count)
{
    std::stable_sort(shapes, shapes + count, [](const CarveShape& a, const CarveShape& b) {
        if (a.center.x != b.center.x)
            return a.center.x < b.center.x;
        if (a.center.z != b.center.z)
            return a.center.z < b.center.z;
        if (a.center.y != b.center.y)
            return a.center.y < b.center.y;
        return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
    });
}

int32_t CarveTile(CarveTileResult& result, const uint8_t* baked, int32_t bakedSize, int shapeCount, CarveShape* shapes,
                  float walkableHeight, float walkableRadius, float tileSize)
{
    result.dataSize = 0;
    result.data = nullptr;
    if (shapeCount <= 0 || !CarvableParameters(walkableHeight, walkableRadius, tileSize))
        return kCarveTileRestoreBaked;
    CarveTileView view;
    if (!ReadCarveTileView(baked, bakedSize, view))
        return kCarveTileFailed;
    const Vector3f bmin(view.header->bmin[0], view.header->bmin[1], view.header->bmin[2]);
    const Vector3f bmax(view.header->bmax[0], view.header->bmax[1], view.header->bmax[2]);
    const Vector3f center = (bmin + bmax) * 0.5f;

    CarveSourceTile source;
    BuildSourceTile(source, view, center);
    CarveIslandList islands(kMemAI);
    CarvePlanes planes(kMemAI);
    const float grow = walkableRadius * 1.415f;
    for (int i = 0; i < shapeCount; ++i) {
        const CarveShape& shape = shapes[i];
        bool built = false;
        if (shape.kind == kCarveShapeBox)
            built = BuildBoxCarvePlanes(planes, shape, center, walkableHeight, walkableRadius);
        else if (shape.kind == kCarveShapeCapsule)
            built = BuildCapsuleCarvePlanes(planes, shape, center, walkableHeight, walkableRadius);
        if (!built)
            continue;
        MinMaxBounds box(shape.bounds.m_Min - center, shape.bounds.m_Max - center);
        box.m_Min.x -= grow;
        box.m_Min.z -= grow;
        box.m_Max.x += grow;
        box.m_Max.z += grow;
        box.m_Min.y -= walkableHeight * 1.415f;
        FindCarveIslands(islands, planes, box, source, view);
    }

    const float tolerance = CarveWeldTolerance(tileSize);
    CarvePolygonBuilder builder(tolerance);
    builder.LoadTile(center, view);
    const bool cut = builder.SubtractIslands(islands);
    DestroyCarveIslands(islands);
    if (!cut)
        return kCarveTileRestoreBaked;
    if (builder.Overflowed())
        return kCarveTileFailed;
    if (!builder.polygons.empty()) {
        SnapChangedVertices(builder, source);
        CleanupPolygons(builder);
        dynamic_array<CarvedDetail*> details(kMemAI);
        BuildChangedDetail(details, builder, source, center, tolerance);
        uint8_t* blob = nullptr;
        result.dataSize = WriteCarvedTile(center, builder, blob, details, view);
        result.data = blob;
        DestroyCarvedDetails(details);
    }
    return kCarveTileCarved;
}

NavMeshCarving::~NavMeshCarving()
{
    WaitForJobTicket(m_Ticket);
    FreeResults();
}

void NavMeshCarving::FreeResults()
{
    for (CarveTileResult& result : m_Results)
        if (result.data)
            NavFree(result.data);
    m_Results.clear();
    m_Jobs.clear();
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int32_t& handle)
{
    int32_t index;
    if (!m_FreeSlots.empty()) {
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    } else {
        index = int32_t(m_Slots.size());
        CarveObstacleSlot slot{};
        m_Slots.push_back(slot);
    }
    CarveObstacleSlot& slot = m_Slots[size_t(index)];
    slot.owner = &obstacle;
    slot.version = -1;
    slot.shape = CarveShape{};
    slot.shape.bounds = MinMaxBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    handle = index;
}

void NavMeshCarving::RemoveObstacle(int32_t& handle)
{
    if (handle < 0 || size_t(handle) >= m_Slots.size())
        return;
    CarveObstacleSlot& slot = m_Slots[size_t(handle)];
    slot.owner = nullptr;
    m_Dirty.push_back(slot.lastBounds);
    m_FreeSlots.push_back(handle);
    handle = -1;
}

void NavMeshCarving::AddSurface(int32_t surfaceID)
{
    m_NewSurfaces.insert(surfaceID);
}

void NavMeshCarving::Update(const NavMeshManager& manager)
{
    if (m_Dirty.empty() &&
        std::none_of(m_Slots.begin(), m_Slots.end(), [](const CarveObstacleSlot& s) { return s.owner != nullptr; }))
        return;
    dynamic_array<MinMaxBounds> changed(kMemTempAlloc);
    for (CarveObstacleSlot& slot : m_Slots) {
        if (!slot.owner || slot.version == int32_t(slot.owner->GetChangeCounter()))
            continue;
        // A slot that never held a shape has no bounds of its own to dirty.
        if (slot.version != -1)
            m_Dirty.push_back(slot.lastBounds);
        slot.version = int32_t(slot.owner->GetChangeCounter());
        slot.owner->FillCarveShape(slot.shape);
        slot.lastBounds = slot.shape.bounds;
        changed.push_back(slot.lastBounds);
    }
    if (changed.empty() && m_Dirty.empty() && m_NewSurfaces.empty())
        return;

    const NavMeshParams& params = manager.GetBakeParams();
    dynamic_array<CarveTileBounds> tiles(kMemTempAlloc);
    manager.CollectBakedTileBounds(tiles);
    const float grow = params.walkableRadius * 1.415f;
    for (const CarveTileBounds& tile : tiles) {
        MinMaxBounds box = tile.bounds;
        box.m_Min.x -= grow;
        box.m_Min.z -= grow;
        box.m_Max.x += grow;
        box.m_Max.z += grow;
        box.m_Max.y += params.walkableHeight;
        const bool newSurface = m_NewSurfaces.count(tile.surfaceID) != 0;
        if (!newSurface) {
            auto touches = [&box](const MinMaxBounds& bounds) { return Overlap(bounds, box); };
            if (std::none_of(m_Dirty.begin(), m_Dirty.end(), touches) &&
                std::none_of(changed.begin(), changed.end(), touches))
                continue;
        }
        CarveTileJob job;
        job.surfaceID = tile.surfaceID;
        job.x = tile.x;
        job.y = tile.y;
        for (const CarveObstacleSlot& slot : m_Slots)
            if (slot.owner && Overlap(slot.lastBounds, box))
                job.shapes.push_back(slot.shape);
        if (newSurface && job.shapes.empty())
            continue;
        m_Jobs.push_back(std::move(job));
    }
    CarveTileResult empty{0, nullptr, 0};
    m_Results.resize_initialized(m_Jobs.size(), empty);
    m_NewSurfaces.clear();
    m_Dirty.clear();
}

void NavMeshCarving::Schedule(const NavMeshManager& manager)
{
    if (m_Jobs.empty())
        return;
    const NavMeshParams& params = manager.GetBakeParams();
    m_JobManager = &manager;
    m_WalkableHeight = params.walkableHeight;
    m_WalkableRadius = params.walkableRadius;
    m_TileSize = params.tileSize;
    SubmitJobRange(m_Ticket, &NavMeshCarving::CarveTilesJob, this, unsigned(m_Jobs.size()), nullptr);
}

void NavMeshCarving::CarveTilesJob(void* userData, unsigned int index)
{
    NavMeshCarving& carving = *static_cast<NavMeshCarving*>(userData);
    CarveTileJob& job = carving.m_Jobs[index];
    CarveTileResult& result = carving.m_Results[index];
    result = CarveTileResult{0, nullptr, kCarveTileFailed};
    const NavMeshTileData* baked = carving.m_JobManager->FindBakedTile(job.surfaceID, job.x, job.y);
    if (!baked)
        return;
    SortCarveShapes(job.shapes.data(), int(job.shapes.size()));
    result.status =
        CarveTile(result, baked->m_MeshData.data(), int32_t(baked->m_MeshData.size()), int(job.shapes.size()),
                  job.shapes.data(), carving.m_WalkableHeight, carving.m_WalkableRadius, carving.m_TileSize);
}

bool NavMeshCarving::JobsDone() const
{
    return IsJobTicketDone(m_Ticket);
}

void NavMeshCarving::Apply(NavMeshManager& manager)
{
    WaitForJobTicket(m_Ticket);
    for (size_t i = 0; i < m_Jobs.size(); ++i) {
        const CarveTileJob& job = m_Jobs[i];
        CarveTileResult& result = m_Results[i];
        if (result.status == kCarveTileRestoreBaked) {
            manager.RestoreBakedTile(job.surfaceID, job.x, job.y);
            continue;
        }
        manager.RemoveTileAt(job.surfaceID, job.x, job.y);
        if (result.status == kCarveTileCarved && result.data && result.dataSize > 0) {
            // The mesh owns the blob from here, or freed it when it refused.
            manager.AddCarvedTile(result.data, result.dataSize, job.surfaceID);
            result.data = nullptr;
        }
    }
    FreeResults();
}
