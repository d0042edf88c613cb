#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Serialize/BufferedCacheReader.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

class TypeTreeReader;

// Reads the stored value at the reader's current field and stores it at another type; true when done.
using ConversionFunction = bool (*)(void* destination, TypeTreeReader& reader);

// The converter registered from a stored type to a requested one, or null when none is.
inline ConversionFunction FindConverter(const char* storedType, const char* requestedType);

// Reads an object whose stored layout differs from the current one by walking the stored tree alongside the
// class's routine: each requested field is looked up by name (or a registered old name) among the stored
// children of the current node, its position computed from the tree, and read directly when the stored type
// is the requested one, through a converter when one exists, and not at all otherwise. Positions come from
// stored sizes and counts, so every read goes through the bounds-checked cursor.
// Header-only, like the other modes, so that every class's routine instantiates without linking the library;
// the navigation helpers below are inline for the same reason.
class TypeTreeReader : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    // BeginTransfer results.
    static constexpr int kNotStored = 0;
    static constexpr int kSameType = 1;
    static constexpr int kSameTypeFixedSize = 2;
    static constexpr int kOtherType = -1;

    explicit TypeTreeReader(uint32_t flags, int memoryLabel = kMemSerialization)
        : TransferBase(flags, memoryLabel), m_NodeStack(kMemSerialization), m_ArrayStack(kMemSerialization)
    {
        m_NodeStack.reserve(64);
        m_ArrayStack.reserve(64);
    }

    // The cursor is initialised separately over [basePosition, basePosition + objectSize).
    void Setup(TypeTreeIterator storedRoot, size_t basePosition, size_t objectSize)
    {
        m_StoredRoot = storedRoot;
        m_BasePosition = basePosition;
        m_ObjectSize = objectSize;
        m_NodeStack.clear();
        m_ArrayStack.clear();
        m_ReaderRenames = nullptr;
    }

    BufferedCacheReader& GetCache() { return m_Cache; }
    // Renames that apply to this read only (the scripting runtime's field renames); null for none.
    void SetReaderRenames(const RenamedFieldRegistry* renames) { m_ReaderRenames = renames; }
    // Replaces the type under which old names of the current node's children are looked up.
    void SetExpectedTypeName(const char* typeName)
    {
        if (!m_NodeStack.empty())
            m_NodeStack.back().expectedType = typeName;
    }
    bool DidReadLastField() const { return m_DidRead; }
    size_t GetObjectSize() const { return m_ObjectSize; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool allowTypeMismatch)
    {
        if (converter)
            *converter = nullptr;
        m_DidRead = false;
        if (m_NodeStack.empty())
            return BeginRoot(name, typeName);

        StoredNodeEntry& entry = m_NodeStack.back();
        size_t position = 0;
        TypeTreeIterator found = FindChild(entry, name, position);
        if (found.IsNull())
            return kNotStored;
        entry.scanNode = found;
        entry.scanPosition = position;

        if (entry.node.Node().m_IsArray && found.Index() != entry.node.FirstChild().Index())
            position = ElementPosition(found, position);

        PushEntry(found, position, typeName);
        const bool fixedSize = HasFixedSizeWithoutAlignment(found.Node());
        if (allowTypeMismatch || std::strcmp(found.Type(), typeName) == 0)
            return fixedSize ? kSameTypeFixedSize : kSameType;
        if (converter)
            *converter = FindConverter(found.Type(), typeName);
        return kOtherType;
    }

    void EndTransfer()
    {
        if (!m_NodeStack.empty())
            m_NodeStack.pop_back();
        m_DidRead = true;
    }

    // False when the array is not stored; otherwise its "size" is read into size.
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
    {
        if (BeginTransfer(name, typeName, nullptr, false) == kNotStored)
            return false;
        size = 0;
        int32_t storedSize = 0;
        if (BeginTransfer("size", "int", nullptr, false) != kNotStored) {
            ReadValue(storedSize);
            EndTransfer();
        }
        size = storedSize;
        m_ArrayStack.push_back(ArrayPositionRecord{0, 0, 0x7FFFFFFF});
        return true;
    }

    void EndArrayTransfer()
    {
        if (!m_ArrayStack.empty())
            m_ArrayStack.pop_back();
        EndTransfer();
    }

    // Reads the current field's value at its stored position, reversed when the data is byte-swapped.
    template <typename T> void ReadValue(T& value)
    {
        if (m_NodeStack.empty())
            return;
        m_Cache.SetPosition(m_NodeStack.back().dataPosition);
        if constexpr (std::is_same_v<T, bool>) {
            // Any non-zero stored byte is true; a bool never holds another value.
            uint8_t stored = 0;
            m_Cache.Read(stored);
            value = stored != 0;
        } else {
            m_Cache.Read(value);
            if (HasFlag(kSwapByteOrder))
                SwapEndianBytes(value);
        }
    }

    // The stored type name of the current field.
    const char* CurrentStoredType() const { return m_NodeStack.empty() ? "" : m_NodeStack.back().node.Type(); }
    // The stored node of the current field (null outside a field), so callers can check its kind and size first.
    TypeTreeIterator CurrentStoredField() const
    {
        return m_NodeStack.empty() ? TypeTreeIterator() : m_NodeStack.back().node;
    }

    template <typename T> void Transfer(T& data, const char* name, uint32_t /*metaFlags*/ = 0)
    {
        ConversionFunction converter = nullptr;
        const auto& typeName = SerializeTraits<T>::GetTypeString();
        const int result = BeginTransfer(name, TypeNameText(typeName), &converter, false);
        if (result == kNotStored)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter)
            converter(&data, *this);
        EndTransfer();
    }

    template <typename T> void TransferBasicData(T& data) { ReadValue(data); }
    void Align() {}

    void SetVersion(int version)
    {
        if (!m_NodeStack.empty())
            m_NodeStack.back().expectedVersion = version;
    }
    bool IsCurrentVersion() const
    {
        return !m_NodeStack.empty() && m_NodeStack.back().node.Node().m_Version == m_NodeStack.back().expectedVersion;
    }
    bool IsStoredVersion(int version) const
    {
        return !m_NodeStack.empty() && m_NodeStack.back().node.Node().m_Version == version;
    }
    bool IsStoredVersionAtMost(int version) const
    {
        return !m_NodeStack.empty() && m_NodeStack.back().node.Node().m_Version <= version;
    }

    // Inside a "string" node: its "Array"; true when a text was read.
    bool TransferString(EngineString& text, uint32_t /*arrayMetaFlags*/)
    {
        int32_t size = 0;
        if (!BeginArrayTransfer("Array", "Array", size))
            return false;
        const bool read = m_Cache.CheckStoredCount(size, FewestElementBytes());
        if (read) {
            EngineString stored(static_cast<size_t>(size), '\0');
            if (HasPlainCharElements())
                ReadElementBytes(reinterpret_cast<uint8_t*>(stored.data()), stored.size());
            else
                for (int32_t index = 0; index < size && !m_Cache.IsOutOfBounds(); ++index)
                    Transfer(stored[static_cast<size_t>(index)], "data");
            text.swap(stored);
        }
        EndArrayTransfer();
        return read && !m_Cache.IsOutOfBounds();
    }

    template <typename Array> void TransferSTLStyleArray(Array& data, uint32_t /*metaFlags*/)
    {
        int32_t size = 0;
        if (!BeginArrayTransfer("Array", "Array", size))
            return;
        if (m_Cache.CheckStoredCount(size, FewestElementBytes()) &&
            ResizeStoredArray(data, static_cast<size_t>(size), GetMemoryLabel())) {
            for (size_t index = 0; index < data.size() && !m_Cache.IsOutOfBounds(); ++index)
                Transfer(data[index], "data");
        }
        EndArrayTransfer();
    }

    void TransferPPtr(int& instanceID)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
        instanceID = HasFlag(kSerializedFileRefs) ? FileAndPathIDToInstanceID(fileID, pathID) : fileID;
    }

    // The stored size of a "TypelessData" field, leaving the cursor just after it; 0 when absent.
    void TransferTypelessDataSize(const char* name, uint32_t& size)
    {
        int32_t stored = 0;
        size = 0;
        if (!BeginArrayTransfer(name, "TypelessData", stored))
            return;
        const size_t afterSize = m_NodeStack.back().dataPosition + 4;
        const size_t elementBytes = FewestElementBytes();
        EndArrayTransfer();
        m_Cache.SetPosition(afterSize);
        size = m_Cache.CheckStoredCount(stored, elementBytes) ? static_cast<uint32_t>(stored) : 0;
    }
    void TransferTypelessData(uint32_t size, void* destination)
    {
        if (size > 0 && destination)
            m_Cache.ReadBytes(static_cast<uint8_t*>(destination), size);
    }

