#pragma once

#include <cstdint>

// A hashed uniform grid over x and z: the crowd enters the swept footprints of its agents and obstacles once per
// update, and each agent looks up its neighbour candidates. Cells are 16-bit: a rectangle reaching past that range
// is clamped to its edge. Nothing is allocated after Init.
class ProximityGrid
{
public:
    static constexpr int kMaxItems = 65535;
    static constexpr uint16_t kNone = 0xffff;

    ProximityGrid() = default;
    ~ProximityGrid();
    ProximityGrid(const ProximityGrid&) = delete;
    ProximityGrid& operator=(const ProximityGrid&) = delete;

    // At most kMaxItems items; the bucket count is the lowest power of two not below it. Clears with cells of 1.
    bool Init(int maxItems);
    void Clear(float cellWidth, float cellHeight);
    // One item per cell of the rectangle, rows of z outermost; cells past the pool's end are left out.
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    // Each id once, the cells visited in a spiral from the rectangle's middle, so that nearer candidates win when
    // maxIds runs out.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int GetItemCount() const { return m_ItemCount; }
    int GetMaxItems() const { return m_MaxItems; }
    int GetBucketCount() const { return m_BucketCount; }
    // Minimum x, minimum z, maximum x, maximum z of the occupied cells.
    const int32_t* GetBounds() const { return m_Bounds; }

private:
    struct Item
    {
        uint16_t id;
        uint16_t next;
        int16_t x;
        int16_t y;
    };

    int BucketOf(int x, int y) const;
    int CollectCell(int x, int y, uint16_t* ids, int count, int maxIds) const;

    float m_InvCellWidth = 1.0f;
    float m_InvCellHeight = 1.0f;
    Item* m_Pool = nullptr;
    int m_ItemCount = 0;
    int m_MaxItems = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int32_t m_Bounds[4] = {0xffff, 0xffff, -0xffff, -0xffff};
};
