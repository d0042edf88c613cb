#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Support/InertShaderMaterial.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Occluders on the layers of `blocking`: a ray hits when its mask has one of them. Records the masks it was given.
class LayerRaycast : public RaycastInterface
{
public:
    uint32_t blocking = 0;
    std::vector<uint32_t> masks;

    int BatchRaycast(const dynamic_array<BatchRaycastRay>&, dynamic_array<BatchRaycastHit>&, uint32_t, bool, int, int,
                     bool) override
    {
        return 0;
    }
    bool Raycast(const Vector3f&, const Vector3f&, float, uint32_t mask, int, RaycastHit&) override
    {
        masks.push_back(mask);
        return (mask & blocking) != 0;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, float, uint32_t, int, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

// The flare classes with a camera at the origin looking along +z, the time manager stepping 1/60 s, the recording
// device and a flare material of a test shader.
class FlareTest : public PlayerObjectTest
{
protected:
    static constexpr int kFrameRate = 60;

    void RegisterMoreClassCallbacks() override
    {
        RegisterTextureClassCallbacks();
        RegisterShaderClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterCameraClassCallbacks();
        RegisterLightClassCallbacks();
        RegisterFlareClassCallbacks();
    }

    void SetUp() override
    {
        // The process's start-up table (once) makes the global pass context the draws apply passes with.
        if (!GetShaderPassContext())
            RunStartupCreateCallbacks();
        PlayerObjectTest::SetUp();
        // The flare classes' start-up installs the camera hook and the lights' flare upkeep.
        InitializeAllClasses();
        ShaderTag::Initialize();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(kFrameRate);
        m_Time->Update();
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        m_Camera = FindComponentOf<Camera>(*gameObject);
        // A target of its own gives the camera a view without a window.
        auto* target = Produce<RenderTexture>();
        target->SetWidth(200);
        target->SetHeight(100);
        m_Camera->SetTargetTexture(target);
        m_Layer = static_cast<FlareLayer*>(AddComponentByName(*gameObject, "FlareLayer"));
        GetCameraRenderList().SetCurrentCamera(m_Camera);
        Material::InitializeClass();
        FlareManager::Get().SetMaterial(m_Shader.Make(m_Device, {1}));
    }

    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        GetCameraRenderList().SetCurrentCamera(nullptr);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        FlareManager::Destroy();
        Shader::ReleaseFailedLists();
        PlayerObjectTest::TearDown();
        Shader::ReleaseErrorParsedShader();
        if (IsJobSystemCreated())
            DestroyJobSystem();
    }

    Texture2D* NewTexture(int size = 4)
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0));
        return texture;
    }

    // A flare of the given elements over the texture (null: none).
    Flare* NewFlare(Texture* texture, std::vector<FlareElement> elements, int layout = 2)
    {
        auto* flare = Produce<Flare>();
        flare->Reset();
        flare->m_FlareTextureID = texture ? texture->GetInstanceID() : 0;
        flare->m_TextureLayout = layout;
        flare->m_UseFog = false;
        flare->m_Elements.clear();
        for (const FlareElement& element : elements)
            flare->m_Elements.push_back(element);
        return flare;
    }

    // An enabled lens flare at the position.
    LensFlare* NewLensFlare(Flare* flare, const Vector3f& position, bool directional = false)
    {
        GameObject& gameObject = MakePlacedGameObject("Source", position, "LensFlare");
        auto* lens = FindComponentOf<LensFlare>(gameObject);
        lens->m_Directional = directional;
        lens->SetFlare(flare);
        return lens;
    }

    float Fade(int index) const { return (*FlareManager::Get().GetFades(*m_Camera))[size_t(index)]; }

    // One frame: time moves on 1/60 s, then the flares draw.
    void Render()
    {
        m_Time->Update();
        FlareManager::Get().RenderFlares();
    }

    D3D11TestDevice<> m_Device;
    InertShaderMaterial m_Shader;
    TimeManager* m_Time = nullptr;
    Camera* m_Camera = nullptr;
    FlareLayer* m_Layer = nullptr;
};
