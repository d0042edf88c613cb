#include "Runtime/Mono/ScriptArrayTransfer.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptValueTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace {
std::atomic<size_t> g_ArrayDataOffset{0};
std::atomic<bool> g_ListLayoutReported{false};

template <typename Mode>
constexpr bool kIsArrayStreamReader =
    std::is_same_v<Mode, BinaryStreamReader> || std::is_same_v<Mode, SwappedBinaryStreamReader>;
template <typename Mode>
constexpr bool kIsArrayReader = kIsArrayStreamReader<Mode> || std::is_same_v<Mode, TypeTreeReader>;

int32_t FieldOffsetByName(MonoClass* klass, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name);
    return field ? static_cast<int32_t>(Mono().mono_field_get_offset(field)) : -1;
}

// The class of a list's backing array, from its "_items" field.
MonoClass* ListItemsClass(MonoClass* listClass)
{
    MonoClassField* items = Mono().mono_class_get_field_from_name(listClass, "_items");
    MonoType* type = items ? Mono().mono_field_get_type(items) : nullptr;
    return type ? Mono().mono_class_from_mono_type(type) : nullptr;
}

void BuildReferenceNode(TypeTreeBuilder& builder, const char* name, MonoClass* klass, const void* address,
                        uint32_t metaFlags)
{
    const EngineString typeName = MakeReferenceTypeName(klass);
    builder.BeginTransfer(name, typeName.c_str(), address, metaFlags);
    int32_t fileID = 0;
    int64_t pathID = 0;
    builder.BeginTransfer("m_FileID", "int", nullptr, 1);
    builder.TransferBasicData(fileID);
    builder.EndTransfer();
    builder.BeginTransfer("m_PathID", "SInt64", nullptr, 1);
    builder.TransferBasicData(pathID);
    builder.EndTransfer();
    builder.EndTransfer();
}

template <typename Mode> void ExecuteReferenceField(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        BuildReferenceNode(transfer, data.fieldName, data.valueClass, address, data.metaFlags);
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        int instanceID = ReferenceInstanceID(address);
        transfer.TransferPPtr(instanceID);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        int instanceID = ReferenceInstanceID(address);
        if (data.metaFlags)
            transfer.PushMetaFlags(data.metaFlags);
        transfer.TransferPPtr(instanceID);
        if (data.metaFlags)
            transfer.PopMetaFlags();
        StoreScriptingReference(address, TypedScriptingObject(instanceID, transfer.GetFlags(), data.valueClass));
    } else {
        int instanceID = 0;
        if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
            // Any stored class name reads: the children carry the reference.
            if (transfer.BeginTransfer(data.fieldName, "PPtr<$>", nullptr, true) == TypeTreeReader::kNotStored)
                return;
            const bool plain = !transfer.CurrentStoredField().Node().m_IsArray;
            if (plain)
                transfer.TransferPPtr(instanceID);
            transfer.EndTransfer();
            if (!plain)
                return;
        } else {
            transfer.TransferPPtr(instanceID);
        }
        if (!transfer.GetCache().IsOutOfBounds())
            StoreScriptingReference(address, TypedScriptingObject(instanceID, transfer.GetFlags(), data.valueClass));
    }
}

// Element i of the slot becomes the object of ids[i]; a new array when the count differs.
void PutReferences(const dynamic_array<int>& ids, ScriptingArraySlot& slot, MonoClass* elementClass, int flags)
{
    if (!slot.array || slot.count != static_cast<int32_t>(ids.size())) {
        slot.array = NewScriptingArray(elementClass, ids.size());
        if (!slot.array) {
            slot.count = -1;
            return;
        }
        slot.count = static_cast<int32_t>(ids.size());
    }
    uint8_t* elements = ScriptingArrayElements(slot.array);
    for (size_t index = 0; index < ids.size(); ++index)
        StoreScriptingReference(elements + index * sizeof(MonoObject*),
                                TypedScriptingObject(ids[index], flags, elementClass));
}

void CollectReferences(const ScriptingArraySlot& slot, dynamic_array<int>& ids)
{
    const size_t count = slot.array && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
    ids.resize_uninitialized(count);
    const uint8_t* elements = count ? ScriptingArrayElements(slot.array) : nullptr;
    for (size_t index = 0; index < count; ++index)
        ids[index] = ReferenceInstanceID(elements + index * sizeof(MonoObject*));
}

