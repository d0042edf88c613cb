#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"

#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <gtest/gtest.h>

namespace {
// A forward test source in the process scene, extent 0.5 around its centre, so the camera's culling finds it.
class SceneForwardSource : public ForwardTestSource
{
public:
    SceneForwardSource(RecordingGfxDevice& device, const std::map<const GpuProgram*, std::string>& passNames,
                       std::string name, const Vector3f& centre)
        : ForwardTestSource(device, passNames, std::move(name))
    {
        m_WorldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        m_WorldMatrix.SetTranslate(centre);
        m_TransformDirty = m_BoundsDirty = 0;
        handle = GetRendererNodeScene()->AddRenderer(this);
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }

    SceneHandle handle = kInvalidSceneHandle;
};

// Keeps the sun's shadow values its shadowed base pass drew with.
class ReceiverProbe : public SceneForwardSource
{
public:
    using SceneForwardSource::SceneForwardSource;
    void Render(int subset, const ShaderChannelMap* channels, ShaderPassContext& context) override
    {
        SceneForwardSource::Render(subset, channels, context);
        if (PassName() != "FORWARDBASE shadowed")
            return;
        const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        const char* const matrices[4] = {"_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3"};
        for (int i = 0; i < 4; ++i) {
            int index = -1;
            FindBuiltinMatrixParam(matrices[i], index);
            worldToShadow[i] = values.GetMatrixParam(index);
        }
        int index = -1;
        FindBuiltinVectorParam("orbel_ShadowSplitSqRadii", index);
        squaredRadii = values.GetVectorParam(index);
        drawn = true;
    }

    bool drawn = false;
    Matrix4x4f worldToShadow[4];
    Vector4f squaredRadii;
};

// The forward scene fixture with hard shadows up to 50 units.
class ForwardGoldenFrameTest : public ForwardSceneTest
{
protected:
    void SetUp() override
    {
        ForwardSceneTest::SetUp();
        Level().shadows = 1;
        Level().shadowDistance = 50.0f;
        Level().shadowCascades = 1;
        Level().shadowResolution = 0;
    }
    void TearDown() override
    {
        SetUseScreenSpaceShadows(false);
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, nullptr);
        m_SceneSources.clear();
        ForwardSceneTest::TearDown();
    }

    SceneForwardSource& AddSceneObject(const std::string& name, Material* material, const Vector3f& centre)
    {
        m_SceneSources.push_back(std::make_unique<SceneForwardSource>(m_Device, m_PassNames, name, centre));
        m_SceneSources.back()->materials.push_back(material->GetInstanceID());
        return *m_SceneSources.back();
    }

    // The noted draws and hooks, and the target changes and clears among them.
    std::vector<std::string> FrameLog() const
    {
        std::vector<std::string> log;
        for (const std::string& call : m_Device.GetCalls())
            for (const char* prefix : {"Draw ", "Batch ", "Hook ", "SetRenderTargets", "Clear"})
                if (call.rfind(prefix, 0) == 0)
                    log.push_back(call);
        return log;
    }

    std::vector<std::unique_ptr<SceneForwardSource>> m_SceneSources;
};
} // namespace

