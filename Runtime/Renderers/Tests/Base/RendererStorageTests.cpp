#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using RendererStorage = RendererTest;

namespace {
// The renderer's own fields: the game object link stays out so that a copy can be read without one.
std::vector<uint8_t> StoredBytes(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToBuffer(object, buffer, kSkipGameObject));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

void ExpectBoxNear(const AABB& actual, const AABB& expected)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(actual.m_Center[axis], expected.m_Center[axis], 1e-4f) << axis;
        EXPECT_NEAR(actual.m_Extent[axis], expected.m_Extent[axis], 1e-4f) << axis;
    }
}
} // namespace

TEST_F(RendererStorage, BinaryRoundTripReproducesTheBytes)
{
    TestRendererKind* source = AddRenderer(CreateGameObject("stored"));
    source->SetMaterialCount(3);
    source->SetMaterial(PPtr<Material>(0), 0);
    source->SetSubsetIndex(2, 9);
    source->SetLightmapIndex(12, 0);
    source->SetLightmapIndex(3, 1);
    source->SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 2.0f), 1);
    source->SetSortingOrder(-7);
    source->m_CastShadows = 3;
    source->m_ReceiveShadows = 0;
    source->m_UseLightProbes = 0;
    source->m_ReflectionProbeUsage = 2;
    source->SetEnabled(false);
    const std::vector<uint8_t> bytes = StoredBytes(*source);

    TestRendererKind* copy = Produce<TestRendererKind>();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, kSkipGameObject));
    EXPECT_EQ(StoredBytes(*copy), bytes);
    EXPECT_EQ(copy->GetMaterialCount(), 3);
    EXPECT_EQ(copy->GetSubsetIndex(2), 9);
    EXPECT_EQ(copy->GetLightmapIndex(1), 3);
    EXPECT_EQ(copy->GetSortingOrder(), -7);
    EXPECT_EQ(copy->m_CastShadows, 3);
    EXPECT_FALSE(copy->GetEnabled());
}

TEST_F(RendererStorage, TypeTreeListsTheFieldsInStoredOrder)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("tree"));
    TypeTree tree;
    GenerateTypeTree(*renderer, tree);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    };
    const Field expected[] = {
        {"m_GameObject", "PPtr<GameObject>", Component::kReferenceMetaFlags},
        {"m_Enabled", "bool", 1},
        {"m_CastShadows", "UInt8", 0},
        {"m_ReceiveShadows", "bool", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001 | kSmallValueMetaFlag},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001 | kSmallValueMetaFlag},
        {"m_Materials", "vector", 0},
        {"m_SubsetIndices", "vector", 1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 1},
        {"m_UseLightProbes", "bool", 0},
        {"m_ReflectionProbeUsage", "int", 0},
        {"m_ProbeAnchor", "PPtr<Transform>", 0},
        {"m_SortingLayerID", "int", 1},
        {"m_SortingOrder", "SInt16", 1},
    };
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Name(), "Base");
    TypeTreeIterator child = root.FirstChild();
    for (const Field& field : expected) {
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.Type(), field.type) << field.name;
        EXPECT_EQ(child.Node().m_MetaFlag & ~static_cast<uint32_t>(kAlignBytesFlag), field.metaFlags) << field.name;
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
}

TEST_F(RendererStorage, WorldBoundsAreTheTransformedLocalBounds)
{
    GameObject* gameObject = CreateGameObject("placed");
    TestRendererKind* renderer = AddRenderer(gameObject);
    renderer->localBounds = AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.5f));
    Transform& transform = *gameObject->QueryTransform();
    transform.SetPosition(Vector3f(3.0f, -1.0f, 2.0f));
    transform.SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.7f, 0.3f)));
    transform.SetLocalScale(Vector3f(2.0f, 1.0f, -1.0f));

    const AABB expected = TransformAABB(renderer->localBounds, transform.GetLocalToWorldMatrix());
    AABB world;
    EXPECT_TRUE(GetRendererWorldAABB(*gameObject, world));
    ExpectBoxNear(world, expected);
    ExpectBoxNear(GetRendererWorldAABB(*gameObject), expected);
    EXPECT_EQ(renderer->localBoundsUpdates, 1);
    renderer->GetWorldAABB();
    EXPECT_EQ(renderer->localBoundsUpdates, 1) << "clean data is not recomputed";

    AABB local;
    EXPECT_TRUE(GetRendererBoundsInLocalSpace(*gameObject, local));
    ExpectBoxNear(local, TransformAABB(renderer->localBounds, Matrix4x4f().SetIdentity()));
}

