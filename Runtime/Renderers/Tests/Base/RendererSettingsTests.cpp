#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/PropertyNameTableScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Renderers/Tests/Support/RendererFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

using RendererSettings = RendererTest;

TEST_F(RendererSettings, LightmapIndicesOutsideTheRangeReportAndReadBackAsNone)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("lit"));
    const std::string kText = "Lightmap index must be less than 65535";
    for (int which : {0, 1}) {
        for (int bad : {70000, -5, 65536}) {
            renderer->SetLightmapIndex(3, which);
            ReportCapture capture;
            renderer->SetLightmapIndex(bad, which);
            EXPECT_TRUE(capture.Contains(kText)) << bad;
            EXPECT_EQ(renderer->GetLightmapIndex(which), -1) << bad;
        }
        ReportCapture capture;
        renderer->SetLightmapIndex(-1, which);
        renderer->SetLightmapIndex(65534, which);
        EXPECT_EQ(capture.Finish(), "");
        EXPECT_EQ(renderer->GetLightmapIndex(which), 65534);
        renderer->SetLightmapIndex(-1, which);
        EXPECT_EQ(renderer->GetLightmapIndex(which), -1);
    }
}

TEST_F(RendererSettings, LightmapScaleOffsetOnABatchedRendererWarnsAndStores)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("batched"));
    renderer->SetMaterialCount(2);
    renderer->SetSubsetIndex(0, 4);
    ReportCapture capture;
    renderer->SetLightmapScaleOffset(Vector4f(2.0f, 2.0f, 0.5f, 0.5f), 0);
    EXPECT_TRUE(capture.Contains("The renderer batched is a part of a static batch. Setting the lightmap scale "
                                 "and offset will not affect the rendering."));
    EXPECT_EQ(renderer->GetLightmapScaleOffset(0).x, 2.0f);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(1).x, 1.0f);
}

TEST_F(RendererSettings, UnknownSortingLayerIDReportsAndKeepsTheKey)
{
    SetSortingLayers({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    TestRendererKind* renderer = AddRenderer(CreateGameObject("sorted"));
    renderer->SetSortingLayerID(9);
    const uint32_t key = renderer->m_SortingKey;
    ReportCapture capture;
    renderer->SetSortingLayerID(8);
    EXPECT_TRUE(capture.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same "
                                 "as its index in the list)."));
    EXPECT_EQ(renderer->GetSortingLayerID(), 9);
    EXPECT_EQ(renderer->m_SortingKey, key);
    EXPECT_EQ(renderer->GetSortingLayerName(), "Front");
}

TEST_F(RendererSettings, SortingKeysPackLayerIndexAndOrder)
{
    SetSortingLayers({{"Back", 7}, {"Default", 0}, {"Front", 9}});
    struct Case
    {
        const char* layer;
        int order;
        int16_t storedOrder;
        uint32_t key;
    };
    const Case cases[] = {
        {"Default", 0, 0, 0x80008000u},
        {"Back", 0, 0, 0x7FFF8000u},
        {"Front", 0, 0, 0x80018000u},
        {"Default", 40000, -25536, 0x80001C40u},
        {"Default", -32768, -32768, 0x80000000u},
        {"Front", 32767, 32767, 0x8001FFFFu},
        {"Unnamed", 5, 5, 0x80008005u},
    };
    for (const Case& c : cases) {
        TestRendererKind* renderer = AddRenderer(CreateGameObject(c.layer));
        renderer->SetSortingLayerName(c.layer);
        renderer->SetSortingOrder(static_cast<int16_t>(c.order));
        EXPECT_EQ(renderer->GetSortingOrder(), c.storedOrder) << c.layer << " " << c.order;
        EXPECT_EQ(renderer->m_SortingKey, c.key) << c.layer << " " << c.order;
    }
    // Keys order by layer first, then by order, compared unsigned.
    EXPECT_LT(MakeSortingKey(-1, 32767), MakeSortingKey(0, -32768));
}

TEST_F(RendererSettings, MaterialCountZeroEndsStaticBatching)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("batched"));
    ASSERT_EQ(renderer->GetMaterialCount(), 1) << "adding a renderer gives it one empty slot";
    renderer->SetMaterialCount(2);
    renderer->SetSubsetIndex(5, 2);
    EXPECT_EQ(std::vector<uint32_t>(renderer->GetSubsetIndices().begin(), renderer->GetSubsetIndices().end()),
              (std::vector<uint32_t>{0, 1}));
    renderer->SetSubsetIndex(1, 7);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 7);
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetSubsetIndex(2), 2);
    EXPECT_EQ(renderer->GetRenderTransform(), Renderer::GetIdentityRenderTransform());

    renderer->SetMaterialCount(0);
    EXPECT_TRUE(renderer->GetSubsetIndices().empty());
    EXPECT_FALSE(renderer->IsStaticBatched());
    EXPECT_EQ(renderer->GetRenderTransform(), renderer->GetGameObject().QueryTransform());
}

