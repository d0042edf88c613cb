#pragma once

#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Text/CachedText.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextComponentFont.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Tests/Support/TextComponentClasses.h"
#include "Runtime/Text/Tests/Support/TextFixture.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <vector>

// A recording device that keeps the world and projection matrices of every draw.
class WorldRecordingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override
    {
        worlds.push_back(GetWorldMatrix());
        projections.push_back(GetProjectionMatrix());
        RecordingGfxDevice::DrawBufferRanges(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                             channels);
    }
    std::vector<Matrix4x4f> worlds;
    std::vector<Matrix4x4f> projections;
};

inline intptr_t QuietTextWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// The player's object model with the text components, an 800 x 600 screen, a camera with a GUI layer, the
// recording device, the text module's interface and a 16 px test font whose material draws one pass.
class TextComponentTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterTextComponentClassCallbacks(); }

    void SetUp() override
    {
        if (!GetShaderPassContext())
            RunStartupCreateCallbacks();
        PlayerObjectTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        ShaderTag::Initialize();
        InstallMeshDrawFunctions();
        InitializeTextRenderingModule();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        static const uint16_t registered =
            RegisterWindowClass(u"TextComponentTestWindow", &QuietTextWindowProcedure, 0);
        (void)registered;
        m_Window = CreateWindowExW(0, u"TextComponentTestWindow", u"", 0, 0, 0, 800, 600, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        SetScreenManagerWindow(m_Window);
        GameObject* camera = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_Camera = FindComponentOf<Camera>(*camera);
        m_Layer = static_cast<GUILayer*>(AddComponentByName(*camera, "GUILayer"));
        GetCameraRenderList().SetCurrentCamera(m_Camera);
        m_Material = m_Shader.Make(m_Device, {1});
        m_Font = Produce<Font>();
        FillTestFont(*m_Font);
        m_Font->SetDefaultMaterial(m_Material);
    }

    void TearDown() override
    {
        FlushCachedTexts();
        CleanupTextRenderingModule();
        GetCameraRenderList().SetCurrentCamera(nullptr);
        SetScreenManagerWindow(nullptr);
        DestroyWindow(m_Window);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        DeleteAllObjects();
        DestroyMessageHandler();
        PlayerObjectTest::TearDown();
        Shader::ReleaseFailedLists();
        Shader::ReleaseErrorParsedShader();
    }

    GUIText* NewGUIText(const char* text, const Vector3f& position)
    {
        GameObject& gameObject = MakePlacedGameObject("Text", position, "GUIText");
        auto* element = FindComponentOf<GUIText>(gameObject);
        element->Reset();
        element->m_Text = text;
        element->m_Font = m_Font;
        return element;
    }

    D3D11TestDevice<WorldRecordingDevice> m_Device;
    InertShaderMaterial m_Shader;
    WindowHandle m_Window = nullptr;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
    Material* m_Material = nullptr;
    Font* m_Font = nullptr;
};
