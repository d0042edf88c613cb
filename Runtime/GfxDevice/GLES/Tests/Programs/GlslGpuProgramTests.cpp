#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Programs/GlslTestPrograms.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using Program = std::unique_ptr<GlslGpuProgramGLES>;

class GlslGpuProgramTest : public GLApiFixture
{
protected:
    void SetUp() override
    {
        GLApiFixture::SetUp();
        m_SavedCaps = GetGpuCapsGLES();
        GetGpuCapsGLES().canUseProgramBinaryCache = false;
    }
    void TearDown() override { GetGpuCapsGLES() = m_SavedCaps; }

    Program Make(const char* text, const char* name = "Test/Program")
    {
        return std::make_unique<GlslGpuProgramGLES>(text, info, name);
    }
    GLint AttributeLocation(const GlslGpuProgramGLES& program, const char* name)
    {
        return api.gl.glGetAttribLocation(program.GetProgram(), name);
    }

    GpuProgramInfo info;
    GpuCapsGLES m_SavedCaps;
};

std::string Read(const EngineString& path)
{
    return ReadWholeFile(path);
}

TEST_F(GlslGpuProgramTest, TestProgramsLinkWithVertexInputsAtTheirLocations)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* attribute;
        GLint location;
        int channel; // fed to the attribute's input, -1 for none
        int input;
    };
    const Case cases[] = {
        {"unlit", GlslTestPrograms::kUnlitColor, "in_POSITION0", 0, kShaderChannelVertex, 0},
        {"textured", GlslTestPrograms::kTextured, "in_TEXCOORD0", 3, kShaderChannelTexCoord0, 4},
        {"uniform block", GlslTestPrograms::kUniformBlock, "in_COLOR0", 1, kShaderChannelColor, 1},
        {"shadow sampler", GlslTestPrograms::kShadowSampler, "in_POSITION0", 0, kShaderChannelVertex, 0},
        {"texcoord7", GlslTestPrograms::kEighthTexCoord, "in_TEXCOORD7", 10, -1, 11},
    };
    for (const Case& c : cases) {
        GpuProgramInfo programInfo;
        GlslGpuProgramGLES program(c.text, programInfo, c.name);
        ASSERT_TRUE(program.IsSupported()) << c.name;
        EXPECT_EQ(program.GetStage(), GlslGpuProgramGLES::kProgramKind);
        ASSERT_NE(program.GetProgram(), 0u) << c.name;
        EXPECT_EQ(AttributeLocation(program, c.attribute), c.location) << c.name;
        EXPECT_EQ(programInfo.GetChannelMap()->channels[c.input], c.channel) << c.name;
        EXPECT_FALSE(program.HasStage(GlslGpuProgramGLES::kSlotGeometry)) << c.name;
        EXPECT_EQ(program.GetShader(GlslGpuProgramGLES::kSlotGeometry), 0u) << c.name;
    }
}

TEST_F(GlslGpuProgramTest, GeometryBlockMakesGeometryStageWithItsInputTopology)
{
    Program program = Make(GlslTestPrograms::kWithGeometry);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->HasStage(GlslGpuProgramGLES::kSlotGeometry));
    EXPECT_NE(program->GetShader(GlslGpuProgramGLES::kSlotGeometry), 0u);
    EXPECT_EQ(program->GetGeometryInputTopology(), kPrimitiveTriangles);
}

TEST_F(GlslGpuProgramTest, TooFewVertexAttributesIsReportedAndLinkingGoesOn)
{
    GetGpuCapsGLES().maxVertexAttributes = 8;
    ReportCapture capture;
    const GLuint probe = api.CreateProgram();
    ShaderChannelMap channels;
    EXPECT_FALSE(BindVertexAttributesGLES(api, "in vec4 in_TEXCOORD7;", channels, probe));
    // Inputs below the limit are bound.
    EXPECT_TRUE(BindVertexAttributesGLES(api, "in vec4 in_TEXCOORD3;", channels, probe));
    GLuint deleted = probe;
    api.DeleteProgram(deleted);
    EXPECT_TRUE(capture.Contains("Shader uses too many vertex attributes for this platform"));
}

TEST_F(GlslGpuProgramTest, TangentAndTessellationPositionTakeFreeInputs)
{
    const GLuint program = api.CreateProgram();
    ShaderChannelMap channels;
    GLCallRecorder recorder(api.gl);
    EXPECT_TRUE(BindVertexAttributesGLES(
        api, "in vec4 in_POSITION0; in vec4 in_TEXCOORD1; in vec4 in_TANGENT0; // TANGENT", channels, program));
    // Input 5 (texcoord 1) is taken, so the tangent goes to input 6 at location 5.
    EXPECT_EQ(channels.channels[6], kShaderChannelTangent);
    EXPECT_EQ(recorder.Count("glBindAttribLocation", {program, 5u}), 1u);
    EXPECT_EQ(recorder.Count("glBindAttribLocation"), 3u);
    GLuint deleted = program;
    api.DeleteProgram(deleted);
}

