#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLFramebufferFixture.h"

#include <cstring>

namespace {
RenderSurfaceGLES PlainSurface(TextureID texture, GLuint renderbuffer, uint32_t flags = 0)
{
    RenderSurfaceGLES surface;
    std::memset(&surface, 0, sizeof(surface));
    surface.textureID = texture;
    surface.renderbuffer = renderbuffer;
    surface.flags = flags;
    return surface;
}

TEST(GLFramebufferKey, CubeFacesMakeDistinctKeys_FaceMinusOneOrdersFirst)
{
    RenderSurfaceGLES color = PlainSurface(12, 0);
    const GLFramebufferKey none = MakeFramebufferKey(MakeSurfaceSetup(&color, nullptr, -1));
    const GLFramebufferKey face0 = MakeFramebufferKey(MakeSurfaceSetup(&color, nullptr, 0));
    EXPECT_FALSE(none == face0);
    EXPECT_TRUE(none < face0);
    EXPECT_FALSE(face0 < none);
}

TEST(GLFramebufferKey, LonePlaceholderColour_HasTheKeyOfADepthOnlySetup)
{
    RenderSurfaceGLES placeholder = PlainSurface(0, 7, kSurfaceCreateNeverUsed);
    RenderSurfaceGLES depth = PlainSurface(0, 9);
    const GLFramebufferKey withPlaceholder = MakeFramebufferKey(MakeSurfaceSetup(&placeholder, &depth, -1));
    const GLFramebufferKey depthOnly = MakeFramebufferKey(MakeSurfaceSetup(nullptr, &depth, -1));
    EXPECT_TRUE(withPlaceholder == depthOnly);
    EXPECT_FALSE(withPlaceholder < depthOnly || depthOnly < withPlaceholder);
    EXPECT_EQ(0u, withPlaceholder.colorCount);
}

TEST(GLFramebufferKey, EqualSetupsFromDifferentMemory_CompareEqual)
{
    // Setups filled with different garbage beyond their used slots still give byte-equal keys.
    RenderSurfaceGLES color = PlainSurface(15, 3);
    RenderTargetSetup a = MakeSurfaceSetup(&color, nullptr, 2);
    RenderTargetSetup b;
    std::memset(&b, 0xAB, sizeof(b));
    b.color[0] = &color;
    b.colorCount = 1;
    b.depth = nullptr;
    b.mipLevel = 0;
    b.cubeFace = 2;
    const GLFramebufferKey left = MakeFramebufferKey(a);
    const GLFramebufferKey right = MakeFramebufferKey(b);
    EXPECT_EQ(0, std::memcmp(&left, &right, sizeof(left)));
}

class GLFramebufferCacheTest : public GLFramebufferFixture
{
};

TEST_F(GLFramebufferCacheTest, EqualSetups_ShareOneFramebuffer_CubeFacesGetTheirOwn)
{
    RenderSurfaceGLES& color = NewSurface(8, 8);
    GLCallRecorder recorder(api.gl);
    const GLuint first = state->GetFramebuffer(Setup(&color, nullptr));
    const GLuint again = state->GetFramebuffer(Setup(&color, nullptr));
    EXPECT_EQ(first, again);
    EXPECT_EQ(1u, recorder.Count("glGenFramebuffers"));
    EXPECT_EQ(1u, recorder.Count("glFramebufferTexture2D", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                                            static_cast<int64_t>(GLTexture(color.textureID))}));

