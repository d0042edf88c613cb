#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

using namespace animation;

namespace {
ValueArrayConstant* MakeValueConstant(BlobAllocator& allocator, std::initializer_list<uint32_t> types)
{
    ValueArrayConstant* constant = NewBlobElements<ValueArrayConstant>(allocator, 1);
    constant->m_Count = static_cast<uint32_t>(types.size());
    if (constant->m_Count == 0)
        return constant;
    constant->m_ValueArray.Set(NewBlobElements<ValueConstant>(allocator, constant->m_Count));
    uint32_t next[10] = {};
    uint32_t index = 0;
    for (uint32_t type : types) {
        const uint32_t part = type == kTriggerValue ? uint32_t(kBoolValue) : type;
        constant->m_ValueArray[index] = ValueConstant{100 + index, 0, type, next[part]++};
        ++index;
    }
    return constant;
}

// A controller spread over blocks as a reader leaves it: one state machine per motion set count (default state
// 1), one layer per default weight, values of the given types with defaults 7 (int), 0.5 (float), true (bool).
struct ControllerFixture
{
    ControllerFixture(std::initializer_list<uint32_t> motionSets, std::initializer_list<float> weights,
                      std::initializer_list<uint32_t> types)
    {
        for (uint32_t count : motionSets)
            stateMachines.push_back(NewStateMachineConstant(nullptr, 0, 1, nullptr, 0, nullptr, 0, count, allocator));
        for (float weight : weights) {
            layers.push_back(CreateLayerConstant(0, 0, allocator));
            layers.back()->m_DefaultWeight = weight;
        }
        values = MakeValueConstant(allocator, types);
        defaults = CreateValueArray(*values, allocator);
        for (uint32_t index = 0; index < defaults->m_IntCount; ++index)
            defaults->m_IntValues[index] = 7;
        for (uint32_t index = 0; index < defaults->m_FloatCount; ++index)
            defaults->m_FloatValues[index] = 0.5f;
        for (uint32_t index = 0; index < defaults->m_BoolCount; ++index)
            defaults->m_BoolValues[index] = true;
        constant = CreateControllerConstant(static_cast<uint32_t>(layers.size()), layers.data(),
                                            static_cast<uint32_t>(stateMachines.size()), stateMachines.data(), values,
                                            defaults, allocator);
    }

    CountingBlobAllocator allocator;
    std::vector<StateMachineConstant*> stateMachines;
    std::vector<LayerConstant*> layers;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    ControllerConstant* constant = nullptr;
};

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

template <typename T> size_t OffsetIn(const void* block, const T* target)
{
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(target) - static_cast<const uint8_t*>(block));
}
} // namespace

TEST(ControllerConstant, RunTimeConstantPointsAtItsRecordsAndGivesBackOnlyItsOwn)
{
    CountingBlobAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(3, 2, allocator);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(3u, layer->m_StateMachineIndex);
    EXPECT_EQ(2u, layer->m_StateMachineMotionSetIndex);
    EXPECT_EQ(0u, layer->m_BodyMask.word0 | layer->m_BodyMask.word1 | layer->m_BodyMask.word2);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    EXPECT_EQ(0, layer->m_LayerBlendingMode);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
    EXPECT_EQ(1.0f, layer->m_DefaultWeight);
    EXPECT_EQ(0u, layer->m_Binding);

    StateMachineConstant* stateMachine = NewStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 1, allocator);
    ValueArrayConstant* values = MakeValueConstant(allocator, {kFloatValue});
    ValueArray* defaults = CreateValueArray(*values, allocator);
    LayerConstant* layers[] = {layer, nullptr};
    const size_t before = allocator.LiveBlocks();
    ControllerConstant* constant = CreateControllerConstant(2, layers, 1, &stateMachine, values, defaults, allocator);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(2u, constant->m_LayerCount);
    EXPECT_EQ(layer, constant->m_LayerArray[0].Get());
    EXPECT_TRUE(constant->m_LayerArray[1].IsNull());
    ASSERT_EQ(1u, constant->m_StateMachineCount);
    EXPECT_EQ(stateMachine, constant->m_StateMachineArray[0].Get());
    EXPECT_EQ(values, constant->m_Values.Get());
    EXPECT_EQ(defaults, constant->m_DefaultValues.Get());
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
    DestroyControllerConstant(nullptr, allocator);

    // Without layers or state machines there are no arrays; a refused array keeps nothing.
    constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_TRUE(constant->m_LayerArray.IsNull());
    EXPECT_TRUE(constant->m_StateMachineArray.IsNull());
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
    for (size_t allowance = 0; allowance < 3; ++allowance) {
        CountingBlobAllocator refusing(allowance);
        EXPECT_EQ(nullptr, CreateControllerConstant(2, layers, 1, &stateMachine, values, defaults, refusing));
        EXPECT_EQ(0u, refusing.LiveBlocks());
    }
}

