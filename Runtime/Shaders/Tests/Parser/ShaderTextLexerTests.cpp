#include "Runtime/Shaders/Parser/ShaderTextGrammar.h"
#include "Runtime/Shaders/Parser/ShaderTextLexer.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A token with the value it carries: code for keywords, number, or text.
struct Token
{
    int token;
    std::string value;
    bool operator==(const Token& other) const { return token == other.token && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Token& token)
{
    return out << "{" << token.token << ", \"" << token.value << "\"}";
}

std::string ValueText(int token, const ShaderTextValue& value)
{
    switch (token) {
    case TOK_NUMBER: {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value.number);
        return text;
    }
    case TOK_IDENTIFIER:
    case TOK_STRING:
    case TOK_BRACKETNAME:
        return value.text;
    case TOK_CULLMODE:
    case TOK_BLENDFACTOR:
    case TOK_BLENDOPVALUE:
    case TOK_TEXDIM:
    case TOK_COMBINERSOURCE:
    case TOK_TEXGENMODE:
    case TOK_FOGMODE:
    case TOK_COLORMATERIALMODE:
    case TOK_COMPAREFUNC:
    case TOK_STENCILOP:
    case TOK_CHANNEL:
    case TOK_COLORMASKVALUE:
        return std::to_string(value.code);
    default:
        return "";
    }
}

struct Scan
{
    std::vector<Token> tokens;
    ShaderTextLexer::Condition condition;
    int line;
};

Scan ScanAll(const std::string& text, ShaderErrors* errors = nullptr)
{
    ShaderTextLexer lexer(errors);
    lexer.SetInput(text.data(), text.size());
    Scan scan;
    ShaderTextValue value{};
    for (int token; (token = lexer.NextToken(value)) != 0;)
        scan.tokens.push_back({token, ValueText(token, value)});
    scan.condition = lexer.GetCondition();
    scan.line = lexer.GetLine();
    lexer.Destroy();
    return scan;
}

Token T(int token, std::string value = "")
{
    return {token, std::move(value)};
}

struct TokenCase
{
    std::string text;
    std::vector<Token> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* out)
{
    *out << testing::PrintToString(c.text);
}

class ShaderTextLexerTokens : public testing::TestWithParam<TokenCase>
{
};

TEST_P(ShaderTextLexerTokens, ScansToTheExpectedTokens)
{
    EXPECT_EQ(ScanAll(GetParam().text).tokens, GetParam().tokens) << GetParam().text;
}

