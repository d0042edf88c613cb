#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstring>
#include <vector>

namespace {
class LegacySurfaceTest : public LegacyDeviceTest
{
protected:
    void TearDown() override
    {
        for (RenderSurface*& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        LegacyDeviceTest::TearDown();
    }

    RenderSurface* Color(int width, int height, int format, int dimension = 2, int samples = 1, bool texture = true)
    {
        const TextureID id = texture ? m_Device->CreateTextureID() : TextureID(0);
        m_Surfaces.push_back(
            m_Device->CreateRenderColorSurface(id, width, height, samples, 1, dimension, format, 0));
        return m_Surfaces.back();
    }

    RenderSurface* Depth(int width, int height)
    {
        m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(TextureID(0), width, height, 1, 2, 2, 0));
        return m_Surfaces.back();
    }

    void Bind(RenderSurface* color, RenderSurface* depth, int face = 0, uint32_t flags = 0)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = face;
        setup.flags = flags;
        m_Device->SetRenderTargets(setup);
    }

    std::vector<RenderSurface*> m_Surfaces;
};
} // namespace

TEST_F(LegacySurfaceTest, ARenderTextureClearedRedReadsBackRedAndFloatsAsARGB)
{
    RenderSurface* color = Color(64, 64, 0);
    RenderSurface* depth = Depth(64, 64);
    Bind(color, depth);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const float red[4] = {1, 0, 0, 1};
    m_Device->Clear(7, red, 1.0f, 0);
    Image image(64, 64, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 64, 64, 0, 0));
    for (int probe : {0, 63 * 64 + 63, 32 * 64 + 5}) {
        const uint8_t* texel = image.GetImageData() + probe * 4;
        EXPECT_EQ(texel[0], 255) << probe;
        EXPECT_EQ(texel[1], 0) << probe;
        EXPECT_EQ(texel[3], 255) << probe;
    }
    const float mixed[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(1, mixed, 1.0f, 0);
    Image floats(2, 2, kTexFormatARGBFloat);
    ASSERT_TRUE(m_Device->ReadbackImage(floats, 3, 3, 2, 2, 0, 0));
    const float* texel = reinterpret_cast<const float*>(floats.GetImageData());
    EXPECT_NEAR(texel[0], 1.0f, 0.01f);
    EXPECT_NEAR(texel[1], 0.25f, 0.01f);
    EXPECT_NEAR(texel[2], 0.5f, 0.01f);
    EXPECT_NEAR(texel[3], 0.75f, 0.01f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacySurfaceTest, TheSameSetupSendsNothingUnlessForcedAndCubeFacesClampAndTargetsTakeTheViewport)
{
    // A bound target takes the whole viewport at its level (a 2048 shadow map's must not stay for a 32 target).
    m_Device->SetViewport(RectInt{0, 0, 2048, 2048});
    RenderSurface* color = Color(32, 32, 0);
    Bind(color, nullptr);
    EXPECT_EQ(Journal().Count("glViewport", {0, 0, 32, 32}), 1u);
    RectInt viewport;
    m_Device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 32);
    Journal().Clear();
    Bind(color, nullptr);
    EXPECT_TRUE(Journal().Calls().empty());
    Bind(color, nullptr, 0, 16);
    EXPECT_EQ(Journal().Count("glBindFramebufferEXT"), 1u);

    RenderSurface* cube = Color(16, 16, 0, 4);
    Journal().Clear();
    Bind(cube, nullptr, 9);
    EXPECT_EQ(Journal().Count("glFramebufferTexture2DEXT",
                              {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}),
              1u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {
int g_StorageCallsAt[9] = {};
GLenum g_NextError = GL_NO_ERROR;
void GLAPIENTRY FakeMultisampleStorage(GLenum, GLsizei samples, GLenum, GLsizei, GLsizei)
{
    ++g_StorageCallsAt[samples & 7];
    g_NextError = samples > 4 ? GL_OUT_OF_MEMORY : GL_NO_ERROR;
}
GLenum GLAPIENTRY FakeGetError()
{
    const GLenum error = g_NextError;
    g_NextError = GL_NO_ERROR;
    return error;
}
void GLAPIENTRY FakeStorage(GLenum, GLenum, GLsizei, GLsizei)
{
    ++g_StorageCallsAt[1];
}
} // namespace

TEST_F(LegacySurfaceTest, MultisampledStorageStepsDownToWhatTheDriverTakes)
{
    GetGpuCapsGL().maxSamples = 8;
    GLLegacyEntryPoints& gl = GetGLLegacyEntryPoints();
    const GLLegacyEntryPoints saved = gl;
    gl.RenderbufferStorageMultisampleEXT = &FakeMultisampleStorage;
    gl.GetError = &FakeGetError;
    gl.RenderbufferStorageEXT = &FakeStorage;
    std::fill(std::begin(g_StorageCallsAt), std::end(g_StorageCallsAt), 0);
    Color(32, 32, 0, 2, 8, false);
    gl = saved;
    // 8 samples fail, then 7, 6 and 5; 4 is taken and nothing falls back to one sample.
    EXPECT_EQ(g_StorageCallsAt[0], 1); // 8 & 7
    EXPECT_EQ(g_StorageCallsAt[5], 1);
    EXPECT_EQ(g_StorageCallsAt[4], 1);
    EXPECT_EQ(g_StorageCallsAt[3], 0);
    EXPECT_EQ(g_StorageCallsAt[1], 0);
}

TEST_F(LegacySurfaceTest, DestroyingTheActiveTargetAndResolvingNonColourSurfacesWarn)
{
    RenderSurface* color = Color(32, 32, 0);
    RenderSurface* depth = Depth(32, 32);
    Bind(color, depth);
    {
        ReportCapture capture;
        Journal().Clear();
        m_Device->DestroyRenderSurface(m_Surfaces[0]);
        EXPECT_TRUE(capture.Contains("RenderTexture warning: Destroying active render texture. Switching to main "
                                     "context."))
            << capture.Finish();
        EXPECT_EQ(Journal().Count("glBindFramebufferEXT", {GL_FRAMEBUFFER, 0}), 1u);
        EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    }
    {
        ReportCapture capture;
        RenderSurface* other = Color(32, 32, 0);
        m_Device->ResolveColorSurface(depth, other);
        EXPECT_TRUE(capture.Contains("RenderTexture: Resolving non-color surfaces.")) << capture.Finish();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacySurfaceTest, AGrabFromASingleSampledTargetWritesTheTextureFromItsOrigin)
{
    RenderSurface* source = Color(64, 64, 0);
    RenderSurface* grab = Color(32, 32, 0);
    Bind(source, nullptr);
    const float green[4] = {0, 1, 0, 1};
    m_Device->Clear(1, green, 1.0f, 0);
    Journal().Clear();
    m_Device->GrabIntoRenderTexture(grab, nullptr, 16, 8, 16, 16);
    EXPECT_EQ(Journal().Count("glCopyTexSubImage2D", {GL_TEXTURE_2D, 0, 0, 0, 16, 8, 16, 16}), 1u);
    EXPECT_EQ(Journal().Count("glBlitFramebufferEXT"), 0u);
    uint8_t texels[32 * 32 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(texels[1], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
