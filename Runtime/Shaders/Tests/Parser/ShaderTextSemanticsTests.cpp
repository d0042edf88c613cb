#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Parser/ShaderTextTestSupport.h"

#include <string>
#include <vector>

namespace {
using ShaderTextSemantics = ShaderTextTest;

std::string PropertyOf(const StateValue& value)
{
    return value.name.IsValid() ? value.name.GetName() : "";
}

const NormalPassDecl& NormalPass(const ParsedShaderForm& form, size_t subShader, size_t pass)
{
    const PassDecl& decl = *form.subShaders.at(subShader)->passes.at(pass);
    EXPECT_EQ(decl.kind, PassDecl::kNormal);
    return static_cast<const NormalPassDecl&>(decl);
}

TEST_F(ShaderTextSemantics, PassWithoutCommandsHasTheRootDefaults)
{
    auto form = Parse(InPass(""));
    ASSERT_NE(form, nullptr);
    const RenderStateDecl& state = NormalPass(*form, 0, 0).state;
    EXPECT_EQ(state.zTest.val, kFuncLEqual);
    EXPECT_FALSE(state.zTest.name.IsValid());
    EXPECT_EQ(state.zWrite.val, 1);
    EXPECT_EQ(state.culling.val, kCullBack);
    EXPECT_EQ(state.srcBlend.val, kBlendOne);
    EXPECT_EQ(state.destBlend.val, kBlendZero);
    EXPECT_EQ(state.srcBlendAlpha.val, kBlendOne);
    EXPECT_EQ(state.destBlendAlpha.val, kBlendZero);
    EXPECT_EQ(state.colorMask.val, 15);
    EXPECT_EQ(state.alphaTestCompare, kFuncDisabled);
    EXPECT_EQ(state.stencil.compare.val, kFuncAlways);
    EXPECT_EQ(state.stencil.readMask.val, 255);
    EXPECT_STREQ(state.fog.color.name.GetName(), "orbel_FogColor");
    EXPECT_EQ(PropertyOf(state.fog.start), "orbel_FogStart");
    EXPECT_EQ(PropertyOf(state.fog.end), "orbel_FogEnd");
    EXPECT_EQ(PropertyOf(state.fog.density), "orbel_FogDensity");
    EXPECT_EQ(state.fog.mode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
    EXPECT_FLOAT_EQ(state.constantColor.val[3].val, 1.1f);
    EXPECT_EQ(state.channels.targetMask, 0u);
    EXPECT_TRUE(errors.GetErrors().empty());
}

TEST_F(ShaderTextSemantics, CategoryStateReachesOnlyItsOwnPasses)
{
    auto form = Parse("Shader \"S\" { Category { ZWrite Off SubShader { Pass { } } } SubShader { Pass { } } }");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->subShaders.size(), 2u);
    EXPECT_EQ(NormalPass(*form, 0, 0).state.zWrite.val, 0);
    EXPECT_EQ(NormalPass(*form, 1, 0).state.zWrite.val, 1);
}

TEST_F(ShaderTextSemantics, CommandsBetweenPassesChangeOnlyLaterPasses)
{
    auto form = Parse("Shader \"S\" { SubShader { Pass { Cull Front } Cull Off Pass { } Pass { ZTest Greater } "
                      "Pass { } } }");
    ASSERT_NE(form, nullptr);
    const auto& passes = form->subShaders[0]->passes;
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(NormalPass(*form, 0, 0).state.culling.val, kCullFront);
    EXPECT_EQ(NormalPass(*form, 0, 1).state.culling.val, kCullOff);
    EXPECT_EQ(NormalPass(*form, 0, 2).state.zTest.val, kFuncGreater);
    EXPECT_EQ(NormalPass(*form, 0, 3).state.culling.val, kCullOff);
    EXPECT_EQ(NormalPass(*form, 0, 3).state.zTest.val, kFuncLEqual);
}

TEST_F(ShaderTextSemantics, SubShaderTagsReachTheSubShaderAndLaterPasses)
{
    auto form = Parse("Shader \"S\" { SubShader { Tags { \"Queue\" = \"Transparent\" } LOD 200 Pass { } "
                      "Tags { RenderType = Opaque \"queue\" = \"Overlay\" } Pass { } } }");
    ASSERT_NE(form, nullptr);
    const int queue = ShaderTag::GetOrCreateID("QUEUE");
    const int renderType = ShaderTag::GetOrCreateID("RenderType");
    const SubShaderDecl& subShader = *form->subShaders[0];
    EXPECT_EQ(subShader.lod, 200);
    // Later pairs win; names compare without case.
    EXPECT_EQ(subShader.tags.at(queue), ShaderTag::GetOrCreateID("Overlay"));
    EXPECT_EQ(subShader.tags.at(renderType), ShaderTag::GetOrCreateID("Opaque"));
    const auto& first = NormalPass(*form, 0, 0).state.tags;
    EXPECT_EQ(first.at(queue), ShaderTag::GetOrCreateID("transparent"));
    EXPECT_EQ(first.count(renderType), 0u);
    EXPECT_EQ(NormalPass(*form, 0, 1).state.tags, subShader.tags);
}

TEST_F(ShaderTextSemantics, StateCommandsStoreTheirValues)
{
    auto form = Parse(InPass("Name \"base\" Blend SrcAlpha OneMinusSrcAlpha AlphaTest Greater [_Cutoff] "
                             "BlendOp Sub, [_Op] ColorMask Off Offset -1, [_Units] ZTest [_ZTest] "
                             "GpuProgramID 12.9 Color (0.5, 0.25, 1)"));
    ASSERT_NE(form, nullptr);
    const RenderStateDecl& state = NormalPass(*form, 0, 0).state;
    EXPECT_EQ(state.name, "BASE");
    EXPECT_EQ(state.srcBlend.val, kBlendSrcAlpha);
    EXPECT_EQ(state.destBlend.val, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(state.srcBlendAlpha.val, kBlendSrcAlpha);
    EXPECT_EQ(state.destBlendAlpha.val, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(state.alphaTestCompare, kFuncGreater);
    EXPECT_EQ(PropertyOf(state.alphaTestReference), "_Cutoff");
    EXPECT_EQ(state.alphaTestReference.val, 0);
    EXPECT_EQ(state.blendOp.val, 1);
    EXPECT_EQ(PropertyOf(state.blendOpAlpha), "_Op");
    EXPECT_EQ(state.colorMask.val, 0);
    EXPECT_EQ(state.offsetFactor.val, -1);
    EXPECT_EQ(PropertyOf(state.offsetUnits), "_Units");
    EXPECT_EQ(PropertyOf(state.zTest), "_ZTest");
    EXPECT_EQ(state.gpuProgramID, 12);
    EXPECT_FLOAT_EQ(state.constantColor.val[1].val, 0.25f);
    EXPECT_EQ(state.constantColor.val[3].val, 1);

    auto off = Parse(InPass("Blend SrcAlpha One Blend Off ZTest Off Cull Off AlphaTest On 0.5"));
    ASSERT_NE(off, nullptr);
    const RenderStateDecl& reset = NormalPass(*off, 0, 0).state;
    EXPECT_EQ(reset.srcBlend.val, kBlendOne);
    EXPECT_EQ(reset.destBlendAlpha.val, kBlendZero);
    EXPECT_EQ(reset.zTest.val, kFuncDisabled);
    EXPECT_EQ(reset.culling.val, kCullOff);
    EXPECT_EQ(reset.alphaTestCompare, kFuncLEqual);
    EXPECT_FLOAT_EQ(reset.alphaTestReference.val, 0.5f);
}

TEST_F(ShaderTextSemantics, BlocksChangeOnlyTheirOwnFields)
{
    // A material block's other commands (here none exist) cannot leak; a stencil block keeps the depth state.
    auto form = Parse(InPass("ZWrite Off Material { Diffuse (1, 0, 0, 1) Shininess [_Shine] } "
                             "Fog { Mode Exp Range 1, 5 Color [_FogC] } Stencil { Ref 3 Comp Equal PassBack Invert } "
                             "Fog { Mode Global }"));
    ASSERT_NE(form, nullptr);
    const RenderStateDecl& state = NormalPass(*form, 0, 0).state;
    EXPECT_EQ(state.zWrite.val, 0);
    EXPECT_EQ(state.material.diffuse.val[0].val, 1);
    EXPECT_EQ(PropertyOf(state.material.shininess), "_Shine");
    EXPECT_EQ(state.fog.mode, -1);
    EXPECT_EQ(state.fog.start.val, 1);
    EXPECT_FALSE(state.fog.start.name.IsValid());
    EXPECT_STREQ(state.fog.color.name.GetName(), "_FogC");
    EXPECT_EQ(state.stencil.ref.val, 3);
    EXPECT_EQ(state.stencil.compare.val, kFuncEqual);
    EXPECT_EQ(state.stencil.passBack.val, 5);
    EXPECT_EQ(state.stencil.passFront.val, kStencilOpKeep);
}

TEST_F(ShaderTextSemantics, ChannelBindingsAreValidated)
{
    auto form = Parse(InPass("BindChannels { Bind \"normal\", color Bind \"Normal\", normal "
                             "Bind \"texcoord1\", texcoord7 Bind \"vertex\", texcoord Bind \"any\", attr3 }"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E 0: Invalid channel binding (0 to 3)",
                                                    "E 0: Invalid channel binding (1 to 1)"}));
    const ShaderChannelBindings& channels = NormalPass(*form, 0, 0).state.channels;
    EXPECT_EQ(channels.sources[kVertexCompNormal], kShaderChannelNormal);
    EXPECT_EQ(channels.sources[kVertexCompTexCoord7], 4);
    EXPECT_EQ(channels.sources[kVertexCompColor], kShaderChannelNone);
    // An unknown source may feed an attribute; it has no source bit.
    EXPECT_EQ(channels.sources[15], kShaderChannelNone);
    EXPECT_EQ(channels.targetMask, (1u << kVertexCompNormal) | (1u << kVertexCompTexCoord7) | (1u << 15));
    EXPECT_EQ(channels.sourceMask, (1u << kShaderChannelNormal) | (1u << 4));
}

TEST_F(ShaderTextSemantics, PropertiesStoreTypeDefaultsAndAttributes)
{
    auto form = Parse("Shader \"S\" { Properties { _I (\"i\", Int) = 3 _F (\"f\", Float) = (1,2,3,4) "
                      "[HDR] [sRGB] [Header (Main)] [hideininspector] _C (\"Tint\", Color) = (1, 0.5, 0.25) "
                      "_R (\"r\", Range(-1, 2.5)) = 0.5 [NoScaleOffset] _T (\"t\", Cube) = \"grey\" { 2D } } }");
    ASSERT_NE(form, nullptr);
    const auto& properties = form->properties;
    ASSERT_EQ(properties.size(), 5u);
    EXPECT_EQ(properties[0].type, ShaderPropertyDecl::kFloat);
    EXPECT_EQ(properties[0].defaultValue[0], 3);
    EXPECT_EQ(properties[1].type, ShaderPropertyDecl::kVector);
    EXPECT_EQ(properties[1].defaultValue[3], 4);
    EXPECT_EQ(properties[2].name, "_C");
    EXPECT_EQ(properties[2].description, "Tint");
    EXPECT_EQ(properties[2].type, ShaderPropertyDecl::kColor);
    EXPECT_EQ(properties[2].flags,
              ShaderPropertyDecl::kHDR | ShaderPropertyDecl::kGamma | ShaderPropertyDecl::kHideInInspector);
    EXPECT_EQ(properties[2].attributes, std::vector<std::string>{"Header (Main)"});
    EXPECT_EQ(properties[2].defaultValue[3], 1);
    EXPECT_EQ(properties[3].type, ShaderPropertyDecl::kRange);
    EXPECT_EQ(properties[3].defaultValue[0], 0.5f);
    EXPECT_EQ(properties[3].defaultValue[1], -1);
    EXPECT_EQ(properties[3].defaultValue[2], 2.5f);
    EXPECT_EQ(properties[3].attributes, std::vector<std::string>{});
    EXPECT_EQ(properties[4].type, ShaderPropertyDecl::kTexture);
    EXPECT_EQ(properties[4].textureDimension, 4);
    EXPECT_EQ(properties[4].defaultTextureName, "grey");
    EXPECT_EQ(properties[4].flags, ShaderPropertyDecl::kNoScaleOffset);
}

TEST_F(ShaderTextSemantics, ProgramBlocksFillTheirSlots)
{
    auto form = Parse(InPass("Program \"vp\" { SubProgram \"opengl\" { \"first\" } } "
                             "Program \"vp\" { SubProgram \"gles\" { \"second\" } SubProgram { \"third\" } } "
                             "Program \"fp\" { } Program \"xp\" { SubProgram { \"lost\" } }"),
                      kGfxRendererNull);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E 1: Shader program had errors",
                                                    "E 1: Shader program of type 'vp' already exists"}));
    const NormalPassDecl& pass = NormalPass(*form, 0, 0);
    EXPECT_EQ(pass.programs[0], nullptr);
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 2u);
    EXPECT_EQ(pass.programs[1]->subPrograms[0]->code, "second");
    EXPECT_EQ(pass.programs[1]->subPrograms[1]->code, "third");
    ASSERT_NE(pass.programs[2], nullptr);
    EXPECT_TRUE(pass.programs[2]->subPrograms.empty());
    for (int stage = 3; stage < kShaderStageCount; ++stage)
        EXPECT_EQ(pass.programs[stage], nullptr);
}

