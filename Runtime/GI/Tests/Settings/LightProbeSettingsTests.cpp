#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/GI/Tests/Support/LightmapFixture.h"
#include "Runtime/Lights/ForwardLightAssignment.h"
#include "Runtime/Lights/Tests/Support/LightProbeFixture.h"

namespace {
using namespace light_probe_fixture;

class LightProbeSettings : public LightmapTest
{
protected:
    void RegisterExtraClasses() override
    {
        LightmapTest::RegisterExtraClasses();
        RegisterLightProbesClassCallbacks();
    }
    LightProbes* MakeProbes()
    {
        LightProbes* probes = Produce<LightProbes>();
        Fill(*probes);
        return probes;
    }
    // Active settings referring to the probes.
    LightmapSettings* ActiveWith(LightProbes* probes)
    {
        LightmapSettings* settings = MakeSettings();
        settings->SetLightProbes(probes);
        MakeActive(settings);
        return settings;
    }
};

TEST_F(LightProbeSettings, LoopsUseProbesOnlyWithPositionsAndCells)
{
    EXPECT_FALSE(SceneHasLightProbes());
    LightmapSettings* settings = ActiveWith(nullptr);
    EXPECT_FALSE(settings->HasLightProbePositions());
    EXPECT_FALSE(SceneHasLightProbes());
    LightProbes* probes = MakeProbes();
    settings->SetLightProbes(probes);
    EXPECT_TRUE(settings->HasLightProbePositions());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    EXPECT_TRUE(SceneHasLightProbes());
    probes->GetData().m_Tetrahedralization.m_Tetrahedra.clear();
    EXPECT_TRUE(settings->HasLightProbePositions());
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());
    EXPECT_FALSE(SceneHasLightProbes());
    probes->GetData().m_Positions.clear();
    EXPECT_FALSE(settings->HasLightProbePositions());
}

TEST_F(LightProbeSettings, InterpolationScalesTheLivePartByTheIndirectOutputScale)
{
    LightProbes* probes = MakeProbes();
    LightmapSettings* settings = ActiveWith(probes);
    settings->GetGISettings().m_IndirectOutputScale = 2.0f;
    SphericalHarmonicsL2 live[4];
    for (SphericalHarmonicsL2& sh : live)
        sh[0] = 10.0f;
    probes->SetRealtimeCoefficients(live, 4);
    int32_t hint = -1;
    SphericalHarmonicsL2 out;
    ASSERT_TRUE(settings->GetInterpolatedLightProbe(Vector3f(0.25f, 0.25f, 0.25f), hint, out));
    EXPECT_EQ(hint, kInner);
    // Baked red L0 0.25 (1 + 2 + 3 + 4) plus the live 10 x 2 at every corner.
    EXPECT_NEAR(out[0], 2.5f + 20.0f, 1e-5f);
    SphericalHarmonicsL2 one;
    settings->GetLightProbeCoefficients(1, one);
    EXPECT_EQ(one[0], 2.0f + 20.0f);
    settings->GetLightProbeCoefficients(4, one);
    EXPECT_EQ(one[0], 0.0f);
}

TEST_F(LightProbeSettings, ProbeLitRendererGetsTheBlendInItsBasePassAndALightmappedOneDoesNot)
{
    ActiveWith(MakeProbes());
    MeshRenderer* probeLit = MakeRenderer(0xFFFF, 0xFFFF);
    MeshRenderer* lightmapped = MakeRenderer(0, 0xFFFF);
    ASSERT_EQ(probeLit->m_UseLightProbes, 1);
    ASSERT_EQ(lightmapped->m_UseLightProbes, 1);

    ForwardLightsSettings settings;
    settings.flags = kForwardLightsUseLightProbes;
    settings.ambient[0] = 0.5f;
    ActiveLights lights;
    for (MeshRenderer* renderer : {probeLit, lightmapped}) {
        SCOPED_TRACE(renderer == probeLit ? "probe-lit" : "lightmapped");
        EXPECT_EQ(IsProbeLitNotLightmapped(*renderer, true, false), renderer == probeLit);
        VisibleObject object;
        object.source = renderer;
        object.worldAABB = AABB(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.1f, 0.1f, 0.1f));
        ForwardLightsBuffer buffer(kMemTempAlloc);
        const size_t offset = BuildForwardLightsBlock(buffer, nullptr, 0, lights, object, settings);
        const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);
        if (renderer == probeLit) {
            // Red L0 at (0.1, 0.2, 0.3): 1 (0.1) + 2 (0.2) + 3 (0.3) + 4 (0.4); the cell is remembered.
            EXPECT_NEAR(block.ambient[0], 3.0f, 1e-5f);
            EXPECT_NEAR(block.ambient[9], 30.0f, 1e-4f);
            EXPECT_EQ(renderer->m_LightProbeCellHint, kInner);
        } else {
            EXPECT_EQ(block.ambient[0], 0.5f);
            EXPECT_EQ(renderer->m_LightProbeCellHint, -1);
        }
    }
}

TEST_F(LightProbeSettings, AnAnchorMovesWhereTheRendererSamples)
{
    ActiveWith(MakeProbes());
    MeshRenderer* renderer = MakeRenderer(0xFFFF, 0xFFFF);
    GameObject* anchor = CreateGameObjectWithComponents("Anchor", "Transform", nullptr);
    ASSERT_NE(anchor, nullptr);
    anchor->QueryTransform()->SetPosition(Vector3f(0.4f, 0.4f, 0.4f));
    renderer->m_ProbeAnchor = anchor->QueryTransform()->GetInstanceID();
    LightProbeSample sample;
    ASSERT_TRUE(SampleLightProbesForRenderer(*renderer, Vector3f(0.1f, 0.1f, 0.1f), sample));
    // Outside the hull: the outer cell blends the face's three probes evenly.
    EXPECT_NEAR(sample.values[0], 2.0f, 1e-5f);
    EXPECT_EQ(renderer->m_LightProbeCellHint, kOuter);
    renderer->m_UseLightProbes = 2;
    EXPECT_FALSE(SampleLightProbesForRenderer(*renderer, Vector3f(0.1f, 0.1f, 0.1f), sample));
}

TEST_F(LightProbeSettings, AnAdditiveLoadTakesItsProbesOnlyWhenTheyHavePositions)
{
    LightProbes* first = MakeProbes();
    LightmapSettings* active = MakeSettings();
    active->SetLightProbes(first);
    AwakeFromLoadQueue activeQueue(kMemTempAlloc);
    Scene& activeScene = MakeScene(1, *active, {}, activeQueue);
    MakeActive(active);
    LightmapSettingsSceneLoaded(&activeScene, &activeQueue, 0);

    LightProbes* empty = Produce<LightProbes>();
    LightProbes* second = MakeProbes();
    for (auto [handle, probes, expected] : {std::tuple{2, empty, first}, std::tuple{3, second, second}}) {
        LightmapSettings* loaded = MakeSettings();
        loaded->SetLightProbes(probes);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        Scene& scene = MakeScene(handle, *loaded, {}, queue);
        LightmapSettingsSceneLoaded(&scene, &queue, 1);
        EXPECT_EQ(active->GetLightProbes(), expected) << handle;
    }
}
} // namespace
