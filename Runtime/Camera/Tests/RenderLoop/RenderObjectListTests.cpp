#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <cstring>

// The fixture's camera sits at the origin and looks along +z.
class RenderObjectListTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        m_Camera = MakeCamera();
        ASSERT_NE(m_Camera, nullptr);
        m_Loop = std::make_unique<RenderLoop>(*m_Camera);
        m_Geometry = MakeShader({{"Geometry", ""}});
        m_Transparent = MakeShader({{"Transparent", ""}});
    }
    void TearDown() override
    {
        m_Loop.reset();
        RenderLoopTest::TearDown();
    }

    Camera* m_Camera = nullptr;
    std::unique_ptr<RenderLoop> m_Loop;
    int m_Geometry = 0;
    int m_Transparent = 0;
};

TEST_F(RenderObjectListTest, QueuesSplitAt2500AndCustomQueuesWin)
{
    struct Case
    {
        bool transparentShader;
        int customQueue;
        bool expectTransparent;
        int expectQueue;
    };
    const Case cases[] = {
        {false, 2500, false, 2500}, {false, 2501, true, 2501}, {true, 2000, false, 2000},
        {true, -1, true, 3000},     {false, -1, false, 2000},  {false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customQueue);
        Material* material = MakeMaterial(c.transparentShader ? m_Transparent : m_Geometry, c.customQueue);
        TestRenderSource source;
        source.materials = {material->GetInstanceID()};
        CullResults results;
        AddVisible(results, source, Vector3f(0, 0, -5));
        m_Loop->BuildRenderObjectLists(results);
        dynamic_array<RenderObjectData>& expected =
            c.expectTransparent ? m_Loop->GetTransparentObjects() : m_Loop->GetOpaqueObjects();
        dynamic_array<RenderObjectData>& other =
            c.expectTransparent ? m_Loop->GetOpaqueObjects() : m_Loop->GetTransparentObjects();
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(other.size(), 0u);
        EXPECT_EQ(expected[0].queueIndex, c.expectQueue);
        EXPECT_EQ(expected[0].material, material);
    }
}

TEST_F(RenderObjectListTest, EverySlotGivesARecordWithTheObjectsDistances)
{
    Material* a = MakeMaterial(m_Geometry);
    Material* b = MakeMaterial(m_Transparent);
    TestRenderSource source;
    source.materials = {a->GetInstanceID(), 0, b->GetInstanceID()};
    source.batchKeyA = 7;
    source.batchKeyC = 3;
    source.m_LightmapIndex = 2;
    source.m_SortingKey = 0x80018002u;
    CullResults results;
    AddVisible(results, source, Vector3f(1, 2, 4), 4);
    m_Loop->BuildRenderObjectLists(results);

    ASSERT_EQ(m_Loop->GetOpaqueObjects().size(), 2u);
    ASSERT_EQ(m_Loop->GetTransparentObjects().size(), 1u);
    const RenderObjectData records[] = {m_Loop->GetOpaqueObjects()[0], m_Loop->GetOpaqueObjects()[1],
                                        m_Loop->GetTransparentObjects()[0]};
    const int slots[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].sourceMaterialIndex, slots[i]);
        EXPECT_EQ(records[i].subsetIndex, slots[i]);
        EXPECT_FLOAT_EQ(records[i].distance, -21.0f);
        EXPECT_FLOAT_EQ(records[i].distanceAlongView, 4.0f);
        EXPECT_EQ(records[i].subShaderIndex, kSubShaderNotChosen | kSubShaderOddNegativeScale);
        EXPECT_EQ(records[i].lightmapIndex, 0xFFFF0002u);
        EXPECT_EQ(records[i].staticBatchIndex, 7);
        EXPECT_EQ(records[i].batchKeyC, 3);
        EXPECT_EQ(records[i].sortingKey, 0x80018002u);
        EXPECT_EQ(records[i].visibleNode, &results.visibleObjects[0]);
    }
    // An empty slot draws with the built-in default material.
    EXPECT_EQ(records[1].material, Material::GetDefaultMaterial());
}

