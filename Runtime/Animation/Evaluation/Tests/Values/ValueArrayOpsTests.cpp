#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace animation;
using math::float4;

namespace {
struct ValueEntry
{
    uint32_t type;
    uint32_t index;
    uint32_t id = 0;
};

ValueArrayConstant* MakeValueConstant(BlobAllocator& allocator, std::initializer_list<ValueEntry> entries)
{
    ValueArrayConstant* constant =
        CreateValueArrayConstant(kFloatValue, static_cast<uint32_t>(entries.size()), allocator);
    uint32_t position = 0;
    for (const ValueEntry& entry : entries) {
        ValueConstant& value = constant->m_ValueArray[position++];
        value.m_Type = entry.type;
        value.m_Index = entry.index;
        value.m_ID = entry.id;
    }
    return constant;
}

// Entries of these types, each at the next index of its part (bools and triggers sharing one), IDs 100, 101, ...
ValueArrayConstant* MakeValueLayout(BlobAllocator& allocator, std::initializer_list<uint32_t> types)
{
    ValueArrayConstant* constant =
        CreateValueArrayConstant(kFloatValue, static_cast<uint32_t>(types.size()), allocator);
    uint32_t next[16] = {};
    uint32_t position = 0;
    for (uint32_t type : types) {
        ValueConstant& value = constant->m_ValueArray[position];
        value.m_Type = type;
        value.m_ID = 100 + position++;
        value.m_Index = next[type == kTriggerValue ? kBoolValue : type & 15]++;
    }
    return constant;
}

float4 RotationAboutZ(double degrees)
{
    const double half = degrees * M_PI / 360.0;
    return float4(0.0f, 0.0f, float(std::sin(half)), float(std::cos(half)));
}

void ExpectValueLanes(const float4& expected, const float4& actual, float tolerance)
{
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(expected[lane], actual[lane], tolerance) << "lane " << lane;
}

// q and -q are one rotation.
void ExpectValueRotation(const float4& expected, const float4& actual, float tolerance = 1e-5f)
{
    const float sign = math::dot(expected, actual).x() < 0.0f ? -1.0f : 1.0f;
    ExpectValueLanes(expected, actual * sign, tolerance);
}

// One value of each kind and a second float: floats 0 and 1, integer 0, bool 0, trigger 1, position 0,
// rotation 0, scale 0. Every record made here is destroyed at the end, and the allocator must then be empty.
class ValueArrayOps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = MakeValueLayout(allocator, {kFloatValue, kFloatValue, kIntValue, kBoolValue, kTriggerValue,
                                               kPositionValue, kQuaternionValue, kScaleValue});
    }
    void TearDown() override
    {
        for (ValueArray* array : m_Arrays)
            DestroyValueArray(array, allocator);
        for (ValueArrayMask* mask : m_Masks)
            DestroyValueArrayMask(mask, allocator);
        for (ValueArrayWeights* weights : m_Weights)
            DestroyValueArrayWeights(weights, allocator);
        DestroyValueArrayConstant(constant, allocator);
        EXPECT_EQ(0u, allocator.LiveBlocks());
    }

    ValueArray& NewArray() { return *m_Arrays.emplace_back(CreateValueArray(*constant, allocator)); }
    ValueArrayMask& NewMask(bool flag)
    {
        ValueArrayMask& mask = *m_Masks.emplace_back(CreateValueArrayMask(*constant, allocator));
        FillValueArrayMask(mask, flag);
        return mask;
    }
    ValueArrayWeights& NewWeights() { return *m_Weights.emplace_back(CreateValueArrayWeights(*constant, allocator)); }

    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = nullptr;

private:
    std::vector<ValueArray*> m_Arrays;
    std::vector<ValueArrayMask*> m_Masks;
    std::vector<ValueArrayWeights*> m_Weights;
};

// The mask flags of the fixture's integer, first float, second float, position, rotation and scale.
using MaskFlags = std::array<bool, 6>;

void SetMaskFlags(ValueArrayMask& mask, const MaskFlags& flags)
{
    mask.m_IntValues[0] = flags[0];
    mask.m_FloatValues[0] = flags[1];
    mask.m_FloatValues[1] = flags[2];
    mask.m_PositionValues[0] = flags[3];
    mask.m_QuaternionValues[0] = flags[4];
    mask.m_ScaleValues[0] = flags[5];
}

MaskFlags GetMaskFlags(const ValueArrayMask& mask)
{
    return {mask.m_IntValues[0],      mask.m_FloatValues[0],      mask.m_FloatValues[1],
            mask.m_PositionValues[0], mask.m_QuaternionValues[0], mask.m_ScaleValues[0]};
}

