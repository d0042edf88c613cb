#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

// Which of a controller's behaviours belong to which state (or state machine) on which layer: sorted ranges of
// positions into an index list, whose entries index the controller's behaviour list.

struct StateKey
{
    uint32_t m_StateID = 0;    // the state's full path ID, or a state machine's selector full path ID
    int32_t m_LayerIndex = -1; // index into the controller's layers

    static const char* GetTypeString() { return "StateKey"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
    // State ID as unsigned, then layer as signed: the order the stored ranges are sorted in.
    friend bool operator<(const StateKey& a, const StateKey& b)
    {
        return a.m_StateID != b.m_StateID ? a.m_StateID < b.m_StateID : a.m_LayerIndex < b.m_LayerIndex;
    }
    friend bool operator==(const StateKey& a, const StateKey& b)
    {
        return a.m_StateID == b.m_StateID && a.m_LayerIndex == b.m_LayerIndex;
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0; // first position in the index list
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// One stored entry of the ranges "map".
struct StateBehaviourRangeEntry
{
    StateKey first;
    StateRange second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The ranges in stored order; searched by bisection, so a reader checks the order before anything searches.
struct StateBehaviourRanges
{
    dynamic_array<StateBehaviourRangeEntry> entries{kMemDynamicArray};
};

template <> struct SerializeTraits<StateBehaviourRanges>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(StateBehaviourRanges& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

struct StateMachineBehaviourVectorDescription
{
    StateBehaviourRanges m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }

    // Empties both lists, keeping the ranges' capacity.
    void Clear()
    {
        m_StateMachineBehaviourRanges.entries.resize_uninitialized(0);
        m_StateMachineBehaviourIndices.clear_dealloc();
    }
};

// (start, count) of the key's behaviours: the entry equal to the key found by bisection, else (0, 0).
StateRange FindBehaviourRange(const StateMachineBehaviourVectorDescription& description, const StateKey& key);

// What a reader checks before anything searches or walks the description: keys strictly ascending, every range
// inside the index list, every index below behaviourCount. False names the fault in field (when given).
bool ValidateStateMachineBehaviourVectorDescription(const StateMachineBehaviourVectorDescription& description,
                                                    size_t behaviourCount, const char** field = nullptr);
