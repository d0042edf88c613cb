#include "Platform/GIKit/GIKitRecords.h"
#include "Platform/GIKit/GIKitStandIn.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/Tests/Support/GIFolderFixture.h"
#include "Tools/DataWriter/GIDataWriter.h"

#include <cstring>
#include <vector>

// The sorted hash sets, their comparison, and the store of loaded systems and probe sets over GI folders the
// data writer makes.
namespace gi_data_store_tests {
using namespace Enlighten;

Hash128 Key(uint64_t first, uint64_t second)
{
    Hash128 key;
    key.hashData.u64[0] = first;
    key.hashData.u64[1] = second;
    return key;
}

std::vector<Hash128> Keys(const dynamic_array<Hash128>& records)
{
    return std::vector<Hash128>(records.begin(), records.end());
}

TEST(SortedHashSet, SortsByTheUnsignedHalvesDropsDuplicatesAndRemovesBySwappingTheLast)
{
    SortedHashSet<Hash128> set;
    // The top byte of the first half decides before any lower byte; the second half breaks ties.
    const Hash128 high = Key(0x8000000000000000ull, 0), low = Key(1, 5), lowTie = Key(1, 2), zero = Key(0, ~0ull);
    for (const Hash128& key : {high, low, zero, lowTie, low, high})
        set.push_back(key);
    EXPECT_EQ(Keys(set.GetSorted()), (std::vector<Hash128>{zero, lowTie, low, high}));
    ASSERT_NE(set.Find(low), nullptr);
    EXPECT_EQ(set.Find(Key(1, 3)), nullptr);

    EXPECT_TRUE(set.Remove(lowTie));
    EXPECT_FALSE(set.Remove(lowTie));
    EXPECT_EQ(set.size(), 3u);
    EXPECT_FALSE(set.Contains(lowTie));
    EXPECT_EQ(Keys(set.GetSorted()), (std::vector<Hash128>{zero, low, high})) << "the moved last record is sorted in";
}

TEST(SortedHashSet, ContentHashFoldsTheSortedKeysFromZeroSeedsWhateverTheOrder)
{
    const std::vector<Hash128> keys{Key(9, 1), Key(2, 7), Key(2, 3)};
    SortedHashSet<Hash128> forward, backward;
    for (size_t i = 0; i < keys.size(); ++i) {
        forward.push_back(keys[i]);
        backward.push_back(keys[keys.size() - 1 - i]);
    }
    backward.push_back(keys[0]);
    Hash128 expected;
    for (const Hash128& key : {keys[2], keys[1], keys[0]})
        SpookyHash128(&key, 16, &expected.hashData.u64[0], &expected.hashData.u64[1]);
    EXPECT_EQ(forward.GetContentHash(), expected);
    EXPECT_EQ(backward.GetContentHash(), expected);
    EXPECT_EQ(SortedHashSet<Hash128>().GetContentHash(), Hash128()) << "an empty set folds nothing";

    forward.Remove(keys[1]);
    EXPECT_NE(forward.GetContentHash(), expected) << "a removal makes the cached hash stale";
    forward.push_back(keys[1]);
    EXPECT_EQ(forward.GetContentHash(), expected);
}

TEST(DiffHashSets, SameKeysAnswerZeroAndOthersAreMergedIntoAddedAndRemoved)
{
    SortedHashSet<Hash128> current, next;
    for (uint64_t i : {3, 1, 2})
        current.push_back(Key(i, 0));
    for (uint64_t i : {2, 3, 1})
        next.push_back(Key(i, 0));
    dynamic_array<Hash128> added, removed;
    added.push_back(Key(42, 42)); // untouched: nothing is written when the sets agree
    EXPECT_EQ(DiffHashSets(current, next, added, removed), 0u);
    EXPECT_EQ(Keys(added), std::vector<Hash128>{Key(42, 42)});
    EXPECT_TRUE(removed.empty());

    added.clear();
    next.Remove(Key(1, 0));
    next.push_back(Key(5, 0));
    next.push_back(Key(0, 9));
    EXPECT_EQ(DiffHashSets(current, next, added, removed), 3u);
    EXPECT_EQ(Keys(added), (std::vector<Hash128>{Key(0, 9), Key(5, 0)}));
    EXPECT_EQ(Keys(removed), std::vector<Hash128>{Key(1, 0)});
}

// A GI folder the data writer fills with systems of two clusters each, and a store over it.
class GIDataStoreTest : public GIFolderTest
{
protected:
    void SetUp() override
    {
        ResetGIKitStandIn();
        baseline = CountLiveGIKitAllocations();
    }
    void TearDown() override { ResetGIKitStandIn(); }

