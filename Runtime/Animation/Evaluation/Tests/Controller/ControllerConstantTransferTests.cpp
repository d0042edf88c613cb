#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Controller/SingleClipController.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace controller_constant_transfer_tests {

using namespace animation;

namespace controllertransfer {

constexpr uint32_t kTransferClipCount = 5;

// Two layers over two state machines, with every kind of record and no field left at its default. Machine 0 has
// two motion sets and two states: "idle" (a leaf in set 0, nothing in set 1) goes to "mix"; "mix" plays a direct
// node over a 1D and a 2D node in set 0 and the leaf in set 1, and goes to the entry selector. Any state leads to
// "idle". Machine 1 has one state without motion. The parameters hold three bools, so the defaults' bool part is
// padded in the stream.
struct StoredController
{
    StoredController()
    {
        using namespace blendtreefixtures;
        parameters = controllerfixtures::NewParameterLayout({{10, kFloatValue},
                                                             {11, kFloatValue},
                                                             {12, kIntValue},
                                                             {13, kBoolValue},
                                                             {14, kTriggerValue},
                                                             {15, kBoolValue},
                                                             {16, kPositionValue}},
                                                            allocator);
        ValueArray& defaults = *parameters.defaults;
        defaults.m_FloatValues[0] = 0.25f;
        defaults.m_FloatValues[1] = 0.5f;
        defaults.m_IntValues[0] = 7;
        defaults.m_BoolValues[0] = true;
        defaults.m_BoolValues[2] = true;
        defaults.m_PositionValues[0] = math::float4(1.0f, 2.0f, 3.0f, 0.0f);

        NodeDescription direct;
        direct.type = BlendDirect;
        direct.children = {1, 2};
        direct.directIDs = {10, 11};
        direct.normalized = true;
        NodeDescription freeform = Node2D(Blend2DFreeformDirectional, 10, 11, {5, 6, 7},
                                          {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f)});
        PrecomputeDirectional(freeform);
        NodeDescription mirrored = Leaf(4, 0.75f);
        mirrored.mirror = true;
        mirrored.cycleOffset = 0.3f;
        mix = BuildBlendTree(
            {direct, Node1D(10, {3, 4}, {0.0f, 1.0f}), freeform, Leaf(0, 2.0f), Leaf(1), Leaf(2), Leaf(3), mirrored},
            allocator);
        leaf = BuildBlendTree({Leaf(1, 1.5f)}, allocator);

        const ConditionConstant above{3, 10, 0.5f, 0.125f};
        const ConditionConstant trigger{1, 14, 0.0f, 0.0f};
        const ConditionConstant equals{6, 12, 7.0f, 0.0f};
        toMix = controllerfixtures::NewTransition(1, {above, equals}, allocator);
        toMix->m_FullPathID = 101;
        toMix->m_ID = 102;
        toMix->m_UserID = 103;
        toMix->m_TransitionDuration = 0.25f;
        toMix->m_TransitionOffset = 0.125f;
        toMix->m_ExitTime = 0.75f;
        toMix->m_HasExitTime = true;
        toMix->m_HasFixedDuration = true;
        toMix->m_InterruptionSource = 3;
        toMix->m_OrderedInterruption = false;
        toMix->m_CanTransitionToSelf = true;
        toSelector = controllerfixtures::NewTransition(kSelectorStateBase, {trigger}, allocator);
        anyState = controllerfixtures::NewTransition(0, {}, allocator);

        entry = controllerfixtures::NewSelectorState(
            {controllerfixtures::NewSelectorTransition(0, {trigger}, allocator),
             controllerfixtures::NewSelectorTransition(kNoDestination, {}, allocator)},
            true, allocator);
        entry->m_FullPathID = 555;
        exit = controllerfixtures::NewSelectorState({}, false, allocator);

        StateDescription idleDescription;
        idleDescription.m_NameID = 21;
        idleDescription.m_PathID = 22;
        idleDescription.m_FullPathID = 23;
        idleDescription.m_TagID = 24;
        idleDescription.m_Speed = 1.5f;
        idleDescription.m_SpeedParamID = 10;
        idle = controllerfixtures::NewState({toMix}, {leaf, nullptr}, allocator, idleDescription);
        StateDescription mixDescription;
        mixDescription.m_NameID = 31;
        mixDescription.m_MirrorParamID = 13;
        mixDescription.m_CycleOffsetParamID = 11;
        mixDescription.m_CycleOffset = 0.25f;
        mixDescription.m_IKOnFeet = false;
        mixDescription.m_WriteDefaultValues = false;
        mixDescription.m_Loop = true;
        mixDescription.m_Mirror = true;
        mixState = controllerfixtures::NewState({toSelector}, {mix, leaf}, allocator, mixDescription);
        still = controllerfixtures::NewState({}, {nullptr}, allocator);

