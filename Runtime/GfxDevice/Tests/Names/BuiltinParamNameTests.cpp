#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using FindFunction = bool (*)(const char*, int&);

struct NameCase
{
    FindFunction find;
    const char* name;
    bool found;
    int index;
};

class BuiltinParamNames : public testing::Test
{
protected:
    void TearDown() override { CleanupBuiltinParamNames(); }
};
} // namespace

TEST_F(BuiltinParamNames, FindNamesAndAliasesByExactText)
{
    const NameCase cases[] = {
        {&FindBuiltinVectorParam, "glstate_light2_position", true, 10},
        {&FindBuiltinVectorParam, "orbel_LightPosition2", true, 10},
        {&FindBuiltinVectorParam, "glstate_light3_spotDirection", true, 19},
        {&FindBuiltinVectorParam, "orbel_LODFade", true, 60},
        {&FindBuiltinVectorParam, "orbel_BillboardCameraParams", true, 117},
        {&FindBuiltinVectorParam, "orbel_LightColor0", true, 0},
        {&FindBuiltinVectorParam, "glstate_light4_position", false, 0},
        {&FindBuiltinMatrixParam, "orbel_World2Shadow", true, 5},
        {&FindBuiltinMatrixParam, "orbel_World2Shadow0", true, 5},
        {&FindBuiltinMatrixParam, "orbel_World2Shadow3", true, 8},
        {&FindBuiltinMatrixParam, "orbel_CameraInvProjection", true, 16},
        {&FindBuiltinMatrixParam, "glstate_matrix_mvp", false, 0}, // a per-draw matrix, not a block matrix
        {&FindPerDrawMatrixParam, "glstate_matrix_mvp", true, 0},
        {&FindPerDrawMatrixParam, "glstate_matrix_invtrans_modelview0", true, 5},
        {&FindBuiltinTextureParam, "white", true, 0},
        {&FindBuiltinTextureParam, "White", false, 0},
        {&FindBuiltinTextureParam, "_PlanarReflectionTex2", true, 23},
        {&FindBuiltinTextureParam, "", false, 0},
        {&FindBuiltinTextureParam, "whit", false, 0},
        {&FindBuiltinTextureParam, "whitee", false, 0},
    };
    for (const NameCase& c : cases) {
        int index = -7;
        EXPECT_EQ(c.find(c.name, index), c.found) << c.name;
        EXPECT_EQ(index, c.found ? c.index : -7) << c.name << ": a miss leaves the index alone";
    }
}

TEST_F(BuiltinParamNames, EveryTableNameFindsItsOwnIndex)
{
    struct Table
    {
        const char* (*name)(int);
        FindFunction find;
        int count;
    };
    const Table tables[] = {
        {&GetPerDrawMatrixParamName, &FindPerDrawMatrixParam, kShaderInstanceMatCount},
        {&GetBuiltinVectorParamName, &FindBuiltinVectorParam, kShaderVecCount},
        {&GetBuiltinMatrixParamName, &FindBuiltinMatrixParam, kShaderMatCount},
        {&GetBuiltinTextureParamName, &FindBuiltinTextureParam, kShaderTexCount},
    };
    for (const Table& table : tables) {
        for (int index = 0; index < table.count; ++index) {
            const char* name = table.name(index);
            ASSERT_NE(name, nullptr);
            int found = -1;
            EXPECT_TRUE(table.find(name, found)) << name;
            EXPECT_EQ(found, index) << name << " is listed once";
        }
        EXPECT_EQ(table.name(table.count), nullptr);
        EXPECT_EQ(table.name(-1), nullptr);
    }
    EXPECT_STREQ(GetBuiltinVectorParamName(kShaderVecProjectionParams), "_ProjectionParams");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kShaderMatProj), "glstate_matrix_projection");
}

TEST_F(BuiltinParamNames, LookupsWorkAgainAfterCleanup)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinTextureParam("bump", index));
    CleanupBuiltinParamNames();
    CleanupBuiltinParamNames();
    EXPECT_TRUE(FindBuiltinTextureParam("bump", index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(FindBuiltinTextureParam(nullptr, index));
}

TEST(ShaderChannelNames, MatchSemanticNamesExactly)
{
    struct Case
    {
        const char* text;
        int length;
        int channel;
    };
    const Case cases[] = {
        {"VERTEX", 6, kShaderChannelVertex},
        {"TEXCOORD", 8, kShaderChannelTexCoord0},
        {"TEXCOORD0", 9, -1},
        {"TEXCOORD3", 9, kShaderChannelTexCoord3},
        {"TANGENT", 7, kShaderChannelTangent},
        {"normal", 6, -1},
        {"COLORS", 6, -1},
        {"COLORS", 5, kShaderChannelColor}, // the length bounds the text
        {"", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.text, c.length), c.channel) << c.text << "/" << c.length;
}

TEST(ShaderChannelMap, BindsChannelsToInputs)
{
    ShaderChannelMap map;
    EXPECT_EQ(map.targetMap, 0u);
    EXPECT_EQ(map.sourceMap, 0u);
    for (int8_t entry : map.channels)
        EXPECT_EQ(entry, -1);

    map.Bind(kShaderChannelColor, 1);
    EXPECT_EQ(map.targetMap, 0x2u);
    EXPECT_EQ(map.sourceMap, 0x4u);
    EXPECT_EQ(map.channels[1], kShaderChannelColor);

    map.Bind(kShaderChannelTexCoord0, -1);
    EXPECT_EQ(map.targetMap, 0x2u) << "no input: only the source bit";
    EXPECT_EQ(map.sourceMap, 0xCu);

    ShaderChannelMap before = map;
    map.Bind(kShaderChannelNormal, kVertexInputCount); // input out of range
    map.Bind(kShaderChannelCount, 0);                  // channel out of range
    map.Bind(-1, 0);
    EXPECT_EQ(std::memcmp(&map, &before, sizeof(map)), 0) << "out-of-range binds change nothing";
}
