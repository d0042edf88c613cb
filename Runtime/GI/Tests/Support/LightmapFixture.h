#pragma once

#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/Tests/Support/TextureFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <memory>
#include <vector>

// Records the four values of every terrain renumbering, standing in the terrain module's slot.
class RecordingTerrainModule : public TerrainModuleInterface
{
public:
    struct Shift
    {
        int firstBaked, bakedDelta, firstRealtime, realtimeDelta;
    };
    void ShiftLightmapIndices(int firstBaked, int bakedDelta, int firstRealtime, int realtimeDelta) override
    {
        shifts.push_back({firstBaked, bakedDelta, firstRealtime, realtimeDelta});
    }
    void OffsetLightmapIndices(void*, int bakedOffset, int realtimeOffset) override
    {
        offsets.push_back({bakedOffset, realtimeOffset});
    }
    std::vector<Shift> shifts;
    std::vector<std::pair<int, int>> offsets;
};

// The texture fixture (recording device) with the renderer and lightmap settings classes, the scene-event handlers
// installed, and scenes made with their own lightmap settings.
class LightmapTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        ManagerContext::InitializeClassIDsEntry();
        LightmapSettings::InitializeClass();
    }
    void TearDown() override
    {
        SetTerrainModuleInterface(nullptr);
        LightmapSettings::CleanupClass();
        m_Scenes.clear();
        TextureTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        RegisterMeshClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterLightmapSettingsClassCallbacks();
    }

    Texture2D* MakeTexture()
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        return texture;
    }

    static dynamic_array<LightmapData> Lightmaps(const std::vector<Texture2D*>& textures)
    {
        dynamic_array<LightmapData> lightmaps;
        for (Texture2D* texture : textures) {
            LightmapData data;
            data.m_Lightmap = texture;
            lightmaps.push_back(data);
        }
        return lightmaps;
    }

    static dynamic_array<LightmapData> LightmapsOfCount(size_t count)
    {
        return dynamic_array<LightmapData>(count, LightmapData());
    }

    MeshRenderer* MakeRenderer(int baked, int realtime)
    {
        MeshRenderer* renderer = Produce<MeshRenderer>();
        renderer->m_LightmapIndex = static_cast<uint16_t>(baked);
        renderer->m_LightmapIndexDynamic = static_cast<uint16_t>(realtime);
        return renderer;
    }

    LightmapSettings* MakeSettings(int mode = 1)
    {
        LightmapSettings* settings = Produce<LightmapSettings>();
        settings->Reset();
        settings->SetLightmapsMode(mode);
        return settings;
    }

    // A loaded scene whose level manager is the settings; its objects are the queue's.
    Scene& MakeScene(int handle, LightmapSettings& settings, const std::vector<Object*>& objects,
                     AwakeFromLoadQueue& queue)
    {
        queue.Add(&settings);
        for (Object* object : objects)
            queue.Add(object);
        m_Scenes.push_back(
            std::make_unique<Scene>(handle, EngineString("Assets/scene.orbel"), EngineString(), Hash128(), -1));
        Scene& scene = *m_Scenes.back();
        scene.CollectLevelManagers(queue);
        return scene;
    }

    static void MakeActive(LightmapSettings* settings)
    {
        ManagerContext::Get().SetManager(ManagerContext::kLightmapSettings, settings);
    }

    std::vector<std::unique_ptr<Scene>> m_Scenes;
};