        StateConstant* states[] = {idle, mixState};
        SelectorStateConstant* selectors[] = {entry, exit};
        base = NewStateMachineConstant(states, 2, 1, &anyState, 1, selectors, 2, 2, allocator);
        second = NewStateMachineConstant(&still, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);

        LayerConstant* first = CreateLayerConstant(0, 1, allocator);
        first->m_BodyMask = human::HumanPoseMask{1, 2, 3};
        SkeletonMask* mask = NewBlobElements<SkeletonMask>(allocator, 1);
        blendtreefixtures::FillArray(mask->m_Data, mask->m_Count,
                                     std::vector<SkeletonMaskElement>{{111, 0.5f}, {222, 1.0f}}, allocator);
        first->m_SkeletonMask.Set(mask);
        first->m_Binding = 777;
        first->m_LayerBlendingMode = 1;
        first->m_DefaultWeight = 0.5f;
        first->m_IKPass = false;
        first->m_SyncedLayerAffectsTiming = true;
        LayerConstant* layers[] = {first, CreateLayerConstant(1, 0, allocator)};
        StateMachineConstant* machines[] = {base, second};
        constant =
            CreateControllerConstant(2, layers, 2, machines, parameters.constant, parameters.defaults, allocator);
    }

    LayerConstant& Layer(uint32_t index) { return *constant->m_LayerArray[index]; }

    CountingBlobAllocator allocator;
    controllerfixtures::ParameterLayout parameters;
    BlendTreeConstant* mix = nullptr;
    BlendTreeConstant* leaf = nullptr;
    TransitionConstant* toMix = nullptr;
    TransitionConstant* toSelector = nullptr;
    TransitionConstant* anyState = nullptr;
    SelectorStateConstant* entry = nullptr;
    SelectorStateConstant* exit = nullptr;
    StateConstant* idle = nullptr;
    StateConstant* mixState = nullptr;
    StateConstant* still = nullptr;
    StateMachineConstant* base = nullptr;
    StateMachineConstant* second = nullptr;
    ControllerConstant* constant = nullptr;
};

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

const char* ReaderName(BlobReader kind)
{
    return kind == BlobReader::kNative ? "native" : kind == BlobReader::kSwapped ? "swapped" : "type tree";
}

// Written in the reader's byte order and read back into a fresh root from the same allocator.
ControllerConstant* ReadBack(StoredController& stored, BlobReader kind)
{
    const dynamic_array<uint8_t> bytes =
        WriteBlobRecord(*stored.constant, &stored.allocator, kind == BlobReader::kSwapped);
    ControllerConstant* read = NewBlobElements<ControllerConstant>(stored.allocator, 1);
    ReadBlobRecord(bytes, kind, *read, &stored.allocator);
    return read;
}

} // namespace controllertransfer

using namespace controllertransfer;

