#include "Runtime/Navigation/ProximityGrid.h"

#include "Runtime/Navigation/NavMeshAlloc.h"

#include <cmath>

namespace {
// A cell coordinate within int16; a coordinate that is no number takes the lowest cell.
int CellOf(float value, float inverseSize)
{
    const float cell = std::floor(value * inverseSize);
    if (!(cell >= -32768.0f))
        return -32768;
    return cell > 32767.0f ? 32767 : int(cell);
}

int Min(int a, int b)
{
    return a < b ? a : b;
}

int Max(int a, int b)
{
    return a > b ? a : b;
}

int RoundUpToOdd(int value)
{
    return value | 1;
}
} // namespace

ProximityGrid::~ProximityGrid()
{
    NavFree(m_Pool);
    NavFree(m_Buckets);
}

bool ProximityGrid::Init(int maxItems)
{
    maxItems = Min(Max(maxItems, 1), kMaxItems);
    int buckets = 1;
    while (buckets < maxItems)
        buckets <<= 1;
    NavFree(m_Pool);
    NavFree(m_Buckets);
    m_Pool = static_cast<Item*>(NavAlloc(sizeof(Item) * size_t(maxItems)));
    m_Buckets = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(buckets)));
    if (!m_Pool || !m_Buckets) {
        NavFree(m_Pool);
        NavFree(m_Buckets);
        m_Pool = nullptr;
        m_Buckets = nullptr;
        m_MaxItems = m_BucketCount = m_ItemCount = 0;
        return false;
    }
    m_MaxItems = maxItems;
    m_BucketCount = buckets;
    Clear(1.0f, 1.0f);
    return true;
}

void ProximityGrid::Clear(float cellWidth, float cellHeight)
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i] = kNone;
    m_InvCellWidth = 1.0f / cellWidth;
    m_InvCellHeight = 1.0f / cellHeight;
    m_ItemCount = 0;
    m_Bounds[0] = 0xffff;
    m_Bounds[1] = 0xffff;
    m_Bounds[2] = -0xffff;
    m_Bounds[3] = -0xffff;
}

int ProximityGrid::BucketOf(int x, int y) const
{
    const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return int(hash & uint32_t(m_BucketCount - 1));
}

void ProximityGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = CellOf(minX, m_InvCellWidth);
    const int y0 = CellOf(minZ, m_InvCellHeight);
    const int x1 = CellOf(maxX, m_InvCellWidth);
    const int y1 = CellOf(maxZ, m_InvCellHeight);
    m_Bounds[0] = Min(m_Bounds[0], x0);
    m_Bounds[1] = Min(m_Bounds[1], y0);
    m_Bounds[2] = Max(m_Bounds[2], x1);
    m_Bounds[3] = Max(m_Bounds[3], y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (m_ItemCount >= m_MaxItems)
                return;
            const int bucket = BucketOf(x, y);
            Item& item = m_Pool[m_ItemCount];
            item.id = id;
            item.x = int16_t(x);
            item.y = int16_t(y);
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = uint16_t(m_ItemCount);
            ++m_ItemCount;
        }
    }
}

// Adds the ids of the cell's items not yet in ids[0..count); returns the new count.
int ProximityGrid::CollectCell(int x, int y, uint16_t* ids, int count, int maxIds) const
{
    for (uint16_t index = m_Buckets[BucketOf(x, y)]; index != kNone && count < maxIds; index = m_Pool[index].next) {
        const Item& item = m_Pool[index];
        if (item.x != x || item.y != y)
            continue;
        bool seen = false;
        for (int k = 0; k < count && !seen; ++k)
            seen = ids[k] == item.id;
        if (!seen)
            ids[count++] = item.id;
    }
    return count;
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (m_BucketCount == 0 || maxIds <= 0)
        return 0;
    const int x0 = Max(CellOf(minX, m_InvCellWidth), m_Bounds[0]);
    const int y0 = Max(CellOf(minZ, m_InvCellHeight), m_Bounds[1]);
    const int x1 = Min(CellOf(maxX, m_InvCellWidth), m_Bounds[2]);
    const int y1 = Min(CellOf(maxZ, m_InvCellHeight), m_Bounds[3]);
    if (x0 > x1 || y0 > y1)
        return 0;
    if (x0 == x1 && y0 == y1) {
        // One cell: its items in bucket order, a repeated id included.
        int count = 0;
        for (uint16_t index = m_Buckets[BucketOf(x0, y0)]; index != kNone && count < maxIds;
             index = m_Pool[index].next) {
            const Item& item = m_Pool[index];
            if (item.x == x0 && item.y == y0)
                ids[count++] = item.id;
        }
        return count;
    }

    const int centerX = (x0 + x1) / 2;
    const int centerY = (y0 + y1) / 2;
    const int side = Max(RoundUpToOdd(x1 - x0 + 1), RoundUpToOdd(y1 - y0 + 1));
    const int64_t cells = int64_t(side) * side;
    int dx = 0, dz = 0, stepX = 0, stepZ = -1;
    int count = 0;
    for (int64_t i = 0; i < cells && count < maxIds; ++i) {
        const int x = centerX + dx;
        const int y = centerY + dz;
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            count = CollectCell(x, y, ids, count, maxIds);
        if (dx == dz || (dx < 0 && dx == -dz) || (dx > 0 && dx == 1 - dz)) {
            const int turned = -stepZ;
            stepZ = stepX;
            stepX = turned;
        }
        dx += stepX;
        dz += stepZ;
    }
    return count;
}
