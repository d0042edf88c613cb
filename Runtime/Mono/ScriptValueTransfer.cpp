#include "Runtime/Mono/ScriptValueTransfer.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {
// The members of a stored structure: floats, 32-bit words, the packed colour's four bytes, or a nested
// "Vector3f".
enum class MemberType : uint8_t
{
    kFloat,
    kWord,
    kPackedColor,
    kVector3,
};

struct StructMember
{
    const char* name;
    MemberType type;
    uint8_t offset;
    uint32_t metaFlags;
};

constexpr uint32_t kSmallValueFlag = 0x200000;
constexpr int kMaxMembers = 16;

struct StructLayout
{
    const char* typeName;
    int16_t version;
    // Added to the node once it is begun, so its members inherit it.
    uint32_t nodeMetaFlags;
    uint8_t byteSize;
    uint8_t memberCount;
    StructMember members[kMaxMembers];
};

constexpr StructMember Float(const char* name, int index, uint32_t metaFlags = 0)
{
    return StructMember{name, MemberType::kFloat, static_cast<uint8_t>(index * 4), metaFlags};
}

// Indexed by kind - kScriptValueVector2. Matrix members run row by row over column-major memory.
const StructLayout kStructLayouts[] = {
    {"Vector2f", 1, kSmallValueFlag, 8, 2, {Float("x", 0), Float("y", 1)}},
    {"Vector3f", 1, kSmallValueFlag, 12, 3, {Float("x", 0), Float("y", 1), Float("z", 2)}},
    {"Vector4f", 1, kSmallValueFlag, 16, 4, {Float("x", 0), Float("y", 1), Float("z", 2), Float("w", 3)}},
    {"Rectf", 2, 0, 16, 4, {Float("x", 0), Float("y", 1), Float("width", 2), Float("height", 3)}},
    {"Quaternionf", 1, kSmallValueFlag, 16, 4, {Float("x", 0), Float("y", 1), Float("z", 2), Float("w", 3)}},
    {"Matrix4x4f",
     1,
     0,
     64,
     16,
     {Float("e00", 0), Float("e01", 4), Float("e02", 8), Float("e03", 12), Float("e10", 1), Float("e11", 5),
      Float("e12", 9), Float("e13", 13), Float("e20", 2), Float("e21", 6), Float("e22", 10), Float("e23", 14),
      Float("e30", 3), Float("e31", 7), Float("e32", 11), Float("e33", 15)}},
    {"AABB",
     1,
     0,
     24,
     2,
     {StructMember{"m_Center", MemberType::kVector3, 0, 0}, StructMember{"m_Extent", MemberType::kVector3, 12, 0}}},
    {"ColorRGBA", 1, kSmallValueFlag, 16, 4, {Float("r", 0, 1), Float("g", 1, 1), Float("b", 2, 1), Float("a", 3, 1)}},
    {"ColorRGBA", 2, 0, 4, 1, {StructMember{"rgba", MemberType::kPackedColor, 0, 1}}},
    {"BitField", 2, 0, 4, 1, {StructMember{"m_Bits", MemberType::kWord, 0, 0x400001}}},
};
static_assert(sizeof(kStructLayouts) / sizeof(kStructLayouts[0]) == kScriptValueKindCount - kScriptValueVector2,
              "one layout per structure kind");

const StructLayout& Vector3Layout()
{
    return kStructLayouts[kScriptValueVector3 - kScriptValueVector2];
}

const StructLayout* FindStructLayout(int32_t kind)
{
    return kind >= kScriptValueVector2 && kind < kScriptValueKindCount ? &kStructLayouts[kind - kScriptValueVector2]
                                                                       : nullptr;
}

// The byte size a stored primitive type must have; 0 for names that are no primitive.
int32_t StoredPrimitiveSize(const char* type)
{
    static const struct
    {
        const char* name;
        int32_t size;
    } kSizes[] = {{"bool", 1}, {"char", 1},         {"SInt8", 1}, {"UInt8", 1},  {"SInt16", 2}, {"UInt16", 2},
                  {"int", 4},  {"unsigned int", 4}, {"float", 4}, {"SInt64", 8}, {"UInt64", 8}, {"double", 8}};
    for (const auto& entry : kSizes)
        if (std::strcmp(entry.name, type) == 0)
            return entry.size;
    return 0;
}