TEST(ControllerConstantTransfer, EveryModeGivesBackTheSameRecords)
{
    StoredController stored;
    ASSERT_NE(nullptr, stored.constant);
    const char* refused = nullptr;
    ASSERT_TRUE(ValidateControllerConstant(*stored.constant, kTransferClipCount, &refused)) << refused;
    // A first write gives the null targets (the second layer's mask, the nodes' unused data) their default records,
    // which is how every reader leaves them.
    WriteBlobRecord(*stored.constant, &stored.allocator, false);
    const dynamic_array<uint8_t> original = BlobImage(*stored.constant);
    const dynamic_array<uint8_t> originalStream = WriteBlobRecord(*stored.constant, &stored.allocator, false);

    for (BlobReader kind : kBlobReaders) {
        ControllerConstant* read = ReadBack(stored, kind);
        EXPECT_TRUE(SameBlobBytes(original, BlobImage(*read))) << ReaderName(kind);
        EXPECT_TRUE(SameBlobBytes(originalStream, WriteBlobRecord(*read, &stored.allocator, false))) << ReaderName(kind);
        EXPECT_TRUE(ValidateControllerConstant(*read, kTransferClipCount)) << ReaderName(kind);
        ASSERT_EQ(2u, read->m_LayerCount) << ReaderName(kind);
        EXPECT_EQ(1, read->m_LayerArray[0]->m_LayerBlendingMode) << ReaderName(kind);
        const BlendTreeNodeConstant& oneD =
            *read->m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[1];
        ASSERT_EQ(2u, oneD.m_Blend1dData->m_ChildThresholdCount) << ReaderName(kind);
        EXPECT_EQ(1.0f, oneD.m_Blend1dData->m_ChildThresholdArray[1]) << ReaderName(kind);
    }

    size_t size = 0;
    ControllerConstant* copy = CopyBlob(*stored.constant, stored.allocator, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(original.size(), size);
    EXPECT_TRUE(SameBlobBytes(original, BlobImage(*copy)));
    EXPECT_TRUE(ValidateControllerConstant(*copy, kTransferClipCount));
}

TEST(ControllerConstantTransfer, FreshRecordsHaveTheirStoredDefaults)
{
    const TransitionConstant transition;
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_FALSE(transition.m_HasExitTime || transition.m_HasFixedDuration || transition.m_CanTransitionToSelf);
    EXPECT_EQ(0u, transition.m_DestinationState);
    EXPECT_EQ(1u, ConditionConstant().m_ConditionMode);
    const LayerConstant layer;
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_EQ(0, layer.m_LayerBlendingMode);
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    const BlendTreeNodeConstant node;
    EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventID);
    EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventYID);
    EXPECT_EQ(0xFFFFFFFFu, node.m_ClipID);
    EXPECT_EQ(0u, node.m_BlendType);
    const StateConstant state;
    EXPECT_EQ(1.0f, state.m_Speed);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Loop || state.m_Mirror);
    EXPECT_FALSE(SelectorStateConstant().m_IsEntry);
}

namespace controllertransfer {

// A state and its one transition stored with a single field each: the reader makes both records with their
// defaults before it reads them.
struct SparseTransition
{
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(destination, "m_DestinationState");
    }
    uint32_t destination = 0;
};

struct SparseState
{
    static const char* GetTypeString() { return "StateConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(StateConstant::kLayoutVersion);
        TransferBlobArray(transfer, transitions, transitionCount, "m_TransitionConstantArray");
        transfer.Transfer(nameID, "m_NameID");
    }
    uint32_t transitionCount = 0;
    OffsetPtr<OffsetPtr<SparseTransition>> transitions;
    uint32_t nameID = 0;
};

// A layer from data older than the blending mode.
struct LayerWithoutBlendingMode
{
    static const char* GetTypeString() { return "LayerConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(layer.m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(layer.m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(layer.m_Binding, "m_Binding");
        transfer.Transfer(layer.m_DefaultWeight, "m_DefaultWeight");
    }
    LayerConstant& layer;
};

template <typename Stored, typename T> void ReadThroughItsOwnTree(Stored& stored, T& record, BlobAllocator& allocator)
{
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(stored, &allocator, false);
    ReadBlobRecordWithTree(bytes, BlobRecordTree(stored), record, &allocator);
}

} // namespace controllertransfer

TEST(ControllerConstantTransfer, FieldsMissingFromStoredDataKeepTheirDefaults)
{
    CountingBlobAllocator allocator;
    SparseState* sparse = NewBlobElements<SparseState>(allocator, 1);
    sparse->nameID = 41;
    SparseTransition* transition = NewBlobElements<SparseTransition>(allocator, 1);
    transition->destination = 6;
    NewOffsetArray(sparse->transitions, sparse->transitionCount, 1, &transition, allocator);
    StateConstant* state = NewBlobElements<StateConstant>(allocator, 1);
    ReadThroughItsOwnTree(*sparse, *state, allocator);

    EXPECT_EQ(41u, state->m_NameID);
    EXPECT_EQ(1.0f, state->m_Speed);
    EXPECT_TRUE(state->m_IKOnFeet && state->m_WriteDefaultValues);
    ASSERT_EQ(1u, state->m_TransitionConstantCount);
    ASSERT_FALSE(state->m_TransitionConstantArray[0].IsNull());
    const TransitionConstant& read = *state->m_TransitionConstantArray[0];
    EXPECT_EQ(6u, read.m_DestinationState);
    EXPECT_EQ(0.9f, read.m_ExitTime);
    EXPECT_TRUE(read.m_OrderedInterruption);
    EXPECT_EQ(0u, read.m_ConditionConstantCount);
}

