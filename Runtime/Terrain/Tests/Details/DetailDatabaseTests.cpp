#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Terrain/Tests/Details/DetailFixture.h"

#include <limits>

namespace detail_database_tests {

class DetailDatabaseTest : public DetailTest
{
protected:
    DetailDatabase& MakeDetails(int patches, int samples, std::initializer_list<DetailPrototype> prototypes)
    {
        TerrainData* data = MakeData(33, 32.0f, true);
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailResolution(patches, samples);
        SetPrototypes(details, prototypes);
        return details;
    }
};

TEST_F(DetailDatabaseTest, SetLayersClampsCountsAndDropsAllZeroSlots)
{
    DetailDatabase& details = MakeDetails(2, 8, {QuadPrototype(MakeTexture()), QuadPrototype(MakeTexture())});
    const int in[2] = {300, -5};
    details.SetLayers(3, 4, 2, 1, 0, in);
    int out[2] = {-1, -1};
    details.GetLayer(3, 4, 2, 1, 0, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);

    // A zero rectangle for a layer the patch lacks adds nothing; zeros over the last non-zero sample remove it.
    const int zeros[2] = {0, 0};
    details.SetLayers(3, 4, 2, 1, 1, zeros);
    EXPECT_EQ(details.GetPatch(0, 0)->layerIndices.size(), 1u);
    EXPECT_FALSE(details.IsPatchDirty(0, 0));
    details.SetLayers(3, 4, 2, 1, 0, zeros);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));

    // A right edge on a patch boundary does not reach the next patch; a rectangle past the edge writes inside only.
    std::vector<int> ones(64, 1);
    details.SetLayers(0, 0, 8, 8, 1, ones.data());
    EXPECT_TRUE(details.IsPatchEmpty(1, 0));
    details.SetLayers(15, 15, 8, 8, 0, ones.data());
    EXPECT_FALSE(details.IsPatchEmpty(1, 1));
    EXPECT_EQ(details.GetPatch(1, 1)->numberOfObjects[63], 1);

    int layers[2] = {};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, nullptr), 2);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, layers), 2);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(layers[1], 1);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 8, 8, nullptr), 1) << "only patch (0, 0), holding layer 1";

    ReportCapture capture;
    details.SetLayers(0, 0, 1, 1, 2, ones.data());
    details.SetLayers(0, 0, 1, 1, -1, ones.data());
    EXPECT_EQ(Count(capture.Finish(), "Detail index out of bounds in DetailDatabase.SetLayers"), 2);

    details.SetDetailResolution(2, 8);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, nullptr), 0);

    // Out of the script limits: clamped, so that no sample range divides by zero samples.
    details.SetDetailResolution(-3, 0);
    EXPECT_EQ(details.GetPatchCount(), 0);
    EXPECT_EQ(details.GetPatchSamples(), DetailDatabase::kMinPatchSamples);
    details.SetDetailResolution(1, 5000);
    EXPECT_EQ(details.GetPatchSamples(), DetailDatabase::kMaxPatchSamples);
    EXPECT_EQ(details.m_Patches.size(), 1u);
}

