#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"

#include <set>
#include <string>

namespace {
// Names the lookup pretends not to know, and names it answers with a marker address.
std::set<std::string> g_RemovedNames;
std::set<std::string> g_MarkedNames;
void MarkerEntryPoint()
{
}

void* FilteringLookup(const char* name)
{
    if (g_RemovedNames.count(name) != 0)
        return nullptr;
    if (g_MarkedNames.count(name) != 0)
        return reinterpret_cast<void*>(&MarkerEntryPoint);
    return GetGLProcAddress(name);
}

class GLEntryPointTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGpuCaps().Initialize();
        ASSERT_TRUE(m_Context.IsValid()) << m_Context.Error();
        SetGLProcAddressLookup(&FilteringLookup);
    }
    void TearDown() override
    {
        SetGLProcAddressLookup(nullptr);
        g_RemovedNames.clear();
        g_MarkedNames.clear();
        SetupCommandLine(0, nullptr);
    }

    GLTestContext m_Context{13};
    GLApi api;
};

TEST_F(GLEntryPointTest, Init_ResolvesTheTableAndReportsTheDriver)
{
    ASSERT_TRUE(api.Init(13));
    EXPECT_EQ(&api, GetCurrentGLApi());
    EXPECT_EQ(13, GetGpuCaps().glLevel);
    EXPECT_NE(nullptr, api.gl.glCreateShader);
    EXPECT_NE(nullptr, api.gl.glDrawElementsBaseVertex);
    EXPECT_NE(nullptr, api.gl.glDebugMessageCallback);
    EXPECT_NE(std::string::npos, api.GetDriverString(2).find("4.5"));
    EXPECT_EQ("", api.GetDriverString(4));
}

TEST_F(GLEntryPointTest, BothMultisampleStorageNamesResolve_TheExtensionOneFillsTheSlot)
{
    g_MarkedNames = {"glRenderbufferStorageMultisampleEXT"};
    ASSERT_NE(nullptr, GetGLProcAddress("glRenderbufferStorageMultisample"));
    ASSERT_TRUE(api.Init(13));
    EXPECT_EQ(reinterpret_cast<void*>(&MarkerEntryPoint),
              reinterpret_cast<void*>(api.gl.glRenderbufferStorageMultisample));
}

TEST_F(GLEntryPointTest, FallbackNameFillsAnEmptySlotOnlyWhileItIsEmpty)
{
    g_RemovedNames = {"glPatchParameteri"};
    g_MarkedNames = {"glPatchParameteriOES", "glTextureStorage2DEXT"};
    ASSERT_TRUE(api.Init(13));
    EXPECT_EQ(reinterpret_cast<void*>(&MarkerEntryPoint), reinterpret_cast<void*>(api.gl.glPatchParameteri));
    // The core name resolved, so its fallback is never asked.
    EXPECT_NE(reinterpret_cast<void*>(&MarkerEntryPoint), reinterpret_cast<void*>(api.gl.glTextureStorage2D));
}

TEST_F(GLEntryPointTest, RemovedRequiredName_FailsInitialisationCleanly)
{
    g_RemovedNames = {"glCompileShader"};
    ReportCapture capture;
    EXPECT_FALSE(api.Init(13));
    EXPECT_EQ(nullptr, api.gl.glCompileShader);
    EXPECT_TRUE(capture.Contains("OpenGL: missing required entry point glCompileShader\n"));
}

TEST_F(GLEntryPointTest, RemovedOptionalName_LeavesOnlyItsSlotEmpty)
{
    g_RemovedNames = {"glClearBufferSubData"};
    ASSERT_TRUE(api.Init(13));
    EXPECT_EQ(nullptr, api.gl.glClearBufferSubData);
    EXPECT_NE(nullptr, api.gl.glClearBufferData);
}

const char* g_ReportedExtensions = "";
const GLubyte* ExtensionListString(GLenum name)
{
    return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? g_ReportedExtensions : "");
}

TEST_F(GLEntryPointTest, LevelOne_MatchesWholeNamesOfTheExtensionString)
{
    ASSERT_TRUE(api.Init(13));
    GetGpuCaps().glLevel = 1;
    api.gl.glGetString = &ExtensionListString;
    g_ReportedExtensions = "GL_OES_depth24 GL_EXT_sRGB_write_control GL_OES_texture_3D";
    EXPECT_FALSE(api.QueryExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(api.QueryExtension("GL_EXT_sRGB_write_control"));
    EXPECT_TRUE(api.QueryExtension("GL_OES_texture_3D"));
    EXPECT_TRUE(api.QueryExtension("GL_OES_depth24"));
    g_ReportedExtensions = "GL_EXT_sRGB_write_control GL_EXT_sRGB";
    EXPECT_TRUE(api.QueryExtension("GL_EXT_sRGB"));
    EXPECT_EQ("GL_EXT_sRGB_write_control GL_EXT_sRGB", api.GetExtensionsString());
}

TEST_F(GLEntryPointTest, AboveLevelOne_OnlyTheDriverStringReadsTheExtensionString)
{
    ASSERT_TRUE(api.Init(13));
    for (int level : {2, 3, 4, 6, 9, 13}) {
        SCOPED_TRACE(level);
        GetGpuCaps().glLevel = level;
        GLCallRecorder recorder(api.gl);
        EXPECT_TRUE(api.QueryExtension("GL_KHR_debug"));
        EXPECT_FALSE(api.QueryExtension("GL_KHR_debu"));
        const EngineString all = api.GetExtensionsString();
        EXPECT_NE(std::string::npos, all.find(" GL_KHR_debug"));
        EXPECT_EQ(0u, recorder.Count("glGetString", {GL_EXTENSIONS}));
        EXPECT_LT(0u, recorder.Count("glGetStringi", {GL_EXTENSIONS}));
        api.GetDriverString(3);
        EXPECT_EQ(1u, recorder.Count("glGetString", {GL_EXTENSIONS}));
    }
}

TEST_F(GLEntryPointTest, NoExtensionsOption_AnswersFalseForReportedExtensions)
{
    const char* arguments[] = {"player", "-no-extensions"};
    SetupCommandLine(2, arguments);
    ASSERT_TRUE(api.Init(13));
    EXPECT_NE(std::string::npos, api.GetExtensionsString().find("GL_KHR_debug"));
    EXPECT_FALSE(api.QueryExtension("GL_KHR_debug"));
    EXPECT_FALSE(api.QueryExtension("GL_ARB_indirect_parameters"));
    EXPECT_FALSE(GetGpuCapsGLES().hasIndirectParameters);
}
} // namespace
