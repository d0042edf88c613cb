#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GLES/RenderTextureProbeGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/FakeCapsDriver.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLApiFixture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/TestCommandLine.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// The internal format each probed code is tried with, in probing order.
struct ProbedFormat
{
    int code;
    GLenum internalFormat;
};
const ProbedFormat kProbeOrder[] = {
    {4, GL_RGB565},   {5, GL_RGBA4},  {6, GL_RGB5_A1}, {14, GL_R32F},   {12, GL_RG32F},
    {11, GL_RGBA32F}, {15, GL_R16F},  {13, GL_RG16F},  {2, GL_RGBA16F}, {8, GL_RGB10_A2},
    {17, GL_RGBA32I}, {18, GL_RG32I}, {19, GL_R32I},
};

// Object names the driver hands out while the probe runs lie far below this.
constexpr unsigned kNamesLookedAt = 1024;

bool AnyNameAlive(const char* query)
{
    using IsName = unsigned char (*)(unsigned);
    auto isName = reinterpret_cast<IsName>(GetGLProcAddress(query));
    for (unsigned name = 1; name < kNamesLookedAt; ++name)
        if (isName(name) != 0)
            return true;
    return false;
}

class RenderTextureProbeTest : public GLApiFixture
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        m_SavedSection = GetGpuCapsGLES();
        GLApiFixture::SetUp();
    }
    void TearDown() override
    {
        SetGpuCapsGLESQueries(nullptr);
        m_CommandLine.Use({});
        GetGpuCaps() = m_SavedCaps;
        GetGpuCapsGLES() = m_SavedSection;
    }

    // Runs the probe on a table that starts all set, so a code left alone shows as set; answers the internal
    // formats of the textures made, in order.
    std::vector<GLenum> Probe()
    {
        for (uint8_t& supported : GetGpuCaps().supportsRenderTextureFormat)
            supported = 1;
        GLCallRecorder recorder(api.gl);
        ProbeRenderTextureFormatsGLES(api, GetGpuCaps());
        std::vector<GLenum> formats;
        for (const GLCall& call : recorder.Calls()) {
            const std::string name = call.name;
            if (name == "glTexStorage2D" || name == "glTextureStorage2D")
                formats.push_back(static_cast<GLenum>(call.args[2]));
            else if (name == "glTexImage2D")
                formats.push_back(static_cast<GLenum>(call.args[2]));
        }
        EXPECT_EQ(recorder.Count("glFramebufferTexture2D", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D}),
                  formats.size());
        return formats;
    }

    // The capabilities of a described driver at a level; its extensions stay installed for the probe, which tries
    // the formats on Mesa's context.
    void FillFromFakeDriver(int level, const std::string& extensions, const std::vector<const char*>& options)
    {
        g_Driver = FakeDriver();
        g_Driver.extensions = extensions;
        g_Driver.integers[GL_NUM_PROGRAM_BINARY_FORMATS] = 0;
        m_CommandLine.Use(options);
        SetGpuCapsGLESQueries(&kFakeQueries);
        ReportCapture quiet;
        GetGpuCaps().Initialize();
        InitGpuCapsGLES(api, GetGpuCaps(), level);
    }

    GpuCaps m_SavedCaps;
    GpuCapsGLES m_SavedSection;
    TestCommandLine m_CommandLine;
};
} // namespace

TEST_F(RenderTextureProbeTest, OnMesaEveryProbedFormatRendersAndTheTableFollowsTheCapabilities)
{
    // The wrapper's initialisation probed already.
    const uint8_t* table = GetGpuCaps().supportsRenderTextureFormat;
    for (int code = 0; code < kRenderTextureFormatCount; ++code) {
        // 10 is never renderable here, 20 and 21 keep the record's defaults (off); 7 and 9 keep theirs (on).
        const bool expected = code != 10 && code != 20 && code != 21;
        EXPECT_EQ(table[code] != 0, expected) << "render-texture format " << code;
    }

    std::vector<GLenum> everyProbe;
    for (const ProbedFormat& probed : kProbeOrder)
        everyProbe.push_back(probed.internalFormat);
    EXPECT_EQ(Probe(), everyProbe);
}

