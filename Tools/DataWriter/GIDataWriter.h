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

// One cluster of a system: a disc of the area at the position facing the normal, its albedo, the share of direct
// light it gets, and the output texels [x, x + w) x [y, y + h) it lights.
struct Cluster
{
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> normal{0, 1, 0};
    float area = 1;
    std::array<float, 3> albedo{0.5f, 0.5f, 0.5f};
    float visibility = 1;
    std::array<int32_t, 4> outputRect{0, 0, 0, 0};
};

struct System
{
    std::array<uint8_t, 16> hash{}; // names the files
    std::array<uint32_t, 4> guid{}; // the system's GUID in its core
    int32_t outputWidth = 1, outputHeight = 1;
    // Texels a row of the albedo texture (one per cluster; 0: all in one row); the last row is filled up with zero.
    int32_t albedoWidth = 0;
    std::vector<Cluster> clusters;
};

struct ProbeSet
{
    std::array<uint8_t, 16> hash{};
    std::array<uint32_t, 4> guid{};
    std::vector<std::array<float, 3>> positions;
};

// The 26 directions to the neighbours of a cell, normalised; each sample weighs 4 pi / 26.
std::vector<std::array<float, 3>> ProbeSampleDirections();

// A file of the GI folder: its name relative to the folder, and its bytes.
struct File
{
    std::string name;
    std::string bytes;
};

// Point-to-disc form factors between every pair of clusters facing each other: F = A cos(r) cos(s) / (pi d^2 + A);
// the sky visibility of a cluster is what its factors leave of 1. The albedo texture is one texel per cluster, in
// rows of the albedo width; its chart grid names each texel's cluster.
std::vector<File> WriteSystemFiles(const System& system);
// Per probe the 26 samples, each seeing the nearest cluster disc along its direction, or the sky.
std::vector<File> WriteProbeSetFiles(const ProbeSet& probes, const System& system);
// "<two digits>/<32 digits>.<tag>", as the player names the files.
std::string GIFileName(const std::array<uint8_t, 16>& hash, const char* tag);
} // namespace gidata