TEST(ControllerConstantTransfer, LayerBlendingModeIsStoredUnderItsCastName)
{
    LayerConstant layout;
    TypeTree tree = BlobRecordTree(layout);
    bool found = false;
    for (TypeTreeIterator child = TypeTreeIterator(&tree, 0).FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.Name(), "(int&)m_LayerBlendingMode") == 0)
            found = std::strcmp(child.Type(), "int") == 0;
    EXPECT_TRUE(found);

    CountingBlobAllocator allocator;
    LayerConstant* old = NewBlobElements<LayerConstant>(allocator, 1);
    old->m_StateMachineIndex = 2;
    old->m_DefaultWeight = 0.5f;
    LayerWithoutBlendingMode stored{*old};
    LayerConstant* read = NewBlobElements<LayerConstant>(allocator, 1);
    ReadThroughItsOwnTree(stored, *read, allocator);
    EXPECT_EQ(2u, read->m_StateMachineIndex);
    EXPECT_EQ(0.5f, read->m_DefaultWeight);
    EXPECT_EQ(0, read->m_LayerBlendingMode);
}

namespace controllertransfer {

struct StreamSizeCase
{
    const char* record;
    size_t (*written)();
    size_t expected;
};

// A fresh record written without an allocator: null targets stand in as default records, arrays are empty.
template <typename T> size_t FreshStreamSize()
{
    T record;
    return WriteBlobRecord(record, nullptr, false).size();
}

const StreamSizeCase kStreamSizes[] = {
    {"ConditionConstant", &FreshStreamSize<ConditionConstant>, 16},
    // count, four words, three floats, two flags and their padding, the interruption source, two flags, padding
    {"TransitionConstant", &FreshStreamSize<TransitionConstant>, 44},
    {"SelectorTransitionConstant", &FreshStreamSize<SelectorTransitionConstant>, 8},
    {"SelectorStateConstant", &FreshStreamSize<SelectorStateConstant>, 12},
    {"StateConstant", &FreshStreamSize<StateConstant>, 52},
    {"StateMachineConstant", &FreshStreamSize<StateMachineConstant>, 20},
    // the empty skeleton mask is written in place of the null one
    {"LayerConstant", &FreshStreamSize<LayerConstant>, 40},
    {"BlendTreeConstant", &FreshStreamSize<BlendTreeConstant>, 4},
    // the three data records written empty: 4, 5 x 4 and 4 + flag + padding
    {"BlendTreeNodeConstant", &FreshStreamSize<BlendTreeNodeConstant>, 64},
    {"BlendDirectDataConstant", &FreshStreamSize<BlendDirectDataConstant>, 8},
    {"ValueArray", &FreshStreamSize<ValueArray>, 24},
    {"ControllerConstant", &FreshStreamSize<ControllerConstant>, 36},
};

} // namespace controllertransfer

TEST(ControllerConstantTransfer, StreamLayoutIsByteExact)
{
    for (const StreamSizeCase& c : kStreamSizes)
        EXPECT_EQ(c.expected, c.written()) << c.record;

    CountingBlobAllocator allocator;
    TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
    transition->m_HasExitTime = true;
    transition->m_HasFixedDuration = true;
    transition->m_InterruptionSource = 4;
    transition->m_CanTransitionToSelf = true;
    const dynamic_array<uint8_t> transitionBytes = WriteBlobRecord(*transition, &allocator, false);
    ASSERT_EQ(44u, transitionBytes.size());
    EXPECT_EQ(0x00000101u, WordAt(transitionBytes, 32)); // two flags, then two bytes of padding
    EXPECT_EQ(4u, WordAt(transitionBytes, 36));
    EXPECT_EQ(0x00000101u, WordAt(transitionBytes, 40)); // ordered interruption, to self, padding

    ValueArray* values = NewBlobElements<ValueArray>(allocator, 1);
    blendtreefixtures::FillArray(values->m_BoolValues, values->m_BoolCount, std::vector<bool>{true, false, true},
                                 allocator);
    blendtreefixtures::FillArray(values->m_IntValues, values->m_IntCount, std::vector<int32_t>{-2}, allocator);
    const dynamic_array<uint8_t> valueBytes = WriteBlobRecord(*values, &allocator, false);
    ASSERT_EQ(32u, valueBytes.size());
    EXPECT_EQ(3u, WordAt(valueBytes, 0));
    EXPECT_EQ(0x00010001u, WordAt(valueBytes, 4)); // three bools and one byte of padding
    EXPECT_EQ(1u, WordAt(valueBytes, 8));
    EXPECT_EQ(uint32_t(-2), WordAt(valueBytes, 12));

    BlendDirectDataConstant* direct = NewBlobElements<BlendDirectDataConstant>(allocator, 1);
    blendtreefixtures::FillArray(direct->m_ChildBlendEventIDArray, direct->m_ChildBlendEventIDCount,
                                 std::vector<uint32_t>{9}, allocator);
    direct->m_NormalizedBlendValues = true;
    const dynamic_array<uint8_t> directBytes = WriteBlobRecord(*direct, &allocator, false);
    ASSERT_EQ(12u, directBytes.size());
    EXPECT_EQ(1u, WordAt(directBytes, 8)); // the flag, then the align

    // A node without data records: the 1D data is written as an empty record, and the node keeps its null.
    BlendTreeNodeConstant* node = NewBlobElements<BlendTreeNodeConstant>(allocator, 1);
    node->m_ClipID = 3;
    const dynamic_array<uint8_t> nodeBytes = WriteBlobRecord(*node, nullptr, false);
    ASSERT_EQ(64u, nodeBytes.size());
    EXPECT_EQ(0u, WordAt(nodeBytes, 16));
    EXPECT_EQ(3u, WordAt(nodeBytes, 48));
    EXPECT_TRUE(node->m_Blend1dData.IsNull());
}