TEST_F(RenderTextureProbeTest, LeavesNoObjectAliveAndNothingBoundWithAndWithoutDirectStateAccess)
{
    ASSERT_TRUE(GetGpuCapsGLES().hasDirectStateAccess);
    for (bool directStateAccess : {true, false}) {
        SCOPED_TRACE(directStateAccess ? "direct state access" : "bound edits");
        GetGpuCapsGLES().hasDirectStateAccess = directStateAccess;
        EXPECT_EQ(Probe().size(), std::size(kProbeOrder));
        EXPECT_EQ(api.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(AnyNameAlive("glIsTexture"));
        EXPECT_FALSE(AnyNameAlive("glIsFramebuffer"));
        for (GLenum binding : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_TEXTURE_BINDING_2D})
            EXPECT_EQ(api.GetInteger(binding), 0) << binding;
        EXPECT_EQ(api.GetFramebufferBinding(kGLTargetDrawFramebuffer), 0u);
        EXPECT_EQ(api.GetFramebufferBinding(kGLTargetReadFramebuffer), 0u);
    }
}

TEST_F(RenderTextureProbeTest, CapabilityRulesDecideWhichFormatsAreTriedAtAll)
{
    struct Case
    {
        const char* name;
        int level;
        const char* extensions;
        std::vector<const char*> options;
        std::set<int> tried;
        bool depth, shadowMap, r8;
    };
    const std::string halfAndRG = "GL_EXT_texture_rg GL_OES_texture_half_float GL_EXT_color_buffer_half_float "
                                  "GL_EXT_texture_type_2_10_10_10_REV GL_OES_depth_texture GL_EXT_shadow_samplers";
    const Case cases[] = {
        {"ES 2.0 without extensions", 1, "", {}, {4, 5, 6}, false, false, false},
        {"ES 2.0 with half-float colour buffers", 1, halfAndRG.c_str(), {}, {4, 5, 6, 15, 13, 2, 8}, true, true, true},
        // Clamped: two-channel textures and half-float colour buffers need their extensions, packed 10-10-10-2
        // and depth textures do not.
        {"ES 2.0 clamped", 1, halfAndRG.c_str(), {"-force-clamped"}, {4, 5, 6, 8}, true, true, false},
        {"ES 2.0 with float textures",
         1,
         "GL_ARB_texture_float GL_ARB_texture_rg",
         {},
         {4, 5, 6, 14, 12, 11, 15, 13, 2},
         false,
         false,
         true},
        {"ES 3.1 clamped",
         3,
         "",
         {"-force-clamped"},
         {4, 5, 6, 14, 12, 11, 15, 13, 2, 8, 17, 18, 19},
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillFromFakeDriver(c.level, c.extensions, c.options);
        std::vector<GLenum> expected;
        for (const ProbedFormat& probed : kProbeOrder)
            if (c.tried.count(probed.code) != 0)
                expected.push_back(probed.internalFormat);
        EXPECT_EQ(Probe(), expected);

        const uint8_t* table = GetGpuCaps().supportsRenderTextureFormat;
        for (const ProbedFormat& probed : kProbeOrder)
            EXPECT_EQ(table[probed.code] != 0, c.tried.count(probed.code) != 0) << "format " << probed.code;
        EXPECT_EQ(table[kRTFormatARGB32], 1);
        EXPECT_EQ(table[kRTFormatDepth] != 0, c.depth);
        EXPECT_EQ(table[kRTFormatShadowMap] != 0, c.shadowMap);
        EXPECT_EQ(table[16] != 0, c.r8);
        EXPECT_EQ(table[10], 0);
        for (int kept : {int(kRTFormatDefault), int(kRTFormatDefaultHDR), 20, 21})
            EXPECT_EQ(table[kept], 1) << "format " << kept << " is not the probe's";
        EXPECT_EQ(api.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
