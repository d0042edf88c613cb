#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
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
