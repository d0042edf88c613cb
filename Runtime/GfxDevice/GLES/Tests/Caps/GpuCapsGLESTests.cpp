#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/FakeCapsDriver.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
int g_CacheOpens = 0;
bool CountingCacheOpener()
{
    ++g_CacheOpens;
    return true;
}

class GpuCapsGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        g_Driver = FakeDriver();
        g_CacheOpens = 0;
        SetGpuCapsGLESQueries(&kFakeQueries);
        SetProgramBinaryCacheOpener(&CountingCacheOpener);
        UseCommandLine({});
    }
    void TearDown() override
    {
        SetGpuCapsGLESQueries(nullptr);
        SetProgramBinaryCacheOpener(nullptr);
        UseCommandLine({});
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGLES() = m_SavedSection;
    }

    void UseCommandLine(const std::vector<const char*>& options) { m_CommandLine.Use(options); }

    // Fills from the fake driver at a requested level; answers the clamped level.
    int Fill(int level)
    {
        GetGpuCaps().Initialize();
        InitGpuCapsGLES(m_Api, GetGpuCaps(), level);
        return level;
    }

    GLApi m_Api;
    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};
} // namespace

TEST_F(GpuCapsGLESTest, DesktopLevelsAreClampedToTheContextVersion)
{
    struct Case
    {
        int requested, major, minor, level, shaderLevel;
    };
    const Case cases[] = {
        {13, 4, 5, 13, 50}, {13, 4, 1, 9, 41}, {13, 3, 2, 6, 40}, {13, 3, 3, 7, 40},
        {8, 4, 5, 8, 40},   {4, 3, 0, 4, 50},  {1, 9, 9, 1, 30}, // ES levels stay; level 1 never asks
    };
    for (const Case& c : cases) {
        g_Driver.integers[GL_MAJOR_VERSION] = c.major;
        g_Driver.integers[GL_MINOR_VERSION] = c.minor;
        EXPECT_EQ(Fill(c.requested), c.level) << c.requested << " on " << c.major << "." << c.minor;
        EXPECT_EQ(GetGpuCapsGLES().featureLevel, c.level);
        EXPECT_EQ(GetGpuCaps().glLevel, c.level);
        EXPECT_EQ(GetGpuCaps().shaderCaps, c.shaderLevel) << c.requested << " on " << c.major << "." << c.minor;
    }
    EXPECT_EQ(GetGpuCapsGLES().majorVersion, 2); // level 1 takes 2.0 without asking
}

