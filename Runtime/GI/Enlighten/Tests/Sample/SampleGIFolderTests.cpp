#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIValueGrid.h"
#include "Runtime/GI/Enlighten/PrecomputedGIFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

// The sample's GI folder, as the data writer wrote it from the scene's description: every file loads, and the
// system and its probe set solve.
namespace sample_gi_folder_tests {
using namespace Enlighten;

#ifndef ORBEL_SAMPLE_GI_FOLDER
#error "the sample's GI folder is set by Samples/CMakeLists.txt"
#endif

// hash digits -> tags found, for every file of the folder
std::map<std::string, std::set<std::string>> FindGIFiles(const char* folder)
{
    std::map<std::string, std::set<std::string>> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(entry.path().parent_path().filename().string(), name.substr(0, 2)) << name;
        found[name.substr(0, 32)].insert(name.substr(33));
    }
    return found;
}

const std::set<std::string> kSystemTags{"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm"};
const std::set<std::string> kProbeTags{"rpc.sse", "pos"};

TEST(SampleGIFolder, EveryFileLoadsAndTheSystemSolves)
{
    LocalFileSystemScope<> files;
    const char* folder = ORBEL_SAMPLE_GI_FOLDER;
    const std::map<std::string, std::set<std::string>> found = FindGIFiles(folder);
    ASSERT_EQ(found.size(), 2u) << "one system and one probe set";
    Hash128 system, probes;
    for (const auto& [digits, tags] : found) {
        ASSERT_TRUE(tags == kSystemTags || tags == kProbeTags) << digits;
        (tags == kSystemTags ? system : probes) = StringToHash128(digits.c_str(), 32);
    }

    InputWorkspace* workspace = nullptr;
    RadSystemCore* core = nullptr;
    VisibilityData* visibility = nullptr;
    ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    Geo::GeoRGBXTexture* texture = nullptr;
    GIValueGrid* charts = nullptr;
    RadProbeSetCore* probeCore = nullptr;
    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadInputWorkspace(workspace, folder, system, -1, false));
    ASSERT_TRUE(LoadRadSystemCore(core, folder, system, -1, false));
    ASSERT_TRUE(LoadVisibilityData(visibility, folder, system, false));
    ASSERT_TRUE(LoadAlbedoMaterialData(material, folder, system, false));
    ASSERT_TRUE(LoadRGBXTexture(texture, folder, system, false));
    ASSERT_TRUE(LoadGIValueGrid(charts, folder, system, false));
    ASSERT_TRUE(LoadRadProbeSetCore(probeCore, folder, probes, -1, false));
    ASSERT_TRUE(LoadProbeSetPositions(positions, folder, probes, false));

    const RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*core);
    EXPECT_EQ(header.outputWidth, 8);
    EXPECT_EQ(header.outputHeight, 8);
    EXPECT_EQ(texture->GetWidth() * texture->GetHeight(), header.clusterCount);
    EXPECT_EQ(charts->width * charts->height, header.clusterCount);
    EXPECT_EQ(positions->size(), 4u) << "the scene's four light probes";
    EXPECT_GT(header.formFactorCount, 0) << "the panel faces the mural";

    std::vector<uint8_t> lightmap(8 * 8 * 4, 0);
    std::vector<float> coefficients(4 * kProbeCoefficientFloats, 0);
    MultithreadCpuUpdateManager manager(nullptr);
    ASSERT_TRUE(manager.AddSystem(
        SystemDesc{core, workspace, visibility->data, visibility->length, material, lightmap.data()}));
    ASSERT_TRUE(manager.AddProbeSet(ProbeSetDesc{probeCore, header.guid, coefficients.data()}));
    InputEnvironment sky;
    for (auto& face : sky.colour)
        face[0] = face[1] = face[2] = 0.5f;
    manager.UpdateEnvironment(sky);
    manager.Update();
    manager.Update();
    for (size_t texel = 0; texel < 64; ++texel)
        EXPECT_GT(lightmap[texel * 4 + 3], 0) << "every output texel is lit by the sky: " << texel;
    for (size_t probe = 0; probe < 4; ++probe)
        EXPECT_GT(coefficients[probe * kProbeCoefficientFloats], 0) << probe;

    DeletePrecomputedObject(workspace);
    DeletePrecomputedObject(core);
    DeletePrecomputedObject(material);
    DeletePrecomputedObject(probeCore);
    DestroyVisibilityData(visibility);
    texture->Release();
    GIValueGrid::Destroy(charts);
    DeleteWithLabel(positions, kMemGI);
}

TEST(SampleGIFolder, EverySystemAndProbeSetCommitsInAStore)
{
    LocalFileSystemScope<> files;
    const char* folder = ORBEL_SAMPLE_GI_FOLDER;
    ResetGIKitStandIn();
    const size_t baseline = CountLiveGIKitAllocations();
    size_t systems = 0, probeSets = 0;
    {
        GIDataStore store;
        for (const auto& [digits, tags] : FindGIFiles(folder)) {
            const Hash128 hash = StringToHash128(digits.c_str(), 32);
            if (tags == kSystemTags) {
                ++systems;
                EXPECT_TRUE(store.LoadSystemInputWorkspace(folder, hash) && store.LoadSystemVisibility(folder, hash) &&
                            store.LoadSystemCore(folder, hash) && store.LoadSystemMaterialData(folder, hash))
                    << digits;
                ASSERT_NE(store.FindSystemData(hash), nullptr);
                EXPECT_NE(store.FindSystemData(hash)->GetAlbedoBuffer(), nullptr) << digits;
            } else {
                ++probeSets;
                EXPECT_TRUE(store.LoadProbeSetData(folder, hash)) << digits;
            }
        }
        store.CommitLoaded();
        EXPECT_GE(systems, 1u);
        EXPECT_GE(probeSets, 1u);
        EXPECT_EQ(store.GetLoadedSystems().size(), systems);
        EXPECT_EQ(store.GetLoadedProbeSets().size(), probeSets);
        EXPECT_TRUE(store.GetNewlyLoadedSystems().empty());
    }
    EXPECT_EQ(CountLiveGIKitAllocations(), baseline);
}
} // namespace sample_gi_folder_tests
