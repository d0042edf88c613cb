#include "Runtime/Particles/ParticleCollisionCache.h"

#include "Runtime/Foundation/Hash/MurmurHash.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint64_t kKeySeed = (uint64_t(0xDEADBEEFu) << 32) | 0x186726FEu;
constexpr size_t kFirstCapacity = 64;
constexpr float kMinVoxelSize = 0.0001f;
constexpr float kMaxVoxelSize = 3.0e37f;

// floor(value) as an int32, held to the int32 range; NaN counts 0.
int32_t Cell(float value)
{
    const double cell = std::floor(static_cast<double>(value));
    if (!(cell == cell))
        return 0;
    return static_cast<int32_t>(std::clamp(cell, -2147483648.0, 2147483647.0));
}

uint32_t DirectionCode(const Vector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return d.y > 0.0f ? 2u : 3u;
    return d.z > 0.0f ? 4u : 5u;
}

size_t Slot(uint64_t key, size_t mask)
{
    return static_cast<size_t>(key ^ (key >> 29)) & mask;
}
} // namespace

float ParticleCollisionCache::UsableVoxelSize(float voxelSize)
{
    if (!(voxelSize >= kMinVoxelSize))
        return kMinVoxelSize;
    return std::min(voxelSize, kMaxVoxelSize);
}

uint64_t ParticleCollisionCache::MakeKey(const Vector3f& start, const Vector3f& direction, float voxelSize)
{
    const float size = UsableVoxelSize(voxelSize);
    const int32_t cell[3] = {Cell(start.x / size), Cell(start.y / (4.0f * size)), Cell(start.z / size)};
    const uint64_t key = MurmurHash64A(cell, sizeof(cell), kKeySeed);
    return key ^ DirectionCode(direction);
}

bool ParticleCollisionCache::Grow()
{
    const size_t capacity = m_Entries.empty() ? kFirstCapacity : m_Entries.size() * 2;
    dynamic_array<Entry> larger(kMemParticles);
    larger.resize_initialized(capacity, Entry{});
    if (larger.size() != capacity)
        return false;
    const size_t mask = capacity - 1;
    for (const Entry& entry : m_Entries) {
        if (!entry.used)
            continue;
        size_t slot = Slot(entry.key, mask);
        while (larger[slot].used)
            slot = (slot + 1) & mask;
        larger[slot] = entry;
    }
    m_Entries = std::move(larger);
    return true;
}

void ParticleCollisionCache::Insert(const Vector3f& start, const Vector3f& direction, const Plane& plane,
                                    float voxelSize)
{
    const uint64_t key = MakeKey(start, direction, voxelSize);
    // Kept at most half full, so a probe always meets a free slot.
    if ((m_Count + 1) * 2 > m_Entries.size() && (m_Count >= kMaxEntries || !Grow())) {
        if (m_Entries.empty())
            return;
    }
    const size_t mask = m_Entries.size() - 1;
    for (size_t slot = Slot(key, mask), probes = 0; probes < m_Entries.size(); slot = (slot + 1) & mask, ++probes) {
        Entry& entry = m_Entries[slot];
        if (entry.used && entry.key == key) {
            entry.plane = plane;
            return;
        }
        if (!entry.used) {
            // A full table takes no new keys.
            if ((m_Count + 1) * 2 > m_Entries.size())
                return;
            entry.key = key;
            entry.plane = plane;
            entry.used = 1;
            ++m_Count;
            return;
        }
    }
}

bool ParticleCollisionCache::Lookup(const Vector3f& start, const Vector3f& direction, float voxelSize,
                                    Plane& plane) const
{
    if (m_Count == 0)
        return false;
    const uint64_t key = MakeKey(start, direction, voxelSize);
    const size_t mask = m_Entries.size() - 1;
    for (size_t slot = Slot(key, mask), probes = 0; probes < m_Entries.size(); slot = (slot + 1) & mask, ++probes) {
        const Entry& entry = m_Entries[slot];
        if (!entry.used)
            return false;
        if (entry.key == key) {
            plane = entry.plane;
            return true;
        }
    }
    return false;
}

void ParticleCollisionCache::Clear()
{
    m_Entries.clear_dealloc();
    m_Count = 0;
}
