#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace particlerenderertests {

// Renderers and particle systems on game objects, the process's renderer scene, the mesh deletion message and
// the stored-form readers.
class ParticleSystemRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        RegisterParticlesClassCallbacks();
        RendererTest::SetUp();
        RegisterAllConverters();
    }

    void TearDown() override
    {
        ClearConverters();
        RendererTest::TearDown();
        CommonStringTable::Destroy();
    }

    ParticleSystemRenderer* MakeRenderer()
    {
        auto* renderer = Produce<ParticleSystemRenderer>();
        renderer->Reset();
        return renderer;
    }

    // A game object as a scene creates it with the named components; a ParticleSystem brings its renderer.
    GameObject& MakeGameObject(const char* component)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Spray", "Transform", component, nullptr);
        EXPECT_NE(gameObject, nullptr);
        return *gameObject;
    }

    static ParticleSystemRenderer* RendererOf(GameObject& gameObject)
    {
        return static_cast<ParticleSystemRenderer*>(
            gameObject.FindComponentExactClass(ParticleSystemRenderer::kClassID));
    }

    static ParticleSystem* SystemOf(GameObject& gameObject)
    {
        return static_cast<ParticleSystem*>(gameObject.FindComponentExactClass(ParticleSystem::kClassID));
    }

    // A mesh of one sub-mesh of the topology, with the indices and bounds of the extent.
    Mesh* MakeMesh(int topology, std::vector<uint16_t> indices, const Vector3f& extent = Vector3f(1, 1, 1))
    {
        auto* mesh = Produce<Mesh>();
        MeshGeometryData& data = mesh->GetSharedData();
        data.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t), 0);
        std::memcpy(data.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
        data.subMeshes[0].topology = topology;
        data.subMeshes[0].indexCount = static_cast<uint32_t>(indices.size());
        mesh->SetBounds(AABB(Vector3f(0, 0, 0), extent));
        return mesh;
    }

    static std::vector<uint8_t> Written(Object& object, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> buffer;
        EXPECT_TRUE(WriteObjectToBuffer(object, buffer, flags));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }

    // The source written for the mode, read into a new renderer and checked as the loader does.
    ParticleSystemRenderer* WrittenAndLoaded(ParticleSystemRenderer& source, CopyMode mode)
    {
        ParticleSystemRenderer* read = MakeRenderer();
        EXPECT_TRUE(CopyThrough(mode, source, *read)) << ModeName(mode);
        read->CheckConsistency();
        return read;
    }

    static void FillEverything(ParticleSystemRenderer& renderer, int meshID)
    {
        ParticleRendererSettings& settings = renderer.GetSettings();
        settings.renderMode = ParticleRendererSettings::kMesh;
        settings.sortMode = ParticleRendererSettings::kSortOldestFirst;
        settings.minParticleSize = 0.125f;
        settings.maxParticleSize = 0.75f;
        settings.cameraVelocityScale = 1.5f;
        settings.velocityScale = 2.5f;
        settings.lengthScale = 3.5f;
        settings.sortingFudge = -4.0f;
        settings.normalDirection = 0.25f;
        settings.renderAlignment = ParticleRendererSettings::kAlignSystem;
        settings.pivot = Vector3f(0.5f, -1.0f, 2.0f);
        renderer.SetMeshReference(0, PPtr<Mesh>(meshID));
        renderer.SetMeshReference(3, PPtr<Mesh>(meshID));
    }
};

// ---- Stored form ----

