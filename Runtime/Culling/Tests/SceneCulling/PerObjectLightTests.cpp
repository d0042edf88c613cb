#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {
VisibleObject ObjectAt(TestRenderNodeSource& source, const Vector3f& centre)
{
    VisibleObject object;
    object.worldMatrix.SetTranslate(centre);
    object.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    object.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
    object.source = &source;
    return object;
}

ActiveLight PointLight(const Vector3f& position, float range, float importance, int renderMode = 0)
{
    ActiveLight light;
    light.type = 2;
    light.worldPosition = position;
    light.range = range;
    light.importance = importance;
    light.renderMode = renderMode;
    light.worldBounds = AABB(position, Vector3f(range, range, range));
    return light;
}

ActiveLight DirectionalLight(float importance, bool shadows)
{
    ActiveLight light;
    light.type = 1;
    light.importance = importance;
    light.castsShadows = shadows;
    return light;
}

// A spot light at the origin looking down +z.
ActiveLight SpotLight(float range, float angle, float importance)
{
    ActiveLight light = PointLight(Vector3f(0, 0, 0), range, importance);
    light.type = 0;
    light.spotAngle = angle;
    light.worldToLight.SetIdentity();
    return light;
}

std::vector<LightImportancePair> Cull(VisibleObject& object, const ActiveLights& lights, bool skipMixed = false)
{
    std::vector<LightImportancePair> pairs;
    CullLightsForObject(object, lights, 1u, skipMixed, pairs);
    return pairs;
}
} // namespace

TEST(PerObjectLights, PointLightAtAFifthOfItsRangeHasHalfItsImportance)
{
    TestRenderNodeSource source;
    VisibleObject object = ObjectAt(source, Vector3f(2.0f, 0.0f, 0.0f));
    ActiveLights lights;
    lights.lights = {PointLight(Vector3f(0, 0, 0), 10.0f, 3.0f)};
    lights.onScreenPointCount = 1;
    const std::vector<LightImportancePair> pairs = Cull(object, lights);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_FLOAT_EQ(pairs[0].importance, 1.5f);
    EXPECT_EQ(object.hasAdditionalLights, 0);
    EXPECT_FLOAT_EQ(LightAttenuation(4.0f, 0.0f), 0.0f);
}

TEST(PerObjectLights, ImportantLightComesBeforeEveryAutomaticLight)
{
    TestRenderNodeSource source;
    VisibleObject object = ObjectAt(source, Vector3f(2.0f, 0.0f, 0.0f));
    ActiveLights lights;
    lights.lights = {DirectionalLight(5.0f, true), DirectionalLight(0.5f, false),
                     PointLight(Vector3f(0, 0, 0), 10.0f, 0.01f, kLightRenderModeImportant),
                     PointLight(Vector3f(1, 0, 0), 10.0f, 50.0f, kLightRenderModeNotImportant)};
    lights.directionalCount = 2;
    lights.onScreenPointCount = 2;
    const std::vector<LightImportancePair> pairs = Cull(object, lights);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].lightIndex, 2);
    EXPECT_EQ(pairs[1].lightIndex, 0);
    EXPECT_FLOAT_EQ(pairs[1].importance, 80.0f) << "a shadow-casting directional light counts 16 times";
    EXPECT_EQ(pairs[2].lightIndex, 1);
    EXPECT_EQ(pairs[3].lightIndex, 3);
}

