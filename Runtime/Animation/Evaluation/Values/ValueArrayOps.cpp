#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace animation {
namespace {
using math::float4;

// The six parts in record order; None for types no operation handles.
enum class ValuePart
{
    Bool,
    Int,
    Float,
    Position,
    Quaternion,
    Scale,
    None
};
constexpr size_t kValuePartCount = static_cast<size_t>(ValuePart::None);

template <ValuePart P> using ValuePartTag = std::integral_constant<ValuePart, P>;

constexpr ValuePart ValuePartOfType(uint32_t type)
{
    switch (type) {
    case kBoolValue:
    case kTriggerValue:
        return ValuePart::Bool;
    case kIntValue:
        return ValuePart::Int;
    case kFloatValue:
        return ValuePart::Float;
    case kPositionValue:
        return ValuePart::Position;
    case kQuaternionValue:
        return ValuePart::Quaternion;
    case kScaleValue:
        return ValuePart::Scale;
    default:
        return ValuePart::None;
    }
}

// Value arrays, masks and weights name their parts alike; a part with null elements has none.
template <ValuePart P> struct ValuePartAccess;
#define ORBEL_VALUE_PART(Part, Name)                                                                                   \
    template <> struct ValuePartAccess<Part>                                                                           \
    {                                                                                                                  \
        template <typename R> static auto& Pointer(R& record) { return record.m_##Name##Values; }                      \
        template <typename R> static uint32_t& CountField(R& record) { return record.m_##Name##Count; }                \
        template <typename R> static uint32_t Count(const R& record)                                                   \
        {                                                                                                              \
            return record.m_##Name##Values.IsNull() ? 0 : record.m_##Name##Count;                                      \
        }                                                                                                              \
    };
ORBEL_VALUE_PART(ValuePart::Bool, Bool)
ORBEL_VALUE_PART(ValuePart::Int, Int)
ORBEL_VALUE_PART(ValuePart::Float, Float)
ORBEL_VALUE_PART(ValuePart::Position, Position)
ORBEL_VALUE_PART(ValuePart::Quaternion, Quaternion)
ORBEL_VALUE_PART(ValuePart::Scale, Scale)
#undef ORBEL_VALUE_PART

template <ValuePart P, typename R> auto* PartData(const R& record)
{
    return ValuePartAccess<P>::Pointer(record).Get();
}

// How far every record has elements in part P.
template <ValuePart P, typename... Records> uint32_t CommonPartCount(const Records&... records)
{
    return std::min({ValuePartAccess<P>::Count(records)...});
}

template <ValuePart... Parts, typename Fn> void ForValueParts(Fn fn)
{
    (fn(ValuePartTag<Parts>{}), ...);
}
template <typename Fn> void ForEachValuePart(Fn fn)
{
    ForValueParts<ValuePart::Bool, ValuePart::Int, ValuePart::Float, ValuePart::Position, ValuePart::Quaternion,
                  ValuePart::Scale>(fn);
}
// The parts that are weighted and blended: all but bools.
template <typename Fn> void ForEachWeightedValuePart(Fn fn)
{
    ForValueParts<ValuePart::Int, ValuePart::Float, ValuePart::Position, ValuePart::Quaternion, ValuePart::Scale>(fn);
}
// The parts summed and interpolated: all but bools and integers.
template <typename Fn> void ForEachContinuousValuePart(Fn fn)
{
    ForValueParts<ValuePart::Float, ValuePart::Position, ValuePart::Quaternion, ValuePart::Scale>(fn);
}
template <typename Fn> void WithValuePart(ValuePart part, Fn fn)
{
    switch (part) {
    case ValuePart::Bool:
        return fn(ValuePartTag<ValuePart::Bool>{});
    case ValuePart::Int:
        return fn(ValuePartTag<ValuePart::Int>{});
    case ValuePart::Float:
        return fn(ValuePartTag<ValuePart::Float>{});
    case ValuePart::Position:
        return fn(ValuePartTag<ValuePart::Position>{});
    case ValuePart::Quaternion:
        return fn(ValuePartTag<ValuePart::Quaternion>{});
    case ValuePart::Scale:
        return fn(ValuePartTag<ValuePart::Scale>{});
    default:
        return;
    }
}

template <ValuePart P, typename Fn> void ForMaskedValues(const ValueArrayMask& mask, uint32_t count, Fn fn)
{
    const bool* flags = PartData<P>(mask);
    for (uint32_t index = 0; index < count; ++index)
        if (flags[index])
            fn(index);
}

uint32_t ValueEntryCount(const ValueArrayConstant& constant)
{
    return constant.m_ValueArray.IsNull() ? 0 : constant.m_Count;
}

// A layout's count of each part, in part order.
constexpr uint32_t ValueArrayLayout::*kLayoutCountOfPart[kValuePartCount] = {
    &ValueArrayLayout::m_BoolCount,     &ValueArrayLayout::m_IntCount,        &ValueArrayLayout::m_FloatCount,
    &ValueArrayLayout::m_PositionCount, &ValueArrayLayout::m_QuaternionCount, &ValueArrayLayout::m_ScaleCount};

uint32_t& PartCount(ValueArrayLayout& layout, ValuePart part)
{
    return layout.*kLayoutCountOfPart[static_cast<size_t>(part)];
}
uint32_t PartCount(const ValueArrayLayout& layout, ValuePart part)
{
    return layout.*kLayoutCountOfPart[static_cast<size_t>(part)];
}

template <ValuePart P, typename Record>
bool NewValuePart(Record& record, uint32_t count, const std::remove_pointer_t<decltype(PartData<P>(record))>& initial,
                  BlobAllocator& allocator)
{
    if (count == 0)
        return true;
    using Element = std::remove_pointer_t<decltype(PartData<P>(record))>;
    Element* elements = NewBlobElements<Element>(allocator, count);
    if (!elements)
        return false;
    std::fill_n(elements, count, initial);
    ValuePartAccess<P>::Pointer(record).Set(elements);
    ValuePartAccess<P>::CountField(record) = count;
    return true;
}

template <typename Record> void FreeValueRecord(Record* record, BlobAllocator& allocator)
{
    if (!record)
        return;
    ForEachValuePart([&](auto part) { allocator.Deallocate(PartData<decltype(part)::value>(*record)); });
    allocator.Deallocate(record);
}

// The record with each part sized by the layout and filled with its initial value; bools only when withBools.
template <typename Record, typename Initial>
Record* NewValueRecord(const ValueArrayLayout& layout, bool withBools, const Initial& initial,
                       BlobAllocator& allocator)
{
    Record* record = NewBlobElements<Record>(allocator, 1);
    if (!record)
        return nullptr;
    bool made = true;
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const uint32_t count = P == ValuePart::Bool && !withBools ? 0 : PartCount(layout, P);
        made = made && NewValuePart<P>(*record, count, initial(part), allocator);
    });
    if (made)
        return record;
    FreeValueRecord(record, allocator);
    return nullptr;
}

ValueArrayConstant* NewValueArrayConstant(uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewBlobElements<ValueArrayConstant>(allocator, 1);
    if (!constant || count == 0)
        return constant;
    ValueConstant* entries = NewBlobElements<ValueConstant>(allocator, count);
    if (!entries) {
        allocator.Deallocate(constant);
        return nullptr;
    }
    constant->m_ValueArray.Set(entries);
    constant->m_Count = count;
    return constant;
}

// A rotation is turned to the side of ref when the two point apart; other values stay as they are.
template <ValuePart P, typename T> T RotationTurnedToward(const T& value, const T& ref)
{
    if constexpr (P == ValuePart::Quaternion)
        return RotationOnSideOf(value, ref);
    else
        return value;
}

// q with its vector part scaled by t: the share t of its rotation once normalised.
float4 RotationShare(const float4& q, float t)
{
    return q * float4(t, t, t, 1.0f);
}

template <ValuePart P, typename T> T BlendLayerElement(const T& base, const T& layer, float weight, bool additive)
{
    if constexpr (P == ValuePart::Int) {
        return weight > 0.5f ? layer : base;
    } else if constexpr (P == ValuePart::Quaternion) {
        if (additive)
            return math::QuatProduct(base, math::normalize(RotationShare(layer, weight)));
        if (weight >= 1.0f)
            return layer;
        return math::normalize(base + (RotationTurnedToward<P>(layer, base) - base) * weight);
    } else {
        if (additive)
            return base + layer * weight;
        if (weight >= 1.0f)
            return layer;
        return base + (layer - base) * weight;
    }
}

void CopyMappedValue(const ValueConstant& from, const ValueArray& source, const ValueConstant& to,
                     ValueArray& destination)
{
    if (from.m_Type != to.m_Type)
        return;
    WithValuePart(ValuePartOfType(from.m_Type), [&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        if (from.m_Index < ValuePartAccess<P>::Count(source) && to.m_Index < ValuePartAccess<P>::Count(destination))
            PartData<P>(destination)[to.m_Index] = PartData<P>(source)[from.m_Index];
    });
}

// map[i] names, for entry i of the walked constant, the matching entry of the other one.
template <typename Fn>
void ForMappedValueEntries(const ValueArrayConstant& walked, const ValueArrayConstant& other, const int32_t* map, Fn fn)
{
    const ValueConstant* walkedEntries = walked.m_ValueArray.Get();
    const ValueConstant* otherEntries = other.m_ValueArray.Get();
    const uint32_t otherCount = ValueEntryCount(other);
    for (uint32_t index = 0; index < ValueEntryCount(walked); ++index) {
        const int32_t mapped = map[index];
        if (mapped >= 0 && static_cast<uint32_t>(mapped) < otherCount)
            fn(walkedEntries[index], otherEntries[mapped]);
    }
}
} // namespace

bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char** failedField)
{
    if (constant.m_Count > 0 && constant.m_ValueArray.IsNull())
        return RefuseField(failedField, "m_ValueArray");
    const ValueArrayLayout layout = LayoutOfValueArrayConstant(constant);
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t index = 0; index < ValueEntryCount(constant); ++index) {
        const ValuePart part = ValuePartOfType(entries[index].m_Type);
        if (part != ValuePart::None && entries[index].m_Index >= PartCount(layout, part))
            return RefuseField(failedField, "m_Index");
    }
    return true;
}

ValueArrayLayout LayoutOfValueArrayConstant(const ValueArrayConstant& constant)
{
    // A table lookup with a spare counter for ignored types: types alternate along a rig's entries, which a
    // switch would mispredict on every entry.
    constexpr uint32_t kTypeCodes = kTriggerValue + 1;
    static constexpr auto kPartOfType = [] {
        std::array<uint8_t, kTypeCodes + 1> table{};
        for (uint32_t type = 0; type <= kTypeCodes; ++type)
            table[type] = static_cast<uint8_t>(ValuePartOfType(type));
        return table;
    }();
    uint32_t counts[kValuePartCount + 1] = {};
    const ValueConstant* entries = constant.m_ValueArray.Get();
    const uint32_t entryCount = ValueEntryCount(constant);
    for (uint32_t index = 0; index < entryCount; ++index)
        ++counts[kPartOfType[std::min(entries[index].m_Type, kTypeCodes)]];
    ValueArrayLayout layout;
    for (size_t part = 0; part < kValuePartCount; ++part)
        PartCount(layout, static_cast<ValuePart>(part)) = counts[part];
    return layout;
}