template <typename Mode> void ExecuteReferenceArray(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    ScriptingArraySlot& slot = *state.arraySlot;
    dynamic_array<int> ids(kMemTempAlloc);
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.BeginTransfer(data.fieldName, "vector", nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        BuildReferenceNode(transfer, "data", data.elementClass, nullptr, 0);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        CollectReferences(slot, ids);
        int32_t count = static_cast<int32_t>(ids.size());
        transfer.TransferBasicData(count);
        for (int& id : ids)
            transfer.TransferPPtr(id);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        CollectReferences(slot, ids);
        if (data.metaFlags)
            transfer.PushMetaFlags(data.metaFlags);
        for (int& id : ids)
            transfer.TransferPPtr(id);
        if (data.metaFlags)
            transfer.PopMetaFlags();
        if (slot.array)
            PutReferences(ids, slot, data.elementClass, transfer.GetFlags());
    } else {
        constexpr size_t kStoredReferenceBytes = 12;
        bool read = false;
        if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
            if (transfer.BeginTransfer(data.fieldName, "vector", nullptr, true) == TypeTreeReader::kNotStored) {
                slot.count = -1;
                return;
            }
            int32_t count = 0;
            read = true;
            if (transfer.BeginArrayTransfer("Array", "Array", count)) {
                read = transfer.GetCache().CheckStoredCount(count, StoredArrayElementBytes(transfer, kStoredReferenceBytes));
                if (read) {
                    ids.resize_initialized(static_cast<size_t>(count), 0);
                    for (int& id : ids) {
                        if (transfer.BeginTransfer("data", "PPtr<$>", nullptr, true) == TypeTreeReader::kNotStored)
                            continue;
                        transfer.TransferPPtr(id);
                        transfer.EndTransfer();
                    }
                }
                transfer.EndArrayTransfer();
            }
            transfer.EndTransfer();
        } else {
            int32_t count = 0;
            transfer.TransferBasicData(count);
            read = transfer.GetCache().CheckStoredCount(count, kStoredReferenceBytes);
            if (read) {
                ids.resize_uninitialized(static_cast<size_t>(count));
                for (int& id : ids)
                    transfer.TransferPPtr(id);
            }
        }
        if (!read || transfer.GetCache().IsOutOfBounds()) {
            slot.count = -1;
            return;
        }
        PutReferences(ids, slot, data.elementClass, transfer.GetFlags());
    }
}

// The element executor for an element class, with the element's extra meta flags; null when arrays of it are
// not serialized here.
template <typename Mode>
TransferCommandExecutor ChooseArrayElementExecutor(ScriptFieldInfo& element, const CommonScriptingClasses& common,
                                                   ScriptValueKind& kind, bool& holdsReferences, bool& wrappedElement)
{
    holdsReferences = false;
    wrappedElement = false;
    if (element.typeCode == kScriptTypeSingleArray || element.typeCode == kScriptTypeGenericInstance)
        return nullptr; // arrays of arrays, lists of lists
    if (ChooseScriptValueKind(element, common, kind)) {
        // The elements are copied as the native value: the managed element must be exactly that wide.
        const size_t width = static_cast<size_t>(Mono().mono_class_array_element_size(element.valueClass));
        return width == GetScriptValueMemorySize(kind) ? GetScriptValueArrayExecutor<Mode>(kind) : nullptr;
    }
    if (element.typeCode == kScriptTypeClass && IsEngineObjectClass(element.valueClass, common)) {
        holdsReferences = true;
        return GetReferenceArrayExecutor<Mode>();
    }
    const ScriptWrappedKind wrapped = FindScriptWrappedKind(element.valueClass, common);
    if (wrapped != kScriptWrappedNone) {
        // Never a nested class, even in a mode without an executor for it.
        holdsReferences = WrappedKindHoldsReferences(wrapped);
        wrappedElement = true;
        return GetWrappedArrayExecutor<Mode>(wrapped);
    }
    return nullptr;
}
} // namespace

size_t GetScriptingArrayDataOffset()
{
    size_t offset = g_ArrayDataOffset.load(std::memory_order_relaxed);
    if (offset == 0) {
        // The runtime's own element address of a throwaway array gives the header's real size.
        MonoArray* probe = Mono().mono_array_new(Mono().mono_domain_get(), Mono().mono_get_byte_class(), 1);
        if (probe) {
            offset = static_cast<size_t>(Mono().mono_array_addr_with_size(probe, 1, 0) -
                                         reinterpret_cast<char*>(probe));
            g_ArrayDataOffset.store(offset, std::memory_order_relaxed);
        }
    }
    return offset;
}