TEST_F(RenderObjectListTest, SortDistancesFollowTheSortModeAndFudge)
{
    Material* material = MakeMaterial(m_Geometry);
    TestRenderSource source;
    source.materials = {material->GetInstanceID()};
    source.fudge = 5.0f;
    CullResults results;
    AddVisible(results, source, Vector3f(0, 0, 2));
    m_Loop->BuildRenderObjectLists(results);
    ASSERT_EQ(m_Loop->GetOpaqueObjects().size(), 1u);
    EXPECT_FLOAT_EQ(m_Loop->GetOpaqueObjects()[0].distance, -9.0f);
    EXPECT_FALSE(m_Loop->IsOrthographicSort());

    source.fudge = 0.0f;
    m_Camera->SetTransparencySortMode(2);
    results.visibleObjects.clear();
    AddVisible(results, source, Vector3f(0, 0, 3));
    m_Loop->BuildRenderObjectLists(results);
    ASSERT_EQ(m_Loop->GetOpaqueObjects().size(), 1u);
    EXPECT_TRUE(m_Loop->IsOrthographicSort());
    EXPECT_FLOAT_EQ(m_Loop->GetOpaqueObjects()[0].distance, -3.0f);
    EXPECT_FLOAT_EQ(m_Loop->GetOpaqueObjects()[0].distanceAlongView, 3.0f);

    // Sort mode 0 follows the camera's own projection.
    m_Camera->SetTransparencySortMode(0);
    m_Camera->SetOrthographic(true);
    m_Loop->BuildRenderObjectLists(results);
    EXPECT_TRUE(m_Loop->IsOrthographicSort());
}

TEST_F(RenderObjectListTest, ShadowsOnlyRenderersGiveNoRecordAndListsKeepVisibleOrder)
{
    Material* material = MakeMaterial(m_Geometry);
    TestRenderSource shadowsOnly, first, second;
    for (TestRenderSource* source : {&shadowsOnly, &first, &second})
        source->materials = {material->GetInstanceID()};
    shadowsOnly.m_CastShadows = 3;
    CullResults results;
    AddVisible(results, first, Vector3f(0, 0, -9));
    AddVisible(results, shadowsOnly, Vector3f(0, 0, -1));
    AddVisible(results, second, Vector3f(0, 0, -1));
    m_Loop->BuildRenderObjectLists(results);
    ASSERT_EQ(m_Loop->GetOpaqueObjects().size(), 2u);
    EXPECT_EQ(m_Loop->GetOpaqueObjects()[0].visibleNode->source, &first);
    EXPECT_EQ(m_Loop->GetOpaqueObjects()[1].visibleNode->source, &second);

    // The next build starts from empty lists.
    results.visibleObjects.clear();
    m_Loop->BuildRenderObjectLists(results);
    EXPECT_EQ(m_Loop->GetOpaqueObjects().size(), 0u);
}

TEST_F(RenderObjectListTest, BuiltinTextureKindsOutsideTheSlotsAreReportedOnceAndIgnored)
{
    RenderTexture* texture = MakeRenderTexture(8, 8);
    m_Loop->SetBuiltinTexture(kBuiltinTextureGBuffer0, texture);
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer0), texture);

    RunStartupCreateCallbacks();
    ClearReportedMessagesOnce();
    std::vector<std::string> errors;
    for (int kind : {15, -1, 1000000, 15}) {
        testing::internal::CaptureStdout();
        m_Loop->SetBuiltinTexture(kind, texture);
        EXPECT_EQ(m_Loop->GetBuiltinTexture(kind), nullptr);
        errors.push_back(testing::internal::GetCapturedStdout());
    }
    EXPECT_NE(errors[0].find("Invalid built-in render texture kind 15"), std::string::npos);
    EXPECT_NE(errors[1].find("Invalid built-in render texture kind -1"), std::string::npos);
    EXPECT_EQ(errors[3], "");

    // Prepare clears the slots.
    m_Loop->Prepare(false, false);
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer0), nullptr);
}

