// Unloading the middle one of three merged scenes while 20,000 renderers live: the lightmap settings' scene-unload
// handler (the scene mapping's removal with its renderer index, the lightmaps' removal with the resolved textures,
// and the renumbering of every live renderer) against the same steps written plainly: the same range erases on
// plain vectors and one loop over the same FindObjectsOfClass result with the same test and add. Each scene brings
// 10 lightmaps and 10 GI systems of 10 renderers each. The state is restored outside the timing. Prints the ratio
// (engine / plain, target at most 1.3) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Renderers/MeshRenderer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRendererCount = 20000;
constexpr int kSceneCount = 3;
constexpr int kLightmapsPerScene = 10;
constexpr int kSystemsPerScene = 10;
constexpr int kRenderersPerSystem = 10;
constexpr int kMiddleScene = 2;

struct World
{
    std::vector<MeshRenderer*> renderers;
    std::vector<std::pair<uint16_t, uint16_t>> indices;
    LightmapSettings* settings = nullptr;
    EnlightenSceneMapping sceneMappings[kSceneCount];
    Scene* middle = nullptr;
};

EnlightenSceneMapping MakeSceneMapping(int firstRendererID)
{
    dynamic_array<EnlightenRendererInformation> renderers;
    dynamic_array<EnlightenSystemInformation> systems;
    dynamic_array<EnlightenSystemAtlasInformation> atlases;
    for (int system = 0; system < kSystemsPerScene; ++system) {
        EnlightenSystemInformation info;
        info.rendererIndex = uint32_t(renderers.size());
        info.rendererSize = kRenderersPerSystem;
        info.atlasIndex = system;
        systems.push_back(info);
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = system;
        atlases.push_back(atlas);
        for (int renderer = 0; renderer < kRenderersPerSystem; ++renderer) {
            EnlightenRendererInformation entry;
            entry.renderer = PPtr<Object>(firstRendererID + 2 * int(renderers.size()));
            entry.systemId = system;
            renderers.push_back(entry);
        }
    }
    EnlightenSceneMapping mapping;
    mapping.SetRecords(renderers, systems, dynamic_array<Hash128>(), atlases,
                       dynamic_array<EnlightenTerrainChunksInformation>());
    return mapping;
}

