// Reads arbitrary bytes as a shader's stored compiled block: the first four bytes give the decompressed size,
// the rest is the LZ4 block. Every sub-program it lists, and the input itself, are read as binary records;
// bad data is refused, never a crash or an overread.
#include "FuzzSupport.h"
#include "Runtime/Shaders/CompiledSubProgram.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadBinarySubProgram(data, size);
    if (size < 4)
        return 0;
    const uint32_t decompressedSize = ReadCompiledWord(data);
    dynamic_array<uint8_t> blob;
    if (!DecompressSubProgramBlob(data + 4, size - 4, decompressedSize, blob)) {
        // A failed decompression keeps nothing.
        if (!blob.empty())
            __builtin_trap();
        return 0;
    }
    for (uint32_t index = 0; index < 64; ++index) {
        const uint8_t* record = nullptr;
        size_t recordSize = 0;
        if (!LookupCompiledSubProgram(blob.data(), blob.size(), index, record, recordSize))
            break;
        if (record < blob.data() || recordSize > blob.size() - static_cast<size_t>(record - blob.data()))
            __builtin_trap();
        ReadBinarySubProgram(record, recordSize);
    }
    return 0;
}