namespace controllertransfer {

// A state as older data stored it: the current fields under an older version, and the leaf infos of version 2.
struct OldStoredState
{
    static const char* GetTypeString() { return "StateConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        state.Transfer(transfer);
        transfer.SetVersion(version);
        if (leafInfos)
            TransferBlobArray(transfer, leafInfos->m_Array, leafInfos->m_Count, "m_LeafInfoArray");
    }
    StateConstant& state;
    int version;
    LeafInfoArray* leafInfos = nullptr;
};

// A version-1 node: its 1D thresholds inline, no data records.
struct OldStoredNode
{
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(node.m_BlendType, "m_BlendType");
        transfer.Transfer(node.m_BlendEventID, "m_BlendEventID");
        TransferBlobArray(transfer, node.m_ChildIndices, node.m_ChildCount, "m_ChildIndices");
        TransferBlobArray(transfer, thresholds.m_ChildThresholdArray, thresholds.m_ChildThresholdCount,
                          "m_ChildThresholdArray");
        transfer.Transfer(node.m_ClipID, "m_ClipID");
        transfer.Transfer(node.m_Duration, "m_Duration");
    }
    BlendTreeNodeConstant& node;
    Blend1dDataConstant& thresholds;
};

void FillLeafInfo(LeafInfoConstant& info, std::vector<uint32_t> ids, uint32_t indexOffset, BlobAllocator& allocator)
{
    blendtreefixtures::FillArray(info.m_IDArray, info.m_IDCount, ids, allocator);
    info.m_IndexOffset = indexOffset;
}

} // namespace controllertransfer

TEST(ControllerConstantTransfer, Version1StateLosesItsCycleOffset)
{
    CountingBlobAllocator allocator;
    StateConstant* old = NewBlobElements<StateConstant>(allocator, 1);
    old->m_CycleOffset = 0.25f;
    old->m_NameID = 8;
    StateConstant* read = NewBlobElements<StateConstant>(allocator, 1);
    OldStoredState stored{*old, 1};
    ReadThroughItsOwnTree(stored, *read, allocator);
    EXPECT_EQ(0.0f, read->m_CycleOffset);
    EXPECT_EQ(8u, read->m_NameID);

    // The current layout keeps it, in every reader.
    for (BlobReader kind : kBlobReaders) {
        const dynamic_array<uint8_t> bytes = WriteBlobRecord(*old, &allocator, kind == BlobReader::kSwapped);
        StateConstant* current = NewBlobElements<StateConstant>(allocator, 1);
        ReadBlobRecord(bytes, kind, *current, &allocator);
        EXPECT_EQ(0.25f, current->m_CycleOffset) << ReaderName(kind);
    }
}

