#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

#include <string>
#include <vector>

namespace {
const char kVertexSource[] = "#version 450\n"
                             "layout(location = 0) in vec4 position;\n"
                             "out vec4 tint;\n"
                             "void main() { tint = position; gl_Position = position; }\n";
const char kFragmentSource[] = "#version 450\n"
                               "in vec4 tint;\n"
                               "out vec4 color;\n"
                               "void main() { color = tint; }\n";
// Reads an input no earlier stage writes: compiles, fails to link.
const char kUnmatchedFragmentSource[] = "#version 450\n"
                                        "in vec4 missingInput;\n"
                                        "out vec4 color;\n"
                                        "void main() { color = missingInput; }\n";
const char kBrokenFragmentSource[] = "#version 450\n"
                                     "out vec4 color;\n"
                                     "\n"
                                     "void main() { color = undeclaredValue; }\n";
constexpr GLuint kNoObject = static_cast<GLuint>(-1);

class GLShaderTest : public GLApiFixture
{
protected:
    GLuint Compile(int stage, const std::string& text)
    {
        // The text goes in with its length and without a terminating zero, as game data does; what follows it
        // would break the shader if the compiler were given more than the length.
        const std::string past = "\n#error read past the end of the text\n";
        std::vector<char> bytes(text.begin(), text.end());
        bytes.insert(bytes.end(), past.begin(), past.end());
        bytes.push_back('\0');
        return api.CreateShader(stage, bytes.data(), text.size());
    }

    // Compiles both stages (which must compile) and links them; the program is not checked.
    GLuint Link(GLuint& vertex, GLuint& fragment, const char* fragmentSource)
    {
        vertex = Compile(kGLShaderStageVertex, kVertexSource);
        fragment = Compile(kGLShaderStageFragment, fragmentSource);
        EXPECT_TRUE(api.CheckShader(vertex));
        EXPECT_TRUE(api.CheckShader(fragment));
        const GLuint program = api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment);
        api.LinkProgram(program);
        return program;
    }
};

TEST_F(GLShaderTest, SmallProgram_CompilesAndLinks)
{
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = Link(vertex, fragment, kFragmentSource);
    EXPECT_TRUE(api.CheckProgram(program));
    EXPECT_NE(kNoObject, program);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    EXPECT_EQ(kNoObject, vertex);
    api.UseProgram(program, false);
    api.DeleteProgram(program);
    EXPECT_EQ(kNoObject, program);
    EXPECT_EQ(0u, api.GetCurrentProgram());
}

TEST_F(GLShaderTest, CompiledShader_IsAcceptedWithoutAskingForItsLog)
{
    GLuint vertex = Compile(kGLShaderStageVertex, kVertexSource);
    GLCallRecorder recorder(api.gl);
    EXPECT_TRUE(api.CheckShader(vertex));
    EXPECT_EQ(1u, recorder.Count("glGetShaderiv"));
    EXPECT_EQ(1u, recorder.Count("glGetShaderiv", {vertex, GL_COMPILE_STATUS}));
    EXPECT_EQ(0u, recorder.Count("glGetShaderInfoLog"));
    api.DeleteShader(vertex);
}

TEST_F(GLShaderTest, FailedCompile_PrintsTheSourceAndTheStageAndDeletesTheShader)
{
    GLuint fragment = Compile(kGLShaderStageFragment, kBrokenFragmentSource);
    const GLuint name = fragment;
    ReportCapture capture;
    GLCallRecorder recorder(api.gl);
    EXPECT_FALSE(api.CheckShader(fragment));
    const std::string& text = capture.Finish();
    EXPECT_EQ(kNoObject, fragment);
    EXPECT_EQ(1u, recorder.Count("glDeleteShader", {name}));

    const size_t header = text.find("-------- Shader compilation failed\n");
    const size_t source = text.find("#version 450\nout vec4 color;\nvoid main() { color = undeclaredValue; }\n");
    const size_t footer = text.find("-------- failed compiling:\nfragment evaluation shader\n");
    ASSERT_NE(std::string::npos, header) << text;
    ASSERT_NE(std::string::npos, source) << text;
    ASSERT_NE(std::string::npos, footer) << text;
    EXPECT_LT(header, source);
    EXPECT_LT(source, footer);
}

