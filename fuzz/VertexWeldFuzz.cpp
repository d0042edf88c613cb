// Positions, bone weights and 16-bit indices as a mesh file holds them: welding must refuse indices beyond the
// vertices and oversized arrays, and whatever it accepts must keep every index pointing at an equal vertex.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Math/VertexWelding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// Few distinct coordinates, so that positions repeat; signed zeros and NaN among them.
const float kCoordinates[8] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e30f, std::numeric_limits<float>::quiet_NaN(), 2.0f};

// Equal as floats (merged vertices), or the very same bits (a kept vertex with a NaN is not equal to itself).
bool SameVertex(const Vector3f& a, const Vector3f& b)
{
    return a == b || std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}

bool CloseInfluence(const BoneInfluence& a, const BoneInfluence& b)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a.weight[i] - b.weight[i]) <= 1e-6f) || a.boneIndex[i] != b.boneIndex[i])
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool withAttributes = input.TakeFlag();
    const bool oversized = input.TakeSize(15) == 15;
    const size_t vertexCount = oversized ? kMaxWeldVertices + 1 : input.TakeSize(1024);
    const size_t attributeCount = withAttributes ? (input.TakeSize(7) == 7 ? vertexCount / 2 : vertexCount) : 0;

    const uint8_t* bytes = input.Rest();
    size_t remaining = input.RestSize();
    auto nextByte = [&]() -> uint8_t {
        if (remaining == 0)
            return 0;
        --remaining;
        return *bytes++;
    };

    dynamic_array<Vector3f> positions;
    for (size_t i = 0; i < vertexCount; ++i) {
        const uint8_t packed = nextByte();
        positions.push_back(
            Vector3f(kCoordinates[packed & 7], kCoordinates[(packed >> 3) & 7], kCoordinates[packed >> 6]));
    }
    dynamic_array<BoneInfluence> attributes;
    for (size_t i = 0; i < attributeCount; ++i) {
        const uint8_t packed = nextByte();
        BoneInfluence influence = {{static_cast<float>(packed & 3) * 1e-6f, 0.5f, 0, 0}, {packed >> 4, 0, 0, 0}};
        attributes.push_back(influence);
    }
    dynamic_array<uint16_t> indices;
    while (remaining >= 2) {
        const uint8_t high = nextByte();
        indices.push_back(static_cast<uint16_t>(high << 8 | nextByte()));
    }

    const std::vector<Vector3f> originalPositions(positions.begin(), positions.end());
    const std::vector<BoneInfluence> originalAttributes(attributes.begin(), attributes.end());
    const std::vector<uint16_t> originalIndices(indices.begin(), indices.end());
    bool validInput = vertexCount <= kMaxWeldVertices && (attributeCount == 0 || attributeCount == vertexCount);
    for (uint16_t index : originalIndices)
        validInput = validInput && index < vertexCount;

    dynamic_array<uint16_t> remap;
    const bool merged = WeldVertices(positions, attributes, indices, remap);
    if (!merged) {
        // Nothing changes, whether refused or without duplicates.
        if (positions.size() != originalPositions.size() || indices.size() != originalIndices.size())
            std::abort();
        for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] != originalIndices[i])
                std::abort();
        return 0;
    }
    if (!validInput || remap.size() != vertexCount || positions.size() >= vertexCount)
        std::abort();
    for (size_t j = 0; j < vertexCount; ++j) {
        if (remap[j] >= positions.size() || !SameVertex(positions[remap[j]], originalPositions[j]))
            std::abort();
        if (!originalAttributes.empty() && !CloseInfluence(attributes[remap[j]], originalAttributes[j]))
            std::abort();
    }
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] != remap[originalIndices[i]])
            std::abort();
    return 0;
}