size_t StoredArrayElementBytes(TypeTreeReader& reader, size_t fallback)
{
    const TypeTreeIterator array = reader.CurrentStoredField();
    const TypeTreeIterator size = array.IsNull() ? array : array.FirstChild();
    const TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
    if (element.IsNull())
        return 1;
    const int32_t bytes = element.Node().m_ByteSize;
    return bytes > 0 ? std::clamp(static_cast<size_t>(bytes), size_t(1), std::max(fallback, size_t(1))) : 1;
}

size_t ScriptingArrayElementSize(MonoArray* array)
{
    MonoClass* klass = Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(array));
    return static_cast<size_t>(Mono().mono_array_element_size(klass));
}

MonoArray* NewScriptingArray(MonoClass* elementClass, size_t length)
{
    return elementClass ? Mono().mono_array_new(Mono().mono_domain_get(), elementClass, length) : nullptr;
}

void StoreScriptingReference(void* address, MonoObject* value)
{
    Mono().mono_gc_wbarrier_generic_store(address, value);
}

MonoObject* TypedScriptingObject(int instanceID, int flags, MonoClass* klass)
{
    MonoObject* object = InstanceIDToScriptingObject(instanceID, flags);
    // A stored reference to an object of another class would break the field's type.
    if (object && klass && !Mono().mono_object_isinst(object, klass))
        return nullptr;
    return object;
}

int ReferenceInstanceID(const void* address)
{
    MonoObject* object = LoadScriptingReference(address);
    return object ? ScriptingObjectGetInstanceID(object) : 0;
}

size_t FillScriptingArrayWithWrappers(MonoArray* array, Object* const* objects, size_t count, size_t start)
{
    if (!array)
        return count;
    const size_t length = ScriptingArrayLength(array);
    uint8_t* elements = ScriptingArrayElements(array);
    for (size_t index = start; index < length; ++index) {
        const size_t source = index - start;
        MonoObject* wrapper = source < count ? ScriptingWrapperFor(objects[source]) : nullptr;
        StoreScriptingReference(elements + index * sizeof(MonoObject*), wrapper);
    }
    return count;
}

ScriptListFields OpenScriptList(MonoObject* list, MonoClass* elementClass)
{
    ScriptListFields fields;
    MonoClass* listClass = Mono().mono_object_get_class(list);
    if (!IsCorlibGenericList(listClass))
        RaiseArgumentException("The argument is not a List");
    if (!FindScriptListLayout(listClass, fields.itemsOffset, fields.sizeOffset, fields.versionOffset))
        RaiseArgumentException("The list's layout is not known to the engine");
    fields.base = reinterpret_cast<uint8_t*>(list);
    fields.items = reinterpret_cast<MonoArray*>(LoadScriptingReference(fields.base + fields.itemsOffset));
    std::memcpy(&fields.size, fields.base + fields.sizeOffset, sizeof(fields.size));
    if (fields.items) {
        MonoClass* arrayClass = Mono().mono_object_get_class(reinterpret_cast<MonoObject*>(fields.items));
        if (Mono().mono_class_get_rank(arrayClass) != 1 ||
            (elementClass && Mono().mono_class_get_element_class(arrayClass) != elementClass))
            RaiseArgumentException("The list's elements are not of type %s",
                                   elementClass ? Mono().mono_class_get_name(elementClass) : "(unknown)");
    }
    return fields;
}

uint8_t* ResizeScriptList(ScriptListFields& fields, MonoClass* elementClass, size_t count)
{
    if (count > size_t(INT32_MAX))
        return nullptr;
    if (!fields.items || ScriptingArrayLength(fields.items) < count) {
        MonoArray* items = NewScriptingArray(elementClass, count);
        if (!items)
            return nullptr;
        StoreScriptingReference(fields.base + fields.itemsOffset, reinterpret_cast<MonoObject*>(items));
        fields.items = items;
    }
    fields.size = int32_t(count);
    std::memcpy(fields.base + fields.sizeOffset, &fields.size, sizeof(fields.size));
    int32_t version = 0;
    std::memcpy(&version, fields.base + fields.versionOffset, sizeof(version));
    ++version;
    std::memcpy(fields.base + fields.versionOffset, &version, sizeof(version));
    return ScriptingArrayElements(fields.items);
}