TEST_F(GLShaderTest, FailedCompile_NamesEachStage)
{
    const struct
    {
        int stage;
        const char* source;
        const char* name;
    } cases[] = {
        {kGLShaderStageVertex, "#version 450\nvoid main() { gl_Position = nothing; }\n", "vertex shader"},
        {kGLShaderStageTessControl, "#version 450\nlayout(vertices = 3) out;\nvoid main() { nothing; }\n",
         "tessellation control shader"},
        {kGLShaderStageGeometry, "#version 450\nvoid main() { nothing; }\n", "geometry evaluation shader"},
        {kGLShaderStageCompute, "#version 450\nlayout(local_size_x = 1) in;\nvoid main() { nothing; }\n",
         "compute evaluation shader"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        GLuint shader = Compile(entry.stage, entry.source);
        ReportCapture capture;
        EXPECT_FALSE(api.CheckShader(shader));
        EXPECT_TRUE(capture.Contains(std::string("-------- failed compiling:\n") + entry.name + "\n"));
    }
}

PFNGLGETSHADERIVPROC g_RealGetShaderiv = nullptr;
void GetShaderivWithoutLog(GLuint shader, GLenum name, GLint* value)
{
    if (name == GL_COMPILE_STATUS || name == GL_INFO_LOG_LENGTH)
        *value = 0;
    else
        g_RealGetShaderiv(shader, name, value);
}

TEST_F(GLShaderTest, FailedCompileWithoutInfoLog_ReportsOnlyThatAndPrintsNoSource)
{
    GLuint vertex = Compile(kGLShaderStageVertex, kVertexSource);
    g_RealGetShaderiv = api.gl.glGetShaderiv;
    api.gl.glGetShaderiv = &GetShaderivWithoutLog;
    ReportCapture capture;
    EXPECT_FALSE(api.CheckShader(vertex));
    const std::string& text = capture.Finish();
    EXPECT_NE(std::string::npos, text.find("GLSL compilation failed, no infolog provided")) << text;
    EXPECT_EQ(std::string::npos, text.find("-------- Shader compilation failed")) << text;
    EXPECT_EQ(std::string::npos, text.find("#version")) << text;
    EXPECT_EQ(kNoObject, vertex);
}

TEST_F(GLShaderTest, FailedLink_ReportsTheDriverLogAndDeletesTheProgram)
{
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = Link(vertex, fragment, kUnmatchedFragmentSource);
    const GLuint name = program;
    api.UseProgram(program, false);

    ReportCapture capture;
    GLCallRecorder recorder(api.gl);
    EXPECT_FALSE(api.CheckProgram(program));
    const std::string& text = capture.Finish();
    EXPECT_NE(std::string::npos, text.find("-------- GLSL link error: ")) << text;
    EXPECT_NE(std::string::npos, text.find("missingInput")) << text;
    EXPECT_EQ(kNoObject, program);
    EXPECT_EQ(1u, recorder.Count("glUseProgram", {0}));
    EXPECT_EQ(1u, recorder.Count("glDeleteProgram", {name}));
    EXPECT_EQ(0u, api.GetCurrentProgram());

    // A new program may get the deleted one's name: binding it must reach the driver.
    GLuint next = api.CreateProgramFromShaders(vertex, 0, 0, 0, fragment);
    recorder.Clear();
    api.UseProgram(next, false);
    EXPECT_EQ(1u, recorder.Count("glUseProgram", {next}));
    api.DeleteProgram(next);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    api.gl.glGetError();
}
} // namespace