TEST_F(ParticleSystemRendererTest, StoredLayoutFollowsTheRendererFieldsWithoutPadding)
{
    ParticleSystemRenderer* renderer = MakeRenderer();
    TypeTree tree;
    GenerateTypeTree(*renderer, tree);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ("ParticleSystemRenderer", root.Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(std::string(child.Name()) + " " + child.Type() + " " +
                         std::to_string(child.Node().m_ByteSize));
    const std::vector<std::string> own = {
        "m_RenderMode UInt16 2",     "m_SortMode UInt16 2",           "m_MinParticleSize float 4",
        "m_MaxParticleSize float 4", "m_CameraVelocityScale float 4", "m_VelocityScale float 4",
        "m_LengthScale float 4",     "m_SortingFudge float 4",        "m_NormalDirection float 4",
        "m_RenderAlignment int 4",   "m_Pivot Vector3f 12",
    };
    ASSERT_GE(fields.size(), own.size() + 4);
    const size_t first = fields.size() - own.size() - 4;
    EXPECT_EQ(fields[first - 1].rfind("m_SortingOrder ", 0), 0u) << "the Renderer's fields come first";
    EXPECT_EQ(own, std::vector<std::string>(fields.begin() + first, fields.begin() + first + own.size()));
    for (size_t i = 0; i < 4; ++i) {
        const std::string& mesh = fields[first + own.size() + i];
        EXPECT_EQ(mesh.rfind(std::string(i == 0 ? "m_Mesh" : "m_Mesh" + std::to_string(i)) + " PPtr<Mesh> ", 0), 0u)
            << mesh;
    }

    // In the stream: two 16-bit values, then the 32-bit ones back to back, in either byte order.
    FillEverything(*renderer, 0);
    const ParticleRendererSettings& s = renderer->GetSettings();
    for (bool swapped : {false, true}) {
        std::vector<uint8_t> expected;
        auto put = [&expected, swapped](auto value) {
            if (swapped)
                SwapEndianBytes(value);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            expected.insert(expected.end(), bytes, bytes + sizeof(value));
        };
        put(s.renderMode);
        put(s.sortMode);
        for (float value : {s.minParticleSize, s.maxParticleSize, s.cameraVelocityScale, s.velocityScale, s.lengthScale,
                            s.sortingFudge, s.normalDirection})
            put(value);
        put(s.renderAlignment);
        for (float value : {s.pivot.x, s.pivot.y, s.pivot.z})
            put(value);
        const std::vector<uint8_t> written = Written(*renderer, swapped ? uint32_t(kSwapByteOrder) : 0u);
        EXPECT_NE(std::search(written.begin(), written.end(), expected.begin(), expected.end()), written.end())
            << swapped;
    }
}

TEST_F(ParticleSystemRendererTest, EveryModeReadsBackWhatWasWrittenAndTheRemapVisitsTheFourMeshes)
{
    Mesh* mesh = MakeMesh(kPrimitiveTriangles, {0, 1, 2});
    ParticleSystemRenderer* source = MakeRenderer();
    FillEverything(*source, mesh->GetInstanceID());
    const std::vector<uint8_t> native = Written(*source);
    ASSERT_NE(Written(*MakeRenderer()), native) << "the values are all defaults";
    for (CopyMode mode : kCopyModes) {
        ParticleSystemRenderer* read = WrittenAndLoaded(*source, mode);
        EXPECT_EQ(native, Written(*read)) << ModeName(mode);
        EXPECT_EQ(Written(*source, kSwapByteOrder), Written(*read, kSwapByteOrder)) << ModeName(mode);
        EXPECT_EQ(ParticleRendererSettings::kSortOldestFirst, read->GetSettings().sortMode);
        EXPECT_EQ(Vector3f(0.5f, -1.0f, 2.0f), read->GetSettings().pivot);
        EXPECT_EQ(mesh->GetInstanceID(), read->GetMeshReference(3).GetInstanceID());
        EXPECT_EQ(0, read->GetMeshReference(1).GetInstanceID());
    }

    TableRemap remap;
    remap.table[mesh->GetInstanceID()] = 77;
    ReferenceRemapTransfer rewrite(0, true, &remap);
    source->VirtualTransferVisitPPtrs(rewrite);
    std::vector<int> meshVisits;
    for (size_t i = remap.visits.size() - 4; i < remap.visits.size(); ++i)
        meshVisits.push_back(remap.visits[i].first);
    EXPECT_EQ((std::vector<int>{mesh->GetInstanceID(), 0, 0, mesh->GetInstanceID()}), meshVisits);
    EXPECT_EQ(77, source->GetMeshReference(0).GetInstanceID());
    EXPECT_EQ(77, source->GetMeshReference(3).GetInstanceID());
}

TEST_F(ParticleSystemRendererTest, SizesAndNormalDirectionComeIntoRangeAfterLoading)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float min, max, normal;
        float expectMin, expectMax, expectNormal;
    };
    const Case cases[] = {
        {-1.0f, 0.2f, 3.0f, 0.0f, 0.2f, 1.0f}, {0.4f, 0.2f, -2.0f, 0.4f, 0.4f, 0.0f},
        {0.1f, 0.3f, 0.5f, 0.1f, 0.3f, 0.5f},  {nan, nan, nan, 0.0f, 0.0f, 0.0f},
        {0.2f, nan, 1.0f, 0.2f, 0.2f, 1.0f},
    };
    for (const Case& stored : cases) {
        for (CopyMode mode : kCopyModes) {
            ParticleSystemRenderer* source = MakeRenderer();
            source->GetSettings().minParticleSize = stored.min;
            source->GetSettings().maxParticleSize = stored.max;
            source->GetSettings().normalDirection = stored.normal;
            const ParticleRendererSettings& read = WrittenAndLoaded(*source, mode)->GetSettings();
            SCOPED_TRACE(testing::Message() << stored.min << " " << stored.max << " " << ModeName(mode));
            EXPECT_EQ(stored.expectMin, read.minParticleSize);
            EXPECT_EQ(stored.expectMax, read.maxParticleSize);
            EXPECT_EQ(stored.expectNormal, read.normalDirection);
        }
    }
    // A pivot that is not a finite number becomes no pivot; a finite one stays.
    for (const Vector3f& pivot : {Vector3f(nan, 0, 0), Vector3f(0, std::numeric_limits<float>::infinity(), 0)}) {
        ParticleSystemRenderer* source = MakeRenderer();
        source->GetSettings().pivot = pivot;
        EXPECT_EQ(Vector3f(0, 0, 0), WrittenAndLoaded(*source, CopyMode::Binary)->GetSettings().pivot);
    }
    ParticleSystemRenderer* source = MakeRenderer();
    source->GetSettings().pivot = Vector3f(0.5f, -1, 2);
    EXPECT_EQ(Vector3f(0.5f, -1, 2), WrittenAndLoaded(*source, CopyMode::Binary)->GetSettings().pivot);
}