TEST(ControllerConstantTransfer, Version2StateMapsClipIdentifiersThroughItsLeafInfos)
{
    using namespace blendtreefixtures;
    CountingBlobAllocator allocator;
    constexpr uint32_t kA = 0xAAAA, kB = 0xBBBB, kUnknown = 0xCCCC;
    BlendTreeConstant* tree =
        BuildBlendTree({Node1D(10, {1, 2, 3}, {0.0f, 0.5f, 1.0f}), Leaf(kA), Leaf(kB), Leaf(kUnknown)}, allocator);
    StateConstant* old = controllerfixtures::NewState({}, {tree, nullptr}, allocator);
    old->m_CycleOffset = 0.5f;
    // kA sits in both leaf infos (the second wins), kB twice in the first (its later position wins); three leaf
    // infos against two motion sets.
    LeafInfoArray* leafInfos = NewBlobElements<LeafInfoArray>(allocator, 1);
    blendtreefixtures::NewArray(leafInfos->m_Array, leafInfos->m_Count, 3, allocator);
    FillLeafInfo(leafInfos->m_Array[0], {kB, kA, kB}, 0, allocator);
    FillLeafInfo(leafInfos->m_Array[1], {kA, 0x1234}, 10, allocator);
    FillLeafInfo(leafInfos->m_Array[2], {}, 99, allocator);

    StateConstant* read = NewBlobElements<StateConstant>(allocator, 1);
    OldStoredState stored{*old, 2, leafInfos};
    ReadThroughItsOwnTree(stored, *read, allocator);

    ASSERT_EQ(1u, read->m_BlendTreeConstantCount);
    const BlendTreeConstant& upgraded = *read->m_BlendTreeConstantArray[0];
    ASSERT_EQ(4u, upgraded.m_NodeCount);
    EXPECT_EQ(kBlendTreeNoID, upgraded.m_NodeArray[0]->m_ClipID);
    EXPECT_EQ(10u, upgraded.m_NodeArray[1]->m_ClipID);
    EXPECT_EQ(2u, upgraded.m_NodeArray[2]->m_ClipID);
    EXPECT_EQ(kUnknown, upgraded.m_NodeArray[3]->m_ClipID);
    // The index array keeps its own length, not the number of leaf infos.
    ASSERT_EQ(2u, read->m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, read->m_BlendTreeConstantIndexArray[0]);
    EXPECT_EQ(-1, read->m_BlendTreeConstantIndexArray[1]);
    EXPECT_EQ(0.5f, read->m_CycleOffset);
}

TEST(ControllerConstantTransfer, Version1NodeMovesItsThresholdsIntoItsData)
{
    CountingBlobAllocator allocator;
    BlendTreeNodeConstant* old = NewBlobElements<BlendTreeNodeConstant>(allocator, 1);
    old->m_BlendEventID = 10;
    old->m_ClipID = kBlendTreeNoID;
    blendtreefixtures::FillArray(old->m_ChildIndices, old->m_ChildCount, std::vector<uint32_t>{1, 2, 3}, allocator);
    Blend1dDataConstant* thresholds = NewBlobElements<Blend1dDataConstant>(allocator, 1);
    blendtreefixtures::FillArray(thresholds->m_ChildThresholdArray, thresholds->m_ChildThresholdCount,
                                 std::vector<float>{-1.0f, 0.0f, 2.0f}, allocator);
    OldStoredNode stored{*old, *thresholds};
    BlendTreeNodeConstant* read = NewBlobElements<BlendTreeNodeConstant>(allocator, 1);
    ReadThroughItsOwnTree(stored, *read, allocator);

    EXPECT_EQ(10u, read->m_BlendEventID);
    ASSERT_EQ(3u, read->m_ChildCount);
    ASSERT_FALSE(read->m_Blend1dData.IsNull());
    ASSERT_EQ(3u, read->m_Blend1dData->m_ChildThresholdCount);
    EXPECT_EQ(-1.0f, read->m_Blend1dData->m_ChildThresholdArray[0]);
    EXPECT_EQ(2.0f, read->m_Blend1dData->m_ChildThresholdArray[2]);
    EXPECT_TRUE(read->m_Blend2dData.IsNull() && read->m_BlendDirectData.IsNull());
}

namespace controllertransfer {

// A source controller with two floats and an int; its defaults hold three floats and no ints.
struct SingleClipSource
{
    SingleClipSource()
    {
        parameters =
            controllerfixtures::NewParameterLayout({{10, kFloatValue}, {11, kIntValue}, {12, kFloatValue}}, allocator);
        defaults = NewBlobElements<ValueArray>(allocator, 1);
        blendtreefixtures::FillArray(defaults->m_FloatValues, defaults->m_FloatCount,
                                     std::vector<float>{0.5f, 0.75f, 9.0f}, allocator);
        constant = CreateControllerConstant(0, nullptr, 0, nullptr, parameters.constant, defaults, allocator);
    }

    CountingBlobAllocator allocator;
    controllerfixtures::ParameterLayout parameters;
    ValueArray* defaults = nullptr;
    ControllerConstant* constant = nullptr;
};

} // namespace controllertransfer