ValueArrayLayout LayoutOfValueArray(const ValueArray& values)
{
    ValueArrayLayout layout;
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        PartCount(layout, P) = ValuePartAccess<P>::Count(values);
    });
    return layout;
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateValueArray(LayoutOfValueArrayConstant(constant), allocator);
}

ValueArray* CreateValueArray(const ValueArrayLayout& layout, BlobAllocator& allocator)
{
    return NewValueRecord<ValueArray>(
        layout, true,
        [](auto part) {
            constexpr ValuePart P = decltype(part)::value;
            if constexpr (P == ValuePart::Bool)
                return false;
            else if constexpr (P == ValuePart::Int)
                return int32_t(0);
            else if constexpr (P == ValuePart::Float)
                return 0.0f;
            else if constexpr (P == ValuePart::Quaternion)
                return float4(0.0f, 0.0f, 0.0f, 1.0f);
            else if constexpr (P == ValuePart::Scale)
                return float4(1.0f);
            else
                return float4(0.0f);
        },
        allocator);
}

void DestroyValueArray(ValueArray* array, BlobAllocator& allocator)
{
    FreeValueRecord(array, allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateValueArrayMask(LayoutOfValueArrayConstant(constant), allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayLayout& layout, BlobAllocator& allocator)
{
    return NewValueRecord<ValueArrayMask>(
        layout, false, [](auto) { return false; }, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator)
{
    FreeValueRecord(mask, allocator);
}

ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateValueArrayWeights(LayoutOfValueArrayConstant(constant), allocator);
}

ValueArrayWeights* CreateValueArrayWeights(const ValueArrayLayout& layout, BlobAllocator& allocator)
{
    return NewValueRecord<ValueArrayWeights>(
        layout, false, [](auto) { return 0.0f; }, allocator);
}

void DestroyValueArrayWeights(ValueArrayWeights* weights, BlobAllocator& allocator)
{
    FreeValueRecord(weights, allocator);
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewValueArrayConstant(count, allocator);
    for (uint32_t index = 0; constant && index < count; ++index) {
        constant->m_ValueArray[index].m_Type = type;
        constant->m_ValueArray[index].m_Index = index;
    }
    return constant;
}

ValueArrayConstant* CreateParameterValueConstant(const ValueConstant* parameters, uint32_t count,
                                                 BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewValueArrayConstant(count, allocator);
    uint32_t next[kTriggerValue + 1] = {};
    for (uint32_t index = 0; constant && index < count; ++index) {
        const uint32_t type = parameters[index].m_Type;
        const uint32_t part = type == kTriggerValue ? uint32_t(kBoolValue) : type;
        ValueConstant& entry = constant->m_ValueArray[index];
        entry.m_ID = parameters[index].m_ID;
        entry.m_Type = type;
        entry.m_Index = part <= kTriggerValue ? next[part]++ : 0;
    }
    return constant;
}

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                            BlobAllocator& allocator)
{
    const uint32_t kept = std::min(count, ValueEntryCount(constant));
    ValueArrayConstant* clone = NewValueArrayConstant(kept, allocator);
    if (clone && kept > 0)
        std::copy_n(constant.m_ValueArray.Get(), kept, clone->m_ValueArray.Get());
    return clone;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator)
{
    if (!constant)
        return;
    allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (!constant)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t index = 0; index < ValueEntryCount(*constant); ++index)
        if (entries[index].m_ID == id)
            return static_cast<int32_t>(index);
    return -1;
}

