#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

namespace {
// A legacy device on Mesa through the offscreen video driver; nothing of it may outlive the test.
class GfxDeviceGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        GetGpuCaps().Initialize();
    }

    void TearDown() override
    {
        DestroyDevice();
        ExpectNoGLContextLeft();
        GetGpuCaps() = m_SavedCaps;
    }

    GfxDeviceGL* CreateDevice()
    {
        m_Device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device)
            DeleteWithLabel(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    GfxDeviceGL* m_Device = nullptr;
    GpuCaps m_SavedCaps;
};

std::string GLText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

int GLInteger(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}
} // namespace

TEST_F(GfxDeviceGLTest, CreatesOnACompatibilityContextAndLogsTheDriver)
{
    ReportCapture capture;
    ASSERT_NE(CreateDevice(), nullptr);
    std::string version = GLText(GL_VERSION);
    std::string log = capture.Finish();

    EXPECT_EQ(m_Device->GetApiLevel(), 5);
    EXPECT_FALSE(m_Device->RendersOnOtherThread());
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGL);
    EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;
    EXPECT_NE(FindWindowClass(u"WindowGLClassName"), nullptr);

    int major = 0, minor = 0;
    ParseGLVersion(version.c_str(), major, minor);
    std::string line = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " [" + version + "]";
    EXPECT_NE(log.find("OpenGL:\n    Version:  " + line + "\n"), std::string::npos) << log;
    EXPECT_EQ(std::string(GetGpuCaps().fixedVersionString.c_str()), line);
    EXPECT_EQ(GetGpuCaps().glVersion, major * 10 + minor);
    EXPECT_GE(GetGpuCaps().glVersion, 21);
    EXPECT_EQ(std::string(GetGpuCaps().rendererString.c_str()), GLText(GL_RENDERER));
    EXPECT_TRUE(GetGpuCaps().hasRenderToTexture); // Mesa lists framebuffer objects
}

TEST_F(GfxDeviceGLTest, InvalidationResetsTheCacheAndTheContextState)
{
    ASSERT_NE(CreateDevice(), nullptr);
    glActiveTextureARB(GL_TEXTURE3);
    glDisable(GL_NORMALIZE);
    glFrontFace(GL_CCW);
    m_Device->InvalidateState();

    const GLStateCache& state = m_Device->GetStateCache();
    EXPECT_EQ(state.program, kGLUnset);
    EXPECT_EQ(state.activeTextureUnit, kGLUnset);
    EXPECT_EQ(state.textures[kGLMaxTextureUnits - 1], kGLUnset);
    EXPECT_EQ(state.arrayEnabled[kGLMaxVertexInputs - 1], kGLUnset);
    EXPECT_EQ(state.polygonOffsetFactor, kGLUnsetPolygonOffset);
    GraphicsContextData current = GetThreadCurrentGraphicsContext();
    EXPECT_EQ(state.context.renderContext, current.renderContext);
    EXPECT_NE(state.context.renderContext, nullptr);

    EXPECT_EQ(GLInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_EQ(GLInteger(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(GLInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLTest, StereoTargetSelectsTheEyesBackBuffer)
{
    ASSERT_NE(CreateDevice(), nullptr);
    // The context has no stereo buffers, so the driver names the buffer it refuses in its debug output.
    glEnable(GL_DEBUG_OUTPUT);
    ReportCapture capture;
    m_Device->SetStereoTarget(1);
    glGetError();
    std::string right = capture.Finish();
    EXPECT_NE(right.find("GL_BACK_RIGHT"), std::string::npos) << right;
    EXPECT_NE(right.find("GLDebug: OpenGL: error(high)"), std::string::npos) << right;

    // The left eye is the plain back buffer, which exists.
    m_Device->SetStereoTarget(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(GLInteger(GL_DRAW_BUFFER), GL_BACK_LEFT);
    glDisable(GL_DEBUG_OUTPUT);
}

TEST(GLDebugOutput, PrintsSourceTypeAndSeverityTexts)
{
    struct Case
    {
        unsigned source, type, severity;
        int id;
        const char* message;
        int length;
        const char* line;
    };
    const Case cases[] = {
        {GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, GL_DEBUG_SEVERITY_HIGH_ARB, 1282, "bad enum", -1,
         "GLDebug: OpenGL: error(high) 1282: bad enum\n"},
        {0x1234, GL_DEBUG_TYPE_OTHER_ARB, GL_DEBUG_SEVERITY_NOTIFICATION, 7, "hello", 5,
         "GLDebug: : message(notification) 7: hello\n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_PUSH_GROUP, 0x9999, 3, "truncated text", 9,
         "GLDebug: Shader Compiler: push group() 3: truncated\n"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB, 0x1, GL_DEBUG_SEVERITY_LOW_ARB, 0, nullptr, 0,
         "GLDebug: Windows: (low) 0: \n"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        GLDebug(c.source, c.type, unsigned(c.id), c.severity, c.length, c.message, nullptr);
        EXPECT_EQ(capture.Finish(), c.line);
    }
}