TEST(SingleClipController, PlaysTheClipInOneLoopingStateNamedAfterIt)
{
    SingleClipSource source;
    ASSERT_NE(nullptr, source.constant);
    CountingBlobAllocator allocator;
    ControllerConstant* built = BuildSingleClipController("Run", source.constant, allocator);
    ASSERT_NE(nullptr, built);
    const char* refused = nullptr;
    EXPECT_TRUE(ValidateControllerConstant(*built, 1, &refused)) << refused;

    const uint32_t run = ComputeStringCRC32("Run");
    ASSERT_EQ(1u, built->m_LayerCount);
    const LayerConstant& layer = *built->m_LayerArray[0];
    EXPECT_EQ(0u, layer.m_StateMachineIndex);
    EXPECT_EQ(0u, layer.m_StateMachineMotionSetIndex);
    EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask.word0);
    EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask.word1);
    EXPECT_EQ(3u, layer.m_BodyMask.word2);
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    EXPECT_EQ(1.0f, layer.m_DefaultWeight);
    EXPECT_EQ(0u, layer.m_Binding);
    EXPECT_EQ(0, layer.m_LayerBlendingMode);
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);

    ASSERT_EQ(1u, built->m_StateMachineCount);
    const StateMachineConstant& machine = *built->m_StateMachineArray[0];
    EXPECT_EQ(1u, machine.m_MotionSetCount);
    EXPECT_EQ(0u, machine.m_DefaultState);
    EXPECT_EQ(0u, machine.m_AnyStateTransitionConstantCount + machine.m_SelectorStateConstantCount);
    ASSERT_EQ(1u, machine.m_StateConstantCount);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    EXPECT_EQ(run, state.m_NameID);
    EXPECT_EQ(run, state.m_PathID);
    EXPECT_EQ(run, state.m_FullPathID);
    EXPECT_EQ(0u, state.m_TagID + state.m_SpeedParamID + state.m_MirrorParamID + state.m_CycleOffsetParamID);
    EXPECT_TRUE(state.m_Loop && state.m_IKOnFeet && state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Mirror);
    EXPECT_EQ(1.0f, state.m_Speed);
    EXPECT_EQ(0.0f, state.m_CycleOffset);
    EXPECT_EQ(0u, state.m_TransitionConstantCount);
    ASSERT_EQ(1u, state.m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, state.m_BlendTreeConstantIndexArray[0]);
    ASSERT_EQ(1u, state.m_BlendTreeConstantCount);
    const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
    ASSERT_EQ(1u, tree.m_NodeCount);
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[0];
    EXPECT_EQ(0u, node.m_ClipID);
    EXPECT_EQ(1.0f, node.m_Duration);
    EXPECT_EQ(kBlendTreeNoID, node.m_BlendEventID);
    EXPECT_EQ(kBlendTreeNoID, node.m_BlendEventYID);
    EXPECT_EQ(0u, node.m_ChildCount);

    // The source's layout, and its defaults as far as both arrays reach: two of three floats, the new int stays 0.
    ASSERT_FALSE(built->m_Values.IsNull());
    ASSERT_NE(source.constant->m_Values.Get(), built->m_Values.Get());
    ASSERT_EQ(3u, built->m_Values->m_Count);
    for (uint32_t index = 0; index < 3; ++index)
        EXPECT_EQ(source.parameters.constant->m_ValueArray[index].m_ID, built->m_Values->m_ValueArray[index].m_ID);
    const ValueArray& defaults = *built->m_DefaultValues;
    ASSERT_EQ(2u, defaults.m_FloatCount);
    EXPECT_EQ(0.5f, defaults.m_FloatValues[0]);
    EXPECT_EQ(0.75f, defaults.m_FloatValues[1]);
    ASSERT_EQ(1u, defaults.m_IntCount);
    EXPECT_EQ(0, defaults.m_IntValues[0]);

    DestroySingleClipController(built, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(SingleClipController, RefusesWithoutSourceAndKeepsNothingWhenBlocksRunOut)
{
    SingleClipSource source;
    CountingBlobAllocator allocator;
    EXPECT_EQ(nullptr, BuildSingleClipController("Run", nullptr, allocator));
    EXPECT_EQ(0u, allocator.requests);

    ControllerConstant* whole = BuildSingleClipController("Run", source.constant, allocator);
    ASSERT_NE(nullptr, whole);
    const size_t blocks = allocator.LiveBlocks();
    DestroySingleClipController(whole, allocator);
    for (size_t allowance = 0; allowance < blocks; ++allowance) {
        CountingBlobAllocator tight(allowance);
        EXPECT_EQ(nullptr, BuildSingleClipController("Run", source.constant, tight)) << allowance;
        EXPECT_EQ(0u, tight.LiveBlocks()) << allowance;
    }
}

namespace controllertransfer {

struct StoredBreak
{
    const char* name;
    void (*change)(StoredController&);
    const char* refusedField;
};

// Indices a file may carry that the evaluation would follow, each broken before the controller is written.
const StoredBreak kStoredBreaks[] = {
    {"transition to state 5 of 2", [](StoredController& c) { c.toMix->m_DestinationState = 5; }, "m_DestinationState"},
    {"any-state transition past the selectors",
     [](StoredController& c) { c.anyState->m_DestinationState = kSelectorStateBase + 2; }, "m_DestinationState"},
    {"selector transition past the states",
     [](StoredController& c) { c.entry->m_TransitionConstantArray[0]->m_Destination = 2; }, "m_Destination"},
    {"default state past the states", [](StoredController& c) { c.base->m_DefaultState = 2; }, "m_DefaultState"},
    {"layer names no machine", [](StoredController& c) { c.Layer(1).m_StateMachineIndex = 2; }, "m_StateMachineIndex"},
    {"layer names no motion set", [](StoredController& c) { c.Layer(0).m_StateMachineMotionSetIndex = 2; },
     "m_StateMachineMotionSetIndex"},
    {"more motion sets than layers", [](StoredController& c) { c.base->m_MotionSetCount = 3; }, "m_MotionSetCount"},
    {"blend-tree index past the trees", [](StoredController& c) { c.idle->m_BlendTreeConstantIndexArray[1] = 1; },
     "m_BlendTreeConstantIndexArray"},
    {"blend-tree child past the nodes", [](StoredController& c) { c.mix->m_NodeArray[0]->m_ChildIndices[1] = 8; },
     "m_ChildIndices"},
    {"leaf clip past the clip list", [](StoredController& c) { c.mix->m_NodeArray[7]->m_ClipID = 5; }, "m_ClipID"},
    {"neighbour past the children",
     [](StoredController& c) {
         c.mix->m_NodeArray[2]->m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0] = 3;
     },
     "m_NeighborArray"},
    {"thresholds short of the children",
     [](StoredController& c) { c.mix->m_NodeArray[1]->m_Blend1dData->m_ChildThresholdCount = 1; },
     "m_ChildThresholdArray"},
    {"unknown blend type", [](StoredController& c) { c.mix->m_NodeArray[3]->m_BlendType = 5; }, "m_BlendType"},
    {"parameter index past its part", [](StoredController& c) { c.parameters.constant->m_ValueArray[6].m_Index = 1; },
     "m_Index"},
    {"defaults short of the layout", [](StoredController& c) { c.parameters.defaults->m_BoolCount = 2; },
     "m_DefaultValues"},
};

} // namespace controllertransfer