    static gidata::System MakeSystem(uint8_t id)
    {
        gidata::System system;
        system.hash[0] = id;
        system.hash[15] = 0x5a;
        system.guid = {id, 2, 3, 4};
        system.outputWidth = 2;
        system.outputHeight = 1;
        gidata::Cluster left, right;
        left.albedo = {0.25f, 0.5f, 0.75f};
        left.outputRect = {0, 0, 1, 1};
        right.position = {0, 0, 2};
        right.normal = {0, 0, -1};
        right.albedo = {1.0f, 0.0f, 0.125f};
        right.outputRect = {1, 0, 1, 1};
        system.clusters = {left, right};
        return system;
    }
    static Hash128 HashOf(const std::array<uint8_t, 16>& bytes)
    {
        Hash128 hash;
        std::memcpy(hash.hashData.bytes, bytes.data(), 16);
        return hash;
    }
    void WriteFiles(const std::vector<gidata::File>& written)
    {
        for (const gidata::File& file : written) {
            mkdir((folder / file.name.substr(0, 2)).c_str(), 0777);
            WriteTextFile(folder / file.name, file.bytes);
        }
    }
    // Writes the system's files and answers its hash.
    Hash128 WriteSystem(uint8_t id)
    {
        const gidata::System system = MakeSystem(id);
        WriteFiles(gidata::WriteSystemFiles(system));
        return HashOf(system.hash);
    }
    Hash128 WriteProbeSet(uint8_t id)
    {
        gidata::ProbeSet probes;
        probes.hash[0] = id;
        probes.hash[15] = 0x9b;
        probes.positions = {{0, 1, 1}, {0.5f, 1, 1}};
        WriteFiles(gidata::WriteProbeSetFiles(probes, MakeSystem(1)));
        return HashOf(probes.hash);
    }
    // The four system loaders in the run-time manager's order.
    bool LoadSystem(GIDataStore& store, const Hash128& system)
    {
        const char* path = folder.Path().c_str();
        return store.LoadSystemInputWorkspace(path, system) && store.LoadSystemVisibility(path, system) &&
               store.LoadSystemCore(path, system) && store.LoadSystemMaterialData(path, system);
    }

    size_t baseline = 0;
};

TEST_F(GIDataStoreTest, AFailingCoreLeavesTheEntryOutsideBothSetsUntilTheStoreGoes)
{
    const Hash128 system = WriteSystem(1);
    WriteGIFile(system, "rsc.sse", "not a core");
    {
        GIDataStore store;
        ASSERT_TRUE(store.LoadSystemInputWorkspace(folder.Path().c_str(), system));
        ReportCapture capture;
        EXPECT_FALSE(store.LoadSystemCore(folder.Path().c_str(), system));
        EXPECT_TRUE(capture.Contains("Failed reading from: '" + std::string(GetGIFileName(system, "rsc.sse")) + "'"))
            << capture.Finish();
        RadiosityData* data = store.FindSystemData(system);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->m_InputWorkspace, nullptr);
        EXPECT_EQ(data->m_RadiosityCore, nullptr);
        EXPECT_EQ(data->m_RGBXTexture, nullptr) << "nothing after the core is tried";
        EXPECT_FALSE(store.GetNewlyLoadedSystems().Contains(system));
        store.CommitLoaded();
        EXPECT_FALSE(store.GetLoadedSystems().Contains(system));
        EXPECT_GT(CountLiveGIKitAllocations(), baseline);
    }
    EXPECT_EQ(CountLiveGIKitAllocations(), baseline) << "the store released the entry";
}