TEST_F(RendererStorage, BoundsHelpersWithoutARendererOrExtentGiveTheZeroBox)
{
    GameObject* bare = CreateGameObject("bare");
    AABB bounds(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(GetRendererWorldAABB(*bare, bounds));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f));

    GameObject* flat = CreateGameObject("flat");
    TestRendererKind* renderer = AddRenderer(flat);
    renderer->localBounds = AABB(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(GetRendererWorldAABB(*flat, bounds));
    EXPECT_EQ(bounds.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(GetRendererBoundsInLocalSpace(*flat, bounds));
    EXPECT_EQ(bounds.m_Center, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(RendererStorage, StaticBatchRootThatDoesNotResolveUsesTheIdentityTransform)
{
    GameObject* gameObject = CreateGameObject("batched");
    gameObject->QueryTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    TestRendererKind* renderer = AddRenderer(gameObject);
    renderer->SetSubsetIndex(0, 0);
    renderer->SetStaticBatchRoot(PPtr<Transform>(123456));
    ASSERT_NE(Renderer::GetIdentityRenderTransform(), nullptr);
    EXPECT_EQ(renderer->GetRenderTransform(), Renderer::GetIdentityRenderTransform());
    EXPECT_EQ(Renderer::GetIdentityRenderTransform()->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderer->GetWorldAABB().m_Center, Vector3f(0.0f, 0.0f, 0.0f));
}

namespace {
// The stored form of the source, read back into a fresh renderer after its subset list is replaced by the given
// entries: stored counts that disagree, as damaged data may hold them.
TestRendererKind* ReadWithSubsets(TestRendererKind& source, const std::vector<uint32_t>& subsets)
{
    std::vector<uint8_t> bytes = StoredBytes(source);
    TestRendererKind* empty = static_cast<TestRendererKind*>(
        ProduceObject(TestRendererKind::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    const size_t emptySize = StoredBytes(*empty).size();
    const size_t count = static_cast<size_t>(source.GetMaterialCount());
    const size_t referenceSize = count ? (bytes.size() - emptySize) / count : 0;
    // Enabled, shadows, two lightmap indices and two scale-offsets come first, then the material count.
    const size_t subsetCountOffset = 44 + 4 + count * referenceSize;
    std::vector<uint8_t> stored(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(subsetCountOffset));
    auto put = [&stored](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            stored.push_back(static_cast<uint8_t>(value >> shift));
    };
    put(static_cast<uint32_t>(subsets.size()));
    for (uint32_t subset : subsets)
        put(subset);
    stored.insert(stored.end(), bytes.begin() + static_cast<std::ptrdiff_t>(subsetCountOffset + 4), bytes.end());
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(stored.data(), stored.data() + stored.size());
    EXPECT_TRUE(ReadObjectFromBuffer(*empty, buffer, kSkipGameObject));
    return empty;
}
} // namespace

TEST_F(RendererStorage, StoredSubsetListsShorterThanTheMaterialsAreNeverReadPastTheirEnd)
{
    TestRendererKind* source = AddRenderer(CreateGameObject("source"));
    source->SetMaterialCount(3);
    TestRendererKind* read = ReadWithSubsets(*source, {7});
    ASSERT_EQ(read->GetMaterialCount(), 3);
    ASSERT_EQ(read->GetSubsetIndices().size(), 1u);
    EXPECT_EQ(read->GetSubsetIndex(0), 7);
    EXPECT_EQ(read->GetSubsetIndex(2), 2) << "a slot past the stored list draws its own index";

    // The consistency step then brings the list to the material count.
    read->CheckConsistency();
    EXPECT_EQ(std::vector<uint32_t>(read->GetSubsetIndices().begin(), read->GetSubsetIndices().end()),
              (std::vector<uint32_t>{7, 1, 2}));
}

TEST_F(RendererStorage, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    TestRendererKind* plain = Produce<TestRendererKind>();
    plain->SetMaterialCount(1);
    TestRendererKind* batched = Produce<TestRendererKind>();
    batched->SetMaterialCount(3);
    batched->SetSubsetIndex(1, 4);
    batched->SetLightmapIndex(2, 0);
    batched->SetSortingOrder(-300);
    for (auto [name, renderer] : {std::pair{"plain", plain}, std::pair{"batched", batched}}) {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*renderer, buffer));
        WriteFuzzSeed(folder, name, buffer);
    }
}
