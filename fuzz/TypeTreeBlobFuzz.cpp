// Type trees in the flat blob form of data files, in both byte orders; an accepted tree then lays out the rest
// of the input for the type-tree reader.
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TypeTreeFuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool swapBytes = input.TakeFlag();
    TypeTree tree;
    size_t position = 0;
    if (!ReadTypeTreeBlob(tree, input.Rest(), input.RestSize(), position, swapBytes))
        return 0;
    if (position > input.RestSize())
        __builtin_trap();

    // What was accepted is written back byte for byte and read again.
    dynamic_array<uint8_t> written;
    WriteTypeTreeBlob(tree, written, swapBytes);
    if (written.size() != position || std::memcmp(written.data(), input.Rest(), position) != 0)
        __builtin_trap();

    WalkAndReadWithTree(tree, input.Rest() + position, input.RestSize() - position, swapBytes);
    return 0;
}