const TokenCase kTokenCases[] = {
    // Keywords ignore case; a longer identifier wins over a keyword prefix.
    {"SubShader SUBSHADER subshader", {T(TOK_SUBSHADER), T(TOK_SUBSHADER), T(TOK_SUBSHADER)}},
    {"SubShader2", {T(TOK_IDENTIFIER, "SubShader2")}},
    {"BindChannels", {T(TOK_BINDCHANNELS)}},
    {"ZTest LEqual", {T(TOK_ZTEST), T(TOK_COMPAREFUNC, "4")}},
    {"ColorMask RGB", {T(TOK_COLORMASK), T(TOK_COLORMASKVALUE, "14")}},
    {"ColorMask 0", {T(TOK_COLORMASK), T(TOK_COLORMASKVALUE, "0")}},
    {"ColorMask a", {T(TOK_COLORMASK), T(TOK_COLORMASKVALUE, "1")}},
    {"ColorMask RGBA0", {T(TOK_COLORMASK), T(TOK_COLORMASKVALUE, "15")}},
    {"Blend SrcAlpha OneMinusSrcAlpha", {T(TOK_BLEND), T(TOK_BLENDFACTOR, "5"), T(TOK_BLENDFACTOR, "10")}},
    {"Blend One OneMinusConstantAlpha", {T(TOK_BLEND), T(TOK_BLENDFACTOR, "1"), T(TOK_BLENDFACTOR, "0")}},
    {"BlendOp RevSub, HSLLuminosity", {T(TOK_BLENDOP), T(TOK_BLENDOPVALUE, "2"), T(','), T(TOK_BLENDOPVALUE, "35")}},
    {"Cull Front", {T(TOK_CULL), T(TOK_CULLMODE, "1")}},
    {"on true off false", {T(TOK_ON), T(TOK_ON), T(TOK_OFF), T(TOK_OFF)}},
    // Numbers: signs, fractions and leading dots; no exponent and no plus sign.
    {"1.5e3", {T(TOK_NUMBER, "1.5"), T(TOK_IDENTIFIER, "e3")}},
    {"-.5", {T(TOK_NUMBER, "-0.5")}},
    {"- 5", {T('-'), T(TOK_NUMBER, "5")}},
    {"+2", {T('+'), T(TOK_NUMBER, "2")}},
    {"1. 0.25", {T(TOK_NUMBER, "1"), T('.'), T(TOK_NUMBER, "0.25")}},
    // Bracket names.
    {"[_MainTex]", {T(TOK_BRACKETNAME, "_MainTex")}},
    {"[Header (Main)]", {T(TOK_BRACKETNAME, "Header (Main)")}},
    {"[ x]", {T('['), T(TOK_IDENTIFIER, "x"), T(']')}},
    {"[1]", {T('['), T(TOK_NUMBER, "1"), T(']')}},
    // Strings run to the next quote; a backslash is an ordinary byte.
    {"\"a\\\" b\"", {T(TOK_STRING, "a\\"), T(TOK_IDENTIFIER, "b"), T('"')}},
    // Comments.
    {"/* a /* b */ c */ Pass", {T(TOK_PASS)}},
    {"Pass // Tags\nLOD", {T(TOK_PASS), T(TOK_LOD)}},
    // Identifiers may start with "#"; only the exact directive words are directives.
    {"#pragma #linex", {T(TOK_IDENTIFIER, "#pragma"), T(TOK_IDENTIFIER, "#linex")}},
    // A zero byte ends the input.
    {std::string("Pass\0LOD", 8), {T(TOK_PASS)}},
    // Texture conditions: "2D" enters it; "}" leaves it.
    {"SetTexture [_T] { combine previous alpha * texture }",
     {T(TOK_SETTEXTURE), T(TOK_BRACKETNAME, "_T"), T('{'), T(TOK_COMBINE), T(TOK_COMBINERSOURCE, "4"), T('*'),
      T(TOK_COMBINERSOURCE, "1"), T('}')}},
    {"2D previous  alpha", {T(TOK_TEXDIM, "2"), T(TOK_COMBINERSOURCE, "0"), T(TOK_IDENTIFIER, "alpha")}},
    {"2D Color } Color", {T(TOK_TEXDIM, "2"), T(TOK_IDENTIFIER, "Color"), T('}'), T(TOK_COLOR)}},
    {"2D TexGen CubeReflect one", {T(TOK_TEXDIM, "2"), T(TOK_TEXGEN), T(TOK_TEXGENMODE, "0"), T(TOK_ONE)}},
    // Channel names after "bind"; "color" is a channel there.
    {"Bind \"normal\", color color", {T(TOK_BIND), T(TOK_STRING, "normal"), T(','), T(TOK_CHANNEL, "1"), T(TOK_COLOR)}},
    {"Bind \"x\", attr15", {T(TOK_BIND), T(TOK_STRING, "x"), T(','), T(TOK_CHANNEL, "27")}},
    // Fog and stencil words; their "}" returns to the general words.
    {"Fog { Mode Exp2 Color off } off",
     {T(TOK_FOG), T('{'), T(TOK_MODE), T(TOK_FOGMODE, "3"), T(TOK_COLOR), T(TOK_FOGMODE, "0"), T('}'), T(TOK_OFF)}},
    {"Stencil { Comp Greater Pass IncrWrap } Pass",
     {T(TOK_STENCIL), T('{'), T(TOK_COMP), T(TOK_COMPAREFUNC, "5"), T(TOK_STENCILPASS), T(TOK_STENCILOP, "6"), T('}'),
      T(TOK_PASS)}},
    // Colour material takes only its two words and passes over everything else.
    {"ColorMaterial ( x ) AmbientAndDiffuse Pass", {T(TOK_COLORMATERIAL), T(TOK_COLORMATERIALMODE, "2"), T(TOK_PASS)}},
};

