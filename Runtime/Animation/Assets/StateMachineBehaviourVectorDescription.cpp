#include "Runtime/Animation/Assets/StateMachineBehaviourVectorDescription.h"

#include <algorithm>

StateRange FindBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key)
{
    const auto& entries = description.m_StateMachineBehaviourRanges.entries;
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const StateBehaviourRangeEntry& entry, const StateKey& wanted) {
                                            return entry.first < wanted;
                                        });
    if (found == entries.end() || !(found->first == key))
        return StateRange();
    return found->second;
}

bool ValidateStateMachineBehaviourVectorDescription(const StateMachineBehaviourVectorDescription& description,
                                                    size_t behaviourCount, const char** field)
{
    const auto fail = [field](const char* name) {
        if (field)
            *field = name;
        return false;
    };
    const auto& entries = description.m_StateMachineBehaviourRanges.entries;
    const uint64_t indexCount = description.m_StateMachineBehaviourIndices.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && !(entries[i - 1].first < entries[i].first))
            return fail("m_StateMachineBehaviourRanges order");
        const StateRange& range = entries[i].second;
        if (uint64_t(range.m_StartIndex) + range.m_Count > indexCount)
            return fail("m_StateMachineBehaviourRanges");
    }
    for (uint32_t index : description.m_StateMachineBehaviourIndices)
        if (index >= behaviourCount)
            return fail("m_StateMachineBehaviourIndices");
    return true;
}
