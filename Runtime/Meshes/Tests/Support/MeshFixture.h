#pragma once

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The mesh's index buffer as 16-bit values.
inline std::vector<uint16_t> IndexBufferValues(const Mesh& mesh)
{
    const dynamic_array<uint8_t>& buffer = mesh.GetSharedData().indexBuffer;
    std::vector<uint16_t> indices(buffer.size() / sizeof(uint16_t));
    if (!indices.empty())
        std::memcpy(indices.data(), buffer.data(), indices.size() * sizeof(uint16_t));
    return indices;
}

// Physics stand-in: hands out handles 1, 2, ... and logs every create and release.
class TestPhysicsModule : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool convex, const Matrix4x4f& transform, int flags) override
    {
        log.push_back(std::string(convex ? "create convex " : "create triangle ") + std::to_string(m_Next) +
                      (transform.IsIdentity(0.0f) && flags == 0 ? "" : " (not identity)"));
        return m_Next++;
    }
    void ReleasePhysicsObject(PhysicsMeshHandle handle) override { log.push_back("release " + std::to_string(handle)); }
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component&, float) override {}
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }

    std::vector<std::string> log;

private:
    PhysicsMeshHandle m_Next = 1;
};

// A component that uses a mesh (under the mesh filter's ID) and logs the mesh messages it gets, with whether it
// was still linked to the mesh at that moment.
class TestMeshUser : public Component
{
public:
    static constexpr int kClassID = 33;
    TestMeshUser(int label, ObjectCreationMode mode) : Component(label, mode) {}
    ~TestMeshUser() override { meshNode.Unlink(); }
    int GetClassIDVirtual() const override { return kClassID; }

    static void OnMeshMessage(Component* component, int messageID, MessageData& data)
    {
        TestMeshUser& user = static_cast<TestMeshUser&>(*component);
        const Mesh* mesh = reinterpret_cast<const Mesh*>(data.value);
        user.received.push_back(std::string(GetMessageHandler()->GetMessageName(messageID)) +
                                (user.meshNode.IsLinked() ? " linked" : " unlinked") +
                                (data.parameterType == Mesh::kClassID && mesh ? "" : " without mesh"));
    }

    OwnedListNode<Object> meshNode{nullptr, nullptr, this};
    std::vector<std::string> received;
};

class TestBoundsListener : public MeshBoundsListener
{
public:
    void OnMeshBoundsChanged(Mesh&) override { log.push_back("bounds"); }
    void OnMeshDeleted(Mesh&) override { log.push_back(boundsNode.IsLinked() ? "deleted linked" : "deleted"); }
    std::vector<std::string> log;
};

// The object model with the engine's classes, Mesh and the test user registered, and message handlers for the
// three mesh messages.
class MeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterAllClasses();
        RegisterObjectClass(TestMeshUser::kClassID, Component::kClassID, "MeshFilter", sizeof(TestMeshUser),
                            &ProduceInstance<TestMeshUser>, false, false);
        RegisterAllClasses();
        CreateMessageHandler();
        for (const ComponentMessage* message : {&kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete})
            RegisterMessageCallback(TestMeshUser::kClassID, *message, &TestMeshUser::OnMeshMessage,
                                    message->parameterType);
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
        ManagerContext::Get().ClearAtStart();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
    }

    template <typename T> T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    }

    Mesh* NewMesh() { return Produce<Mesh>(); }

    // Positions (Float 3) for the given points, in the mesh's own vertex data.
    static void SetPositions(Mesh& mesh, const std::vector<Vector3f>& points,
                             const VertexChannelFormats& formats = kDefaultChannelFormats, uint32_t moreChannels = 0)
    {
        VertexData& data = mesh.GetVertexData();
        ASSERT_TRUE(
            data.Resize(static_cast<uint32_t>(points.size()), 0x01 | moreChannels, 0, kDefaultStreamsLayout, formats));
        StrideIterator<Vector3f> position = mesh.GetVertexBegin();
        for (const Vector3f& point : points) {
            position.Set(point);
            ++position;
        }
    }

    static void SetIndices(Mesh& mesh, const std::vector<uint16_t>& indices)
    {
        dynamic_array<uint8_t>& buffer = mesh.GetSharedData().indexBuffer;
        buffer.resize_initialized(indices.size() * sizeof(uint16_t));
        std::memcpy(buffer.data(), indices.data(), buffer.size());
        mesh.GetSharedData().subMeshes[0].indexCount = static_cast<uint32_t>(indices.size());
    }

    TestPhysicsModule m_Physics;
};