TEST_F(GIDataStoreTest, AFailingTextureOrGridRemovesTheWholeEntry)
{
    for (const char* tag : {"rgb", "ecm"}) {
        SCOPED_TRACE(tag);
        const Hash128 system = WriteSystem(2);
        WriteGIFile(system, tag, "FORM");
        GIDataStore store;
        ReportCapture capture;
        ASSERT_TRUE(store.LoadSystemInputWorkspace(folder.Path().c_str(), system));
        EXPECT_FALSE(store.LoadSystemCore(folder.Path().c_str(), system));
        EXPECT_EQ(store.FindSystemData(system), nullptr);
        EXPECT_EQ(store.GetSystemEntryCount(), 0u);
        EXPECT_TRUE(store.GetNewlyLoadedSystems().empty());
        EXPECT_EQ(CountLiveGIKitAllocations(), baseline) << "the workspace and core loaded before went too";
    }
}

TEST_F(GIDataStoreTest, ALoaderThatFailsMakesNoEntry)
{
    const Hash128 missing = HashOf({7});
    GIDataStore store;
    ReportCapture capture;
    EXPECT_FALSE(store.LoadSystemInputWorkspace(folder.Path().c_str(), missing));
    EXPECT_FALSE(store.LoadSystemVisibility(folder.Path().c_str(), missing));
    EXPECT_FALSE(store.LoadSystemMaterialData(folder.Path().c_str(), missing));
    EXPECT_FALSE(store.LoadSystemCore(folder.Path().c_str(), missing));
    EXPECT_FALSE(store.LoadProbeSetData(folder.Path().c_str(), missing));
    EXPECT_EQ(store.GetSystemEntryCount() + store.GetProbeSetEntryCount(), 0u);
    EXPECT_TRUE(capture.Contains("Failed opening GI file: '" + std::string(GetGIFileName(missing, "iws.sse")) + "'"))
        << capture.Finish();
}

TEST_F(GIDataStoreTest, CommitMovesTheNewlyLoadedAndUnloadKeepsOnlyWhatIsNamed)
{
    const Hash128 first = WriteSystem(1), second = WriteSystem(2), probes = WriteProbeSet(3);
    {
        GIDataStore store;
        ASSERT_TRUE(LoadSystem(store, first));
        ASSERT_TRUE(LoadSystem(store, second));
        ASSERT_TRUE(store.LoadProbeSetData(folder.Path().c_str(), probes));
        EXPECT_EQ(store.GetNewlyLoadedSystems().size(), 2u);
        EXPECT_TRUE(store.GetLoadedSystems().empty());
        store.CommitLoaded();
        EXPECT_TRUE(store.GetNewlyLoadedSystems().empty());
        EXPECT_TRUE(store.GetNewlyLoadedProbeSets().empty());
        EXPECT_EQ(Keys(store.GetLoadedSystems().GetSorted()), (std::vector<Hash128>{first, second}));
        EXPECT_TRUE(store.GetLoadedProbeSets().Contains(probes));
        ASSERT_NE(store.FindProbeSetData(probes), nullptr);
        EXPECT_EQ(store.FindProbeSetData(probes)->m_Positions->size(), 2u);

        GIDataStore::HashSet keep;
        keep.push_back(second);
        store.UnloadSystemsNotIn(keep);
        EXPECT_EQ(store.FindSystemData(first), nullptr);
        EXPECT_NE(store.FindSystemData(second), nullptr);

        GIDataStore::HashSet none;
        store.UnloadSystemsNotIn(none);
        store.UnloadProbeSetsNotIn(none);
        EXPECT_EQ(store.GetSystemEntryCount() + store.GetProbeSetEntryCount(), 0u);
        EXPECT_TRUE(store.GetLoadedSystems().empty());
        EXPECT_TRUE(store.GetLoadedProbeSets().empty());
        EXPECT_EQ(CountLiveGIKitAllocations(), baseline);
    }
}