World& GetWorld()
{
    static World* world = [] {
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterLightmapSettingsClassCallbacks();
        RegisterAllClasses();
        auto* made = new World;
        for (int index = 0; index < kRendererCount; ++index) {
            auto* renderer = static_cast<MeshRenderer*>(
                ProduceObject(MeshRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            const int scene = index % kSceneCount;
            made->renderers.push_back(renderer);
            made->indices.emplace_back(uint16_t(scene * kLightmapsPerScene + index % kLightmapsPerScene),
                                       uint16_t(scene * kSystemsPerScene + index % kSystemsPerScene));
        }
        made->settings = static_cast<LightmapSettings*>(
            ProduceObject(LightmapSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kLightmapSettings, made->settings);
        for (int scene = 0; scene < kSceneCount; ++scene)
            made->sceneMappings[scene] = MakeSceneMapping(1000 * (scene + 1));
        made->middle = new Scene(kMiddleScene, EngineString("Assets/middle.orbel"), EngineString(), Hash128(), -1);
        return made;
    }();
    return *world;
}

// The three scenes merged again and every renderer back on its index.
void Restore(World& world)
{
    world.settings->SetLightmaps(dynamic_array<LightmapData>());
    EnlightenSceneMapping& mapping = world.settings->GetEnlightenSceneMapping();
    mapping = EnlightenSceneMapping();
    for (int scene = 0; scene < kSceneCount; ++scene) {
        world.settings->AppendLightmaps(scene + 1, dynamic_array<LightmapData>(kLightmapsPerScene, LightmapData()));
        mapping.AppendScene(scene + 1, world.sceneMappings[scene]);
    }
    for (size_t index = 0; index < world.renderers.size(); ++index) {
        world.renderers[index]->m_LightmapIndex = world.indices[index].first;
        world.renderers[index]->m_LightmapIndexDynamic = world.indices[index].second;
    }
}

// Every renderer on the indices the middle scene's unloading leaves: later scenes move down by 10 lightmaps and 10
// atlases.
bool RenderersRenumbered(const World& world)
{
    for (size_t index = 0; index < world.renderers.size(); ++index) {
        const auto [baked, realtime] = world.indices[index];
        const uint16_t expectedBaked = baked >= 2 * kLightmapsPerScene ? uint16_t(baked - kLightmapsPerScene) : baked;
        const uint16_t expectedRealtime =
            realtime >= 2 * kSystemsPerScene ? uint16_t(realtime - kSystemsPerScene) : realtime;
        if (world.renderers[index]->m_LightmapIndex != expectedBaked ||
            world.renderers[index]->m_LightmapIndexDynamic != expectedRealtime)
            return false;
    }
    return !world.renderers.empty();
}

void CheckUnloaded(benchmark::State& state, const World& world, size_t lightmaps)
{
    CheckEqual(state, lightmaps, size_t(kSceneCount - 1) * kLightmapsPerScene, "the lightmaps kept") &&
        CheckWork(state, RenderersRenumbered(world), "every renderer's lightmap indices are renumbered");
}

void BM_Engine(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        state.PauseTiming();
        Restore(world);
        state.ResumeTiming();
        LightmapSettingsSceneUnloading(world.middle);
    }
    benchmark::DoNotOptimize(world.renderers.back()->m_LightmapIndex);
    CheckUnloaded(state, world, world.settings->GetLightmaps().size());
}

// The same steps on plain vectors of the same records.
struct PlainState
{
    std::vector<LightmapData> lightmaps;
    std::vector<LightmapSceneRange> ranges;
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    std::vector<EnlightenSystemAtlasInformation> atlases;
    std::vector<LightmapSceneRange> systemRanges;
};

void RestorePlain(World& world, PlainState& plain)
{
    plain = PlainState();
    for (int scene = 0; scene < kSceneCount; ++scene) {
        plain.ranges.push_back({scene + 1, scene * kLightmapsPerScene, kLightmapsPerScene});
        plain.lightmaps.insert(plain.lightmaps.end(), kLightmapsPerScene, LightmapData());
        const EnlightenSceneMapping& mapping = world.sceneMappings[scene];
        const int systems = int(plain.systems.size());
        const int renderers = int(plain.renderers.size());
        const int atlases = int(plain.atlases.size());
        plain.systemRanges.push_back({scene + 1, systems, mapping.GetSystemCount()});
        for (EnlightenRendererInformation renderer : mapping.GetRenderers()) {
            renderer.systemId += systems;
            plain.renderers.push_back(renderer);
        }
        for (EnlightenSystemInformation system : mapping.GetSystems()) {
            system.rendererIndex += uint32_t(renderers);
            system.atlasIndex += atlases;
            plain.systems.push_back(system);
        }
        for (EnlightenSystemAtlasInformation atlas : mapping.GetSystemAtlases()) {
            atlas.firstSystemId += systems;
            plain.atlases.push_back(atlas);
        }
    }
    for (size_t index = 0; index < world.renderers.size(); ++index) {
        world.renderers[index]->m_LightmapIndex = world.indices[index].first;
        world.renderers[index]->m_LightmapIndexDynamic = world.indices[index].second;
    }
}

void BM_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    PlainState plain;
    for (auto _ : state) {
        state.PauseTiming();
        RestorePlain(world, plain);
        state.ResumeTiming();
        // The mapping's run of the middle scene.
        const LightmapSceneRange systemRange = plain.systemRanges[1];
        const int a = systemRange.firstIndex, n = systemRange.count;
        const int rendererBegin = int(plain.systems[size_t(a)].rendererIndex);
        const EnlightenSystemInformation& lastSystem = plain.systems[size_t(a + n - 1)];
        const int rendererEnd = int(lastSystem.rendererIndex + lastSystem.rendererSize);
        const int atlasBegin = plain.systems[size_t(a)].atlasIndex;
        const int atlasEnd = lastSystem.atlasIndex + 1;
        plain.renderers.erase(plain.renderers.begin() + rendererBegin, plain.renderers.begin() + rendererEnd);
        plain.systems.erase(plain.systems.begin() + a, plain.systems.begin() + a + n);
        plain.atlases.erase(plain.atlases.begin() + atlasBegin, plain.atlases.begin() + atlasEnd);
        plain.systemRanges.erase(plain.systemRanges.begin() + 1);
        for (size_t index = size_t(rendererBegin); index < plain.renderers.size(); ++index)
            plain.renderers[index].systemId -= n;
        for (size_t index = size_t(a); index < plain.systems.size(); ++index) {
            plain.systems[index].rendererIndex -= uint32_t(rendererEnd - rendererBegin);
            plain.systems[index].atlasIndex -= atlasEnd - atlasBegin;
        }
        for (size_t index = 1; index < plain.systemRanges.size(); ++index)
            plain.systemRanges[index].firstIndex -= n;
        for (size_t index = size_t(atlasBegin); index < plain.atlases.size(); ++index)
            plain.atlases[index].firstSystemId -= n;
        // The lightmaps' run.
        const LightmapSceneRange range = plain.ranges[1];
        plain.lightmaps.erase(plain.lightmaps.begin() + range.firstIndex,
                              plain.lightmaps.begin() + range.firstIndex + range.count);
        plain.ranges.erase(plain.ranges.begin() + 1);
        for (size_t index = 1; index < plain.ranges.size(); ++index)
            plain.ranges[index].firstIndex -= range.count;
        // The live renderers.
        const uint32_t firstBaked = uint32_t(range.firstIndex + range.count);
        const uint32_t firstRealtime = uint32_t(atlasEnd);
        ObjectPtrArray objects(kMemTempAlloc);
        FindObjectsOfClass(Renderer::kClassID, objects, false);
        for (Object* object : objects) {
            if (object->IsPersistent())
                continue;
            Renderer& renderer = *static_cast<Renderer*>(object);
            if (renderer.m_LightmapIndex >= firstBaked && renderer.m_LightmapIndex < 0xFFFE)
                renderer.m_LightmapIndex = uint16_t(renderer.m_LightmapIndex - range.count);
            if (renderer.m_LightmapIndexDynamic >= firstRealtime && renderer.m_LightmapIndexDynamic < 0xFFFE)
                renderer.m_LightmapIndexDynamic = uint16_t(renderer.m_LightmapIndexDynamic - (atlasEnd - atlasBegin));
        }
    }
    benchmark::DoNotOptimize(world.renderers.back()->m_LightmapIndex);
    CheckUnloaded(state, world, plain.lightmaps.size());
}

// Both sides leave every renderer on the same indices.
bool SidesAgree()
{
    World& world = GetWorld();
    Restore(world);
    LightmapSettingsSceneUnloading(world.middle);
    return RenderersRenumbered(world);
}

BENCHMARK(BM_Engine)->Name("LightmapSceneUnload/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("LightmapSceneUnload/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's renumbering differs from the expected indices\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("LightmapSceneUnload/Engine", "LightmapSceneUnload/Plain"));
    });
}
