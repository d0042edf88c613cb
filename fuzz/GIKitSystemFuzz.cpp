// Arbitrary bytes as one file of a written GI system and probe set: the first byte picks the file (input workspace,
// visibility, material data, radiosity core, RGBX texture, value grid, probe-set core, probe positions) and the
// probe set's first probe; with its top bit set a block of scene-mapping values follows (the system's atlas size,
// index and offset, the atlas's first system, a terrain grid of the system). The rest replaces the file. The
// run-time manager loads the folder, adds what loads to the kit (which asks for the system's atlas window), solves
// two steps on a worker thread, uploads and publishes the atlases, writes every output window it hands out whole,
// makes every debug texture, removes everything with unloading, releases the atlases and leaks nothing. Without
// bytes after the mapping block every file stays as written.
#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/GI/Enlighten/AtlasTextures.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GIFuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kFolder = "fuzzgisystem:/GI";
const char* const kTags[] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};
constexpr size_t kProbeCount = 4;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr Geo::GeoGuid kSystemGuid{7, 7, 7, 7};

// The scene-mapping values an input may carry (little-endian, packed); without them the system fills its atlas.
struct MappingValues
{
    int16_t atlasSize = 2;
    int16_t atlasIndex = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int16_t firstSystemId = 0;
    int16_t chunksX = 0; // a terrain grid of the system when not 0
    int16_t chunksY = 0;
};
constexpr size_t kMappingBytes = 18;

void RegisterClasses()
{
    RegisterTextureClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterLightmapSettingsClassCallbacks();
}

