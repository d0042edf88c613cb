#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"

#include "Runtime/Lights/ForwardLightAssignment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using Notes = std::vector<std::string>;

namespace {
std::string LightNote(const char* object, float red)
{
    char text[64];
    std::snprintf(text, sizeof text, "Draw %s FORWARDADD light=%.3g", object, red);
    return text;
}
} // namespace

TEST_F(ForwardLoopTest, AddPassDrawsOncePerAdditionalLightTheLastWithTheBlocksFade)
{
    const int shader = MakeLitShader({{"FORWARDBASE", "FORWARDADD"}});
    Material* material = MakeMaterial(shader);
    MakeObject("a", material, Vector3f(0.0f, 0.0f, -3.0f));
    AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 0.5f);
    // Two automatic lights fill the quota of two; the third, close behind, makes the second fade.
    AddLight(kLightPoint, Vector3f(0.0f, 1.0f, -3.0f), 0.9f);
    AddLight(kLightPoint, Vector3f(1.0f, 0.0f, -3.0f), 0.8f);
    AddLight(kLightPoint, Vector3f(0.0f, -1.0f, -3.0f), 0.7f);
    LightEveryObject({0, 1, 2, 3});

    // The fade the block gets, worked out the way the loop's block is built.
    ForwardLightsBuffer buffer(kMemTempAlloc);
    ForwardLightsSettings settings;
    settings.pixelLightLimit = 2;
    const size_t offset = BuildForwardLightsBlock(buffer, m_Results->perObjectLights.pairs.data(), 4,
                                                  m_Results->activeLights, m_Results->visibleObjects[0], settings);
    const float fade = GetForwardLightsBlock(buffer, offset).lastPixelLightFade;
    ASSERT_LT(fade, 0.99f);

    EXPECT_EQ(RenderBothLists(), (Notes{"Draw a FORWARDBASE", LightNote("a", 0.9f), LightNote("a", 0.8f * fade)}));
}

TEST_F(ForwardLoopTest, WithoutAdditionalLightsOnlyTheBasePassDraws)
{
    const int shader = MakeLitShader({{"FORWARDBASE", "FORWARDADD"}});
    MakeObject("a", MakeMaterial(shader), Vector3f(0.0f, 0.0f, -3.0f));
    AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    LightEveryObject({0});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw a FORWARDBASE"}));
}

TEST_F(ForwardLoopTest, OpaqueFirstPassesOfAQueueComeBeforeAnyAddPass)
{
    const int shader = MakeLitShader({{"FORWARDBASE", "FORWARDADD"}});
    Material* material = MakeMaterial(shader);
    MakeObject("far", material, Vector3f(0.0f, 0.0f, -6.0f));
    MakeObject("near", material, Vector3f(0.0f, 0.0f, -2.0f));
    AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    AddLight(kLightPoint, Vector3f(0.0f, 1.0f, -4.0f), 0.9f);
    LightEveryObject({0, 1});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw near FORWARDBASE", "Draw far FORWARDBASE", LightNote("near", 0.9f),
                                        LightNote("far", 0.9f)}));
}

TEST_F(ForwardLoopTest, AddPassesOfOneLightDrawInsideItsScissorAndOtherPassesOutsideIt)
{
    const int shader = MakeLitShader({{"FORWARDBASE", "FORWARDADD"}});
    Material* material = MakeMaterial(shader);
    for (const char* name : {"a", "b", "c"})
        MakeObject(name, material, Vector3f(0.0f, 0.0f, -3.0f));
    MakeObject("glass", MakeMaterial(shader, 3000), Vector3f(0.0f, 0.0f, -2.0f));
    AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    AddLight(kLightPoint, Vector3f(0.0f, 1.0f, -3.0f), 0.9f).screenRect = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    LightEveryObject({0, 1});
    RenderBothLists();

    // Every draw with the scissor state it was made under; the camera's target is 200 x 100.
    std::vector<std::string> draws;
    int scissorCalls = 0;
    std::string scissor = "off";
    for (const std::string& call : m_Device.GetCalls()) {
        if (call.rfind("SetScissorRect", 0) == 0) {
            scissor = call.substr(std::strlen("SetScissorRect "));
            ++scissorCalls;
        } else if (call == "DisableScissor") {
            scissor = "off";
            ++scissorCalls;
        } else if (call.rfind("Draw ", 0) == 0) {
            draws.push_back(call.substr(0, call.find(" light=")) + " scissor " + scissor);
        }
    }
    EXPECT_EQ(draws, (Notes{"Draw a FORWARDBASE scissor off", "Draw b FORWARDBASE scissor off",
                            "Draw c FORWARDBASE scissor off", "Draw a FORWARDADD scissor 50,50,100,25",
                            "Draw b FORWARDADD scissor 50,50,100,25", "Draw c FORWARDADD scissor 50,50,100,25",
                            "Draw glass FORWARDBASE scissor off", "Draw glass FORWARDADD scissor 50,50,100,25"}));
    // The light's scissor is set once per run of its draws, not around each one.
    EXPECT_LE(scissorCalls, 6);
}