TEST_F(RendererSettings, PropertyBlockIsCopiedWhenShared)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("block"));
    ShaderPropertySheet& first = renderer->GetOrCreatePropertyBlock();
    EXPECT_EQ(&renderer->GetOrCreatePropertyBlock(), &first);
    first.AddRef(); // a render node in flight holds it
    ShaderPropertySheet& second = renderer->GetOrCreatePropertyBlock();
    EXPECT_NE(&second, &first);
    EXPECT_EQ(first.GetRefCount(), 1);
    first.Release();
    renderer->ClearPropertyBlock();
    EXPECT_EQ(renderer->GetPropertyBlock(), nullptr);
}

TEST_F(RendererSettings, IsFiniteRejectsInfinitiesAndNaNs)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsFinite(AABB(Vector3f(1e30f, -2.0f, 0.0f), Vector3f(0.0f, 1.0f, 3.0f))));
    EXPECT_FALSE(IsFinite(AABB(Vector3f(inf, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))));
    EXPECT_FALSE(IsFinite(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, nan))));
    EXPECT_FALSE(IsFinite(AABB(Vector3f(0.0f, -inf, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))));
}

namespace {
// Renderers with the material class: materials resolve and per-renderer copies can be made.
class RendererMaterials : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        RegisterMaterialClassCallbacks();
        RegisterAllClasses();
        Material::InitializeClass();
    }

    PropertyNameTableScope m_Names;
};
} // namespace

TEST_F(RendererMaterials, MaterialInstancesAreMadeOnceAndGrowTheList)
{
    TestRendererKind* renderer = AddRenderer(CreateGameObject("instanced"));
    Material* shared = Material::CreateMaterial(0, 0);
    shared->SetName("Stone");
    renderer->SetMaterial(PPtr<Material>(shared->GetInstanceID()), 0);

    Material* instance = renderer->GetMaterialInstance(0);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Stone (Instance)");
    EXPECT_EQ(renderer->GetMaterialInstanceID(0), instance->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterialInstance(0), instance) << "the copy is made once";

    ASSERT_NE(renderer->GetMaterialInstance(2), nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterialInstance(-1), nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
}

TEST_F(RendererMaterials, ARendererJoinsARenderNodeQueueAtItsCurrentPlace)
{
    GameObject* gameObject = CreateGameObject("queued");
    TestRendererKind* renderer = AddRenderer(gameObject);
    Material* material = Material::CreateMaterial(0, 0);
    renderer->SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
    gameObject->QueryTransform()->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    renderer->SetTransformDirty();
    ShaderPropertySheet& block = renderer->GetOrCreatePropertyBlock();

    RenderNodeQueue queue;
    ASSERT_EQ(renderer->AddAsRenderNode(queue, -1, -1, -1), 0);
    EXPECT_EQ(renderer->m_TransformDirty, 0);
    EXPECT_EQ(renderer->m_BoundsDirty, 0);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.worldMatrix.GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(node.worldAABB.m_Center, Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(node.batchKind, kRendererMesh);
    EXPECT_EQ(node.source, static_cast<RenderNodeSource*>(renderer));
    ASSERT_EQ(node.materialCount, 1);
    EXPECT_EQ(queue.GetMaterial(node, 0).sharedState, material->GetState());

    // The node holds the sheet, so a change makes the renderer copy it and the node keeps what it was given.
    EXPECT_EQ(node.propertySheet, &block);
    EXPECT_NE(&renderer->GetOrCreatePropertyBlock(), &block);
    queue.Cleanup();
}
