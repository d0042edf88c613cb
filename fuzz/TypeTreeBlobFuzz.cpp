// Type trees as data files store them: the flat blob form and the nested form of older files, in both byte
// orders.
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool swapBytes = input.TakeFlag();
    const bool nested = input.TakeFlag();
    const int fileVersion = static_cast<int>(input.TakeSize(22));
    TypeTree tree;
    size_t position = 0;
    const bool read = nested
                          ? ReadTypeTreeNested(tree, input.Rest(), input.RestSize(), position, fileVersion, swapBytes)
                          : ReadTypeTreeBlob(tree, input.Rest(), input.RestSize(), position, swapBytes);
    if (read && position > input.RestSize())
        __builtin_trap();
    return 0;
}