TEST_F(DetailDatabaseTest, ZeroResolutionReportsForEveryLayerOperation)
{
    DetailDatabase& details = MakeDetails(0, 8, {QuadPrototype(MakeTexture())});
    int buffer[4] = {1, 1, 1, 1};
    ReportCapture capture;
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 2, 2, buffer), 0);
    details.GetLayer(0, 0, 2, 2, 0, buffer);
    details.SetLayers(0, 0, 2, 2, 0, buffer);
    EXPECT_EQ(Count(capture.Finish(), "Terrain has zero detail resolution"), 3);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(DetailDatabaseTest, ShrunkPrototypesRemoveTheirLayersWithOneErrorEach)
{
    Texture2D* texture = MakeTexture();
    DetailDatabase& details = MakeDetails(
        2, 8, {QuadPrototype(texture), QuadPrototype(texture), QuadPrototype(texture), QuadPrototype(texture)});
    for (int layer = 0; layer < 4; ++layer)
        Fill(details, layer, 1);
    SetPrototypes(details, {QuadPrototype(texture), QuadPrototype(texture)});
    // Until validation the stale slots are skipped, never indexed.
    int layers[4] = {};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, layers), 2);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        if (Mesh* mesh = details.BuildMesh(0, 0, Vector3f(32, 8, 32), mode, 1.0f)) {
            EXPECT_EQ(mesh->GetVertexCount(), 2u * 64u * 4u);
            DeleteObject(mesh);
        }
    ReportCapture capture;
    details.ValidateLayers();
    const std::string text = capture.Finish();
    EXPECT_EQ(Count(text, "Detail removed: invalid detail layer 2"), 1) << text;
    EXPECT_EQ(Count(text, "Detail removed: invalid detail layer 3"), 1) << text;
    EXPECT_LT(text.find("layer 2"), text.find("layer 3"));
    EXPECT_EQ(details.GetPatch(1, 1)->layerIndices.size(), 2u);
    EXPECT_EQ(details.GetPatch(1, 1)->numberOfObjects.size(), 2u * 64u);
}

TEST_F(DetailDatabaseTest, StoredSizesOutOfRangeEmptyTheDetailsWithOneError)
{
    struct Case
    {
        int patches, samples;
        bool kept;
    } cases[] = {{4, 8, true},   {10000, 8, true}, {4, 1000, true},  {10001, 8, false},
                 {-1, 8, false}, {4, 7, false},    {4, 1001, false}, {2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.patches) + " x " + std::to_string(c.samples));
        DetailDatabase& details = MakeDetails(0, 8, {});
        details.m_PatchCount = c.patches;
        details.m_PatchSamples = c.samples;
        details.m_Patches.resize(4);
        ReportCapture capture;
        details.ValidateStoredSizes();
        details.ValidateStoredSizes();
        EXPECT_EQ(Count(capture.Finish(), "Detail data of terrain"), c.kept ? 0 : 1);
        EXPECT_EQ(details.m_Patches.size(), c.kept ? 4u : 0u);
        EXPECT_EQ(details.GetPatchCount(), c.kept ? c.patches : 0);
    }
}

TEST_F(DetailDatabaseTest, HalfDensityPlacesTheDitheredHalfOfTheSamples)
{
    DetailDatabase& details = MakeDetails(2, 8, {QuadPrototype(MakeTexture())});
    std::vector<int> ones(64, 1);
    details.SetLayers(8, 0, 8, 8, 0, ones.data());
    const Vector3f size(32, 8, 32);
    Mesh* mesh = details.BuildMesh(1, 0, size, kDetailBillboard, 0.5f);
    ASSERT_NE(mesh, nullptr);
    // Count 1 at half density: an object where the ordered-dither value is at least 32, half of the samples.
    ASSERT_EQ(mesh->GetVertexCount(), 32u * 4u);
    EXPECT_EQ(mesh->GetSubMeshIndexCount(0), 32u * 6u);
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->GetVertices(positions.data());
    const int dither[2][8] = {{0, 32, 8, 40, 2, 34, 10, 42}, {48, 16, 56, 24, 50, 18, 58, 26}};
    size_t object = 0;
    for (int ly = 0; ly < 2; ++ly)
        for (int lx = 0; lx < 8; ++lx) {
            if (dither[ly][lx] < 32)
                continue;
            // The sample's own stream: re-seeded from the patch and sample, two draws for the anchor.
            const uint32_t seed = (1u * 2u + 0u) * 1013u + uint32_t(ly * 8 + lx);
            XorShiftRandom random;
            random.SetState({seed, seed * 1812433253u + 1u, (seed * 1812433253u + 1u) * 1812433253u + 1u,
                             ((seed * 1812433253u + 1u) * 1812433253u + 1u) * 1812433253u + 1u});
            const float au = random.GetFloat() / 16.0f + float(lx) / 16.0f + 0.5f;
            const float av = random.GetFloat() / 16.0f + float(ly) / 16.0f;
            SCOPED_TRACE(object);
            for (size_t corner = 0; corner < 4; ++corner) {
                EXPECT_FLOAT_EQ(positions[object * 4 + corner].x, au * 32.0f);
                EXPECT_FLOAT_EQ(positions[object * 4 + corner].z, av * 32.0f);
            }
            ++object;
        }
    EXPECT_EQ(object, 8u) << "the first two rows hold eight of the objects";
    EXPECT_GE(mesh->GetBounds().m_Extent.y, 0.5f) << "billboard bounds grow by half the quad height";

    // The same patch again, or after another patch, gives the same bytes.
    details.SetLayers(0, 0, 8, 8, 0, ones.data());
    Mesh* other = details.BuildMesh(0, 0, size, kDetailBillboard, 0.5f);
    Mesh* again = details.BuildMesh(1, 0, size, kDetailBillboard, 0.5f);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(MeshBytes(*again), MeshBytes(*mesh));
    EXPECT_NE(MeshBytes(*other), MeshBytes(*mesh));
    for (Mesh* built : {mesh, other, again})
        DeleteObject(built);

    EXPECT_EQ(details.BuildMesh(1, 0, size, kDetailBillboard, 0.0f), nullptr) << "density 0 places nothing";
    // Densities past 1 (or not a number) are clamped: never more than the counts.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(details.BuildMesh(1, 0, size, kDetailBillboard, nan), nullptr);
    Mesh* full = details.BuildMesh(1, 0, size, kDetailBillboard, 3.0f);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetVertexCount(), 64u * 4u);
    DeleteObject(full);
}

