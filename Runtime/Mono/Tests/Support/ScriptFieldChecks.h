#pragma once

// Checks shared by the tests that read script fields from damaged data: a pinned managed instance whose fields
// are reached by name, the reading modes, and the "every field read or unchanged" expectations.
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Bytes = dynamic_array<uint8_t>;

// A managed instance kept alive (pinned) while the holder lives: a new one of the class, or one that exists.
class ManagedInstance
{
public:
    explicit ManagedInstance(MonoClass* klass, MonoObject* existing = nullptr) : m_Class(klass)
    {
        m_Instance =
            existing ? existing : g_MonoEntryPoints.mono_object_new(g_MonoEntryPoints.mono_domain_get(), klass);
        m_Handle = g_MonoEntryPoints.mono_gchandle_new(m_Instance, true);
    }
    ~ManagedInstance() { g_MonoEntryPoints.mono_gchandle_free(m_Handle); }
    ManagedInstance(const ManagedInstance&) = delete;
    ManagedInstance& operator=(const ManagedInstance&) = delete;

    uint8_t* FieldAddress(const char* name)
    {
        MonoClassField* field = g_MonoEntryPoints.mono_class_get_field_from_name(m_Class, name);
        if (!field) {
            ADD_FAILURE() << "no field " << name;
            static uint8_t s_Scratch[64];
            return s_Scratch;
        }
        return reinterpret_cast<uint8_t*>(m_Instance) + g_MonoEntryPoints.mono_field_get_offset(field);
    }
    template <typename T> T Get(const char* name)
    {
        T value;
        std::memcpy(&value, FieldAddress(name), sizeof(T));
        return value;
    }
    template <typename T> void Set(const char* name, const T& value)
    {
        std::memcpy(FieldAddress(name), &value, sizeof(T));
    }
    std::string GetString(const char* name)
    {
        MonoString* string = Get<MonoString*>(name);
        return string ? ScriptingStringToStdString(string).c_str() : "<null>";
    }
    void SetString(const char* name, const char* text)
    {
        g_MonoEntryPoints.mono_gc_wbarrier_generic_store(
            FieldAddress(name), text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr);
    }

    MonoObject* Instance() const { return m_Instance; }
    MonoClass* Class() const { return m_Class; }

private:
    MonoClass* m_Class;
    MonoObject* m_Instance;
    uint32_t m_Handle;
};

// Every report made while it lives.
class ReportLog
{
public:
    ReportLog()
    {
        s_Messages.clear();
        EngineEventCallbacks::Get().logMessage.Register(&Record);
    }
    ~ReportLog() { EngineEventCallbacks::Get().logMessage.Unregister(&Record); }
    const std::vector<std::string>& Messages() const { return s_Messages; }
    void Clear() { s_Messages.clear(); }
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : s_Messages)
            count += message.find(part) != std::string::npos;
        return count;
    }

private:
    static void Record(const EngineString& message, const EngineString&, LogType, bool)
    {
        s_Messages.emplace_back(message.c_str());
    }
    static inline std::vector<std::string> s_Messages;
};

// The script fields a check looks at: value fields by their size in memory, and string fields.
struct ValueField
{
    const char* name;
    size_t size;
};
struct CheckedFields
{
    std::vector<ValueField> values;
    std::vector<const char*> strings;
};

// Every value byte set to the pattern (a one-byte field, a bool, to its low bit), every string to the text.
inline void FillFields(ManagedInstance& instance, const CheckedFields& fields, uint8_t pattern, const char* text)
{
    for (const ValueField& field : fields.values) {
        std::memset(instance.FieldAddress(field.name), pattern, field.size);
        if (field.size == 1)
            *instance.FieldAddress(field.name) = pattern & 1;
    }
    for (const char* name : fields.strings)
        instance.SetString(name, text);
}

// Every field holds what the source wrote or what the target held before.
inline void ExpectReadOrUnchanged(ManagedInstance& target, ManagedInstance& source, ManagedInstance& before,
                                  const CheckedFields& fields, const std::string& what)
{
    for (const ValueField& field : fields.values) {
        const uint8_t* value = target.FieldAddress(field.name);
        const bool read = std::memcmp(value, source.FieldAddress(field.name), field.size) == 0;
        const bool kept = std::memcmp(value, before.FieldAddress(field.name), field.size) == 0;
        EXPECT_TRUE(read || kept) << what << " " << field.name;
    }
    for (const char* name : fields.strings) {
        const std::string text = target.GetString(name);
        EXPECT_TRUE(text == source.GetString(name) || text == before.GetString(name)) << what << " " << name;
    }
}