enum class StoredRead
{
    kNone,
    kRead,
    kConverted,
};

// One primitive read through the stored tree. The stored node must be a leaf of the size its type has, so a
// damaged tree can neither make the read wider than the field nor read an array as a number; otherwise, or when
// the data runs out, the destination keeps its value.
template <typename T>
StoredRead ReadStoredPrimitive(TypeTreeReader& reader, uint8_t* address, const char* name, const char* typeName)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginTransfer(name, typeName, &converter, false);
    if (result == TypeTreeReader::kNotStored)
        return StoredRead::kNone;
    StoredRead outcome = StoredRead::kNone;
    const TypeTreeIterator stored = reader.CurrentStoredField();
    if (!stored.IsNull() && !stored.Node().m_IsArray && stored.FirstChild().IsNull() &&
        stored.Node().m_ByteSize == StoredPrimitiveSize(stored.Type())) {
        T value;
        std::memcpy(&value, address, sizeof(T));
        if (result > 0 && stored.Node().m_ByteSize == static_cast<int32_t>(sizeof(T))) {
            reader.ReadValue(value);
            outcome = StoredRead::kRead;
        } else if (result < 0 && converter) {
            converter(&value, reader);
            outcome = StoredRead::kConverted;
        }
        if (outcome != StoredRead::kNone && !reader.GetCache().IsOutOfBounds())
            std::memcpy(address, &value, sizeof(T));
        else
            outcome = StoredRead::kNone;
    }
    reader.EndTransfer();
    return outcome;
}

// Builder: the node of a structure, its members begun with the layout's flags.
void BuildStructNode(TypeTreeBuilder& builder, const StructLayout& layout, const char* name, uint8_t* address,
                     uint32_t metaFlags)
{
    builder.BeginTransfer(name, layout.typeName, address, metaFlags);
    builder.SetVersion(layout.version);
    builder.AddMetaFlag(layout.nodeMetaFlags);
    for (int index = 0; index < layout.memberCount; ++index) {
        const StructMember& member = layout.members[index];
        uint8_t* memberAddress = address + member.offset;
        if (member.type == MemberType::kVector3) {
            BuildStructNode(builder, Vector3Layout(), member.name, memberAddress, member.metaFlags);
            continue;
        }
        builder.BeginTransfer(member.name, member.type == MemberType::kFloat ? "float" : "unsigned int", memberAddress,
                              member.metaFlags);
        uint32_t word = 0;
        builder.TransferBasicData(word);
        builder.EndTransfer();
    }
    builder.EndTransfer();
}

// Writer and stream readers: the members in stored order. The packed colour goes byte by byte, so its bytes keep
// their order in both byte orders.
template <typename Mode> void TransferStructMembers(Mode& transfer, const StructLayout& layout, uint8_t* address)
{
    for (int index = 0; index < layout.memberCount; ++index) {
        const StructMember& member = layout.members[index];
        uint8_t* memberAddress = address + member.offset;
        if (member.type == MemberType::kVector3) {
            TransferStructMembers(transfer, Vector3Layout(), memberAddress);
        } else if (member.type == MemberType::kPackedColor) {
            for (int byte = 0; byte < 4; ++byte)
                transfer.TransferBasicData(memberAddress[byte]);
        } else if (member.type == MemberType::kFloat) {
            float value;
            std::memcpy(&value, memberAddress, sizeof(value));
            transfer.TransferBasicData(value);
            std::memcpy(memberAddress, &value, sizeof(value));
        } else {
            uint32_t value;
            std::memcpy(&value, memberAddress, sizeof(value));
            transfer.TransferBasicData(value);
            std::memcpy(memberAddress, &value, sizeof(value));
        }
    }
}

