// Billboard assets and renderers: shader values, bounds, the batch's groups and jobs, the asset's users, the camera
// vectors and the older stored layout.
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Tests/Support/LegacySpriteLayouts.h"
#include "Runtime/Renderers/Tests/Support/SpriteFixture.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace billboard_tests {

class BillboardTest : public SpriteTest
{
protected:
    // An asset of the given outline (a quad by default) and image count.
    BillboardAsset* NewAsset(int images = 1, std::vector<Vector2f> corners = {}, std::vector<uint16_t> indices = {})
    {
        auto* asset = Produce<BillboardAsset>();
        asset->Reset();
        if (corners.empty()) {
            corners = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
            indices = {0, 1, 2, 2, 1, 3};
        }
        BillboardData& data = asset->GetWritableData();
        data.vertices.assign(corners.data(), corners.data() + corners.size());
        data.indices.assign(indices.data(), indices.data() + indices.size());
        for (int i = 0; i < images; ++i)
            data.imageTexCoords.push_back(Vector4f(float(i), 0, 1, 1));
        asset->SetWidth(2);
        asset->SetHeight(4);
        asset->SetBottom(1);
        auto* material = Produce<Material>();
        material->Reset();
        asset->SetMaterial(PPtr<Material>(material));
        return asset;
    }

    BillboardRenderer* NewBillboardRenderer(BillboardAsset* asset, const Vector3f& position = Vector3f())
    {
        GameObject* gameObject = CreateGameObject("Tree");
        gameObject->QueryTransform()->SetPosition(position);
        auto* renderer = Add<BillboardRenderer>(gameObject, "BillboardRenderer");
        renderer->SetBillboard(PPtr<BillboardAsset>(asset));
        return renderer;
    }

    static Vector4f SheetVector(const ShaderPropertySheet& sheet, const char* name)
    {
        const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropVector);
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-1, -1, -1, -1);
    }
};