TEST(ControllerConstant, StartUpRegistersTheOldFieldNames)
{
    RunStartupCreateCallbacks();
    struct Case
    {
        const char* type;
        const char* current;
        const char* old;
    };
    const Case cases[] = {
        {"ControllerConstant", "m_LayerCount", "m_HumanLayerCount"},
        {"ControllerConstant", "m_LayerArray", "m_HumanLayerArray"},
        {"StateConstant", "m_PathID", "m_ID"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.current);
        const RenamedFieldRegistry::NameSet* names = GetRenamedFieldRegistry().FindOldNames(test.type, test.current);
        ASSERT_NE(nullptr, names);
        EXPECT_EQ(1u, names->count(EngineString(test.old)));
    }
}

TEST(ControllerMemory, CreatedFromTheConstant)
{
    ControllerFixture fixture({3, 1}, {0.25f, 1.0f}, {kFloatValue, kBoolValue, kIntValue, kTriggerValue});
    const size_t before = fixture.allocator.LiveBlocks();
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, fixture.allocator);
    ASSERT_NE(nullptr, memory);
    ASSERT_EQ(2u, memory->m_StateMachineCount);
    const uint32_t motionSets[] = {3, 1};
    for (uint32_t index = 0; index < 2; ++index) {
        const StateMachineMemory* machine = memory->m_StateMachineMemory[index].Get();
        ASSERT_NE(nullptr, machine);
        EXPECT_EQ(motionSets[index], machine->m_MotionSetCount);
        EXPECT_EQ(1, machine->m_CurrentStateIndex);
        EXPECT_EQ(-1, machine->m_TransitionIndex);
    }
    ASSERT_EQ(2u, memory->m_LayerCount);
    EXPECT_EQ(0.25f, memory->m_LayerWeights[0]);
    EXPECT_EQ(1.0f, memory->m_LayerWeights[1]);
    ASSERT_FALSE(memory->m_Values.IsNull());
    const ValueArray& values = *memory->m_Values;
    ASSERT_EQ(2u, values.m_BoolCount);
    EXPECT_TRUE(values.m_BoolValues[0] && values.m_BoolValues[1]);
    ASSERT_EQ(1u, values.m_IntCount);
    EXPECT_EQ(7, values.m_IntValues[0]);
    ASSERT_EQ(1u, values.m_FloatCount);
    EXPECT_EQ(0.5f, values.m_FloatValues[0]);
    EXPECT_EQ(0u, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_InPlayback);

    DestroyControllerMemory(memory, fixture.allocator);
    EXPECT_EQ(before, fixture.allocator.LiveBlocks());
    DestroyControllerMemory(nullptr, fixture.allocator);
}

TEST(ControllerMemory, NoLayersGiveNullWeights)
{
    ControllerFixture fixture({1}, {}, {});
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, fixture.allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(0u, memory->m_LayerCount);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    ASSERT_FALSE(memory->m_Values.IsNull());
    EXPECT_EQ(0u, memory->m_Values->m_FloatCount);
    DestroyControllerMemory(memory, fixture.allocator);
}

TEST(ControllerMemory, RefusedBlocksLeaveNothingBehind)
{
    ControllerFixture fixture({3, 1}, {0.5f}, {kFloatValue, kBoolValue});
    // Record, offset array, two machines with their weights, layer weights, value array and its two parts.
    for (size_t allowance = 0; allowance < 10; ++allowance) {
        SCOPED_TRACE(allowance);
        CountingBlobAllocator refusing(allowance);
        EXPECT_EQ(nullptr, CreateControllerMemory(*fixture.constant, refusing));
        EXPECT_EQ(0u, refusing.LiveBlocks());
    }
    CountingBlobAllocator enough(10);
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, enough);
    ASSERT_NE(nullptr, memory);
    DestroyControllerMemory(memory, enough);
    EXPECT_EQ(0u, enough.LiveBlocks());
}