size_t ScriptListReadableCount(const ScriptListFields& fields)
{
    if (!fields.items || fields.size <= 0)
        return 0;
    return std::min(size_t(fields.size), ScriptingArrayLength(fields.items));
}

bool FindScriptListLayout(MonoClass* listClass, int32_t& itemsOffset, int32_t& sizeOffset, int32_t& versionOffset)
{
    itemsOffset = FieldOffsetByName(listClass, "_items");
    sizeOffset = FieldOffsetByName(listClass, "_size");
    versionOffset = FieldOffsetByName(listClass, "_version");
    const int32_t instanceSize = Mono().mono_class_instance_size(listClass);
    const bool found = itemsOffset > 0 && sizeOffset > 0 && versionOffset > 0 &&
                       itemsOffset + static_cast<int32_t>(sizeof(void*)) <= instanceSize &&
                       sizeOffset + 4 <= instanceSize && versionOffset + 4 <= instanceSize;
    if (!found && !g_ListLayoutReported.exchange(true))
        ORBEL_ERROR("List fields are not serialized: the core library's List`1 has no fields _items, _size and "
                    "_version");
    return found;
}

ScriptArrayFieldAccessor::ScriptArrayFieldAccessor(const ScriptInstanceView& view, MonoClassField* field,
                                                   int32_t fieldOffset)
    : m_View(view), m_FieldOffset(fieldOffset)
{
    MonoType* type = field ? Mono().mono_field_get_type(field) : nullptr;
    MonoClass* klass = type ? Mono().mono_class_from_mono_type(type) : nullptr;
    if (!klass)
        return;
    m_IsList = IsCorlibGenericList(klass);
    MonoClass* arrayClass = klass;
    if (m_IsList) {
        if (!FindScriptListLayout(klass, m_ItemsOffset, m_SizeOffset, m_VersionOffset))
            return;
        arrayClass = ListItemsClass(klass);
        if (view.data) {
            m_List = LoadScriptingReference(ScriptFieldAddress(view, fieldOffset));
            if (!m_List) {
                m_List = Mono().mono_object_new(Mono().mono_domain_get(), klass);
                if (m_List)
                    RunDefaultConstructorLogged(m_List);
            }
        }
    }
    m_ElementClass = arrayClass ? Mono().mono_class_get_element_class(arrayClass) : nullptr;
    m_Valid = m_ElementClass != nullptr;
}

ScriptingArraySlot ScriptArrayFieldAccessor::Get() const
{
    ScriptingArraySlot slot;
    if (!m_Valid || !m_View.data)
        return slot;
    if (m_IsList) {
        if (!m_List)
            return slot;
        uint8_t* list = reinterpret_cast<uint8_t*>(m_List);
        slot.array = reinterpret_cast<MonoArray*>(LoadScriptingReference(list + m_ItemsOffset));
        int32_t size = 0;
        std::memcpy(&size, list + m_SizeOffset, sizeof(size));
        const size_t length = slot.array ? ScriptingArrayLength(slot.array) : 0;
        // A size beyond the backing array would read past it.
        slot.count = slot.array ? static_cast<int32_t>(std::clamp<int64_t>(size, 0, static_cast<int64_t>(length))) : -1;
        return slot;
    }
    slot.array = reinterpret_cast<MonoArray*>(LoadScriptingReference(ScriptFieldAddress(m_View, m_FieldOffset)));
    slot.count = slot.array ? static_cast<int32_t>(std::min<size_t>(ScriptingArrayLength(slot.array), INT32_MAX)) : -1;
    return slot;
}