TEST_F(ShaderTextSemantics, SubProgramStatementsBuildTheLayout)
{
    auto form = Parse(InPass("Program \"fp\" { SubProgram \"d3d11\" { Keywords { \"FOG_ON\" \"SHADOWS\" } "
                             "Bind \"vertex\" vertex Bind \"TANGENT\" attr2 Vector 0 [_Color] Float 4 [_A] "
                             "ConstBuffer \"$Globals\" 96 Matrix 16 [_M] 3 VectorHalf 80 [_H] 2 "
                             "BindCB \"$Globals\" 1 SetBuffer 2 [_Buf] GpuProgramIndex 7 "
                             "SetTexture [_First] 2D SetTexture 3 [_Second] 3D 5 SetTexture [_Third] CUBE "
                             "Keywords { \"SHADOWS\" } } }"),
                      kGfxRendererNull);
    ASSERT_NE(form, nullptr) << testing::PrintToString(Messages());
    const ShaderSubProgram& sub = *NormalPass(*form, 0, 0).programs[2]->subPrograms.at(0);
    EXPECT_EQ(sub.compiledProgramIndex, 7);
    EXPECT_EQ(sub.keywords.count(), 1u);
    EXPECT_TRUE(sub.keywords.test(static_cast<size_t>(ShaderKeywordMap::GetOrCreate("SHADOWS"))));
    EXPECT_EQ(sub.bindings.sources[kVertexCompVertex], kShaderChannelVertex);
    EXPECT_EQ(sub.bindings.sources[14], kShaderChannelTangent);
    ASSERT_EQ(sub.values.size(), 2u);
    EXPECT_EQ(sub.values[0].name, "_Color");
    EXPECT_EQ(sub.values[0].columns, 4);
    EXPECT_EQ(sub.values[1].index, 4);
    EXPECT_EQ(sub.values[1].columns, 1);
    ASSERT_EQ(sub.constantBuffers.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].size, 96);
    ASSERT_EQ(sub.constantBuffers[0].matrices.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].matrices[0].rows, 3);
    ASSERT_EQ(sub.constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].values[0].baseType, ShaderSubProgram::kHalf);
    EXPECT_EQ(sub.constantBuffers[0].values[0].columns, 2);
    EXPECT_TRUE(sub.matrices.empty());
    ASSERT_EQ(sub.constantBufferBindings.size(), 1u);
    EXPECT_EQ(sub.constantBufferBindings[0].index, 1);
    ASSERT_EQ(sub.buffers.size(), 1u);
    EXPECT_EQ(sub.buffers[0].name, "_Buf");
    ASSERT_EQ(sub.textures.size(), 3u);
    // Without a unit the texture takes the count so far for both units.
    EXPECT_EQ(sub.textures[0].textureUnit, 0);
    EXPECT_EQ(sub.textures[0].dimension, 2);
    EXPECT_EQ(sub.textures[1].textureUnit, 3);
    EXPECT_EQ(sub.textures[1].samplerUnit, 5);
    EXPECT_EQ(sub.textures[2].textureUnit, 2);
    EXPECT_EQ(sub.textures[2].samplerUnit, 2);
    EXPECT_EQ(sub.textures[2].dimension, 4);
}