TEST(ControllerMemory, CopyBlobLaysOutMachinesThenWeightsThenValues)
{
    ControllerFixture fixture({3, 1}, {0.25f, 0.75f}, {kFloatValue, kPositionValue, kBoolValue});
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, fixture.allocator);
    ASSERT_NE(nullptr, memory);
    memory->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray[2] = 0.125f;
    memory->m_StateMachineMemory[1]->m_TransitionTime = 0.5f;
    memory->m_StateMachineMemory[1]->m_ReleasePending = true;
    memory->m_FirstEval = 2;
    memory->m_Values->m_PositionValues[0] = math::float4(1, 2, 3, 4);

    size_t size = 0;
    ControllerMemory* copy = CopyBlob(*memory, fixture.allocator, size);
    ASSERT_NE(nullptr, copy);

    size_t at = sizeof(ControllerMemory);
    EXPECT_EQ(at, OffsetIn(copy, copy->m_StateMachineMemory.Get()));
    at += 2 * sizeof(OffsetPtr<StateMachineMemory>);
    const uint32_t motionSets[] = {3, 1};
    for (uint32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const StateMachineMemory* machine = copy->m_StateMachineMemory[index].Get();
        at = AlignUp(at, alignof(StateMachineMemory));
        EXPECT_EQ(at, OffsetIn(copy, machine));
        at += sizeof(StateMachineMemory);
        EXPECT_EQ(at, OffsetIn(copy, machine->m_MotionSetAutoWeightArray.Get()));
        at += motionSets[index] * sizeof(float);
    }
    EXPECT_EQ(at, OffsetIn(copy, copy->m_LayerWeights.Get()));
    at += 2 * sizeof(float);
    at = AlignUp(at, alignof(ValueArray));
    EXPECT_EQ(at, OffsetIn(copy, copy->m_Values.Get()));
    const ValueArray& values = *copy->m_Values;
    at += sizeof(ValueArray);
    EXPECT_EQ(at, OffsetIn(copy, values.m_BoolValues.Get()));
    at += sizeof(bool);
    at = AlignUp(at, alignof(float));
    EXPECT_EQ(at, OffsetIn(copy, values.m_FloatValues.Get()));
    at += sizeof(float);
    at = AlignUp(at, alignof(math::float4));
    EXPECT_EQ(at, OffsetIn(copy, values.m_PositionValues.Get()));
    at += sizeof(math::float4);
    EXPECT_EQ(at, size);

    EXPECT_EQ(0.125f, copy->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray[2]);
    EXPECT_EQ(0.5f, copy->m_StateMachineMemory[1]->m_TransitionTime);
    EXPECT_FALSE(copy->m_StateMachineMemory[1]->m_ReleasePending) << "the release flag is not carried";
    EXPECT_EQ(1, copy->m_StateMachineMemory[1]->m_CurrentStateIndex);
    EXPECT_EQ(0.75f, copy->m_LayerWeights[1]);
    EXPECT_EQ(2u, copy->m_FirstEval);
    EXPECT_EQ(3.0f, math::float4(values.m_PositionValues[0]).z());
    EXPECT_TRUE(values.m_BoolValues[0]);
    EXPECT_EQ(0.5f, values.m_FloatValues[0]);

    fixture.allocator.Deallocate(copy);
    DestroyControllerMemory(memory, fixture.allocator);
}

