#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"

#include "Runtime/Foundation/Hash/MD5.h"

#include <cstring>
#include <limits>

namespace {
constexpr size_t kChecksumOffset = 4;
constexpr size_t kHashedOffset = 20;

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteWord(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

// The container's own final block(s): bit count first, the remaining bytes, 0x80, and (bits >> 2) | 1 last.
void ProcessDXBCFinalBlocks(uint32_t state[4], const uint8_t* remaining, size_t remainder, uint32_t bits)
{
    uint8_t block[64] = {};
    if (remainder == 0)
        remaining = block; // an empty input may come without a pointer
    if (remainder < 56) {
        WriteWord(block, bits);
        std::memcpy(block + 4, remaining, remainder);
        block[4 + remainder] = 0x80;
    } else {
        std::memcpy(block, remaining, remainder);
        block[remainder] = 0x80;
        MD5Transform(state, block);
        std::memset(block, 0, sizeof(block));
        WriteWord(block, bits);
    }
    WriteWord(block + 60, (bits >> 2) | 1);
    MD5Transform(state, block);
}
} // namespace

void ComputeDXBCChecksum(const void* bytes, size_t length, uint8_t checksum[16])
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    const size_t whole = length / 64 * 64;
    for (size_t offset = 0; offset < whole; offset += 64)
        MD5Transform(state, input + offset);
    ProcessDXBCFinalBlocks(state, input + whole, length - whole, uint32_t(length * 8));
    for (int i = 0; i < 4; ++i)
        WriteWord(checksum + 4 * i, state[i]);
}

bool HasValidDXBCChecksum(const void* container, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (size < kHashedOffset || ReadWord(bytes) != MakeDXBCFourCC('D', 'X', 'B', 'C'))
        return false;
    uint8_t checksum[16];
    ComputeDXBCChecksum(bytes + kHashedOffset, size - kHashedOffset, checksum);
    return std::memcmp(checksum, bytes + kChecksumOffset, sizeof(checksum)) == 0;
}

const uint8_t* FindDXBCChunk(const void* container, size_t size, uint32_t fourCC)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (!bytes || size < kDXBCHeaderSize || ReadWord(bytes) != MakeDXBCFourCC('D', 'X', 'B', 'C'))
        return nullptr;
    const size_t count = ReadWord(bytes + 28);
    if (count > (size - kDXBCHeaderSize) / 4)
        return nullptr;
    for (size_t i = 0; i < count; ++i) {
        const size_t offset = ReadWord(bytes + kDXBCHeaderSize + 4 * i);
        if (offset > size || size - offset < kDXBCChunkHeaderSize)
            return nullptr;
        const uint8_t* chunk = bytes + offset;
        if (ReadWord(chunk + 4) > size - offset - kDXBCChunkHeaderSize)
            return nullptr;
        if (ReadWord(chunk) == fourCC)
            return chunk;
    }
    return nullptr;
}

bool StripPartialPrecision(uint8_t* container, size_t size)
{
    const uint8_t* found = FindDXBCChunk(container, size, MakeDXBCFourCC('A', 'o', 'n', '9'));
    if (!found)
        return false;
    uint8_t* chunk = container + (found - container);
    const size_t dataSize = ReadWord(chunk + 4);
    // The stream's offset sits at chunk byte 20: shorter data has no stream to patch.
    if (dataSize < 16)
        return false;
    const size_t end = kDXBCChunkHeaderSize + dataSize;
    const size_t start = 12 + size_t(ReadWord(chunk + 20));
    if (start >= end)
        return true;

    constexpr uint32_t kPartialPrecision = 1u << 21;
    bool changed = false;
    auto clearBit = [&](size_t at) {
        const uint32_t token = ReadWord(chunk + at);
        if (token & kPartialPrecision) {
            WriteWord(chunk + at, token & ~kPartialPrecision);
            changed = true;
        }
    };
    for (size_t at = start; end - at >= 4;) {
        const uint32_t token = ReadWord(chunk + at);
        const uint32_t opcode = token & 0xFFFF;
        const size_t length = (token >> 24) & 0xF;
        const size_t available = (end - at) / 4 - 1; // parameter tokens inside the chunk
        switch (opcode) {
        case 26:
        case 27:
        case 41:
        case 45:
        case 47:
        case 48:
        case 81:
        case 96:
            break;
        default:
            if (opcode == 31 && length == 2) {
                if (available >= 2)
                    clearBit(at + 8);
            } else if (length > 1 && available >= 1) {
                clearBit(at + 4);
            }
            break;
        }
        if ((length + 1) * 4 > end - at)
            break;
        at += (length + 1) * 4;
    }
    if (changed && size > kHashedOffset)
        ComputeDXBCChecksum(container + kHashedOffset, size - kHashedOffset, container + kChecksumOffset);
    return true;
}

bool BuildDXBCContainer(const DXBCChunkHeader* const* chunks, size_t count, std::vector<uint8_t>& output)
{
    output.clear();
    uint64_t total = kDXBCHeaderSize;
    for (size_t i = 0; i < count; ++i)
        total += 4 + kDXBCChunkHeaderSize + uint64_t(chunks[i]->size);
    if (total > std::numeric_limits<uint32_t>::max())
        return false;
    output.assign(size_t(total), 0);
    uint8_t* bytes = output.data();
    WriteWord(bytes, MakeDXBCFourCC('D', 'X', 'B', 'C'));
    WriteWord(bytes + 20, 1);
    WriteWord(bytes + 24, uint32_t(total));
    WriteWord(bytes + 28, uint32_t(count));
    size_t offset = kDXBCHeaderSize + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        WriteWord(bytes + kDXBCHeaderSize + 4 * i, uint32_t(offset));
        const size_t chunkBytes = kDXBCChunkHeaderSize + chunks[i]->size;
        std::memcpy(bytes + offset, chunks[i], chunkBytes);
        offset += chunkBytes;
    }
    ComputeDXBCChecksum(bytes + kHashedOffset, output.size() - kHashedOffset, bytes + kChecksumOffset);
    return true;
}
