#include "Runtime/Animation/Evaluation/ClipSet/ClipValues.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Foundation/Math/MathConstants.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace animation {
namespace {
using math::float4;

constexpr int32_t kClipMotionCurveCount = 7; // MotionT and MotionQ lead the muscle curves

// Elements of a part; null elements count as none.
template <typename T> uint32_t ElementsOf(uint32_t count, const OffsetPtr<T>& elements)
{
    return elements.IsNull() ? 0 : count;
}

// Whether the curves first .. first + width - 1 all lie below curveCount; -1 (no curve) never does.
bool CurvesFit(int32_t first, uint32_t width, uint32_t curveCount)
{
    return first >= 0 && uint64_t(first) + width <= curveCount;
}

// The slot's value when its curves fit: read(first + k) gives curve k of the slot.
template <typename Read> float4 ReadTriple(int32_t first, float w, Read read)
{
    return float4(read(first), read(first + 1), read(first + 2), w);
}

template <typename Read> float4 ReadQuaternion(int32_t first, Read read)
{
    return float4(read(first), read(first + 1), read(first + 2), read(first + 3));
}

template <typename Read> float4 EulerToQuaternion(int32_t first, int16_t order, Read read)
{
    return math::QuatFromEuler(ReadTriple(first, 0.0f, read) * kDegreesToRadians, static_cast<RotationOrder>(order));
}

// A rotation slot reads its quaternion curves, or with none its Euler curves; false when neither fits.
template <typename Read>
bool ReadRotation(const AnimationClipSetEntry& entry, uint32_t slot, uint32_t curveCount, Read read, float4& value)
{
    const int32_t quaternion = entry.m_RotationMap[slot];
    if (quaternion != -1) {
        if (!CurvesFit(quaternion, 4, curveCount))
            return false;
        value = ReadQuaternion(quaternion, read);
        return true;
    }
    const int32_t euler = entry.m_EulerMap[slot];
    if (!CurvesFit(euler, 3, curveCount))
        return false;
    value = EulerToQuaternion(euler, entry.m_EulerOrderMap[slot], read);
    return true;
}

// Entry n of the object table when the sample names one: truncated toward zero, inside the table the caller
// describes and inside the words the clip's table holds.
bool ReadObjectEntry(const AnimationClipView& clip, float sample, uint32_t entryStride, uint32_t entryCount,
                     int32_t& value)
{
    if (!(sample > -1.0f) || !(double(sample) < double(entryCount)) || !clip.pptrCurveMapping)
        return false;
    const uint64_t n = uint64_t(int64_t(sample));
    const uint64_t offset = n * entryStride;
    if (offset + sizeof(int32_t) > uint64_t(clip.pptrCurveMappingCount) * sizeof(int32_t))
        return false;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(clip.pptrCurveMapping) + offset, sizeof(int32_t));
    return true;
}

// Writes the slot's value or its default, and its mask flag.
template <typename T>
void SetSlot(T* out, bool* mask, uint32_t slot, bool found, const T& value, const T* defaults, bool defaultMaskValue)
{
    out[slot] = found ? value : defaults[slot];
    mask[slot] = found || defaultMaskValue;
}

// One component of a pose element and the value part and node slot that bind it.
struct PoseComponentAccess
{
    int32_t ValueNodeSlots::*slot;
    math::float4 xform::*field;
    uint32_t ValueArray::*count;
    OffsetPtr<math::float4> ValueArray::*values;
};

constexpr PoseComponentAccess kPoseComponents[] = {
    {&ValueNodeSlots::m_PositionSlot, &xform::t, &ValueArray::m_PositionCount, &ValueArray::m_PositionValues},
    {&ValueNodeSlots::m_RotationSlot, &xform::q, &ValueArray::m_QuaternionCount, &ValueArray::m_QuaternionValues},
    {&ValueNodeSlots::m_ScaleSlot, &xform::s, &ValueArray::m_ScaleCount, &ValueArray::m_ScaleValues},
};