// A string field read from damaged data is never left null.
inline void ExpectStringsSet(ManagedInstance& target, const CheckedFields& fields, const std::string& what)
{
    for (const char* name : fields.strings)
        EXPECT_NE(target.Get<MonoString*>(name), nullptr) << what << " " << name;
}

// Each report contains one of the allowed texts.
inline void ExpectOnlyReports(const ReportLog& log, const std::vector<std::string>& allowed, const std::string& what)
{
    for (const std::string& message : log.Messages()) {
        bool known = false;
        for (const std::string& text : allowed)
            known = known || message.find(text) != std::string::npos;
        EXPECT_TRUE(known) << what << ": " << message;
    }
}

inline void ExpectOnlyCorruptionReports(const ReportLog& log, const std::string& what)
{
    ExpectOnlyReports(log, {"is corrupted!"}, what);
}

enum class ReadMode
{
    kBinary,
    kSwapped,
    kTypeTree,
    kSwappedTypeTree,
};
inline constexpr ReadMode kReadModes[] = {ReadMode::kBinary, ReadMode::kSwapped, ReadMode::kTypeTree,
                                          ReadMode::kSwappedTypeTree};
inline const char* ReadModeName(ReadMode mode)
{
    static const char* const kNames[] = {"binary", "swapped", "type tree", "swapped type tree"};
    return kNames[static_cast<int>(mode)];
}
inline bool IsSwapped(ReadMode mode)
{
    return mode == ReadMode::kSwapped || mode == ReadMode::kSwappedTypeTree;
}

// Anything with a Transfer template read from the buffer; true when the data did not run out.
template <typename Reader, typename Target>
bool ReadTransferred(Target& target, const Bytes& buffer, uint32_t flags = 0)
{
    MemoryCacheReader cache(buffer);
    Reader reader(flags, kMemTempAlloc);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    target.Transfer(reader);
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

template <typename Target>
bool ReadTransferredWithTree(Target& target, const TypeTree& tree, const Bytes& buffer, uint32_t flags = 0)
{
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(flags, kMemTempAlloc);
    reader.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReader::kNotStored) {
        target.Transfer(reader);
        reader.EndTransfer();
    }
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

// Reads in the mode; the flags are added to the byte order the mode reads.
template <typename Target>
void ReadInMode(Target& target, ReadMode mode, const Bytes& data, const TypeTree& tree, uint32_t flags = 0)
{
    switch (mode) {
    case ReadMode::kBinary:
        ReadTransferred<BinaryStreamReader>(target, data, flags);
        break;
    case ReadMode::kSwapped:
        ReadTransferred<SwappedBinaryStreamReader>(target, data, flags | kSwapByteOrder);
        break;
    case ReadMode::kTypeTree:
        ReadTransferredWithTree(target, tree, data, flags);
        break;
    case ReadMode::kSwappedTypeTree:
        ReadTransferredWithTree(target, tree, data, flags | kSwapByteOrder);
        break;
    }
}

// The data with the 4-byte word at the position set to the value in the mode's byte order.
inline Bytes WithWord(const Bytes& data, size_t position, uint32_t word, bool swapped)
{
    Bytes mutated(data);
    if (swapped)
        SwapEndianBytes(word);
    std::memcpy(mutated.data() + position, &word, sizeof(word));
    return mutated;
}

// Every prefix of the data in the mode, shortest first, handed with its length to the check.
template <typename Check> void ForEachTruncation(const Bytes& data, Check check)
{
    for (size_t length = 0; length <= data.size(); ++length) {
        Bytes cut(kMemTempAlloc);
        cut.assign(data.begin(), data.begin() + length);
        check(cut, length);
    }
}

// Count and length words set to nothing, to -1 and to sizes no data holds.
inline constexpr uint32_t kEdgeWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 0x00000100u};

// One change to a stored type-tree node: its type, name, array flag, size or alignment.
inline const std::vector<std::function<void(TypeTree&, TypeTreeNode&)>>& TreeNodeFlips()
{
    static const std::vector<std::function<void(TypeTree&, TypeTreeNode&)>> kFlips = {
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("int"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("Array"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("string"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("Vector3f"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("double"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_NameStrOffset = tree.GetStringOffset("renamed"); },
        [](TypeTree&, TypeTreeNode& node) { node.m_IsArray = node.m_IsArray ? 0 : 1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = -1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 0; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 0x7FFFFFFF; },
        [](TypeTree&, TypeTreeNode& node) { node.m_MetaFlag ^= kAlignBytesFlag; },
    };
    return kFlips;
}
