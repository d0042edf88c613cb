#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// Planes found by earlier ray casts, keyed by the voxel a ray starts in and the dominant way it heads, so particles
// outside the frame's ray window reuse them. Open addressing with linear probing; entries are only added or
// overwritten.
class ParticleCollisionCache
{
public:
    struct Plane
    {
        Vector3f normal;
        float d = 0.0f;
        int32_t colliderInstanceID = 0;
        int32_t bodyInstanceID = 0;
    };

    // Past this many entries new keys are not stored (existing ones are still overwritten).
    static constexpr size_t kMaxEntries = size_t(1) << 20;

    // A voxel size out of range (0, NaN, huge) is taken at the nearest usable value.
    static float UsableVoxelSize(float voxelSize);
    static uint64_t MakeKey(const Vector3f& start, const Vector3f& direction, float voxelSize);

    void Insert(const Vector3f& start, const Vector3f& direction, const Plane& plane, float voxelSize);
    bool Lookup(const Vector3f& start, const Vector3f& direction, float voxelSize, Plane& plane) const;
    size_t GetSize() const { return m_Count; }
    void Clear();

private:
    struct Entry
    {
        uint64_t key;
        Plane plane;
        uint32_t used;
    };
    bool Grow();

    dynamic_array<Entry> m_Entries{kMemParticles};
    size_t m_Count = 0;
};