TEST(ControllerMemory, TransferRoundTripsInEveryReader)
{
    ControllerFixture fixture({2, 1}, {0.25f}, {kFloatValue, kIntValue, kBoolValue, kQuaternionValue});
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, fixture.allocator);
    ASSERT_NE(nullptr, memory);
    StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    machine.m_MotionSetAutoWeightArray[1] = 0.5f;
    machine.m_CurrentStateIndex = 4;
    machine.m_TransitionSourceStateIndex = 3;
    machine.m_TransitionType = 7;
    machine.m_TransitionOffset = 0.375f;
    machine.m_InTransition = true;
    machine.m_FixedTransition = true;
    memory->m_FirstEval = 1;
    memory->m_InPlayback = true;
    memory->m_Values->m_QuaternionValues[0] = math::float4(0.5f, 0.5f, 0.5f, 0.5f);
    dynamic_array<uint8_t> reference;
    {
        BlobBuilder builder(reference);
        builder.Transfer(*memory, "Base");
    }

    for (BlobReader reader : kBlobReaders) {
        SCOPED_TRACE(static_cast<int>(reader));
        const dynamic_array<uint8_t> bytes =
            WriteBlobRecord(*memory, &fixture.allocator, reader == BlobReader::kSwapped);
        ControllerMemory* read = NewBlobElements<ControllerMemory>(fixture.allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &fixture.allocator);
        dynamic_array<uint8_t> rebuilt;
        BlobBuilder builder(rebuilt);
        builder.Transfer(*read, "Base");
        ASSERT_EQ(reference.size(), rebuilt.size());
        EXPECT_EQ(0, std::memcmp(reference.data(), rebuilt.data(), reference.size()));
    }
    DestroyControllerMemory(memory, fixture.allocator);
}

TEST(ControllerMemory, LayerStatesHoldOneZeroRequestPerLayer)
{
    ControllerFixture fixture({1}, {1.0f, 0.5f, 0.0f}, {});
    const size_t before = fixture.allocator.LiveBlocks();
    ControllerInput* layerStates = CreateControllerLayerStates(*fixture.constant, fixture.allocator);
    ASSERT_NE(nullptr, layerStates);
    EXPECT_EQ(1.0f, layerStates->m_Speed);
    EXPECT_EQ(0u, layerStates->m_Words[0] | layerStates->m_Words[1]);
    ASSERT_EQ(3u, layerStates->m_LayerCount);
    for (uint32_t layer = 0; layer < 3; ++layer) {
        const GotoStateRequest& request = layerStates->m_GotoStateRequests[layer];
        EXPECT_EQ(0u, request.stateID);
        EXPECT_EQ(0.0f, request.normalizedTime + request.transitionDuration + request.transitionTime +
                            request.fixedTimeOffset);
        EXPECT_FALSE(request.fixedDuration);
    }
    layerStates->m_GotoStateRequests[2].fixedDuration = true;
    DestroyControllerLayerStates(layerStates, fixture.allocator);
    DestroyControllerLayerStates(nullptr, fixture.allocator);
    EXPECT_EQ(before, fixture.allocator.LiveBlocks());
    CountingBlobAllocator refusing(0);
    EXPECT_EQ(nullptr, CreateControllerLayerStates(*fixture.constant, refusing));
}

// Stored bool parts are read as one block of bytes; a stored byte other than 0 or 1 must still read as a bool
// (true), never as a bool holding another value.
TEST(ValueArrayTransfer, AnyNonZeroStoredBoolByteReadsAsTrue)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = MakeValueConstant(allocator, {kBoolValue, kBoolValue, kTriggerValue});
    ValueArray* values = CreateValueArray(*constant, allocator);
    ASSERT_NE(nullptr, values);
    values->m_BoolValues[0] = true;
    for (BlobReader reader : {BlobReader::kNative, BlobReader::kSwapped}) {
        SCOPED_TRACE(static_cast<int>(reader));
        dynamic_array<uint8_t> bytes = WriteBlobRecord(*values, &allocator, reader == BlobReader::kSwapped);
        // The bool part is written first: its count, then one byte per value.
        ASSERT_GE(bytes.size(), 7u);
        ASSERT_EQ(1, bytes[4]);
        bytes[4] = 0x80;
        bytes[6] = 0x02;
        ValueArray* read = NewBlobElements<ValueArray>(allocator, 1);
        ReadBlobRecord(bytes, reader, *read, &allocator);
        ASSERT_EQ(3u, read->m_BoolCount);
        uint8_t raw[3] = {};
        std::memcpy(raw, read->m_BoolValues.Get(), 3);
        EXPECT_EQ(1, raw[0]);
        EXPECT_EQ(0, raw[1]);
        EXPECT_EQ(1, raw[2]);
        DestroyValueArray(read, allocator);
    }
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}