void ScriptArrayFieldAccessor::Set(const ScriptingArraySlot& slot) const
{
    if (!m_Valid || !m_View.data)
        return;
    if (!m_IsList) {
        StoreScriptingReference(ScriptFieldAddress(m_View, m_FieldOffset), reinterpret_cast<MonoObject*>(slot.array));
        return;
    }
    if (!m_List)
        return;
    uint8_t* list = reinterpret_cast<uint8_t*>(m_List);
    StoreScriptingReference(list + m_ItemsOffset, reinterpret_cast<MonoObject*>(slot.array));
    const int32_t size = slot.array ? std::max(slot.count, 0) : 0;
    std::memcpy(list + m_SizeOffset, &size, sizeof(size));
    // Enumerators taken before the load see the list as changed.
    int32_t version = 0;
    std::memcpy(&version, list + m_VersionOffset, sizeof(version));
    version = static_cast<int32_t>(static_cast<uint32_t>(version) + 1);
    std::memcpy(list + m_VersionOffset, &version, sizeof(version));
    StoreScriptingReference(ScriptFieldAddress(m_View, m_FieldOffset), m_List);
}

void ScriptingArrayToVector(const ScriptingArraySlot& slot, ScriptStringVector& vector)
{
    vector.clear();
    if (!slot.array || slot.count <= 0)
        return;
    vector.resize(static_cast<size_t>(slot.count));
    const uint8_t* elements = ScriptingArrayElements(slot.array);
    for (size_t index = 0; index < vector.size(); ++index)
        if (MonoObject* string = LoadScriptingReference(elements + index * sizeof(MonoObject*)))
            vector[index] = ScriptingStringToStdString(reinterpret_cast<MonoString*>(string));
}

bool PrepareScriptingArraySlot(ScriptingArraySlot& slot, size_t count, MonoClass* elementClass)
{
    if (slot.array && slot.count == static_cast<int32_t>(count) && ScriptingArrayLength(slot.array) >= count)
        return true;
    slot.array = NewScriptingArray(elementClass, count);
    slot.count = slot.array ? static_cast<int32_t>(count) : -1;
    return slot.array != nullptr;
}

void VectorToScriptingArray(const ScriptStringVector& vector, ScriptingArraySlot& slot, MonoClass* elementClass)
{
    if (!PrepareScriptingArraySlot(slot, vector.size(), elementClass))
        return;
    uint8_t* elements = ScriptingArrayElements(slot.array);
    for (size_t index = 0; index < vector.size(); ++index) {
        const EngineString& text = vector[index];
        MonoString* string = Mono().mono_string_new_len(Mono().mono_domain_get(), text.data(),
                                                         static_cast<unsigned int>(text.size()));
        if (!string) // bytes that are no UTF-8
            string = Mono().mono_string_new_len(Mono().mono_domain_get(), "", 0);
        StoreScriptingReference(elements + index * sizeof(MonoObject*), reinterpret_cast<MonoObject*>(string));
    }
}

void BytesToScriptingArray(const uint8_t* bytes, size_t count, size_t elementSize, ScriptingArraySlot& slot,
                           MonoClass* elementClass)
{
    if (!PrepareScriptingArraySlot(slot, count, elementClass))
        return;
    // Only plain elements of the array's own width are copied: anything else would write past the array.
    if (count > 0 && ScriptingArrayElementSize(slot.array) == elementSize)
        std::memcpy(ScriptingArrayElements(slot.array), bytes, count * elementSize);
}

template <typename Mode> void ExecuteArrayCommand(const TransferCommandData& data, TransferRunState& state)
{
    ScriptArrayFieldAccessor accessor(state.view, data.field, data.fieldOffset);
    ScriptingArraySlot slot;
    if (state.view.data)
        slot = accessor.Get();
    if constexpr (std::is_same_v<Mode, BinaryStreamWriter> || std::is_same_v<Mode, ReferenceRemapTransfer>) {
        if (!state.view.data || slot.count == -1)
            slot = ScriptingArraySlot{NewScriptingArray(data.elementClass, 0), 0};
    }
    TransferRunState elementState{state.view, state.cursor, state.transfer, &slot};
    data.elementExecutor(data, elementState);
    state.cursor = elementState.cursor;
    if (!state.view.data || slot.count == -1 || !accessor.IsValid())
        return;
    if constexpr (kIsArrayReader<Mode>) {
        accessor.Set(slot);
    } else if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        if (static_cast<ReferenceRemapTransfer*>(state.transfer)->IsWritingBack())
            accessor.Set(slot);
    }
}

bool IsEngineObjectClass(MonoClass* klass, const CommonScriptingClasses& common)
{
    return klass && common.object && (klass == common.object || Mono().mono_class_is_subclass_of(klass, common.object, false));
}

EngineString MakeReferenceTypeName(MonoClass* klass)
{
    EngineString name("PPtr<$");
    if (klass)
        name += Mono().mono_class_get_name(klass);
    name += '>';
    return name;
}

