#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

namespace {
class GLDebugOutputTest : public GLApiFixture
{
};

TEST_F(GLDebugOutputTest, DriverErrors_ArePrintedThroughTheCallback)
{
    GetGpuCapsGLES().hasDebugOutput = true;
    api.GetDebugContext().Setup();
    ReportCapture capture;
    api.gl.glEnable(0xBEEF);
    const std::string& text = capture.Finish();
    EXPECT_EQ(0u, text.find("OPENGL DEBUG: OpenGL: error(high) ")) << text;
    EXPECT_NE(std::string::npos, text.find(" (:0, )\n")) << text;
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), api.gl.glGetError());
    api.gl.glDebugMessageCallback(nullptr, nullptr);
}

TEST_F(GLDebugOutputTest, Setup_SilencesLowMessagesOfTypeOther)
{
    GetGpuCapsGLES().hasDebugOutput = true;
    api.GetDebugContext().Setup();
    ReportCapture capture;
    api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, -1,
                                "quiet");
    api.gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 2, GL_DEBUG_SEVERITY_LOW, -1,
                                "loud");
    const std::string& text = capture.Finish();
    EXPECT_EQ("OPENGL DEBUG: Application: marker(low) 2: loud (:0, )\n", text);
    api.gl.glDebugMessageCallback(nullptr, nullptr);
}

TEST_F(GLDebugOutputTest, UnknownValues_PrintEmptyNamesAndTheMessageStopsAtItsLength)
{
    ReportCapture capture;
    GLDebugCallSite site;
    GLDebugWithCallSite(0x1234, 0x5678, 7, 0x9ABC, 4, "textAndMore", &site);
    EXPECT_EQ("OPENGL DEBUG: : () 7: text (:0, )\n", capture.Finish());
}

TEST_F(GLDebugOutputTest, ObjectLabels_RoundTripOnlyWithLabelSupport)
{
    GLuint buffer = 0;
    api.gl.glGenBuffers(1, &buffer);
    api.BindBuffer(buffer, 1);
    char text[32] = "unchanged";
    GLsizei length = -1;
    GetGpuCapsGLES().hasDebugLabel = false;
    GLCallRecorder recorder(api.gl);
    api.ObjectLabel(0, buffer, -1, "Vertices");
    api.GetObjectLabel(0, buffer, sizeof(text), &length, text);
    EXPECT_TRUE(recorder.Calls().empty());

    GetGpuCapsGLES().hasDebugLabel = true;
    GetGpuCapsGLES().hasKHRDebug = true;
    api.ObjectLabel(0, buffer, -1, "Vertices");
    api.GetObjectLabel(0, buffer, sizeof(text), &length, text);
    EXPECT_EQ(1u, recorder.Count("glObjectLabel", {GL_BUFFER, buffer}));
    EXPECT_STREQ("Vertices", text);
    EXPECT_EQ(8, length);
}
} // namespace