// Type-tree reader: members looked up by name, so a member missing from the stored data keeps its value.
void ReadStoredStruct(TypeTreeReader& reader, const StructLayout& layout, const char* name, uint8_t* address)
{
    if (reader.BeginTransfer(name, layout.typeName, nullptr, true) == TypeTreeReader::kNotStored)
        return;
    const TypeTreeIterator stored = reader.CurrentStoredField();
    if (!stored.IsNull() && !stored.Node().m_IsArray) {
        for (int index = 0; index < layout.memberCount; ++index) {
            const StructMember& member = layout.members[index];
            uint8_t* memberAddress = address + member.offset;
            if (member.type == MemberType::kVector3) {
                ReadStoredStruct(reader, Vector3Layout(), member.name, memberAddress);
            } else if (member.type == MemberType::kFloat) {
                ReadStoredPrimitive<float>(reader, memberAddress, member.name, "float");
            } else if (ReadStoredPrimitive<uint32_t>(reader, memberAddress, member.name, "unsigned int") ==
                           StoredRead::kRead &&
                       member.type == MemberType::kPackedColor && reader.HasFlag(kSwapByteOrder)) {
                // The colour's bytes are in stream order in both byte orders: undo the read's reversal.
                std::reverse(memberAddress, memberAddress + 4);
            }
        }
    }
    reader.EndTransfer();
}

template <typename Mode>
constexpr bool kIsStreamReader =
    std::is_same_v<Mode, BinaryStreamReader> || std::is_same_v<Mode, SwappedBinaryStreamReader>;

template <typename Mode, typename T, bool kIsBool>
void ExecuteNumber(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    constexpr bool kAligned = sizeof(T) < 4;
    T value;
    std::memcpy(&value, address, sizeof(T));
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.BeginTransfer(data.fieldName, SerializeTraits<T>::GetTypeString(), address, data.metaFlags);
        transfer.TransferBasicData(value);
        transfer.EndTransfer();
        if (kAligned)
            transfer.Align();
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        transfer.TransferBasicData(value);
        if (kAligned)
            transfer.Align();
    } else if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
        if (ReadStoredPrimitive<T>(transfer, address, data.fieldName, SerializeTraits<T>::GetTypeString()) !=
                StoredRead::kNone &&
            kIsBool)
            *address = *address != 0;
    } else {
        static_assert(kIsStreamReader<Mode>);
        transfer.TransferBasicData(value);
        if (!transfer.GetCache().IsOutOfBounds()) {
            if constexpr (kIsBool)
                value = value != 0; // a managed bool holds 0 or 1 only
            std::memcpy(address, &value, sizeof(T));
        }
        if (kAligned)
            transfer.Align();
    }
}

// A new managed string from the bytes, stored with the collector's write barrier; never null.
void StoreManagedString(uint8_t* address, const EngineString& text)
{
    MonoDomain* domain = Mono().mono_domain_get();
    MonoString* string = Mono().mono_string_new_len(domain, text.data(), static_cast<unsigned int>(text.size()));
    if (!string) // bytes that are no UTF-8
        string = Mono().mono_string_new_len(domain, "", 0);
    Mono().mono_gc_wbarrier_generic_store(address, reinterpret_cast<MonoObject*>(string));
}

template <typename Mode> void ExecuteString(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    EngineString text;
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.BeginTransfer(data.fieldName, "string", address, data.metaFlags);
        transfer.TransferString(text, 1);
        transfer.Align();
        transfer.EndTransfer();
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        MonoString* string;
        std::memcpy(&string, address, sizeof(string));
        text = ScriptingStringToStdString(string);
        transfer.TransferString(text, 0);
        transfer.Align();
    } else if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
        const int result = transfer.BeginTransfer(data.fieldName, "string", nullptr, false);
        if (result == TypeTreeReader::kNotStored)
            return;
        const bool read = result > 0 && transfer.TransferString(text, 0);
        transfer.EndTransfer();
        if (read && !transfer.GetCache().IsOutOfBounds())
            StoreManagedString(address, text);
    } else {
        static_assert(kIsStreamReader<Mode>);
        const bool read = transfer.TransferString(text, 0);
        transfer.Align();
        if (read)
            StoreManagedString(address, text);
    }
}

template <typename Mode> void ExecuteStruct(const TransferCommandData& data, TransferRunState& state)
{
    const StructLayout* layout = FindStructLayout(data.valueKind);
    if (!layout)
        return;
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    uint8_t* address = ScriptFieldAddress(state.view, data.fieldOffset);
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        BuildStructNode(transfer, *layout, data.fieldName, address, data.metaFlags);
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        uint8_t copy[64];
        std::memcpy(copy, address, layout->byteSize);
        TransferStructMembers(transfer, *layout, copy);
    } else {
        // Read into a copy: the field takes all of it or, when the data ran out, none of it.
        uint8_t copy[64];
        std::memcpy(copy, address, layout->byteSize);
        if constexpr (std::is_same_v<Mode, TypeTreeReader>)
            ReadStoredStruct(transfer, *layout, data.fieldName, copy);
        else
            TransferStructMembers(transfer, *layout, copy);
        if (!transfer.GetCache().IsOutOfBounds())
            std::memcpy(address, copy, layout->byteSize);
    }
}

