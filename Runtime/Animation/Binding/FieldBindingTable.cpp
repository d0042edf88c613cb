#include "Runtime/Animation/Binding/FieldBindingTable.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kNotAnimatableMetaFlag = 1u << 23;
constexpr uint32_t kIntegerAsBoolMetaFlag = 1u << 8;
constexpr int32_t kNoByteOffset = -1;
constexpr int kManagedClassTypeKind = 18; // a field whose type is a class (not a string, array or value)
constexpr int32_t kMonoBehaviourClassID = 114;
// The header is padded so that the entries after it stay 16-byte aligned.
constexpr size_t kTableHeaderSize = (sizeof(FieldBindingTable) + 15) & ~size_t(15);

int32_t ValueKindOf(const TypeTreeIterator& node)
{
    const uint32_t metaFlags = node.Node().m_MetaFlag;
    if (metaFlags & kNotAnimatableMetaFlag)
        return kUnboundProperty;
    return CurveValueKindOfField(node);
}

size_t ValueSizeOf(int32_t kind)
{
    switch (kind) {
    case kBoundFloatField:
        return sizeof(float);
    case kBoundBoolField:
        return sizeof(uint8_t);
    default:
        return sizeof(MonoObject*);
    }
}

// The object reference held by a top-level script field of this name: its offset in the instance and the engine
// class of its type, when that type is an engine class other than a script.
bool FindObjectReferenceField(MonoObject* instance, const char* name, FieldBindingEntry& entry)
{
    MonoClass* klass = Mono().mono_object_get_class(instance);
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, name) : nullptr;
    MonoType* type = field ? Mono().mono_field_get_type(field) : nullptr;
    if (!type || Mono().mono_type_get_type(type) != kManagedClassTypeKind)
        return false;
    MonoClass* fieldClass = Mono().mono_class_from_mono_type(type);
    const int32_t classID = fieldClass ? GetClassIDForScriptingClass(fieldClass) : -1;
    if (classID == 0 || classID == kMonoBehaviourClassID || classID == -1)
        return false;
    entry.offset = static_cast<int32_t>(Mono().mono_field_get_offset(field));
    entry.kind = kBoundScriptObjectReference;
    entry.referencedClassID = classID;
    return true;
}

// Whether a node names a bindable field, and where.
bool ClassifyNode(const TypeTreeIterator& node, bool topLevel, MonoObject* instance, FieldBindingEntry& entry)
{
    const int32_t offset = node.ByteOffset();
    if (offset == kNoByteOffset)
        return false;
    const bool inInstance = (static_cast<uint32_t>(offset) & kScriptInstanceOffsetBit) != 0;
    const int32_t kind = ValueKindOf(node);
    entry.referencedClassID = -1;
    if (!instance) {
        if (inInstance || kind == kUnboundProperty)
            return false;
        entry.offset = offset;
        entry.kind = kind;
        return true;
    }
    if (!inInstance)
        return false;
    if (kind != kUnboundProperty) {
        entry.offset = static_cast<int32_t>(static_cast<uint32_t>(offset) & ~kScriptInstanceOffsetBit);
        entry.kind = kind;
        return true;
    }
    return topLevel && FindObjectReferenceField(instance, node.Name(), entry);
}

// Bytes the entries may reach: the class's registered size, or the managed instance's.
size_t ExtentOf(Object& object, MonoObject* instance)
{
    if (instance)
        return Mono().mono_object_get_size(instance);
    const ClassRegistration* registration = FindClassInfo(object.GetClassID());
    return registration && registration->instanceSize > 0 ? static_cast<size_t>(registration->instanceSize) : 0;
}

