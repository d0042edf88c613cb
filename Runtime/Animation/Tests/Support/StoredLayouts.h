#pragma once

#include "Runtime/Objects/TransferUtility.h"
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

// The three ways an asset's stored data reaches it: this byte order, the other, and through its own layout.
enum class StoredForm
{
    kNative,
    kSwapped,
    kTypeTree,
};
constexpr StoredForm kStoredForms[] = {StoredForm::kNative, StoredForm::kSwapped, StoredForm::kTypeTree};

// The flags that write an object's data for a form.
inline uint32_t WriteFlagsFor(StoredForm form)
{
    return form == StoredForm::kSwapped ? uint32_t(kSwapByteOrder) : 0u;
}

// Reads what WriteObjectToBuffer wrote with WriteFlagsFor(form).
inline bool ReadStored(Object& object, const dynamic_array<uint8_t>& bytes, StoredForm form)
{
    switch (form) {
    case StoredForm::kNative:
        return ReadObjectFromBuffer(object, bytes);
    case StoredForm::kSwapped:
        return ReadSwappedObjectFromBuffer(object, bytes);
    case StoredForm::kTypeTree: {
        TypeTree layout;
        GenerateTypeTree(object, layout);
        return ReadObjectWithTypeTree(object, layout, bytes);
    }
    }
    return false;
}
} // namespace storedlayouts
