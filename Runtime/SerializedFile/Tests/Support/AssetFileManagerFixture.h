#pragma once

#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/SerializedFile/AssetFile.h"
#include "Runtime/SerializedFile/AssetFileManager.h"
#include "Runtime/SerializedFile/PreloadData.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// One awake: which object, with which mode, and whether the object it links to was registered by then.
struct AwakeRecord
{
    int instanceID;
    int mode;
    bool linkRegistered;

    bool operator==(const AwakeRecord&) const = default;
};
inline std::vector<AwakeRecord> g_AwakeLog;
// While set, every read of a LinkAsset dereferences its target, which a read must never load.
inline bool g_DereferenceWhileReading = false;
// While set, called in every read of a LinkAsset with the value just read, before its link is read.
inline std::function<void(int32_t)> g_ValueRead;

// A named asset with a value, a resolved link (read as an object pointer) and a plain reference.
template <int ID, typename Base> class LinkedObject : public Base
{
public:
    static constexpr int kClassID = ID;
    LinkedObject(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Base::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        if constexpr (TransferFunction::kIsReading)
            if (g_ValueRead)
                g_ValueRead(m_Value);
        TransferObjectPointer(transfer, m_Link, "m_Link");
        transfer.Transfer(m_Target, "m_Target");
        if constexpr (TransferFunction::kIsReading) {
            if (g_DereferenceWhileReading) {
                m_Dereferenced = m_Target.Resolve();
                m_DereferenceTried = true;
            }
        }
    }

    void AwakeAfterLoad(int mode) override
    {
        const bool linkRegistered = m_Link && FindObjectInInstanceIDMap(m_Link->GetInstanceID()) == m_Link;
        g_AwakeLog.push_back({this->GetInstanceID(), mode, linkRegistered});
    }
    void AwakeAfterLoadInBackground() override { ++m_BackgroundAwakes; }

    static void RegisterClass();

    int32_t m_Value = 0;
    Object* m_Link = nullptr;
    PPtr<Object> m_Target;
    Object* m_Dereferenced = nullptr;
    bool m_DereferenceTried = false;
    int m_BackgroundAwakes = 0;
};

using LinkAsset = LinkedObject<321, NamedObject>;
using LinkManager = LinkedObject<322, GlobalGameManager>;

template <> inline void LinkAsset::RegisterClass()
{
    RegisterDerivedClass<LinkAsset, NamedObject>("LinkAsset", false);
}
template <> inline void LinkManager::RegisterClass()
{
    RegisterDerivedClass<LinkManager, GlobalGameManager>("LinkManager", false);
}
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, LinkAsset)
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(template <> inline, LinkManager)

// The object model with its own classes, the test classes and PreloadData, the local file system working in a
// temporary folder (game paths are relative to it), and the asset file manager.
class AssetFileManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_AwakeLog.clear();
        g_DereferenceWhileReading = false;
        g_ValueRead = nullptr;
        CommonStringTable::Create();
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterClassCallbacks(LinkAsset::kClassID, &LinkAsset::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(LinkManager::kClassID, &LinkManager::RegisterClass, nullptr, nullptr, nullptr);
        RegisterSerializedFileClassCallbacks();
        RecordMoreClassCallbacks();
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        ASSERT_TRUE(SetCurrentDirectory(m_Folder.Path().c_str()));
        m_Manager = CreateAssetFileManager();
    }

    void TearDown() override
    {
        g_ValueRead = nullptr;
        DestroyMadeObjects();
        DeleteRegisteredObjects();
        DestroyAssetFileManager();
        ManagerContext::Get().ClearAtStart();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
        CommonStringTable::Destroy();
    }

    static void DeleteRegisteredObjects()
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
    }

    // Fixtures of areas above record their own classes here.
    virtual void RecordMoreClassCallbacks() {}

    // A run-time object that only lives until the next Write.
    template <typename T> T* Make(int32_t value = 0)
    {
        T* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        if constexpr (requires { object->m_Value; })
            object->m_Value = value;
        m_Made.push_back(object);
        return object;
    }

    void DestroyMadeObjects()
    {
        for (Object* object : m_Made)
            DeleteObject(object);
        m_Made.clear();
    }

    // Writes the file into the folder under the name and destroys the objects made for it.
    void Write(const SerializedFileWriter& writer, const std::string& name)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writer.Write(bytes, error)) << error;
        ASSERT_TRUE(WriteBytesToFile(bytes, (m_Folder / name).c_str(), error)) << error;
        DestroyMadeObjects();
    }

    // A file of LinkAssets with the values at path IDs 1, 2, ...
    void WriteAssets(const std::string& name, const std::vector<int32_t>& values)
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        for (size_t index = 0; index < values.size(); ++index)
            writer.AddObject(*Make<LinkAsset>(values[index]), static_cast<int64_t>(index + 1));
        Write(writer, name);
    }

    // A, B, M at path IDs 1, 2, 3: A links to B, B to the manager M.
    void WriteChain(const std::string& name)
    {
        SerializedFileWriter writer{SerializedFileOptions()};
        LinkAsset* a = Make<LinkAsset>(1);
        LinkAsset* b = Make<LinkAsset>(2);
        LinkManager* m = Make<LinkManager>(3);
        a->m_Link = b;
        b->m_Link = m;
        writer.AddObject(*a, 1);
        writer.AddObject(*b, 2);
        writer.AddObject(*m, 3);
        Write(writer, name);
    }

    int IDOf(const char* path, int64_t pathID) { return m_Manager->InstanceIDForPath(EngineString(path), pathID); }
    template <typename T> T* Load(const char* path, int64_t pathID)
    {
        Object* object = LoadObjectByInstanceID(IDOf(path, pathID));
        return object && IsDerivedFrom(*object, T::kClassID) ? static_cast<T*>(object) : nullptr;
    }
    StoredObjectKey KeyOf(int instanceID)
    {
        StoredObjectKey key;
        m_Manager->InstanceIDToKey(instanceID, key);
        return key;
    }
    int IndexOf(const char* path) { return m_Manager->PathToIndex(EngineString(path), false); }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_FileSystem;
    AssetFileManager* m_Manager = nullptr;
    std::vector<Object*> m_Made;
};
