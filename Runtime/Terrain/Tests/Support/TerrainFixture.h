#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/Support/PhysicsKitTestCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands in for the terrain component: logs every "OnTerrainChanged" it gets, with the number of samples its
// data still held at that moment.
class TestTerrainUser : public Component
{
public:
    static constexpr int kClassID = 324; // unused by the engine
    TestTerrainUser(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    static void OnTerrainChanged(Component* component, int, MessageData& data)
    {
        TestTerrainUser& user = static_cast<TestTerrainUser&>(*component);
        const size_t samples = user.data ? user.data->GetHeightmap().GetRawHeights().size() : 0;
        user.received.push_back(std::to_string(int(data.value)) + " " + std::to_string(samples));
    }

    TerrainData* data = nullptr;
    std::vector<std::string> received;
};

// The physics module's height-field slot over a kit of its own: logs each description it is given and hands out
// real kit height fields.
class RecordingHeightFieldModule : public PhysicsModuleInterface
{
public:
    RecordingHeightFieldModule()
    {
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        m_Physics = m_Foundation ? PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale()) : nullptr;
    }
    ~RecordingHeightFieldModule() override
    {
        if (m_Physics)
            m_Physics->release();
        if (m_Foundation)
            m_Foundation->release();
    }
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component&, float) override {}
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    PxHeightField* CreateHeightField(const PxHeightFieldDesc& desc) override
    {
        descriptions.push_back(desc);
        const auto* samples = static_cast<const PxHeightFieldSample*>(desc.samples.data);
        firstSamples.push_back(samples ? samples[0] : PxHeightFieldSample());
        return m_Physics ? m_Physics->createHeightField(desc) : nullptr;
    }

    std::vector<PxHeightFieldDesc> descriptions;
    std::vector<PxHeightFieldSample> firstSamples;

private:
    class Errors : public PxErrorCallback
    {
    public:
        void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
    };
    kit_test_support::CountingAllocator m_Allocator;
    Errors m_Errors;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
};

// The object model with terrain data and the stand-in terrain component registered, and its message handler.
class TerrainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterTerrainClassCallbacks();
        RegisterAllClasses();
        RegisterObjectClass(TestTerrainUser::kClassID, Component::kClassID, "TestTerrainUser", sizeof(TestTerrainUser),
                            &ProduceInstance<TestTerrainUser>, false, false);
        RegisterAllClasses();
        CreateMessageHandler();
        RegisterMessageCallback(TestTerrainUser::kClassID, kOnTerrainChanged, &TestTerrainUser::OnTerrainChanged,
                                kOnTerrainChanged.parameterType);
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        DeleteAllObjects();
        ManagerContext::Get().ClearAtStart();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
    }

    // By ID: deleting terrain data deletes the maps it generated.
    static void DeleteAllObjects()
    {
        InstanceIDArray remaining;
        FindObjectIDsOfClass(Object::kClassID, remaining, false);
        for (int id : remaining)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DeleteObjectKeepFileRecord(object);
    }

    template <typename T> T* Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        object->Reset();
        return object;
    }

    // As a script makes one: a flat 33 x 33 heightmap.
    TerrainData* MakeTerrainData()
    {
        TerrainData* data = Produce<TerrainData>();
        data->GetHeightmap().SetResolution(0);
        return data;
    }

    // A game object with the stand-in terrain component, using the data.
    TestTerrainUser* MakeUser(TerrainData& data)
    {
        GameObject* gameObject = Produce<GameObject>();
        auto* user = Produce<TestTerrainUser>();
        gameObject->AddComponentInternal(user);
        user->data = &data;
        data.AddUser(gameObject);
        return user;
    }
};