TEST_F(DetailDatabaseTest, PatchesStopAtTheVertexLimitWithTheWarning)
{
    DetailDatabase& details = MakeDetails(1, 64, {QuadPrototype(MakeTexture()), QuadPrototype(MakeTexture())});
    Fill(details, 0, 200);
    Fill(details, 1, 200);
    ReportCapture capture;
    Mesh* mesh = details.BuildMesh(0, 0, Vector3f(32, 8, 32), kDetailBillboard, 1.0f);
    const std::string text = capture.Finish();
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->GetVertexCount(), 65000u);
    EXPECT_GT(mesh->GetVertexCount(), 64000u);
    EXPECT_EQ(Count(text, "The combined number of detail object vertices in one single patch is exceeding the limit "
                          "(65k). Try decreasing detail density or detail resolution per patch."),
              2)
        << "one per overflowing slot: " << text;
    DeleteObject(mesh);
}

TEST_F(DetailDatabaseTest, RenderModesSplitPrototypesAndBadOnesDrawNothing)
{
    GameObject* rock = MakeDetailPrefab();
    DetailDatabase& details = MakeDetails(
        1, 8,
        {MeshPrototype(rock), MeshPrototype(MakeDetailPrefab(2)), MeshPrototype(nullptr), QuadPrototype(nullptr)});
    const auto& geometry = details.GetPrototypeGeometry();
    ASSERT_EQ(geometry.size(), 4u);
    EXPECT_EQ(geometry[0].vertices.size(), 3u);
    EXPECT_EQ(geometry[0].colors[0], PackedColor32(255, 255, 255, 255)) << "no colour channel: opaque white";
    EXPECT_EQ(geometry[0].normals[0], Vector3f(0, 1, 0)) << "no normal channel: up";
    for (size_t failed = 1; failed < 4; ++failed)
        EXPECT_TRUE(geometry[failed].vertices.empty()) << failed;
    for (int layer = 0; layer < 4; ++layer)
        Fill(details, layer, 1);
    const Vector3f size(32, 8, 32);
    EXPECT_EQ(details.BuildMesh(0, 0, size, kDetailBillboard, 1.0f), nullptr) << "mesh-only patch";
    EXPECT_EQ(details.BuildMesh(0, 0, size, kDetailMeshLit, 1.0f), nullptr);
    Mesh* mesh = details.BuildMesh(0, 0, size, kDetailMeshGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 64u * 3u) << "only the good prefab";
    DeleteObject(mesh);
}