private:
    struct StoredNodeEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        size_t dataPosition;
        int expectedVersion;
        TypeTreeIterator scanNode;
        size_t scanPosition;
    };

    struct ArrayPositionRecord
    {
        int32_t nextIndex;
        size_t cachedPosition;
        int32_t cachedIndex;
    };

    static bool HasFixedSize(const TypeTreeNode& node)
    {
        return node.m_ByteSize != -1 && (node.m_MetaFlag & kAnyChildAlignsFlag) == 0;
    }
    static bool HasFixedSizeWithoutAlignment(const TypeTreeNode& node)
    {
        return node.m_ByteSize != -1 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildAlignsFlag)) == 0;
    }

    // The fewest bytes a stored node's data takes: its size when fixed, the count alone for an array, else
    // what its children take at least.
    static size_t FewestStoredBytes(TypeTreeIterator node)
    {
        const TypeTreeNode& record = node.Node();
        if (HasFixedSize(record))
            return record.m_ByteSize > 0 ? static_cast<size_t>(record.m_ByteSize) : 0;
        if (record.m_IsArray)
            return sizeof(int32_t);
        size_t total = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            total += FewestStoredBytes(child);
        return total;
    }

    // The same for one element of the open array, as the stored tree describes it.
    size_t FewestElementBytes() const
    {
        const TypeTreeIterator size = m_NodeStack.back().node.FirstChild();
        const TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
        return element.IsNull() ? 0 : FewestStoredBytes(element);
    }

    // The open array stores "char" elements of one byte: the text can be read in one piece.
    bool HasPlainCharElements() const
    {
        const TypeTreeIterator size = m_NodeStack.back().node.FirstChild();
        const TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
        return !element.IsNull() && size.Node().m_ByteSize == 4 && element.Node().m_ByteSize == 1 &&
               HasFixedSizeWithoutAlignment(element.Node()) && std::strcmp(element.Type(), "char") == 0;
    }

    void ReadElementBytes(uint8_t* destination, size_t count)
    {
        m_Cache.SetPosition(m_NodeStack.back().dataPosition + 4);
        if (count > 0)
            m_Cache.ReadBytes(destination, count);
    }

    int BeginRoot(const char* name, const char* typeName)
    {
        if (m_StoredRoot.IsNull())
            return kNotStored;
        if (std::strcmp(m_StoredRoot.Name(), name) != 0)
            ORBEL_ERROR("name != m_OldBaseType.Name ()");
        PushEntry(m_StoredRoot, m_BasePosition, typeName);
        return kSameType;
    }

    void PushEntry(TypeTreeIterator node, size_t position, const char* typeName)
    {
        m_NodeStack.push_back(StoredNodeEntry{node, typeName, position, 1, node.FirstChild(), position});
    }

    // Resumes the scan where the last lookup in this node ended, then rescans from the first child with old
    // names accepted too.
    TypeTreeIterator FindChild(const StoredNodeEntry& entry, const char* name, size_t& position)
    {
        position = entry.scanPosition;
        for (TypeTreeIterator child = entry.scanNode; !child.IsNull(); child = child.NextSibling()) {
            if (std::strcmp(child.Name(), name) == 0)
                return child;
            SkipNode(child, position);
        }
        const RenamedFieldRegistry::NameSet* readerNames =
            m_ReaderRenames ? m_ReaderRenames->FindOldNames(entry.expectedType, name) : nullptr;
        const RenamedFieldRegistry::NameSet* globalNames =
            GetRenamedFieldRegistry().FindOldNames(entry.expectedType, name);
        position = entry.dataPosition;
        for (TypeTreeIterator child = entry.node.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            const char* childName = child.Name();
            if (std::strcmp(childName, name) == 0 || (readerNames && readerNames->count(childName) != 0) ||
                (globalNames && globalNames->count(childName) != 0))
                return child;
            SkipNode(child, position);
        }
        return TypeTreeIterator();
    }

    // The position of the array element the record points at; the element node starts at position.
    size_t ElementPosition(TypeTreeIterator element, size_t position)
    {
        if (m_ArrayStack.empty())
            return position;
        ArrayPositionRecord& record = m_ArrayStack.back();
        const int32_t index = record.nextIndex++;
        const TypeTreeNode& node = element.Node();
        if (HasFixedSizeWithoutAlignment(node))
            return position + static_cast<size_t>(node.m_ByteSize) * static_cast<size_t>(index);
        int32_t reached = 0;
        if (record.cachedIndex <= index) {
            reached = record.cachedIndex;
            position = record.cachedPosition;
        }
        for (; reached < index && position <= m_Cache.GetRangeEnd(); ++reached)
            SkipNode(element, position);
        record.cachedIndex = reached;
        record.cachedPosition = position;
        return position;
    }

    int32_t ReadCountAt(size_t position)
    {
        int32_t count = 0;
        m_Cache.SetPosition(position);
        m_Cache.Read(count);
        if (HasFlag(kSwapByteOrder))
            SwapEndianBytes(count);
        return count;
    }

    // Advances position past a stored node's data. Counts come from the data: a count that cannot fit in the
    // rest of the object ends the walk at the object's end, where the cursor catches any read.
    void SkipNode(TypeTreeIterator node, size_t& position)
    {
        const size_t end = m_Cache.GetRangeEnd();
        const TypeTreeNode& record = node.Node();
        if (HasFixedSize(record)) {
            position += static_cast<size_t>(record.m_ByteSize);
        } else if (record.m_IsArray) {
            const int32_t count = position + 4 <= end ? ReadCountAt(position) : 0;
            position += 4;
            const TypeTreeIterator element = node.FirstChild().IsNull() ? node : node.FirstChild().NextSibling();
            if (count < 0 || static_cast<size_t>(count) > end - (position < end ? position : end)) {
                position = end;
            } else if (!element.IsNull() && element.Index() != node.Index()) {
                if (HasFixedSize(element.Node())) {
                    position += static_cast<size_t>(element.Node().m_ByteSize) * static_cast<size_t>(count);
                } else {
                    for (int32_t index = 0; index < count && position < end; ++index) {
                        const size_t before = position;
                        SkipNode(element, position);
                        if (position == before)
                            break;
                    }
                }
            }
        } else {
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
                SkipNode(child, position);
        }
        if (record.m_MetaFlag & kAlignBytesFlag)
            position = (position + 3) & ~size_t(3);
    }

    BufferedCacheReader m_Cache;
    size_t m_BasePosition = 0;
    size_t m_ObjectSize = 0;
    TypeTreeIterator m_StoredRoot;
    dynamic_array<StoredNodeEntry> m_NodeStack;
    dynamic_array<ArrayPositionRecord> m_ArrayStack;
    bool m_DidRead = false;
    const RenamedFieldRegistry* m_ReaderRenames = nullptr;
};

