#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <cstddef>
#include <cstdint>

// The compiled form of an animator controller: a tree of blob records that never changes while it plays. Fields
// stand in their stored order. An array of records is a count and an offset to that many offsets, one per record,
// each record a block of its own. Defaults are those a freshly allocated record has before stored data fills it.
// The stored form keeps no counts: they follow from the stored arrays' lengths.
namespace animation {

// A transition or selector destination at or above this designates selector state (destination - base).
constexpr uint32_t kSelectorStateBase = 30000;
// A destination that designates nothing.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

struct ConditionConstant
{
    static const char* GetTypeString() { return "ConditionConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }

    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0; // the parameter's m_ID
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
};

struct TransitionConstant
{
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_ConditionConstantCount, "m_ConditionConstantCount");
        TransferBlobArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        transfer.Align();
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }

    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0; // a state index, kSelectorStateBase + selector, or kNoDestination
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0; // 0 none, 1 source, 2 destination, 3 source then destination, 4 the reverse
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferBlobCount(transfer, m_ConditionConstantCount, "m_ConditionConstantCount");
        TransferBlobArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray");
    }

    uint32_t m_Destination = 0; // numbered as TransitionConstant::m_DestinationState
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

// The entry or exit node of a (sub-)state machine.
struct SelectorStateConstant
{
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_TransitionConstantCount, "m_TransitionConstantCount");
        TransferBlobArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }

    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr int kLayoutVersion = 3;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Per motion set: the index into m_BlendTreeConstantArray, or -1 when the state has no motion in that set.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0; // stored as "m_ID" by older data
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
};

