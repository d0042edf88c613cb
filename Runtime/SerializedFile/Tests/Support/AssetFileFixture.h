#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/Tests/Support/SerializedFileBuilder.h"

#include <vector>

// Two int32 fields: 8 bytes in the binary form.
class PairAsset : public Object
{
public:
    static constexpr int kClassID = 312;
    PairAsset(int label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
    }

    static void RegisterClass() { RegisterDerivedClass<PairAsset, Object>("PairAsset", false); }
    void AwakeAfterLoad(int mode) override { m_AwakeMode = mode; }

    int32_t m_First = 0;
    int32_t m_Second = 0;
    int m_AwakeMode = -1;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(PairAsset)

// A script behaviour with one field of its own after its script reference.
class TestScriptBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = kMonoBehaviourClassID;
    TestScriptBehaviour(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Speed, "m_Speed");
    }

    static void RegisterClass() { RegisterDerivedClass<TestScriptBehaviour, Behaviour>("MonoBehaviour", false); }

    PPtr<Object> m_Script;
    int32_t m_Speed = 0;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(TestScriptBehaviour)

// A game manager whose layout depends on its state, as a script's does on its script.
class LayoutManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 313;
    LayoutManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        if (m_Extended)
            transfer.Transfer(m_Extra, "m_Extra");
    }

    static void RegisterClass() { RegisterDerivedClass<LayoutManager, GlobalGameManager>("LayoutManager", false); }

    bool m_Extended = false;
    int32_t m_Value = 0;
    int32_t m_Extra = 0;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(LayoutManager)

// Opens files from bytes; the file is released with the fixture.
class AssetFileTest : public SerializeTest
{
protected:
    void SetUp() override
    {
        RegisterClassCallbacks(PairAsset::kClassID, &PairAsset::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(LayoutManager::kClassID, &LayoutManager::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TestScriptBehaviour::kClassID, &TestScriptBehaviour::RegisterClass, nullptr, nullptr,
                               nullptr);
        SerializeTest::SetUp();
    }

    void TearDown() override
    {
        CloseFile();
        SerializeTest::TearDown();
    }

    void CloseFile()
    {
        if (m_File)
            m_File->Release();
        m_File = nullptr;
    }

    int Open(const std::vector<uint8_t>& bytes, uint32_t flags = 0, uint64_t baseOffset = 0,
             int64_t availableLength = AssetFile::kWholeContainer)
    {
        CloseFile();
        m_Bytes.assign(bytes.data(), bytes.data() + bytes.size());
        m_File = AssetFile::Create();
        return m_File->Open(NewWithLabel<MemoryCacheReader>(kMemFile, m_Bytes), nullptr, flags, baseOffset,
                            availableLength);
    }

    template <typename T> T* Read(int64_t pathID, bool* usedTypeTreeReader = nullptr)
    {
        T* object = Produce<T>();
        m_File->ReadObject(pathID, 0, true, nullptr, usedTypeTreeReader, *object);
        return object;
    }

    dynamic_array<uint8_t> m_Bytes;
    AssetFile* m_File = nullptr;
};

// The current layout of an object's class.
inline TypeTree CurrentTree(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    return tree;
}

// An object's serialized bytes, as the writer stores them.
inline dynamic_array<uint8_t> BytesOf(Object& object)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToMemory(bytes, object, 0));
    return bytes;
}
