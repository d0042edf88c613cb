#pragma once

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <functional>

// A stored layout written by hand: the root "Base" of the given type, then whatever fields describe adds.
inline TypeTree StoredTree(const char* rootType, const std::function<void(TypeTreeBuilder&)>& describe)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", rootType, nullptr, 0);
    describe(builder);
    builder.EndTransfer();
    return tree;
}
