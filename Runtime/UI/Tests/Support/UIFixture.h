#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"

#include <string>
#include <vector>

// The player's object fixture with the canvas classes initialised between the message registration steps, as at
// engine start: the CanvasManager exists and the components hear their messages.
class UITest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        RegisterMeshClassCallbacks();
        RegisterUIClasses();
    }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        CreateMessageHandler();
        RectTransform::InitializeClass();
        Canvas::InitializeClass();
        CanvasRenderer::InitializeClass();
        CanvasGroup::InitializeClass();
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        DeleteAllObjects();
        DestroyMessageHandler();
        PlayerObjectTest::TearDown();
    }

    static CanvasManager& Manager() { return *GetCanvasManager(); }

    // An active game object with a rect transform and the named components, below the parent when given.
    template <typename... Names> static GameObject& MakeUI(const char* name, GameObject* parent, Names... components)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "RectTransform", components..., nullptr);
        EXPECT_NE(gameObject, nullptr);
        if (parent)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kParentKeepLocalPose);
        return *gameObject;
    }
    static Canvas& CanvasOf(GameObject& gameObject) { return *FindComponentOf<Canvas>(gameObject); }
    static CanvasRenderer& RendererOf(GameObject& gameObject) { return *FindComponentOf<CanvasRenderer>(gameObject); }
    static CanvasGroup& GroupOf(GameObject& gameObject) { return *FindComponentOf<CanvasGroup>(gameObject); }

    // A mesh whose sub-meshes have these vertex counts (and twice as many indices).
    Mesh& MakeMesh(const std::vector<uint32_t>& vertexCounts)
    {
        Mesh* mesh = Produce<Mesh>();
        mesh->Reset();
        mesh->AwakeAfterLoad(0);
        auto& subMeshes = mesh->GetSharedData().subMeshes;
        subMeshes.clear();
        for (uint32_t count : vertexCounts) {
            SubMesh subMesh;
            subMesh.vertexCount = count;
            subMesh.indexCount = count * 2;
            subMeshes.push_back(subMesh);
        }
        return *mesh;
    }

    // The canvas's elements in order: a renderer's game object name for its main element, the name and "/pop"
    // for its pop element, "marker" for a nested canvas, "?" for anything else.
    static std::string Layout(Canvas& canvas, const std::vector<CanvasRenderer*>& renderers)
    {
        CanvasRenderData& data = canvas.GetRenderData();
        std::string text;
        for (size_t i = 0; i < data.elements.size(); ++i) {
            std::string name = data.elements[i].isNestedCanvas ? "marker" : "?";
            for (CanvasRenderer* renderer : renderers) {
                if (renderer->GetMainHandle().renderData == &data &&
                    renderer->GetMainHandle().elementIndex == static_cast<int>(i))
                    name = renderer->GetGameObject().GetName();
                if (renderer->GetPopHandle().renderData == &data &&
                    renderer->GetPopHandle().elementIndex == static_cast<int>(i))
                    name = std::string(renderer->GetGameObject().GetName()) + "/pop";
            }
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
};

// With materials, which batching only draws when they are loaded, and shader property names.
class UIMaterialTest : public UITest
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        UITest::SetUp();
    }
    void RegisterMoreClassCallbacks() override
    {
        UITest::RegisterMoreClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
    }
};