// The value element a node's component is bound to, or null when unbound or outside the array.
math::float4* BoundValue(const ValueArray& values, const ValueNodeSlots& slots, const PoseComponentAccess& component)
{
    const int32_t slot = slots.*component.slot;
    const bool inside = slot >= 0 && uint32_t(slot) < ElementsOf(values.*component.count, values.*component.values);
    return inside ? (values.*component.values).Get() + slot : nullptr;
}

// Each bound component of x goes to its slot.
void StoreNodeValues(const xform& x, const ValueNodeSlots& slots, ValueArray& values)
{
    for (const PoseComponentAccess& component : kPoseComponents)
        if (math::float4* value = BoundValue(values, slots, component))
            *value = x.*component.field;
}

// The slots of the avatar node a skeleton node maps to, or null when it maps to none inside limit avatar nodes.
const ValueNodeSlots* MappedNodeSlots(const int32_t* nodeIndexMap, int32_t node, const ValueNodeSlots* nodeSlots,
                                      uint32_t limit, int32_t& avatarNode)
{
    avatarNode = nodeIndexMap[node];
    return avatarNode >= 0 && uint32_t(avatarNode) < limit ? nodeSlots + avatarNode : nullptr;
}

// Chains are collected on the stack in batches of this many nodes.
constexpr uint32_t kChainBatch = 128;

// Calls visit(node) for each node from node up to (not including) stop or the root, root first. The walk stays
// inside the first nodeCount nodes and takes at most nodeCount steps, so damaged parent links end it. A chain
// longer than one batch is walked again for each further batch, nearest the top first.
template <typename Visit>
void ForChainRootFirst(const Skeleton& skeleton, uint32_t nodeCount, int32_t node, int32_t stop, Visit visit)
{
    nodeCount = std::min(nodeCount, ElementsOf(skeleton.m_Count, skeleton.m_Node));
    int32_t batch[kChainBatch];
    int32_t end = stop;
    for (;;) {
        // The nodes below end, keeping the last batch of them in a ring.
        uint32_t seen = 0;
        for (int32_t walker = node;
             walker != -1 && walker != end && walker >= 0 && uint32_t(walker) < nodeCount && seen < nodeCount;
             walker = skeleton.m_Node[walker].m_ParentId)
            batch[seen++ % kChainBatch] = walker;
        const uint32_t kept = std::min(seen, kChainBatch);
        for (uint32_t step = 1; step <= kept; ++step)
            visit(batch[(seen - step) % kChainBatch]);
        if (seen <= kChainBatch)
            return;
        end = batch[(seen - kept) % kChainBatch];
    }
}

// A slot's value from a clip's per-curve values, as read(curve) gives them, when its curves lie below
// curveCount; the readers below know the slot's kind and map.
struct StartStopReaders
{
    const ValueDelta* deltas;
    uint32_t deltaCount;
    const float* reference;
    uint32_t referenceCount;
};

// Start, stop and reference values of one slot through readSlot(read, curveCount, value); the slot keeps its
// values when the clip's curves do not hold it.
template <typename ReadSlot>
void StoreStartStopSlot(const StartStopReaders& readers, ReadSlot readSlot, float4& start, float4& stop,
                        float4& reference)
{
    const ValueDelta* deltas = readers.deltas;
    const float* stored = readers.reference;
    float4 startValue, stopValue, referenceValue;
    if (!readSlot([deltas](int32_t curve) { return deltas[curve].m_Start; }, readers.deltaCount, startValue) ||
        !readSlot([deltas](int32_t curve) { return deltas[curve].m_Stop; }, readers.deltaCount, stopValue))
        return;
    if (readers.referenceCount == 0 ||
        !readSlot([stored](int32_t curve) { return stored[curve]; }, readers.referenceCount, referenceValue))
        referenceValue = startValue;
    start = startValue;
    stop = stopValue;
    reference = referenceValue;
}

} // namespace

