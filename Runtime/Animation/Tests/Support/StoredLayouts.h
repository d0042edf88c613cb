#pragma once

#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <string>
#include <vector>

namespace storedlayouts {
// "name type" of each child of the node at path ("" the root), in stored order.
inline std::vector<std::string> ChildFields(const TypeTree& tree, const char* path)
{
    std::vector<std::string> fields;
    TypeTreeIterator node(&tree, 0);
    if (*path)
        node = node.FindChildByPath(path);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    return fields;
}

// Records the instance IDs a remapping visits, in order, and moves each down by 100.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t) override
    {
        visited.push_back(instanceID);
        return instanceID - 100;
    }
    std::vector<int> visited;
};
} // namespace storedlayouts