TEST_F(DetailDatabaseTest, QuadUVsAreMappedIntoTheAtlasOnceAndAPreloadIsAdoptedWithoutPacking)
{
    Texture2D* left = MakeTexture();
    Texture2D* right = MakeTexture();
    DetailDatabase& details = MakeDetails(1, 8, {QuadPrototype(left), QuadPrototype(right)});
    const auto uvsOf = [&details](size_t prototype) {
        const auto& uvs = details.GetPrototypeGeometry()[prototype].uvs;
        return std::vector<Vector2f>(uvs.begin(), uvs.end());
    };
    const std::vector<Vector2f> second = uvsOf(1);
    const std::vector<Vector2f> expected = {Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(1, 1), Vector2f(1, 0)};
    EXPECT_EQ(second, expected) << "the second texture's half of the atlas";
    EXPECT_EQ(uvsOf(0)[2], Vector2f(0.5f, 1));
    details.RefreshPrototypes();
    EXPECT_EQ(uvsOf(1), second) << "rebuilt from the quad, not mapped twice";
    ASSERT_NE(details.GetAtlasTexture(), nullptr);
    EXPECT_EQ(details.GetAtlasTexture()->GetHideFlags(), kTerrainOwnObjectHideFlags);

    // A preload of other textures: the rectangles packed at load stand until a later refresh packs anew.
    const std::vector<Vector2f> first = uvsOf(0);
    const int atlas = details.GetAtlasTexture()->GetInstanceID();
    details.m_PreloadTextureAtlasData.clear();
    details.m_PreloadTextureAtlasData.push_back(PPtr<Texture2D>(MakeTexture(4, 4)->GetInstanceID()));
    details.m_PreloadTextureAtlasData.push_back(PPtr<Texture2D>(MakeTexture(8, 8)->GetInstanceID()));
    details.SetDetailPrototypesDirty();
    EXPECT_EQ(FindObjectInInstanceIDMap(atlas), nullptr) << "the older atlas is deleted";
    details.RefreshPrototypesIfDirty();
    EXPECT_NE(uvsOf(0), first) << "the preloaded rectangle of the first entry";
    EXPECT_NE(details.GetAtlasTexture()->GetInstanceID(), 0);
    details.RefreshPrototypes();
    EXPECT_EQ(uvsOf(0), first);
    EXPECT_EQ(uvsOf(1), second);

    // A preload list of another length than the prototypes is not adopted.
    details.m_PreloadTextureAtlasData.pop_back();
    details.SetDetailPrototypesDirty();
    details.RefreshPrototypesIfDirty();
    EXPECT_EQ(uvsOf(1), second);
}

TEST_F(DetailDatabaseTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them";
    DetailDatabase& details = MakeDetails(
        2, 8, {QuadPrototype(MakeTexture()), QuadPrototype(MakeTexture(), 1), MeshPrototype(MakeDetailPrefab())});
    Fill(details, 0, 3);
    std::vector<int> counts(64, 255);
    details.SetLayers(4, 4, 8, 8, 1, counts.data());
    details.SetLayers(8, 0, 8, 8, 2, counts.data());
    // A slot naming a prototype the list lacks, for the load's validation.
    DetailPatch& stale = details.m_Patches[3];
    stale.layerIndices.push_back(5);
    stale.numberOfObjects.resize_initialized(stale.numberOfObjects.size() + 64, uint8_t(2));
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*details.GetOwner(), stored, 0));
    for (const uint8_t pattern : {uint8_t(0), uint8_t(0x5D)}) {
        std::vector<uint8_t> seed(64, pattern);
        seed.insert(seed.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, ("details-2x8-3-prototypes-" + std::to_string(pattern)).c_str(), seed);
    }
}

} // namespace detail_database_tests