TEST_F(ShaderTextSemantics, TextureStagesEncodeTheirCombiners)
{
    struct Case
    {
        const char* combine;
        unsigned int color;
        unsigned int alpha;
        const char* warning;
    } cases[] = {
        {"", 0x01010000u, 0x01050104u, nullptr},
        {"combine texture", 0x01010000u, 0x01010000u, nullptr},
        {"combine texture * primary double", 0x02010103u, 0x02010103u, nullptr},
        {"combine previous + constant quad", 0x04000202u, 0x04000202u, nullptr},
        {"combine one - texture - previous", 0x01090400u, 0x01090400u, nullptr},
        {"combine texture lerp(constant alpha) previous", 0x01018600u, 0x01018600u, nullptr},
        {"combine texture * previous + constant", 0x0101A002u, 0x0101A002u, nullptr},
        {"combine texture, texture * previous", 0x01010000u, 0x01050104u, nullptr},
        {"combine texture * previous - constant", 0x0101A002u, 0x0101A002u,
         "Support for SetTexture combiner *- has been removed"},
        {"combine texture * previous + - constant", 0x0101A002u, 0x0101A002u,
         "Support for SetTexture combiner *+- has been removed"},
        {"combine texture +- previous", 0x01010200u, 0x01010200u,
         "Support for SetTexture combiner +- has been removed"},
        {"combine texture dot3 previous", 0x01010200u, 0x01010200u,
         "Support for SetTexture combiner dot3 has been removed"},
        {"combine texture dot3rgba previous", 0x01010200u, 0x01010200u,
         "Support for SetTexture combiner dot3rgba has been removed"},
    };
    for (const Case& c : cases) {
        errors.Clear();
        auto form = Parse(InPass(std::string("SetTexture [_MainTex] { ") + c.combine + " }"));
        ASSERT_NE(form, nullptr) << c.combine;
        const TextureStageDecl& stage = NormalPass(*form, 0, 0).stages.at(0);
        EXPECT_STREQ(stage.texture.GetName(), "_MainTex");
        EXPECT_EQ(stage.colorCombiner, c.color) << c.combine;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << c.combine;
        std::vector<std::string> expected;
        if (c.warning)
            expected.push_back(std::string("W 1: ") + c.warning);
        EXPECT_EQ(Messages(), expected) << c.combine;
    }
}

