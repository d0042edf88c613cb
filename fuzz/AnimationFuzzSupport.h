#pragma once

// Shared by the animation fuzz programs: reading parameters off the bytes, blend-tree nodes described by them, clip
// bindings, walks over stored records that touch every element their counts promise, and the checks of set bindings.
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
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

// One clip binding from take(bound), which answers a number below bound: few paths and attributes so that clips
// share bindings, every transform channel and a few others, parameter and muscle curves of class 95, object
// references, Euler orders inside and outside 0-5, and now and then the merge set's marker.
template <typename Take> GenericBinding TakeClipBinding(Take take)
{
    GenericBinding binding;
    if (take(32) == 0) {
        binding.path = ~0u;
        binding.attribute = ~0u;
        return binding;
    }
    constexpr uint16_t kClasses[] = {4, 4, 4, 95, 23, 114, 0};
    binding.classID = kClasses[take(std::size(kClasses))];
    binding.path = take(4) * 0x01010101u;
    binding.attribute = binding.classID == 95 && take(2) ? kParameterIDs[take(kParameterCount)] : take(6);
    binding.customType = uint8_t(take(4) == 0 ? take(18) : binding.attribute == 4 ? 10 + take(6) : 0);
    binding.script = int32_t(take(3)) - 1;
    binding.isPPtrCurve = uint8_t(take(5) == 0);
    return binding;
}

// Whether every map of the set names only curves its clip has, the counts agree with each other and the value
// description is one a value array can be laid out from.
inline bool SetBindingsHold(const animation::AnimationSetBindings& bindings)
{
    using namespace animation;
    const AnimationClipSet& set = *bindings.m_AnimationSet;
    const ValueSlotCounts& slots = set.m_SlotCounts;
    const ValueArrayConstant& values = *set.m_ValueConstant;
    if (!ValidateValueArrayConstant(values) || slots.floats != bindings.m_FloatBindingCount ||
        slots.objects != bindings.m_ObjectBindingCount ||
        values.m_Count != slots.floats + slots.objects + bindings.m_TransformBindingCount ||
        bindings.m_AnimatedTransformCount < 0 ||
        uint32_t(bindings.m_AnimatedTransformCount) > bindings.m_TransformBindingCount ||
        set.m_GravityWeightIndex < -1 || set.m_GravityWeightIndex >= int32_t(values.m_Count))
        return false;
    uint32_t constants = 0;
    for (uint32_t index = uint32_t(bindings.m_AnimatedTransformCount); index < bindings.m_TransformBindingCount;
         ++index)
        constants += bindings.m_TransformBindings[index].m_Channel == kQuaternionChannel ? 4 : 3;
    if (constants != bindings.m_ConstantValueCount)
        return false;
    for (int32_t index = 0; index < set.m_IntegerMapCount; ++index)
        if (set.m_IntegerMap[index] < -1 || set.m_IntegerMap[index] >= int32_t(slots.floats))
            return false;
    for (int32_t clip = 0; clip < set.m_ClipCount; ++clip) {
        const AnimationClipSetEntry& entry = set.m_Entries[clip];
        const Clip* curves = entry.m_Clip.muscleClip ? entry.m_Clip.muscleClip->m_Clip.Get() : nullptr;
        const int64_t curveCount = curves ? int64_t(ClipCurveCountOf(*curves)) : 0;
        if (entry.m_CurveCount < 0 || entry.m_CurveCount > curveCount)
            return false;
        if (!entry.HasMaps())
            continue;
        for (const auto& [map, count, width] :
             {std::tuple{entry.m_PositionMap, slots.positions, 3}, std::tuple{entry.m_RotationMap, slots.rotations, 4},
              std::tuple{entry.m_EulerMap, slots.rotations, 3}, std::tuple{entry.m_ScaleMap, slots.scales, 3},
              std::tuple{entry.m_FloatMap, slots.floats, 1}, std::tuple{entry.m_ObjectMap, slots.objects, 1}})
            for (uint32_t slot = 0; slot < count; ++slot)
                if (map[slot] < -1 || (map[slot] >= 0 && map[slot] + width > curveCount))
                    return false;
    }
    for (int32_t layer = 0; layer < set.m_LayerCount; ++layer)
        if (const ValueArrayMask* mask = set.m_LayerMasks[layer];
            mask && (mask->m_FloatCount != slots.floats || mask->m_PositionCount != slots.positions ||
                     mask->m_QuaternionCount != slots.rotations || mask->m_ScaleCount != slots.scales))
            return false;
    return true;
}

} // namespace animationfuzz
