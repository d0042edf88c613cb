#pragma once

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The elements of an engine array as a vector, for comparisons in expectations.
template <typename T> std::vector<T> AsVector(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Small stand-in classes under the engine's class names and IDs; they carry no behaviour of their own.
struct TestClassInfo
{
    int classID;
    const char* name;
    bool isAbstract;
};

inline constexpr TestClassInfo kTestClasses[] = {
    {5, "TimeManager", false},       {10, "OtherGlobalManager", false},
    {13, "InputManager", false},     {29, "SceneSettings", false},
    {30, "GraphicsSettings", false}, {47, "QualitySettings", false},
    {129, "PlayerSettings", false},  {141, "BuildSettings", false},
    {150, "PreloadData", false},     {300, "RuntimeInitializeOnLoadManager", false},
};

inline const TestClassInfo& FindTestClassInfo(int classID)
{
    for (const TestClassInfo& info : kTestClasses)
        if (info.classID == classID)
            return info;
    return kTestClasses[0];
}

template <int ID, typename Base> class TestObject : public Base
{
public:
    static constexpr int kClassID = ID;
    TestObject(int label, ObjectCreationMode mode) : Base(label, mode) {}
    int GetClassIDVirtual() const override { return ID; }
    static void RegisterClass()
    {
        const TestClassInfo& info = FindTestClassInfo(ID);
        RegisterDerivedClass<TestObject, Base>(info.name, info.isAbstract);
    }
};

// The engine's own object-model classes stand for themselves.
using TestGameObject = GameObject;
using TestComponent = Component;
using TestTransform = Transform;
using TestBehaviour = Behaviour;
using TestRectTransform = RectTransform;
using TestTimeManager = TestObject<5, GlobalGameManager>;
using TestOtherGlobalManager = TestObject<10, GlobalGameManager>;
using TestInputManager = TestObject<13, GlobalGameManager>;
using TestSceneSettings = TestObject<29, LevelGameManager>;
using TestGraphicsSettings = TestObject<30, GlobalGameManager>;
using TestQualitySettings = TestObject<47, GlobalGameManager>;
using TestTagManager = TagManager;
using TestPlayerSettings = TestObject<129, GlobalGameManager>;
using TestBuildSettings = TestObject<141, GlobalGameManager>;
using TestPreloadData = TestObject<150, NamedObject>;
using TestRuntimeInitializeOnLoadManager = TestObject<300, GlobalGameManager>;

template <typename T> void RecordTestClass()
{
    RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr, nullptr);
}

// A fixture with the real scene settings leaves out their stand-in.
inline void RecordTestClasses(bool sceneSettings = true)
{
    RecordTestClass<TestTimeManager>();
    RecordTestClass<TestOtherGlobalManager>();
    RecordTestClass<TestInputManager>();
    if (sceneSettings)
        RecordTestClass<TestSceneSettings>();
    RecordTestClass<TestGraphicsSettings>();
    RecordTestClass<TestQualitySettings>();
    RecordTestClass<TestPlayerSettings>();
    RecordTestClass<TestBuildSettings>();
    RecordTestClass<TestPreloadData>();
    RecordTestClass<TestRuntimeInitializeOnLoadManager>();
}

// A stored-files stand-in: files hold (local ID -> class ID); loading an object produces it under its file
// instance ID. Every call is logged.
class FakePersistence : public ObjectPersistence
{
public:
    void AddStoredObject(const std::string& path, int64_t localID, int classID)
    {
        m_StoredClasses[InstanceIDFor(path, localID)] = classID;
    }
    int InstanceIDFor(const std::string& path, int64_t localID)
    {
        auto [entry, added] = m_FileObjectIDs.emplace(std::make_pair(path, localID), m_NextInstanceID);
        if (added)
            m_NextInstanceID += 2;
        return entry->second;
    }

    Object* LoadObjectByInstanceID(int instanceID) override
    {
        m_Loads.push_back(instanceID);
        auto stored = m_StoredClasses.find(instanceID);
        if (stored == m_StoredClasses.end())
            return nullptr;
        return ProduceObject(stored->second, instanceID, kMemBaseObject, ObjectCreationMode::Default);
    }
    Object* LoadObjectByInstanceIDThreadSafe(int instanceID) override { return LoadObjectByInstanceID(instanceID); }
    Object* FindThreadLoadedObject(int instanceID) override
    {
        auto found = m_ThreadLoaded.find(instanceID);
        return found == m_ThreadLoaded.end() ? nullptr : found->second;
    }
    bool IsInstanceIDLoadable(int instanceID) override { return m_StoredClasses.count(instanceID) != 0; }
    void MakeObjectUnpersistent(int instanceID, int mode) override { m_Unpersisted.emplace_back(instanceID, mode); }
    void ReserveInstanceIDRanges() override
    {
        ++m_ReserveCalls;
        ReserveInstanceIDRange();
    }
    int GetInstanceIDForFileObject(const EngineString& path, int64_t localID) override
    {
        return InstanceIDFor(std::string(path.c_str()), localID);
    }
    void LoadObjectsByInstanceIDs(const int* instanceIDs, int count, ProgressTracker*) override
    {
        for (int index = 0; index < count; ++index)
            if (!FindObjectInInstanceIDMap(instanceIDs[index]))
                LoadObjectByInstanceID(instanceIDs[index]);
    }
    int LoadFileCompletely(const EngineString& path) override
    {
        m_CompleteLoads.emplace_back(path.c_str());
        return m_LoadFileResult;
    }
    void GetPreloadInstanceIDs(Object&, InstanceIDArray& instanceIDs) override
    {
        instanceIDs.assign(m_PreloadIDs.data(), m_PreloadIDs.data() + m_PreloadIDs.size());
    }

    std::map<std::pair<std::string, int64_t>, int> m_FileObjectIDs;
    std::map<int, int> m_StoredClasses;
    std::map<int, Object*> m_ThreadLoaded;
    std::vector<int> m_Loads;
    std::vector<std::pair<int, int>> m_Unpersisted;
    std::vector<std::string> m_CompleteLoads;
    std::vector<int> m_PreloadIDs;
    int m_NextInstanceID = 2;
    int m_ReserveCalls = 0;
    int m_LoadFileResult = 0;
};

// A fresh registry with the engine's own and the stand-in classes registered.
class ObjectModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RecordStandInClasses();
        RegisterAllClasses();
        ManagerContext::InitializeClassIDsEntry();
        SetObjectPersistence(&m_Persistence);
    }

    // A fixture that needs real classes under the stand-ins' class IDs records those instead.
    virtual void RecordStandInClasses() { RecordTestClasses(); }

    void TearDown() override
    {
        SetObjectPersistence(nullptr);
        DeleteAllObjects();
        ManagerContext::Get().ClearAtStart();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
    }

    static void DeleteAllObjects()
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
    }

    template <typename T> T* Produce(int instanceID = 0, ObjectCreationMode mode = ObjectCreationMode::Default)
    {
        return static_cast<T*>(ProduceObject(T::kClassID, instanceID, kMemBaseObject, mode));
    }

    FakePersistence m_Persistence;
};
