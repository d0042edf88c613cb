#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/TransferCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct ScriptFieldInfo;
struct CommonScriptingClasses;
class TypeTreeReader;

// Array and List`1 fields of scripts, and the managed-array services the element executors and the JSON
// transfer share. Array layout (where the elements start, how wide one is) comes from the runtime, never from a
// fixed header size.

// The managed array an element-array executor reads or fills: the array (or null) and its element count (the
// length, or a list's size); -1 when there is no array to store.
struct ScriptingArraySlot
{
    MonoArray* array = nullptr;
    int32_t count = -1;
};

// Offset of element 0 from the start of a managed array, asked of the runtime once.
size_t GetScriptingArrayDataOffset();
inline uint8_t* ScriptingArrayElements(MonoArray* array)
{
    return reinterpret_cast<uint8_t*>(array) + GetScriptingArrayDataOffset();
}
// Bytes per element of the array's class (a reference for class elements).
size_t ScriptingArrayElementSize(MonoArray* array);
size_t ScriptingArrayLength(MonoArray* array);
// The elements of a managed array as T, with its own length in count; null (count 0) for a null array or one
// whose elements are not T's size.
template <typename T> const T* TypedScriptingArrayElements(MonoArray* array, size_t& count)
{
    count = 0;
    if (!array || ScriptingArrayElementSize(array) != sizeof(T))
        return nullptr;
    count = ScriptingArrayLength(array);
    return reinterpret_cast<const T*>(ScriptingArrayElements(array));
}
MonoArray* NewScriptingArray(MonoClass* elementClass, size_t length);
// Stores a managed reference into a field, array slot or list through the collector's write barrier.
void StoreScriptingReference(void* address, MonoObject* value);
inline MonoObject* LoadScriptingReference(const void* address)
{
    MonoObject* value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}
// The managed object of an instance ID when it is of the class (a reference field's type), else null.
MonoObject* TypedScriptingObject(int instanceID, int flags, MonoClass* klass);
// The instance ID of the managed reference stored at the address; 0 for null.
int ReferenceInstanceID(const void* address);

// Stores the managed wrapper of each native object from start on, then nulls the rest of the array; returns the
// number of native objects.
class Object;
size_t FillScriptingArrayWithWrappers(MonoArray* array, Object* const* objects, size_t count, size_t start);

// The field behind an array or list field: for a list, its backing array ("_items") and its size ("_size").
class ScriptArrayFieldAccessor
{
public:
    // fieldOffset as the runtime gives it; a null list field in a view with data gets a new constructed list
    // (stored only by Set).
    ScriptArrayFieldAccessor(const ScriptInstanceView& view, MonoClassField* field, int32_t fieldOffset);

    // False for a list class whose backing fields were not found.
    bool IsValid() const { return m_Valid; }
    MonoClass* ElementClass() const { return m_ElementClass; }
    // {null, -1} without data or array.
    ScriptingArraySlot Get() const;
    void Set(const ScriptingArraySlot& slot) const;

private:
    ScriptInstanceView m_View;
    int32_t m_FieldOffset;
    MonoObject* m_List = nullptr;
    bool m_IsList = false;
    bool m_Valid = false;
    int32_t m_ItemsOffset = 0;
    int32_t m_SizeOffset = 0;
    int32_t m_VersionOffset = 0;
    MonoClass* m_ElementClass = nullptr;
};

// Where a list class keeps its backing array, size and version; false (reported once) when the core library's
// list has another layout.
bool FindScriptListLayout(MonoClass* listClass, int32_t& itemsOffset, int32_t& sizeOffset, int32_t& versionOffset);

// A script's list handed to a call that takes any object: its field offsets, backing array and count.
struct ScriptListFields
{
    uint8_t* base = nullptr;
    int32_t itemsOffset = 0;
    int32_t sizeOffset = 0;
    int32_t versionOffset = 0;
    MonoArray* items = nullptr;
    int32_t size = 0;
};

