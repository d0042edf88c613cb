#pragma once

#include "Runtime/Foundation/Utilities/AnimationBinding.h"

#include <cstddef>
#include <cstdint>

class Object;
typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
class TypeTreeIterator;

// Generated type trees mark fields of a script's managed instance with the top bit of their byte offset.
constexpr uint32_t kScriptInstanceOffsetBit = 0x80000000u;

// What a curve can write into a field by its type: kBoundFloatField for "float", kBoundBoolField for "bool" and
// for "UInt8" marked as a boolean, kUnboundProperty otherwise.
int32_t CurveValueKindOfField(const TypeTreeIterator& node);

// One bindable field: the CRC-32 of its dotted path, where it lies, what it holds.
struct FieldBindingEntry
{
    uint32_t crc;
    int32_t offset;            // from the native object or, for script fields, from the managed instance
    int32_t kind;              // kBoundFloatField, kBoundBoolField or kBoundScriptObjectReference
    int32_t referencedClassID; // kind 9: the engine class of the field's type; -1 otherwise
};
static_assert(sizeof(FieldBindingEntry) == 16, "entries are 16 bytes");

// The bindable fields of one class (native) or one script class, sorted by CRC. Header and entries are one block.
struct FieldBindingTable
{
    MonoClass* scriptClass; // the cache key of a script table; null for native classes
    int32_t classID;
    int32_t entryCount;
    // Bytes of the object (or instance) the table was built from: every entry lies inside them.
    size_t extent;
    FieldBindingEntry* entries;

    // The table of the object's fields; with an instance, of its script's fields (native fields are left out).
    // Null when the block cannot be had.
    static FieldBindingTable* Build(int32_t classID, MonoObject* instance, MonoClass* cacheKey, Object& object);
    static void Destroy(FieldBindingTable* table);

    // The entry of the binding's attribute bound on the target at base; a value type code, kind 0 and -1 without
    // an entry or for a curve of the wrong kind. Base must cover the table's extent.
    int32_t Lookup(BoundProperty& bound, const GenericBinding& binding, Object& target, void* base) const;
    const FieldBindingEntry* Find(uint32_t crc) const;
};