namespace {
// How far a fill walks each kind of slot.
struct ClipSlotCounts
{
    uint32_t positions = 0;
    uint32_t scales = 0;
    uint32_t rotations = 0;
    uint32_t floats = 0;
    uint32_t integers = 0;
};

// The slot counts every record of a fill has elements for; each record names its parts alike.
template <typename... Records> ClipSlotCounts CommonSlotCounts(const Records&... records)
{
    ClipSlotCounts counts;
    counts.positions = std::min({ElementsOf(records.m_PositionCount, records.m_PositionValues)...});
    counts.scales = std::min({ElementsOf(records.m_ScaleCount, records.m_ScaleValues)...});
    counts.rotations = std::min({ElementsOf(records.m_QuaternionCount, records.m_QuaternionValues)...});
    counts.floats = std::min({ElementsOf(records.m_FloatCount, records.m_FloatValues)...});
    counts.integers = std::min({ElementsOf(records.m_IntCount, records.m_IntValues)...});
    return counts;
}

// Reads each slot of the counts from the clip's samples through the entry's maps and hands it on:
// sink.Position/Scale/Rotation(slot, found, float4), sink.Float(slot, found, float), sink.Integer(slot, found,
// int32_t). A slot whose curves the clip lacks comes with found false.
template <typename Sink>
void ReadClipSlots(const float* samples, uint32_t sampleCount, const AnimationClipSetEntry& indexTable,
                   uint32_t entryStride, uint32_t entryCount, const ClipSlotCounts& counts, Sink& sink)
{
    if (!indexTable.HasMaps() || !samples)
        sampleCount = 0;
    const auto sample = [samples](int32_t curve) { return samples[curve]; };

    // Positions and scales: three curves each, with the fourth lane of their kind.
    const auto triples = [&](uint32_t count, const int16_t* map, float w, auto deliver) {
        for (uint32_t slot = 0; slot < count; ++slot) {
            const int32_t first = sampleCount ? map[slot] : -1;
            const bool found = CurvesFit(first, 3, sampleCount);
            deliver(slot, found, found ? ReadTriple(first, w, sample) : float4());
        }
    };
    triples(counts.positions, indexTable.m_PositionMap, 0.0f,
            [&](uint32_t slot, bool found, const float4& value) { sink.Position(slot, found, value); });
    triples(counts.scales, indexTable.m_ScaleMap, 1.0f,
            [&](uint32_t slot, bool found, const float4& value) { sink.Scale(slot, found, value); });

    for (uint32_t slot = 0; slot < counts.rotations; ++slot) {
        float4 value;
        const bool found = sampleCount && ReadRotation(indexTable, slot, sampleCount, sample, value);
        sink.Rotation(slot, found, value);
    }

    for (uint32_t slot = 0; slot < counts.floats; ++slot) {
        const int32_t curve = sampleCount ? indexTable.m_FloatMap[slot] : -1;
        const bool found = CurvesFit(curve, 1, sampleCount);
        sink.Float(slot, found, found ? samples[curve] : 0.0f);
    }

    for (uint32_t slot = 0; slot < counts.integers; ++slot) {
        const int32_t curve = sampleCount ? indexTable.m_ObjectMap[slot] : -1;
        int32_t value = 0;
        const bool found = CurvesFit(curve, 1, sampleCount) &&
                           ReadObjectEntry(indexTable.m_Clip, samples[curve], entryStride, entryCount, value);
        sink.Integer(slot, found, value);
    }
}

// Each slot takes its value or its default, and its mask flag.
struct SlotWriter
{
    const ValueArray& defaults;
    ValueArray& out;
    ValueArrayMask& outMask;
    bool defaultMaskValue;

