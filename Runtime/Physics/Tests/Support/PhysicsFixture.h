#pragma once

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <string>
#include <vector>

// Reports that reached the log while a physics test ran.
struct LoggedReport
{
    std::string message;
    LogType type;
};
inline std::vector<LoggedReport> g_Reports;

inline void RecordReport(const EngineString& message, const EngineString&, LogType type, bool)
{
    g_Reports.push_back({message.c_str(), type});
}

inline size_t CountReports(const std::string& text)
{
    size_t count = 0;
    for (const LoggedReport& report : g_Reports)
        count += report.message.find(text) != std::string::npos;
    return count;
}

// The stored fields every collider starts with, as a hand-written layout describes them: the trigger flag only for
// a kind that stores one.
inline void DescribeStoredColliderBase(TypeTreeBuilder& b, bool storesTrigger)
{
    GameObject* none = nullptr;
    PhysicMaterialReference material;
    bool flag = false;
    TransferObjectPointer(b, none, "m_GameObject", Component::kReferenceMetaFlags);
    b.Transfer(material, "m_Material", 2048);
    if (storesTrigger)
        b.Transfer(flag, "m_IsTrigger", 2048);
    b.Transfer(flag, "m_Enabled", 257);
    b.Align();
}

// The player's object fixture with the physics classes registered, the kit stand-in reset and the log recorded;
// tests start the kit and load a manager when they need them.
class PhysicsTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterPhysicsClassCallbacks(); }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        ResetPhysicsKitStandIn();
        g_Reports.clear();
        EngineEventCallbacks::Get().logMessage.Register(&RecordReport);
    }

    void TearDown() override
    {
        StopPhysics();
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordReport);
        ResetPhysicsKitStandIn();
        PlayerObjectTest::TearDown();
    }

    void StartPhysics()
    {
        PhysicsManager::InitializeClass();
        m_Started = true;
    }
    void StopPhysics()
    {
        if (m_Manager) {
            DeleteObject(m_Manager);
            ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
            m_Manager = nullptr;
        }
        if (m_Started)
            PhysicsManager::CleanupClass();
        m_Started = false;
    }
    PhysicsManager& LoadManager()
    {
        m_Manager = Produce<PhysicsManager>();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(0);
        return *m_Manager;
    }
    PxRigidDynamic* AddBox(const PxVec3& position, PxU32 layer = 0)
    {
        PxRigidDynamic* actor = GetDynamicsSDK()->createRigidDynamic(PxTransform(position));
        PxShape* shape = actor->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *GetKitDefaultMaterial());
        shape->setSimulationFilterData(PxFilterData(layer, 0, 2, 0));
        GetDynamicsScene()->addActor(*actor);
        return actor;
    }
    PxRigidStatic* AddStatic(const PxVec3& position, PxU32 layer = 0)
    {
        PxRigidStatic* actor = GetDynamicsSDK()->createRigidStatic(PxTransform(position));
        PxShape* shape = actor->createShape(PxBoxGeometry(5.0f, 0.5f, 5.0f), *GetKitDefaultMaterial());
        shape->setSimulationFilterData(PxFilterData(layer, 0, 1, 0));
        GetDynamicsScene()->addActor(*actor);
        return actor;
    }

    PhysicsManager* m_Manager = nullptr;
    bool m_Started = false;
};

// A running kit with a loaded manager and the physics classes' message handlers, for scenes of game objects with
// colliders and bodies.
class PhysicsSceneTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        CreateMessageHandler();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        PhysicMaterial::InitializeClass();
        RegisterMoreMessages();
        FinishMessageRegistration();
        StartPhysics();
        LoadManager();
    }

    void TearDown() override
    {
        // Kit objects go back while the kit still runs.
        ObjectPtrArray objects;
        FindObjectsOfClass(Collider::kClassID, objects, false);
        for (Object* object : objects)
            static_cast<Collider*>(object)->Cleanup();
        for (int classID : {Rigidbody::kClassID, PhysicMaterial::kClassID}) {
            objects.clear();
            FindObjectsOfClass(classID, objects, false);
            for (Object* object : objects)
                object->PrepareForDeletion();
        }
        DeleteAllObjects();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
        m_Manager = nullptr;
        DestroyMessageHandler();
        GetRenamedFieldRegistry().Clear();
        PhysicsTest::TearDown();
    }

    // Handlers a test adds before the message table is finished.
    virtual void RegisterMoreMessages() {}

    template <typename... Names> GameObject& MakeObject(const char* name, const Vector3f& position, Names... components)
    {
        return MakePlacedGameObject(name, position, components...);
    }

    template <typename T> static T* Find(GameObject& gameObject) { return FindComponentOf<T>(gameObject); }

    static Transform& TransformOf(GameObject& gameObject) { return *gameObject.QueryTransform(); }
};

// A seed of the physics components' fuzz program: the first byte picks the class (its high bit runs the
// consistency check first), then the object's stored bytes.
inline void WriteComponentSeed(const char* folder, const char* name, uint8_t first, Object& object)
{
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(object, bytes));
    std::vector<uint8_t> data{first};
    data.insert(data.end(), bytes.begin(), bytes.end());
    WriteFuzzSeed(folder, name, data);
}
