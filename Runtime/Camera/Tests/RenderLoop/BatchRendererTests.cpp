#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/BuildSettings.h"

#include <gtest/gtest.h>

class BatchRendererTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_Visible.worldMatrix.SetIdentity();
        m_Device.ClearCalls();
    }

    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index));
        return m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }

    ShaderPassContext m_Context;
    VisibleObject m_Visible;
    ShaderChannelMap m_PassA;
    ShaderChannelMap m_PassB;
};

TEST_F(BatchRendererTest, ConsecutiveBatchableDrawsOfOnePassBecomeOneBatch)
{
    TestRenderSource sources[4];
    for (TestRenderSource& source : sources)
        source.batchable = true;
    BatchRenderer batcher(m_Context);
    for (int i = 0; i < 3; ++i)
        batcher.AddSource(sources[i], m_Visible, i, &m_PassA);
    EXPECT_TRUE(sources[0].draws.empty());
    // Another pass flushes the three first.
    batcher.AddSource(sources[3], m_Visible, 0, &m_PassB);
    EXPECT_EQ(sources[0].draws, std::vector<std::string>{"RenderBatch 3 dynamic"});
    EXPECT_EQ(sources[0].batchedSources, (std::vector<RenderNodeSource*>{&sources[0], &sources[1], &sources[2]}));
    EXPECT_TRUE(sources[1].draws.empty());
    EXPECT_TRUE(sources[3].draws.empty());

    // A lone pending instance is drawn on its own, with its world matrix set.
    batcher.Flush();
    EXPECT_EQ(sources[3].draws, std::vector<std::string>{"Render 0"});
    EXPECT_EQ(m_Device.CountCalls("SetWorldMatrix"), 1);
    EXPECT_FALSE(batcher.HasInstances());
    batcher.Flush();
    EXPECT_EQ(sources[3].draws.size(), 1u);
}

TEST_F(BatchRendererTest, KindChangesAndUnbatchableDrawsFlushAndDrawAtOnce)
{
    TestRenderSource spriteA, spriteB, mesh(kRendererMesh), plain;
    spriteA.batchable = spriteB.batchable = mesh.batchable = true;
    BatchRenderer batcher(m_Context);
    batcher.AddSource(spriteA, m_Visible, 0, &m_PassA);
    batcher.AddSource(spriteB, m_Visible, 0, &m_PassA);
    batcher.AddSource(mesh, m_Visible, 0, &m_PassA);
    EXPECT_EQ(spriteA.draws, std::vector<std::string>{"RenderBatch 2 dynamic"});
    batcher.AddSource(plain, m_Visible, 5, &m_PassA);
    EXPECT_EQ(mesh.draws, std::vector<std::string>{"Render 0"});
    EXPECT_EQ(plain.draws, std::vector<std::string>{"Render 5"});
    EXPECT_FALSE(batcher.HasInstances());

    // DrawSource never batches and leaves pending instances alone.
    batcher.AddSource(spriteA, m_Visible, 1, &m_PassA);
    batcher.DrawSource(plain, m_Visible, 2, nullptr);
    EXPECT_EQ(plain.draws.back(), "Render 2");
    EXPECT_EQ(batcher.GetInstanceCount(), 1u);
}

TEST_F(BatchRendererTest, DynamicBatchingOffInTheBuildSettingsStillBatches)
{
    BuildSettings* settings = Produce<BuildSettings>();
    ASSERT_NE(settings, nullptr);
    settings->enableDynamicBatching = false;
    ManagerContext::Get().SetManager(ManagerContext::kBuildSettings, settings);
    TestRenderSource a, b;
    a.batchable = b.batchable = true;
    BatchRenderer batcher(m_Context);
    batcher.AddSource(a, m_Visible, 0, &m_PassA);
    batcher.AddSource(b, m_Visible, 0, &m_PassA);
    batcher.Flush();
    EXPECT_EQ(a.draws, std::vector<std::string>{"RenderBatch 2 static"});

    settings->enableDynamicBatching = true;
    batcher.SetDynamicBatchingAllowed(false);
    batcher.AddSource(a, m_Visible, 0, &m_PassA);
    batcher.AddSource(b, m_Visible, 0, &m_PassA);
    batcher.Flush();
    EXPECT_EQ(a.draws.back(), "RenderBatch 2 static");
}