    void Position(uint32_t slot, bool found, const float4& value)
    {
        SetSlot(out.m_PositionValues.Get(), outMask.m_PositionValues.Get(), slot, found, value,
                defaults.m_PositionValues.Get(), defaultMaskValue);
    }
    void Scale(uint32_t slot, bool found, const float4& value)
    {
        SetSlot(out.m_ScaleValues.Get(), outMask.m_ScaleValues.Get(), slot, found, value, defaults.m_ScaleValues.Get(),
                defaultMaskValue);
    }
    void Rotation(uint32_t slot, bool found, const float4& value)
    {
        SetSlot(out.m_QuaternionValues.Get(), outMask.m_QuaternionValues.Get(), slot, found, value,
                defaults.m_QuaternionValues.Get(), defaultMaskValue);
    }
    void Float(uint32_t slot, bool found, float value)
    {
        SetSlot(out.m_FloatValues.Get(), outMask.m_FloatValues.Get(), slot, found, value, defaults.m_FloatValues.Get(),
                defaultMaskValue);
    }
    void Integer(uint32_t slot, bool found, int32_t value)
    {
        SetSlot(out.m_IntValues.Get(), outMask.m_IntValues.Get(), slot, found, value, defaults.m_IntValues.Get(),
                defaultMaskValue);
    }
};

// Each slot the writer would flag goes into the weighted sum: its value, or its default when the clip lacks it and
// defaults are written. kFirst: nothing has been added since the sum's touched mask was cleared.
// Holds its own copy of the accumulation and the defaults' elements: stores through vector types may alias
// whatever the loop would otherwise read again from the records.
template <bool kFirst> struct SlotAccumulator
{
    SlotAccumulator(const ValueArray& defaults, const ValueAccumulation& accumulation, bool defaultMaskValue,
                    float weight)
        : accumulation(accumulation), positions(defaults.m_PositionValues.Get()),
          rotations(defaults.m_QuaternionValues.Get()), scales(defaults.m_ScaleValues.Get()),
          floats(defaults.m_FloatValues.Get()), integers(defaults.m_IntValues.Get()),
          defaultMaskValue(defaultMaskValue), weight(weight)
    {
    }

    void Position(uint32_t slot, bool found, const float4& value)
    {
        if (found || defaultMaskValue)
            accumulation.AddPosition<kFirst>(slot, found ? value : positions[slot], weight);
    }
    void Scale(uint32_t slot, bool found, const float4& value)
    {
        if (found || defaultMaskValue)
            accumulation.AddScale<kFirst>(slot, found ? value : scales[slot], weight);
    }
    void Rotation(uint32_t slot, bool found, const float4& value)
    {
        if (found || defaultMaskValue)
            accumulation.AddRotation<kFirst>(slot, found ? value : rotations[slot], weight);
    }
    void Float(uint32_t slot, bool found, float value)
    {
        if (found || defaultMaskValue)
            accumulation.AddFloat<kFirst>(slot, found ? value : floats[slot], weight);
    }
    void Integer(uint32_t slot, bool found, int32_t value)
    {
        if (found || defaultMaskValue)
            accumulation.AddInteger(slot, found ? value : integers[slot], weight);
    }

    ValueAccumulation accumulation;
    const float4* positions;
    const float4* rotations;
    const float4* scales;
    const float* floats;
    const int32_t* integers;
    bool defaultMaskValue;
    float weight;
};
} // namespace

void ValuesFromClip(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                    const AnimationClipSetEntry& indexTable, uint32_t entryStride, uint32_t entryCount, ValueArray& out,
                    ValueArrayMask& outMask, bool defaultMaskValue)
{
    SlotWriter writer{defaults, out, outMask, defaultMaskValue};
    ReadClipSlots(samples, sampleCount, indexTable, entryStride, entryCount, CommonSlotCounts(out, defaults, outMask),
                  writer);
}

void AccumulateClipValues(const ValueArray& defaults, const float* samples, uint32_t sampleCount,
                          const AnimationClipSetEntry& indexTable, uint32_t entryStride, uint32_t entryCount,
                          ValueAccumulation& accumulation, bool defaultMaskValue, float weight, bool first)
{
    const ClipSlotCounts counts =
        CommonSlotCounts(defaults, accumulation.sum, accumulation.weights, accumulation.touched);
    if (first) {
        SlotAccumulator<true> accumulator(defaults, accumulation, defaultMaskValue, weight);
        ReadClipSlots(samples, sampleCount, indexTable, entryStride, entryCount, counts, accumulator);
    } else {
        SlotAccumulator<false> accumulator(defaults, accumulation, defaultMaskValue, weight);
        ReadClipSlots(samples, sampleCount, indexTable, entryStride, entryCount, counts, accumulator);
    }
}