INSTANTIATE_TEST_SUITE_P(Tables, ShaderTextLexerTokens, testing::ValuesIn(kTokenCases));

TEST(ShaderTextLexer, CompareWordReturnsToGeneralAndPropertyLeavesCompareOpen)
{
    Scan compare = ScanAll("ZTest LEqual");
    EXPECT_EQ(compare.condition, ShaderTextLexer::LexGeneral);

    // A property name leaves the compare words in force; general keywords stay recognised there.
    Scan property = ScanAll("ZTest [_ZTest] Cull Back Less");
    EXPECT_EQ(property.tokens, (std::vector<Token>{T(TOK_ZTEST), T(TOK_BRACKETNAME, "_ZTest"), T(TOK_CULL),
                                                   T(TOK_CULLMODE, "2"), T(TOK_COMPAREFUNC, "2")}));
    EXPECT_EQ(property.condition, ShaderTextLexer::LexGeneral);
}

TEST(ShaderTextLexer, CountsLineBreaksOfEveryKind)
{
    struct Case
    {
        const char* text;
        int line;
    } cases[] = {
        {"a\nb", 2},
        {"a\r\nb", 2},
        {"a\n\rb", 2},
        {"a\rb", 2},
        {"a\n\nb", 3},
        {"\"x\ny\" b", 2},
        {"/* \n \r\r \r\n */ b", 5},
        {"#line 40\nb", 40},
        {"#line\nb", 0},
        {"ColorMaterial\n\n Emission b", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanAll(c.text).line, c.line) << c.text;
}

TEST(ShaderTextLexer, DirectivesReportAndEndTheTokens)
{
    struct Case
    {
        const char* text;
        std::vector<Token> tokens;
        const char* message;
        bool warning;
        int line;
    } cases[] = {
        {"Pass\n#warning check this\nLOD", {T(TOK_PASS), T(TOK_LOD)}, "check this", true, 2},
        {"#error broken here\nLOD", {T(TOK_LOD)}, "broken here", false, 1},
        {"Pass\n#warning\nLOD", {T(TOK_PASS)}, "Parse error: #warning not terminated", false, 2},
        {"#error", {}, "Parse error: #error not terminated", false, 1},
        {"#warning at the end", {}, "Parse error: #warning not terminated", false, 1},
        {"Pass /* a /* b */", {T(TOK_PASS)}, "Parse error: Block comment not closed (EOF in comment)", false, 1},
        {"Pass\n#line 12", {T(TOK_PASS)}, "Parse error: EOF in #LINE directive", false, 2},
    };
    for (const Case& c : cases) {
        ShaderErrors errors;
        EXPECT_EQ(ScanAll(c.text, &errors).tokens, c.tokens) << c.text;
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.text;
        const ShaderError& error = *errors.GetErrors().begin();
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.warning, c.warning) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
    }
}

TEST(ShaderTextLexer, WarningLineBreakIsNotCounted)
{
    // The line break ending the directive is consumed uncounted, so later lines read one lower.
    EXPECT_EQ(ScanAll("#warning w\nb\nc").line, 2);
}

TEST(ShaderTextLexer, LongLineDirectiveKeepsTheLargestLine)
{
    EXPECT_EQ(ScanAll("#line " + std::string(200, '9') + "\nb").line, 2147483647);
}
} // namespace