TEST_F(ParticleSystemRendererTest, NewRendererHasDefaultsNoContentAndNoReflectionProbes)
{
    ParticleSystemRenderer* renderer = MakeRenderer();
    EXPECT_EQ(ParticleSystemRenderer::kClassID, renderer->GetClassID());
    EXPECT_EQ(kRendererParticleSystem, renderer->m_RendererType);
    EXPECT_FALSE(renderer->IsRenderable());
    EXPECT_EQ(0, renderer->m_ReflectionProbeUsage);
    EXPECT_EQ(0.5f, renderer->GetSettings().maxParticleSize);
    EXPECT_EQ(2.0f, renderer->GetSettings().lengthScale);
    EXPECT_EQ(1.0f, renderer->GetSettings().normalDirection);
    renderer->GetSettings().sortingFudge = 3.0f;
    EXPECT_EQ(3.0f, renderer->GetSortingFudge());

    renderer->SetWorldAABB(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    renderer->Reset();
    EXPECT_EQ(0.0f, renderer->GetSortingFudge());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetStoredWorldAABB().m_Center);
}

// ---- Scene membership and bounds ----

TEST_F(ParticleSystemRendererTest, WithoutAParticleSystemTheRendererNeverEntersTheScene)
{
    GameObject& gameObject = MakeGameObject("ParticleSystemRenderer");
    ParticleSystemRenderer* renderer = RendererOf(gameObject);
    ASSERT_NE(renderer, nullptr);
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_FALSE(renderer->IsInScene());

    renderer->SetWorldAABB(AABB(Vector3f(0, 1, 0), Vector3f(2, 2, 2)));
    EXPECT_TRUE(renderer->IsQueued());
    Renderer::ProcessPendingRegistrations(true);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsQueued()) << "the queued update only leaves the queue";
    EXPECT_EQ(0, Scene().GetNodeCount());
}