void ClipStartStopValues(const ClipMuscleConstant& muscleConstant, const AnimationClipSetEntry& indexTable,
                         const ValueArrayMask& mask, ValueArray& startValues, ValueArray& stopValues,
                         ValueArray& referenceValues)
{
    if (!indexTable.HasMaps())
        return;
    const StartStopReaders readers{
        muscleConstant.m_ValueArrayDelta.Get(),
        ElementsOf(muscleConstant.m_ValueArrayDeltaCount, muscleConstant.m_ValueArrayDelta),
        muscleConstant.m_ValueArrayReferencePose.Get(),
        ElementsOf(muscleConstant.m_ValueArrayReferencePoseCount, muscleConstant.m_ValueArrayReferencePose)};

    const auto triples = [&](const int16_t* map, float w, uint32_t ValueArray::*count,
                             OffsetPtr<float4> ValueArray::*values, uint32_t ValueArrayMask::*maskCount,
                             OffsetPtr<bool> ValueArrayMask::*maskValues) {
        const uint32_t slots = std::min({ElementsOf(startValues.*count, startValues.*values),
                                         ElementsOf(stopValues.*count, stopValues.*values),
                                         ElementsOf(referenceValues.*count, referenceValues.*values),
                                         ElementsOf(mask.*maskCount, mask.*maskValues)});
        for (uint32_t slot = 0; slot < slots; ++slot) {
            if (!(mask.*maskValues)[slot])
                continue;
            const int32_t first = map[slot];
            StoreStartStopSlot(
                readers,
                [first, w](auto read, uint32_t curveCount, float4& value) {
                    if (!CurvesFit(first, 3, curveCount))
                        return false;
                    value = ReadTriple(first, w, read);
                    return true;
                },
                (startValues.*values)[slot], (stopValues.*values)[slot], (referenceValues.*values)[slot]);
        }
    };
    triples(indexTable.m_PositionMap, 0.0f, &ValueArray::m_PositionCount, &ValueArray::m_PositionValues,
            &ValueArrayMask::m_PositionCount, &ValueArrayMask::m_PositionValues);
    triples(indexTable.m_ScaleMap, 1.0f, &ValueArray::m_ScaleCount, &ValueArray::m_ScaleValues,
            &ValueArrayMask::m_ScaleCount, &ValueArrayMask::m_ScaleValues);

    const uint32_t rotations =
        std::min({ElementsOf(startValues.m_QuaternionCount, startValues.m_QuaternionValues),
                  ElementsOf(stopValues.m_QuaternionCount, stopValues.m_QuaternionValues),
                  ElementsOf(referenceValues.m_QuaternionCount, referenceValues.m_QuaternionValues),
                  ElementsOf(mask.m_QuaternionCount, mask.m_QuaternionValues)});
    for (uint32_t slot = 0; slot < rotations; ++slot) {
        if (!mask.m_QuaternionValues[slot])
            continue;
        StoreStartStopSlot(
            readers,
            [&indexTable, slot](auto read, uint32_t curveCount, float4& value) {
                return ReadRotation(indexTable, slot, curveCount, read, value);
            },
            startValues.m_QuaternionValues[slot], stopValues.m_QuaternionValues[slot],
            referenceValues.m_QuaternionValues[slot]);
    }

    const uint32_t floats = std::min({ElementsOf(startValues.m_FloatCount, startValues.m_FloatValues),
                                      ElementsOf(stopValues.m_FloatCount, stopValues.m_FloatValues),
                                      ElementsOf(referenceValues.m_FloatCount, referenceValues.m_FloatValues),
                                      ElementsOf(mask.m_FloatCount, mask.m_FloatValues)});
    for (uint32_t slot = 0; slot < floats; ++slot) {
        if (!mask.m_FloatValues[slot])
            continue;
        const int32_t curve = indexTable.m_FloatMap[slot];
        float4 start(startValues.m_FloatValues[slot]), stop(stopValues.m_FloatValues[slot]),
            reference(referenceValues.m_FloatValues[slot]);
        StoreStartStopSlot(
            readers,
            [curve](auto read, uint32_t curveCount, float4& value) {
                if (!CurvesFit(curve, 1, curveCount))
                    return false;
                value = float4(read(curve));
                return true;
            },
            start, stop, reference);
        startValues.m_FloatValues[slot] = start.x();
        stopValues.m_FloatValues[slot] = stop.x();
        referenceValues.m_FloatValues[slot] = reference.x();
    }
}

