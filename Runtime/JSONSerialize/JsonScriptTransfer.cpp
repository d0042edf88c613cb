#include "Runtime/JSONSerialize/JsonScriptTransfer.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/JSONSerialize/JsonTransferReader.h"
#include "Runtime/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptValueTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstring>

namespace {
// Element families of an array command beyond the value kinds.
constexpr int32_t kJsonReferenceElements = 100;
constexpr int32_t kJsonObjectElements = 101;

enum class MemberType : uint8_t
{
    kFloat,
    kByte,
    kWord,
    kVector3,
};

struct Member
{
    const char* name;
    MemberType type;
    uint8_t offset;
};

struct Layout
{
    const char* tag;
    int version;
    uint8_t count;
    Member members[16];
};

constexpr Member F(const char* name, int index)
{
    return Member{name, MemberType::kFloat, static_cast<uint8_t>(index * 4)};
}

// Indexed by kind - kScriptValueVector2. Matrix members run row by row over column-major memory.
const Layout kLayouts[] = {
    {"Vector2f", 1, 2, {F("x", 0), F("y", 1)}},
    {"Vector3f", 1, 3, {F("x", 0), F("y", 1), F("z", 2)}},
    {"Vector4f", 1, 4, {F("x", 0), F("y", 1), F("z", 2), F("w", 3)}},
    {"Rectf", 2, 4, {F("x", 0), F("y", 1), F("width", 2), F("height", 3)}},
    {"Quaternionf", 1, 4, {F("x", 0), F("y", 1), F("z", 2), F("w", 3)}},
    {"Matrix4x4f",
     1,
     16,
     {F("e00", 0), F("e01", 4), F("e02", 8), F("e03", 12), F("e10", 1), F("e11", 5), F("e12", 9), F("e13", 13),
      F("e20", 2), F("e21", 6), F("e22", 10), F("e23", 14), F("e30", 3), F("e31", 7), F("e32", 11), F("e33", 15)}},
    {"AABB", 1, 2, {Member{"m_Center", MemberType::kVector3, 0}, Member{"m_Extent", MemberType::kVector3, 12}}},
    {"ColorRGBA", 1, 4, {F("r", 0), F("g", 1), F("b", 2), F("a", 3)}},
    {"ColorRGBA",
     1,
     4,
     {Member{"r", MemberType::kByte, 0}, Member{"g", MemberType::kByte, 1}, Member{"b", MemberType::kByte, 2},
      Member{"a", MemberType::kByte, 3}}},
    {"BitField", 2, 1, {Member{"m_Bits", MemberType::kWord, 0}}},
};
static_assert(sizeof(kLayouts) / sizeof(kLayouts[0]) == kScriptValueKindCount - kScriptValueVector2);

const char* const kPrimitiveTags[] = {"bool",         "UInt16", "SInt8",  "UInt8", "SInt16", "UInt16", "int",
                                      "unsigned int", "SInt64", "UInt64", "float", "double", "string"};

const char* ValueTag(ScriptValueKind kind)
{
    return kind <= kScriptValueString ? kPrimitiveTags[kind] : kLayouts[kind - kScriptValueVector2].tag;
}

template <typename T> T Load(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template <typename T> void Store(uint8_t* address, T value)
{
    std::memcpy(address, &value, sizeof(T));
}

void StoreString(uint8_t* address, const EngineString& text)
{
    StoreScriptingReference(address, reinterpret_cast<MonoObject*>(
                                         ScriptingStringFromUTF8WithLength(text.data(), text.size())));
}

// Writing: the value at the address into the writer's current value.
void WriteStruct(JsonTransferWriter& writer, const Layout& layout, const uint8_t* address)
{
    if (layout.version > 1)
        writer.WriteSerializedVersion(layout.version);
    for (int index = 0; index < layout.count; ++index) {
        const Member& member = layout.members[index];
        const uint8_t* memberAddress = address + member.offset;
        switch (member.type) {
        case MemberType::kFloat:
            writer.TransferField(Load<float>(memberAddress), member.name, 0);
            break;
        case MemberType::kByte:
            writer.TransferField(Load<uint8_t>(memberAddress), member.name, 0);
            break;
        case MemberType::kWord:
            writer.TransferField(Load<uint32_t>(memberAddress), member.name, 0);
            break;
        case MemberType::kVector3:
            if (writer.BeginField(member.name, 0)) {
                WriteStruct(writer, kLayouts[kScriptValueVector3 - kScriptValueVector2], memberAddress);
                writer.EndField();
            }
            break;
        }
    }
}

void WriteValueHere(JsonTransferWriter& writer, ScriptValueKind kind, const uint8_t* address)
{
    switch (kind) {
    case kScriptValueBool:
        writer.SetBool(Load<uint8_t>(address) != 0);
        break;
    case kScriptValueChar:
    case kScriptValueUInt16:
        writer.SetUInt(Load<uint16_t>(address));
        break;
    case kScriptValueSInt8:
        writer.SetInt(Load<int8_t>(address));
        break;
    case kScriptValueUInt8:
        writer.SetUInt(Load<uint8_t>(address));
        break;
    case kScriptValueSInt16:
        writer.SetInt(Load<int16_t>(address));
        break;
    case kScriptValueInt:
        writer.SetInt(Load<int32_t>(address));
        break;
    case kScriptValueUnsignedInt:
        writer.SetUInt(Load<uint32_t>(address));
        break;
    case kScriptValueSInt64:
        writer.SetInt64(Load<int64_t>(address));
        break;
    case kScriptValueUInt64:
        writer.SetUInt64(Load<uint64_t>(address));
        break;
    case kScriptValueFloat:
        writer.SetDouble(static_cast<double>(Load<float>(address)));
        break;
    case kScriptValueDouble:
        writer.SetDouble(Load<double>(address));
        break;
    case kScriptValueString: {
        MonoString* string = reinterpret_cast<MonoString*>(LoadScriptingReference(address));
        const EngineString text = string ? ScriptingStringToStdString(string) : EngineString();
        writer.SetString(text.data(), text.size());
        break;
    }
    default:
        if (kind > kScriptValueString && kind < kScriptValueKindCount)
            WriteStruct(writer, kLayouts[kind - kScriptValueVector2], address);
        break;
    }
}

void WriteValue(JsonTransferWriter& writer, ScriptValueKind kind, const uint8_t* address, const char* name,
                uint32_t metaFlags)
{
    if (!writer.BeginField(name, metaFlags))
        return;
    WriteValueHere(writer, kind, address);
    writer.EndField();
}

// Reading: the current node into the value at the address; members that are missing keep their value.
void ReadStruct(JsonTransferReader& reader, const Layout& layout, uint8_t* address)
{
    for (int index = 0; index < layout.count; ++index) {
        const Member& member = layout.members[index];
        uint8_t* memberAddress = address + member.offset;
        if (member.type == MemberType::kVector3) {
            if (reader.BeginField(member.name, "Vector3f", 0)) {
                ReadStruct(reader, kLayouts[kScriptValueVector3 - kScriptValueVector2], memberAddress);
                reader.EndField();
            }
            continue;
        }
        if (member.type == MemberType::kFloat) {
            float value = Load<float>(memberAddress);
            reader.TransferField(value, member.name, 0);
            Store(memberAddress, value);
        } else if (member.type == MemberType::kByte) {
            uint8_t value = *memberAddress;
            reader.TransferField(value, member.name, 0);
            *memberAddress = value;
        } else {
            uint32_t value = Load<uint32_t>(memberAddress);
            reader.TransferField(value, member.name, 0);
            // Masks stored before the layer count grew keep their upper layers set.
            if (reader.WasFound() && std::strcmp(layout.tag, "BitField") == 0 && reader.GetSerializedVersion() == 1 &&
                (value & 0x20))
                value |= 0xFFFF0000u;
            Store(memberAddress, value);
        }
    }
}

void ReadValueHere(JsonTransferReader& reader, ScriptValueKind kind, uint8_t* address)
{
    switch (kind) {
    case kScriptValueBool:
        *address = reader.ReadBool() ? 1 : 0;
        break;
    case kScriptValueChar:
    case kScriptValueUInt16:
        Store(address, static_cast<uint16_t>(reader.ReadUInt()));
        break;
    case kScriptValueSInt8:
        Store(address, static_cast<int8_t>(reader.ReadInt()));
        break;
    case kScriptValueUInt8:
        Store(address, static_cast<uint8_t>(reader.ReadUInt()));
        break;
    case kScriptValueSInt16:
        Store(address, static_cast<int16_t>(reader.ReadInt()));
        break;
    case kScriptValueInt:
        Store(address, reader.ReadInt());
        break;
    case kScriptValueUnsignedInt:
        Store(address, reader.ReadUInt());
        break;
    case kScriptValueSInt64:
    case kScriptValueUInt64:
        Store(address, reader.ReadInt64());
        break;
    case kScriptValueFloat:
        Store(address, reader.ReadFloat());
        break;
    case kScriptValueDouble:
        Store(address, reader.ReadDouble());
        break;
    case kScriptValueString:
        StoreString(address, reader.ReadString());
        break;
    default:
        if (kind > kScriptValueString && kind < kScriptValueKindCount)
            ReadStruct(reader, kLayouts[kind - kScriptValueVector2], address);
        break;
    }
}

void RunNested(TransferCommandCursor commands, void* transfer, const ScriptInstanceView& view)
{
    RunTransferCommands(commands, transfer, view);
}

void ExecuteJsonCallback(const TransferCommandData& data, TransferRunState& state)
{
    InvokeSerializationCallback(data, state.view);
}

template <bool kWrite> void ExecuteJsonValue(const TransferCommandData& data, TransferRunState& state)
{
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    const ScriptValueKind kind = static_cast<ScriptValueKind>(data.valueKind);
    if constexpr (kWrite) {
        WriteValue(*static_cast<JsonTransferWriter*>(state.transfer), kind, address, data.fieldName, data.metaFlags);
    } else {
        JsonTransferReader& reader = *static_cast<JsonTransferReader*>(state.transfer);
        if (!reader.BeginField(data.fieldName, ValueTag(kind), data.metaFlags))
            return;
        ReadValueHere(reader, kind, address);
        reader.EndField();
    }
}

void WriteReference(JsonTransferWriter& writer, int instanceID)
{
    writer.TransferField(static_cast<int32_t>(instanceID), "m_FileID", 0);
    writer.TransferField(static_cast<int64_t>(0), "m_PathID", 0);
}

int ReadReference(JsonTransferReader& reader)
{
    int32_t instanceID = 0;
    reader.TransferField(instanceID, "m_FileID", 0);
    return instanceID;
}

template <bool kWrite> void ExecuteJsonReference(const TransferCommandData& data, TransferRunState& state)
{
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    if constexpr (kWrite) {
        JsonTransferWriter& writer = *static_cast<JsonTransferWriter*>(state.transfer);
        if (!writer.BeginField(data.fieldName, data.metaFlags))
            return;
        WriteReference(writer, ReferenceInstanceID(address));
        writer.EndField();
    } else {
        JsonTransferReader& reader = *static_cast<JsonTransferReader*>(state.transfer);
        if (!reader.BeginField(data.fieldName, "PPtr<$>", data.metaFlags))
            return;
        const int instanceID = ReadReference(reader);
        reader.EndField();
        StoreScriptingReference(address, TypedScriptingObject(instanceID, 0, data.valueClass));
    }
}

// The element objects of an array of script objects; a null class element is replaced by a new object.
struct ObjectElements
{
    uint8_t* elements = nullptr;
    size_t elementSize = 0;
    size_t count = 0;
    bool valueType = false;
    MonoClass* klass = nullptr;

    ObjectElements(const TransferCommandData& data, const ScriptingArraySlot& slot)
        : valueType(data.elementTypeCode == kScriptTypeValueType), klass(data.elementClass)
    {
        if (!slot.array || slot.count <= 0)
            return;
        elementSize = ScriptingArrayElementSize(slot.array);
        // An array whose element width is not the class's is left alone.
        if (elementSize != (valueType ? ValueTypeSize(klass) : sizeof(MonoObject*)))
            return;
        elements = ScriptingArrayElements(slot.array);
        count = std::min<size_t>(static_cast<size_t>(slot.count), ScriptingArrayLength(slot.array));
    }

    ScriptInstanceView View(size_t index) const
    {
        uint8_t* address = elements + index * elementSize;
        if (valueType)
            return ScriptInstanceView{false, address, klass};
        MonoObject* element = LoadScriptingReference(address);
        if (!element) {
            element = NewConstructedObject(klass);
            if (element)
                StoreScriptingReference(address, element);
        }
        return ScriptInstanceView{true, element, klass};
    }
};

// A new array of count elements in the slot unless it already has that many.
void PrepareSlot(ScriptingArraySlot& slot, size_t count, MonoClass* elementClass)
{
    if (slot.array && slot.count == static_cast<int32_t>(count))
        return;
    slot.array = NewScriptingArray(elementClass, count);
    slot.count = slot.array ? static_cast<int32_t>(count) : -1;
}

void WriteArrayElements(JsonTransferWriter& writer, const TransferCommandData& data, const ScriptingArraySlot& slot,
                        const TransferCommandCursor& nested)
{
    const size_t count = slot.array && slot.count > 0 ? static_cast<size_t>(slot.count) : 0;
    if (data.valueKind == kJsonObjectElements) {
        const ObjectElements elements(data, slot);
        for (size_t index = 0; index < elements.count; ++index) {
            const ScriptInstanceView view = elements.View(index);
            if (!view.data || !writer.BeginField("data", 0))
                continue;
            RunNested(nested, &writer, view);
            writer.EndField();
        }
        return;
    }
    const uint8_t* elements = count ? ScriptingArrayElements(slot.array) : nullptr;
    if (data.valueKind == kJsonReferenceElements) {
        for (size_t index = 0; index < count; ++index) {
            if (!writer.BeginField("data", 0))
                continue;
            WriteReference(writer, ReferenceInstanceID(elements + index * sizeof(MonoObject*)));
            writer.EndField();
        }
        return;
    }
    const ScriptValueKind kind = static_cast<ScriptValueKind>(data.valueKind);
    const size_t size = GetScriptValueMemorySize(kind);
    for (size_t index = 0; index < count; ++index)
        WriteValue(writer, kind, elements + index * size, "data", 0);
}

// Reads the JSON array into the slot (a new array when the count differs); false leaves the field unchanged.
bool ReadArrayElements(JsonTransferReader& reader, const TransferCommandData& data, const rapidjson::Value& node,
                       ScriptingArraySlot& slot, const TransferCommandCursor& nested)
{
    const size_t count = node.Size();
    if (data.valueKind == kJsonObjectElements) {
        PrepareSlot(slot, count, data.elementClass);
        const ObjectElements elements(data, slot);
        const char* tag = data.elementTypeName ? data.elementTypeName : "Generic Mono";
        for (size_t index = 0; index < elements.count; ++index) {
            const ScriptInstanceView view = elements.View(index);
            if (!view.data)
                continue;
            reader.BeginElement(node[static_cast<rapidjson::SizeType>(index)], tag);
            RunNested(nested, &reader, view);
            reader.EndField();
        }
        return slot.count >= 0;
    }
    if (data.valueKind == kJsonReferenceElements) {
        dynamic_array<int> ids(kMemTempAlloc);
        ids.resize_initialized(count, 0);
        for (size_t index = 0; index < count; ++index) {
            reader.BeginElement(node[static_cast<rapidjson::SizeType>(index)], "PPtr<$>");
            ids[index] = ReadReference(reader);
            reader.EndField();
        }
        PrepareSlot(slot, count, data.elementClass);
        if (slot.count < 0)
            return false;
        uint8_t* elements = ScriptingArrayElements(slot.array);
        for (size_t index = 0; index < count; ++index)
            StoreScriptingReference(elements + index * sizeof(MonoObject*),
                                    TypedScriptingObject(ids[index], 0, data.elementClass));
        return true;
    }
    const ScriptValueKind kind = static_cast<ScriptValueKind>(data.valueKind);
    if (kind == kScriptValueString) {
        ScriptStringVector strings(count);
        for (size_t index = 0; index < count; ++index) {
            reader.BeginElement(node[static_cast<rapidjson::SizeType>(index)], "string");
            strings[index] = reader.ReadString();
            reader.EndField();
        }
        VectorToScriptingArray(strings, slot, data.elementClass);
        return slot.count >= 0;
    }
    const size_t size = GetScriptValueMemorySize(kind);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(count * size, 0);
    for (size_t index = 0; index < count; ++index) {
        uint8_t* address = bytes.data() + index * size;
        const rapidjson::Value& element = node[static_cast<rapidjson::SizeType>(index)];
        reader.BeginElement(element, ValueTag(kind));
        // Packed colours are read from their "rgba" word when present, else from their four members.
        if (kind == kScriptValueColor32 && element.IsObject() && element.HasMember("rgba")) {
            uint32_t word = 0;
            reader.TransferField(word, "rgba", 0);
            const uint8_t channels[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                         static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
            std::memcpy(address, channels, 4);
        } else {
            ReadValueHere(reader, kind, address);
        }
        reader.EndField();
        // A managed bool holds 0 or 1 only.
        if (data.elementTypeCode == kScriptTypeBoolean)
            *address = *address != 0;
    }
    BytesToScriptingArray(bytes.data(), count, size, slot, data.elementClass);
    return slot.count >= 0;
}

template <bool kWrite> void ExecuteJsonArray(const TransferCommandData& data, TransferRunState& state)
{
    const TransferCommandCursor nested =
        TakeNestedCommands(state, data.valueKind == kJsonObjectElements ? data.nestedCommandCount : 0);
    if (!state.view.data)
        return;
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    const bool wasNull = LoadScriptingReference(address) == nullptr;
    ScriptArrayFieldAccessor accessor(state.view, data.field, data.fieldOffset);
    if (!accessor.IsValid())
        return;
    ScriptingArraySlot slot = accessor.Get();
    if constexpr (kWrite) {
        JsonTransferWriter& writer = *static_cast<JsonTransferWriter*>(state.transfer);
        if (!writer.BeginField(data.fieldName, data.metaFlags))
            return;
        writer.SetArray(slot.array && slot.count > 0 ? static_cast<size_t>(slot.count) : 0);
        WriteArrayElements(writer, data, slot, nested);
        writer.EndField();
    } else {
        JsonTransferReader& reader = *static_cast<JsonTransferReader*>(state.transfer);
        bool store = false;
        if (reader.BeginField(data.fieldName, "vector", data.metaFlags)) {
            const rapidjson::Value& node = reader.Current();
            if (node.IsNull()) {
                PrepareSlot(slot, 0, data.elementClass);
                store = slot.count == 0;
            } else if (node.IsArray()) {
                store = ReadArrayElements(reader, data, node, slot, nested);
            } else {
                ReportMessage("Unexpected node type.", 0, "", 273, kReportError);
            }
            reader.EndField();
        }
        const bool isList = data.typeCode == kScriptTypeGenericInstance;
        if (!store && isList && wasNull) {
            // A list field always ends up holding a list.
            slot = ScriptingArraySlot{NewScriptingArray(data.elementClass, 0), 0};
            store = slot.array != nullptr;
        }
        if (store)
            accessor.Set(slot);
    }
}

template <bool kWrite> void ExecuteJsonNested(const TransferCommandData& data, TransferRunState& state)
{
    const TransferCommandCursor nested = TakeNestedCommands(state, data.nestedCommandCount);
    if (!state.view.data)
        return;
    // A null class field gets its new object first, in both directions.
    const ScriptInstanceView view = GetNestedObjectView(data, state.view);
    if (!view.data)
        return;
    if constexpr (kWrite) {
        JsonTransferWriter& writer = *static_cast<JsonTransferWriter*>(state.transfer);
        if (!writer.BeginField(data.fieldName, data.metaFlags))
            return;
        RunNested(nested, &writer, view);
        writer.EndField();
    } else {
        JsonTransferReader& reader = *static_cast<JsonTransferReader*>(state.transfer);
        if (!reader.BeginField(data.fieldName, data.typeName, data.metaFlags))
            return;
        RunNested(nested, &reader, view);
        reader.EndField();
    }
}

template <bool kWrite>
void BuildJsonCommands(MonoClass* klass, int depth, TransferCommandList& list, bool baseWalk);

template <bool kWrite>
void AppendNestedCommands(TransferCommand& command, MonoClass* klass, int depth, TransferCommandList& list)
{
    TransferCommandList nested;
    nested.depthLimitReported = list.depthLimitReported;
    BuildJsonCommands<kWrite>(klass, depth, nested, false);
    command.data.nestedCommandCount = static_cast<int32_t>(nested.commands.size());
    list.commands.push_back(command);
    for (const TransferCommand& inner : nested.commands)
        list.commands.push_back(inner);
    list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
}

bool IsNestedCandidate(const ScriptFieldInfo& info)
{
    return (info.typeCode == kScriptTypeValueType || info.typeCode == kScriptTypeClass) &&
           !Mono().mono_class_is_enum(info.valueClass) && IsSerializableNestedClass(info.valueClass);
}

template <bool kWrite>
void AddJsonArrayCommand(MonoClass* owner, const ScriptFieldInfo& info, int32_t offset,
                         const CommonScriptingClasses& common, TransferCommandList& list)
{
    ScriptFieldInfo element;
    if (!DescribeArrayElement(owner, info, offset, element))
        return;
    if (element.typeCode == kScriptTypeSingleArray || element.typeCode == kScriptTypeGenericInstance)
        return; // arrays of arrays, lists of lists
    TransferCommand command = MakeFieldCommand(info, offset, &ExecuteJsonArray<kWrite>);
    TransferCommandData& data = command.data;
    SetArrayCommandElement(info, element, data);
    ScriptValueKind kind;
    if (ChooseScriptValueKind(element, common, kind)) {
        // The elements are copied as the native value: the managed element must be exactly that wide.
        if (static_cast<size_t>(Mono().mono_class_array_element_size(element.valueClass)) !=
            GetScriptValueMemorySize(kind))
            return;
        data.valueKind = kind == kScriptValueBool ? kScriptValueUInt8 : kind; // bool elements are numbers
        data.metaFlags = element.metaFlags;
        list.commands.push_back(command);
    } else if (element.typeCode == kScriptTypeClass && IsEngineObjectClass(element.valueClass, common)) {
        data.valueKind = kJsonReferenceElements;
        list.commands.push_back(command);
    } else if (IsNestedCandidate(element)) {
        data.valueKind = kJsonObjectElements;
        AppendNestedCommands<kWrite>(command, element.valueClass, element.depth, list);
    }
}

template <bool kWrite>
void AddJsonFieldCommand(MonoClass* owner, ScriptFieldInfo& info, const CommonScriptingClasses& common,
                         TransferCommandList& list)
{
    const int32_t offset = static_cast<int32_t>(Mono().mono_field_get_offset(info.field));
    if (IsArrayOrListClass(info.valueClass)) {
        AddJsonArrayCommand<kWrite>(owner, info, offset, common, list);
        return;
    }
    ScriptValueKind kind;
    if (ChooseScriptValueKind(info, common, kind)) {
        if (!FieldFitsKind(owner, info, kind, offset))
            return;
        TransferCommand command = MakeFieldCommand(info, offset, &ExecuteJsonValue<kWrite>);
        command.data.valueKind = kind;
        list.commands.push_back(command);
        return;
    }
    if (info.typeCode == kScriptTypeClass && IsEngineObjectClass(info.valueClass, common)) {
        if (ReferenceFieldFits(owner, offset))
            list.commands.push_back(MakeFieldCommand(info, offset, &ExecuteJsonReference<kWrite>));
        return;
    }
    if (!IsNestedCandidate(info))
        return;
    if (!NestedFieldFits(owner, info, offset))
        return;
    TransferCommand command = MakeFieldCommand(info, offset, &ExecuteJsonNested<kWrite>);
    AppendNestedCommands<kWrite>(command, info.valueClass, info.depth + 1, list);
}

template <bool kWrite> void BuildJsonCommands(MonoClass* klass, int depth, TransferCommandList& list, bool baseWalk)
{
    if (!klass)
        return;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Both directions call both callbacks around the fields.
    if (!baseWalk)
        AppendSerializationCallbackCommand(common.iSerializationCallbackReceiver, klass, common.onBeforeSerialize, list,
                                           false, true, &ExecuteJsonCallback);
    MonoClass* parent = Mono().mono_class_get_parent(klass);
    if (parent && parent != common.monoBehaviour && parent != common.scriptableObject && parent != common.object)
        BuildJsonCommands<kWrite>(parent, depth, list, true);
    const TransferListKey key = kWrite ? kJsonWriteListKey : kJsonReadListKey;
    void* iterator = nullptr;
    while (MonoClassField* field = Mono().mono_class_get_fields(klass, &iterator)) {
        ScriptFieldInfo info = MakeScriptFieldInfo(field, key, depth);
        if (info.valueClass && IsSerializedScriptField(list, klass, depth, info, common))
            AddJsonFieldCommand<kWrite>(klass, info, common, list);
    }
    if (!baseWalk)
        AppendSerializationCallbackCommand(common.iSerializationCallbackReceiver, klass, common.onAfterDeserialize,
                                           list, true, false, &ExecuteJsonCallback);
}

void RunList(const TransferCommandList& list, void* transfer, MonoObject* object, MonoClass* klass)
{
    if (list.commands.empty())
        return;
    const TransferCommand* first = list.commands.data();
    const TransferCommand* end = first + list.commands.size();
    TransferCommandCursor cursor{first, first, end, static_cast<int32_t>(list.commands.size())};
    RunTransferCommands(cursor, transfer, ScriptInstanceView{true, object, klass});
}

template <bool kWrite> void BuildIntoCache(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported)
{
    TransferCommandList list;
    list.depthLimitReported = depthLimitReported;
    BuildJsonCommands<kWrite>(klass, 0, list, false);
    AddTransferCommandCacheEntry(cache, kWrite ? kJsonWriteListKey : kJsonReadListKey, list.commands);
    depthLimitReported = depthLimitReported || list.depthLimitReported;
}
} // namespace

void BuildJsonWriteCommands(MonoClass* klass, TransferCommandList& list)
{
    BuildJsonCommands<true>(klass, 0, list, false);
}

void BuildJsonReadCommands(MonoClass* klass, TransferCommandList& list)
{
    BuildJsonCommands<false>(klass, 0, list, false);
}

void TransferScriptObjectToJson(JsonTransferWriter& writer, MonoObject* object, MonoClass* klass)
{
    TransferCommandList list;
    BuildJsonWriteCommands(klass, list);
    RunList(list, &writer, object, klass);
}

void TransferScriptObjectFromJson(JsonTransferReader& reader, MonoObject* object, MonoClass* klass)
{
    TransferCommandList list;
    BuildJsonReadCommands(klass, list);
    RunList(list, &reader, object, klass);
}

void JsonWriteCommandBuilder(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported)
{
    BuildIntoCache<true>(klass, cache, depthLimitReported);
}

void JsonReadCommandBuilder(MonoClass* klass, TransferCommandCache& cache, bool& depthLimitReported)
{
    BuildIntoCache<false>(klass, cache, depthLimitReported);
}
