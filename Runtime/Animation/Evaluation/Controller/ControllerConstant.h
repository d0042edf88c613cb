#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Values/ValueArray.h"

#include <cstddef>
#include <cstdint>

// The compiled form of an animator controller: a tree of blob records that never changes while it plays. Fields
// stand in their stored order. An array of records is a count and an offset to that many offsets, one per record,
// each record a block of its own. Defaults are those a freshly allocated record has before stored data fills it.
namespace animation {

struct BlendTreeConstant;

// A transition or selector destination at or above this designates selector state (destination - base).
constexpr uint32_t kSelectorStateBase = 30000;
// A destination that designates nothing.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0; // the parameter's m_ID
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
};

struct TransitionConstant
{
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
    uint32_t m_Destination = 0; // numbered as TransitionConstant::m_DestinationState
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

// The entry or exit node of a (sub-)state machine.
struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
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
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

// A layer's per-transform mask; its elements stand in place.
struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

struct LayerConstant
{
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