    const GLuint face0 = state->GetFramebuffer(Setup(&color, nullptr, 0));
    EXPECT_NE(first, face0);
    EXPECT_EQ(2u, recorder.Count("glGenFramebuffers"));
    EXPECT_TRUE(api.CheckFramebufferStatus(first, true));
    // The draw binding is what it was before the framebuffers were made.
    EXPECT_EQ(0u, api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
}

TEST_F(GLFramebufferCacheTest, DeletingASharedDepthTexture_DeletesEveryFramebufferUsingIt)
{
    RenderSurfaceGLES& depth = NewSurface(16, 16, true);
    RenderSurfaceGLES& colorA = NewSurface(16, 16);
    RenderSurfaceGLES& colorB = NewSurface(16, 16);
    RenderSurfaceGLES& other = NewSurface(16, 16);
    const GLuint a = state->GetFramebuffer(Setup(&colorA, &depth));
    state->GetFramebuffer(Setup(&colorB, &depth));
    state->GetFramebuffer(Setup(nullptr, &depth));
    const GLuint kept = state->GetFramebuffer(Setup(&other, nullptr));
    EXPECT_TRUE(api.CheckFramebufferStatus(a, true));
    const size_t before = state->GetCachedFramebufferCount();
    api.BindFramebuffer(kGLTargetDrawFramebuffer, a);

    GLCallRecorder recorder(api.gl);
    state->RemoveFramebuffersUsingTexture(depth.textureID);
    EXPECT_EQ(3u, recorder.Count("glDeleteFramebuffers"));
    EXPECT_EQ(before - 3, state->GetCachedFramebufferCount());
    // The bound one was among them: the default framebuffer takes its place.
    EXPECT_EQ(state->GetDefaultFramebuffer(), api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
    EXPECT_EQ(kept, state->GetFramebuffer(Setup(&other, nullptr)));
}

TEST_F(GLFramebufferCacheTest, IncompleteFramebuffer_LogsItsStatusAndAttachments)
{
    // A texture without storage cannot be attached completely.
    GLuint empty = 0;
    api.gl.glGenTextures(1, &empty);
    api.gl.glBindTexture(GL_TEXTURE_2D, empty);
    api.gl.glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
    api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, empty, 0);
    api.BindFramebuffer(kGLTargetDrawFramebuffer, 0);

    ReportCapture capture;
    EXPECT_FALSE(api.CheckFramebufferStatus(framebuffer, true));
    const std::string line = "GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" + std::to_string(empty) + "\n";
    EXPECT_TRUE(
        capture.Contains("OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\n" + line))
        << capture.Finish();

    ReportCapture quiet;
    EXPECT_FALSE(api.CheckFramebufferStatus(framebuffer, false));
    EXPECT_FALSE(quiet.Contains("framebuffer fail"));
    api.DeleteFramebuffer(framebuffer, 0);
    api.DeleteTexture(empty);
}

// A 4-sample 1024 x 768 renderbuffer cleared to a colour, blitted to 512 x 384.
class GLFramebufferBlitTest : public GLFramebufferFixture
{
protected:
    void TearDown() override
    {
        for (GLuint& framebuffer : m_Framebuffers)
            api.DeleteFramebuffer(framebuffer, 0);
        for (GLuint& renderbuffer : m_Renderbuffers)
            api.DeleteRenderbuffer(renderbuffer);
        GLFramebufferFixture::TearDown();
    }

    GLuint NewTarget(int samples, int width, int height, bool depth = false)
    {
        const GLFormatDesc color{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, kGLSwizzleRGBA, 4};
        const GLFormatDesc depthRow{GL_DEPTH_COMPONENT24, 0, 0, kGLFormatDepth, kGLSwizzleNone, 4};
        const GLuint renderbuffer = api.CreateRenderbuffer(samples, depth ? depthRow : color, width, height);
        const GLuint framebuffer = api.GenFramebuffer();
        // A generated name becomes a framebuffer when first bound.
        api.BindFramebuffer(kGLTargetDrawFramebuffer, framebuffer);
        api.BindFramebuffer(kGLTargetDrawFramebuffer, 0);
        api.gl.glNamedFramebufferRenderbuffer(framebuffer, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                              GL_RENDERBUFFER, renderbuffer);
        if (depth) {
            api.gl.glNamedFramebufferDrawBuffer(framebuffer, GL_NONE);
            api.gl.glNamedFramebufferReadBuffer(framebuffer, GL_NONE);
        }
        m_Renderbuffers.push_back(renderbuffer);
        m_Framebuffers.push_back(framebuffer);
        return framebuffer;
    }