// Every bindable node below the root, with the CRC-32 of its dotted path. The nodes come depth first, so one
// running register per level carries each parent's path.
void CollectEntries(const TypeTree& tree, MonoObject* instance, size_t extent, dynamic_array<FieldBindingEntry>& out)
{
    uint32_t registers[256] = {};
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    for (size_t index = 1; index < nodes.size(); ++index) {
        const uint8_t level = nodes[index].m_Level;
        if (level == 0)
            break;
        const TypeTreeIterator node(&tree, index);
        const char* name = node.Name();
        uint32_t crc = CRC32Begin();
        if (level > 1)
            crc = CRC32Update(registers[level - 1], ".", 1);
        crc = CRC32Update(crc, name, std::strlen(name));
        registers[level] = crc;
        FieldBindingEntry entry{CRC32End(crc), 0, kUnboundProperty, -1};
        if (!ClassifyNode(node, level == 1, instance, entry))
            continue;
        if (entry.offset < 0 || static_cast<size_t>(entry.offset) + ValueSizeOf(entry.kind) > extent)
            continue;
        out.push_back(entry);
    }
}
} // namespace

int32_t CurveValueKindOfField(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBoundFloatField;
    if (std::strcmp(type, "bool") == 0 ||
        (std::strcmp(type, "UInt8") == 0 && (node.Node().m_MetaFlag & kIntegerAsBoolMetaFlag)))
        return kBoundBoolField;
    return kUnboundProperty;
}

FieldBindingTable* FieldBindingTable::Build(int32_t classID, MonoObject* instance, MonoClass* cacheKey, Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    const size_t extent = ExtentOf(object, instance);
    dynamic_array<FieldBindingEntry> entries(kMemTempAlloc);
    CollectEntries(tree, instance, extent, entries);
    // Stable, so that of equal CRCs the first field in the tree is found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FieldBindingEntry& a, const FieldBindingEntry& b) { return a.crc < b.crc; });

    void* block =
        ORBEL_MALLOC_ALIGNED(kMemAnimation, kTableHeaderSize + entries.size() * sizeof(FieldBindingEntry), 16);
    if (!block)
        return nullptr;
    FieldBindingTable* table = new (block) FieldBindingTable;
    table->scriptClass = cacheKey;
    table->classID = classID;
    table->entryCount = static_cast<int32_t>(entries.size());
    table->extent = extent;
    table->entries = reinterpret_cast<FieldBindingEntry*>(static_cast<uint8_t*>(block) + kTableHeaderSize);
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(FieldBindingEntry));
    return table;
}

void FieldBindingTable::Destroy(FieldBindingTable* table)
{
    ORBEL_FREE(kMemAnimation, table);
}

const FieldBindingEntry* FieldBindingTable::Find(uint32_t crc) const
{
    const FieldBindingEntry* first = entries;
    const FieldBindingEntry* end = first + entryCount;
    const FieldBindingEntry* found =
        std::lower_bound(first, end, crc, [](const FieldBindingEntry& entry, uint32_t key) { return entry.crc < key; });
    return found != end && found->crc == crc ? found : nullptr;
}

int32_t FieldBindingTable::Lookup(BoundProperty& bound, const GenericBinding& binding, Object& target, void* base) const
{
    const FieldBindingEntry* entry = Find(binding.attribute);
    if (!entry) {
        bound.kind = kUnboundProperty;
        return kBindingFailed;
    }
    bound.targetPtr = static_cast<uint8_t*>(base) + entry->offset;
    bound.kind = entry->kind;
    bound.handler = nullptr;
    bound.targetObject = &target;
    bound.referencedClassID = entry->referencedClassID;
    if (!binding.isPPtrCurve && entry->kind == kBoundBoolField)
        return kBoundBoolValue;
    if (!binding.isPPtrCurve && entry->kind == kBoundFloatField)
        return kBoundFloatValue;
    if (binding.isPPtrCurve && entry->kind == kBoundScriptObjectReference)
        return entry->referencedClassID;
    bound.targetPtr = nullptr;
    bound.targetObject = nullptr;
    bound.kind = kUnboundProperty;
    return kBindingFailed;
}