// Distinct values everywhere, derived from seed.
void FillDistinctValues(ValueArray& values, float seed)
{
    values.m_BoolValues[0] = true;
    values.m_BoolValues[1] = true;
    values.m_IntValues[0] = int32_t(seed);
    values.m_FloatValues[0] = seed + 1;
    values.m_FloatValues[1] = seed + 2;
    values.m_PositionValues[0] = float4(seed + 3, seed + 4, seed + 5, 0);
    values.m_QuaternionValues[0] = RotationAboutZ(seed + 6);
    values.m_ScaleValues[0] = float4(seed + 7, seed + 8, seed + 9, 1);
}
} // namespace

TEST(ValueArrayCreate, PartsAreCountedByTypeAndStartNeutral)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = MakeValueLayout(allocator, {1, 1, 4, 9, 6, 7});
    ValueArray* values = CreateValueArray(*constant, allocator);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(2u, values->m_FloatCount);
    EXPECT_EQ(2u, values->m_BoolCount);
    EXPECT_EQ(1u, values->m_PositionCount);
    EXPECT_EQ(1u, values->m_QuaternionCount);
    EXPECT_EQ(0u, values->m_IntCount);
    EXPECT_EQ(0u, values->m_ScaleCount);
    EXPECT_TRUE(values->m_IntValues.IsNull() && values->m_ScaleValues.IsNull());
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
    EXPECT_EQ(0.0f, values->m_FloatValues[1]);
    EXPECT_FALSE(values->m_BoolValues[0] || values->m_BoolValues[1]);
    ExpectValueLanes(float4(0, 0, 0, 0), values->m_PositionValues[0], 0);
    ExpectValueLanes(float4(0, 0, 0, 1), values->m_QuaternionValues[0], 0);

    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    ValueArrayWeights* weights = CreateValueArrayWeights(*constant, allocator);
    ASSERT_TRUE(mask && weights);
    EXPECT_EQ(0u, mask->m_BoolCount);
    EXPECT_EQ(0u, weights->m_BoolCount);
    EXPECT_EQ(2u, mask->m_FloatCount);
    EXPECT_EQ(1u, weights->m_QuaternionCount);
    EXPECT_FALSE(mask->m_FloatValues[1] || mask->m_QuaternionValues[0]);
    EXPECT_EQ(0.0f, weights->m_FloatValues[1]);
    EXPECT_EQ(0.0f, weights->m_PositionValues[0]);

    // Integers and scales; types no operation knows take no place.
    ValueArrayConstant* others = MakeValueLayout(allocator, {3, 8, 2, 10, 0});
    ValueArray* otherValues = CreateValueArray(*others, allocator);
    ASSERT_NE(nullptr, otherValues);
    EXPECT_EQ(1u, otherValues->m_IntCount);
    EXPECT_EQ(0, otherValues->m_IntValues[0]);
    ASSERT_EQ(1u, otherValues->m_ScaleCount);
    ExpectValueLanes(float4(1, 1, 1, 1), otherValues->m_ScaleValues[0], 0);
    EXPECT_EQ(0u, otherValues->m_BoolCount + otherValues->m_FloatCount + otherValues->m_PositionCount +
                      otherValues->m_QuaternionCount);

    DestroyValueArray(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayWeights(weights, allocator);
    DestroyValueArray(otherValues, allocator);
    DestroyValueArrayConstant(constant, allocator);
    DestroyValueArrayConstant(others, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    // Null is ignored.
    DestroyValueArray(nullptr, allocator);
    DestroyValueArrayMask(nullptr, allocator);
    DestroyValueArrayWeights(nullptr, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
}

TEST(ValueArrayCreate, LayoutCountsEachPartAndMakesTheConstantsRecords)
{
    CountingBlobAllocator allocator;
    // Every known type, twice a trigger beside a bool, and codes no operation knows, the largest among them.
    ValueArrayConstant* constant = MakeValueLayout(allocator, {7, 6, 1, 9, 4, 3, 8, 7, 2, 10, 0, 5, 1, 7});
    constant->m_ValueArray[10].m_Type = 0xffffffffu;
    const ValueArrayLayout layout = LayoutOfValueArrayConstant(*constant);
    EXPECT_EQ(2u, layout.m_BoolCount);
    EXPECT_EQ(1u, layout.m_IntCount);
    EXPECT_EQ(2u, layout.m_FloatCount);
    EXPECT_EQ(1u, layout.m_PositionCount);
    EXPECT_EQ(3u, layout.m_QuaternionCount);
    EXPECT_EQ(1u, layout.m_ScaleCount);

    ValueArray* fromLayout = CreateValueArray(layout, allocator);
    ValueArray* fromConstant = CreateValueArray(*constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
    ValueArrayWeights* weights = CreateValueArrayWeights(layout, allocator);
    ASSERT_TRUE(fromLayout && fromConstant && mask && weights);
    EXPECT_EQ(fromConstant->m_BoolCount, fromLayout->m_BoolCount);
    EXPECT_EQ(fromConstant->m_QuaternionCount, fromLayout->m_QuaternionCount);
    ExpectValueLanes(float4(0, 0, 0, 1), fromLayout->m_QuaternionValues[2], 2);
    ExpectValueLanes(float4(1, 1, 1, 1), fromLayout->m_ScaleValues[0], 0);
    EXPECT_EQ(0u, mask->m_BoolCount);
    EXPECT_EQ(3u, mask->m_QuaternionCount);
    EXPECT_FALSE(mask->m_QuaternionValues[2]);
    EXPECT_EQ(1u, weights->m_IntCount);
    EXPECT_EQ(0.0f, weights->m_QuaternionValues[2]);
    DestroyValueArray(fromLayout, allocator);
    DestroyValueArray(fromConstant, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayWeights(weights, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ValueArrayCreate, RefusedBlockGivesNullAndKeepsNothing)
{
    CountingBlobAllocator source;
    ValueArrayConstant* constant = MakeValueLayout(source, {1, 3, 4, 6, 7, 8});
    struct Maker
    {
        const char* name;
        size_t blocks; // record and parts
        void* (*make)(const ValueArrayConstant&, BlobAllocator&);
        void (*destroy)(void*, BlobAllocator&);
    };
    const Maker makers[] = {
        {"array", 7, [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return CreateValueArray(c, a); },
         [](void* r, BlobAllocator& a) { DestroyValueArray(static_cast<ValueArray*>(r), a); }},
        {"mask", 6, [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return CreateValueArrayMask(c, a); },
         [](void* r, BlobAllocator& a) { DestroyValueArrayMask(static_cast<ValueArrayMask*>(r), a); }},
        {"weights", 6,
         [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return CreateValueArrayWeights(c, a); },
         [](void* r, BlobAllocator& a) { DestroyValueArrayWeights(static_cast<ValueArrayWeights*>(r), a); }},
        {"clone", 2,
         [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return CloneValueArrayConstant(c, 6, a); },
         [](void* r, BlobAllocator& a) { DestroyValueArrayConstant(static_cast<ValueArrayConstant*>(r), a); }},
        {"constant", 2,
         [](const ValueArrayConstant&, BlobAllocator& a) -> void* { return CreateValueArrayConstant(1, 6, a); },
         [](void* r, BlobAllocator& a) { DestroyValueArrayConstant(static_cast<ValueArrayConstant*>(r), a); }},
    };
    for (const Maker& maker : makers) {
        for (size_t allowance = 0; allowance <= maker.blocks; ++allowance) {
            SCOPED_TRACE(std::string(maker.name) + " allowed " + std::to_string(allowance) + " blocks");
            CountingBlobAllocator allocator(allowance);
            void* record = maker.make(*constant, allocator);
            EXPECT_EQ(allowance == maker.blocks, record != nullptr);
            EXPECT_EQ(record ? maker.blocks : 0u, allocator.LiveBlocks());
            maker.destroy(record, allocator);
            EXPECT_EQ(0u, allocator.LiveBlocks());
        }
    }
    DestroyValueArrayConstant(constant, source);
}

TEST(ValueArrayConstantOps, CreateCloneAndFind)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* made = CreateValueArrayConstant(kQuaternionValue, 3, allocator);
    ASSERT_EQ(3u, made->m_Count);
    for (uint32_t index = 0; index < 3; ++index) {
        const ValueConstant& entry = made->m_ValueArray[index];
        EXPECT_EQ(0u, entry.m_ID + entry.m_TypeID);
        EXPECT_EQ(uint32_t(kQuaternionValue), entry.m_Type);
        EXPECT_EQ(index, entry.m_Index);
    }

    ValueArrayConstant* source = MakeValueConstant(allocator, {{1, 0, 7}, {3, 0, 8}, {1, 1, 7}});
    source->m_ValueArray[1].m_TypeID = 55;
    ValueArrayConstant* firstTwo = CloneValueArrayConstant(*source, 2, allocator);
    ASSERT_EQ(2u, firstTwo->m_Count);
    EXPECT_EQ(8u, firstTwo->m_ValueArray[1].m_ID);
    EXPECT_EQ(55u, firstTwo->m_ValueArray[1].m_TypeID);
    EXPECT_EQ(uint32_t(kIntValue), firstTwo->m_ValueArray[1].m_Type);
    // More than the constant holds: its entries only.
    ValueArrayConstant* all = CloneValueArrayConstant(*source, 100, allocator);
    EXPECT_EQ(3u, all->m_Count);
    ValueArrayConstant* none = CloneValueArrayConstant(*source, 0, allocator);
    EXPECT_EQ(0u, none->m_Count);
    EXPECT_TRUE(none->m_ValueArray.IsNull());

    struct Lookup
    {
        const ValueArrayConstant* constant;
        uint32_t id;
        int32_t expected;
    };
    const Lookup lookups[] = {
        {source, 8, 1}, {source, 7, 0}, {source, 9, -1}, {none, 7, -1}, {nullptr, 7, -1},
    };
    for (const Lookup& lookup : lookups)
        EXPECT_EQ(lookup.expected, FindValueIndex(lookup.constant, lookup.id)) << "id " << lookup.id;

    for (ValueArrayConstant* constant : {made, source, firstTwo, all, none})
        DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ValueArrayValidate, RefusesIndicesOutsideTheirPart)
{
    struct Case
    {
        const char* name;
        std::initializer_list<ValueEntry> entries;
        const char* failedField; // null: accepted
    };
    const Case cases[] = {
        {"every part in range", {{1, 0}, {1, 1}, {3, 0}, {4, 0}, {9, 1}, {6, 0}, {7, 0}, {8, 0}}, nullptr},
        {"empty", {}, nullptr},
        {"float at the float count", {{1, 0}, {1, 2}}, "m_Index"},
        {"bools and triggers share a part", {{4, 1}, {9, 0}}, nullptr},
        {"trigger past bools and triggers", {{4, 0}, {9, 2}}, "m_Index"},
        {"integer without integers before it", {{1, 0}, {3, 1}}, "m_Index"},
        {"rotation index of another part", {{6, 0}, {6, 1}, {7, 1}}, "m_Index"},
        {"scale far out", {{8, 0xFFFFFFFF}}, "m_Index"},
        {"unknown types are ignored", {{2, 99}, {10, 7}}, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CountingBlobAllocator allocator;
        ValueArrayConstant* constant = MakeValueConstant(allocator, test.entries);
        const char* failedField = nullptr;
        EXPECT_EQ(test.failedField == nullptr, ValidateValueArrayConstant(*constant, &failedField));
        EXPECT_STREQ(test.failedField, failedField);
        // The field out-parameter is optional.
        EXPECT_EQ(test.failedField == nullptr, ValidateValueArrayConstant(*constant));
        DestroyValueArrayConstant(constant, allocator);
    }

    CountingBlobAllocator allocator;
    ValueArrayConstant* headless = CreateValueArrayConstant(kFloatValue, 0, allocator);
    headless->m_Count = 3;
    const char* failedField = nullptr;
    EXPECT_FALSE(ValidateValueArrayConstant(*headless, &failedField));
    EXPECT_STREQ("m_ValueArray", failedField);
    DestroyValueArrayConstant(headless, allocator);
}

// How a reader of stored constants uses the check: a refused constant lays nothing out and feeds nothing.
TEST(ValueArrayValidate, RefusedConstantIsNeverUsed)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* target = MakeValueLayout(allocator, {kFloatValue, kFloatValue});
    ValueArray* targetValues = CreateValueArray(*target, allocator);
    targetValues->m_FloatValues[0] = 5;
    targetValues->m_FloatValues[1] = 6;
    const int32_t map[] = {0, 1};

    const auto readDefaults = [&](const ValueArrayConstant& stored) {
        if (!ValidateValueArrayConstant(stored))
            return false;
        ValueArray* defaults = CreateValueArray(stored, allocator);
        for (uint32_t index = 0; index < defaults->m_FloatCount; ++index)
            defaults->m_FloatValues[index] = 1.0f;
        CopyValuesBySource(stored, *defaults, *target, *targetValues, map);
        DestroyValueArray(defaults, allocator);
        return true;
    };
    ValueArrayConstant* damaged = MakeValueConstant(allocator, {{kFloatValue, 0}, {kFloatValue, 2}});
    const size_t requests = allocator.requests;
    EXPECT_FALSE(readDefaults(*damaged));
    EXPECT_EQ(requests, allocator.requests);
    EXPECT_EQ(5.0f, targetValues->m_FloatValues[0]);
    EXPECT_EQ(6.0f, targetValues->m_FloatValues[1]);

    damaged->m_ValueArray[1].m_Index = 1;
    EXPECT_TRUE(readDefaults(*damaged));
    EXPECT_EQ(1.0f, targetValues->m_FloatValues[1]);

    DestroyValueArray(targetValues, allocator);
    DestroyValueArrayConstant(target, allocator);
    DestroyValueArrayConstant(damaged, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST_F(ValueArrayOps, MaskFillAndInvertAndCopy)
{
    ValueArrayMask& a = NewMask(true);
    EXPECT_EQ((MaskFlags{true, true, true, true, true, true}), GetMaskFlags(a));
    ClearValueArrayMask(a);
    EXPECT_EQ((MaskFlags{}), GetMaskFlags(a));

    struct Case
    {
        const char* name;
        void (*apply)(ValueArrayMask& a, const ValueArrayMask& b);
        MaskFlags expected;
    };
    const MaskFlags first{true, true, false, false, true, false};
    const MaskFlags second{true, false, true, false, true, true};
    const Case cases[] = {
        {"and",
         [](ValueArrayMask& x, const ValueArrayMask& y) { AndValueArrayMask(x, y); },
         {true, false, false, false, true, false}},
        {"invert",
         [](ValueArrayMask& x, const ValueArrayMask&) { InvertValueArrayMask(x); },
         {false, false, true, true, false, true}},
        {"copy", [](ValueArrayMask& x, const ValueArrayMask& y) { CopyValueArrayMask(x, y); }, second},
    };
    ValueArrayMask& b = NewMask(false);
    SetMaskFlags(b, second);
    for (const Case& test : cases) {
        SetMaskFlags(a, first);
        test.apply(a, b);
        EXPECT_EQ(test.expected, GetMaskFlags(a)) << test.name;
        EXPECT_EQ(second, GetMaskFlags(b)) << test.name;
    }

    ValueArrayWeights& weights = NewWeights();
    FillValueArrayWeights(weights, 0.75f);
    EXPECT_EQ(0.75f, weights.m_IntValues[0]);
    EXPECT_EQ(0.75f, weights.m_FloatValues[1]);
    EXPECT_EQ(0.75f, weights.m_ScaleValues[0]);
}

TEST_F(ValueArrayOps, MaskedCopyTakesFlaggedElementsOnly)
{
    ValueArray& source = NewArray();
    ValueArray& destination = NewArray();
    ValueArray& before = NewArray();
    FillDistinctValues(source, 10);
    ValueArrayMask& mask = NewMask(false);
    SetMaskFlags(mask, {true, false, true, false, true, false});

    CopyValueArrayMasked(source, destination, mask);
    EXPECT_EQ(10, destination.m_IntValues[0]);
    EXPECT_EQ(before.m_FloatValues[0], destination.m_FloatValues[0]);
    EXPECT_EQ(12.0f, destination.m_FloatValues[1]);
    ExpectValueLanes(before.m_PositionValues[0], destination.m_PositionValues[0], 0);
    ExpectValueLanes(source.m_QuaternionValues[0], destination.m_QuaternionValues[0], 0);
    ExpectValueLanes(before.m_ScaleValues[0], destination.m_ScaleValues[0], 0);
    // A mask made from a constant has no bool flags, so bools stay.
    EXPECT_FALSE(destination.m_BoolValues[0] || destination.m_BoolValues[1]);

    // Bools are copied as far as a mask has flags for them.
    bool* boolFlags = NewBlobElements<bool>(allocator, 1);
    *boolFlags = true;
    mask.m_BoolValues.Set(boolFlags);
    mask.m_BoolCount = 1;
    CopyValueArrayMasked(source, destination, mask);
    EXPECT_TRUE(destination.m_BoolValues[0]);
    EXPECT_FALSE(destination.m_BoolValues[1]);
}

TEST(ValueArrayCopy, CopiesAsFarAsBothArraysReach)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* longer = MakeValueLayout(allocator, {kFloatValue, kFloatValue, kFloatValue, kIntValue});
    ValueArrayConstant* shorter = MakeValueLayout(allocator, {kFloatValue, kFloatValue, kScaleValue});
    ValueArray* three = CreateValueArray(*longer, allocator);
    ValueArray* two = CreateValueArray(*shorter, allocator);
    for (uint32_t index = 0; index < 3; ++index)
        three->m_FloatValues[index] = float(index + 1);
    three->m_IntValues[0] = 4;
    two->m_ScaleValues[0] = float4(2, 2, 2, 2);

    CopyValueArray(*three, *two);
    EXPECT_EQ(1.0f, two->m_FloatValues[0]);
    EXPECT_EQ(2.0f, two->m_FloatValues[1]);
    ExpectValueLanes(float4(2, 2, 2, 2), two->m_ScaleValues[0], 0);

    two->m_FloatValues[0] = 7;
    CopyValueArray(*two, *three);
    EXPECT_EQ(7.0f, three->m_FloatValues[0]);
    EXPECT_EQ(3.0f, three->m_FloatValues[2]);
    EXPECT_EQ(4, three->m_IntValues[0]);

    DestroyValueArray(three, allocator);
    DestroyValueArray(two, allocator);
    DestroyValueArrayConstant(longer, allocator);
    DestroyValueArrayConstant(shorter, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ValueArrayCopy, MappedCopiesSkipPairsOfDifferentType)
{
    CountingBlobAllocator allocator;
    // Source: float 0, integer 0, float 1, position 0. Destination: float 0, position 0, float 1, rotation 0.
    ValueArrayConstant* sourceConstant =
        MakeValueLayout(allocator, {kFloatValue, kIntValue, kFloatValue, kPositionValue});
    ValueArrayConstant* destinationConstant =
        MakeValueLayout(allocator, {kFloatValue, kPositionValue, kFloatValue, kQuaternionValue});
    ValueArray* source = CreateValueArray(*sourceConstant, allocator);
    source->m_FloatValues[0] = 1;
    source->m_IntValues[0] = 2;
    source->m_FloatValues[1] = 3;
    source->m_PositionValues[0] = float4(4, 5, 6, 0);

    struct Case
    {
        const char* name;
        bool bySource;
        std::array<int32_t, 4> map;
        float expectedFirstFloat;
    };
    // Each map pairs a float and the positions, leaves the other floats alone (-1, or an entry outside the other
    // constant) and pairs a float with the rotation, which is skipped.
    const Case cases[] = {
        {"by destination", false, {2, 3, 99, 0}, 3},
        {"by source", true, {0, -1, 3, 1}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ValueArray* destination = CreateValueArray(*destinationConstant, allocator);
        destination->m_FloatValues[1] = 9;
        if (test.bySource)
            CopyValuesBySource(*sourceConstant, *source, *destinationConstant, *destination, test.map.data());
        else
            CopyValuesByDestination(*sourceConstant, *source, *destinationConstant, *destination, test.map.data());
        EXPECT_EQ(test.expectedFirstFloat, destination->m_FloatValues[0]);
        EXPECT_EQ(9.0f, destination->m_FloatValues[1]);
        ExpectValueLanes(float4(4, 5, 6, 0), destination->m_PositionValues[0], 0);
        ExpectValueLanes(float4(0, 0, 0, 1), destination->m_QuaternionValues[0], 0);
        DestroyValueArray(destination, allocator);
    }

    DestroyValueArray(source, allocator);
    DestroyValueArrayConstant(sourceConstant, allocator);
    DestroyValueArrayConstant(destinationConstant, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST_F(ValueArrayOps, AccumulateSumsByWeightAndFinishFillsFromDefaults)
{
    ValueArray& sum = NewArray();
    ValueArrayWeights& weights = NewWeights();
    ValueArrayMask& touched = NewMask(false);
    ValueArrayMask& mask = NewMask(true);
    mask.m_FloatValues[1] = false;
    ValueArray& first = NewArray();
    ValueArray& second = NewArray();
    first.m_FloatValues[0] = 4;
    second.m_FloatValues[0] = 8;
    first.m_PositionValues[0] = float4(4, 0, -4, 0);
    second.m_PositionValues[0] = float4(8, 4, 0, 0);
    sum.m_FloatValues[0] = 100; // last frame's result: replaced, not added to
    sum.m_FloatValues[1] = 42;

    AccumulateValueArray(sum, weights, touched, first, mask, 0.25f);
    AccumulateValueArray(sum, weights, touched, second, mask, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, weights.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(3.0f, sum.m_FloatValues[0]);
    ExpectValueLanes(float4(3, 1, -1, 0), sum.m_PositionValues[0], 1e-6f);
    // Outside the mask nothing is touched.
    EXPECT_FALSE(touched.m_FloatValues[1]);
    EXPECT_EQ(42.0f, sum.m_FloatValues[1]);

    ValueArray& sumWithoutDefaults = NewArray();
    CopyValueArray(sum, sumWithoutDefaults);
    FinishAccumulatedValueArray(sumWithoutDefaults, touched, weights, nullptr);
    EXPECT_FLOAT_EQ(3.0f, sumWithoutDefaults.m_FloatValues[0]);

    ValueArray& defaults = NewArray();
    defaults.m_FloatValues[0] = 10;
    defaults.m_FloatValues[1] = 10;
    defaults.m_PositionValues[0] = float4(2, 2, 2, 0);
    FinishAccumulatedValueArray(sum, touched, weights, &defaults);
    EXPECT_FLOAT_EQ(8.0f, sum.m_FloatValues[0]);
    ExpectValueLanes(float4(4, 2, 0, 0), sum.m_PositionValues[0], 1e-6f);
    EXPECT_EQ(42.0f, sum.m_FloatValues[1]);

    // A new round starts from a cleared touched mask.
    ClearValueArrayMask(touched);
    AccumulateValueArray(sum, weights, touched, second, mask, 1.0f);
    EXPECT_FLOAT_EQ(8.0f, sum.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(1.0f, weights.m_FloatValues[0]);
}

TEST_F(ValueArrayOps, IntegerOfTheHeaviestClipWins)
{
    struct Case
    {
        float firstWeight;
        float secondWeight;
        int32_t expected; // the first clip holds 1, the second 2
    };
    const Case cases[] = {
        {0.3f, 0.7f, 2}, {0.7f, 0.3f, 1}, {0.5f, 0.5f, 1}, {0.0f, 0.0f, 1}, {0.0f, 0.1f, 2}, {1.0f, 1.0f, 1},
    };
    ValueArray& first = NewArray();
    ValueArray& second = NewArray();
    first.m_IntValues[0] = 1;
    second.m_IntValues[0] = 2;
    ValueArray& sum = NewArray();
    ValueArrayWeights& weights = NewWeights();
    ValueArrayMask& touched = NewMask(false);
    const ValueArrayMask& mask = NewMask(true);
    for (const Case& test : cases) {
        ClearValueArrayMask(touched);
        AccumulateValueArray(sum, weights, touched, first, mask, test.firstWeight);
        AccumulateValueArray(sum, weights, touched, second, mask, test.secondWeight);
        EXPECT_EQ(test.expected, sum.m_IntValues[0]) << test.firstWeight << " then " << test.secondWeight;
    }
}

TEST_F(ValueArrayOps, OppositeSignsOfOneRotationDoNotCancel)
{
    const float4 q = math::normalize(float4(0.2f, -0.4f, 0.5f, 0.7f));
    ValueArray& positive = NewArray();
    ValueArray& negative = NewArray();
    positive.m_QuaternionValues[0] = q;
    negative.m_QuaternionValues[0] = -q;
    ValueArray& sum = NewArray();
    ValueArrayWeights& weights = NewWeights();
    ValueArrayMask& touched = NewMask(false);
    const ValueArrayMask& mask = NewMask(true);

    AccumulateValueArray(sum, weights, touched, positive, mask, 0.25f);
    AccumulateValueArray(sum, weights, touched, negative, mask, 0.25f);
    ExpectValueLanes(q * 0.5f, sum.m_QuaternionValues[0], 1e-6f);
    // The rest of the weight comes from the default, which also points away from the sum.
    ValueArray& defaults = NewArray();
    defaults.m_QuaternionValues[0] = -q;
    FinishAccumulatedValueArray(sum, touched, weights, &defaults);
    ExpectValueLanes(q, sum.m_QuaternionValues[0], 1e-6f);

    // Without defaults the rotation is still normalised.
    ClearValueArrayMask(touched);
    AccumulateValueArray(sum, weights, touched, negative, mask, 0.25f);
    AccumulateValueArray(sum, weights, touched, positive, mask, 0.5f);
    FinishAccumulatedValueArray(sum, touched, weights, nullptr);
    ExpectValueLanes(-q, sum.m_QuaternionValues[0], 1e-6f);
}

TEST_F(ValueArrayOps, LayersOverrideAndAddOverDefaults)
{
    ValueArray& defaults = NewArray();
    defaults.m_FloatValues[0] = 1;
    ValueArray& output = NewArray();
    output.m_FloatValues[1] = 42;
    ValueArrayMask& pending = NewMask(true);
    ValueArrayMask& layerMask = NewMask(false);
    layerMask.m_FloatValues[0] = true;
    ValueArray& layer = NewArray();

    struct Step
    {
        float value;
        float weight;
        bool additive;
        float expected;
    };
    // A weight above 1 still replaces the value.
    const Step steps[] = {{3, 0.5f, false, 2}, {5, 1.0f, false, 5}, {4, 0.5f, true, 7}, {-2, 1.5f, false, -2}};
    for (const Step& step : steps) {
        layer.m_FloatValues[0] = step.value;
        BlendValueArrayLayer(defaults, layer, layerMask, step.weight, step.additive, output, pending);
        EXPECT_FLOAT_EQ(step.expected, output.m_FloatValues[0]) << step.value;
        EXPECT_FALSE(pending.m_FloatValues[0]);
    }
    // An element no layer masks keeps its value and stays pending.
    EXPECT_EQ(42.0f, output.m_FloatValues[1]);
    EXPECT_TRUE(pending.m_FloatValues[1]);

    // Positions and scales follow the same rules four lanes at a time.
    layerMask.m_PositionValues[0] = true;
    layerMask.m_ScaleValues[0] = true;
    layer.m_PositionValues[0] = float4(2, 4, -2, 0);
    layer.m_ScaleValues[0] = float4(3, 3, 1, 1);
    BlendValueArrayLayer(defaults, layer, layerMask, 0.5f, false, output, pending);
    ExpectValueLanes(float4(1, 2, -1, 0), output.m_PositionValues[0], 1e-6f);
    ExpectValueLanes(float4(2, 2, 1, 1), output.m_ScaleValues[0], 1e-6f);
    BlendValueArrayLayer(defaults, layer, layerMask, 0.5f, true, output, pending);
    ExpectValueLanes(float4(2, 4, -2, 0), output.m_PositionValues[0], 1e-6f);
    ExpectValueLanes(float4(3.5f, 3.5f, 1.5f, 1.5f), output.m_ScaleValues[0], 1e-6f);
}

TEST_F(ValueArrayOps, IntegerLayerIsTakenAboveHalfWeight)
{
    struct Case
    {
        float weight;
        bool pending;
        int32_t expected; // default 7, earlier output 5, layer 9
    };
    const Case cases[] = {
        {0.5f, true, 7}, {0.5f, false, 5}, {0.51f, true, 9}, {1.0f, false, 9}, {0.0f, false, 5},
    };
    ValueArray& defaults = NewArray();
    ValueArray& layer = NewArray();
    ValueArray& output = NewArray();
    defaults.m_IntValues[0] = 7;
    layer.m_IntValues[0] = 9;
    ValueArrayMask& pending = NewMask(false);
    const ValueArrayMask& layerMask = NewMask(true);
    for (const Case& test : cases) {
        output.m_IntValues[0] = 5;
        pending.m_IntValues[0] = test.pending;
        BlendValueArrayLayer(defaults, layer, layerMask, test.weight, false, output, pending);
        EXPECT_EQ(test.expected, output.m_IntValues[0]) << "weight " << test.weight << " pending " << test.pending;
        EXPECT_FALSE(pending.m_IntValues[0]);
    }
}

TEST_F(ValueArrayOps, RotationLayers)
{
    struct Case
    {
        const char* name;
        double below; // degrees about Z of the output so far
        float4 layer;
        float weight;
        bool additive;
        double expected;
    };
    // An additive layer at weight x turns by 2·atan(x·tan(angle/2)): 53.13° for half of a right angle.
    const double halfOfRight = 2.0 * std::atan(0.5) * 180.0 / M_PI;
    const Case cases[] = {
        {"override at full weight", 30, RotationAboutZ(90), 1.0f, false, 90},
        {"override halfway", 0, RotationAboutZ(90), 0.5f, false, 45},
        {"override takes the short way", 0, -RotationAboutZ(90), 0.5f, false, 45},
        {"additive at full weight", 30, RotationAboutZ(90), 1.0f, true, 120},
        {"additive halfway", 30, RotationAboutZ(90), 0.5f, true, 30 + halfOfRight},
    };
    ValueArray& defaults = NewArray();
    ValueArray& layer = NewArray();
    ValueArray& output = NewArray();
    ValueArrayMask& pending = NewMask(false);
    const ValueArrayMask& layerMask = NewMask(true);
    for (const Case& test : cases) {
        output.m_QuaternionValues[0] = RotationAboutZ(test.below);
        layer.m_QuaternionValues[0] = test.layer;
        BlendValueArrayLayer(defaults, layer, layerMask, test.weight, test.additive, output, pending);
        SCOPED_TRACE(test.name);
        ExpectValueRotation(RotationAboutZ(test.expected), output.m_QuaternionValues[0]);
    }
}

TEST_F(ValueArrayOps, SubtractReferenceMakesValuesRelative)
{
    ValueArray& reference = NewArray();
    ValueArray& values = NewArray();
    FillDistinctValues(reference, 0);
    FillDistinctValues(values, 10);
    // The reference turns about another axis, so the order of the product shows.
    const float4 aboutX = math::normalize(float4(1, 0, 0, 1));
    reference.m_QuaternionValues[0] = aboutX;
    values.m_QuaternionValues[0] = math::QuatProduct(aboutX, RotationAboutZ(60));
    ValueArrayMask& mask = NewMask(true);
    mask.m_FloatValues[1] = false;

    SubtractReferenceValues(reference, values, mask);
    EXPECT_FLOAT_EQ(10.0f, values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(12.0f, values.m_FloatValues[1]);
    ExpectValueLanes(float4(10, 10, 10, 0), values.m_PositionValues[0], 1e-5f);
    ExpectValueLanes(float4(10, 10, 10, 0), values.m_ScaleValues[0], 1e-5f);
    ExpectValueRotation(RotationAboutZ(60), values.m_QuaternionValues[0]);
    EXPECT_EQ(10, values.m_IntValues[0]);
}

TEST_F(ValueArrayOps, LoopCorrectionSpreadsTheLoopDifference)
{
    struct Case
    {
        float time;
        float expectedFloat;    // value 1, start 2, stop 5
        double expectedDegrees; // value 90°, start 0°, stop 90° about Z
    };
    const double halfOfRight = 2.0 * std::atan(0.5) * 180.0 / M_PI;
    const Case cases[] = {{0.0f, 1.0f, 90}, {0.5f, -0.5f, 90 - halfOfRight}, {1.0f, -2.0f, 0}};
    ValueArray& start = NewArray();
    ValueArray& stop = NewArray();
    ValueArray& values = NewArray();
    start.m_FloatValues[0] = 2;
    stop.m_FloatValues[0] = 5;
    start.m_PositionValues[0] = float4(1, 1, 1, 0);
    stop.m_QuaternionValues[0] = RotationAboutZ(90);
    ValueArrayMask& mask = NewMask(true);
    mask.m_FloatValues[1] = false;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.time);
        values.m_FloatValues[0] = 1;
        values.m_FloatValues[1] = 1;
        values.m_PositionValues[0] = float4(0, 0, 0, 0);
        values.m_QuaternionValues[0] = RotationAboutZ(90);
        ApplyLoopPoseCorrection(start, stop, values, test.time, mask);
        EXPECT_FLOAT_EQ(test.expectedFloat, values.m_FloatValues[0]);
        EXPECT_EQ(1.0f, values.m_FloatValues[1]);
        ExpectValueLanes(float4(test.time, test.time, test.time, 0), values.m_PositionValues[0], 1e-6f);
        ExpectValueRotation(RotationAboutZ(test.expectedDegrees), values.m_QuaternionValues[0]);
    }
}