TEST_F(GlslGpuProgramTest, MoreTexturesThanUnitsLinksButIsUnsupported)
{
    GetGpuCaps().maxTexUnits = 1;
    GpuProgramParamLayout& layout = *info.CreateParamLayout();
    layout.AddTextureParam(0, 0, "_MainTex", kTexDim2D, nullptr);
    layout.AddTextureParam(1, 1, "_ShadowMap", kTexDim2D, nullptr);
    ReportCapture capture;
    Program program = Make(GlslTestPrograms::kShadowSampler, "Test/Shadowed");
    EXPECT_NE(program->GetProgram(), 0u);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(capture.Contains(
        "Warning: Shader 'Test/Shadowed' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(GlslGpuProgramTest, BadTextsAreRefusedWithNote)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* shaderName;
        const char* message;
    };
    const Case cases[] = {
        {"unterminated", "#version 330\n#ifdef VERTEX\nvoid main() {}\n", "Test/Cut",
         "GLSL program text has an unterminated #ifdef VERTEX block"},
        {"does not compile", "#version 330\n#ifdef VERTEX\nvoid main() { nothing; }\n#endif\n", nullptr,
         "-------- Shader compilation failed\n"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        GpuProgramInfo programInfo;
        GlslGpuProgramGLES program(c.text, programInfo, c.shaderName);
        EXPECT_FALSE(program.IsSupported()) << c.name;
        EXPECT_EQ(program.GetProgram(), 0u) << c.name;
        const std::string expectedNote = std::string("Note: Creation of internal variant of shader '") +
                                         (c.shaderName ? c.shaderName : "<unknown>") + "' failed.\n";
        EXPECT_TRUE(capture.Contains(expectedNote)) << c.name;
        EXPECT_TRUE(capture.Contains(c.message)) << c.name;
    }
}

TEST_F(GlslGpuProgramTest, VertexTexturesWithoutVertexTextureUnitsAreRefusedBeforeCompiling)
{
    GetGpuCapsGLES().hasVertexTextures = false;
    const char text[] = "#version 330\n"
                        "#ifdef VERTEX\n"
                        "uniform sampler2D _HeightMap;\n"
                        "in vec4 in_POSITION0;\n"
                        "void main() { gl_Position = in_POSITION0 + texture2D(_HeightMap, vec2(0.0)); }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "out vec4 SV_Target0;\n"
                        "void main() { SV_Target0 = vec4(1.0); }\n"
                        "#endif\n";
    ReportCapture capture;
    GLCallRecorder recorder(api.gl);
    Program program = Make(text);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(recorder.Count("glCompileShader"), 0u);
    EXPECT_TRUE(capture.Contains("GLES20: vprog textures are used, but not supported.\n"));
}

TEST_F(GlslGpuProgramTest, EmptyTextIsEmptySupportedProgram)
{
    GLCallRecorder recorder(api.gl);
    Program program = Make("");
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetProgram(), 0u);
    EXPECT_EQ(recorder.Count("glCreateProgram"), 0u);
}

TEST_F(GlslGpuProgramTest, ApplyUsesTheProgram)
{
    Program program = Make(GlslTestPrograms::kUnlitColor);
    GpuProgramParamLayout layout;
    program->ApplyGpuProgram(layout, nullptr, 0);
    EXPECT_EQ(api.GetCurrentProgram(), program->GetProgram());
}

// A cache folder of the test's own below a temporary folder.
class GlslProgramCacheTest : public GlslGpuProgramTest
{
protected:
    static void TestNames(EngineString& company, EngineString& product)
    {
        company = "Co";
        product = "Game";
    }
    void SetUp() override
    {
        GlslGpuProgramTest::SetUp();
        SetCompanyProductNamesQuery(TestNames);
        CloseProgramBinaryCache();
        ASSERT_TRUE(InitProgramBinaryCache());
        GetGpuCapsGLES().canUseProgramBinaryCache = true;
    }
    void TearDown() override
    {
        CloseProgramBinaryCache();
        SetCompanyProductNamesQuery(nullptr);
        GlslGpuProgramTest::TearDown();
    }
    EngineString CachePath(const GlslGpuProgramGLES& program) const
    {
        return GetProgramBinaryCacheFolder() + program.GetCacheFileName();
    }

    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    ScopedEnvironment m_Temp{"TMPDIR", m_Folder.Path()};
};

TEST_F(GlslProgramCacheTest, SecondRunLoadsBinaryWithoutCompiling)
{
    GLCallRecorder recorder(api.gl);
    Program first = Make(GlslTestPrograms::kTextured);
    ASSERT_TRUE(first->IsSupported());
    EXPECT_EQ(recorder.Count("glCompileShader"), 2u);
    ASSERT_FALSE(first->GetCacheFileName().empty());
    EXPECT_GT(Read(CachePath(*first)).size(), kProgramBinaryHeaderSize);

    GpuProgramInfo secondInfo;
    GlslGpuProgramGLES second(GlslTestPrograms::kTextured, secondInfo, "Test/Program");
    EXPECT_TRUE(second.IsSupported());
    EXPECT_EQ(recorder.Count("glCompileShader"), 2u);
    EXPECT_EQ(recorder.Count("glProgramBinary"), 1u);
    // Loading binds the attributes and fills the channel map as compiling does.
    EXPECT_EQ(api.gl.glGetAttribLocation(second.GetProgram(), "in_TEXCOORD0"), 3);
    EXPECT_EQ(secondInfo.GetChannelMap()->channels[4], kShaderChannelTexCoord0);
}

// The tangent takes the first free input: compiling after a missed load and loading the stored binary later must
// agree on its location, or a cached program reads no tangents.
TEST_F(GlslProgramCacheTest, TangentKeepsOneLocationFromCompileToLoad)
{
    const char* text = "#version 330\n"
                       "#ifdef VERTEX\n"
                       "in vec4 in_POSITION0;\n"
                       "in vec4 in_TANGENT0;\n"
                       "void main() { gl_Position = in_POSITION0 + in_TANGENT0; }\n"
                       "#endif\n"
                       "#ifdef FRAGMENT\n"
                       "out vec4 SV_Target0;\n"
                       "void main() { SV_Target0 = vec4(1.0); }\n"
                       "#endif\n";
    const auto tangentInput = [](const GpuProgramInfo& info) {
        for (int input = 0; input < kVertexCompCount; ++input)
            if (info.GetChannelMap()->channels[input] == kShaderChannelTangent)
                return input;
        return -1;
    };
    GpuProgramInfo firstInfo;
    GlslGpuProgramGLES first(text, firstInfo, "Test/Tangent");
    ASSERT_TRUE(first.IsSupported());
    GpuProgramInfo secondInfo;
    GlslGpuProgramGLES second(text, secondInfo, "Test/Tangent");
    ASSERT_TRUE(second.IsSupported());
    const int input = tangentInput(firstInfo);
    ASSERT_GT(input, 0);
    EXPECT_EQ(tangentInput(secondInfo), input);
    EXPECT_EQ(api.gl.glGetAttribLocation(first.GetProgram(), "in_TANGENT0"), input - 1);
    EXPECT_EQ(api.gl.glGetAttribLocation(second.GetProgram(), "in_TANGENT0"), input - 1);
}

TEST_F(GlslProgramCacheTest, BinaryOfUnlistedFormatIsCompiledAndOverwritten)
{
    GlslStageTexts stages;
    ASSERT_TRUE(SplitGlslProgramText(GlslTestPrograms::kUnlitColor, stages, nullptr));
    const EngineString name = GetProgramCacheFileName(stages[0].c_str(), stages[1].c_str(), "", "", "");
    const uint8_t junk[16] = {1, 2, 3, 4};
    ASSERT_TRUE(WriteProgramBinaryFile(name.c_str(), 0xDEADu, junk));
    ASSERT_FALSE(IsProgramBinaryFormatSupported(api, 0xDEADu));

    GLCallRecorder recorder(api.gl);
    Program program = Make(GlslTestPrograms::kUnlitColor);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetCacheFileName(), name);
    EXPECT_EQ(recorder.Count("glProgramBinary"), 0u);
    EXPECT_EQ(recorder.Count("glCompileShader"), 2u);
    const std::string file = Read(CachePath(*program));
    ASSERT_GT(file.size(), kProgramBinaryHeaderSize);
    uint32_t format = 0;
    for (int i = 3; i >= 0; --i)
        format = format << 8 | static_cast<uint8_t>(file[static_cast<size_t>(i)]);
    EXPECT_TRUE(IsProgramBinaryFormatSupported(api, format));
}
} // namespace

namespace {
// An ES fragment shader without a default float precision does not compile: the patched text must carry one.
TEST(GlslGpuProgramES, FragmentWithoutPrecisionCompilesAtESLevel)
{
    GLApiAtLevel context(kGfxLevelES3);
    if (!context.IsReady())
        GTEST_SKIP() << context.Error();
    const GpuCapsGLES saved = GetGpuCapsGLES();
    GetGpuCapsGLES().canUseProgramBinaryCache = false;
    const char text[] = "#version 300 es\n"
                        "#ifdef VERTEX\n"
                        "in vec4 in_POSITION0;\n"
                        "void main() { gl_Position = in_POSITION0; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "uniform vec4 _Color;\n"
                        "out vec4 SV_Target0;\n"
                        "void main() { SV_Target0 = _Color; }\n"
                        "#endif\n";
    {
        GpuProgramInfo programInfo;
        GlslGpuProgramGLES program(text, programInfo, "Test/ES");
        EXPECT_TRUE(program.IsSupported());
        EXPECT_NE(program.GetProgram(), 0u);
    }
    GetGpuCapsGLES() = saved;
}
} // namespace