TEST_F(BillboardTest, ShaderValuesDescribeTheAssetsImages)
{
    struct Case
    {
        int images;
        Vector4f info;
        bool reports;
    };
    const Case cases[] = {{8, Vector4f(8, 1.2732395f, 0, 0), false}, {17, Vector4f(17, 17 / kTwoPi, 0, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        BillboardAsset* asset = NewAsset(c.images);
        ShaderPropertySheet sheet(kMemTempAlloc);
        ReportCapture log;
        Billboard::SetShaderProperties(sheet, asset->GetData());
        EXPECT_EQ(log.Contains("only the first 16 are drawn"), c.reports) << log.Finish();
        const Vector4f info = SheetVector(sheet, "orbel_BillboardInfo");
        EXPECT_EQ(info.x, c.info.x);
        EXPECT_FLOAT_EQ(info.y, c.info.y);
        EXPECT_EQ(SheetVector(sheet, "orbel_BillboardSize"), Vector4f(2, 4, 1, 0));
        EXPECT_EQ(SheetVector(sheet, "orbel_BillboardImageTexCoords7"), Vector4f(7, 0, 1, 1));
        EXPECT_FALSE(sheet.HasProperty(FastPropertyName("orbel_BillboardImageTexCoords16")));
    }
}

TEST_F(BillboardTest, BoundsStandOnTheBottomAndFollowSizeChanges)
{
    BillboardAsset* asset = NewAsset();
    EXPECT_EQ(asset->GetBounds().m_Center, Vector3f(0, 3, 0));
    EXPECT_EQ(asset->GetBounds().m_Extent, Vector3f(1, 2, 1));
    BillboardRenderer* renderer = NewBillboardRenderer(asset, Vector3f(5, 0, 0));
    renderer->RefreshTransformInfoIfDirty();
    EXPECT_EQ(renderer->m_WorldAABB.m_Center, Vector3f(5, 3, 0));
    // The renderer hears of the change: its bounds are dirty again.
    renderer->m_BoundsDirty = 0;
    asset->SetHeight(4);
    EXPECT_EQ(renderer->m_BoundsDirty, 0);
    asset->SetHeight(6);
    EXPECT_EQ(renderer->m_BoundsDirty, 1);
}

TEST_F(BillboardTest, RotationAboutYIsKeptWithinOneTurn)
{
    BillboardRenderer* renderer = NewBillboardRenderer(NewAsset());
    Transform* transform = renderer->GetGameObjectPtr()->QueryTransform();
    transform->SetLocalEulerAngles(Vector3f(0, 450, 0), kOrderDefault);
    renderer->SetTransformDirty();
    renderer->RefreshTransformInfoIfDirty();
    EXPECT_NEAR(renderer->GetRotation(), kPi / 2, 1e-4f);
}

TEST_F(BillboardTest, InterleavedAssetsDrawOncePerAssetInFirstSeenOrder)
{
    // A is a quad, B a triangle: the draws tell them apart by their vertex counts.
    BillboardAsset* a = NewAsset();
    BillboardAsset* b = NewAsset(1, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)}, {0, 1, 2});
    const std::vector<Renderer*> renderers = {
        NewBillboardRenderer(a, Vector3f(0, 0, 0)), NewBillboardRenderer(b, Vector3f(1, 0, 0)),
        NewBillboardRenderer(a, Vector3f(2, 0, 0)), NewBillboardRenderer(b, Vector3f(3, 0, 0))};
    const std::vector<BatchInstance> instances = Instances(renderers);
    static_cast<BillboardRenderer*>(renderers[0])->RenderBatch(Batch(instances), m_Context);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].vertexCount, 8u);
    EXPECT_EQ(m_Device.draws[1].ranges[0].vertexCount, 6u);
    EXPECT_EQ(m_Device.DrawnIndices(m_Device.draws[0]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    // A's second instance is the one at x = 2.
    const std::vector<Vector3f> positions = DrawnPositions(m_Device.draws[0]);
    ASSERT_EQ(positions.size(), 8u);
    EXPECT_EQ(positions[4], Vector3f(2, 0, 0));
}

TEST_F(BillboardTest, JobsTakeAtLeast512InstancesAndGroupsStayWithin16BitIndices)
{
    struct Case
    {
        const char* name;
        int instances;
        int corners;
        std::vector<std::vector<uint32_t>> fillJobs; // vertices per job, per draw
    };
    const Case cases[] = {
        {"1000 quads", 1000, 4, {{4000}}},
        {"1536 quads", 1536, 4, {{2048, 2048, 2048}}},
        // 65536 / 4 = 16384 quads per draw at most.
        {"20000 quads", 20000, 4, {{2048 * 31 + 4 * (16384 - 512 * 32) + 2048}, {4 * 3616}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillboardAsset* asset = NewAsset();
        m_Device.fillJobs.clear();
        m_Device.draws.clear();
        Billboard::BeginBatch(size_t(c.instances));
        for (int i = 0; i < c.instances; ++i)
            EXPECT_TRUE(Billboard::AddInstance(asset->GetData(), float(i), 0, 0, 1, 1, 0, 0));
        Billboard::FlushBatch(nullptr);
        ASSERT_EQ(m_Device.fillJobs.size(), c.fillJobs.size());
        for (size_t draw = 0; draw < c.fillJobs.size(); ++draw) {
            uint32_t total = 0;
            for (uint32_t vertices : m_Device.fillJobs[draw])
                total += vertices;
            if (c.instances < 20000) {
                EXPECT_EQ(m_Device.fillJobs[draw], c.fillJobs[draw]);
            }
            EXPECT_LE(total, 65536u);
        }
        EXPECT_EQ(m_Device.draws.size(), c.fillJobs.size());
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    }
}

TEST_F(BillboardTest, BadInstancesAndBadAssetsDrawNothing)
{
    BillboardAsset* asset = NewAsset();
    BillboardAsset* pastItsVertices = NewAsset(1, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)}, {0, 1, 3});
    // Three triangles stored with an odd index count are drawn with all their indices.
    BillboardAsset* nine =
        NewAsset(1, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)}, {0, 1, 2, 2, 1, 3, 0, 2, 3});
    Billboard::BeginBatch(4);
    EXPECT_FALSE(Billboard::AddInstance(asset->GetData(), 0, 0, 0, 0, 1, 0, 0));
    EXPECT_FALSE(Billboard::AddInstance(asset->GetData(), 0, 0, 0, 1, -1, 0, 0));
    EXPECT_TRUE(Billboard::AddInstance(pastItsVertices->GetData(), 0, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(Billboard::AddInstance(nine->GetData(), 0, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(Billboard::AddInstance(nine->GetData(), 0, 0, 0, 1, 1, 0, 0));
    Billboard::FlushBatch(nullptr);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 18u);
    Billboard::DrawSingle(nullptr, pastItsVertices->GetData(), 1, 1, 0, 0);
    EXPECT_EQ(m_Device.draws.size(), 1u);
}

TEST_F(BillboardTest, DeletingAnAssetLeavesItsRenderersWithoutAMaterial)
{
    BillboardAsset* asset = NewAsset();
    BillboardRenderer* first = NewBillboardRenderer(asset);
    BillboardRenderer* second = NewBillboardRenderer(asset);
    EXPECT_EQ(first->GetMaterialCount(), 1);
    EXPECT_EQ(second->GetMaterialInstanceID(0), asset->GetMaterial().GetInstanceID());
    DestroyObjectWithChecks(asset);
    for (BillboardRenderer* renderer : {first, second}) {
        EXPECT_EQ(renderer->GetMaterialCount(), 0);
        EXPECT_EQ(renderer->GetCachedBillboard(), nullptr);
        EXPECT_FALSE(renderer->SupportsBatchedRender());
        renderer->UpdateLocalAABB();
        EXPECT_EQ(renderer->m_LocalAABB.m_Extent, Vector3f(0, 0, 0));
    }
}

TEST_F(BillboardTest, TheCameraTangentTurnsWithTheCameraAndFallsBackToItsXAxis)
{
    struct Case
    {
        const char* name;
        Vector3f eulerDegrees;
        Vector3f tangent;
        float angle;
    };
    // The world-to-camera matrix of a camera rotated so; looking straight down its z row is vertical.
    const Case cases[] = {{"looking down +z", Vector3f(0, 0, 0), Vector3f(-1, 0, 0), kPi / 2},
                          {"looking down -y", Vector3f(90, 0, 0), Vector3f(1, 0, 0), 3 * kPi / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTRS(Vector3f(), EulerToQuaternion(c.eulerDegrees * kDegreesToRadians), Vector3f(1, 1, 1));
        Matrix4x4f worldToCamera;
        InvertMatrix4x4Full(cameraToWorld, worldToCamera);
        const Billboard::CameraVectors vectors = Billboard::ComputeCameraVectors(worldToCamera);
        EXPECT_NEAR(vectors.tangent.x, c.tangent.x, 1e-5f);
        EXPECT_NEAR(vectors.tangent.y, c.tangent.y, 1e-5f);
        EXPECT_NEAR(vectors.tangent.z, c.tangent.z, 1e-5f);
        EXPECT_NEAR(vectors.angle, c.angle, 1e-5f);
    }
}

TEST_F(BillboardTest, VersionOneRotatedFlagsNegateTheFlaggedImagesSizes)
{
    const TypeTree tree = legacy_sprite_layouts::LegacyBillboardTree();
    ByteBuilder bytes;
    bytes.Put(int32_t(1)).Put(uint8_t('T')).Put(uint8_t(0)).Put(uint16_t(0));
    bytes.Put(2.0f).Put(1.0f).Put(4.0f);
    bytes.Put(int32_t(2));
    for (float value : {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f})
        bytes.Put(value);
    bytes.Put(int32_t(2)).Put(uint8_t(0)).Put(uint8_t(1)).Put(uint16_t(0));
    bytes.Put(int32_t(0)).Put(int32_t(0));
    bytes.Put(int32_t(0)).Put(int64_t(0));
    auto* asset = Produce<BillboardAsset>();
    asset->Reset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*asset, tree, bytes.Array()));
    const BillboardData& data = asset->GetData();
    ASSERT_EQ(data.imageTexCoords.size(), 2u);
    EXPECT_EQ(data.imageTexCoords[0], Vector4f(0, 0, 0.5f, 0.5f));
    EXPECT_EQ(data.imageTexCoords[1], Vector4f(0.5f, 0, -0.5f, -0.5f));
    EXPECT_EQ(data.width, 2.0f);
    EXPECT_EQ(data.height, 4.0f);
    EXPECT_EQ(data.bottom, 1.0f);
}
} // namespace billboard_tests