TEST_F(ForwardGoldenFrameTest, ShadowedSunPointLightTwoOpaqueOneTransparentAndAHook)
{
    Material* lit = MakeMaterial(MakeLitShader({{"FORWARDBASE", "FORWARDADD", "SHADOWCASTER"}}));
    Material* glass = MakeMaterial(MakeLitShader({{"FORWARDBASE"}}, "Transparent"));
    AddSceneObject("crate", lit, Vector3f(0.0f, 0.0f, 5.0f));
    AddSceneObject("floor", lit, Vector3f(0.0f, 0.0f, 10.0f));
    AddSceneObject("glass", glass, Vector3f(0.0f, 0.0f, 7.0f));
    AddSceneLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsHard);
    AddSceneLight(kLightPoint, Vector3f(0.0f, 1.0f, 7.0f), kShadowsNone);
    NotingHook hook(m_Device, "2450");
    GetCameraRenderList().AddRenderQueueHook(hook, 2450);

    m_Camera->Cull(*m_Results);
    RenderBothLists();
    // The sun's map first (into the pool's "Shadowmap", then back to the camera's target); the opaque objects
    // receive it: their base passes bind the screen-space receiver variant; the hook runs once, after the opaque
    // run.
    const std::vector<std::string> expected = {
        "SetRenderTargets 1,0,-1,0",       "Clear 2,0",
        "Draw crate SHADOWCASTER",         "Draw floor SHADOWCASTER",
        "SetRenderTargets 1,0,-1,0",       "Draw crate FORWARDBASE shadowed",
        "Draw floor FORWARDBASE shadowed", "Draw crate FORWARDADD light=1",
        "Draw floor FORWARDADD light=1",   "Hook 2450",
        "Draw glass FORWARDBASE",
    };
    EXPECT_EQ(FrameLog(), expected);
    EXPECT_EQ(RenderTexture::GetActive(), m_Target);

    // Another opaque run of the same rendering takes the sun's map from the camera's cache: no caster is drawn,
    // only the camera's target is made current again.
    m_Device.ClearCalls();
    m_Loop->m_QueueRangeStart = 0;
    m_Loop->m_QueueRangeEnd = kLastOpaqueRenderQueue + 1;
    RenderForwardList(*m_Loop, m_Loop->GetOpaqueObjects(), true, false, m_Results->activeLights, false, 0);
    EXPECT_EQ(FrameLog(), (std::vector<std::string>{"SetRenderTargets 1,0,-1,0", "Draw crate FORWARDBASE shadowed",
                                                    "Draw floor FORWARDBASE shadowed", "Draw crate FORWARDADD light=1",
                                                    "Draw floor FORWARDADD light=1", "Hook 2450"}));
    m_Camera->EndRendering();
}

TEST_F(ForwardGoldenFrameTest, CollectedDepthMapGoesBackToThePool)
{
    // The collecting shader, found by name as the player finds it.
    Shader* collector = MakeNamedShader("Hidden/ScreenSpaceShadows");
    ASSERT_EQ(FindShaderByName("Hidden/ScreenSpaceShadows"), collector);
    SetUseScreenSpaceShadows(true);

    Material* lit = MakeMaterial(MakeLitShader({{"FORWARDBASE", "SHADOWCASTER"}}));
    AddSceneObject("crate", lit, Vector3f(0.0f, 0.0f, 5.0f));
    AddSceneObject("floor", lit, Vector3f(0.0f, 0.0f, 10.0f));
    AddSceneLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsHard);
    m_Camera->Cull(*m_Results);
    RenderBothLists();
    const std::vector<std::string> casters = {"Draw crate SHADOWCASTER", "Draw floor SHADOWCASTER"};
    const std::vector<std::string> log = DrawNotes();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), casters);

    // The rendering ends: the cache gives back the screen-space texture; the depth map it was collected from must
    // not stay lent, so nothing is left once unused textures are dropped.
    m_Camera->EndRendering();
    GetTemporaryRenderTexturePool()->ReleaseUnused(0);
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 0);
}

TEST_F(ForwardGoldenFrameTest, ShadowedBasePassesGetEveryCascadeOfTheSunsMap)
{
    Level().shadowCascades = 4;
    Material* lit = MakeMaterial(MakeLitShader({{"FORWARDBASE", "SHADOWCASTER"}}));
    AddSceneObject("crate", lit, Vector3f(0.0f, 0.0f, 5.0f));
    m_SceneSources.push_back(std::make_unique<ReceiverProbe>(m_Device, m_PassNames, "floor", Vector3f(0, 0, 10)));
    auto& floor = static_cast<ReceiverProbe&>(*m_SceneSources.back());
    floor.materials.push_back(lit->GetInstanceID());
    Light* sun = AddSceneLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsHard);

    m_Camera->Cull(*m_Results);
    RenderBothLists();
    const ShadowMapCacheEntry* map = ShadowMapCache::Find(m_Camera->GetShadowMapCache(), sun->GetInstanceID());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->cascadeCount, 4);
    ASSERT_TRUE(floor.drawn);
    for (int cascade = 0; cascade < 4; ++cascade) {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(floor.worldToShadow[cascade].m_Data[i], map->worldToShadow[cascade].m_Data[i])
                << "cascade " << cascade;
        EXPECT_EQ(floor.squaredRadii[cascade], map->cascadeSplitSpheres[cascade].w) << "cascade " << cascade;
    }
    // The cascades are distinct quarters of the map.
    EXPECT_NE(map->worldToShadow[1].m_Data[12], map->worldToShadow[0].m_Data[12]);
    m_Camera->EndRendering();
}