TEST_F(ParticleSystemRendererTest, EndUpdateHandsTheBoundsToTheRendererWhichJoinsTheScene)
{
    GameObject& gameObject = MakeGameObject("ParticleSystem");
    ParticleSystem* system = SystemOf(gameObject);
    ParticleSystemRenderer* renderer = RendererOf(gameObject);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(renderer, nullptr) << "a system adds its missing renderer";
    gameObject.QueryTransform()->SetPosition(Vector3f(10, 0, 0));
    system->Stop();
    system->Clear();
    system->UpdateEmitterMatrices();
    system->GetState().modifiedSincePlay = true;
    ParticleArrays& particles = *system->GetParticleArrays();
    ASSERT_TRUE(particles.Resize(2));
    particles.position[0] = Vector3f(0, 0, 0);
    particles.position[1] = Vector3f(0, 4, 0);
    system->UpdateBounds();
    system->EndUpdate();

    const AABB expected = system->GetWorldBounds();
    EXPECT_EQ(expected.m_Center, renderer->GetStoredWorldAABB().m_Center);
    EXPECT_EQ(expected.m_Extent, renderer->GetStoredWorldAABB().m_Extent);
    Renderer::ProcessPendingRegistrations(true);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_TRUE(renderer->IsRenderable());
    const AABB& node = Scene().GetBounds()[renderer->GetSceneHandle()];
    EXPECT_EQ(expected.m_Center, node.m_Center);
    EXPECT_EQ(expected.m_Extent, node.m_Extent);
    EXPECT_EQ(expected.m_Center, renderer->GetWorldAABB().m_Center) << "the world bounds are taken as they are";

    // The local bounds are the world box brought back through the transform.
    const AABB local = renderer->ComputeLocalAABB();
    EXPECT_NEAR(expected.m_Center.x - 10.0f, local.m_Center.x, 1e-5f);
    EXPECT_NEAR(expected.m_Extent.y, local.m_Extent.y, 1e-5f);
}

TEST_F(ParticleSystemRendererTest, RendererSettingsShapeTheParticleBounds)
{
    GameObject& gameObject = MakeGameObject("ParticleSystem");
    ParticleSystem* system = SystemOf(gameObject);
    ParticleSystemRenderer* renderer = RendererOf(gameObject);
    ASSERT_NE(renderer, nullptr);
    system->Stop();
    system->Clear();
    system->SetStartSize(1.0f);
    ParticleArrays& particles = *system->GetParticleArrays();
    ASSERT_TRUE(particles.Resize(1));
    particles.position[0] = Vector3f(0, 0, 0);
    particles.velocity[0] = Vector3f(0, 0, 3);
    particles.animatedVelocity[0] = Vector3f(0, 0, 1);
    particles.size[0] = 0.5f;
    // Closed-form bounds would ignore the particles; a stretched renderer forces them.
    system->GetState().proceduralCapable = true;
    system->GetState().modifiedSincePlay = false;
    const float margin = 0.71f;

    // The update takes the renderer's values on the main thread; a job never reads the component.
    renderer->GetSettings().renderMode = ParticleRendererSettings::kBillboard;
    system->BeginUpdate(0.02f, false);
    system->UpdateBounds();
    const float predictedMinZ = system->GetState().boundsMin.z;

    renderer->GetSettings().renderMode = ParticleRendererSettings::kStretched;
    renderer->GetSettings().lengthScale = 2.0f;
    renderer->GetSettings().velocityScale = 0.25f;
    system->BeginUpdate(0.02f, false);
    system->UpdateBounds();
    // The tail: position - (2 * 0.5 / |v| * correction + 0.25) * v with v = (0, 0, 4).
    EXPECT_NEAR(-(1.0002443f + 1.0f) - margin, system->GetState().boundsMin.z, 1e-4f);
    EXPECT_NEAR(margin, system->GetState().boundsMax.z, 1e-5f);
    EXPECT_NE(predictedMinZ, system->GetState().boundsMin.z);

    renderer->GetSettings().renderMode = ParticleRendererSettings::kMesh;
    system->GetState().modifiedSincePlay = true;
    Mesh* mesh = MakeMesh(kPrimitiveTriangles, {0, 1, 2}, Vector3f(0, 3, 4));
    renderer->SetMeshReference(0, PPtr<Mesh>(mesh->GetInstanceID()));
    renderer->UpdateMeshCache();
    ASSERT_EQ(5.0f, renderer->GetLargestMeshExtent());
    renderer->GetSettings().pivot = Vector3f(0.5f, -2.0f, 1.0f);
    system->UpdateBounds();
    EXPECT_NEAR(0.71f, system->GetState().boundsMax.x, 1e-5f) << "values changed after the update began wait";
    system->BeginUpdate(0.02f, false);
    system->UpdateBounds();
    EXPECT_NEAR(margin * 5.0f + 2.0f, system->GetState().boundsMax.x, 1e-5f);
}

