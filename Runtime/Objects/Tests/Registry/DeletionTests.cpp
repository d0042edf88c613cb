#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_LifeLog;

class RecordingObject : public EditorExtension
{
public:
    static constexpr int kClassID = 200;
    RecordingObject(int label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~RecordingObject() override { g_LifeLog.push_back("destroyed"); }
    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override
    {
        g_LifeLog.push_back("prepare, in map: " +
                            std::to_string(FindObjectInInstanceIDMap(GetInstanceID()) != nullptr));
    }
    static void RegisterClass() { RegisterDerivedClass<RecordingObject, EditorExtension>("RecordingObject", false); }
};

void RecordEvent(void* userData, Object* object, ObjectEventKind kind)
{
    g_LifeLog.push_back(std::string(static_cast<const char*>(userData)) + " kind " + std::to_string(kind) + ", id " +
                        std::to_string(object->GetInstanceID() != 0));
}

struct ManagedWrapperLog
{
    std::vector<std::string> calls;
};
ManagedWrapperLog* g_WrapperLog = nullptr;

const ManagedWrapperCallbacks kLoggingWrapperCallbacks = {
    [](ManagedObjectPtr) -> uint32_t {
        g_WrapperLog->calls.push_back("pin");
        return 77u;
    },
    [](uint32_t handle) { g_WrapperLog->calls.push_back("free " + std::to_string(handle)); },
    [](ManagedObjectPtr) { g_WrapperLog->calls.push_back("clear native pointer"); },
    [](ManagedObjectPtr) { g_WrapperLog->calls.push_back("clear instance ID"); },
};
} // namespace

class Deletion : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RecordTestClass<RecordingObject>();
        RegisterAllClasses();
        g_LifeLog.clear();
    }
};

TEST_F(Deletion, EventsFireBeforePreparationThenTheObjectIsFreed)
{
    Object* object = Produce<RecordingObject>();
    object->AddEvent(&RecordEvent, const_cast<char*>("first"));
    object->AddEvent(&RecordEvent, const_cast<char*>("second"));
    const int instanceID = object->GetInstanceID();

    DeleteObject(object);

    EXPECT_EQ(g_LifeLog, (std::vector<std::string>{"second kind 2, id 1", "first kind 2, id 1", "prepare, in map: 0",
                                                   "destroyed"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
    EXPECT_TRUE(m_Persistence.m_Unpersisted.empty());
}

TEST_F(Deletion, LeavingTheRegistryZeroesTheIDAndEmptiesTheEventList)
{
    Object* object = Produce<RecordingObject>();
    object->AddEvent(&RecordEvent, const_cast<char*>("watcher"));
    const int instanceID = object->GetInstanceID();

    LockObjectCreation();
    RemoveFromInstanceIDMap(object);
    UnlockObjectCreation();

    EXPECT_EQ(object->GetInstanceID(), 0);
    EXPECT_FALSE(object->HasEventList());
    EXPECT_EQ(FindObjectInInstanceIDMap(instanceID), nullptr);
    DestroyUnregisteredObject(object);
    EXPECT_EQ(g_LifeLog.back(), "destroyed");
}

TEST_F(Deletion, PersistentObjectsAreForgottenByTheirFileFirst)
{
    Object* persistent = Produce<RecordingObject>(11);
    persistent->SetPersistent(true);
    Object* runTime = Produce<RecordingObject>();

    DeleteObject(runTime);
    EXPECT_TRUE(m_Persistence.m_Unpersisted.empty());
    DeleteObject(persistent);
    EXPECT_EQ(m_Persistence.m_Unpersisted, (std::vector<std::pair<int, int>>{{11, kDestroyFromFile}}));

    Object* keptInFile = Produce<RecordingObject>(13);
    keptInFile->SetPersistent(true);
    DeleteObjectKeepFileRecord(keptInFile);
    EXPECT_EQ(m_Persistence.m_Unpersisted.size(), 1u);
}

TEST_F(Deletion, DeleteByInstanceIDKeepsTheFileRecord)
{
    Produce<RecordingObject>(21)->SetPersistent(true);
    DeleteObjectByInstanceID(21);
    EXPECT_EQ(FindObjectInInstanceIDMap(21), nullptr);
    EXPECT_EQ(g_LifeLog.back(), "destroyed");

    // An ID without an object in memory still reaches the file's records.
    DeleteObjectByInstanceID(23);
    EXPECT_EQ(m_Persistence.m_Unpersisted,
              (std::vector<std::pair<int, int>>{{21, kKeepFileRecord}, {23, kKeepFileRecord}}));
    DeleteObject(nullptr);
    DeleteObjectNoLock(nullptr);
}

TEST_F(Deletion, ManagedWrapperIsDetachedWhenTheObjectLeaves)
{
    ManagedWrapperLog log;
    g_WrapperLog = &log;
    SetManagedWrapperCallbacks(&kLoggingWrapperCallbacks);
    int wrapper = 0;

    Object* object = Produce<RecordingObject>();
    object->SetManagedObject(&wrapper);
    EXPECT_EQ(object->GetManagedHandle(), 77u);
    EXPECT_EQ(object->GetManagedObject(), &wrapper);
    DeleteObject(object);

    SetManagedWrapperCallbacks(nullptr);
    g_WrapperLog = nullptr;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pin", "clear instance ID", "clear native pointer", "free 77"}));
}