xform NodeFromValues(const ValueArray& values, const ValueNodeSlots& slots, const xform& reference)
{
    xform x;
    for (const PoseComponentAccess& component : kPoseComponents) {
        const float4* value = BoundValue(values, slots, component);
        x.*component.field = value ? *value : reference.*component.field;
    }
    return x;
}

void PoseFromValuesAlongChain(const Skeleton& skeleton, const SkeletonPose& referencePose, const ValueArray& values,
                              const ValueNodeSlots* nodeSlots, uint32_t nodeSlotCount, const int32_t* nodeIndexMap,
                              SkeletonPose& outPose, int32_t node, int32_t stopNode)
{
    if (!nodeSlots || !nodeIndexMap)
        return;
    const uint32_t avatarNodes = std::min(nodeSlotCount, ElementsOf(referencePose.m_Count, referencePose.m_X));
    ForChainRootFirst(skeleton, ElementsOf(outPose.m_Count, outPose.m_X), node, stopNode, [&](int32_t chainNode) {
        int32_t avatarNode = -1;
        const ValueNodeSlots* slots = MappedNodeSlots(nodeIndexMap, chainNode, nodeSlots, avatarNodes, avatarNode);
        if (!slots)
            return;
        outPose.m_X[chainNode] = NodeFromValues(values, *slots, referencePose.m_X[avatarNode]);
    });
}

void ValuesFromPoseAlongChain(const Skeleton& skeleton, const SkeletonPose& pose, const ValueNodeSlots* nodeSlots,
                              uint32_t nodeSlotCount, const int32_t* nodeIndexMap, ValueArray& values, int32_t node,
                              int32_t stopNode)
{
    if (!nodeSlots || !nodeIndexMap)
        return;
    ForChainRootFirst(skeleton, ElementsOf(pose.m_Count, pose.m_X), node, stopNode, [&](int32_t chainNode) {
        int32_t avatarNode = -1;
        if (const ValueNodeSlots* slots =
                MappedNodeSlots(nodeIndexMap, chainNode, nodeSlots, nodeSlotCount, avatarNode))
            StoreNodeValues(pose.m_X[chainNode], *slots, values);
    });
}

void ValuesFromPose(uint32_t count, const SkeletonPose& pose, const ValueNodeSlots* nodeSlots, ValueArray& values)
{
    if (!nodeSlots)
        return;
    const uint32_t nodes = std::min(count, ElementsOf(pose.m_Count, pose.m_X));
    for (uint32_t node = 0; node < nodes; ++node)
        StoreNodeValues(pose.m_X[node], nodeSlots[node], values);
}

uint32_t ClipCurveCount(const ClipMuscleConstant& muscleConstant)
{
    if (muscleConstant.m_Clip.IsNull())
        return 0;
    const uint64_t count = ClipCurveCountOf(*muscleConstant.m_Clip);
    return uint32_t(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
}

bool ClipHasMotionCurves(const ClipMuscleConstant& muscleConstant)
{
    const int32_t* indices = muscleConstant.m_IndexArray.m_Data;
    return std::any_of(indices, indices + kClipMotionCurveCount, [](int32_t index) { return index != -1; });
}

} // namespace animation
