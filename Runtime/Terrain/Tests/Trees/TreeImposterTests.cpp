#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Terrain/Tests/Trees/TreeDrawFixture.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>

namespace tree_imposter_tests {

class TreeImposterTest : public TreeDrawTest
{
protected:
    static void Turn(Camera& camera, const Vector3f& degrees)
    {
        camera.GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(degrees * (3.14159265f / 180.0f)));
    }
};

TEST_F(TreeImposterTest, TheStripTakesTheNearerPowerOfTwoOfTheAspectsCappedAt2048)
{
    struct Case
    {
        std::vector<float> aspects;
        int width;
    };
    const float wide = 255.0f / 256.0f; // 256 pixels with its gutter: two sum to 512 exactly
    const std::vector<Case> cases = {
        {{0.5f, 1.0f, 2.0f}, 512},            // 129 + 257 + 257 = 643: 512 is nearer than 1024
        {{wide, wide}, 512},                  // exactly a power of two keeps it
        {{1.0f}, 256},                        // 257 lies nearer 256 than 512
        {std::vector<float>(20, 1.0f), 2048}, // 5140 would round to 4096
        {{0.0f, std::nanf(""), -3.0f}, 4},    // no width: a gutter each, 3 rounds to 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspects.size());
        dynamic_array<Rectf> rectangles;
        EXPECT_EQ(LayoutImposterStrip(c.aspects.data(), c.aspects.size(), rectangles), c.width);
        ASSERT_EQ(rectangles.size(), c.aspects.size());
    }
    dynamic_array<Rectf> rectangles;
    const float aspects[3] = {0.5f, 1.0f, 2.0f};
    LayoutImposterStrip(aspects, 3, rectangles);
    const float texel = 1.0f / 512.0f;
    const float shares[3] = {128.0f / 643.0f, 256.0f / 643.0f, 256.0f / 643.0f};
    float offset = 0.0f;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rectangles[size_t(i)].x, offset + texel, 1e-6f);
        EXPECT_NEAR(rectangles[size_t(i)].width, shares[i] - 2.0f * texel, 1e-6f);
        EXPECT_EQ(rectangles[size_t(i)].y, 0.0f);
        EXPECT_EQ(rectangles[size_t(i)].height, 1.0f);
        offset += shares[i];
    }
}

TEST_F(TreeImposterTest, TheImposterRendersOnATurnOfATenthOfADegreeAndNeverOnAMove)
{
    InstallShaders();
    TerrainData* data = MakeForest(100.0f, {MakeSizedPrefab(5.0f, 10.0f), MakeSizedPrefab(20.0f, 10.0f)}, {});
    TreeImposter imposter(data->GetTreeDatabase());
    ASSERT_TRUE(imposter.IsSupported());
    EXPECT_EQ(imposter.GetWidth(), 512) << "129 + 257 lies nearer 512 than 256";
    RenderTexture* texture = imposter.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetName()), "Tree Imposter Texture");
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    ASSERT_NE(imposter.GetCamera(), nullptr);
    EXPECT_EQ(imposter.GetCamera()->GetCullingMask(), 0u);
    EXPECT_EQ(imposter.GetCamera()->GetGameObject().GetHideFlags(), 61);

    Camera* viewer = MakeViewer(Vector3f(0, 10, 0), Vector3f(20, 30, 0));
    EXPECT_FALSE(imposter.Update(*viewer));
    EXPECT_EQ(imposter.GetRenderCount(), 1);
    EXPECT_NEAR(imposter.GetLastPitch(), 20.0f * 3.14159265f / 180.0f, 1e-5f);
    EXPECT_EQ(GetCameraRenderList().GetCurrentCamera(), nullptr) << "the current camera is put back";
    struct Step
    {
        Vector3f degrees;
        Vector3f position;
        int renders;
    };
    for (const Step& step : {Step{{20.05f, 30.0f, 0.0f}, {0, 10, 0}, 1}, Step{{20.0f, 30.05f, 0.0f}, {0, 10, 0}, 1},
                             Step{{20.0f, 30.0f, 0.0f}, {500, -40, 900}, 1}, Step{{20.2f, 30.0f, 0.0f}, {0, 10, 0}, 2},
                             Step{{20.2f, 30.2f, 0.0f}, {0, 10, 0}, 3}}) {
        Turn(*viewer, step.degrees);
        viewer->GetGameObject().QueryTransform()->SetPosition(step.position);
        imposter.Update(*viewer);
        EXPECT_EQ(imposter.GetRenderCount(), step.renders) << step.degrees.x << " " << step.degrees.y;
    }
}

TEST_F(TreeImposterTest, FadeAndOffsetFollowThePitchFromLevelToStraightDown)
{
    InstallShaders();
    TerrainData* data = MakeForest(100.0f, {MakeTreePrefab()}, {});
    TreeImposter imposter(data->GetTreeDatabase());
    Camera* viewer = MakeViewer(Vector3f(0, 10, 0));
    struct Case
    {
        float pitch;
        float offset, fade;
    };
    const float rad = 3.14159265f / 180.0f;
    for (const Case& c :
         {Case{0.0f, 0.0f, 0.1f}, Case{30.0f, 1.0f - std::cos(30.0f * rad), 0.1f},
          Case{65.0f, 1.0f - std::cos(65.0f * rad), 0.5f}, Case{89.9f, 1.0f - std::cos(89.9f * rad), 1.0f},
          Case{-70.0f, 1.0f - std::cos(70.0f * rad), 3 * 0.36f - 2 * 0.216f}}) {
        SCOPED_TRACE(c.pitch);
        Turn(*viewer, Vector3f(c.pitch, 0.0f, 0.0f));
        imposter.Update(*viewer);
        float offset = -1.0f, fade = -1.0f;
        imposter.GetBillboardFade(offset, fade);
        EXPECT_NEAR(offset, c.offset, 2e-4f);
        EXPECT_NEAR(fade, c.fade, 2e-4f);
    }
}

TEST_F(TreeImposterTest, ARenderTextureSupportChangeMakesANewImposterAndRebindsMainTex)
{
    InstallShaders();
    TreeRenderer& renderer = MakeRenderer(MakeForest(100.0f, {MakeTreePrefab()}, {Tree(0.5f, 0.5f)}));
    Material* material = renderer.GetBillboardMaterial();
    const FastPropertyName mainTex("_MainTex");
    const auto bound = [&] { return material->GetTexture(mainTex); };
    ASSERT_TRUE(renderer.GetImposter()->IsSupported());
    EXPECT_EQ(bound(), renderer.GetImposter()->GetTexture()->GetInstanceID());
    Camera* camera = MakeViewer(Vector3f(50, 2, -150));

    GetGpuCaps().hasRenderToTexture = false;
    Draw(renderer, *camera);
    EXPECT_FALSE(renderer.GetImposter()->IsSupported());
    EXPECT_EQ(renderer.GetImposter()->GetTexture(), nullptr);
    EXPECT_EQ(renderer.GetImposter()->GetCamera(), nullptr);
    EXPECT_EQ(bound(), 0);
    EXPECT_TRUE(renderer.GetBillboardLeaves().empty()) << "without imposters trees end at the billboard distance";

    GetGpuCaps().hasRenderToTexture = true;
    Draw(renderer, *camera);
    ASSERT_TRUE(renderer.GetImposter()->IsSupported());
    EXPECT_NE(bound(), 0);
    EXPECT_EQ(bound(), renderer.GetImposter()->GetTexture()->GetInstanceID());
    EXPECT_EQ(renderer.GetBillboardLeaves().size(), 1u);
}

} // namespace tree_imposter_tests