// Arrays and lists of value kinds: a count, the elements packed, one alignment after 1- and 2-byte elements.
const char* const kScalarTypeNames[] = {"bool",         "UInt16", "SInt8",  "UInt8",  "SInt16", "UInt16", "int",
                                        "unsigned int", "SInt64", "UInt64", "float",  "double"};

bool IsSmallKind(ScriptValueKind kind)
{
    return kind <= kScriptValueUInt16;
}

// The fewest stored bytes of one element (a string is at least its length).
size_t StoredElementSize(ScriptValueKind kind)
{
    return kind == kScriptValueString ? 4 : GetScriptValueMemorySize(kind);
}

void BuildValueElement(TypeTreeBuilder& builder, ScriptValueKind kind)
{
    uint8_t zero[64] = {};
    if (const StructLayout* layout = FindStructLayout(kind)) {
        BuildStructNode(builder, *layout, "data", zero, 0);
    } else if (kind == kScriptValueString) {
        builder.BeginTransfer("data", "string", nullptr, 0);
        EngineString text;
        builder.TransferString(text, 1);
        builder.Align();
        builder.EndTransfer();
    } else {
        builder.BeginTransfer("data", kScalarTypeNames[kind], nullptr, 0);
        uint8_t byte = 0;
        uint16_t half = 0;
        uint32_t word = 0;
        uint64_t wide = 0;
        switch (GetScriptValueMemorySize(kind)) {
        case 1:
            builder.TransferBasicData(byte);
            break;
        case 2:
            builder.TransferBasicData(half);
            break;
        case 4:
            builder.TransferBasicData(word);
            break;
        default:
            builder.TransferBasicData(wide);
            break;
        }
        builder.EndTransfer();
    }
}

template <typename T, typename Mode> void TransferEachWord(Mode& transfer, uint8_t* elements, size_t count)
{
    for (size_t index = 0; index < count; ++index) {
        T value;
        std::memcpy(&value, elements + index * sizeof(T), sizeof(T));
        transfer.TransferBasicData(value);
        std::memcpy(elements + index * sizeof(T), &value, sizeof(T));
    }
}

// The stream modes: one block when memory holds the stored form (no byte swap, no matrix), else element by
// element in the kind's stored order.
template <typename Mode> void TransferValueElements(Mode& transfer, ScriptValueKind kind, uint8_t* elements, size_t count)
{
    const size_t size = GetScriptValueMemorySize(kind);
    bool swapped = std::is_same_v<Mode, SwappedBinaryStreamReader>;
    if constexpr (std::is_same_v<Mode, BinaryStreamWriter>)
        swapped = transfer.HasFlag(kSwapByteOrder);
    const StructLayout* layout = FindStructLayout(kind);
    if (count == 0)
        return;
    if ((!swapped || size == 1) && kind != kScriptValueMatrix4x4) {
        if constexpr (std::is_same_v<Mode, BinaryStreamWriter>)
            transfer.GetCache().WriteBytes(elements, count * size);
        else
            transfer.GetCache().ReadBytes(elements, count * size);
    } else if (layout) {
        for (size_t index = 0; index < count; ++index)
            TransferStructMembers(transfer, *layout, elements + index * size);
    } else if (size == 2) {
        TransferEachWord<uint16_t>(transfer, elements, count);
    } else if (size == 4) {
        TransferEachWord<uint32_t>(transfer, elements, count);
    } else {
        TransferEachWord<uint64_t>(transfer, elements, count);
    }
    if constexpr (kIsStreamReader<Mode>)
        if (kind == kScriptValueBool)
            for (size_t index = 0; index < count; ++index)
                elements[index] = elements[index] != 0; // a managed bool holds 0 or 1 only
}