TEST_F(RenderObjectListTest, ReplacementPicksTheFirstSubShaderWithTheTagValue)
{
    const int tag = ShaderTag::GetOrCreateID("RenderType");
    ParsedShader* replacement = GetShader(MakeShader({{"", "Transparent"}, {"", "Opaque"}, {"", "Opaque"}}));
    ParsedShader* opaqueShader = GetShader(MakeShader({{"", "Opaque"}}));
    ParsedShader* untagged = GetShader(MakeShader({{"", ""}}));
    const int opaque = ShaderTag::GetOrCreateID("Opaque");
    const int cutout = ShaderTag::GetOrCreateID("Cutout");
    EXPECT_EQ(GetReplacementSubShaderIndex(opaqueShader, replacement, tag, -1), 1);
    EXPECT_EQ(GetReplacementSubShaderIndex(untagged, replacement, tag, opaque), 1);
    EXPECT_EQ(GetReplacementSubShaderIndex(untagged, replacement, tag, -1), -1);
    EXPECT_EQ(GetReplacementSubShaderIndex(opaqueShader, replacement, tag, cutout), -1);
    EXPECT_EQ(GetReplacementSubShaderIndex(untagged, replacement, 0, -1), 0);
}

TEST_F(RenderObjectListTest, UnderReplacementSlotsWithoutAMatchingSubShaderGiveNoRecord)
{
    Shader* replacement = Produce<Shader>();
    ASSERT_NE(replacement, nullptr);
    const char* pass =
        R"(Pass { Program "vp" { SubProgram "d3d11" { "v" } } Program "fp" { SubProgram "d3d11" { "f" } } })";
    const std::string shaderText =
        std::string("Shader \"Replace\" {\n") + "SubShader { Tags { \"RenderType\"=\"Transparent\" } " + pass + " }\n" +
        "SubShader { Tags { \"RenderType\"=\"Opaque\" \"Queue\"=\"Geometry+5\" } " + pass + " }\n}\n";
    const char* text = shaderText.c_str();
    replacement->SetScript(text, std::strlen(text));
    ASSERT_NE(replacement->GetParsedShader(), nullptr);
    ASSERT_EQ(replacement->GetParsedShader()->GetSubShaderCount(), 2);

    Material* tagged = MakeMaterial(MakeShader({{"Transparent", "Opaque"}}));
    Material* untagged = MakeMaterial(m_Geometry);
    Material* overridden = MakeMaterial(m_Geometry);
    overridden->SetOverrideTag("RenderType", "Opaque");
    TestRenderSource source;
    source.materials = {tagged->GetInstanceID(), untagged->GetInstanceID(), overridden->GetInstanceID()};
    CullResults results;
    results.replacementShader = replacement;
    results.replacementTagID = ShaderTag::GetOrCreateID("RenderType");
    AddVisible(results, source, Vector3f(0, 0, 2));
    m_Loop->BuildRenderObjectLists(results);

    EXPECT_TRUE(m_Loop->IsReplacing());
    EXPECT_EQ(m_Loop->GetTransparentObjects().size(), 0u);
    ASSERT_EQ(m_Loop->GetOpaqueObjects().size(), 2u);
    for (const RenderObjectData& record : m_Loop->GetOpaqueObjects()) {
        EXPECT_EQ(record.subShaderIndex, 1);
        EXPECT_EQ(record.queueIndex, 2005);
        EXPECT_EQ(record.shader, replacement);
    }
    EXPECT_EQ(m_Loop->GetOpaqueObjects()[0].material, tagged);
    EXPECT_EQ(m_Loop->GetOpaqueObjects()[1].material, overridden);
}
