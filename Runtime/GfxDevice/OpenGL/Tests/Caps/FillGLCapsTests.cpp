#include "Platform/Win32/Display.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
// The driver a test describes: strings, limits and the compressed formats it lists.
struct FakeDriver
{
    std::map<unsigned, std::string> strings;
    std::map<unsigned, int> integers;
    std::vector<int> compressedFormats;
    bool stereo = false;
};

FakeDriver* g_Driver = nullptr;

const char* FakeGetString(unsigned name)
{
    auto found = g_Driver->strings.find(name);
    return found == g_Driver->strings.end() ? nullptr : found->second.c_str();
}

void FakeGetIntegerv(unsigned name, int* values)
{
    if (name == GL_COMPRESSED_TEXTURE_FORMATS) {
        for (size_t i = 0; i < g_Driver->compressedFormats.size(); ++i)
            values[i] = g_Driver->compressedFormats[i];
        return;
    }
    if (name == GL_NUM_COMPRESSED_TEXTURE_FORMATS) {
        *values = int(g_Driver->compressedFormats.size());
        return;
    }
    auto found = g_Driver->integers.find(name);
    if (found != g_Driver->integers.end())
        *values = found->second;
}

bool FakeGetBoolean(unsigned name)
{
    return name == GL_STEREO && g_Driver->stereo;
}

const GLCapsQueries kFakeQueries = {&FakeGetString, &FakeGetIntegerv, &FakeGetBoolean};

class FillGLCapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        GetGpuCaps().Initialize();
        unsetenv("ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        m_Driver.strings[GL_VERSION] = "2.1.2 NVIDIA 320.00";
        m_Driver.strings[GL_RENDERER] = "GeForce 9600 GT";
        m_Driver.strings[GL_VENDOR] = "NVIDIA Corporation";
        m_Driver.strings[GL_EXTENSIONS] = "GL_ARB_multitexture GL_EXT_framebuffer_object";
        m_Driver.integers = {{GL_MAX_TEXTURE_SIZE, 8192},      {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096},
                             {GL_MAX_TEXTURE_IMAGE_UNITS, 16}, {GL_MAX_TEXTURE_COORDS, 8},
                             {GL_MAX_TEXTURE_UNITS, 4},        {GL_MAX_VERTEX_ATTRIBS, 16},
                             {GL_MAX_DRAW_BUFFERS, 8}};
        g_Driver = &m_Driver;
        SetGLCapsQueries(&kFakeQueries);
        SetDisplayVideoMemory(256.0f, "registry");
    }

    void TearDown() override
    {
        SetGLCapsQueries(nullptr);
        g_Driver = nullptr;
        ResetDisplayVideoMemory();
        unsetenv("ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        GetGpuCaps() = m_SavedCaps;
    }

    // The log of one filling of fresh capabilities.
    std::string Fill()
    {
        GetGpuCaps().Initialize();
        ReportCapture capture;
        FillGLCaps(GetGpuCaps());
        return capture.Finish();
    }

    static bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

    FakeDriver m_Driver;
    GpuCaps m_SavedCaps;
};
} // namespace

TEST_F(FillGLCapsTest, VersionTextsGiveTheVersionNumberAndLine)
{
    struct Case
    {
        const char* raw;
        int version;
        const char* line;
        int shaderCaps;
    };
    const Case cases[] = {
        {"2.1.2 NVIDIA 320.00", 21, "OpenGL 2.1 [2.1.2 NVIDIA 320.00]", 30},
        {"4.5.0 NVIDIA 390.1", 45, "OpenGL 4.5 [4.5.0 NVIDIA 390.1]", 30},
        {"1.5", 15, "OpenGL 1.5 [1.5]", 20},
        {"3", 30, "OpenGL 3.0 [3]", 30},           // no point: minor 0
        {"4.", 40, "OpenGL 4.0 [4.]", 30},         // the text ends after the point
        {"10.2x", 102, "OpenGL 10.2 [10.2x]", 30}, // two-digit major
        {"x4.5", 0, "OpenGL 0.0 [x4.5]", 20},      // no leading digits
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 45, "OpenGL 4.5 [4.5 (Compatibility Profile) Mesa 22.3.6]", 30},
    };
    for (const Case& c : cases) {
        m_Driver.strings[GL_VERSION] = c.raw;
        std::string log = Fill();
        EXPECT_EQ(GetGpuCaps().glVersion, c.version) << c.raw;
        EXPECT_EQ(std::string(GetGpuCaps().fixedVersionString.c_str()), c.line) << c.raw;
        EXPECT_EQ(std::string(GetGpuCaps().driverVersionString.c_str()), c.raw);
        EXPECT_EQ(GetGpuCaps().shaderCaps, c.shaderCaps) << c.raw;
        EXPECT_TRUE(Has(log, std::string("OpenGL:\n    Version:  ") + c.line + "\n")) << log;
    }
}

