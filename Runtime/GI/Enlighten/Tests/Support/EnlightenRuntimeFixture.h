#pragma once

#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Enlighten/DynamicGIBindings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Tests/Support/LightmapFixture.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// The run-time manager over a scene mapping of two written systems, 2 x 2 texels each side by side in one 4 x 4
// atlas, and a probe set, with their files in a GI folder and the scene's light probes.
namespace enlighten_runtime_tests {

inline Hash128 HashOf(const std::array<uint8_t, 16>& bytes)
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes.data(), 16);
    return hash;
}

inline std::string Digits(const Hash128& hash)
{
    return Hash128ToString(hash).c_str();
}

class EnlightenRuntimeTest : public LightmapTest
{
protected:
    void RegisterExtraClasses() override
    {
        LightmapTest::RegisterExtraClasses();
        RegisterLightProbesClassCallbacks();
        RegisterRenderSettingsClassCallbacks();
        RegisterMaterialClassCallbacks();
    }
    void SetUp() override
    {
        LightmapTest::SetUp();
        ResetGIKitStandIn();
        for (uint8_t i = 0; i < 2; ++i) {
            gidata::System& system = systems[i];
            system.hash = {uint8_t(0xa0 + i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, uint8_t(i)};
            system.guid = {0x100u + i, 2, 3, 4};
            system.outputWidth = system.outputHeight = 2;
            gidata::Cluster floor, wall;
            floor.outputRect = {0, 0, 2, 1};
            wall.position = {0, 1, -1};
            wall.normal = {0, 0, 1};
            wall.outputRect = {0, 1, 2, 1};
            system.clusters = {floor, wall};
            Write(gidata::WriteSystemFiles(system));
        }
        probeSet.hash = {0xc0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        probeSet.guid = {0x300, 2, 3, 4};
        probeSet.positions = {{0, 0.5f, 0}, {0.5f, 0.5f, 0}};
        Write(gidata::WriteProbeSetFiles(probeSet, systems[0]));

        settings = MakeSettings();
        MakeActive(settings);
        render = Produce<RenderSettings>();
        render->Reset();
        render->SetAmbientMode(3); // flat
        render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        render->SetAmbientIntensity(1);
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, render);
        MapSystems(kAtlasSize, {{0, 0}, {2, 0}});
        probes = Produce<LightProbes>();
        probes->GetData().m_Positions.resize_initialized(kProbeCount, Vector3f(0, 0, 0));
        ProbeSetIndex index;
        index.m_Hash = HashOf(probeSet.hash);
        index.m_Offset = kFirstProbe;
        index.m_Size = 2;
        probes->GetData().m_ProbeSets.push_back(index);
        settings->SetLightProbes(probes);
        manager = std::make_unique<EnlightenRuntimeManager>(8);
    }
    // Both systems in one atlas of that size at the offsets, and the probe set.
    void MapSystems(int atlasSize, const std::vector<std::pair<int, int>>& offsets)
    {
        dynamic_array<EnlightenSystemInformation> records;
        for (size_t i = 0; i < 2; ++i) {
            EnlightenSystemInformation record;
            record.inputSystemHash = Guid(int(i)); // the kit knows a system by its mapped input hash
            record.radiositySystemHash = HashOf(systems[i].hash);
            record.atlasOffsetX = offsets[i].first;
            record.atlasOffsetY = offsets[i].second;
            records.push_back(record);
        }
        dynamic_array<EnlightenSystemAtlasInformation> atlases;
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = atlasSize;
        atlas.atlasHash = kAtlasHash;
        atlases.push_back(atlas);
        dynamic_array<Hash128> probeSets;
        probeSets.push_back(HashOf(probeSet.hash));
        settings->GetEnlightenSceneMapping().SetRecords(dynamic_array<EnlightenRendererInformation>(), records,
                                                        probeSets, atlases,
                                                        dynamic_array<EnlightenTerrainChunksInformation>());
    }
    // The system's 2 x 2 RGBM texels of the atlas's lightmap texture (empty without one).
    std::vector<uint8_t> Output(int system)
    {
        Texture2D* texture = manager->GetSystemOutputTexture(HashOf(systems[size_t(system)].hash), 0);
        const EnlightenSystemInformation* record = settings->GetEnlightenSceneMapping().FindSystem(Guid(system));
        PackedColor32 texels[4];
        if (!texture || !record ||
            !texture->GetPixels32Block(record->atlasOffsetX, record->atlasOffsetY, 2, 2, 0, texels))
            return {};
        std::vector<uint8_t> bytes(sizeof(texels));
        std::memcpy(bytes.data(), texels, sizeof(texels));
        return bytes;
    }
    void TearDown() override
    {
        manager.reset();
        ResetGIKitStandIn();
        LightmapTest::TearDown();
    }
    void Write(const std::vector<gidata::File>& files)
    {
        for (const gidata::File& file : files) {
            mkdir((folder / file.name.substr(0, 2)).c_str(), 0777);
            WriteTextFile(folder / file.name, file.bytes);
        }
    }
    void RemoveFiles() { std::filesystem::remove_all(folder.Path().c_str()), mkdir(folder.Path().c_str(), 0777); }
    void LoadScene()
    {
        ReportCapture quiet;
        manager->UpdateScene(folder.Path().c_str());
    }
    Hash128 Guid(int system) const
    {
        Hash128 hash;
        std::memcpy(hash.hashData.bytes, systems[size_t(system)].guid.data(), 16);
        return hash;
    }

    static constexpr int kProbeCount = 110, kFirstProbe = 100, kAtlasSize = 4;
    const Hash128 kAtlasHash = HashOf({0xe0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    LocalFileSystemScope<> files;
    TemporaryFolder folder;
    gidata::System systems[2];
    gidata::ProbeSet probeSet;
    LightmapSettings* settings = nullptr;
    RenderSettings* render = nullptr;
    LightProbes* probes = nullptr;
    std::unique_ptr<EnlightenRuntimeManager> manager;
};

} // namespace enlighten_runtime_tests
