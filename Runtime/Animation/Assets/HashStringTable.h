#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A table of strings by their 32-bit hash (controller names, avatar transform paths), kept in ascending hash order.
struct HashStringTable
{
    std::map<uint32_t, EngineString> entries;
};

// Stored as a "map": the pairs in ascending key order; a reader empties the table, then inserts every pair (the
// first of two pairs with one key wins).
template <> struct SerializeTraits<HashStringTable>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;

    struct Entry
    {
        uint32_t first = 0;
        EngineString second;

        static const char* GetTypeString() { return "pair"; }
        template <typename TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    template <typename TransferFunction> static void Transfer(HashStringTable& data, TransferFunction& transfer)
    {
        std::vector<Entry> pairs;
        if constexpr (!TransferFunction::kIsReading) {
            pairs.reserve(data.entries.size());
            for (const auto& [key, text] : data.entries)
                pairs.push_back(Entry{key, text});
        }
        transfer.TransferSTLStyleArray(pairs, kNoTransferMetaFlags);
        if constexpr (TransferFunction::kIsReading) {
            data.entries.clear();
            for (Entry& entry : pairs)
                data.entries.emplace(entry.first, std::move(entry.second));
        }
    }
};