TEST_F(FillGLCapsTest, MissingDriverStringsReadAsEmpty)
{
    m_Driver.strings.clear();
    std::string log = Fill();
    EXPECT_EQ(GetGpuCaps().glVersion, 0);
    EXPECT_EQ(std::string(GetGpuCaps().fixedVersionString.c_str()), "OpenGL 0.0 []");
    EXPECT_EQ(std::string(GetGpuCaps().rendererString.c_str()), "");
    EXPECT_FALSE(IsGLExtensionSupported("GL_EXT_framebuffer_object"));
    EXPECT_TRUE(Has(log, "    Renderer: \n    Vendor:   \n")) << log;
}

TEST_F(FillGLCapsTest, LogNamesTheDriverAndTheDisplay)
{
    std::string log = Fill();
    EXPECT_TRUE(Has(log, "    Renderer: GeForce 9600 GT\n    Vendor:   NVIDIA Corporation\n")) << log;
    EXPECT_TRUE(Has(log, "    VRAM:     256 MB (via registry)\n")) << log;
    EXPECT_TRUE(Has(log, "    Extensions: GL_ARB_multitexture GL_EXT_framebuffer_object\n")) << log;
    EXPECT_FALSE(Has(log, "    Driver:")) << log; // the display part knows no driver
    EXPECT_EQ(std::string(GetGpuCaps().driverLibraryString.c_str()), "n/a");
    EXPECT_EQ(GetGpuCaps().vendorID, 0);
    EXPECT_EQ(GetGpuCaps().rendererID, 0);
    EXPECT_EQ(GetGpuCaps().videoMemoryMB, 256.0f);
    EXPECT_TRUE(GetGpuCapsGL().isNVIDIA);
    EXPECT_TRUE(GetGpuCapsGL().driverWorkaroundsActive);
    EXPECT_TRUE(Has(log, "GL: Detected 256 MB VRAM\n")) << log;
}

TEST_F(FillGLCapsTest, SiSCardReportingGL2IsTreatedAsGL11)
{
    struct Case
    {
        const char* vendor;
        const char* renderer;
        const char* version;
        bool fixed;
    };
    const Case cases[] = {
        {"SiS", "SiS 630/730", "2.0 SiS", true}, {"SiS Corporation", "Compatible VGA", "3.0", true},
        {"SiS", "SiS 630/730", "1.5", false}, // already old enough
        {"Silicon", "630/730", "2.0", false}, // another vendor
        {"SiS", "SiS 661", "2.0", false},
    };
    for (const Case& c : cases) {
        m_Driver.strings[GL_VENDOR] = c.vendor;
        m_Driver.strings[GL_RENDERER] = c.renderer;
        m_Driver.strings[GL_VERSION] = c.version;
        std::string log = Fill();
        EXPECT_EQ(Has(log, "GL: Wrong GL version reported, treating as GL 1.1\n"), c.fixed) << c.renderer;
        if (c.fixed) {
            EXPECT_EQ(GetGpuCaps().glVersion, 11);
            EXPECT_EQ(std::string(GetGpuCaps().fixedVersionString.c_str()),
                      std::string("OpenGL 1.1 [") + c.version + "]");
            EXPECT_EQ(GetGpuCaps().shaderCaps, 20);
        }
    }
}