    std::vector<GLuint> m_Framebuffers;
    std::vector<GLuint> m_Renderbuffers;
};

TEST_F(GLFramebufferBlitTest, ScaledMultisampledBlitWithoutScaledResolve_ResolvesAtFullSizeFirst)
{
    const GLuint source = NewTarget(4, 1024, 768);
    const GLuint intermediate = NewTarget(1, 1024, 768);
    const GLuint destination = NewTarget(1, 512, 384);
    ASSERT_TRUE(api.CheckFramebufferStatus(source, true));
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    api.gl.glClearNamedFramebufferfv(source, GL_COLOR, 0, green);
    GetGpuCapsGLES().hasScaledResolve = false;

    GLCallRecorder recorder(api.gl);
    api.BlitFramebuffer(source, 3, destination, intermediate, RectInt{0, 0, 1024, 768}, RectInt{0, 0, 512, 384}, 0);
    ASSERT_EQ(2u, recorder.Count("glBlitNamedFramebuffer"));
    EXPECT_EQ(1u, recorder.Count("glBlitNamedFramebuffer", {source, intermediate, 0, 0, 1024, 768, 0, 0, 1024, 768,
                                                            GL_COLOR_BUFFER_BIT, GL_NEAREST}));
    EXPECT_EQ(1u, recorder.Count("glBlitNamedFramebuffer", {intermediate, destination, 0, 0, 1024, 768, 0, 0, 512, 384,
                                                            GL_COLOR_BUFFER_BIT, GL_LINEAR}));

    uint8_t pixel[4] = {};
    api.BindFramebuffer(kGLTargetReadFramebuffer, destination);
    api.gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    api.gl.glReadPixels(300, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    api.BindFramebuffer(kGLTargetReadFramebuffer, 0);
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(255, pixel[1]);
}

TEST_F(GLFramebufferBlitTest, WithScaledResolve_BlitsOnceWithTheScaledFilter)
{
    const GLuint source = NewTarget(4, 64, 64);
    const GLuint destination = NewTarget(1, 32, 32);
    GetGpuCapsGLES().hasScaledResolve = true;
    GLCallRecorder recorder(api.gl);
    api.BlitFramebuffer(source, 3, destination, 0, RectInt{0, 0, 64, 64}, RectInt{0, 0, 32, 32}, 0);
    EXPECT_EQ(1u, recorder.Count("glBlitNamedFramebuffer"));
    EXPECT_EQ(1u, recorder.Count("glBlitNamedFramebuffer",
                                 {source, destination, 0, 0, 64, 64, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, 0x90BA}));
}

TEST_F(GLFramebufferBlitTest, DepthBlit_CopiesDepthOnly)
{
    const GLuint source = NewTarget(1, 8, 8, true);
    const GLuint destination = NewTarget(1, 8, 8, true);
    ASSERT_TRUE(api.CheckFramebufferStatus(source, true));
    // Clears honour the depth write mask, which is off here.
    api.gl.glDepthMask(GL_TRUE);
    const float sourceDepth = 0.25f;
    const float destinationDepth = 1.0f;
    api.gl.glClearNamedFramebufferfv(source, GL_DEPTH, 0, &sourceDepth);
    api.gl.glClearNamedFramebufferfv(destination, GL_DEPTH, 0, &destinationDepth);
    GLCallRecorder recorder(api.gl);
    // Selector 1 leaves the read buffer alone; mask 1 is depth.
    api.BlitFramebuffer(source, 1, destination, 0, RectInt{0, 0, 8, 8}, RectInt{0, 0, 8, 8}, 1);
    EXPECT_EQ(1u, recorder.Count("glBlitNamedFramebuffer",
                                 {source, destination, 0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT, GL_NEAREST}));
    EXPECT_EQ(0u, recorder.Count("glNamedFramebufferReadBuffer"));

    float depth = 0.0f;
    api.BindFramebuffer(kGLTargetReadFramebuffer, destination);
    api.gl.glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    api.BindFramebuffer(kGLTargetReadFramebuffer, 0);
    api.gl.glDepthMask(GL_FALSE);
    EXPECT_NEAR(0.25f, depth, 1e-4f);
}

TEST_F(GLFramebufferBlitTest, WithoutDirectStateAccess_RestoresBindingsAndReadBuffer)
{
    const GLuint source = NewTarget(1, 16, 16);
    const GLuint destination = NewTarget(1, 16, 16);
    GetGpuCapsGLES().hasDirectStateAccess = false;
    GLCallRecorder recorder(api.gl);
    api.BlitFramebuffer(source, 3, destination, 0, RectInt{0, 0, 16, 16}, RectInt{0, 0, 16, 16}, 0);
    EXPECT_EQ(1u, recorder.Count("glBlitFramebuffer", {0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST}));
    EXPECT_EQ(0u, api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
    EXPECT_EQ(0u, api.GetFramebufferBinding(kGLTargetReadFramebuffer));
    GLint drawBinding = -1;
    api.gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    EXPECT_EQ(0, drawBinding);
}
} // namespace
