#pragma once

#include <gtest/gtest.h>

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/Tests/Support/SortingLayerFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/Support/TestRendererKind.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

#include <string>
#include <utility>
#include <vector>

// A component that records the visibility messages its game object receives.
class VisibilityListener : public Component
{
public:
    static constexpr int kClassID = 326; // unused by the engine

    VisibilityListener(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<VisibilityListener, Component>("VisibilityListener", false); }

    static void Record(Component* component, int messageID, MessageData&)
    {
        static_cast<VisibilityListener*>(component)->received.push_back(GetMessageHandler()->GetMessageName(messageID));
    }

    std::vector<std::string> received;
};

// The object model with the renderer classes, meshes, the test kind, a tag manager and the process's node scene.
class RendererTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        // The process's start-up table runs once; its node scene serves every test. Other fixtures drop the scene
        // at their end, and the table makes an entry only once: the scene is made again here.
        if (!GetRendererNodeScene())
            RunStartupCreateCallbacks();
        CreateProcessRendererNodeScene();
        CreateProcessLODGroupRegistry();
        ObjectModelTest::SetUp();
        RegisterRendererClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterSkinnedMeshRendererClassCallbacks();
        RegisterSpriteRendererClassCallbacks();
        RegisterBillboardClassCallbacks();
        RegisterLODGroupClassCallbacks();
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterClassCallbacks(TestRendererKind::kClassID, &TestRendererKind::RegisterClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(VisibilityListener::kClassID, &VisibilityListener::RegisterClass, nullptr, nullptr,
                               nullptr);
        RegisterAllClasses();
        CreateMessageHandler();
        InitializeAllClasses();
        RegisterMessageCallback(VisibilityListener::kClassID, kOnBecameVisible, &VisibilityListener::Record, 0);
        RegisterMessageCallback(VisibilityListener::kClassID, kOnBecameInvisible, &VisibilityListener::Record, 0);
        FinishMessageRegistration();
        m_Tags = Produce<TagManager>();
        m_Tags->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTagManager, m_Tags);
        PostInitializeAllClasses();
    }

    void TearDown() override
    {
        DeleteAllObjects();
        ManagerContext::Get().SetManager(ManagerContext::kTagManager, nullptr);
        DestroyMessageHandler();
        ObjectModelTest::TearDown();
        RendererNodeScene& scene = Scene();
        scene.FlushPendingRemovals();
        while (scene.GetNodeCount() > 0)
            scene.RemoveNode(scene.GetNodeCount() - 1);
        scene.UpdateDirtyNodes();
    }

    RendererNodeScene& Scene() { return *GetRendererNodeScene(); }

    // A game object with its Transform, awoken as engine code creates one, active unless asked otherwise.
    GameObject* CreateGameObject(const char* name, bool activate = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(Produce<Transform>());
        gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
        if (activate)
            gameObject->Activate();
        return gameObject;
    }

    // A test renderer added to the game object and awoken the way adding a component awakes it.
    TestRendererKind* AddRenderer(GameObject* gameObject)
    {
        auto* renderer = Produce<TestRendererKind>();
        renderer->Reset();
        gameObject->AddComponentInternal(renderer);
        renderer->ResetWithScript();
        renderer->AwakeAfterLoad(gameObject->IsActive() ? kAwakeActivation : kAwakeAfterReset);
        return renderer;
    }

    // Replaces the tag manager's sorting layers: (name, unique ID) in drawing order.
    void SetSortingLayers(const std::vector<std::pair<std::string, uint32_t>>& layers)
    {
        ASSERT_TRUE(ReadSortingLayers(*m_Tags, layers));
    }

    TagManager* m_Tags = nullptr;
};
