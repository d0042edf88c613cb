// Reads lightmap settings from arbitrary bytes in both byte orders and through every older layout, runs the scene
// mapping's look-ups, and appends the read settings to a second manager as an additively loaded scene and removes
// them again. After every read and every change the mapping's records must stay inside their arrays, the resolved
// textures must match the lightmaps one for one, and a removal must leave the second manager's lightmaps and
// systems as they were.
#include "fuzz/FuzzSupport.h"

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace {
constexpr int kLoadedSceneHandle = 9;

void RegisterLightmapClasses()
{
    RegisterMeshClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterLightmapSettingsClassCallbacks();
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RunLookups(const EnlightenSceneMapping& mapping)
{
    for (const EnlightenRendererInformation& info : mapping.GetRenderers()) {
        const int id = info.renderer.GetInstanceID();
        Require(mapping.FindRendererInformation(id) != nullptr);
        mapping.GetInstanceHash(id);
        mapping.GetRendererInputSystemHash(id);
        int first = 0, x = 0, y = 0;
        mapping.FindTerrainChunks(id, first, x, y);
        Vector4f st;
        mapping.GetTerrainChunkST(st, id, info.instanceHash);
        const Vector4f scaleOffset(2.0f, 0.0f, 1.0f, 1.0f);
        GetDynamicLightmapSTInSystem(&scaleOffset, info);
    }
    for (int index = 0; index < mapping.GetSystemCount(); ++index) {
        const Hash128& hash = mapping.GetSystems()[size_t(index)].inputSystemHash;
        mapping.FindSystemAtlas(hash);
        int x = 0, y = 0;
        mapping.FindTerrainChunksBySystemHash(hash, x, y);
        const EnlightenRendererInformation* renderers = mapping.GetSystemRenderers(index);
        const int count = mapping.GetSystemRendererCount(index);
        Require(count == 0 || renderers != nullptr);
    }
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    mapping.GetProbesetHashes(hashes);
}

// The read settings join a manager that already holds one scene, then leave it again.
void AppendAndRemove(LightmapSettings& loaded)
{
    LightmapSettings* active = static_cast<LightmapSettings*>(
        ProduceObject(LightmapSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!active)
        return;
    active->SetLightmaps(dynamic_array<LightmapData>(3, LightmapData()));
    active->ResetSceneRanges(1);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(
        ProduceObject(MeshRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (renderer) {
        renderer->m_LightmapIndex = 0;
        renderer->m_LightmapIndexDynamic = 0;
    }
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(&loaded);
    active->MergeLoadedLightmapSettings(kLoadedSceneHandle, queue);
    Require(active->GetLightmapTextures().size() == active->GetLightmaps().size());
    // Appended to an empty mapping, the records keep their indices.
    Require(active->GetEnlightenSceneMapping().IsConsistent());
    RunLookups(active->GetEnlightenSceneMapping());

    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    const int range = mapping.FindSceneRange(kLoadedSceneHandle);
    LightmapIndexShift realtime;
    if (range >= 0)
        realtime = mapping.RemoveScene(range);
    const LightmapIndexShift baked = active->RemoveSceneLightmaps(kLoadedSceneHandle);
    ShiftLightmapIndices(baked.first, baked.delta, realtime.first, realtime.delta);
    Require(active->GetLightmaps().size() == 3 && active->GetLightmapTextures().size() == 3);
    Require(mapping.GetSystemCount() == 0);
    // Renderers outside every system's run stay behind with their numbers shifted: the look-ups must still hold.
    RunLookups(mapping);
    if (renderer)
        DeleteObject(renderer);
    DeleteObject(active);
}

void ExerciseSettings(LightmapSettings& settings)
{
    Require(settings.GetEnlightenSceneMapping().IsConsistent());
    RunLookups(settings.GetEnlightenSceneMapping());
    settings.AwakeAfterLoad(0);
    Require(settings.GetLightmapTextures().size() == settings.GetLightmaps().size());
    const LightmapBindingSource source = settings.GetBindingSource();
    source.GetLightmap(0);
    source.GetRealtimeLightmap(0);
    settings.GetLightmapDecodeValues();
    AppendAndRemove(settings);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterLightmapClasses);
    ReadObjectInBothByteOrders<LightmapSettings>(
        LightmapSettings::kClassID, data, size, ExerciseSettings,
        [](LightmapSettings& settings, const dynamic_array<uint8_t>& buffer) {
            ReadThroughEveryStoredVersion(settings, buffer, LightmapSettings::kLayoutVersion, ExerciseSettings);
        });
    return 0;
}