TEST_F(ForwardLoopTest, TransparentObjectsDrawFarthestFirst)
{
    Material* glass = MakeMaterial(MakeLitShader({{"FORWARDBASE"}}, "Transparent"));
    MakeObject("two", glass, Vector3f(0.0f, 0.0f, -2.0f));
    MakeObject("five", glass, Vector3f(0.0f, 0.0f, -5.0f));
    LightEveryObject({});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw five FORWARDBASE", "Draw two FORWARDBASE"}));
}

TEST_F(ForwardLoopTest, HookRunsOnceBetweenItsQueueAndTheNextHigherOne)
{
    const int shader = MakeLitShader({{"FORWARDBASE"}});
    MakeObject("q2000", MakeMaterial(shader, 2000), Vector3f(0.0f, 0.0f, -2.0f));
    MakeObject("q2451", MakeMaterial(shader, 2451), Vector3f(0.0f, 0.0f, -2.0f));
    MakeObject("q3000", MakeMaterial(shader, 3000), Vector3f(0.0f, 0.0f, -2.0f));
    LightEveryObject({});
    NotingHook hook(m_Device, "2450");
    GetCameraRenderList().AddRenderQueueHook(hook, 2450);
    EXPECT_EQ(RenderBothLists(),
              (Notes{"Draw q2000 FORWARDBASE", "Hook 2450", "Draw q2451 FORWARDBASE", "Draw q3000 FORWARDBASE"}));

    // With nothing above its queue the hook still runs once, after the opaque objects.
    m_Sources.clear();
    m_Results = std::make_unique<CullResults>();
    MakeObject("q2000", MakeMaterial(shader, 2000), Vector3f(0.0f, 0.0f, -2.0f));
    MakeObject("q3000", MakeMaterial(shader, 3000), Vector3f(0.0f, 0.0f, -2.0f));
    LightEveryObject({});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw q2000 FORWARDBASE", "Hook 2450", "Draw q3000 FORWARDBASE"}));
}