// Integer conversions take the stored value by its own signedness and store it at the requested width
// (sign- or zero-extension, narrowing keeps the low bits, bool is 1 for any non-zero value).
template <typename Stored, typename Requested> bool ConvertStoredValue(void* destination, TypeTreeReader& reader)
{
    Stored stored{};
    reader.ReadValue(stored);
    Requested converted;
    if constexpr (std::is_same_v<Requested, bool>)
        converted = stored != 0;
    else
        converted = static_cast<Requested>(stored);
    std::memcpy(destination, &converted, sizeof(converted));
    return true;
}

struct ConverterEntry
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction converter;
};

#define ORBEL_INTEGER_CONVERTERS(StoredName, Stored)                                                                   \
    {StoredName, "UInt64", &ConvertStoredValue<Stored, uint64_t>},                                                     \
        {StoredName, "SInt64", &ConvertStoredValue<Stored, int64_t>},                                                  \
        {StoredName, "int", &ConvertStoredValue<Stored, int32_t>},                                                     \
        {StoredName, "unsigned int", &ConvertStoredValue<Stored, uint32_t>},                                           \
        {StoredName, "UInt16", &ConvertStoredValue<Stored, uint16_t>},                                                 \
        {StoredName, "SInt16", &ConvertStoredValue<Stored, int16_t>},                                                  \
        {StoredName, "UInt8", &ConvertStoredValue<Stored, uint8_t>},                                                   \
        {StoredName, "SInt8", &ConvertStoredValue<Stored, int8_t>},                                                    \
    {                                                                                                                  \
        StoredName, "bool", &ConvertStoredValue<Stored, bool>                                                          \
    }