namespace {
template <typename T>
bool ReadValueByID(const ValueArrayConstant* constant, uint32_t id, uint32_t count, const OffsetPtr<T>& part, T& value)
{
    const int32_t entry = FindValueIndex(constant, id);
    if (entry < 0 || part.IsNull())
        return false;
    const uint32_t slot = constant->m_ValueArray[static_cast<uint32_t>(entry)].m_Index;
    if (slot >= count)
        return false;
    value = part[slot];
    return true;
}
} // namespace

bool ReadFloatValue(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value)
{
    return values && ReadValueByID(constant, id, values->m_FloatCount, values->m_FloatValues, value);
}

bool ReadBoolValue(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value)
{
    return values && ReadValueByID(constant, id, values->m_BoolCount, values->m_BoolValues, value);
}

void FillValueArrayMask(ValueArrayMask& mask, bool flag)
{
    ForEachWeightedValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        std::fill_n(PartData<P>(mask), ValuePartAccess<P>::Count(mask), flag);
    });
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    FillValueArrayMask(mask, false);
}

void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        std::copy_n(PartData<P>(source), CommonPartCount<P>(source, destination), PartData<P>(destination));
    });
}

void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        bool* flags = PartData<P>(destination);
        const bool* other = PartData<P>(source);
        for (uint32_t index = 0; index < CommonPartCount<P>(source, destination); ++index)
            flags[index] = flags[index] && other[index];
    });
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        bool* flags = PartData<P>(mask);
        for (uint32_t index = 0; index < ValuePartAccess<P>::Count(mask); ++index)
            flags[index] = !flags[index];
    });
}

void FillValueArrayWeights(ValueArrayWeights& weights, float value)
{
    ForEachWeightedValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        std::fill_n(PartData<P>(weights), ValuePartAccess<P>::Count(weights), value);
    });
}

void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        std::copy_n(PartData<P>(source), CommonPartCount<P>(source, destination), PartData<P>(destination));
    });
}

void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    ForEachValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const auto* from = PartData<P>(source);
        auto* to = PartData<P>(destination);
        ForMaskedValues<P>(mask, CommonPartCount<P>(source, destination, mask),
                           [&](uint32_t index) { to[index] = from[index]; });
    });
}

void CopyValuesByDestination(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                             const ValueArrayConstant& destinationConstant, ValueArray& destinationValues,
                             const int32_t* map)
{
    ForMappedValueEntries(destinationConstant, sourceConstant, map,
                          [&](const ValueConstant& to, const ValueConstant& from) {
                              CopyMappedValue(from, sourceValues, to, destinationValues);
                          });
}

void CopyValuesBySource(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                        const ValueArrayConstant& destinationConstant, ValueArray& destinationValues,
                        const int32_t* map)
{
    ForMappedValueEntries(sourceConstant, destinationConstant, map,
                          [&](const ValueConstant& from, const ValueConstant& to) {
                              CopyMappedValue(from, sourceValues, to, destinationValues);
                          });
}