TEST_F(ForwardLoopTest, VertexLitPathDrawsOnlyWhatAVertexLitSubShaderServes)
{
    m_Results->renderingPath = 0;
    // No sub-shader for lightmapped objects: the lightmapped object is not drawn.
    ForwardTestSource& baked = MakeObject("baked", MakeMaterial(MakeLitShader({{"VERTEX"}})), Vector3f(0, 0, -2));
    baked.m_LightmapIndex = 3;
    MakeObject("unlit", MakeMaterial(MakeLitShader({{"ALWAYS"}})), Vector3f(0.0f, 0.0f, -3.0f));
    AddLight(kLightPoint, Vector3f(0.0f, 1.0f, -3.0f), 0.9f);
    LightEveryObject({0});
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orbel_VertexLightParams", index));
    m_Device.GetBuiltinParamValues().SetVectorParam(index, Vector4f(5.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw unlit ALWAYS vertexLights=0"}));
}

TEST_F(ForwardLoopTest, LightmapScaleOffsetIsSentAfterThePendingBatchIsDrawn)
{
    Material* material = MakeMaterial(MakeLitShader({{"FORWARDBASE"}}));
    ForwardTestSource& first = MakeObject("first", material, Vector3f(0.0f, 0.0f, -2.0f));
    ForwardTestSource& second = MakeObject("second", material, Vector3f(0.0f, 0.0f, -3.0f));
    for (ForwardTestSource* source : {&first, &second}) {
        source->batchable = true;
        source->m_LightmapIndex = 3;
        source->m_LightmapIndexDynamic = kLightmapIndexNone;
    }
    first.m_LightmapST[0] = Vector4f(2.0f, 2.0f, 0.0f, 0.0f);
    second.m_LightmapST[0] = Vector4f(3.0f, 3.0f, 0.0f, 0.0f);
    LightEveryObject({});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw first FORWARDBASE st=2", "Draw second FORWARDBASE st=3"}));
}

TEST_F(ForwardLoopTest, EntriesOfMultiPassRecordsNeverBatchTogether)
{
    struct Case
    {
        std::vector<std::string> passes;
        Notes expected;
    };
    const Case cases[] = {
        {{"FORWARDBASE"}, {"Batch a b FORWARDBASE"}},
        {{"ALWAYS", "FORWARDBASE"},
         {"Draw a ALWAYS vertexLights=0", "Draw b ALWAYS vertexLights=0", "Draw a FORWARDBASE", "Draw b FORWARDBASE"}},
    };
    for (const Case& test : cases) {
        m_Sources.clear();
        m_Results = std::make_unique<CullResults>();
        Material* material = MakeMaterial(MakeLitShader({test.passes}));
        MakeObject("a", material, Vector3f(0.0f, 0.0f, -2.0f)).batchable = true;
        MakeObject("b", material, Vector3f(0.0f, 0.0f, -3.0f)).batchable = true;
        LightEveryObject({});
        EXPECT_EQ(RenderBothLists(), test.expected) << test.passes.size() << " passes";
    }
}

TEST_F(ForwardLoopTest, SubShaderChoiceIsWrittenBackAndReused)
{
    // No forward sub-shader: the vertex-lit one draws in the forward path too.
    Material* material = MakeMaterial(MakeLitShader({{"VERTEX"}}));
    MakeObject("a", material, Vector3f(0.0f, 0.0f, -2.0f));
    LightEveryObject({});
    EXPECT_EQ(RenderBothLists(), (Notes{"Draw a VERTEX"}));
    EXPECT_EQ(m_Loop->GetOpaqueObjects()[0].subShaderIndex & kSubShaderIndexMask, 0);
    // A second run over the same list keeps the choice, and with it the vertex-lit passes.
    m_Device.ClearCalls();
    RenderForwardList(*m_Loop, m_Loop->GetOpaqueObjects(), true, false, m_Results->activeLights, false, 0);
    EXPECT_EQ(DrawNotes(), (Notes{"Draw a VERTEX"}));
}

TEST(ForwardEntryOrder, LODFadesCompareBySignClassAndStep)
{
    EXPECT_TRUE(LODFadesEqual(0.0f, 0.0f));
    EXPECT_TRUE(LODFadesEqual(0.51f, 0.55f));
    EXPECT_FALSE(LODFadesEqual(0.49f, 0.51f));
    EXPECT_FALSE(LODFadesEqual(0.0f, 0.01f));
    EXPECT_FALSE(LODFadesEqual(-0.5f, 0.5f));
    EXPECT_TRUE(LODFadesEqual(-0.5f, -0.5000001f));
    EXPECT_FALSE(LODFadesEqual(-0.51f, -0.55f));
}

TEST(ForwardEntryOrder, ShadowReceiversGrowOneRecordPerLightAndSkipFarLocalLights)
{
    ActiveLight sun;
    sun.type = kLightDirectional;
    ActiveLight farPoint;
    farPoint.type = kLightPoint;
    farPoint.worldPosition = Vector3f(0.0f, 0.0f, -40.0f);
    farPoint.range = 5.0f;
    Matrix4x4f view;
    view.SetIdentity();
    std::vector<ShadowedLightRecord> records;
    AddShadowReceiver(records, sun, AABB(Vector3f(0.0f, 0.0f, -2.0f), Vector3f(1.0f, 1.0f, 1.0f)), view, 20.0f);
    AddShadowReceiver(records, sun, AABB(Vector3f(4.0f, 0.0f, -2.0f), Vector3f(1.0f, 1.0f, 1.0f)), view, 20.0f);
    // 40 in front of the camera, range 5: its sphere starts beyond the shadow distance of 20.
    AddShadowReceiver(records, farPoint, AABB(Vector3f(0.0f, 0.0f, -2.0f), Vector3f(1.0f, 1.0f, 1.0f)), view, 20.0f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].light, &sun);
    EXPECT_EQ(records[0].receiverBounds.m_Min, Vector3f(-1.0f, -1.0f, -3.0f));
    EXPECT_EQ(records[0].receiverBounds.m_Max, Vector3f(5.0f, 1.0f, -1.0f));
    farPoint.worldPosition = Vector3f(0.0f, 0.0f, -24.0f);
    AddShadowReceiver(records, farPoint, AABB(Vector3f(0.0f, 0.0f, -2.0f), Vector3f(1.0f, 1.0f, 1.0f)), view, 20.0f);
    EXPECT_EQ(records.size(), 2u);
}
