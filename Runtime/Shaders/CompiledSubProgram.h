#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Compiled sub-programs as a shader asset stores them: an LZ4 block that decompresses to a table (uint32
// count, then count pairs of uint32 offset and size) followed by the binary records. All of it is game data:
// every count, offset, size and length is checked against the bytes that hold it.

constexpr uint32_t kCompiledSubProgramMagic = 0x0C02C8A6;

// A little-endian word of compiled data; the caller has checked that four bytes remain.
inline uint32_t ReadCompiledWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Decompresses the stored block. Refuses a size LZ4 cannot reach from the stored bytes (255 per byte plus 16)
// before allocating, and a result of another size; on failure `out` is left empty.
bool DecompressSubProgramBlob(const uint8_t* compressed, size_t compressedSize, uint32_t decompressedSize,
                              dynamic_array<uint8_t>& out);

// The bytes of compiled sub-program `index`; false for an empty block, an index not below the count, or an
// entry that lies outside the block.
bool LookupCompiledSubProgram(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& data,
                              size_t& dataSize);

// One binary record, or null when it is short, has another magic or ends early (the record is rejected
// whole). A vertex input target outside -1..27 also rejects it.
std::unique_ptr<ShaderSubProgram> ReadBinarySubProgram(const uint8_t* bytes, size_t size);

// Whether a named sub-program is left out for the renderer. `d3d11Level` is the device's capability level
// class; `deviceNames` are the platform names an OpenGL-family device lists. An empty name is always taken.
bool SkipSubProgram(int renderer, std::string_view name, int d3d11Level, const std::vector<std::string>& deviceNames);

// The platform names the OpenGL-family device lists for named sub-programs; set by the device at start-up,
// before shaders are parsed.
void SetDevicePlatformNames(std::vector<std::string> names);
const std::vector<std::string>& GetDevicePlatformNames();
