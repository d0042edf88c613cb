#include "Runtime/Shaders/Tests/Parser/ShaderTextTestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using ShaderTextGrammar = ShaderTextTest;

const char* const kSyntaxError = "Parse error: syntax error";

TEST_F(ShaderTextGrammar, EmptyTextIsASyntaxErrorAtLineOne)
{
    EXPECT_EQ(Parse(""), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E 1: Parse error: syntax error"});
}

TEST_F(ShaderTextGrammar, ByteOrderMarkIsSkippedOnlyWhenWhole)
{
    auto marked = Parse("\xEF\xBB\xBFShader \"S\" { }");
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->shaderName, "S");

    EXPECT_EQ(Parse("\xEF\xBB\xBF"), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E 1: Parse error: syntax error"});

    // Exactly two bytes: the check must not look at a third.
    auto twoBytes = std::make_unique<char[]>(2);
    std::memcpy(twoBytes.get(), "\xEF\xBB", 2);
    errors.Clear();
    EXPECT_EQ(ParseShaderText(twoBytes.get(), 2, kGfxRendererOpenGLCore, &errors), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E 1: Parse error: syntax error"});
}

TEST_F(ShaderTextGrammar, SyntaxErrorIsReportedOnceAtItsLine)
{
    struct Case
    {
        const char* text;
        int line;
    } cases[] = {
        {"Shader \"S\" {\n SubShader {\n Pass {\n ZWrite Off\n . Cull Off } } }", 5},
        {"Shader \"S\" {\n SubShader {\n Pass { ZWrite Off ; } } }", 3},
        // A sub-shader must end with a pass.
        {"Shader \"S\" { SubShader {\n ZWrite Off\n } }", 3},
        {"Shader \"S\" { SubShader { Pass { } ZWrite Off } }", 1},
        {"Shader \"S\" { } Shader \"T\" { }", 1},
        {"Shader \"S\" {", 1},
    };
    for (const Case& c : cases) {
        errors.Clear();
        EXPECT_EQ(Parse(c.text), nullptr) << c.text;
        EXPECT_EQ(Messages(), std::vector<std::string>{"E " + std::to_string(c.line) + ": " + kSyntaxError}) << c.text;
    }
}

// Texts the language accepts or refuses, one construct each.
struct GrammarCase
{
    std::string text;
    bool parses;
};

void PrintTo(const GrammarCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.text);
}

class ShaderTextGrammarCases : public ShaderTextTest, public testing::WithParamInterface<GrammarCase>
{
};

TEST_P(ShaderTextGrammarCases, AcceptsExactlyTheLanguage)
{
    auto form = Parse(GetParam().text);
    EXPECT_EQ(form != nullptr, GetParam().parses) << GetParam().text;
    for (const ShaderError& error : errors.GetErrors())
        EXPECT_NE(error.message, "Parse error: memory exhausted");
}

const GrammarCase kGrammarCases[] = {
    {"Shader \"S\" { }", true},
    {"Shader \"S\" { SubShader { Pass { } } Fallback Off }", true},
    {"Shader \"S\" { Fallback \"Diffuse\", 2 Dependency \"A\" = \"B\" CustomEditor \"E\" Fallback \"X\" }", true},
    {"Shader \"S\" { Properties { } SubShader { UsePass \"A/B\" GrabPass { } } }", true},
    {"Shader \"S\" { SubShader { Pass { } } Properties { } }", false},
    {"Shader \"S\" { Category { ZWrite Off Category { SubShader { Pass { } } } } }", true},
    {"Shader \"S\" { Category { SubShader { Pass { } } ZWrite Off } }", false},
    // The seven property forms; attributes come before the name.
    {"Shader \"S\" { Properties { [HDR] [Gamma] _C (\"c\", Color) = (1,1,1,1) _V (\"v\", Vector) = (1,2,3) "
     "_F (\"f\", Float) = 0.5 _W (\"w\", Float) = (1,2,3,4) _R (\"r\", Range(0, 1)) = 0.5 "
     "_T (\"t\", 2D) = \"white\" { TexGen SphereMap LightmapMode } _U (\"u\", Cube) = \"\" { } } }",
     true},
    {"Shader \"S\" { Properties { _R (\"r\", Range(0, 1)) = (1,2,3,4) } }", false},
    // A texture property without braces leaves the texture words in force, so "Color" is a name there.
    {"Shader \"S\" { Properties { _T (\"t\", 2D) = \"white\" _C (\"c\", Color) = (1,1,1,1) } }", false},
    {"Shader \"S\" { Properties { _T (\"t\", 2D) = \"white\" { } _C (\"c\", Color) = (1,1,1,1) } }", true},
    {"Shader \"S\" { Properties { _T (\"t\", 2D) = \"white\" _F (\"f\", Float) = 1 } }", true},
    // State commands.
    {InPass("Lod 100 Name \"n\" Tags { \"Queue\" = \"Geometry\" LightMode = Always } Color (1,1,1) "
            "Lighting On SeparateSpecular Off AlphaToMask [_A] ZTest Off ZWrite On ColorMaterial Emission "
            "ColorMask RGB AlphaTest Greater 0.5 AlphaTest On [_Cut] AlphaTest Off Cull Off Cull [_Cull] "
            "Blend One Zero, SrcAlpha OneMinusSrcAlpha BlendOp Add, Max Offset -1, [_Units] GpuProgramID 7"),
     true},
    {InPass("Material { Diffuse (1,1,1,1) Ambient [_Amb] Specular (0,0,0) Emission [_E] Shininess 0.7 } "
            "Fog { Mode Linear Color (1,0,0,1) Density 0.1 Range 0, [_End] } "
            "Stencil { Ref 1 ReadMask [_R] WriteMask 3 Comp Always Pass Replace Fail Keep ZFail Zero "
            "CompFront Less PassFront Invert FailFront IncrSat ZFailFront DecrSat CompBack [_C] PassBack Keep "
            "FailBack IncrWrap ZFailBack DecrWrap }"),
     true},
    {InPass("BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord0 }"), true},
    {InPass("BindChannels { }"), false},
    {InPass("Lighting [_L]"), false},
    {InPass("ZWrite"), false},
    // Texture stages come after every state command of the pass.
    {InPass("SetTexture [_A] SetTexture [_B] { constantColor (1,1,1,1) combine texture * primary double, "
            "one - texture + previous quad Matrix [_M] }"),
     true},
    {InPass("SetTexture [_A] ZWrite Off"), false},
    {InPass("SetTexture [_A] { combine texture lerp(previous) constant, texture dot3 primary }"), true},
    {InPass("SetTexture [_A] { combine texture * previous + constant, texture * previous - constant }"), true},
    {InPass("SetTexture [_A] { combine texture * previous + - constant }"), true},
    {InPass("SetTexture [_A] { combine texture +- previous, texture - previous }"), true},
    {InPass("SetTexture [_A] { combine }"), false},
    // Program blocks.
    {InPass("Program \"vp\" { SubProgram \"opengl\" { Keywords { \"A\" \"B\" } Bind \"vertex\" vertex "
            "Float 0 [_F] Vector 1 [_V] Vector 2 [_W] 3 ScalarInt 3 [_I] VectorInt 4 [_J] 2 ScalarBool 5 [_B] "
            "VectorBool 6 [_C] 2 ScalarHalf 7 [_H] VectorHalf 8 [_K] 3 ScalarShort 9 [_S] VectorShort 10 [_T] 4 "
            "ConstBuffer \"cb\" 64 Matrix 0 [_M] Matrix 1 [_N] 3 MatrixHalf 2 [_O] MatrixHalf 3 [_P] 2 "
            "BindCB \"cb\" 0 SetBuffer 1 [_Buf] GpuProgramIndex 4 \"code\" SetTexture 0 [_T0] 2D 1 "
            "SetTexture 1 [_T1] 3D SetTexture [_T2] CUBE } SubProgram { } }"),
     true},
    {InPass("Program \"vp\" { SubProgram { SetTexture [_T] 2D Bind \"vertex\" vertex } }"), false},
    {InPass("Program \"vp\" { \"code\" }"), false},
    // Characters the grammar does not know.
    {InPass("ZWrite Off < "), false},
    {InPass("ZWrite Off \"open"), false},
};

INSTANTIATE_TEST_SUITE_P(Tables, ShaderTextGrammarCases, testing::ValuesIn(kGrammarCases));

TEST_F(ShaderTextGrammar, DeepNestingStopsAtTheStackLimit)
{
    std::string text = "Shader \"S\" {";
    for (int i = 0; i < 5000; ++i)
        text += " Category {";
    EXPECT_EQ(Parse(text), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E 1: Parse error: memory exhausted"});
}

TEST_F(ShaderTextGrammar, NestingBelowTheLimitGrowsTheStacks)
{
    std::string text = "Shader \"S\" {";
    for (int i = 0; i < 1000; ++i)
        text += " Category { ZWrite Off";
    text += " SubShader { Pass { } }";
    for (int i = 0; i < 1000; ++i)
        text += " }";
    text += " }";
    auto form = Parse(text);
    ASSERT_NE(form, nullptr) << testing::PrintToString(Messages());
    ASSERT_EQ(form->subShaders.size(), 1u);
}

TEST_F(ShaderTextGrammar, ShaderNameIsHandedBackAfterAFailedParse)
{
    std::string name;
    const std::string text = "Shader \"Broken/One\" { SubShader { } }";
    EXPECT_EQ(ParseShaderText(text.data(), text.size(), kGfxRendererOpenGLCore, &errors, &name), nullptr);
    EXPECT_EQ(name, "Broken/One");
}
} // namespace
