#pragma once

#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Operations on value arrays: creation from a constant, lookup by ID, masks, copies and the blending steps of the
// clip playables, the layer mixer and the controller. Only the Create routines allocate; everything else works in
// place on records the caller owns. Records an operation combines are normally made from one constant; where
// counts differ, each part is walked as far as every record involved has elements, and a part whose elements are
// null counts as empty.
namespace animation {

// One T per element of a value array, in its six parts: flags of a mask, weights of an accumulation.
template <typename T> struct ValueArrayElements
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<T> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<T> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<T> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<T> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<T> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<T> m_ScaleValues;
};
// Which elements an operation touches. A mask made from a constant has no bool part.
using ValueArrayMask = ValueArrayElements<bool>;
// Accumulated weights; no bool part (bools are not blended).
using ValueArrayWeights = ValueArrayElements<float>;

static_assert(sizeof(ValueArrayMask) == sizeof(ValueArray) && sizeof(ValueArrayWeights) == sizeof(ValueArray),
              "masks and weights have the parts of a value array");

// Whether a constant from stored data can lay out an array: its entry array is present when it has entries, and
// every entry's m_Index lies inside the part of its type as CreateValueArray sizes it (bools and triggers share
// one part). Readers run it before any operation here, which then trust m_Index. On refusal, failedField (when
// given) names the field at fault.
bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char** failedField = nullptr);

// How many elements each part of an array laid out by a constant has (bools and triggers share one part). Reading
// it once serves every record an evaluation step makes from the same constant.
struct ValueArrayLayout
{
    uint32_t m_BoolCount = 0;
    uint32_t m_IntCount = 0;
    uint32_t m_FloatCount = 0;
    uint32_t m_PositionCount = 0;
    uint32_t m_QuaternionCount = 0;
    uint32_t m_ScaleCount = 0;
};
ValueArrayLayout LayoutOfValueArrayConstant(const ValueArrayConstant& constant);

// Every Create routine returns null, keeping nothing, when the allocator refuses a block. Empty parts stay null.
// A record made from a layout is the one made from its constant. Destroy routines ignore null.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArray* CreateValueArray(const ValueArrayLayout& layout, BlobAllocator& allocator);
void DestroyValueArray(ValueArray* array, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayLayout& layout, BlobAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator);
ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayWeights* CreateValueArrayWeights(const ValueArrayLayout& layout, BlobAllocator& allocator);
void DestroyValueArrayWeights(ValueArrayWeights* weights, BlobAllocator& allocator);

// count entries of one type, entry i at index i, IDs 0.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator);
// Controller parameters: the given entries' m_ID and m_Type, each at the next index of its type's part (triggers
// in the bool part); the given m_Index is not read.
ValueArrayConstant* CreateParameterValueConstant(const ValueConstant* parameters, uint32_t count,
                                                 BlobAllocator& allocator);
// The first count entries of constant (all of them when it has fewer).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                            BlobAllocator& allocator);
// For constants made by the two routines above, not for parts of a stored blob.
void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator);

// The position of the first entry with this ID, or -1 (also for a null constant).
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
// The float (or bool) at the index of the entry id designates, whatever the entry's type; false when no entry has
// id, values is null or the index lies outside that part.
bool ReadFloatValue(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value);
bool ReadBoolValue(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value);

// Fill and Clear set the five parts a mask made from a constant has; the others work on all six.
void FillValueArrayMask(ValueArrayMask& mask, bool flag);
void ClearValueArrayMask(ValueArrayMask& mask);
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);
void FillValueArrayWeights(ValueArrayWeights& weights, float value);

void CopyValueArray(const ValueArray& source, ValueArray& destination);
// Element i of each part where the mask's flag i is set; bools only as far as the mask has bool flags.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

// Copies between two differently laid out arrays. map has one entry per destination entry (ByDestination) or per
// source entry (BySource) naming the matching entry of the other constant, or -1. Pairs whose types differ are
// skipped, as are map entries outside the other constant and indices outside the value arrays.
void CopyValuesByDestination(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                             const ValueArrayConstant& destinationConstant, ValueArray& destinationValues,
                             const int32_t* map);
void CopyValuesBySource(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                        const ValueArrayConstant& destinationConstant, ValueArray& destinationValues,
                        const int32_t* map);

// The layout of an array made from a constant (masks and weights made from it have the same counts): what its
// part counts say, without walking the constant again. A part with null elements counts as empty.
ValueArrayLayout LayoutOfValueArray(const ValueArray& values);

// q, or -q when it points away from ref: the same rotation on ref's side.
inline math::float4 RotationOnSideOf(const math::float4& q, const math::float4& ref)
{
    return math::select(q, -q, math::cmplt(math::dot(q, ref), math::float4(0.0f)));
}