TEST_F(BatchRendererTest, LODFadeSetsOneKeywordAndSendsTheMagnitude)
{
    struct Case
    {
        float fade;
        bool crossfade;
        bool percentage;
    };
    const Case cases[] = {{0.5f, true, false}, {-0.5f, false, true}, {0.0f, false, false}};
    const int crossfade = ShaderKeywordMap::GetOrCreate("LOD_FADE_CROSSFADE");
    const int percentage = ShaderKeywordMap::GetOrCreate("LOD_FADE_PERCENTAGE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        // Start from the opposite state so that clearing is checked too.
        m_Context.globalKeywords.set(size_t(crossfade), !c.crossfade);
        m_Context.globalKeywords.set(size_t(percentage), !c.percentage);
        SetLODFadeState(m_Device, m_Context, c.fade);
        EXPECT_EQ(m_Context.globalKeywords.test(size_t(crossfade)), c.crossfade);
        EXPECT_EQ(m_Context.globalKeywords.test(size_t(percentage)), c.percentage);
        EXPECT_FLOAT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade).x, std::fabs(c.fade));
    }
}

TEST_F(BatchRendererTest, OddNegativeScaleFlipsTheTransformSign)
{
    SetOddNegativeScaleSign(m_Device, true);
    EXPECT_EQ(BuiltinVector("orbel_WorldTransformParams").w, -1.0f);
    SetOddNegativeScaleSign(m_Device, false);
    EXPECT_EQ(BuiltinVector("orbel_WorldTransformParams").w, 1.0f);
}

TEST_F(BatchRendererTest, EqualAmbientIsSentOnceAndKeepsBatching)
{
    TestRenderSource a, b, c;
    a.batchable = b.batchable = c.batchable = true;
    BatchRenderer batcher(m_Context);
    SHConstantCache cache(batcher);
    float sh[kSHCoefficientCount];
    for (int i = 0; i < kSHCoefficientCount; ++i)
        sh[i] = float(i + 1);
    cache.SetIfChanged(sh);
    batcher.AddSource(a, m_Visible, 0, &m_PassA);
    cache.SetIfChanged(sh);
    batcher.AddSource(b, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 1);
    EXPECT_EQ(batcher.GetInstanceCount(), 2u);
    // red 1..9, green 10..18, blue 19..27.
    EXPECT_EQ(BuiltinVector("orbel_SHAr"), Vector4f(4, 2, 3, 1 - 7));
    EXPECT_EQ(BuiltinVector("orbel_SHBg"), Vector4f(14, 15, 3 * 16, 17));
    EXPECT_EQ(BuiltinVector("orbel_SHC"), Vector4f(9, 18, 27, 1));

    // A pass without per-object lighting: the zero set once, after the pending batch is drawn.
    cache.ResetToReference();
    EXPECT_EQ(a.draws, std::vector<std::string>{"RenderBatch 2 dynamic"});
    cache.ResetToReference();
    batcher.AddSource(c, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 2);
    EXPECT_EQ(BuiltinVector("orbel_SHC"), Vector4f(0, 0, 0, 1));
}