TEST_F(FillGLCapsTest, Intel965LosesRenderTexturesAndShadows)
{
    m_Driver.strings[GL_VENDOR] = "Intel";
    m_Driver.strings[GL_RENDERER] = "Intel 965/963 Graphics Media Accelerator";
    m_Driver.strings[GL_VERSION] = "2.1.0 - Build 8.15.10.1930";
    m_Driver.strings[GL_EXTENSIONS] = "GL_EXT_framebuffer_object GL_ARB_depth_texture GL_ARB_draw_buffers";
    std::string log = Fill();
    const GpuCaps& caps = GetGpuCaps();
    EXPECT_TRUE(Has(log, "GL: Disabling render to texture on Intel card (buggy)\n"
                         "GL: disabling shadows on Intel 9xx (buggy)\n"))
        << log;
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_FALSE(GetGpuCapsGL().hasMipMappedRenderTextures);
    EXPECT_EQ(caps.maxMRTs, 1);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], 0) << format;

    // Another Intel card keeps render textures but not depth ones.
    m_Driver.strings[GL_RENDERER] = "Intel GMA 4500";
    log = Fill();
    EXPECT_FALSE(Has(log, "Disabling render to texture")) << log;
    EXPECT_TRUE(Has(log, "GL: disabling shadows on Intel 9xx (buggy)\n")) << log;
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_EQ(caps.supportsRenderTextureFormat[kRTFormatDepth], 0);
    EXPECT_EQ(caps.supportsRenderTextureFormat[kRTFormatARGB32], 1);
    EXPECT_EQ(caps.maxMRTs, 8);

    // Above GL 3.0 Intel drivers are left alone.
    m_Driver.strings[GL_VERSION] = "3.1.0";
    log = Fill();
    EXPECT_FALSE(Has(log, "Intel 9xx")) << log;
    EXPECT_EQ(caps.supportsRenderTextureFormat[kRTFormatDepth], 1);
}

TEST_F(FillGLCapsTest, EnvironmentVariableTurnsWorkaroundsOff)
{
    m_Driver.strings[GL_VENDOR] = "SiS";
    m_Driver.strings[GL_RENDERER] = "Intel 965/963 630/730";
    m_Driver.strings[GL_VERSION] = "2.0";
    SetDisplayVideoMemory(16.0f, "fallback");
    for (const char* value : {"YES", "yes", "Yes"}) {
        setenv("ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", value, 1);
        std::string log = Fill();
        EXPECT_TRUE(Has(log, "GL: disabling graphics workarounds\n")) << value;
        EXPECT_FALSE(Has(log, "GL: Wrong GL version")) << log;
        EXPECT_FALSE(Has(log, "GL: Detected")) << log;
        EXPECT_FALSE(Has(log, "suspiciously low")) << log;
        EXPECT_FALSE(Has(log, "GL: disabling shadows")) << log;
        EXPECT_EQ(GetGpuCaps().glVersion, 20);
        EXPECT_EQ(GetGpuCaps().videoMemoryMB, 16.0f);
        EXPECT_FALSE(GetGpuCapsGL().driverWorkaroundsActive);
    }
    // Any other value leaves them on.
    setenv("ORBEL_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes please", 1);
    std::string log = Fill();
    EXPECT_FALSE(Has(log, "GL: disabling graphics workarounds")) << log;
    EXPECT_EQ(GetGpuCaps().glVersion, 11);
}

TEST_F(FillGLCapsTest, LowVideoMemoryIsRaisedTo32)
{
    SetDisplayVideoMemory(16.0f, "fallback");
    std::string log = Fill();
    EXPECT_TRUE(Has(log, "    VRAM:     16 MB (via fallback)\n")) << log;
    EXPECT_TRUE(Has(log, "GL: Detected 16 MB VRAM\n"
                         "GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n"))
        << log;
    EXPECT_EQ(GetGpuCaps().videoMemoryMB, 32.0f);

    SetDisplayVideoMemory(32.0f, "fallback");
    log = Fill();
    EXPECT_FALSE(Has(log, "suspiciously low")) << log;
    EXPECT_EQ(GetGpuCaps().videoMemoryMB, 32.0f);
}

