// Reads arbitrary bytes as one precomputed GI file: the first byte picks the kind (input workspace, visibility,
// material data, radiosity core, RGBX texture, value grid, probe-set core, probe positions), the rest is the file,
// loaded through the engine's loader from a memory folder. What loads is checked by the kit stand-in and queried;
// a radiosity core or probe-set core that passes its checks is solved for a step with objects made to match it,
// so every index the checks let through is used. Then the store takes the file in place of one of a good system's
// and probe set's: loads, commits, diffs, unloads, makes and releases the buffers, and leaks nothing.
#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"
#include "Tools/DataWriter/GIDataWriter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GIFuzzSupport.h"
#include "fuzz/MemoryFolderFuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kFolder = "fuzzgi:/GI";
const char* const kTags[] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool WriteInput(const Hash128& hash, const char* tag, const uint8_t* data, size_t size)
{
    return WriteGIFileInFolder(kFolder, hash, tag, data, size);
}

// A good system and probe set under the hash, as the data writer makes them.
bool WriteGoodFiles(const Hash128& hash)
{
    const std::vector<gidata::File> files = WriteFacingPanelsGIFiles(hash);
    for (const gidata::File& file : files) {
        const std::string tag = file.name.substr(file.name.find('.') + 1);
        if (!WriteInput(hash, tag.c_str(), reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()))
            return false;
    }
    return true;
}

// Every buffer getter; the texture data is written whole, so a size that disagrees with the block shows.
void UseBuffers(RadiosityData& data)
{
    int32_t width = 0, height = 0;
    uint8_t* texture = data.GetAlbedoTextureData();
    if (texture) {
        Check(data.GetAlbedoTextureSize(width, height) && width > 0 && height > 0);
        std::memset(texture, 0x7f, size_t(width) * size_t(height) * 4);
        std::memset(data.GetEmissiveTextureData(), 0x7f, size_t(width) * size_t(height) * 4);
        Check(data.GetAlbedoBuffer() && data.GetEmissiveBuffer() && data.GetDynamicMaterialWorkspace());
        const auto* albedo = data.GetAlbedoBuffer();
        volatile float sum = 0;
        for (int32_t i = 0; i < albedo->m_ClusterCount * 3; ++i)
            sum = sum + Enlighten::GetClusterColours(albedo)[i];
    } else {
        Check(!data.GetAlbedoBuffer() && !data.GetEmissiveBuffer() && !data.GetDynamicMaterialWorkspace());
    }
}

void StorePass(const Hash128& hash)
{
    const size_t live = CountLiveGIKitAllocations();
    {
        GIDataStore store;
        store.LoadSystemInputWorkspace(kFolder, hash);
        store.LoadSystemVisibility(kFolder, hash);
        const bool core = store.LoadSystemCore(kFolder, hash);
        store.LoadSystemMaterialData(kFolder, hash);
        const bool probes = store.LoadProbeSetData(kFolder, hash);
        Check(store.GetNewlyLoadedSystems().size() == (core ? 1u : 0u));
        store.CommitLoaded();
        Check(store.GetLoadedProbeSets().Contains(hash) == probes && store.GetNewlyLoadedProbeSets().empty());
        if (RadiosityData* data = store.FindSystemData(hash)) {
            UseBuffers(*data);
            store.ReleaseAllRadiosityBuffers();
            Check(!data->m_AlbedoTextureData && !data->m_AlbedoBuffer);
            UseBuffers(*data);
        }
        GIDataStore::HashSet keep;
        keep.push_back(hash);
        dynamic_array<Hash128> added, removed;
        Check(DiffHashSets(store.GetLoadedSystems(), keep, added, removed) == (core ? 0u : 1u));
        store.UnloadSystemsNotIn(keep);
        Check(!core || store.FindSystemData(hash) != nullptr);
        GIDataStore::HashSet none;
        store.UnloadSystemsNotIn(none);
        store.UnloadProbeSetsNotIn(none);
        Check(store.GetLoadedSystems().empty() && store.GetProbeSetEntryCount() == 0);
    }
    Check(CountLiveGIKitAllocations() == live);
}