struct StateMachineConstant
{
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_StateConstantCount, "m_StateConstantCount");
        TransferBlobArray(transfer, m_StateConstantArray, m_StateConstantCount, "m_StateConstantArray");
        TransferBlobCount(transfer, m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantCount");
        TransferBlobArray(transfer, m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount,
                          "m_AnyStateTransitionConstantArray");
        TransferBlobCount(transfer, m_SelectorStateConstantCount, "m_SelectorStateConstantCount");
        TransferBlobArray(transfer, m_SelectorStateConstantArray, m_SelectorStateConstantCount,
                          "m_SelectorStateConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }

    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
};

struct SkeletonMaskElement
{
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }

    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

// A layer's per-transform mask; its elements stand in place.
struct SkeletonMask
{
    static const char* GetTypeString() { return "SkeletonMask"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_Count, "m_Count");
        TransferBlobArray(transfer, m_Data, m_Count, "m_Data");
    }

    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

struct LayerConstant
{
    static const char* GetTypeString() { return "LayerConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        // Stored under the cast it was written with; data without it blends by override.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }

    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    human::HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;          // hash of the layer's name
    int32_t m_LayerBlendingMode = 0; // 0 override, 1 additive
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

struct ControllerConstant
{
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_LayerCount, "m_LayerCount");
        TransferBlobArray(transfer, m_LayerArray, m_LayerCount, "m_LayerArray");
        TransferBlobCount(transfer, m_StateMachineCount, "m_StateMachineCount");
        TransferBlobArray(transfer, m_StateMachineArray, m_StateMachineCount, "m_StateMachineArray");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }

    uint32_t m_LayerCount = 0;                        // stored as "m_HumanLayerCount" by older data
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray; // stored as "m_HumanLayerArray" by older data
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
};

static_assert(sizeof(ConditionConstant) == 16 && alignof(ConditionConstant) == 4,
              "stored blobs keep the ConditionConstant layout");
static_assert(sizeof(TransitionConstant) == 48 && alignof(TransitionConstant) == 4 &&
                  offsetof(TransitionConstant, m_DestinationState) == 8 &&
                  offsetof(TransitionConstant, m_ExitTime) == 32 &&
                  offsetof(TransitionConstant, m_HasFixedDuration) == 37 &&
                  offsetof(TransitionConstant, m_InterruptionSource) == 40 &&
                  offsetof(TransitionConstant, m_CanTransitionToSelf) == 45,
              "stored blobs keep the TransitionConstant layout");
static_assert(sizeof(SelectorTransitionConstant) == 12 && alignof(SelectorTransitionConstant) == 4,
              "stored blobs keep the SelectorTransitionConstant layout");
static_assert(sizeof(SelectorStateConstant) == 16 && offsetof(SelectorStateConstant, m_IsEntry) == 12,
              "stored blobs keep the SelectorStateConstant layout");
static_assert(sizeof(StateConstant) == 64 && alignof(StateConstant) == 4 &&
                  offsetof(StateConstant, m_BlendTreeConstantArray) == 20 && offsetof(StateConstant, m_NameID) == 24 &&
                  offsetof(StateConstant, m_Speed) == 52 && offsetof(StateConstant, m_IKOnFeet) == 60 &&
                  offsetof(StateConstant, m_Mirror) == 63,
              "stored blobs keep the StateConstant layout");
static_assert(sizeof(StateMachineConstant) == 32 && offsetof(StateMachineConstant, m_DefaultState) == 24,
              "stored blobs keep the StateMachineConstant layout");
static_assert(sizeof(SkeletonMaskElement) == 8 && sizeof(SkeletonMask) == 8 && alignof(SkeletonMask) == 4,
              "stored blobs keep the SkeletonMask layout");
static_assert(sizeof(LayerConstant) == 40 && alignof(LayerConstant) == 4 && offsetof(LayerConstant, m_BodyMask) == 8 &&
                  offsetof(LayerConstant, m_SkeletonMask) == 20 && offsetof(LayerConstant, m_DefaultWeight) == 32 &&
                  offsetof(LayerConstant, m_IKPass) == 36 && offsetof(LayerConstant, m_SyncedLayerAffectsTiming) == 37,
              "stored blobs keep the LayerConstant layout");
static_assert(sizeof(ControllerConstant) == 24 && alignof(ControllerConstant) == 4 &&
                  offsetof(ControllerConstant, m_StateMachineArray) == 12 &&
                  offsetof(ControllerConstant, m_DefaultValues) == 20,
              "stored blobs keep the ControllerConstant layout");

// The clip identifiers of old stored data, with the clip-list index of the first.
struct LeafInfoConstant
{
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobCount(transfer, m_IDCount, "m_IDCount");
        TransferBlobArray(transfer, m_IDArray, m_IDCount, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }

    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
};

// Where a reader keeps the leaf infos of an old state while it upgrades it.
struct LeafInfoArray
{
    uint32_t m_Count = 0;
    OffsetPtr<LeafInfoConstant> m_Array;
};

// Older stored layouts of a state, applied by the type-tree reader after every field is read. Version 1 kept no
// cycle offset. Version 2 named each node's clip by an identifier, which becomes its position in a leaf info plus
// that leaf info's index offset (the last match wins; a node without one keeps its value).
void UpgradeStateConstantFromVersion1(StateConstant& state);
void UpgradeStateConstantFromVersion2(StateConstant& state, const LeafInfoArray& leafInfos);
// Gives back a leaf info array's blocks (not the holder).
void FreeLeafInfoArray(LeafInfoArray& leafInfos, BlobAllocator& allocator);

template <typename TransferFunction> void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    TransferBlobCount(transfer, m_TransitionConstantCount, "m_TransitionConstantCount");
    TransferBlobArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray");
    TransferBlobCount(transfer, m_BlendTreeConstantIndexCount, "m_BlendTreeConstantIndexCount");
    TransferBlobArray(transfer, m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount,
                      "m_BlendTreeConstantIndexArray");
    TransferBlobCount(transfer, m_BlendTreeConstantCount, "m_BlendTreeConstantCount");
    TransferBlobArray(transfer, m_BlendTreeConstantArray, m_BlendTreeConstantCount, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        if (transfer.IsStoredVersionAtMost(1))
            UpgradeStateConstantFromVersion1(*this);
        BlobAllocator* allocator = BlobAllocatorOf(transfer);
        if (transfer.IsStoredVersionAtMost(2) && allocator) {
            // The holder lives among the blob's blocks: its offset must reach the elements it points at.
            if (LeafInfoArray* leafInfos = NewBlobElements<LeafInfoArray>(*allocator, 1)) {
                TransferBlobArray(transfer, leafInfos->m_Array, leafInfos->m_Count, "m_LeafInfoArray");
                UpgradeStateConstantFromVersion2(*this, *leafInfos);
                FreeLeafInfoArray(*leafInfos, *allocator);
                allocator->Deallocate(leafInfos);
            }
        }
    }
}

// Run-time constants, for a controller made in code (the one-state controller that plays a single motion). Every
// Create returns null, keeping nothing, when the allocator refuses a block.

// Indices from the arguments, no body or skeleton mask, override blending, IK pass on, not timing a synced layer,
// weight 1 (the controller memory starts the layer from it) and binding 0.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator);
// Offset arrays to the given records (a null record gives a null entry; no records, no array) and the two value
// tables. The referenced records stay their creators'.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator);
// Gives back what CreateControllerConstant made: the two offset arrays and the record. Null is ignored.
void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator);

// Registers the old stored names of the controller's fields; run by the area's start-up entry.
void RegisterControllerRenamedFields();

} // namespace animation
