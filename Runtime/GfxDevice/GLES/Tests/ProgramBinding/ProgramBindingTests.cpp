#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/ProgramBinding/ParamBufferBuilder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLDeviceFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace {
// Loose uniforms of every kind the vector and matrix paths take, and one built-in matrix.
constexpr char kParamsProgram[] = "#version 330\n"
                                  "uniform vec4 _Color;\n"
                                  "uniform ivec2 _Counts;\n"
                                  "uniform mat3 _Rotation;\n"
                                  "uniform mat4 _Warp;\n"
                                  "uniform mat4 glstate_matrix_mvp;\n"
                                  "#ifdef VERTEX\n"
                                  "in vec4 in_POSITION0;\n"
                                  "void main() {\n"
                                  "    vec4 p = _Warp * in_POSITION0 + vec4(_Rotation * in_POSITION0.xyz, 0.0);\n"
                                  "    gl_Position = glstate_matrix_mvp * p;\n"
                                  "}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "out vec4 SV_Target0;\n"
                                  "void main() { SV_Target0 = _Color + vec4(_Counts, 0.0, 0.0); }\n"
                                  "#endif\n";

// A program of another back-end's kind in the vertex slot.
class ForeignProgram : public GpuProgram
{
public:
    ForeignProgram() { m_Stage = 1; }
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

class GLProgramBindingTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        ASSERT_TRUE(CreateDevice(kGfxRendererOpenGLCore));
        GetGpuCapsGLES().canUseProgramBinaryCache = false;
        m_Program = std::make_unique<GlslGpuProgramGLES>(kParamsProgram, m_Info, "Test/Params");
        ASSERT_TRUE(m_Program->IsSupported());
        m_Layout = m_Info.GetParamLayout();
    }
    void TearDown() override
    {
        m_Program.reset();
        GLDeviceFixture::TearDown();
    }

    GLApi& Api() { return m_Device->GetApi(); }
    GLint Location(const char* name) { return Api().gl.glGetUniformLocation(m_Program->GetProgram(), name); }
    // The loose value parameter at the uniform's location (names are not entered without the shader layer).
    int32_t Param(const char* name) { return FindValueParamAt(*m_Layout, Location(name)); }

    void Bind(GpuProgram* program, const ParamBufferBuilder& buffer) { Bind(program, buffer.bytes); }
    void Bind(GpuProgram* program, const std::vector<uint8_t>& bytes)
    {
        GpuProgram* programs[kShaderStageCount] = {};
        GpuProgramParamLayout* layouts[kShaderStageCount] = {};
        const uint8_t* buffers[kShaderStageCount] = {};
        size_t sizes[kShaderStageCount] = {};
        programs[1] = program;
        layouts[1] = m_Layout;
        // An exact copy on the heap: a read past its end is caught by the address flavour.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        buffers[1] = exact.get();
        sizes[1] = bytes.size();
        m_Device->SetShadersThreadable(programs, layouts, buffers, sizes);
    }
    ParamBufferBuilder Values(std::initializer_list<std::pair<const char*, std::vector<float>>> values)
    {
        ParamBufferBuilder buffer;
        for (const auto& [name, floats] : values)
            buffer.Value(Param(name), floats);
        return buffer.EndLayout(*m_Layout);
    }

    GpuProgramInfo m_Info;
    std::unique_ptr<GlslGpuProgramGLES> m_Program;
    GpuProgramParamLayout* m_Layout = nullptr;
};

TEST_F(GLProgramBindingTest, UnchangedVectorIsSentOnceAndChangedOneAgain)
{
    GLCallRecorder recorder(Api().gl);
    Bind(m_Program.get(), Values({{"_Color", {0.25f, 0.5f, 0.75f, 1.0f}}}));
    Bind(m_Program.get(), Values({{"_Color", {0.25f, 0.5f, 0.75f, 1.0f}}}));
    EXPECT_EQ(recorder.Count("glUniform4fv", {Location("_Color"), 1}), 1u);
    Bind(m_Program.get(), Values({{"_Color", {0.25f, 0.5f, 0.75f, 0.5f}}}));
    EXPECT_EQ(recorder.Count("glUniform4fv"), 2u);
    GLfloat sent[4] = {};
    Api().gl.glGetUniformfv(m_Program->GetProgram(), Location("_Color"), sent);
    EXPECT_EQ(sent[3], 0.5f);
}