TEST_F(BatchRendererTest, UnlitObjectsAfterALightmappedOneSendTheDefaultsOnce)
{
    TestRenderSource lit, unlitA, unlitB;
    lit.m_LightmapIndex = 0;
    lit.m_LightmapST[0] = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    BatchRenderer batcher(m_Context);
    LightmapScaleOffsetCache cache(batcher);
    batcher.ApplyPerDrawProperties();
    m_Device.ClearCalls();

    cache.Set(lit, false);
    EXPECT_EQ(BuiltinVector("orbel_LightmapST"), Vector4f(0.5f, 0.25f, 0.1f, 0.2f));
    batcher.AddSource(lit, m_Visible, 0, &m_PassA);
    cache.Set(unlitA, false);
    EXPECT_EQ(BuiltinVector("orbel_LightmapST"), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(BuiltinVector("orbel_DynamicLightmapST"), Vector4f(1, 1, 0, 0));
    batcher.AddSource(unlitA, m_Visible, 0, &m_PassA);
    cache.Set(unlitB, false);
    batcher.AddSource(unlitB, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 2);

    // Statically batched objects draw with the defaults whatever their lightmap.
    cache.Set(lit, true);
    batcher.AddSource(lit, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 2);
    // A lightmapped object re-sends even when its values did not change.
    cache.Set(lit, false);
    cache.Set(lit, false);
    batcher.AddSource(lit, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 3);
}

TEST_F(BatchRendererTest, LightmapMatrixScalesThenOffsets)
{
    TestRenderSource lit;
    lit.m_LightmapIndex = 1;
    lit.m_LightmapST[0] = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    int index = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("orbel_LightmapMatrix", index));
    SetLightmapMatrix(lit, m_Device, false);
    const Matrix4x4f& m = m_Device.GetBuiltinParamValues().GetMatrixParam(index);
    EXPECT_EQ(m.Get(0, 0), 0.5f);
    EXPECT_EQ(m.Get(1, 1), 0.25f);
    EXPECT_EQ(m.Get(0, 3), 0.1f);
    EXPECT_EQ(m.Get(1, 3), 0.2f);
    EXPECT_EQ(m.Get(2, 2), 1.0f);
    SetLightmapMatrix(lit, m_Device, true);
    EXPECT_TRUE(m_Device.GetBuiltinParamValues().GetMatrixParam(index).IsIdentity(0.0f));
}

TEST_F(BatchRendererTest, ReflectionProbesAreSentWhenAnyWordChanges)
{
    TestRenderSource a, b;
    a.batchable = b.batchable = true;
    BatchRenderer batcher(m_Context);
    ReflectionProbeCache cache(batcher);
    batcher.ApplyPerDrawProperties();
    m_Device.ClearCalls();

    ReflectionProbeBlendData data;
    data.probes[0].boxCenter = Vector3f(1, 2, 3);
    data.probes[0].boxExtent = Vector3f(1, 1, 1);
    data.probes[0].textureID = 77;
    data.probes[0].probePosition = Vector3f(4, 5, 6);
    data.probes[0].boxProjection = 1.0f;
    data.probes[1].boxExtent = Vector3f(2, 2, 2);
    data.probe0Weight = 0.75f;
    cache.SetIfChanged(data);
    batcher.AddSource(a, m_Visible, 0, &m_PassA);
    cache.SetIfChanged(data);
    batcher.AddSource(b, m_Visible, 0, &m_PassA);
    EXPECT_EQ(m_Device.CountCalls("SetPerDrawProperties"), 1);
    EXPECT_EQ(BuiltinVector("orbel_SpecCube0_BoxMin"), Vector4f(0, 1, 2, 0.75f));
    EXPECT_EQ(BuiltinVector("orbel_SpecCube0_BoxMax"), Vector4f(2, 3, 4, 1));
    EXPECT_EQ(BuiltinVector("orbel_SpecCube0_ProbePosition"), Vector4f(4, 5, 6, 1));
    EXPECT_EQ(BuiltinVector("orbel_SpecCube1_BoxMin"), Vector4f(-2, -2, -2, 1));
    int cube = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("orbel_SpecCube0", cube));
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetTextureParam(cube).textureID, 77);

    // One word differs (the weight of probe 0 lives outside both probe records): sent again.
    data.probe0Weight = 0.5f;
    EXPECT_TRUE(ReflectionProbeBlocksDiffer(data, ReflectionProbeBlendData()));
    cache.SetIfChanged(data);
    EXPECT_EQ(a.draws, std::vector<std::string>{"RenderBatch 2 dynamic"});
    EXPECT_EQ(BuiltinVector("orbel_SpecCube0_BoxMin").w, 0.5f);
}
