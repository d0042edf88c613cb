#pragma once

#include "Platform/GIKit/GIKitRecords.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The byte images of the precomputed GI files (the player never precomputes): kit objects, visibility, RGBX
// textures, value grids and probe positions. Lengths can be given apart from the bytes, so fixtures can lie.
namespace gidata {
struct Block
{
    std::string bytes;
    uint16_t words[2] = {0, 0};
    // The stored length; -1 stores the bytes' own.
    int64_t storedLength = -1;
};

template <typename Record> std::string Bytes(const std::vector<Record>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Record));
}
template <typename Record> std::string Bytes(const Record& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof(Record));
}

// Magic, version, the header bytes (cut or zero-padded to headerBytes), then each block.
std::string EncodeObject(uint32_t version, const std::string& header, size_t headerBytes,
                         const std::vector<Block>& blocks);
template <typename T, typename Header> std::string EncodeObject(const Header& header, const std::vector<Block>& blocks)
{
    return EncodeObject(T::kVersion, Bytes(header), T::kHeaderBytes, blocks);
}
// A signed 32-bit length (the bytes' own unless given), then the bytes.
std::string EncodeVisibility(const std::string& bytes, int64_t storedLength = -1);
// "FORM" "RTEX", "VERS" 1, any extra chunks (id and content), then "BODY".
std::string EncodeRGBXTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels,
                              const std::vector<std::pair<std::string, std::string>>& extraChunks = {});
std::string EncodeChunk(const char id[4], const std::string& content);
std::string EncodeValueGrid(int32_t width, int32_t height, const std::vector<uint32_t>& values);
// Count, then the 16-byte records (x, y, z, w).
std::string EncodeProbePositions(const std::vector<std::array<float, 4>>& positions, int64_t storedCount = -1);
} // namespace gidata