TEST_F(FillGLCapsTest, LimitsAreClamped)
{
    struct Case
    {
        unsigned name;
        int reported;
        int GpuCaps::*field;
        int stored;
    };
    const Case cases[] = {
        {GL_MAX_TEXTURE_COORDS, 16, &GpuCaps::maxTexCoords, 8},
        {GL_MAX_TEXTURE_UNITS, 0, &GpuCaps::maxTexUnits, 1},
        {GL_MAX_TEXTURE_UNITS, 64, &GpuCaps::maxTexUnits, 32},
        {GL_MAX_TEXTURE_IMAGE_UNITS, 40, &GpuCaps::maxTexImageUnits, 32},
        {GL_MAX_TEXTURE_SIZE, 16384, &GpuCaps::maxRenderTextureSize, 16384},
    };
    for (const Case& c : cases) {
        m_Driver.integers[c.name] = c.reported;
        Fill();
        EXPECT_EQ(GetGpuCaps().*c.field, c.stored) << std::hex << c.name << std::dec << " " << c.reported;
    }
    m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = 29;
    Fill();
    EXPECT_EQ(GetGpuCapsGL().maxVertexAttribs, 16);

    // Unanswered unit queries stay at 1.
    m_Driver.integers.erase(GL_MAX_TEXTURE_COORDS);
    m_Driver.integers.erase(GL_MAX_TEXTURE_IMAGE_UNITS);
    Fill();
    EXPECT_EQ(GetGpuCaps().maxTexCoords, 1);
    EXPECT_EQ(GetGpuCaps().maxTexImageUnits, 1);

    // Render targets at once only with the draw-buffers extension, and within 1..8.
    struct Targets
    {
        const char* extensions;
        int reported, stored;
    };
    for (const Targets& t : {Targets{"GL_ARB_draw_buffers", 12, 8}, Targets{"GL_ARB_draw_buffers", 0, 1},
                             Targets{"GL_ARB_draw_buffers", 4, 4}, Targets{"", 8, 1}}) {
        m_Driver.strings[GL_EXTENSIONS] = t.extensions;
        m_Driver.integers[GL_MAX_DRAW_BUFFERS] = t.reported;
        Fill();
        EXPECT_EQ(GetGpuCaps().maxMRTs, t.stored) << t.extensions << " " << t.reported;
    }
}

TEST_F(FillGLCapsTest, ExtensionsDecideTheFlags)
{
    m_Driver.strings[GL_VERSION] = "1.4";
    m_Driver.strings[GL_EXTENSIONS] =
        "GL_EXT_blend_func_separate GL_EXT_blend_subtract GL_EXT_blend_minmax GL_EXT_texture_filter_anisotropic "
        "GL_ARB_multisample GL_EXT_framebuffer_multisample GL_EXT_framebuffer_object GL_ATI_fragment_shader";
    m_Driver.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    m_Driver.integers[GL_MAX_SAMPLES_EXT] = 8;
    m_Driver.strings[GL_VENDOR] = "ATI Technologies Inc.";
    Fill();
    const GpuCaps& caps = GetGpuCaps();
    const GpuCapsGL& gl = GetGpuCapsGL();
    // Separate blend functions without separate equations lose subtract and min/max.
    EXPECT_TRUE(caps.hasSeparateAlphaBlend);
    EXPECT_FALSE(caps.hasBlendSub);
    EXPECT_FALSE(caps.hasBlendMinMax);
    EXPECT_EQ(caps.maxAnisoLevel, 16);
    EXPECT_EQ(gl.maxSamples, 8);
    EXPECT_TRUE(gl.hasMultiSample);
    EXPECT_FALSE(gl.alwaysUploadUniforms); // ATI compares uniform values
    EXPECT_TRUE(gl.isATI);
    EXPECT_TRUE(caps.has3DTexture); // GL 1.4 has 3D textures
    EXPECT_EQ(caps.npot, 0);
    EXPECT_FALSE(gl.hasFloatTextures);
    EXPECT_EQ(caps.supportsTextureFormat[6], 0);
    EXPECT_EQ(caps.supportsTextureFormat[5], 1);

    m_Driver.strings[GL_EXTENSIONS] += " GL_EXT_blend_equation_separate GL_ARB_texture_non_power_of_two";
    Fill();
    EXPECT_TRUE(caps.hasBlendSub);
    EXPECT_TRUE(caps.hasBlendMinMax);
    EXPECT_EQ(caps.npot, 2);
    EXPECT_EQ(caps.npotRT, 2);

    m_Driver.strings[GL_EXTENSIONS] = "";
    m_Driver.strings[GL_VERSION] = "1.1";
    Fill();
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_EQ(gl.maxSamples, 1);
    EXPECT_FALSE(caps.has3DTexture);
    EXPECT_FALSE(caps.hasMipLevelBias);
    EXPECT_TRUE(caps.hasIndependentMRTBitDepths); // fixed: targets of mixed bit depths need no extension
}

