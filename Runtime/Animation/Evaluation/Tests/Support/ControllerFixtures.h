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
    NewConditionArray(field, count, conditions.data(), static_cast<uint32_t>(conditions.size()), allocator);
}

// Stored defaults besides the destination and conditions.
inline TransitionConstant* NewTransition(uint32_t destination, const std::vector<ConditionConstant>& conditions,
                                         BlobAllocator& allocator)
{
    return NewTransitionConstant(destination, conditions.data(), static_cast<uint32_t>(conditions.size()), allocator);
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
    std::vector<ValueConstant> entries(parameters.size());
    for (size_t index = 0; index < parameters.size(); ++index) {
        entries[index].m_ID = parameters[index].first;
        entries[index].m_Type = parameters[index].second;
    }
    ParameterLayout layout;
    layout.constant = CreateParameterValueConstant(entries.data(), static_cast<uint32_t>(entries.size()), allocator);
    layout.defaults = CreateValueArray(*layout.constant, allocator);
    return layout;
}

} // namespace controllerfixtures
