#include "Runtime/Foundation/Math/VertexWelding.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {
const float kWeightTolerance = 1e-6f;
const int32_t kNoVertex = -1;

uint32_t FloatBits(float value)
{
    // -0 and +0 compare equal, so they must land in the same bucket: adding +0 turns -0 into +0.
    return std::bit_cast<uint32_t>(value + 0.0f);
}

uint32_t HashPosition(const Vector3f& p)
{
    uint32_t h = (FloatBits(p.y) * 11u + FloatBits(p.x) - FloatBits(p.z) * 17u) & 0x7fffffffu;
    return (((h >> 10) ^ h) >> 12) ^ h;
}

bool SameInfluence(const BoneInfluence& a, const BoneInfluence& b)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a.weight[i] - b.weight[i]) <= kWeightTolerance) || a.boneIndex[i] != b.boneIndex[i])
            return false;
    return true;
}

bool CheckWeldInput(size_t vertexCount, size_t attributeCount, const dynamic_array<uint16_t>& indices)
{
    if (vertexCount > kMaxWeldVertices) {
        ORBEL_ERROR("Cannot weld vertices: more than 65536 vertices do not fit 16-bit indices");
        return false;
    }
    if (attributeCount != 0 && attributeCount != vertexCount) {
        ORBEL_ERROR("Cannot weld vertices: the attribute count differs from the vertex count");
        return false;
    }
    for (uint16_t index : indices) {
        if (index >= vertexCount) {
            ORBEL_ERROR("Cannot weld vertices: an index lies beyond the vertices");
            return false;
        }
    }
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t vertexCount = positions.size();
    if (!CheckWeldInput(vertexCount, attributes.size(), indices))
        return false;
    const bool withAttributes = !attributes.empty();

    // Buckets (a power of two, at least the vertex count) and the chains of kept vertices share one block.
    const size_t bucketCount = std::bit_ceil(vertexCount == 0 ? size_t(1) : vertexCount);
    int32_t* table = static_cast<int32_t*>(ORBEL_MALLOC(kMemDefault, (bucketCount + vertexCount) * sizeof(int32_t)));
    if (table == nullptr)
        return false;
    int32_t* buckets = table;
    int32_t* chains = table + bucketCount;
    for (size_t i = 0; i < bucketCount; ++i)
        buckets[i] = kNoVertex;

    remap.resize_uninitialized(vertexCount);
    if (remap.size() != vertexCount) {
        ORBEL_FREE(kMemDefault, table);
        return false;
    }
    size_t kept = 0;
    for (size_t j = 0; j < vertexCount; ++j) {
        const Vector3f position = positions[j];
        const uint32_t bucket = HashPosition(position) & static_cast<uint32_t>(bucketCount - 1);
        int32_t match = kNoVertex;
        for (int32_t t = buckets[bucket]; t != kNoVertex; t = chains[t]) {
            if (positions[t] == position && (!withAttributes || SameInfluence(attributes[t], attributes[j]))) {
                match = t;
                break;
            }
        }
        if (match != kNoVertex) {
            remap[j] = static_cast<uint16_t>(match);
            continue;
        }
        positions[kept] = position;
        if (withAttributes)
            attributes[kept] = attributes[j];
        remap[j] = static_cast<uint16_t>(kept);
        chains[kept] = buckets[bucket];
        buckets[bucket] = static_cast<int32_t>(kept);
        ++kept;
    }
    ORBEL_FREE(kMemDefault, table);

    if (kept == vertexCount)
        return false;
    positions.resize_uninitialized(kept);
    if (withAttributes)
        attributes.resize_uninitialized(kept);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                         dynamic_array<uint16_t>& remap)
{
    dynamic_array<BoneInfluence> noAttributes(kMemDynamicArray);
    return WeldVertices(positions, noAttributes, indices, remap);
}