LightmapSettings* ActiveSettingsOnce()
{
    static LightmapSettings* s_Settings = nullptr;
    if (s_Settings)
        return s_Settings;
    StartObjectModelOnce(RegisterClasses);
    ManagerContext::InitializeClassIDsEntry();
    LightmapSettings::InitializeClass();
    s_Settings = static_cast<LightmapSettings*>(
        ProduceObject(LightmapSettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    s_Settings->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kLightmapSettings, s_Settings);
    return s_Settings;
}

void MapSystem(LightmapSettings& settings, const Hash128& hash, const MappingValues& values)
{
    dynamic_array<EnlightenSystemInformation> systems(1, EnlightenSystemInformation());
    systems[0].inputSystemHash = HashOfKitGuid(kSystemGuid);
    systems[0].radiositySystemHash = hash;
    systems[0].atlasIndex = values.atlasIndex;
    systems[0].atlasOffsetX = values.offsetX;
    systems[0].atlasOffsetY = values.offsetY;
    systems[0].rendererSize = 1;
    dynamic_array<EnlightenSystemAtlasInformation> atlases(1, EnlightenSystemAtlasInformation());
    atlases[0].atlasSize = values.atlasSize;
    atlases[0].atlasHash = hash;
    atlases[0].firstSystemId = values.firstSystemId;
    dynamic_array<EnlightenRendererInformation> renderers(1, EnlightenRendererInformation());
    renderers[0].renderer = PPtr<Object>(&settings); // the terrain of the grid: any object with an ID
    dynamic_array<EnlightenTerrainChunksInformation> chunks;
    if (values.chunksX != 0) {
        chunks.resize_initialized(1, EnlightenTerrainChunksInformation());
        chunks[0].numChunksInX = values.chunksX;
        chunks[0].numChunksInY = values.chunksY;
    }
    settings.GetEnlightenSceneMapping().SetRecords(renderers, systems, dynamic_array<Hash128>(), atlases, chunks);
}

// Every window the manager hands out is written whole: a rectangle it should have refused shows as an overflow.
void WriteOutputWindows(EnlightenRuntimeManager& manager, const Hash128& hash)
{
    const Hash128 guid = HashOfKitGuid(kSystemGuid);
    const AtlasedSystem* system = manager.FindKitSystem(guid);
    const int32_t width = system ? system->GetOutputWidth() : 1;
    const int32_t height = system ? system->GetOutputHeight() : 1;
    for (int kind : {0, 1, 5}) {
        AtlasTextures* record = nullptr;
        auto* address = static_cast<uint8_t*>(manager.AcquireSystemOutput(guid, record, kind, width, height));
        const int pitch = manager.GetAtlasRowPitch(guid, kind);
        if (address) {
            Check(record != nullptr && pitch >= width * 4);
            for (int32_t row = 0; row < height; ++row)
                std::memset(address + size_t(row) * size_t(pitch), 0x5a, size_t(width) * 4);
        }
        if (record)
            record->useCount.fetch_sub(1); // no system holds this request's use
    }
    for (int slot = 0; slot < 3; ++slot)
        manager.GetSystemOutputTexture(hash, slot);
}

void MakeDebugTextures(EnlightenRuntimeManager& manager, const Hash128& hash)
{
    const Hash128 guid = HashOfKitGuid(kSystemGuid);
    if (RadiosityData* data = manager.GetDataStore().FindSystemData(hash))
        data->GetAlbedoTextureData(); // types 1 and 2 need the texture data
    for (int type = 0; type < 9; ++type) {
        int width = 0, height = 0;
        const bool sized = manager.GetDebugTextureSize(guid, type, width, height);
        Check(!sized || (width >= 0 && height >= 0));
        Texture2D* texture = manager.MakeDebugTexture(guid, type);
        Check(!texture || (texture->GetWidth() <= Texture2D::kMaxTextureSize && texture->GetHeight() >= 1));
        DeleteObject(texture);
    }
}

bool WriteGoodFiles(const Hash128& hash, int replaced, const uint8_t* data, size_t size)
{
    const FacingPanelsGuids guids{{7, 7, 7, 7}, {8, 8, 8, 8}};
    for (const gidata::File& file : WriteFacingPanelsGIFiles(hash, guids, 2)) {
        const std::string tag = file.name.substr(file.name.find('.') + 1);
        const bool mutated = tag == kTags[replaced] && size != 0; // no bytes: every file as written
        if (!WriteGIFileInFolder(kFolder, hash, tag.c_str(),
                                 mutated ? static_cast<const void*>(data) : file.bytes.data(),
                                 mutated ? size : file.bytes.size()))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    MountFuzzMemoryFolder("fuzzgisystem:/");
    LightmapSettings* settings = ActiveSettingsOnce();
    const int replaced = data[0] % 8;
    const int firstProbe = (data[0] >> 3) % int(kProbeCount); // 3: the two probes pass the output's end
    MappingValues values;
    size_t used = 1;
    if ((data[0] & 0x80) != 0) {
        if (size < 1 + kMappingBytes)
            return 0;
        std::memcpy(&values.atlasSize, data + 1, 2);
        std::memcpy(&values.atlasIndex, data + 3, 2);
        std::memcpy(&values.offsetX, data + 5, 4);
        std::memcpy(&values.offsetY, data + 9, 4);
        std::memcpy(&values.firstSystemId, data + 13, 2);
        std::memcpy(&values.chunksX, data + 15, 2);
        std::memcpy(&values.chunksY, data + 17, 2);
        // Atlases past 1024 a side only as sizes the texture limit refuses: larger ones are sound but slow here.
        if (values.atlasSize > 1024)
            values.atlasSize = int16_t(Texture2D::kMaxTextureSize + 1 + values.atlasSize % 3);
        used += kMappingBytes;
    }
    Hash128 hash;
    hash.hashData.bytes[0] = 0x3c;
    if (!WriteGoodFiles(hash, replaced, data + used, size - used))
        return 0;
    MapSystem(*settings, hash, values);
    const size_t live = CountLiveGIKitAllocations();
    {
        EnlightenRuntimeManager manager(2);
        EnlightenRuntimeManager::HashSet hashes;
        hashes.push_back(hash);
        manager.LoadMissingSystemData(kFolder, hashes);
        manager.LoadMissingProbeSetData(kFolder, hashes);
        manager.ResizeProbeOutput(kProbeCount, nullptr);
        manager.RecreateUpdateManager();
        Check(manager.GetUpdateManager() != nullptr);
        manager.SyncSystems(hashes, true);
        EnlightenRuntimeManager::ProbeSetIndex index{{hash, firstProbe}};
        manager.SyncProbeSets(hashes, true, index);
        Check(manager.GetActiveProbeSets().size() <= manager.GetActiveSystems().size());
        manager.GetUpdateManager()->Update(false);
        manager.GetUpdateManager()->Update(true);
        manager.UploadDirtyAtlasTextures();
        manager.PublishRealtimeLightmaps();
        Check(settings->GetRealtimeLightmapTextures().size() == 1);
        WriteOutputWindows(manager, hash);
        MakeDebugTextures(manager, hash);
        if (manager.GetActiveProbeSets().size() == 0)
            for (const SphericalHarmonicsL2& probe : manager.GetProbeOutput())
                for (float value : probe.sh)
                    Check(value == 0);
        manager.RemoveAll(true);
        Check(manager.GetActiveSystems().empty() && manager.GetActiveProbeSets().empty() &&
              manager.GetUpdateManager()->GetSystemCount() == 0);
        manager.ReleaseUnusedAtlases();
        Check(manager.GetAtlasTextures().empty());
    }
    Check(CountLiveGIKitAllocations() == live);
    return 0;
}
