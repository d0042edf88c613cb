#pragma once

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

inline MonoEntryPoints& Mono()
{
    return g_MonoEntryPoints;
}

// A tiny native object holding a pinned managed instance of a script class: one field of its own, then the
// script's fields, as a script component's transfer does.
class ScriptHolder
{
public:
    explicit ScriptHolder(MonoClass* klass, bool shareCache = true) : m_Class(klass), m_ShareCache(shareCache)
    {
        m_Instance = Mono().mono_object_new(Mono().mono_domain_get(), klass);
        m_Handle = Mono().mono_gchandle_new(m_Instance, true);
    }
    ~ScriptHolder()
    {
        DestroyTransferCommandCache(m_Cache.load());
        Mono().mono_gchandle_free(m_Handle);
    }
    ScriptHolder(const ScriptHolder&) = delete;
    ScriptHolder& operator=(const ScriptHolder&) = delete;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tag, "m_Tag");
        TransferScriptFields(transfer, m_Instance, m_Class, m_ShareCache ? &m_Cache : nullptr);
    }

    uint8_t* FieldAddress(const char* name)
    {
        MonoClassField* field = Mono().mono_class_get_field_from_name(m_Class, name);
        if (!field) {
            ADD_FAILURE() << "no field " << name;
            return nullptr;
        }
        return reinterpret_cast<uint8_t*>(m_Instance) + Mono().mono_field_get_offset(field);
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
        Mono().mono_gc_wbarrier_generic_store(
            FieldAddress(name), text ? reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)) : nullptr);
    }

    MonoObject* Instance() const { return m_Instance; }
    MonoClass* Class() const { return m_Class; }
    TransferCommandCacheSlot& Cache() { return m_Cache; }
    int32_t m_Tag = 7;

private:
    MonoClass* m_Class;
    MonoObject* m_Instance;
    uint32_t m_Handle;
    bool m_ShareCache;
    TransferCommandCacheSlot m_Cache{nullptr};
};

using Bytes = dynamic_array<uint8_t>;

inline Bytes WriteHolder(ScriptHolder& holder, uint32_t flags = 0)
{
    Bytes buffer(kMemTempAlloc);
    MemoryCacheWriter cache(buffer);
    BinaryStreamWriter writer(flags, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    holder.Transfer(writer);
    EXPECT_TRUE(writer.CompleteWriting());
    return buffer;
}

// True when the data did not run out.
template <typename Reader> bool ReadHolder(ScriptHolder& holder, const Bytes& buffer, uint32_t flags = 0)
{
    MemoryCacheReader cache(buffer);
    Reader reader(flags, kMemTempAlloc);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    holder.Transfer(reader);
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

inline void BuildHolderTree(ScriptHolder& holder, TypeTree& tree)
{
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    holder.Transfer(builder);
    builder.EndTransfer();
}

inline bool ReadHolderWithTree(ScriptHolder& holder, const TypeTree& tree, const Bytes& buffer, uint32_t flags = 0)
{
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(flags, kMemTempAlloc);
    reader.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReader::kNotStored) {
        holder.Transfer(reader);
        reader.EndTransfer();
    }
    reader.GetCache().End();
    return !reader.GetCache().IsOutOfBounds();
}

inline void RemapHolder(ScriptHolder& holder, bool writeBack)
{
    ReferenceRemapTransfer remap(0, writeBack);
    holder.Transfer(remap);
}

// The node of a field by its path below the root ("v3.z").
inline TypeTreeIterator FindNode(const TypeTree& tree, const char* path)
{
    return TypeTreeIterator(&tree, 0).FindChildByPath(path);
}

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

// The runtime started on a data folder holding the engine assembly and the fixture assembly, with a MonoManager
// whose names list both, reloaded so the common classes are filled.
class ScriptFieldsTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllConverters();
    }

    void Start()
    {
        m_Data = std::make_unique<TestDataFolder>();
        fs::copy_file(ORBEL_SCRIPT_FIELDS_ASSEMBLY, m_Data->Managed() / "ScriptFields.dll");
        ASSERT_EQ(chdir(m_Data->Root().c_str()), 0);
        ASSERT_TRUE(m_Data->Load());
        m_Manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        for (const char* name : {"OrbelEngine.dll", "", "ScriptFields.dll"})
            m_Manager->GetAssemblyNames().emplace_back(name);
        ASSERT_EQ(m_Manager->ReloadAssemblies(), 0);
    }

    void TearDown() override
    {
        if (m_Manager)
            DeleteWithLabel(m_Manager, kMemBaseObject);
        ClearConverters();
        ObjectModelTest::TearDown();
    }

    MonoClass* Class(const char* name)
    {
        MonoClass* klass = m_Manager->GetScriptClass(name, "Game", "ScriptFields.dll");
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoManager* m_Manager = nullptr;
};

#define START_RUNTIME()                                                                                                \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    Start();                                                                                                           \
    if (HasFatalFailure())                                                                                             \
    return
