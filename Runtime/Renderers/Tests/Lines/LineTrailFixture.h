#pragma once

#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Renderers/Lines/LineRenderer.h"
#include "Runtime/Renderers/Lines/TrailRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <cstring>
#include <vector>

// Cameras, the renderer classes with their messages, a test clock and a delayed-call manager; each test starts a
// fresh frame of the recording device's dynamic geometry.
class LineTrailTest : public CameraTest
{
protected:
    void RegisterExtraClasses() override
    {
        CameraTest::RegisterExtraClasses();
        RegisterRendererClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    void SetUp() override
    {
        // The process's start-up table makes the node scene once; other fixtures may have dropped it.
        if (!GetRendererNodeScene())
            RunStartupCreateCallbacks();
        CreateProcessRendererNodeScene();
        CameraTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        SetTimeManagerView(&m_Clock);
        m_Delayed = Produce<DelayedCallManager>();
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, m_Delayed);
        NextFrame();
    }

    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, nullptr);
        SetTimeManagerView(nullptr);
        CameraTest::TearDown();
        DestroyMessageHandler();
        RendererNodeScene& scene = *GetRendererNodeScene();
        scene.FlushPendingRemovals();
        while (scene.GetNodeCount() > 0)
            scene.RemoveNode(scene.GetNodeCount() - 1);
        scene.UpdateDirtyNodes();
    }

    void NextFrame() { m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1)); }

    template <typename T> T* AddRendererObject(const char* className, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateGameObjectWithComponents(className, "Transform", className, nullptr);
        EXPECT_NE(gameObject, nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        return static_cast<T*>(gameObject->FindComponentExactClass(T::kClassID));
    }

    void Prepare(std::vector<RenderNodeSource*> sources, Camera& camera, uint8_t type)
    {
        EngineEventCallbacks::Get().renderNodes[type].Invoke(
            static_cast<void*>(sources.data()), static_cast<int>(sources.size()), static_cast<void*>(&camera));
    }

    // The vertices the renderer's last preparation built, empty when it has none in this frame.
    std::vector<StripVertex> BuiltVertices(const StripRenderer& renderer)
    {
        const StripCache& cache = renderer.GetStripCache();
        const DynamicGeometryChunk* chunk = m_Device.GetDynamicGeometryBuffer()->FindChunk(cache.chunk);
        if (!chunk || !chunk->vertexBuffer || cache.vertexCount == 0)
            return {};
        const auto& bytes = static_cast<RecordingGfxBuffer*>(chunk->vertexBuffer)->bytes;
        const size_t first = chunk->vertexByteOffset + cache.vertexOffset;
        EXPECT_LE(first + size_t(cache.vertexCount) * sizeof(StripVertex), bytes.size());
        std::vector<StripVertex> vertices(cache.vertexCount);
        std::memcpy(vertices.data(), bytes.data() + first, vertices.size() * sizeof(StripVertex));
        return vertices;
    }

    TestClock m_Clock;
    DelayedCallManager* m_Delayed = nullptr;
};