// ---- Mesh cache ----

TEST_F(ParticleSystemRendererTest, OneMeshInTwoSlotsIsLinkedOnceAndItsDeletionEmptiesBoth)
{
    GameObject& gameObject = MakeGameObject("ParticleSystem");
    ParticleSystemRenderer* renderer = RendererOf(gameObject);
    ASSERT_NE(renderer, nullptr);
    Mesh* mesh = MakeMesh(kPrimitiveTriangles, {0, 1, 2, 2, 1, 3}, Vector3f(0, 2, 0));
    renderer->SetMeshReference(0, PPtr<Mesh>(mesh->GetInstanceID()));
    renderer->SetMeshReference(2, PPtr<Mesh>(mesh->GetInstanceID()));
    renderer->UpdateMeshCache();
    EXPECT_EQ(mesh, renderer->GetCachedMesh(0).mesh);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(1).mesh);
    EXPECT_EQ(mesh, renderer->GetCachedMesh(2).mesh);
    EXPECT_TRUE(renderer->GetCachedMesh(0).userNode.IsLinked());
    EXPECT_FALSE(renderer->GetCachedMesh(2).userNode.IsLinked()) << "one user node per mesh";
    EXPECT_EQ(6u, renderer->GetCachedMesh(2).indices.size());
    EXPECT_EQ(2.0f, renderer->GetLargestMeshExtent());
    // A second cache pass relinks rather than adding a node.
    renderer->UpdateMeshCache();
    EXPECT_TRUE(renderer->GetCachedMesh(0).userNode.IsLinked());
    EXPECT_FALSE(renderer->GetCachedMesh(2).userNode.IsLinked());

    DestroyObjectWithChecks(mesh);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(0).mesh);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(2).mesh);
    EXPECT_FALSE(renderer->GetCachedMesh(0).userNode.IsLinked());
}

TEST_F(ParticleSystemRendererTest, OnlyOneSubMeshListsAndStripsAreCached)
{
    ParticleSystemRenderer* renderer = MakeRenderer();
    Mesh* strip = MakeMesh(kPrimitiveTriangleStrip, {0, 1, 2, 3, 3, 4, 5, 6});
    Mesh* quads = MakeMesh(kPrimitiveQuads, {0, 1, 2, 3});
    Mesh* twoParts = MakeMesh(kPrimitiveTriangles, {0, 1, 2}, Vector3f(9, 9, 9));
    twoParts->GetSharedData().subMeshes.emplace_back();
    Mesh* cut = MakeMesh(kPrimitiveTriangles, {0, 1, 2});
    cut->GetSharedData().subMeshes[0].indexCount = 3000;
    renderer->SetMeshReference(0, PPtr<Mesh>(strip->GetInstanceID()));
    renderer->SetMeshReference(1, PPtr<Mesh>(quads->GetInstanceID()));
    renderer->SetMeshReference(2, PPtr<Mesh>(twoParts->GetInstanceID()));
    renderer->SetMeshReference(3, PPtr<Mesh>(cut->GetInstanceID()));
    renderer->UpdateMeshCache();

    // Windows 2 and 3 repeat an index; the odd windows 1 and 5 swap their first two.
    const dynamic_array<uint16_t>& fromStrip = renderer->GetCachedMesh(0).indices;
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 6}),
              std::vector<uint16_t>(fromStrip.begin(), fromStrip.end()));
    EXPECT_EQ(quads, renderer->GetCachedMesh(1).mesh);
    EXPECT_TRUE(renderer->GetCachedMesh(1).indices.empty());
    EXPECT_EQ(nullptr, renderer->GetCachedMesh(2).mesh) << "two sub-meshes are not drawn";
    EXPECT_EQ(3u, renderer->GetCachedMesh(3).indices.size()) << "only indices inside the buffer";
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), renderer->GetLargestMeshExtent()) << "the uncached mesh does not count";

    // Deletion leaves the renderer's links to other meshes alone and unlinks before the mesh goes.
    DestroyObjectWithChecks(renderer);
    DestroyObjectWithChecks(strip);
}