TEST_F(GLProgramBindingTest, IntegerVectorsAreTruncated)
{
    constexpr GLint kMax = std::numeric_limits<GLint>::max();
    constexpr GLint kMin = std::numeric_limits<GLint>::min();
    struct Case
    {
        float x, y;
        GLint expectedX, expectedY;
    };
    const Case cases[] = {
        {1.9f, -1.9f, 1, -1},
        {0.5f, -0.5f, 0, 0},
        // Beyond the integer range (no defined conversion) and NaN: saturated, NaN as 0.
        {3.0e9f, -3.0e9f, kMax, kMin},
        {std::nanf(""), 7.0f, 0, 7},
    };
    GLCallRecorder recorder(Api().gl);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Bind(m_Program.get(), Values({{"_Counts", {c.x, c.y, 0.0f, 0.0f}}}));
        GLint sent[2] = {-5, -5};
        Api().gl.glGetUniformiv(m_Program->GetProgram(), Location("_Counts"), sent);
        EXPECT_EQ(sent[0], c.expectedX);
        EXPECT_EQ(sent[1], c.expectedY);
    }
    EXPECT_EQ(recorder.Count("glUniform2iv"), std::size(cases));
    EXPECT_EQ(recorder.Count("glUniform2fv"), 0u);
}

TEST_F(GLProgramBindingTest, MatricesAreSentEveryTimeAndThreeByThreeFromTheUpperLeft)
{
    std::vector<float> matrix(16);
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = float(i + 1);
    GLCallRecorder recorder(Api().gl);
    for (int pass = 0; pass < 2; ++pass)
        Bind(m_Program.get(), Values({{"_Rotation", matrix}, {"_Warp", matrix}}));
    EXPECT_EQ(recorder.Count("glUniformMatrix3fv", {Location("_Rotation"), 1, GL_FALSE}), 2u);
    EXPECT_EQ(recorder.Count("glUniformMatrix4fv", {Location("_Warp"), 1, GL_FALSE}), 2u);
    GLfloat rotation[9] = {};
    Api().gl.glGetUniformfv(m_Program->GetProgram(), Location("_Rotation"), rotation);
    const GLfloat expected[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rotation[i], expected[i]) << i;
    GLfloat warp[16] = {};
    Api().gl.glGetUniformfv(m_Program->GetProgram(), Location("_Warp"), warp);
    EXPECT_EQ(warp[15], 16.0f);
}

TEST_F(GLProgramBindingTest, BoundProgramSetsStagesAndBuiltinMatricesForTheDraw)
{
    Bind(m_Program.get(), Values({}));
    EXPECT_EQ(m_Device->GetCurrentProgram(), m_Program.get());
    EXPECT_TRUE(m_Device->IsShaderActive(1));
    EXPECT_TRUE(m_Device->IsShaderActive(2));
    EXPECT_FALSE(m_Device->IsShaderActive(3));
    EXPECT_FALSE(m_Device->IsShaderActive(6));

    // The built-in model-view-projection goes out before the draw, at the program's location.
    Matrix4x4f projection;
    projection.SetIdentity();
    projection[0] = 2.0f;
    m_Device->SetProjectionMatrix(projection);
    GLCallRecorder recorder(Api().gl);
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(recorder.Count("glUniformMatrix4fv", {Location("glstate_matrix_mvp"), 1, GL_FALSE}), 1u);
    GLfloat mvp[16] = {};
    Api().gl.glGetUniformfv(m_Program->GetProgram(), Location("glstate_matrix_mvp"), mvp);
    EXPECT_EQ(mvp[0], 2.0f);
}

TEST_F(GLProgramBindingTest, ProgramOfAnotherKindLeavesNoProgramCurrent)
{
    Bind(m_Program.get(), Values({}));
    ForeignProgram foreign;
    GLCallRecorder recorder(Api().gl);
    Bind(&foreign, Values({}));
    EXPECT_EQ(m_Device->GetCurrentProgram(), nullptr);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        EXPECT_FALSE(m_Device->IsShaderActive(stage)) << stage;
    // Without a program no built-in matrix is sent.
    m_Device->ApplyStateBeforeDraw();
    EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 0u);
}