// The type-tree reader: each element found as its own "data" and read as a single field of the kind would be.
void ReadStoredElements(TypeTreeReader& reader, ScriptValueKind kind, uint8_t* elements, size_t count)
{
    const size_t size = GetScriptValueMemorySize(kind);
    TransferCommandData element = {};
    element.fieldName = "data";
    element.fieldOffset = static_cast<int32_t>(GetManagedObjectHeaderSize());
    element.valueKind = kind;
    TransferCommandExecutor executor = GetScriptValueExecutor<TypeTreeReader>(kind);
    for (size_t index = 0; index < count && !reader.GetCache().IsOutOfBounds(); ++index) {
        TransferRunState state{ScriptInstanceView{false, elements + index * size, nullptr}, {}, &reader};
        executor(element, state);
    }
}

bool ReadStoredStrings(TypeTreeReader& reader, ScriptStringVector& strings)
{
    for (EngineString& text : strings) {
        const int result = reader.BeginTransfer("data", "string", nullptr, false);
        if (result == TypeTreeReader::kNotStored)
            continue;
        if (result > 0)
            reader.TransferString(text, 0);
        reader.EndTransfer();
        if (reader.GetCache().IsOutOfBounds())
            return false;
    }
    return true;
}

template <typename Mode> void ExecuteValueArray(const TransferCommandData& data, TransferRunState& state)
{
    Mode& transfer = *static_cast<Mode*>(state.transfer);
    ScriptingArraySlot& slot = *state.arraySlot;
    const ScriptValueKind kind = static_cast<ScriptValueKind>(data.valueKind);
    const size_t size = GetScriptValueMemorySize(kind);
    if constexpr (std::is_same_v<Mode, TypeTreeBuilder>) {
        transfer.BeginTransfer(data.fieldName, "vector", nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        BuildValueElement(transfer, kind);
        transfer.EndArrayTransfer();
        if (kind == kScriptValueUInt8)
            transfer.Align();
        transfer.EndTransfer();
        if (IsSmallKind(kind))
            transfer.Align();
    } else if constexpr (std::is_same_v<Mode, BinaryStreamWriter>) {
        int32_t count = slot.array && slot.count > 0 ? slot.count : 0;
        transfer.TransferBasicData(count);
        if (kind == kScriptValueString) {
            ScriptStringVector strings;
            ScriptingArrayToVector(slot, strings);
            for (EngineString& text : strings) {
                transfer.TransferString(text, 0);
                transfer.Align();
            }
        } else {
            uint8_t* elements = count ? ScriptingArrayElements(slot.array) : nullptr;
            if (kind == kScriptValueMatrix4x4 || transfer.HasFlag(kSwapByteOrder)) {
                // The element-wise forms write through a copy.
                dynamic_array<uint8_t> copy(kMemTempAlloc);
                copy.assign(elements, elements + static_cast<size_t>(count) * size);
                TransferValueElements(transfer, kind, copy.data(), static_cast<size_t>(count));
            } else {
                TransferValueElements(transfer, kind, elements, static_cast<size_t>(count));
            }
            if (IsSmallKind(kind))
                transfer.Align();
        }
    } else {
        int32_t count = 0;
        bool read = true;
        bool arrayOpen = false;
        if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
            if (transfer.BeginTransfer(data.fieldName, "vector", nullptr, true) == TypeTreeReader::kNotStored) {
                slot.count = -1;
                return;
            }
            // A present "vector" without "Array" gives an empty array.
            arrayOpen = transfer.BeginArrayTransfer("Array", "Array", count);
            if (arrayOpen)
                read = transfer.GetCache().CheckStoredCount(count, StoredArrayElementBytes(transfer, StoredElementSize(kind)));
            else
                count = 0;
        } else {
            transfer.TransferBasicData(count);
            read = transfer.GetCache().CheckStoredCount(count, StoredElementSize(kind));
        }
        const size_t elementCount = read ? static_cast<size_t>(count) : 0;
        ScriptStringVector strings;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (kind == kScriptValueString) {
            strings.resize(elementCount);
        } else {
            bytes.reserve(elementCount * size);
            // A stream read fills every byte; a stored tree may skip elements, which keep zeros.
            if constexpr (std::is_same_v<Mode, TypeTreeReader>)
                bytes.resize_initialized(elementCount * size, 0);
            else
                bytes.resize_uninitialized(elementCount * size);
        }
        if constexpr (std::is_same_v<Mode, TypeTreeReader>) {
            if (kind == kScriptValueString)
                read = ReadStoredStrings(transfer, strings) && read;
            else
                ReadStoredElements(transfer, kind, bytes.data(), elementCount);
            if (arrayOpen)
                transfer.EndArrayTransfer();
            transfer.EndTransfer();
        } else if (kind == kScriptValueString) {
            for (EngineString& text : strings) {
                transfer.TransferString(text, 0);
                transfer.Align();
            }
        } else {
            TransferValueElements(transfer, kind, bytes.data(), elementCount);
            if (IsSmallKind(kind))
                transfer.Align();
        }
        if (!read || transfer.GetCache().IsOutOfBounds()) {
            slot.count = -1; // the field keeps its array
            return;
        }
        if (kind == kScriptValueString)
            VectorToScriptingArray(strings, slot, data.elementClass);
        else
            BytesToScriptingArray(bytes.data(), elementCount, size, slot, data.elementClass);
    }
}
} // namespace