TEST(ControllerConstantTransfer, LoadedControllersWithIndicesOutOfRangeAreRefused)
{
    for (const StoredBreak& broken : kStoredBreaks) {
        for (BlobReader kind : kBlobReaders) {
            StoredController stored;
            broken.change(stored);
            ControllerConstant* read = ReadBack(stored, kind);
            const char* field = nullptr;
            EXPECT_FALSE(ValidateControllerConstant(*read, kTransferClipCount, &field))
                << broken.name << ", " << ReaderName(kind);
            EXPECT_STREQ(broken.refusedField, field) << broken.name << ", " << ReaderName(kind);
        }
    }
}

TEST(ControllerConstantTransfer, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    StoredController stored;
    WriteFuzzSeed(folder, "controller", WriteBlobRecord(*stored.constant, &stored.allocator, false));
    WriteFuzzSeed(folder, "controller-big", WriteBlobRecord(*stored.constant, &stored.allocator, true));
    LeafInfoArray* leafInfos = NewBlobElements<LeafInfoArray>(stored.allocator, 1);
    blendtreefixtures::NewArray(leafInfos->m_Array, leafInfos->m_Count, 1, stored.allocator);
    FillLeafInfo(leafInfos->m_Array[0], {4, 3, 2, 1, 0}, 1, stored.allocator);
    OldStoredState oldState{*stored.mixState, 2, leafInfos};
    WriteFuzzSeed(folder, "state-version-2", WriteBlobRecord(oldState, &stored.allocator, false));
}

} // namespace controller_constant_transfer_tests