// The list's fields, after checking that it is the core library's List whose backing array (when it has one) is
// a one-dimensional array of elementClass (of any element for null); raises ArgumentException otherwise, so no other object's memory is read
// or written as the list's storage. The count is not checked against the array here.
ScriptListFields OpenScriptList(MonoObject* list, MonoClass* elementClass);
// Makes an opened list hold count elements: a new backing array of elementClass when the current one is shorter
// (a longer one is kept, its elements past count as they were), the count set and the version raised by one.
// Answers where the elements start for the caller to write, null (the list unchanged) when no array could be made.
uint8_t* ResizeScriptList(ScriptListFields& fields, MonoClass* elementClass, size_t count);
// The list's count cut to its backing array (0 without one), so that reads stay inside the array.
size_t ScriptListReadableCount(const ScriptListFields& fields);

// Copies the first slot.count elements of a managed array of plain elements into a vector.
template <typename T> void ScriptingArrayToVector(const ScriptingArraySlot& slot, dynamic_array<T>& vector)
{
    vector.clear();
    if (!slot.array || slot.count <= 0)
        return;
    vector.resize_uninitialized(static_cast<size_t>(slot.count));
    std::memcpy(vector.data(), ScriptingArrayElements(slot.array), vector.size() * sizeof(T));
}
using ScriptStringVector = std::vector<EngineString, stl_allocator<EngineString, kMemTempAlloc>>;
// A null element gives an empty string.
void ScriptingArrayToVector(const ScriptingArraySlot& slot, ScriptStringVector& vector);

// The slot's array when it already has count elements, else a new one put into the slot; false when none could
// be made.
bool PrepareScriptingArraySlot(ScriptingArraySlot& slot, size_t count, MonoClass* elementClass);
// Puts a vector into the slot: a new array of elementClass when the count differs, else the slot's array
// overwritten in place.
template <typename T>
void VectorToScriptingArray(const dynamic_array<T>& vector, ScriptingArraySlot& slot, MonoClass* elementClass);
// Every element becomes a new managed string, never null.
void VectorToScriptingArray(const ScriptStringVector& vector, ScriptingArraySlot& slot, MonoClass* elementClass);
// The byte form of the above for elements of elementSize bytes (the vector holds count x elementSize).
void BytesToScriptingArray(const uint8_t* bytes, size_t count, size_t elementSize, ScriptingArraySlot& slot,
                           MonoClass* elementClass);

template <typename T>
void VectorToScriptingArray(const dynamic_array<T>& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    BytesToScriptingArray(reinterpret_cast<const uint8_t*>(vector.data()), vector.size(), sizeof(T), slot,
                          elementClass);
}

// The array command of the mode's family: gets the slot, runs the element executor, stores back for readers.
template <typename Mode> void ExecuteArrayCommand(const TransferCommandData& data, TransferRunState& state);

// Appends the command of an array or list field (followed by the element class's commands for nested classes),
// or nothing.
template <typename Mode>
void CompileArrayFieldCommand(MonoClass* owner, ScriptFieldInfo& info, const CommonScriptingClasses& common,
                              TransferCommandList& list);

// Object references: the executor of a field holding an engine object, and of arrays of them.
bool IsEngineObjectClass(MonoClass* klass, const CommonScriptingClasses& common);
template <typename Mode> TransferCommandExecutor GetReferenceFieldExecutor();
template <typename Mode> TransferCommandExecutor GetReferenceArrayExecutor();
// "PPtr<$" + class name + ">" ("PPtr<$>" without a class).
EngineString MakeReferenceTypeName(MonoClass* klass);

// The fewest bytes one stored element of the reader's open array takes, at most fallback and at least 1: what a
// stored count is checked against before anything is sized by it.
size_t StoredArrayElementBytes(TypeTreeReader& reader, size_t fallback);

// True when a pointer-sized field at this offset lies inside the owner's instance.
bool ReferenceFieldFits(MonoClass* owner, int32_t offset);

// The element description of an array or list field at this offset, one level deeper; false when the field
// cannot hold a container here.
bool DescribeArrayElement(MonoClass* owner, const ScriptFieldInfo& info, int32_t offset, ScriptFieldInfo& element);
// An array command's container fields: whether it is a list, and its element's class, type code and name.
void SetArrayCommandElement(const ScriptFieldInfo& info, const ScriptFieldInfo& element, TransferCommandData& data);