// A system whose workspace, visibility and material data fit the core's counts, solved for one step.
void SolveCore(const Enlighten::RadSystemCore& core, const Enlighten::RadProbeSetCore* probes)
{
    using namespace Enlighten;
    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(core);
    // The writer's albedo row holds one texel per cluster, at most a side's 4096.
    if (header.clusterCount < 1 || header.clusterCount > kMaxOutputSide)
        return;
    gidata::System system;
    system.outputWidth = header.outputWidth;
    system.outputHeight = header.outputHeight;
    system.clusters.resize(size_t(header.clusterCount));
    for (size_t i = 0; i < system.clusters.size(); ++i)
        system.clusters[i].position = {float(i), 0, 0};
    std::vector<InputWorkspace*> workspaces;
    std::vector<ClusterAlbedoWorkspaceMaterialData*> materials;
    std::vector<VisibilityData*> visibilities;
    Hash128 hash;
    hash.hashData.bytes[0] = 0x5a;
    for (const gidata::File& file : gidata::WriteSystemFiles(system)) {
        if (file.name.find(".iws") == std::string::npos && file.name.find(".caw") == std::string::npos &&
            file.name.find(".vis") == std::string::npos)
            continue;
        const std::string tag = file.name.substr(file.name.find('.') + 1);
        if (!WriteInput(hash, tag.c_str(), reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()))
            return;
    }
    InputWorkspace* workspace = nullptr;
    ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    VisibilityData* visibility = nullptr;
    if (LoadInputWorkspace(workspace, kFolder, hash, -1, true) &&
        LoadAlbedoMaterialData(material, kFolder, hash, true) && LoadVisibilityData(visibility, kFolder, hash, true) &&
        workspace && material && visibility) {
        std::vector<uint8_t> lightmap(size_t(header.outputWidth) * size_t(header.outputHeight) * 4);
        MultithreadCpuUpdateManager manager(nullptr);
        InputLight light;
        light.colour[0] = 1;
        manager.SetLights({light});
        Check(manager.AddSystem(
            SystemDesc{&core, workspace, visibility->data, visibility->length, material, lightmap.data()}));
        std::vector<float> coefficients;
        if (probes) {
            const RadProbeSetCoreHeader probeHeader = ReadHeader<RadProbeSetCoreHeader>(*probes);
            coefficients.resize(size_t(probeHeader.probeCount) * kProbeCoefficientFloats + 1);
            manager.AddProbeSet(ProbeSetDesc{probes, header.guid, coefficients.data()});
        }
        manager.Update();
        manager.Update();
    }
    DeletePrecomputedObject(workspace);
    DeletePrecomputedObject(material);
    DestroyVisibilityData(visibility);
}

