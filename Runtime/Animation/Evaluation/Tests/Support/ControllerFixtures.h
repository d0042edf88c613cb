#pragma once

#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <cstdint>
#include <utility>
#include <vector>

// Controller records written out one block per record, as a reader leaves them; states and state machines come
// from NewStateConstant and NewStateMachineConstant. Fields are taken as given: a description may be inconsistent
// on purpose. Every block stays in the allocator (a CountingBlobAllocator frees what is left when it goes).
namespace controllerfixtures {

using namespace animation;

// Offsets to a new record per condition.
inline void NewConditions(OffsetPtr<OffsetPtr<ConditionConstant>>& field, uint32_t& count,
                          const std::vector<ConditionConstant>& conditions, BlobAllocator& allocator)
{
    std::vector<ConditionConstant*> records;
    for (const ConditionConstant& condition : conditions) {
        records.push_back(NewBlobElements<ConditionConstant>(allocator, 1));
        *records.back() = condition;
    }
    NewOffsetArray(field, count, static_cast<uint32_t>(records.size()), records.data(), allocator);
}

// Stored defaults besides the destination and conditions.
inline TransitionConstant* NewTransition(uint32_t destination, const std::vector<ConditionConstant>& conditions,
                                         BlobAllocator& allocator)
{
    TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
    transition->m_DestinationState = destination;
    NewConditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions, allocator);
    return transition;
}

inline SelectorTransitionConstant*
NewSelectorTransition(uint32_t destination, const std::vector<ConditionConstant>& conditions, BlobAllocator& allocator)
{
    SelectorTransitionConstant* transition = NewBlobElements<SelectorTransitionConstant>(allocator, 1);
    transition->m_Destination = destination;
    NewConditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions, allocator);
    return transition;
}

inline SelectorStateConstant* NewSelectorState(const std::vector<SelectorTransitionConstant*>& transitions,
                                               bool isEntry, BlobAllocator& allocator)
{
    SelectorStateConstant* selector = NewBlobElements<SelectorStateConstant>(allocator, 1);
    selector->m_IsEntry = isEntry;
    NewOffsetArray(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount,
                   static_cast<uint32_t>(transitions.size()), transitions.data(), allocator);
    return selector;
}

// A state with the given transitions and one blend tree per motion set (null for none).
inline StateConstant* NewState(const std::vector<TransitionConstant*>& transitions,
                               const std::vector<BlendTreeConstant*>& blendTrees, BlobAllocator& allocator,
                               StateDescription description = {})
{
    description.transitions = transitions.data();
    description.transitionCount = static_cast<uint32_t>(transitions.size());
    description.blendTrees = blendTrees.data();
    description.motionSetCount = static_cast<uint32_t>(blendTrees.size());
    return NewStateConstant(description, allocator);
}

// Parameters (ID, type), each at the next index of its type's part, with a value array laid out from them.
struct ParameterLayout
{
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
};

inline ParameterLayout NewParameterLayout(const std::vector<std::pair<uint32_t, uint32_t>>& parameters,
                                          BlobAllocator& allocator)
{
    ParameterLayout layout;
    layout.constant = CreateValueArrayConstant(kFloatValue, static_cast<uint32_t>(parameters.size()), allocator);
    uint32_t next[kTriggerValue + 1] = {};
    for (size_t index = 0; index < parameters.size(); ++index) {
        const auto [id, type] = parameters[index];
        const uint32_t part = type == kTriggerValue ? uint32_t(kBoolValue) : type;
        ValueConstant& entry = layout.constant->m_ValueArray[index];
        entry.m_ID = id;
        entry.m_Type = type;
        entry.m_Index = part <= kTriggerValue ? next[part]++ : 0;
    }
    layout.defaults = CreateValueArray(*layout.constant, allocator);
    return layout;
}

} // namespace controllerfixtures