// The 75 conversions between stored and requested types. None exists from "SInt64", to or from "char", or
// between floating point and integers other than "int" to "float".
inline constexpr ConverterEntry kConverterTable[] = {
    {"float", "double", &ConvertStoredValue<float, double>},
    {"double", "float", &ConvertStoredValue<double, float>},
    {"int", "float", &ConvertStoredValue<int32_t, float>},
    ORBEL_INTEGER_CONVERTERS("int", int32_t),
    ORBEL_INTEGER_CONVERTERS("unsigned int", uint32_t),
    ORBEL_INTEGER_CONVERTERS("UInt64", uint64_t),
    ORBEL_INTEGER_CONVERTERS("UInt16", uint16_t),
    ORBEL_INTEGER_CONVERTERS("SInt16", int16_t),
    ORBEL_INTEGER_CONVERTERS("UInt8", uint8_t),
    ORBEL_INTEGER_CONVERTERS("SInt8", int8_t),
    ORBEL_INTEGER_CONVERTERS("bool", bool),
};
#undef ORBEL_INTEGER_CONVERTERS

// The conversion table: (stored type, requested type), compared as text, to its converter. The asset file
// manager fills it at creation and empties it at destruction; it changes only then, on the main thread, and is
// read without a lock by every reading thread.
class ConverterRegistry
{
public:
    void Register(const char* storedType, const char* requestedType, ConversionFunction converter)
    {
        m_Converters[Key(EngineString(storedType), EngineString(requestedType))] = converter;
    }