TEST_F(GLProgramBindingTest, DeletingTheCurrentProgramClearsIt)
{
    GpuProgramInfo info;
    GpuProgram* program = new GlslGpuProgramGLES(kParamsProgram, info, "Test/Deleted");
    GpuProgramParamLayout* const saved = m_Layout;
    m_Layout = info.GetParamLayout();
    Bind(program, Values({}));
    m_Layout = saved;
    ASSERT_EQ(m_Device->GetCurrentProgram(), program);
    m_Device->DeleteGpuProgram(program);
    EXPECT_EQ(m_Device->GetCurrentProgram(), nullptr);
    EXPECT_FALSE(m_Device->IsShaderActive(1));
}

TEST_F(GLProgramBindingTest, BadParameterBuffersStopWithOneReport)
{
    const int32_t color = Param("_Color");
    const int32_t outside = int32_t(m_Layout->GetValueParams().size());
    ParamBufferBuilder whole = Values({{"_Color", {1.0f, 0.0f, 0.0f, 1.0f}}});
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"cut inside a value", cut(whole.bytes, 4 + 8)},
        {"cut before the texture count", cut(whole.bytes, 4 + 16 + 4)},
        {"index outside the value list", ParamBufferBuilder().Value(outside, {1, 2, 3, 4}).EndLayout(*m_Layout).bytes},
        {"negative index", ParamBufferBuilder().Value(-7, {1, 2, 3, 4}).EndLayout(*m_Layout).bytes},
        {"texture count past the end",
         ParamBufferBuilder().Value(color, {1, 2, 3, 4}).EndValues(*m_Layout).Int(1000).bytes},
        {"negative texture count", ParamBufferBuilder().EndValues(*m_Layout).Int(-1).Int(-1).bytes},
        {"buffer index outside the list", ParamBufferBuilder().EndValues(*m_Layout).Int(0).Int(3).Int(9).Int(-1).bytes},
        {"no end of the buffer entries", ParamBufferBuilder().EndValues(*m_Layout).Int(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture capture;
        Bind(m_Program.get(), c.bytes);
        const std::string text = capture.Finish();
        const std::string message = "GLSL program parameters run past their buffer or name no parameter";
        const size_t first = text.find(message);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find(message, first + 1), std::string::npos);
    }
    // A whole buffer applies without a report.
    ReportCapture capture;
    Bind(m_Program.get(), whole);
    EXPECT_EQ(capture.Finish().find("GLSL program parameters"), std::string::npos);
}

TEST_F(GLProgramBindingTest, TransformsKeepTheirMatricesAndViewResetsWorld)
{
    Matrix4x4f world, view;
    world.SetIdentity();
    world[12] = 3.0f; // translation x
    view.SetIdentity();
    view[13] = 5.0f; // translation y
    m_Device->SetWorldMatrix(world.GetPtr());
    EXPECT_EQ(m_Device->GetWorldViewMatrix()[12], 3.0f);
    m_Device->SetViewMatrix(view.GetPtr());
    EXPECT_EQ(m_Device->GetWorldMatrix()[12], 0.0f);
    const Matrix4x4f& modelView = m_Device->GetWorldViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(modelView[i], view[i]) << i;
    m_Device->SetWorldMatrix(world.GetPtr());
    EXPECT_EQ(m_Device->GetWorldViewMatrix()[12], 3.0f);
    EXPECT_EQ(m_Device->GetWorldViewMatrix()[13], 5.0f);
    Matrix4x4f projection;
    projection.SetIdentity();
    projection[5] = -1.0f;
    m_Device->SetProjectionMatrix(projection);
    EXPECT_EQ(m_Device->GetProjectionMatrix()[5], -1.0f);
}

TEST_F(GLProgramBindingTest, ProgramNameBecomesItsLabel)
{
    if (!GetGpuCapsGLES().hasKHRDebug)
        GTEST_SKIP() << "no debug labels on this driver";
    m_Device->SetGpuProgramName(m_Program.get(), "Test/Labelled");
    char label[64] = {};
    GLsizei length = 0;
    Api().gl.glGetObjectLabel(GL_PROGRAM, m_Program->GetProgram(), sizeof(label), &length, label);
    EXPECT_STREQ(label, "Test/Labelled");
}
} // namespace