TEST_F(FillGLCapsTest, S3TCNeedsEveryFormatListed)
{
    m_Driver.strings[GL_EXTENSIONS] = "GL_EXT_texture_compression_s3tc";
    m_Driver.compressedFormats = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0x1234, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                  GL_COMPRESSED_RGBA_S3TC_DXT3_EXT};
    Fill();
    EXPECT_TRUE(GetGpuCaps().hasS3TCCompression);

    m_Driver.compressedFormats = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    Fill();
    EXPECT_FALSE(GetGpuCaps().hasS3TCCompression);

    m_Driver.compressedFormats = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                  GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    m_Driver.strings[GL_EXTENSIONS] = "";
    Fill();
    EXPECT_FALSE(GetGpuCaps().hasS3TCCompression);
}

TEST_F(FillGLCapsTest, RenderTextureFormatsFollowTheExtensions)
{
    struct Case
    {
        const char* extensions;
        std::vector<int> supported;
    };
    const Case cases[] = {
        {"", {8}},
        {"GL_EXT_framebuffer_object", {0, 4, 5, 6, 7, 8}},
        {"GL_EXT_framebuffer_object GL_ARB_depth_texture GL_ARB_texture_float GL_ARB_half_float_pixel "
         "GL_ARB_color_buffer_float GL_ARB_texture_rg",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16}},
        {"GL_EXT_framebuffer_object GL_ARB_texture_float GL_APPLE_float_pixels", {0, 4, 5, 6, 7, 8, 11}},
    };
    for (const Case& c : cases) {
        m_Driver.strings[GL_EXTENSIONS] = c.extensions;
        Fill();
        for (int format = 0; format <= 16; ++format) {
            if (format == 9)
                continue; // left to the device layer
            bool expected = std::find(c.supported.begin(), c.supported.end(), format) != c.supported.end();
            EXPECT_EQ(GetGpuCaps().supportsRenderTextureFormat[format] != 0, expected)
                << c.extensions << " format " << format;
        }
    }
}

TEST(GLCapsDisplay, PrimaryDisplayIDsAreZeroOnTheStandIn)
{
    int vendor = -1, device = -1;
    GetPrimaryDisplayDeviceIDs(vendor, device);
    EXPECT_EQ(vendor, 0);
    EXPECT_EQ(device, 0);
}

TEST_F(FillGLCapsTest, WithoutAnySourceTheVideoMemoryIs64MB)
{
    ResetDisplayVideoMemory();
    SetDxgiAdapterMemoryQuery(nullptr);
    // A root without records of any card.
    SetDisplaySysfsRoot("/nonexistent-orbel-sysfs");
    const std::string log = Fill();
    SetDisplaySysfsRoot("");
    EXPECT_TRUE(Has(log, "    VRAM:     64 MB (via fallback)\n")) << log;
    EXPECT_FALSE(Has(log, "    Driver:")) << log;
    EXPECT_EQ(GetGpuCaps().videoMemoryMB, 64.0f);
}
