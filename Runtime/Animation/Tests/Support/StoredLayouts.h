#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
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

// An object's data written in each form (in the order of kStoredForms), and the layout its type-tree form is read
// through, made beforehand as a loaded file's type tree is, so that reading needs nothing more.
struct StoredCopies
{
    std::vector<dynamic_array<uint8_t>> bytes;
    TypeTree layout;
};

inline StoredCopies WriteEveryForm(Object& object)
{
    StoredCopies copies;
    for (StoredForm form : kStoredForms) {
        copies.bytes.emplace_back();
        EXPECT_TRUE(WriteObjectToBuffer(object, copies.bytes.back(), WriteFlagsFor(form)));
    }
    GenerateTypeTree(object, copies.layout);
    return copies;
}

// Reads the copy of kStoredForms[index] into object, and what was reported meanwhile into reports. True when the
// data held all that was read.
inline bool ReadStoredCopy(Object& object, const StoredCopies& copies, size_t index, std::string& reports)
{
    ReportCapture capture;
    const dynamic_array<uint8_t>& bytes = copies.bytes[index];
    const bool whole = kStoredForms[index] == StoredForm::kTypeTree
                           ? ReadObjectWithTypeTree(object, copies.layout, bytes)
                           : ReadStored(object, bytes, kStoredForms[index]);
    reports = capture.Finish();
    return whole;
}

// What a reader reports of an asset whose blob found no memory: out of memory with the size refused and what becomes
// of the asset, never damaged data.
inline void ExpectReportedOutOfMemory(const std::string& reports, const std::string& asset,
                                      const std::string& consequence)
{
    EXPECT_NE(reports.find(asset + " could not be read: out of memory (a block of "), std::string::npos) << reports;
    EXPECT_NE(reports.find(" bytes was refused); " + consequence), std::string::npos) << reports;
    EXPECT_EQ(reports.find("damaged"), std::string::npos) << reports;
}
} // namespace storedlayouts