// The running weighted sum of a blend, one element at a time: AccumulateValueArray adds a whole array through it,
// a mixer adds a clip's samples straight from the clip through it. The caller keeps slot inside every part it
// touches; the records must not be given other elements while the accumulation lasts.
class ValueAccumulation
{
public:
    ValueAccumulation(ValueArray& sum, ValueArrayWeights& weights, ValueArrayMask& touched)
        : sum(sum), weights(weights),
          touched(touched), m_Ints{sum.m_IntValues.Get(), weights.m_IntValues.Get(), touched.m_IntValues.Get()},
          m_Floats{sum.m_FloatValues.Get(), weights.m_FloatValues.Get(), touched.m_FloatValues.Get()},
          m_Positions{sum.m_PositionValues.Get(), weights.m_PositionValues.Get(), touched.m_PositionValues.Get()},
          m_Rotations{sum.m_QuaternionValues.Get(), weights.m_QuaternionValues.Get(), touched.m_QuaternionValues.Get()},
          m_Scales{sum.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), touched.m_ScaleValues.Get()}
    {
    }

    // Summed by weight; a rotation is turned to the running sum's side first. kUntouched tells that the slot's
    // touched flag is known to be clear (the first addition since the mask was cleared), which spares reading it.
    template <bool kUntouched = false> void AddFloat(uint32_t slot, float value, float weight)
    {
        Add<kUntouched>(m_Floats, slot, value * weight, weight, false);
    }
    template <bool kUntouched = false> void AddPosition(uint32_t slot, const math::float4& value, float weight)
    {
        Add<kUntouched>(m_Positions, slot, value * weight, weight, false);
    }
    template <bool kUntouched = false> void AddRotation(uint32_t slot, const math::float4& value, float weight)
    {
        Add<kUntouched>(m_Rotations, slot, value * weight, weight, true);
    }
    template <bool kUntouched = false> void AddScale(uint32_t slot, const math::float4& value, float weight)
    {
        Add<kUntouched>(m_Scales, slot, value * weight, weight, false);
    }
    // An integer takes the value of the heaviest clip, the earlier one on a tie: it starts below every weight.
    void AddInteger(uint32_t slot, int32_t value, float weight)
    {
        if (!m_Ints.seen[slot]) {
            m_Ints.weights[slot] = -1.0f;
            m_Ints.totals[slot] = 0;
            m_Ints.seen[slot] = true;
        }
        if (weight > m_Ints.weights[slot]) {
            m_Ints.weights[slot] = weight;
            m_Ints.totals[slot] = value;
        }
    }

    ValueArray& sum;
    ValueArrayWeights& weights;
    ValueArrayMask& touched;

private:
    // One part's elements, read once: stores through vector types may alias the records' offsets.
    template <typename T> struct Part
    {
        T* totals;
        float* weights;
        bool* seen;
    };

    template <bool kUntouched, typename T>
    static void Add(const Part<T>& part, uint32_t slot, const T& weighted, float weight, bool rotation)
    {
        T& total = part.totals[slot];
        if (kUntouched || !part.seen[slot]) {
            // The sum starts from zero, which no rotation points away from.
            total = T{} + weighted;
            part.weights[slot] = 0.0f + weight;
            part.seen[slot] = true;
            return;
        }
        part.weights[slot] += weight;
        if constexpr (std::is_same_v<T, math::float4>)
            total += rotation ? RotationOnSideOf(weighted, total) : weighted;
        else
            total += weighted;
    }

    Part<int32_t> m_Ints;
    Part<float> m_Floats;
    Part<math::float4> m_Positions;
    Part<math::float4> m_Rotations;
    Part<math::float4> m_Scales;
};

// Adds one clip's values at weight to a running weighted sum. An element the touched mask does not yet hold starts
// from 0 (integers from weight -1). Floats, positions, rotations and scales are summed by weight, each rotation
// turned to the running sum's side first; an integer takes the value of the heaviest clip, the earlier one on a
// tie. Bools are not accumulated.
void AccumulateValueArray(ValueArray& sum, ValueArrayWeights& weights, ValueArrayMask& touched,
                          const ValueArray& source, const ValueArrayMask& mask, float weight);
// Tops up every masked element whose weight is below 1 with the rest of its weight in defaults (when given) and
// normalises the masked rotations.
void FinishAccumulatedValueArray(ValueArray& sum, const ValueArrayMask& mask, const ValueArrayWeights& weights,
                                 const ValueArray* defaults);

// Blends one layer of weight x over output, the result of the layers before it. An element whose pending flag is
// still set has not been written by an earlier layer and blends over its default; every masked element's pending
// flag is cleared. Override layers interpolate (and replace at x >= 1), additive layers add x times the layer (a
// rotation by the layer's rotation with its vector part scaled by x); integers take the layer's value above 0.5.
// Bools are not blended.
void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueArrayMask& layerMask,
                          float weight, bool additive, ValueArray& output, ValueArrayMask& pending);

// Makes an additive clip's values relative to its reference pose: value − reference, rotations reference⁻¹ · value.
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// Spreads the difference between a looping clip's start and stop values over the loop: at normalized time t a
// value gains (start − stop)·t, a rotation the share t of stop⁻¹ · start.
void ApplyLoopPoseCorrection(const ValueArray& start, const ValueArray& stop, ValueArray& values, float normalizedTime,
                             const ValueArrayMask& mask);

} // namespace animation
