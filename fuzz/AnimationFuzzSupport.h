#pragma once

// Shared by the animation fuzz programs: reading parameters off the bytes, blend-tree nodes described by them, and
// walks over stored records that touch every element their counts promise.
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace animationfuzz {

using namespace blendtreefixtures;

constexpr uint32_t kMaxNodes = 16;
constexpr uint32_t kMaxChildren = 6;
constexpr uint32_t kParameterCount = 4;
constexpr uint32_t kParameterIDs[kParameterCount + 1] = {0x100, 0x200, 0x300, 0x400, kBlendTreeNoID};

// Reads the bytes in order; zeros once they run out.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Byte() % bound; }
    // Mostly small values in steps of 1/16; a byte from 0xF0 up takes the next four bytes as they are (NaN,
    // infinities, denormals).
    float Float()
    {
        const uint8_t selector = Byte();
        if (selector < 0xF0)
            return (float(selector) - 120.0f) / 16.0f;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | Byte();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    uint32_t Parameter() { return kParameterIDs[Below(kParameterCount + 1)]; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

template <typename T, typename Read> std::vector<T> ReadArray(size_t count, Read read)
{
    std::vector<T> values(count);
    for (T& value : values)
        value = read();
    return values;
}

// flags: 1 mirror, 2 normalised, 4 no data record, 8 array lengths from the bytes, 16 raw child indices, 32 pair
// data computed from the positions.
inline NodeDescription ReadNode(ByteReader& reader, uint32_t index, uint32_t nodeCount)
{
    NodeDescription node;
    node.type = reader.Below(6);
    const uint8_t flags = reader.Byte();
    const uint8_t clip = reader.Byte();
    node.clipID = clip == 0xFF ? kBlendTreeNoID : clip % 10;
    node.eventX = reader.Parameter();
    node.eventY = reader.Parameter();
    node.mirror = flags & 1;
    node.normalized = flags & 2;
    node.withoutData = flags & 4;
    const uint32_t children = reader.Below(kMaxChildren + 1);
    const uint32_t after = nodeCount - index - 1;
    for (uint32_t k = 0; k < children; ++k)
        node.children.push_back((flags & 16) || after == 0 ? reader.Below(nodeCount + 1)
                                                           : index + 1 + reader.Below(after));

    const size_t n = children;
    auto length = [&](size_t expected) { return (flags & 8) ? reader.Below(uint32_t(n * n + 2)) : expected; };
    auto readFloat = [&] { return reader.Float(); };
    auto readVector = [&] {
        const float x = reader.Float();
        return Vector2f(x, reader.Float());
    };
    node.thresholds = ReadArray<float>(length(n), readFloat);
    node.positions = ReadArray<Vector2f>(length(n), readVector);
    if ((flags & 32) && node.type == Blend2DFreeformCartesian) {
        PrecomputeCartesian(node);
    } else if (flags & 32) {
        PrecomputeDirectional(node);
    } else {
        node.magnitudes = ReadArray<float>(length(n), readFloat);
        node.pairVectors = ReadArray<Vector2f>(length(n * n), readVector);
        node.pairAvgMagInv = ReadArray<float>(length(n * n), readFloat);
        node.neighbours.resize(length(n));
        for (std::vector<uint32_t>& list : node.neighbours)
            list = ReadArray<uint32_t>(reader.Below(4), [&] { return reader.Below(uint32_t(n + 1)); });
    }
    node.directIDs = ReadArray<uint32_t>(length(n), [&] { return reader.Parameter(); });
    node.duration = reader.Float();
    node.cycleOffset = reader.Float();
    return node;
}

[[noreturn]] inline void Fail()
{
    __builtin_trap();
}

// Every element of every part, as far as each part's count says.
inline void WalkValues(const ValueArray& values)
{
    int64_t sink = 0;
    for (uint32_t index = 0; index < values.m_BoolCount; ++index)
        sink += values.m_BoolValues[index] ? 1 : 0;
    for (uint32_t index = 0; index < values.m_IntCount; ++index)
        sink += values.m_IntValues[index];
    for (uint32_t index = 0; index < values.m_FloatCount; ++index)
        sink += std::bit_cast<uint32_t>(values.m_FloatValues[index]);
    for (const auto& [count, part] : {std::pair{values.m_PositionCount, values.m_PositionValues.Get()},
                                      std::pair{values.m_QuaternionCount, values.m_QuaternionValues.Get()},
                                      std::pair{values.m_ScaleCount, values.m_ScaleValues.Get()}}) {
        for (uint32_t index = 0; index < count; ++index)
            sink += std::bit_cast<uint32_t>(part[index].w());
    }
    volatile int64_t keep = sink;
    (void)keep;
}

} // namespace animationfuzz