size_t GetScriptValueMemorySize(ScriptValueKind kind)
{
    static const size_t kScalarSizes[] = {1, 2, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, sizeof(void*)};
    if (kind >= 0 && kind <= kScriptValueString)
        return kScalarSizes[kind];
    const StructLayout* layout = FindStructLayout(kind);
    return layout ? layout->byteSize : 0;
}

template <typename Mode> TransferCommandExecutor GetScriptValueExecutor(ScriptValueKind kind)
{
    if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>) {
        return nullptr;
    } else {
        switch (kind) {
        case kScriptValueBool:
            return &ExecuteNumber<Mode, uint8_t, true>;
        case kScriptValueChar:
        case kScriptValueUInt16:
            return &ExecuteNumber<Mode, uint16_t, false>;
        case kScriptValueSInt8:
            return &ExecuteNumber<Mode, int8_t, false>;
        case kScriptValueUInt8:
            return &ExecuteNumber<Mode, uint8_t, false>;
        case kScriptValueSInt16:
            return &ExecuteNumber<Mode, int16_t, false>;
        case kScriptValueInt:
            return &ExecuteNumber<Mode, int32_t, false>;
        case kScriptValueUnsignedInt:
            return &ExecuteNumber<Mode, uint32_t, false>;
        case kScriptValueSInt64:
            return &ExecuteNumber<Mode, int64_t, false>;
        case kScriptValueUInt64:
            return &ExecuteNumber<Mode, uint64_t, false>;
        case kScriptValueFloat:
            return &ExecuteNumber<Mode, float, false>;
        case kScriptValueDouble:
            return &ExecuteNumber<Mode, double, false>;
        case kScriptValueString:
            return &ExecuteString<Mode>;
        case kScriptValueKindCount:
            return nullptr;
        default:
            return &ExecuteStruct<Mode>;
        }
    }
}

template <typename Mode> TransferCommandExecutor GetScriptValueArrayExecutor(ScriptValueKind kind)
{
    if constexpr (std::is_same_v<Mode, ReferenceRemapTransfer>)
        return nullptr;
    else
        return kind >= 0 && kind < kScriptValueKindCount ? &ExecuteValueArray<Mode> : nullptr;
}

#define ORBEL_INSTANTIATE_VALUE_MODE(Mode)                                                                             \
    template TransferCommandExecutor GetScriptValueExecutor<Mode>(ScriptValueKind);                                    \
    template TransferCommandExecutor GetScriptValueArrayExecutor<Mode>(ScriptValueKind);
ORBEL_INSTANTIATE_VALUE_MODE(BinaryStreamReader)
ORBEL_INSTANTIATE_VALUE_MODE(SwappedBinaryStreamReader)
ORBEL_INSTANTIATE_VALUE_MODE(BinaryStreamWriter)
ORBEL_INSTANTIATE_VALUE_MODE(TypeTreeReader)
ORBEL_INSTANTIATE_VALUE_MODE(TypeTreeBuilder)
ORBEL_INSTANTIATE_VALUE_MODE(ReferenceRemapTransfer)
#undef ORBEL_INSTANTIATE_VALUE_MODE