TEST_F(ShaderTextSemantics, FixedFunctionLeftoversWarnAndStillParse)
{
    auto form =
        Parse("Shader \"S\" { Properties { _T (\"t\", 2D) = \"white\" {\n TexGen CubeNormal Matrix [_TexM] } }\n"
              "SubShader { Pass { SetTexture [_T] { Matrix [orbel_LightmapMatrix] constantColor [_K] }\n"
              "SetTexture [_U] { Matrix [_Other] } } } }");
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(errors.HasErrors());
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "W 2: Fixed function TexGen used; it doesn't do anything now",
                              "W 2: Fixed function texture matrix '_TexM' used; they don't do anything now",
                              "W 4: Fixed function texture matrix '_Other' used; they don't do anything now"}));
    const auto& stages = NormalPass(*form, 0, 0).stages;
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_TRUE(stages[0].usesLightmapMatrix);
    EXPECT_TRUE(stages[0].hasConstantColor);
    EXPECT_STREQ(stages[0].constantColor.name.GetName(), "_K");
    EXPECT_FALSE(stages[1].usesLightmapMatrix);
}

TEST_F(ShaderTextSemantics, ShaderLevelCommandsAndSpecialPasses)
{
    auto form = Parse("Shader \"Custom/Glass\" { SubShader { GrabPass { Name \"grab\" Tags { A = B } \"_Grab\" } "
                      "UsePass \"Other/SHADOW\" } Fallback \"Diffuse\", 1 Dependency \"Base\" = \"Custom/Base\" "
                      "CustomEditor \"GlassEditor\" }");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->shaderName, "Custom/Glass");
    EXPECT_EQ(form->fallbackName, "Diffuse");
    EXPECT_FALSE(form->fallbackOff);
    ASSERT_EQ(form->dependencies.size(), 1u);
    EXPECT_EQ(form->dependencies[0].second, "Custom/Base");
    EXPECT_EQ(form->customEditorName, "GlassEditor");
    const auto& passes = form->subShaders.at(0)->passes;
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(passes[0]->kind, PassDecl::kGrabPass);
    const auto& grab = static_cast<const GrabPassDecl&>(*passes[0]);
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grab");
    EXPECT_EQ(grab.tags.at(ShaderTag::GetOrCreateID("a")), ShaderTag::GetOrCreateID("B"));
    ASSERT_EQ(passes[1]->kind, PassDecl::kUsePass);
    EXPECT_EQ(static_cast<const UsePassDecl&>(*passes[1]).passName, "Other/SHADOW");
}

