#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// Ascending path-ID tables of every spacing that lookups treat apart: consecutive (found straight from the ID,
// also at the ends of the int64 range) and with gaps (found by search).
struct PathIDTable
{
    const char* name;
    std::vector<int64_t> pathIDs;
};

inline std::vector<PathIDTable> PathIDTables()
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    return {
        {"consecutive from 1", {1, 2, 3, 4, 5}},
        {"consecutive through 0", {-2, -1, 0, 1}},
        {"consecutive up to the highest ID", {kMax - 2, kMax - 1, kMax}},
        {"consecutive from the lowest ID", {kMin, kMin + 1, kMin + 2}},
        {"one ID", {42}},
        {"a gap", {1, 2, 7}},
        {"a gap as wide as the IDs are many", {1, 3, 4}},
        {"far apart", {-5, 3, int64_t(1) << 40}},
        {"the whole span", {kMin, kMax}},
    };
}

// IDs to ask a table for: each of its own and their neighbours, 0, and both ends of the range.
inline std::vector<int64_t> PathIDsAround(const std::vector<int64_t>& pathIDs)
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> asked = {0, 6, kMin, kMax, kMin + 1, kMax - 1};
    for (int64_t pathID : pathIDs) {
        asked.push_back(pathID);
        if (pathID > kMin)
            asked.push_back(pathID - 1);
        if (pathID < kMax)
            asked.push_back(pathID + 1);
    }
    return asked;
}