TEST_F(GpuCapsGLESTest, VersionTextGivesTheESVersionDriverTextAndDeviceVersion)
{
    struct Case
    {
        const char* version;
        int level;
        int esVersion;
        const char* driverText;
        const char* deviceVersion;
    };
    const Case cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", 13, 0, "n/a", "OpenGL 4.5 (Core Profile) Mesa 22.3.6"},
        {"OpenGL ES 3.1 build 42", 3, 3, "build 42", "OpenGL ES 3.1 build 42"},
        {"OpenGL   ES  3.2 Mesa  22.3.6", 4, 3, "Mesa  22.3.6", "OpenGL   ES  3.2 Mesa  22.3.6"},
        {"OpenGL ES 3.1", 3, 3, "n/a", "OpenGL ES 3.1"},
        {"OpenGL ES", 3, 0, "n/a", "OpenGL ES"},
        {"OpenGLES 3.1 x", 3, 0, "n/a", "OpenGL OpenGLES 3.1 x"},
        {"", 13, 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases) {
        g_Driver.version = c.version;
        ReportCapture capture;
        Fill(c.level);
        const std::string log = capture.Finish();
        EXPECT_EQ(GetGpuCapsGLES().esVersionFromText, c.esVersion) << c.version;
        EXPECT_STREQ(GetGpuCaps().driverLibraryString.c_str(), c.driverText) << c.version;
        EXPECT_STREQ(GetGpuCaps().fixedVersionString.c_str(), c.deviceVersion) << c.version;
        EXPECT_NE(log.find("Version:  " + std::string(c.deviceVersion) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("GLES:     " + std::to_string(c.esVersion) + "\n"), std::string::npos) << log;
    }
}

TEST_F(GpuCapsGLESTest, LogsTheDriverAndTheExtensionTextInPiecesBelowTheLineLimit)
{
    std::string extensions;
    for (int index = 0; extensions.size() < 2600; ++index)
        extensions += "GL_TEST_extension_" + std::to_string(index) + " ";
    g_Driver.extensions = extensions;
    ReportCapture capture;
    Fill(13);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Renderer: llvmpipe (LLVM 15.0.6, 256 bits)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Vendor:   Mesa\n"), std::string::npos) << log;

    // The pieces follow the GLES line and together give the text back.
    const size_t start = log.find("GLES:     0\n") + std::string("GLES:     0\n").size();
    std::istringstream lines(log.substr(start));
    std::string joined;
    std::string line;
    int pieces = 0;
    while (joined.size() < extensions.size() && std::getline(lines, line)) {
        EXPECT_LE(line.size(), 1023u);
        joined += line;
        ++pieces;
    }
    EXPECT_EQ(joined, extensions);
    EXPECT_EQ(pieces, 3);
}

TEST_F(GpuCapsGLESTest, AnEmptyExtensionTextIsReportedAndTurnsEveryExtensionOff)
{
    g_Driver.integers[GL_MAJOR_VERSION] = 2;
    g_Driver.integers[GL_MINOR_VERSION] = 0;
    g_Driver.extensions = "GL_OES_texture_3D GL_OES_vertex_array_object GL_OES_depth_texture GL_EXT_sRGB "
                          "GL_EXT_texture_compression_s3tc GL_EXT_debug_label";
    Fill(1);
    EXPECT_TRUE(GetGpuCaps().has3DTexture);
    EXPECT_TRUE(GetGpuCapsGLES().hasVertexArrayObject);
    EXPECT_TRUE(GetGpuCaps().hasNativeDepthTexture);
    EXPECT_TRUE(GetGpuCaps().hasSRGBTextures);
    EXPECT_TRUE(GetGpuCaps().supportsTextureFormat[10]);
    EXPECT_TRUE(GetGpuCapsGLES().hasDebugLabel);

    g_Driver.extensions.clear();
    ReportCapture capture;
    Fill(1);
    EXPECT_TRUE(capture.Contains("glGetString(GL_EXTENSIONS) - failure\n"));
    EXPECT_FALSE(GetGpuCaps().has3DTexture);
    EXPECT_FALSE(GetGpuCapsGLES().hasVertexArrayObject);
    EXPECT_FALSE(GetGpuCaps().hasNativeDepthTexture);
    EXPECT_FALSE(GetGpuCaps().hasSRGBTextures);
    EXPECT_FALSE(GetGpuCaps().supportsTextureFormat[10]);
    EXPECT_FALSE(GetGpuCapsGLES().hasDebugLabel);
}

TEST_F(GpuCapsGLESTest, VendorWorkaroundsAndLimits)
{
    // An old Radeon: no swizzle, no BGRA32 format, no ES 3 compressed formats, storage only from 4.0.
    g_Driver.renderer = "AMD Radeon HD 4800 Series";
    g_Driver.vendor = "ATI Technologies Inc.";
    g_Driver.extensions = "GL_ARB_texture_storage GL_ARB_ES3_compatibility GL_ARB_texture_swizzle";
    g_Driver.integers[GL_MAJOR_VERSION] = 3;
    g_Driver.integers[GL_MINOR_VERSION] = 3;
    Fill(7);
    EXPECT_TRUE(GetGpuCapsGLES().isAMD);
    EXPECT_EQ(GetGpuCaps().glTextureSwizzleMode, 0);
    EXPECT_FALSE(GetGpuCaps().supportsTextureFormat[14]);
    for (int code = 41; code <= 47; ++code)
        EXPECT_FALSE(GetGpuCaps().supportsTextureFormat[code]) << code;
    EXPECT_FALSE(GetGpuCapsGLES().hasTextureStorage);
    g_Driver.integers[GL_MAJOR_VERSION] = 4;
    g_Driver.integers[GL_MINOR_VERSION] = 0;
    Fill(8);
    EXPECT_TRUE(GetGpuCapsGLES().hasTextureStorage);

    // Another GPU with the same extensions keeps them.
    g_Driver = FakeDriver();
    g_Driver.extensions = "GL_ARB_ES3_compatibility";
    g_Driver.integers[GL_MAJOR_VERSION] = 3;
    g_Driver.integers[GL_MINOR_VERSION] = 3;
    Fill(7);
    EXPECT_EQ(GetGpuCaps().glTextureSwizzleMode, 2);
    EXPECT_TRUE(GetGpuCaps().supportsTextureFormat[14]);
    EXPECT_TRUE(GetGpuCaps().supportsTextureFormat[41]);

    // No samples: both multisampling flags off and a maximum of 1.
    g_Driver = FakeDriver();
    g_Driver.extensions = "GL_EXT_multisampled_render_to_texture";
    g_Driver.integers[GL_MAX_SAMPLES] = 0;
    Fill(13);
    EXPECT_FALSE(GetGpuCaps().hasMultiSampledRenderTextures);
    EXPECT_FALSE(GetGpuCapsGLES().hasMultisampledRenderToTexture);
    EXPECT_EQ(GetGpuCapsGLES().maxSamples, 1);
    g_Driver.integers[GL_MAX_SAMPLES] = 4;
    Fill(13);
    EXPECT_TRUE(GetGpuCaps().hasMultiSampledRenderTextures);
    EXPECT_EQ(GetGpuCapsGLES().maxSamples, 4);

    // Limits read from the driver are capped.
    EXPECT_EQ(GetGpuCaps().maxTexImageUnits, 32);
    EXPECT_EQ(GetGpuCaps().maxMRTs, 8);
    g_Driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 0;
    Fill(13);
    EXPECT_EQ(GetGpuCaps().maxMRTs, 1);

    // Targets of mixed bit depths (deferred HDR keeps 8-bit targets beside its light target): all but ES 2.
    for (int level : {1, 2, 6, 13}) {
        g_Driver = FakeDriver();
        Fill(level);
        EXPECT_EQ(GetGpuCaps().hasIndependentMRTBitDepths, level != 1) << level;
    }
}

TEST_F(GpuCapsGLESTest, ProgramBinaryCacheIsOpenedOnlyWhereTheRulesAllow)
{
    struct Case
    {
        const char* renderer;
        const char* vendor;
        int level;
        int formats;
        const char* extensions;
        bool usable;
        bool binary;
    };
    const Case cases[] = {
        {"llvmpipe", "Mesa", 13, 1, "", true, true},
        {"Immersion GPU", "Mesa", 13, 1, "GL_ARB_get_program_binary", false, false},
        {"GC2000", "Vivante Corporation", 13, 1, "", false, false},
        {"llvmpipe", "Mesa", 13, 0, "", false, false},
        {"llvmpipe", "Mesa", 1, 1, "", false, false},
        {"llvmpipe", "Mesa", 1, 1, "GL_OES_get_program_binary", true, false},
        {"llvmpipe", "Mesa", 6, 1, "GL_ARB_get_program_binary", true, true},
    };
    for (const Case& c : cases) {
        g_Driver = FakeDriver();
        g_Driver.renderer = c.renderer;
        g_Driver.vendor = c.vendor;
        g_Driver.extensions = c.extensions;
        g_Driver.integers[GL_MAJOR_VERSION] = c.level == 6 ? 3 : 4;
        g_Driver.integers[GL_MINOR_VERSION] = c.level == 6 ? 2 : 5;
        g_Driver.integers[GL_NUM_PROGRAM_BINARY_FORMATS] = c.formats;
        g_CacheOpens = 0;
        Fill(c.level);
        EXPECT_EQ(GetGpuCapsGLES().canUseProgramBinaryCache, c.usable) << c.renderer << " " << c.level;
        EXPECT_EQ(GetGpuCapsGLES().hasProgramBinary, c.binary) << c.renderer << " " << c.level;
        EXPECT_EQ(g_CacheOpens, c.usable ? 1 : 0) << c.renderer << " " << c.level;
    }
}

TEST_F(GpuCapsGLESTest, ForceClampedUsesOnlyTheCoreOfTheLevel)
{
    g_Driver.extensions = "GL_OES_tessellation_shader GL_OES_geometry_shader GL_KHR_blend_equation_advanced "
                          "GL_KHR_texture_compression_astc_ldr GL_EXT_texture_compression_s3tc GL_ARB_texture_swizzle "
                          "GL_ARB_sparse_texture";
    g_Driver.integers[GL_MAJOR_VERSION] = 3;
    g_Driver.integers[GL_MINOR_VERSION] = 2;
    for (const bool clamped : {false, true}) {
        UseCommandLine(clamped ? std::vector<const char*>{"-force-clamped"} : std::vector<const char*>{});
        Fill(4);
        EXPECT_EQ(GetGpuCapsGLES().isClamped, clamped);
        // Still consulted at level 4.
        EXPECT_TRUE(GetGpuCapsGLES().hasTessellation);
        EXPECT_TRUE(GetGpuCapsGLES().hasGeometryShader);
        EXPECT_TRUE(GetGpuCapsGLES().hasAdvancedBlend);
        EXPECT_TRUE(GetGpuCaps().supportsTextureFormat[48]);
        // Not when clamped.
        EXPECT_EQ(GetGpuCaps().supportsTextureFormat[10] != 0, !clamped);
        EXPECT_EQ(GetGpuCaps().hasSparseTextures, clamped ? 0 : 1);
    }
    // At level 1 clamping turns the extension-only paths off too.
    g_Driver.extensions = "GL_OES_tessellation_shader GL_ARB_texture_swizzle";
    UseCommandLine({"-force-clamped"});
    Fill(1);
    EXPECT_FALSE(GetGpuCapsGLES().hasTessellation);
    EXPECT_EQ(GetGpuCaps().glTextureSwizzleMode, 0);
    UseCommandLine({});
    Fill(1);
    EXPECT_EQ(GetGpuCaps().glTextureSwizzleMode, 2);
}