TEST(PerObjectLights, LightsThatDoNotReachTheObjectAreLeftOut)
{
    TestRenderNodeSource source;
    VisibleObject object = ObjectAt(source, Vector3f(0.0f, 0.0f, 5.0f));
    VisibleObject behind = ObjectAt(source, Vector3f(0.0f, 0.0f, -5.0f));
    ActiveLights lights;
    ActiveLight masked = DirectionalLight(1.0f, false);
    masked.cullingMask = ~1u;
    ActiveLight mixed = DirectionalLight(1.0f, false);
    mixed.bakeKind = kLightBakeMixed;
    lights.lights = {masked,
                     mixed,
                     SpotLight(10.0f, 30.0f, 1.0f),
                     PointLight(Vector3f(0, 0, 20), 3.0f, 1.0f),
                     SpotLight(10.0f, 30.0f, 1.0f),
                     PointLight(Vector3f(0, 0, 4), 3.0f, 1.0f)};
    lights.directionalCount = 2;
    lights.onScreenSpotCount = 1;
    lights.onScreenPointCount = 1;
    lights.offScreenSpotCount = 1;
    lights.offScreenPointCount = 1;

    std::vector<int32_t> indices;
    for (const LightImportancePair& pair : Cull(object, lights, true))
        indices.push_back(pair.lightIndex);
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<int32_t>{2, 4, 5}));
    EXPECT_EQ(object.hasAdditionalLights, 1);

    EXPECT_EQ(Cull(behind, lights, false).size(), 1u) << "only the mixed directional light reaches behind the spot";
    EXPECT_EQ(behind.hasAdditionalLights, 0);
}

TEST(PerObjectLights, SpotFrustumTestsTheObjectInItsOwnSpace)
{
    const ActiveLight spot = SpotLight(10.0f, 30.0f, 1.0f);
    const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        Vector3f position;
        bool outside;
    };
    const Case cases[] = {{Vector3f(0, 0, 5), false},
                          {Vector3f(0, 0, -5), true},
                          {Vector3f(0, 0, 11), true},
                          {Vector3f(5, 0, 5), true},
                          {Vector3f(0, 0, 9.8f), false}};
    for (const Case& c : cases) {
        Matrix4x4f localToWorld;
        localToWorld.SetTranslate(c.position);
        EXPECT_EQ(IsNodeOutsideSpotLight(spot, unit, localToWorld), c.outside) << c.position.x << " " << c.position.z;
    }
}

TEST(PerObjectLights, ProbeLitNeedsUnlightmappedIndicesAndProbeData)
{
    TestRenderNodeSource source;
    source.m_UseLightProbes = 1;
    EXPECT_TRUE(IsProbeLitNotLightmapped(source, true, false));
    EXPECT_FALSE(IsProbeLitNotLightmapped(source, false, true));
    source.m_UseLightProbes = 2;
    EXPECT_TRUE(IsProbeLitNotLightmapped(source, false, true));
    source.m_LightmapIndexDynamic = 3;
    EXPECT_FALSE(IsProbeLitNotLightmapped(source, true, true));

    LightProbeSample defaultSample{}, out{};
    defaultSample.values[4] = 2.0f;
    SampleLightProbesForNode(source, Vector3f(0, 0, 0), defaultSample, true, out);
    EXPECT_EQ(out.values[4], 2.0f) << "no probe data: the default";
}

namespace {
std::map<int, ParsedShader*> g_LightTestShaders;

bool ResolveLightTestShader(int instanceID, ResolvedMaterialShader& out)
{
    auto found = g_LightTestShaders.find(instanceID);
    if (found == g_LightTestShaders.end())
        return false;
    out.parsed = found->second;
    out.instanceID = instanceID;
    return true;
}

// Materials with a shader whose only sub-shader has a forward base pass and a light pre-pass base pass.
class PerObjectLightJobs : public PassFixture
{
protected:
    void SetUp() override
    {
        PassFixture::SetUp();
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterMaterialClassCallbacks();
        RegisterAllClasses();
        Material::InitializeClass();
        SetMaterialShaderResolver(&ResolveLightTestShader);
        m_Shader.AddSubShader(MakeSubShader(0, {MakePass("ForwardBase"), MakePass("PrePassBase")}));
        m_Shader.UpdateActiveSubShader();
        g_LightTestShaders[kShaderID] = &m_Shader;
    }

    void TearDown() override
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObjectKeepFileRecord(object);
        CleanupAllClasses();
        CleanupObjectRegistry();
        g_LightTestShaders.clear();
        SetMaterialShaderResolver(nullptr);
        PassFixture::TearDown();
    }

