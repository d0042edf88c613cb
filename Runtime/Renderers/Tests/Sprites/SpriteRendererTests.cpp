// The sprite renderer on the recording device: mirrored bounds and vertices, its transform kind, the material
// warning, batched draws written by fill jobs, and the alpha keyword on shared materials.
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/AnimationBinding.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Renderers/Tests/Support/SpriteFixture.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace sprite_renderer_tests {

using SpriteRendererTest = SpriteTest;

TEST_F(SpriteRendererTest, FlipsMirrorTheMeshAndBoundsThroughThePivot)
{
    // Pivot at the bottom left: the 100 x 50 sprite spans (0..1, 0..0.5) and mirrors into the negative quadrants.
    Sprite* sprite = NewSprite(NewTexture(128, 128), Rectf(0, 0, 100, 50), Vector2f(0, 0));
    SpriteRenderer* renderer = NewSpriteRenderer(sprite);
    struct Case
    {
        bool flipX, flipY;
        Vector3f center;
        Vector3f firstVertex; // the top left corner (0, 0.5) mirrored
    };
    const Case cases[] = {{false, false, Vector3f(0.5f, 0.25f, 0), Vector3f(0, 0.5f, 0)},
                          {true, false, Vector3f(-0.5f, 0.25f, 0), Vector3f(0, 0.5f, 0)},
                          {false, true, Vector3f(0.5f, -0.25f, 0), Vector3f(0, -0.5f, 0)},
                          {true, true, Vector3f(-0.5f, -0.25f, 0), Vector3f(0, -0.5f, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flip " << c.flipX << ", " << c.flipY);
        renderer->SetFlipX(c.flipX);
        renderer->SetFlipY(c.flipY);
        renderer->UpdateLocalAABB();
        EXPECT_EQ(renderer->m_LocalAABB.m_Center, c.center);
        EXPECT_EQ(renderer->m_LocalAABB.m_Extent, Vector3f(0.5f, 0.25f, 0.1f));
        m_Device.draws.clear();
        renderer->Render(0, nullptr, m_Context);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const std::vector<Vector3f> positions = DrawnPositions(m_Device.draws[0]);
        ASSERT_EQ(positions.size(), 4u);
        EXPECT_EQ(positions[0], c.firstVertex);
        EXPECT_EQ(positions[3], Vector3f(c.flipX ? -1.0f : 1.0f, 0, 0));
    }
}

TEST_F(SpriteRendererTest, TheTransformKindIsAlwaysNonUniformOnly)
{
    SpriteRenderer* renderer = NewSpriteRenderer(NewSprite(NewTexture(32, 32), Rectf(0, 0, 32, 32)));
    Transform* transform = renderer->GetGameObjectPtr()->QueryTransform();
    for (const Vector3f& scale : {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(-1, 1, 1), Vector3f(1, 3, 1)}) {
        transform->SetLocalScale(scale);
        renderer->SetTransformDirty();
        renderer->RefreshTransformInfoIfDirty();
        EXPECT_EQ(renderer->m_TransformType, 2) << scale.x << ", " << scale.y;
    }
}

TEST_F(SpriteRendererTest, ASecondMaterialWarnsEachFrameAndDrawsNothing)
{
    SpriteRenderer* renderer = NewSpriteRenderer(NewSprite(NewTexture(32, 32), Rectf(0, 0, 32, 32)));
    renderer->SetMaterialCount(2);
    const std::string warning = "S has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                                "reset the SpriteRenderer's material list.";
    for (int frame = 0; frame < 2; ++frame) {
        ReportCapture log;
        renderer->Render(0, nullptr, m_Context);
        renderer->Render(1, nullptr, m_Context);
        EXPECT_TRUE(log.Contains(warning)) << log.Finish();
    }
    EXPECT_EQ(m_Device.draws.size(), 2u);
}

TEST_F(SpriteRendererTest, BatchesAreWrittenInChunksOfSixtyFourAndSplitBelowTheVertexLimit)
{
    struct Case
    {
        const char* name;
        int sprites;
        int verticesEach;
        std::vector<std::vector<uint32_t>> fillJobs;
        size_t draws;
    };
    const Case cases[] = {
        {"200 quads", 200, 4, {{256, 256, 256, 32}}, 1},
        {"two sprites of 20000 vertices", 2, 20000, {{20000}, {20000}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D* texture = NewTexture(100, 100);
        Sprite* sprite =
            c.verticesEach == 4 ? NewSprite(texture, Rectf(0, 0, 100, 100)) : NewStripSprite(texture, c.verticesEach);
        ASSERT_EQ(sprite->GetRenderData().GetGeometry().vertices.size(), size_t(c.verticesEach));
        std::vector<Renderer*> renderers;
        for (int i = 0; i < c.sprites; ++i)
            renderers.push_back(NewSpriteRenderer(sprite));
        const std::vector<BatchInstance> instances = Instances(renderers);
        m_Device.draws.clear();
        m_Device.fillJobs.clear();
        static_cast<SpriteRenderer*>(renderers[0])->RenderBatch(Batch(instances), m_Context);
        EXPECT_EQ(m_Device.fillJobs, c.fillJobs);
        ASSERT_EQ(m_Device.draws.size(), c.draws);
        EXPECT_EQ(m_Device.draws[0].ranges[0].vertexCount, c.fillJobs[0].size() == 4 ? 800u : 20000u);
        // The second sprite's indices start past the first sprite's vertices.
        const std::vector<uint16_t> indices = m_Device.DrawnIndices(m_Device.draws[0]);
        if (c.verticesEach == 4) {
            ASSERT_GE(indices.size(), 12u);
            EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12),
                      (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
        }
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    }
}

TEST_F(SpriteRendererTest, ASpriteLargerThanADrawIsDrawnAloneAndTheBatchGoesOn)
{
    Texture2D* texture = NewTexture(100, 100);
    Sprite* large = NewStripSprite(texture, 40000);
    Sprite* quad = NewSprite(texture, Rectf(0, 0, 100, 100));
    const std::vector<Renderer*> renderers = {NewSpriteRenderer(quad), NewSpriteRenderer(large),
                                              NewSpriteRenderer(quad)};
    const std::vector<BatchInstance> instances = Instances(renderers);
    static_cast<SpriteRenderer*>(renderers[0])->RenderBatch(Batch(instances), m_Context);
    ASSERT_EQ(m_Device.draws.size(), 3u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].vertexCount, 4u);
    EXPECT_EQ(m_Device.draws[1].ranges[0].vertexCount, 40000u);
    EXPECT_EQ(m_Device.draws[2].ranges[0].vertexCount, 4u);
}

TEST_F(SpriteRendererTest, TheAlphaTextureSwitchesTheKeywordOnTheSharedMaterial)
{
    Texture2D* texture = NewTexture(32, 32);
    Sprite* plain = NewSprite(texture, Rectf(0, 0, 32, 32));
    Sprite* split = NewSprite(texture, Rectf(0, 0, 32, 32));
    split->GetRenderData().alphaTexture = PPtr<Texture2D>(NewTexture(32, 32));
    auto* material = Produce<Material>();
    material->Reset();
    SpriteRenderer* first = NewSpriteRenderer(nullptr, "first");
    SpriteRenderer* second = NewSpriteRenderer(nullptr, "second");
    for (SpriteRenderer* renderer : {first, second}) {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
    }
    first->SetSprite(PPtr<Sprite>(split));
    EXPECT_TRUE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    second->SetSprite(PPtr<Sprite>(plain));
    EXPECT_FALSE(material->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    ASSERT_NE(first->GetPropertyBlock(), nullptr);
}
TEST_F(SpriteRendererTest, VertexColoursAreClampedBytesAndANaNChannelReadsAsZero)
{
    struct Case
    {
        ColorRGBAf color;
        uint8_t bytes[4];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{ColorRGBAf(1, 0.5f, 0, 1), {255, 128, 0, 255}},
                          {ColorRGBAf(nan, -1, 2, 0.5f), {0, 0, 255, 128}}};
    for (const Case& c : cases) {
        const uint32_t packed = SpriteVertexColor(c.color);
        uint8_t bytes[4];
        std::memcpy(bytes, &packed, 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4));
    }
}
} // namespace sprite_renderer_tests

namespace sprite_renderer_hook_tests {

using SpriteHookTest = sprite_renderer_tests::SpriteRendererTest;

TEST_F(SpriteHookTest, ARotatedSpriteGetsTheBoxOfItsEightRotatedCorners)
{
    // Pivot at the bottom left: the local box spans (0..1, 0..0.5, -0.1..0.1).
    SpriteRenderer* renderer = NewSpriteRenderer(NewSprite(NewTexture(128, 128), Rectf(0, 0, 100, 50), Vector2f(0, 0)));
    Transform* transform = renderer->GetGameObjectPtr()->QueryTransform();
    transform->SetPosition(Vector3f(3, 0, 0));
    transform->SetLocalRotation(Quaternionf(0, 0, std::sin(kPi / 8.0f), std::cos(kPi / 8.0f))); // 45 degrees about z
    renderer->SetTransformDirty();
    const AABB world = renderer->GetWorldAABB();
    Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    const float c = std::cos(kPi / 4.0f), s = std::sin(kPi / 4.0f);
    for (float x : {0.0f, 1.0f})
        for (float y : {0.0f, 0.5f})
            for (float z : {-0.1f, 0.1f}) {
                const Vector3f corner(3 + c * x - s * y, s * x + c * y, z);
                low = Vector3f(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
                high = Vector3f(std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z));
            }
    const Vector3f center = (low + high) * 0.5f, extent = (high - low) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(world.m_Center[axis], center[axis], 1e-5f) << axis;
        EXPECT_NEAR(world.m_Extent[axis], extent[axis], 1e-5f) << axis;
    }
    // Wider than the unrotated half width of 0.5.
    EXPECT_NEAR(world.m_Extent.x, (c * 1.0f + s * 0.5f) * 0.5f, 1e-5f);
}

TEST_F(SpriteHookTest, TheClassCleanUpFreesTheAnimationBindingAndInitialisingMakesANewOne)
{
    SpriteRenderer::CleanupClass();
    EXPECT_EQ(SpriteRenderer::GetSpriteAnimationBinding(), nullptr);
    SpriteRenderer::InitializeClass();
    CustomBindingHandler* binding = SpriteRenderer::GetSpriteAnimationBinding();
    ASSERT_NE(binding, nullptr);

    // The binding takes only the sprite's object-reference curve, and sets the sprite through it.
    GenericBinding generic;
    EXPECT_FALSE(binding->GenerateBinding("m_Sprite", false, generic));
    EXPECT_FALSE(binding->GenerateBinding("m_Color", true, generic));
    ASSERT_TRUE(binding->GenerateBinding("m_Sprite", true, generic));
    generic.isPPtrCurve = 1;
    Sprite* first = NewSprite(NewTexture(32, 32), Rectf(0, 0, 32, 32));
    Sprite* second = NewSprite(NewTexture(16, 16), Rectf(0, 0, 16, 16));
    SpriteRenderer* renderer = NewSpriteRenderer(first);
    BoundProperty bound;
    EXPECT_EQ(binding->BindValue(*renderer, generic, bound), Sprite::kClassID);
    EXPECT_EQ(binding->BindValue(*first, generic, bound), kBindingFailed);
    bound.targetObject = renderer;
    binding->SetObjectValue(bound, second->GetInstanceID());
    EXPECT_EQ(renderer->GetSprite().GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(binding->GetObjectValue(bound), second->GetInstanceID());

    SpriteRenderer::CleanupClass();
    EXPECT_EQ(SpriteRenderer::GetSpriteAnimationBinding(), nullptr);
    SpriteRenderer::InitializeClass();
}

TEST_F(SpriteHookTest, TheClassCleanUpForgetsTheDefaultMaterialOfTheBuiltinResources)
{
    // Registered built-in resources give the sprite material a real instance ID, as in a run.
    CreateAssetFileManager();
    GetBuiltinResourceManager().InitializeBuiltinResources();
    const int builtinID = GetBuiltinResourceManager().GetResourceInstanceID(Material::kClassID, "Sprites-Default.mat");
    ASSERT_NE(builtinID, 0);
    EngineEventCallbacks::Get().graphicsInitialized.Invoke();
    SpriteRenderer* before = NewSpriteRenderer(NewSprite(NewTexture(8, 8), Rectf(0, 0, 8, 8)));
    before->ResetWithScript();
    EXPECT_EQ(before->GetMaterialInstanceID(0), builtinID);

    SpriteRenderer::CleanupClass();
    SpriteRenderer::InitializeClass();
    SpriteRenderer* after = NewSpriteRenderer(NewSprite(NewTexture(8, 8), Rectf(0, 0, 8, 8)));
    after->ResetWithScript();
    EXPECT_EQ(after->GetMaterialInstanceID(0), 0);

    DestroyBuiltinResourceManager();
    DestroyAssetFileManager();
}

} // namespace sprite_renderer_hook_tests