bool ReferenceFieldFits(MonoClass* owner, int32_t offset)
{
    const size_t header = GetManagedObjectHeaderSize();
    const int32_t ownerSize = Mono().mono_class_instance_size(owner);
    return offset >= 0 && static_cast<size_t>(offset) >= header && ownerSize >= 0 &&
           static_cast<size_t>(offset) + sizeof(void*) <= static_cast<size_t>(ownerSize);
}

template <typename Mode> TransferCommandExecutor GetReferenceFieldExecutor()
{
    return &ExecuteReferenceField<Mode>;
}

template <typename Mode> TransferCommandExecutor GetReferenceArrayExecutor()
{
    return &ExecuteReferenceArray<Mode>;
}

bool DescribeArrayElement(MonoClass* owner, const ScriptFieldInfo& info, int32_t offset, ScriptFieldInfo& element)
{
    if (!ReferenceFieldFits(owner, offset))
        return false;
    ScriptArrayFieldAccessor accessor(ScriptInstanceView{true, nullptr, owner}, info.field, offset);
    if (!accessor.IsValid())
        return false;
    element = info;
    element.valueClass = accessor.ElementClass();
    element.type = Mono().mono_class_get_type(element.valueClass);
    element.typeCode = Mono().mono_type_get_type(element.type);
    element.depth = info.depth + 1;
    return true;
}

void SetArrayCommandElement(const ScriptFieldInfo& info, const ScriptFieldInfo& element, TransferCommandData& data)
{
    data.typeCode = IsCorlibGenericList(info.valueClass) ? kScriptTypeGenericInstance : kScriptTypeSingleArray;
    data.elementClass = element.valueClass;
    data.elementTypeCode = element.typeCode;
    data.elementTypeName = Mono().mono_class_get_name(element.valueClass);
}

template <typename Mode>
void CompileArrayFieldCommand(MonoClass* owner, ScriptFieldInfo& info, const CommonScriptingClasses& common,
                              TransferCommandList& list)
{
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    ScriptFieldInfo element;
    if (!DescribeArrayElement(owner, info, offset, element))
        return;
    TransferCommand command = MakeFieldCommand(info, offset, &ExecuteArrayCommand<Mode>);
    TransferCommandData& data = command.data;
    SetArrayCommandElement(info, element, data);
    ScriptValueKind kind = kScriptValueKindCount;
    bool holdsReferences = false;
    bool wrappedElement = false;
    data.elementExecutor = ChooseArrayElementExecutor<Mode>(element, common, kind, holdsReferences, wrappedElement);
    data.metaFlags = element.metaFlags; // the element kind's flags (bool, char) on top of the field's
    data.valueKind = kind;
    if (data.elementExecutor) {
        if ((info.key & kReferencesOnlyListFlag) && !holdsReferences)
            return;
        list.commands.push_back(command);
        return;
    }
    if (kind == kScriptValueKindCount && !wrappedElement &&
        (element.typeCode == kScriptTypeValueType || element.typeCode == kScriptTypeClass))
        CompileNestedClassArrayCommand<Mode>(element, command, list);
}

#define ORBEL_INSTANTIATE_ARRAY_MODE(Mode)                                                                             \
    template void ExecuteArrayCommand<Mode>(const TransferCommandData&, TransferRunState&);                            \
    template void CompileArrayFieldCommand<Mode>(MonoClass*, ScriptFieldInfo&, const CommonScriptingClasses&,          \
                                                 TransferCommandList&);                                                \
    template TransferCommandExecutor GetReferenceFieldExecutor<Mode>();                                                \
    template TransferCommandExecutor GetReferenceArrayExecutor<Mode>();
ORBEL_INSTANTIATE_ARRAY_MODE(BinaryStreamReader)
ORBEL_INSTANTIATE_ARRAY_MODE(SwappedBinaryStreamReader)
ORBEL_INSTANTIATE_ARRAY_MODE(BinaryStreamWriter)
ORBEL_INSTANTIATE_ARRAY_MODE(TypeTreeReader)
ORBEL_INSTANTIATE_ARRAY_MODE(TypeTreeBuilder)
ORBEL_INSTANTIATE_ARRAY_MODE(ReferenceRemapTransfer)
#undef ORBEL_INSTANTIATE_ARRAY_MODE