// The seeds of fuzz/corpus/ParticleSystemRendererFuzz: the fuzz mesh's description (chosen slots, topology,
// first byte, index count, second sub-mesh, vertex count, channel mask, texture-coordinate dimension - 1, half
// positions, index bytes; two bytes each, high first), then the renderer: defaults without a mesh, every setting
// with a strip in two slots, values outside their ranges with a cut triangle list, and mesh mode over the sample's
// cube, the cube naming a vertex past its 24, two sub-meshes, a strip, and a mesh large enough to break batches.
TEST_F(ParticleSystemRendererTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    auto meshPrefix = [](std::vector<uint16_t> numbers, std::vector<uint16_t> indices) {
        numbers.push_back(static_cast<uint16_t>(indices.size() * sizeof(uint16_t)));
        std::vector<uint8_t> bytes;
        for (uint16_t number : numbers) {
            bytes.push_back(static_cast<uint8_t>(number >> 8));
            bytes.push_back(static_cast<uint8_t>(number));
        }
        for (uint16_t index : indices) {
            bytes.push_back(static_cast<uint8_t>(index));
            bytes.push_back(static_cast<uint8_t>(index >> 8));
        }
        return bytes;
    };
    ParticleSystemRenderer* every = MakeRenderer();
    FillEverything(*every, 5);
    ParticleSystemRenderer* outOfRange = MakeRenderer();
    outOfRange->GetSettings().renderMode = 9;
    outOfRange->GetSettings().minParticleSize = -1.0f;
    outOfRange->GetSettings().maxParticleSize = std::numeric_limits<float>::quiet_NaN();
    outOfRange->GetSettings().normalDirection = 3.0f;
    struct Seed
    {
        const char* name;
        ParticleSystemRenderer* renderer;
        std::vector<uint8_t> prefix;
    };
    ParticleSystemRenderer* meshMode = MakeRenderer();
    meshMode->GetSettings().renderMode = ParticleRendererSettings::kMesh;
    std::vector<uint16_t> cube;
    for (uint16_t face = 0; face < 6; ++face)
        cube.insert(cube.end(), {uint16_t(4 * face), uint16_t(4 * face + 1), uint16_t(4 * face + 2),
                                 uint16_t(4 * face), uint16_t(4 * face + 2), uint16_t(4 * face + 3)});
    std::vector<uint16_t> pastVertices = cube;
    pastVertices[7] = 40;
    const Seed seeds[] = {
        {"defaults", MakeRenderer(), meshPrefix({0, 0, 0, 0, 0, 0, 0, 1, 0}, {})},
        {"every_setting", every,
         meshPrefix({5, kPrimitiveTriangleStrip, 0, 6, 0, 5, 0x03, 1, 0}, {0, 1, 2, 3, 3, 4})},
        {"out_of_range", outOfRange,
         meshPrefix({15, kPrimitiveTriangles, 2, 900, 0, 4, 0x01, 1, 0}, {0, 1, 2, 2, 1, 3})},
        {"cube_mesh_mode", meshMode, meshPrefix({1, kPrimitiveTriangles, 0, 36, 0, 24, 0x03, 1, 0}, cube)},
        {"cube_index_past_vertices", meshMode,
         meshPrefix({1, kPrimitiveTriangles, 0, 36, 0, 24, 0x03, 1, 0}, pastVertices)},
        {"two_submeshes", meshMode, meshPrefix({3, kPrimitiveTriangles, 0, 36, 1, 24, 0x03, 1, 0}, cube)},
        {"strip_mesh", meshMode,
         meshPrefix({1, kPrimitiveTriangleStrip, 0, 8, 0, 8, 0x05, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7})},
        {"large_mesh_texture_sheet", meshMode, meshPrefix({1, kPrimitiveTriangles, 0, 36, 0, 12000, 0x8F, 3, 0}, cube)},
    };
    for (const Seed& seed : seeds) {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*seed.renderer, buffer));
        std::vector<uint8_t> bytes = seed.prefix;
        bytes.insert(bytes.end(), buffer.begin(), buffer.end());
        WriteFuzzSeed(folder, seed.name, bytes);
    }
}

} // namespace particlerenderertests