TEST_F(ShaderTextSemantics, OutOfRangeNumbersKeepTheNearestInteger)
{
    auto form = Parse(InPass("LOD 99999999999999999999 GpuProgramID -99999999999999999999"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(NormalPass(*form, 0, 0).state.lod, 2147483647);
    EXPECT_EQ(NormalPass(*form, 0, 0).state.gpuProgramID, -2147483647 - 1);
}
} // namespace

TEST_F(ShaderTextSemantics, SubProgramsAreChosenByTheTargetsPlatformNames)
{
    SetDevicePlatformNames({"glcore"});
    const std::string text = InPass("Program \"vp\" { SubProgram \"opengl\" { \"gl\" } SubProgram \"glcore\" { "
                                    "\"core\" } SubProgram \"d3d11\" { \"dx\" } SubProgram { \"any\" } }");
    for (const int renderer : {kGfxRendererOpenGLCore, kGfxRendererOpenGL}) {
        auto form = Parse(text, renderer);
        ASSERT_NE(form, nullptr);
        std::vector<std::string> codes;
        for (const auto& sub : NormalPass(*form, 0, 0).programs[1]->subPrograms)
            codes.push_back(sub->code);
        const std::vector<std::string> expected = renderer == kGfxRendererOpenGL
                                                      ? std::vector<std::string>{"gl", "any"}
                                                      : std::vector<std::string>{"core", "any"};
        EXPECT_EQ(codes, expected);
    }
    SetDevicePlatformNames({});
}
