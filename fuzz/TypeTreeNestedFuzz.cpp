// Type trees in the nested form of older data files (format versions 2 to 11, where 2 and 3 differ), in both
// byte orders; an accepted tree then lays out the rest of the input for the type-tree reader.
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TypeTreeFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool swapBytes = input.TakeFlag();
    const int fileVersion = 2 + static_cast<int>(input.TakeSize(9));
    TypeTree tree;
    size_t position = 0;
    if (!ReadTypeTreeNested(tree, input.Rest(), input.RestSize(), position, fileVersion, swapBytes))
        return 0;
    if (position > input.RestSize())
        __builtin_trap();
    // Every node's level is one below its parent's: the flat array stays depth-first.
    for (size_t index = 1; index < tree.Nodes().size(); ++index)
        if (tree.Nodes()[index].m_Level == 0 || tree.Nodes()[index].m_Level > tree.Nodes()[index - 1].m_Level + 1)
            __builtin_trap();
    WalkAndReadWithTree(tree, input.Rest() + position, input.RestSize() - position, swapBytes);
    return 0;
}
