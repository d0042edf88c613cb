#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Strings/GLSLBuiltinUniforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Interned during static initialisation, before any table exists.
FastPropertyName g_MainTex("_MainTex");
FastPropertyName g_Cutoff("_Cutoff");
FastPropertyName g_MainTexAgain("_MainTex");
FastPropertyName g_Splat0("_Splat0");
// What they held right after: a table built later in the process (an earlier test here, or an earlier run of this
// one) gives them indices.
const bool g_StaticsWaited = !HasPropertyNameTable() && !g_MainTex.IsValid() && !g_Cutoff.IsValid() &&
                             !g_MainTexAgain.IsValid() && !g_Splat0.IsValid();
} // namespace

TEST(FastPropertyName, StaticsWaitForTheTableThenShareOneIndexPerText)
{
    ASSERT_FALSE(HasPropertyNameTable());
    EXPECT_TRUE(g_StaticsWaited);

    InitializeFastPropertyNames();
    EXPECT_TRUE(g_MainTex.IsValid());
    EXPECT_EQ(g_MainTex, g_MainTexAgain);
    EXPECT_NE(g_MainTex.GetIndex(), g_Cutoff.GetIndex());
    EXPECT_NE(g_Cutoff.GetIndex(), g_Splat0.GetIndex());
    EXPECT_NE(g_MainTex.GetIndex(), g_Splat0.GetIndex());
    EXPECT_STREQ(g_Cutoff.GetName(), "_Cutoff");
    EXPECT_STREQ(g_MainTexAgain.GetName(), "_MainTex");

    // Once the table exists names are looked up at once; a new text takes the next index.
    FastPropertyName later;
    later.Init("_Cutoff");
    EXPECT_EQ(later, g_Cutoff);
    FastPropertyName fresh("_BrandNew");
    EXPECT_GT(fresh.GetIndex(), g_MainTex.GetIndex());
    EXPECT_GT(fresh.GetIndex(), g_Cutoff.GetIndex());
    EXPECT_GT(fresh.GetIndex(), g_Splat0.GetIndex());
    FastPropertyName next("_AnotherNew");
    EXPECT_EQ(next.GetIndex(), fresh.GetIndex() + 1);

    CleanupFastPropertyNames();
    EXPECT_STREQ(g_Cutoff.GetName(), "<noninit>");
}

TEST(GLSLBuiltinUniforms, MapTheMatricesThenFourLightsPerLightRowThenTheAmbient)
{
    ASSERT_EQ(kGLSLBuiltinUniformCount, 22);
    EXPECT_STREQ(kGLSLBuiltinUniforms[0].glslName, "gl_ProjectionMatrix");
    EXPECT_STREQ(kGLSLBuiltinUniforms[0].builtinName, "glstate_matrix_projection");
    EXPECT_STREQ(kGLSLBuiltinUniforms[21].glslName, "_glesLightModel.ambient");
    EXPECT_STREQ(kGLSLBuiltinUniforms[21].builtinName, "glstate_lightmodel_ambient");

    struct LightRow
    {
        const char* member;
        const char* parameter;
    };
    const LightRow rows[] = {{"diffuse", "orbel_LightColor"},
                             {"position", "orbel_LightPosition"},
                             {"spotDirection", "orbel_SpotDirection"},
                             {"atten", "orbel_LightAtten"}};
    int index = 5;
    for (const LightRow& row : rows)
        for (int light = 0; light < 4; ++light, ++index) {
            const std::string glsl = "_glesLightSource[" + std::to_string(light) + "]." + row.member;
            EXPECT_EQ(kGLSLBuiltinUniforms[index].glslName, glsl) << index;
            EXPECT_EQ(kGLSLBuiltinUniforms[index].builtinName, row.parameter + std::to_string(light)) << index;
        }
    for (int first = 0; first < kGLSLBuiltinUniformCount; ++first)
        for (int second = first + 1; second < kGLSLBuiltinUniformCount; ++second)
            EXPECT_STRNE(kGLSLBuiltinUniforms[first].glslName, kGLSLBuiltinUniforms[second].glslName);
}
