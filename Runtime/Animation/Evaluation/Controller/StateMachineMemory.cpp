#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"

#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"

namespace animation {

StateConstant* NewStateConstant(const StateDescription& description, BlobAllocator& allocator)
{
    StateConstant* state = NewBlobElements<StateConstant>(allocator, 1);
    if (!state)
        return nullptr;
    state->m_Speed = description.m_Speed;
    state->m_SpeedParamID = description.m_SpeedParamID;
    state->m_IKOnFeet = description.m_IKOnFeet;
    state->m_WriteDefaultValues = description.m_WriteDefaultValues;
    state->m_Mirror = description.m_Mirror;
    state->m_MirrorParamID = description.m_MirrorParamID;
    state->m_CycleOffset = description.m_CycleOffset;
    state->m_CycleOffsetParamID = description.m_CycleOffsetParamID;
    state->m_NameID = description.m_NameID;
    state->m_PathID = description.m_PathID;
    state->m_FullPathID = description.m_FullPathID;
    state->m_TagID = description.m_TagID;
    state->m_Loop = description.m_Loop;
    if (!NewOffsetArray(state->m_TransitionConstantArray, state->m_TransitionConstantCount, description.transitionCount,
                        description.transitions, allocator)) {
        FreeStateOrMachineConstant(state, allocator);
        return nullptr;
    }

    const uint32_t motionSets = description.motionSetCount;
    auto treeOf = [&](uint32_t motionSet) {
        return description.blendTrees ? description.blendTrees[motionSet] : nullptr;
    };
    if (motionSets == 0)
        return state;
    int32_t* indices = NewBlobElements<int32_t>(allocator, motionSets);
    if (!indices) {
        FreeStateOrMachineConstant(state, allocator);
        return nullptr;
    }
    state->m_BlendTreeConstantIndexArray.Set(indices);
    state->m_BlendTreeConstantIndexCount = motionSets;
    uint32_t treeCount = 0;
    for (uint32_t motionSet = 0; motionSet < motionSets; ++motionSet)
        indices[motionSet] = treeOf(motionSet) ? static_cast<int32_t>(treeCount++) : -1;
    if (treeCount == 0)
        return state;
    OffsetPtr<BlendTreeConstant>* trees = NewBlobElements<OffsetPtr<BlendTreeConstant>>(allocator, treeCount);
    if (!trees) {
        FreeStateOrMachineConstant(state, allocator);
        return nullptr;
    }
    state->m_BlendTreeConstantArray.Set(trees);
    state->m_BlendTreeConstantCount = treeCount;
    for (uint32_t motionSet = 0; motionSet < motionSets; ++motionSet) {
        if (indices[motionSet] >= 0)
            trees[indices[motionSet]].Set(treeOf(motionSet));
    }
    return state;
}

StateMachineConstant* NewStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                              TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount,
                                              SelectorStateConstant* const* selectorStates, uint32_t selectorCount,
                                              uint32_t motionSetCount, BlobAllocator& allocator)
{
    StateMachineConstant* stateMachine = NewBlobElements<StateMachineConstant>(allocator, 1);
    if (!stateMachine)
        return nullptr;
    stateMachine->m_DefaultState = defaultState;
    stateMachine->m_MotionSetCount = motionSetCount;
    if (!NewOffsetArray(stateMachine->m_StateConstantArray, stateMachine->m_StateConstantCount, stateCount, states,
                        allocator) ||
        !NewOffsetArray(stateMachine->m_AnyStateTransitionConstantArray,
                        stateMachine->m_AnyStateTransitionConstantCount, anyStateCount, anyStateTransitions,
                        allocator) ||
        !NewOffsetArray(stateMachine->m_SelectorStateConstantArray, stateMachine->m_SelectorStateConstantCount,
                        selectorCount, selectorStates, allocator)) {
        FreeStateOrMachineConstant(stateMachine, allocator);
        return nullptr;
    }
    return stateMachine;
}

bool NewConditionArray(OffsetPtr<OffsetPtr<ConditionConstant>>& field, uint32_t& countField,
                       const ConditionConstant* conditions, uint32_t conditionCount, BlobAllocator& allocator)
{
    field.Reset();
    countField = 0;
    if (conditionCount == 0)
        return true;
    OffsetPtr<ConditionConstant>* entries = NewBlobElements<OffsetPtr<ConditionConstant>>(allocator, conditionCount);
    if (!entries)
        return false;
    for (uint32_t index = 0; index < conditionCount; ++index) {
        ConditionConstant* condition = NewBlobElements<ConditionConstant>(allocator, 1);
        if (!condition) {
            for (uint32_t made = 0; made < index; ++made)
                allocator.Deallocate(entries[made].Get());
            allocator.Deallocate(entries);
            return false;
        }
        *condition = conditions[index];
        entries[index].Set(condition);
    }
    field.Set(entries);
    countField = conditionCount;
    return true;
}

TransitionConstant* NewTransitionConstant(uint32_t destination, const ConditionConstant* conditions,
                                          uint32_t conditionCount, BlobAllocator& allocator)
{
    TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
    if (!transition)
        return nullptr;
    transition->m_DestinationState = destination;
    if (!NewConditionArray(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions,
                           conditionCount, allocator)) {
        allocator.Deallocate(transition);
        return nullptr;
    }
    return transition;
}

void FreeStateOrMachineConstant(StateConstant* state, BlobAllocator& allocator)
{
    FreeBlobRecord(state, allocator, &StateConstant::m_TransitionConstantArray,
                   &StateConstant::m_BlendTreeConstantIndexArray, &StateConstant::m_BlendTreeConstantArray);
}

void FreeStateOrMachineConstant(StateMachineConstant* stateMachine, BlobAllocator& allocator)
{
    FreeBlobRecord(stateMachine, allocator, &StateMachineConstant::m_StateConstantArray,
                   &StateMachineConstant::m_AnyStateTransitionConstantArray,
                   &StateMachineConstant::m_SelectorStateConstantArray);
}

StateMachineMemory* NewStateMachineMemory(const StateMachineConstant& stateMachine, BlobAllocator& allocator)
{
    StateMachineMemory* memory = NewBlobElements<StateMachineMemory>(allocator, 1);
    if (!memory)
        return nullptr;
    if (stateMachine.m_MotionSetCount > 0) {
        float* weights = NewBlobElements<float>(allocator, stateMachine.m_MotionSetCount);
        if (!weights) {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
        memory->m_MotionSetCount = stateMachine.m_MotionSetCount;
    }
    memory->m_CurrentStateIndex = static_cast<int32_t>(stateMachine.m_DefaultState);
    return memory;
}

void FreeStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator)
{
    FreeBlobRecord(memory, allocator, &StateMachineMemory::m_MotionSetAutoWeightArray);
}

StateMachineFrameOutput* NewStateMachineFrameOutput(BlobAllocator& allocator)
{
    return NewBlobElements<StateMachineFrameOutput>(allocator, 1);
}

void FreeStateMachineFrameOutput(StateMachineFrameOutput* output, BlobAllocator& allocator)
{
    if (output)
        allocator.Deallocate(output);
}

} // namespace animation