void AccumulateValueArray(ValueArray& sum, ValueArrayWeights& weights, ValueArrayMask& touched,
                          const ValueArray& source, const ValueArrayMask& mask, float weight)
{
    ValueAccumulation accumulation(sum, weights, touched);
    ForEachWeightedValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const auto* values = PartData<P>(source);
        const uint32_t count = CommonPartCount<P>(sum, weights, touched, source, mask);
        ForMaskedValues<P>(mask, count, [&](uint32_t index) {
            if constexpr (P == ValuePart::Int)
                accumulation.AddInteger(index, values[index], weight);
            else if constexpr (P == ValuePart::Float)
                accumulation.AddFloat(index, values[index], weight);
            else if constexpr (P == ValuePart::Position)
                accumulation.AddPosition(index, values[index], weight);
            else if constexpr (P == ValuePart::Quaternion)
                accumulation.AddRotation(index, values[index], weight);
            else
                accumulation.AddScale(index, values[index], weight);
        });
    });
}

void FinishAccumulatedValueArray(ValueArray& sum, const ValueArrayMask& mask, const ValueArrayWeights& weights,
                                 const ValueArray* defaults)
{
    ForEachContinuousValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        auto* sums = PartData<P>(sum);
        if (defaults) {
            const float* weightSums = PartData<P>(weights);
            const auto* fill = PartData<P>(*defaults);
            ForMaskedValues<P>(mask, CommonPartCount<P>(sum, mask, weights, *defaults), [&](uint32_t index) {
                if (weightSums[index] < 1.0f)
                    sums[index] += RotationTurnedToward<P>(fill[index] * (1.0f - weightSums[index]), sums[index]);
            });
        }
        if constexpr (P == ValuePart::Quaternion) {
            // Four at a time: one square root and one division serve four rotations.
            float4* batch[4];
            uint32_t batched = 0;
            ForMaskedValues<P>(mask, CommonPartCount<P>(sum, mask), [&](uint32_t index) {
                batch[batched++] = sums + index;
                if (batched == 4) {
                    math::normalize4(batch, batched);
                    batched = 0;
                }
            });
            math::normalize4(batch, batched);
        }
    });
}

void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueArrayMask& layerMask,
                          float weight, bool additive, ValueArray& output, ValueArrayMask& pending)
{
    ForEachWeightedValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const auto* fallback = PartData<P>(defaults);
        const auto* layer = PartData<P>(layerValues);
        auto* out = PartData<P>(output);
        bool* unwritten = PartData<P>(pending);
        const uint32_t count = CommonPartCount<P>(defaults, layerValues, layerMask, output, pending);
        ForMaskedValues<P>(layerMask, count, [&](uint32_t index) {
            const auto base = unwritten[index] ? fallback[index] : out[index];
            out[index] = BlendLayerElement<P>(base, layer[index], weight, additive);
            unwritten[index] = false;
        });
    });
}

void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    ForEachContinuousValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const auto* ref = PartData<P>(reference);
        auto* out = PartData<P>(values);
        ForMaskedValues<P>(mask, CommonPartCount<P>(reference, values, mask), [&](uint32_t index) {
            if constexpr (P == ValuePart::Quaternion)
                out[index] = math::normalize(math::QuatProduct(math::QuatConjugate(ref[index]), out[index]));
            else
                out[index] = out[index] - ref[index];
        });
    });
}

void ApplyLoopPoseCorrection(const ValueArray& start, const ValueArray& stop, ValueArray& values, float normalizedTime,
                             const ValueArrayMask& mask)
{
    ForEachContinuousValuePart([&](auto part) {
        constexpr ValuePart P = decltype(part)::value;
        const auto* first = PartData<P>(start);
        const auto* last = PartData<P>(stop);
        auto* out = PartData<P>(values);
        ForMaskedValues<P>(mask, CommonPartCount<P>(start, stop, values, mask), [&](uint32_t index) {
            if constexpr (P == ValuePart::Quaternion) {
                const float4 loop = math::QuatProduct(math::QuatConjugate(last[index]), first[index]);
                const float4 share = math::normalize(RotationShare(loop, normalizedTime));
                out[index] = math::normalize(math::QuatProduct(out[index], share));
            } else {
                out[index] = out[index] + (first[index] - last[index]) * normalizedTime;
            }
        });
    });
}

} // namespace animation
