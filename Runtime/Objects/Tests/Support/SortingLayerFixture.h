#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TransferUtility.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Replaces a tag manager's sorting layers through its stored form: (name, unique ID) in drawing order.
inline bool ReadSortingLayers(TagManager& tags, const std::vector<std::pair<std::string, uint32_t>>& layers)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    auto put = [&bytes](uint32_t value) {
        for (size_t shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    };
    put(0);
    put(TagManager::kLayerCount);
    for (uint32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        put(0);
    put(static_cast<uint32_t>(layers.size()));
    for (const auto& [name, id] : layers) {
        put(static_cast<uint32_t>(name.size()));
        for (char c : name)
            bytes.push_back(static_cast<uint8_t>(c));
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        put(id);
    }
    return ReadObjectFromBuffer(tags, bytes);
}
