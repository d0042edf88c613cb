#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The compiled-shader container: "DXBC", a 16-byte checksum, version 1, total size, chunk count, one offset
// per chunk, then chunks of (four-character code, data size, data). All little-endian. Containers come from
// game data: every count, offset and size is checked against the container before it is read.

constexpr size_t kDXBCHeaderSize = 32;
constexpr size_t kDXBCChunkHeaderSize = 8;

constexpr uint32_t MakeDXBCFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// A chunk inside a container: its header, its data right behind it.
struct DXBCChunkHeader
{
    uint32_t fourCC;
    uint32_t size;
};
static_assert(sizeof(DXBCChunkHeader) == kDXBCChunkHeaderSize);

// The first chunk with the code, or null when the container is not one or any offset or size runs past it.
// The result points into the container (which need not be aligned: read it with memcpy).
const uint8_t* FindDXBCChunk(const void* container, size_t size, uint32_t fourCC);

// Clears the partial-precision bit in the legacy token stream of the "Aon9" chunk and restamps the checksum
// when something changed. False when there is no such chunk or it is too short to hold its header.
bool StripPartialPrecision(uint8_t* container, size_t size);

// A container holding copies of the chunks (each a header followed by its data), checksum stamped. False,
// with the output cleared, when the total would not fit the 32-bit size field.
bool BuildDXBCContainer(const DXBCChunkHeader* const* chunks, size_t count, std::vector<uint8_t>& output);

// MD5's rounds with the container's own final block, over the bytes after the checksum field.
void ComputeDXBCChecksum(const void* bytes, size_t length, uint8_t checksum[16]);

// The container has the magic and the checksum its bytes give.
bool HasValidDXBCChecksum(const void* container, size_t size);
