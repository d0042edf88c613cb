#include "Runtime/Animation/Assets/StateMachineBehaviourVectorDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct DescriptionRangeRow
{
    uint32_t stateID;
    int32_t layer;
    uint32_t start;
    uint32_t count;
};

StateMachineBehaviourVectorDescription MakeBehaviourDescription(const std::vector<DescriptionRangeRow>& rows,
                                                                const std::vector<uint32_t>& indices)
{
    StateMachineBehaviourVectorDescription description;
    for (const DescriptionRangeRow& row : rows)
        description.m_StateMachineBehaviourRanges.entries.push_back(
            StateBehaviourRangeEntry{StateKey{row.stateID, row.layer}, StateRange{row.start, row.count}});
    for (uint32_t index : indices)
        description.m_StateMachineBehaviourIndices.push_back(index);
    return description;
}

// Sorted as stored: state ID as unsigned (0x80000000 after 7), then layer as signed (-1 before 0).
const std::vector<DescriptionRangeRow> kSortedDescriptionRows = {
    {7, -1, 0, 1}, {7, 0, 1, 2}, {7, 2, 3, 0}, {0x80000000u, 0, 3, 1}, {0xFFFFFFFFu, 5, 4, 1},
};
const std::vector<uint32_t> kDescriptionIndices = {4, 0, 1, 2, 3};
} // namespace

TEST(StateMachineBehaviourDescription, RangeSearchAnswersOnlyAnExactKey)
{
    const StateMachineBehaviourVectorDescription description =
        MakeBehaviourDescription(kSortedDescriptionRows, kDescriptionIndices);
    struct Case
    {
        uint32_t stateID;
        int32_t layer;
        uint32_t start, count;
    };
    const Case cases[] = {
        {7, -1, 0, 1},
        {7, 0, 1, 2},
        {7, 2, 3, 0},            // present with no behaviours
        {0x80000000u, 0, 3, 1},  // above every signed value: compared as unsigned
        {0xFFFFFFFFu, 5, 4, 1},  // the last entry
        {7, 1, 0, 0},            // lower bound lands on (7, 2): not the key
        {0x80000000u, -1, 0, 0}, // lower bound lands on (0x80000000, 0)
        {6, 0, 0, 0},            // before every entry
        {0xFFFFFFFFu, 6, 0, 0},  // past the end
    };
    for (const Case& c : cases) {
        const StateRange range = FindBehaviourRange(description, StateKey{c.stateID, c.layer});
        EXPECT_EQ(range.m_StartIndex, c.start) << c.stateID << "/" << c.layer;
        EXPECT_EQ(range.m_Count, c.count) << c.stateID << "/" << c.layer;
    }
    const StateRange none = FindBehaviourRange(StateMachineBehaviourVectorDescription(), StateKey{7, 0});
    EXPECT_EQ(none.m_Count, 0u);
}

TEST(StateMachineBehaviourDescription, ValidationNamesTheFaultOfStoredData)
{
    struct Case
    {
        const char* name;
        std::vector<DescriptionRangeRow> rows;
        std::vector<uint32_t> indices;
        size_t behaviourCount;
        const char* fault; // null when valid
    };
    const Case cases[] = {
        {"sorted", kSortedDescriptionRows, kDescriptionIndices, 5, nullptr},
        {"empty", {}, {}, 0, nullptr},
        {"range ends at the last index", {{1, 0, 3, 2}}, {0, 0, 0, 0, 0}, 1, nullptr},
        {"layers descending", {{7, 1, 0, 1}, {7, 0, 1, 1}}, {0, 0}, 1, "m_StateMachineBehaviourRanges order"},
        {"key repeated", {{7, 0, 0, 1}, {7, 0, 1, 1}}, {0, 0}, 1, "m_StateMachineBehaviourRanges order"},
        {"signed state order",
         {{0x80000000u, 0, 0, 1}, {7, 0, 1, 1}},
         {0, 0},
         1,
         "m_StateMachineBehaviourRanges order"},
        {"range one past the indices", {{1, 0, 3, 3}}, {0, 0, 0, 0, 0}, 1, "m_StateMachineBehaviourRanges"},
        {"start wraps a 32-bit sum", {{1, 0, 0xFFFFFFFFu, 2}}, {0}, 1, "m_StateMachineBehaviourRanges"},
        {"index equals the behaviour count", {{1, 0, 0, 1}}, {2}, 2, "m_StateMachineBehaviourIndices"},
        {"index outside any range still checked", {}, {9}, 2, "m_StateMachineBehaviourIndices"},
    };
    for (const Case& c : cases) {
        const char* fault = nullptr;
        const bool valid = ValidateStateMachineBehaviourVectorDescription(MakeBehaviourDescription(c.rows, c.indices),
                                                                          c.behaviourCount, &fault);
        EXPECT_EQ(valid, c.fault == nullptr) << c.name;
        if (c.fault) {
            EXPECT_STREQ(fault, c.fault) << c.name;
        }
    }
}