    ConversionFunction Find(const char* storedType, const char* requestedType) const
    {
        auto found = m_Converters.find(TypePair{storedType, requestedType});
        return found == m_Converters.end() ? nullptr : found->second;
    }

    size_t Count() const { return m_Converters.size(); }
    void Clear() { m_Converters.clear(); }

private:
    using Key = std::pair<EngineString, EngineString>;
    struct TypePair
    {
        const char* stored;
        const char* requested;
    };
    // Looks up a pair of texts without building strings.
    struct KeyLess
    {
        using is_transparent = void;
        static int Compare(const char* a1, const char* a2, const char* b1, const char* b2)
        {
            const int first = std::strcmp(a1, b1);
            return first != 0 ? first : std::strcmp(a2, b2);
        }
        bool operator()(const Key& a, const Key& b) const
        {
            return Compare(a.first.c_str(), a.second.c_str(), b.first.c_str(), b.second.c_str()) < 0;
        }
        bool operator()(const Key& a, const TypePair& b) const
        {
            return Compare(a.first.c_str(), a.second.c_str(), b.stored, b.requested) < 0;
        }
        bool operator()(const TypePair& a, const Key& b) const
        {
            return Compare(a.stored, a.requested, b.first.c_str(), b.second.c_str()) < 0;
        }
    };

    std::map<Key, ConversionFunction, KeyLess,
             stl_allocator<std::pair<const Key, ConversionFunction>, kMemSerialization>>
        m_Converters;
};

// The engine's table; header-only so that readers instantiated in any area reach the same one.
inline ConverterRegistry& GetConverterRegistry()
{
    static ConverterRegistry registry;
    return registry;
}

inline void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    GetConverterRegistry().Register(storedType, requestedType, converter);
}

inline ConversionFunction FindConverter(const char* storedType, const char* requestedType)
{
    return GetConverterRegistry().Find(storedType, requestedType);
}

// Registers every pair of kConverterTable.
inline void RegisterAllConverters()
{
    for (const ConverterEntry& entry : kConverterTable)
        RegisterConverter(entry.storedType, entry.requestedType, entry.converter);
}

inline void ClearConverters()
{
    GetConverterRegistry().Clear();
}