    static constexpr int kShaderID = 1000;
    ParsedShader m_Shader;
};
} // namespace

TEST_F(PerObjectLightJobs, DeferredPathListsOnlyObjectsItCannotLight)
{
    Material* opaque = Material::CreateMaterial(kShaderID, 0);
    Material* transparent = Material::CreateMaterial(kShaderID, 0);
    transparent->SetCustomRenderQueue(2501);

    TestRenderNodeSource opaqueSource, transparentSource, missingSource;
    opaqueSource.materials = {opaque->GetInstanceID()};
    transparentSource.materials = {opaque->GetInstanceID(), transparent->GetInstanceID()};
    missingSource.materials = {0};
    VisibleObject objects[3] = {ObjectAt(opaqueSource, Vector3f(0, 0, 0)),
                                ObjectAt(transparentSource, Vector3f(1, 0, 0)),
                                ObjectAt(missingSource, Vector3f(2, 0, 0))};
    ActiveLights lights;
    lights.lights = {DirectionalLight(1.0f, false)};
    lights.directionalCount = 1;

    struct Case
    {
        int path;
        std::vector<int32_t> offsets;
    };
    // Path 3 needs deferred-shading passes, which the shader lacks; a missing material is the default one,
    // whose shader has no deferred pass either.
    const Case cases[] = {{2, {0, 0, 1, 2}}, {3, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        PerObjectLightLists lists;
        JobTicket ticket;
        ASSERT_TRUE(SchedulePerObjectLightCulling(ticket, c.path, objects, 3, lights, lists));
        WaitForJobTicket(ticket);
        EXPECT_EQ(lists.offsets, c.offsets) << "path " << c.path;
        EXPECT_EQ(lists.pairs.size(), static_cast<size_t>(c.offsets.back()));
    }
}

TEST_F(PerObjectLightJobs, ListsMergeInObjectOrderOnJobs)
{
    std::vector<TestRenderNodeSource> sources(300);
    std::vector<VisibleObject> objects;
    for (int i = 0; i < 300; ++i)
        objects.push_back(ObjectAt(sources[static_cast<size_t>(i)], Vector3f(static_cast<float>(i % 30), 0, 0)));
    ActiveLights lights;
    lights.lights = {DirectionalLight(1.0f, false)};
    for (int i = 0; i < 10; ++i)
        lights.lights.push_back(PointLight(Vector3f(static_cast<float>(i * 3), 0, 0), 4.0f, 1.0f));
    lights.directionalCount = 1;
    lights.onScreenPointCount = 10;

    // The same lists built object by object.
    std::vector<int32_t> expectedOffsets;
    std::vector<LightImportancePair> expectedPairs;
    for (VisibleObject& object : objects) {
        expectedOffsets.push_back(static_cast<int32_t>(expectedPairs.size()));
        CullLightsForObject(object, lights, 1u, false, expectedPairs);
    }
    expectedOffsets.push_back(static_cast<int32_t>(expectedPairs.size()));

    CreateJobSystem(4);
    PerObjectLightLists lists;
    JobTicket ticket;
    ASSERT_TRUE(SchedulePerObjectLightCulling(ticket, 0, objects.data(), 300, lights, lists));
    WaitForJobTicket(ticket);
    DestroyJobSystem();
    EXPECT_EQ(lists.offsets, expectedOffsets);
    ASSERT_EQ(lists.pairs.size(), expectedPairs.size());
    for (size_t i = 0; i < expectedPairs.size(); ++i)
        EXPECT_EQ(lists.pairs[i].lightIndex, expectedPairs[i].lightIndex) << i;

    JobTicket none;
    EXPECT_FALSE(SchedulePerObjectLightCulling(none, 0, objects.data(), 300, ActiveLights(), lists));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(lists.offsets.size(), 301u);
    EXPECT_TRUE(lists.pairs.empty());
}
