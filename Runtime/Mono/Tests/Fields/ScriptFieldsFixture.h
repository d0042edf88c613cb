#pragma once

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldSelection.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Mono/Tests/Support/ScriptFieldChecks.h"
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

// A tiny native object holding a pinned managed instance of a script class: one field of its own, then the
// script's fields, as a script component's transfer does.
class ScriptHolder : public ManagedInstance
{
public:
    explicit ScriptHolder(MonoClass* klass, bool shareCache = true) : ManagedInstance(klass), m_ShareCache(shareCache)
    {
    }
    ~ScriptHolder() { DestroyTransferCommandCache(m_Cache.load()); }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tag, "m_Tag");
        TransferScriptFields(transfer, Instance(), Class(), m_ShareCache ? &m_Cache : nullptr);
    }

    TransferCommandCacheSlot& Cache() { return m_Cache; }
    int32_t m_Tag = 7;

private:
    bool m_ShareCache;
    TransferCommandCacheSlot m_Cache{nullptr};
};

// Writes a holder, or any object with a Transfer routine (data as some file stored it).
template <typename Target> Bytes WriteHolder(Target& holder, uint32_t flags = 0)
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
    return ReadTransferred<Reader>(holder, buffer, flags);
}

template <typename Target> void BuildHolderTree(Target& holder, TypeTree& tree)
{
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    holder.Transfer(builder);
    builder.EndTransfer();
}

inline bool ReadHolderWithTree(ScriptHolder& holder, const TypeTree& tree, const Bytes& buffer, uint32_t flags = 0)
{
    return ReadTransferredWithTree(holder, tree, buffer, flags);
}

inline void RemapHolder(ScriptHolder& holder, bool writeBack)
{
    ReferenceRemapTransfer remap(0, writeBack);
    holder.Transfer(remap);
}

// The bytes one field's commands (a nested class's with it) write alone.
inline Bytes WriteFieldCommands(ScriptHolder& holder, const char* name, uint32_t flags = 0)
{
    TransferCommandList list;
    BuildTransferCommandListForKey(holder.Class(), kBinaryWriteListKey, list);
    Bytes buffer(kMemTempAlloc);
    MemoryCacheWriter cache(buffer);
    BinaryStreamWriter writer(flags, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    for (const TransferCommand& command : list.commands) {
        if (command.data.fieldName && std::strcmp(command.data.fieldName, name) == 0) {
            TransferCommandCursor cursor{&command, &command, &command + 1 + command.data.nestedCommandCount, 0};
            RunTransferCommands(cursor, &writer, ScriptInstanceView{true, holder.Instance(), holder.Class()});
            break;
        }
    }
    EXPECT_TRUE(writer.CompleteWriting());
    return buffer;
}

inline std::vector<uint8_t> ByteVector(const Bytes& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The field names of a class's list in order ("<callback>" for a callback command).
inline std::vector<std::string> ListedFieldNames(MonoClass* klass, TransferListKey key)
{
    TransferCommandList list;
    BuildTransferCommandListForKey(klass, key, list);
    std::vector<std::string> names;
    for (const TransferCommand& command : list.commands)
        names.push_back(command.data.fieldName ? command.data.fieldName : "<callback>");
    return names;
}

// The node of a field by its path below the root ("v3.z").
inline TypeTreeIterator FindNode(const TypeTree& tree, const char* path)
{
    return TypeTreeIterator(&tree, 0).FindChildByPath(path);
}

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