TEST_F(GIDataStoreTest, BuffersHoldTheClusterColoursAndComeBackZeroedAfterARelease)
{
    const Hash128 system = WriteSystem(4);
    GIDataStore store;
    ASSERT_TRUE(LoadSystem(store, system));
    RadiosityData& data = *store.FindSystemData(system);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(data.GetAlbedoTextureSize(width, height));
    EXPECT_EQ(width * height, 2) << "the writer's albedo texture: one texel per cluster";

    const AlbedoBuffer* albedo = data.GetAlbedoBuffer();
    ASSERT_NE(albedo, nullptr);
    ASSERT_EQ(albedo->m_ClusterCount, 2);
    const std::vector<float> colours(GetClusterColours(albedo), GetClusterColours(albedo) + 6);
    EXPECT_EQ(colours, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.0f, 0.125f}));
    const EmissiveBuffer* emissive = data.GetEmissiveBuffer();
    ASSERT_NE(emissive, nullptr);
    EXPECT_EQ(std::vector<float>(GetClusterColours(emissive), GetClusterColours(emissive) + 6),
              std::vector<float>(6, 0.0f));
    ASSERT_NE(data.GetDynamicMaterialWorkspace(), nullptr);
    EXPECT_GE(data.GetDynamicMaterialWorkspace()->m_InstanceCount, 1);

    uint8_t* texture = data.GetAlbedoTextureData();
    ASSERT_NE(texture, nullptr);
    std::memset(texture, 0xee, size_t(width * height * 4));
    EXPECT_EQ(data.GetAlbedoTextureData(), texture) << "made once";
    const size_t live = CountLiveGIKitAllocations();

    store.ReleaseAllRadiosityBuffers();
    EXPECT_EQ(data.m_AlbedoTextureData, nullptr);
    EXPECT_EQ(data.m_AlbedoBuffer, nullptr);
    EXPECT_EQ(CountLiveGIKitAllocations(), live - 5);
    texture = data.GetEmissiveTextureData();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data.m_AlbedoTextureData, data.m_AlbedoTextureData + width * height * 4),
              std::vector<uint8_t>(size_t(width * height * 4), 0));
    EXPECT_EQ(CountLiveGIKitAllocations(), live) << "all five made again";
}

TEST_F(GIDataStoreTest, BuffersAreMadeAllOrNoneAndAFailureLeaksNothing)
{
    const Hash128 system = WriteSystem(5);
    GIDataStore store;
    ASSERT_TRUE(store.LoadSystemInputWorkspace(folder.Path().c_str(), system));
    ASSERT_TRUE(store.LoadSystemCore(folder.Path().c_str(), system));
    RadiosityData& data = *store.FindSystemData(system);
    EXPECT_EQ(data.GetAlbedoBuffer(), nullptr) << "no material data yet";
    ASSERT_TRUE(store.LoadSystemMaterialData(folder.Path().c_str(), system));

    const size_t live = CountLiveGIKitAllocations();
    for (const char* call : {"Enlighten::CreateAlbedoBuffer", "Enlighten::CreateEmissiveBuffer",
                             "Enlighten::CreateDynamicMaterialWorkspace", "Enlighten::GetTextureSize"}) {
        SCOPED_TRACE(call);
        FailGIKitCall(call, 2);
        EXPECT_EQ(data.GetAlbedoTextureData(), nullptr);
        EXPECT_EQ(data.GetDynamicMaterialWorkspace(), nullptr) << "a second try fails alike";
        EXPECT_EQ(data.m_EmissiveBuffer, nullptr);
        EXPECT_EQ(CountLiveGIKitAllocations(), live);
        EXPECT_NE(data.GetEmissiveBuffer(), nullptr) << "the failure is used up";
        data.FreeBuffers();
    }
    FailGIKitCall("Geo::AnsiAllocator::Allocate", 4);
    EXPECT_EQ(data.GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(CountLiveGIKitAllocations(), live);
}

TEST_F(GIDataStoreTest, AnOversizedAlbedoTextureMakesNoBuffers)
{
    const Hash128 system = WriteSystem(6);
    GIDataStore store;
    ASSERT_TRUE(LoadSystem(store, system));
    RadiosityData& data = *store.FindSystemData(system);
    // A core whose albedo side is past the largest side a texture may have.
    RadSystemCoreHeader header = ReadHeader<RadSystemCoreHeader>(*data.m_RadiosityCore);
    header.albedoWidth = kMaxOutputSide + 1;
    std::memcpy(data.m_RadiosityCore->m_Header, &header, sizeof(header));
    int32_t width = 0, height = 0;
    EXPECT_FALSE(data.GetAlbedoTextureSize(width, height));
    EXPECT_EQ(data.GetAlbedoTextureData(), nullptr);
}
} // namespace gi_data_store_tests