// A core with as many clusters as the probe set names, no texels beyond one, no factors.
void SolveProbeSet(const Enlighten::RadProbeSetCore& probes)
{
    using namespace Enlighten;
    const RadProbeSetCoreHeader header = ReadHeader<RadProbeSetCoreHeader>(probes);
    if (header.clusterCount < 1 || header.clusterCount > kMaxOutputSide)
        return;
    RadSystemCoreHeader coreHeader{};
    coreHeader.outputWidth = coreHeader.outputHeight = 1;
    coreHeader.albedoWidth = header.clusterCount;
    coreHeader.albedoHeight = 1;
    coreHeader.clusterCount = header.clusterCount;
    const std::vector<OutputTexelRecord> texels{{{0, -1, -1, -1}, {1, 0, 0, 0}}};
    const std::vector<float> sky(size_t(header.clusterCount), 1.0f);
    const std::string bytes =
        gidata::EncodeObject<RadSystemCore>(coreHeader, {{gidata::Bytes(texels)}, {}, {gidata::Bytes(sky)}, {}});
    Hash128 hash;
    hash.hashData.bytes[0] = 0x6b;
    RadSystemCore* core = nullptr;
    if (WriteInput(hash, "rsc.sse", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
        LoadRadSystemCore(core, kFolder, hash, -1, true) && core && ValidateRadSystemCore(*core))
        SolveCore(*core, &probes);
    DeletePrecomputedObject(core);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Enlighten;
    if (size == 0)
        return 0;
    MountFuzzMemoryFolder("fuzzgi:/");
    const int kind = data[0] % 8;
    Hash128 hash;
    hash.hashData.bytes[0] = 0x0a;
    if (!WriteGoodFiles(hash) || !WriteInput(hash, kTags[kind], data + 1, size - 1))
        return 0;
    const bool quiet = (data[0] & 8) != 0;
    switch (kind) {
    case 0: {
        InputWorkspace* workspace = nullptr;
        LoadInputWorkspace(workspace, kFolder, hash, -1, quiet);
        if (workspace && ValidateInputWorkspace(*workspace)) {
            const int32_t points = GetNumberOfPointsInInputWorkspace(workspace);
            InputWorkspaceDebugPoint point;
            for (int32_t i = 0; i < points; ++i)
                Check(GetInputWorkspaceDebugPoint(workspace, &point, i) && point.cluster >= 0);
            Check(!GetInputWorkspaceDebugPoint(workspace, &point, points));
        }
        DeletePrecomputedObject(workspace);
        break;
    }
    case 1: {
        VisibilityData* visibility = nullptr;
        LoadVisibilityData(visibility, kFolder, hash, quiet);
        if (visibility)
            Check(visibility->length >= 0 && visibility->length <= int64_t(size));
        DestroyVisibilityData(visibility);
        break;
    }
    case 2: {
        ClusterAlbedoWorkspaceMaterialData* material = nullptr;
        LoadAlbedoMaterialData(material, kFolder, hash, quiet);
        if (material)
            ValidateAlbedoMaterialData(*material);
        DeletePrecomputedObject(material);
        break;
    }
    case 3: {
        RadSystemCore* core = nullptr;
        LoadRadSystemCore(core, kFolder, hash, -1, quiet);
        int32_t width = 0, height = 0;
        if (core && GetTextureSize(core, &width, &height)) {
            Check(width > 0 && height > 0 && width <= kMaxOutputSide && height <= kMaxOutputSide);
            SolveCore(*core, nullptr);
        }
        DeletePrecomputedObject(core);
        break;
    }
    case 4: {
        Geo::GeoRGBXTexture* texture = nullptr;
        LoadRGBXTexture(texture, kFolder, hash, quiet);
        if (texture) {
            const size_t count = size_t(texture->GetWidth()) * size_t(texture->GetHeight());
            Check(count * 4 <= size);
            volatile uint32_t sum = 0; // every texel is read
            for (size_t i = 0; i < count; ++i)
                sum = sum + texture->GetTexels()[i];
            texture->Release();
        }
        break;
    }
    case 5: {
        GIValueGrid* grid = nullptr;
        LoadGIValueGrid(grid, kFolder, hash, quiet);
        if (grid && grid->values)
            Check(int64_t(grid->width) * grid->height * 4 <= int64_t(size));
        GIValueGrid::Destroy(grid);
        break;
    }
    case 6: {
        RadProbeSetCore* probes = nullptr;
        LoadRadProbeSetCore(probes, kFolder, hash, -1, quiet);
        if (probes && ValidateRadProbeSetCore(*probes))
            SolveProbeSet(*probes);
        DeletePrecomputedObject(probes);
        break;
    }
    default: {
        ProbeSetPositions* positions = nullptr;
        LoadProbeSetPositions(positions, kFolder, hash, quiet);
        if (positions)
            Check(positions->size() * 16 <= size);
        DeleteWithLabel(positions, kMemGI);
        break;
    }
    }
    StorePass(hash);
    return 0;
}
