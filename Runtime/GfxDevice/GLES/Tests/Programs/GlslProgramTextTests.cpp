#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Programs/GlslTestPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Str(const EngineString& text)
{
    return std::string(text.data(), text.size());
}

GlslStageTexts Split(const std::string& text)
{
    GlslStageTexts stages;
    EngineString error;
    EXPECT_TRUE(SplitGlslProgramText(text, stages, &error)) << error.c_str();
    return stages;
}
} // namespace

TEST(GlslProgramText, StagesAreCommonTextAndTheirBlockTrimmed)
{
    const GlslStageTexts stages = Split(GlslTestPrograms::kUnlitColor);
    // The block keeps the line break after its "#ifdef" line.
    EXPECT_EQ(Str(stages[kGlslStageTextVertex]), "#version 330\nuniform vec4 _Color;\n\n"
                                                 "in vec4 in_POSITION0;\n"
                                                 "void main() { gl_Position = in_POSITION0; }");
    EXPECT_EQ(Str(stages[kGlslStageTextFragment]), "#version 330\nuniform vec4 _Color;\n\n"
                                                   "out vec4 SV_Target0;\n"
                                                   "void main() { SV_Target0 = _Color; }");
    // No "GEOMETRY", "HULL" or "DOMAIN" block: those stages stay empty rather than getting the common text.
    EXPECT_TRUE(stages[kGlslStageTextGeometry].empty());
    EXPECT_TRUE(stages[kGlslStageTextHull].empty());
    EXPECT_TRUE(stages[kGlslStageTextDomain].empty());
}

TEST(GlslProgramText, OptionalStageGetsCommonTextOnlyForBlockLongerThanTwoCharacters)
{
    struct Case
    {
        const char* block;
        const char* geometry;
    };
    // The block is what follows "#ifdef GEOMETRY" up to "#endif", its line break included.
    const Case cases[] = {
        {"\nx", "x"},
        {"\n", ""},
        {" y", "y"},
        {"\nxy", "#version 330\n\nxy"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("#version 330\n#ifdef GEOMETRY") + c.block + "#endif\n";
        EXPECT_EQ(Str(Split(text)[kGlslStageTextGeometry]), c.geometry) << c.block;
    }
}

TEST(GlslProgramText, UnterminatedStageBlockIsRefused)
{
    const char* texts[] = {
        "#version 330\n#ifdef VERTEX\nvoid main() {}\n",
        "#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT\nvoid main() {}",
        "#ifdef HULL",
    };
    for (const char* text : texts) {
        GlslStageTexts stages;
        EngineString error;
        EXPECT_FALSE(SplitGlslProgramText(text, stages, &error)) << text;
        EXPECT_NE(Str(error).find("unterminated #ifdef"), std::string::npos) << text;
    }
    // A longer word that merely begins with a stage tag is not a stage block.
    GlslStageTexts stages;
    EXPECT_TRUE(SplitGlslProgramText("#ifdef VERTEXLIT\nx\n", stages, nullptr));
}

TEST(GlslProgramText, LeadingDirectivesSplitAtFirstOtherLine)
{
    struct Case
    {
        const char* text;
        const char* head;
    };
    const Case cases[] = {
        {"#version 300 es\n#extension GL_EXT_x : enable\nvoid main() {}",
         "#version 300 es\n#extension GL_EXT_x : enable\n"},
        {"  \n#version 100\r\n\tfloat x;", "  \n#version 100\r\n\t"},
        {"void main() {}", ""},
        // Nothing but directives: all of it is head, so nothing is lost when a line goes after it.
        {"#version 100\n#define A 1", "#version 100\n#define A 1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EngineString head;
        EngineString tail;
        SplitLeadingDirectives(c.text, head, tail);
        EXPECT_EQ(Str(head), c.head) << c.text;
        EXPECT_EQ(Str(head) + Str(tail), c.text);
    }
}

TEST(GlslProgramText, FragmentPatchAddsPrecisionOnlyAtESLevelsWhenTextStatesNone)
{
    const std::string body = "#version 100\n#extension GL_OES_x : enable\nvarying vec4 c;\nvoid main() {}";
    const std::string afterDirectives = "#version 100\n#extension GL_OES_x : enable\n";
    const std::string rest = "varying vec4 c;\nvoid main() {}";
    struct Case
    {
        const char* name;
        std::string text;
        GlslPatchOptions options;
        std::string expected;
    };
    const Case cases[] = {
        {"es highp", body, {true, true, false}, afterDirectives + "precision highp float;\n" + rest},
        {"es no highp", body, {true, false, false}, afterDirectives + "precision mediump float;\n" + rest},
        {"states mediump",
         "precision mediump float;\n" + body,
         {true, true, false},
         "precision mediump float;\n" + body},
        {"states highp", body + "\nprecision highp float;", {true, false, false}, body + "\nprecision highp float;"},
        {"desktop", body, {false, true, true}, body},
        {"adreno",
         body,
         {true, true, true},
         afterDirectives + std::string(kAdrenoES3Define) + "precision highp float;\n" + rest},
        // A head without a closing line break still keeps its last directive on a line of its own.
        {"only directives", "#version 100", {true, true, false}, "#version 100\nprecision highp float;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(PatchGlslFragmentText(c.text, c.options)), c.expected) << c.name;
}

TEST(GlslProgramText, VertexPatchAddsAdrenoDefineAndESVersion)
{
    const GlslPatchOptions desktop;
    const GlslPatchOptions es{true, true, false};
    const GlslPatchOptions adreno{true, true, true};
    EXPECT_EQ(Str(PatchGlslVertexText("#version 300 es\nvoid main() {}", desktop)), "#version 300 es\nvoid main() {}");
    EXPECT_EQ(Str(PatchGlslVertexText("#version 300 es\nvoid main() {}", adreno)),
              "#version 300 es\n" + std::string(kAdrenoES3Define) + "void main() {}");
    EngineString out = "untouched";
    EXPECT_FALSE(InsertAdrenoES3Define("void main() {}", es, out));
    EXPECT_EQ(Str(out), "untouched");

    EXPECT_EQ(Str(AddESDefaultVersion("void main() {}", es)), "#version 100\nvoid main() {}");
    EXPECT_EQ(Str(AddESDefaultVersion("#version 300 es\nx", es)), "#version 300 es\nx");
    EXPECT_EQ(Str(AddESDefaultVersion("void main() {}", desktop)), "void main() {}");
}
