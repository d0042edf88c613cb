#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLFramebufferFixture.h"

namespace {
const char kDestroyWarning[] = "RenderTexture warning: Destroying active render texture. Switching to main context.";

class GLContextStateTest : public GLFramebufferFixture
{
protected:
    size_t CountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(GLContextStateTest, DestroyingTheRequestedTarget_WarnsOnceAndFallsBackToTheDefaultSetup)
{
    RenderSurfaceGLES& color = NewSurface(32, 32);
    RenderSurfaceGLES& depth = NewSurface(32, 32, true);
    const GLuint framebuffer = state->SetRenderTarget(Setup(&color, &depth));
    state->EndPass();
    ASSERT_EQ(framebuffer, api.GetFramebufferBinding(kGLTargetDrawFramebuffer));

    ReportCapture capture;
    state->DestroySurface(color);
    const std::string text = capture.Finish();
    EXPECT_EQ(1u, CountOf(text, kDestroyWarning)) << text;
    EXPECT_EQ(state->GetDefaultFramebuffer(), api.GetFramebufferBinding(kGLTargetDrawFramebuffer));
    EXPECT_TRUE(state->IsRequestedValid());
    const RenderTargetSetup& requested = state->GetSetup(ContextStateGLES::kSetupRequested);
    const RenderTargetSetup& fallback = state->GetSetup(ContextStateGLES::kSetupDefault);
    EXPECT_EQ(fallback.color[0], requested.color[0]);
    EXPECT_EQ(fallback.depth, requested.depth);
    EXPECT_EQ(0u, GLTexture(color.textureID)); // the device was asked to delete its texture

    // Destroying the depth surface, no longer requested, warns no more.
    ReportCapture second;
    state->DestroySurface(depth);
    EXPECT_FALSE(second.Contains(kDestroyWarning));
}

TEST_F(GLContextStateTest, ViewportWhileAPassIsPending_IsSentOnlyWhenTheSetupIsBound)
{
    RenderSurfaceGLES& color = NewSurface(64, 32);
    state->SetRenderTarget(Setup(&color, nullptr));
    GLCallRecorder recorder(api.gl);
    state->SetViewport(RectInt{4, 4, 16, 16});
    EXPECT_EQ(0u, recorder.Count("glViewport"));
    state->BindSetup(ContextStateGLES::kSetupRequested);
    EXPECT_EQ(1u, recorder.Count("glViewport", {4, 4, 16, 16}));

    // Outside a pending pass the request goes out at once, and only when it changes.
    state->EndPass();
    recorder.Clear();
    state->SetViewport(RectInt{0, 0, 8, 8});
    state->SetViewport(RectInt{0, 0, 8, 8});
    EXPECT_EQ(1u, recorder.Count("glViewport"));
}

TEST_F(GLContextStateTest, WithAnOffscreenDefaultFramebuffer_TheEmptyWindowKeyMapsToFramebufferZero)
{
    RenderSurfaceGLES& color = NewSurface(16, 16);
    RenderSurfaceGLES& depth = NewSurface(16, 16, true);
    color.backBuffer = 1;
    depth.backBuffer = 1;
    state->SetBackBufferSurfaces(color, depth);
    ASSERT_NE(0u, state->GetDefaultFramebuffer());
    state->ResetCache();

    RenderSurfaceGLES windowColor;
    RenderSurfaceGLES windowDepth;
    std::memset(&windowColor, 0, sizeof(windowColor));
    std::memset(&windowDepth, 0, sizeof(windowDepth));
    GLCallRecorder recorder(api.gl);
    EXPECT_EQ(0u, state->GetFramebuffer(Setup(&windowColor, &windowDepth)));
    EXPECT_EQ(0u, recorder.Count("glGenFramebuffers"));
    EXPECT_EQ(state->GetDefaultFramebuffer(), state->GetFramebuffer(state->GetSetup(ContextStateGLES::kSetupDefault)));
}

TEST_F(GLContextStateTest, DiscardedSurface_IsInvalidatedWhenTheNextTargetIsSet)
{
    RenderSurfaceGLES& color = NewSurface(16, 16);
    RenderSurfaceGLES& other = NewSurface(16, 16);
    const GLuint framebuffer = state->SetRenderTarget(Setup(&color, nullptr));
    state->DiscardContents(color);
    EXPECT_EQ(1, color.discardOnUnbind);
    state->EndPass();
    ASSERT_EQ(framebuffer, state->GetBoundFramebuffer());

    GLCallRecorder recorder(api.gl);
    state->SetRenderTarget(Setup(&other, nullptr));
    EXPECT_EQ(1u, recorder.Count("glInvalidateFramebuffer", {GL_FRAMEBUFFER, 1}));
    EXPECT_EQ(0, color.discardOnUnbind);
}

TEST_F(GLContextStateTest, QueuedRemoval_DeletesTheFramebuffersWhenProcessed)
{
    RenderSurfaceGLES& color = NewSurface(16, 16);
    state->SetRenderTarget(Setup(&color, nullptr));
    const size_t before = state->GetCachedFramebufferCount();
    state->QueueSurfaceRemoval(color);
    EXPECT_FALSE(state->IsRequestedValid());
    EXPECT_EQ(before, state->GetCachedFramebufferCount());
    state->ProcessQueuedRemovals();
    EXPECT_EQ(before - 1, state->GetCachedFramebufferCount());
}

// Each context keeps its own cache: framebuffers are not shared between GL contexts.
TEST_F(GLContextStateTest, TwoContextStates_KeepSeparateCaches)
{
    auto second = CreateContextStateGLES(api, nullptr);
    second->SetDeviceHooks(ContextStateDeviceHooks{[this](TextureID id) { return GLTexture(id); }});
    second->InitBackBuffer(nullptr, nullptr, 0);
    RenderSurfaceGLES& color = NewSurface(16, 16);
    const GLuint mine = state->GetFramebuffer(Setup(&color, nullptr));
    const GLuint theirs = second->GetFramebuffer(Setup(&color, nullptr));
    EXPECT_NE(mine, theirs);
    second->RemoveFramebuffersUsingTexture(color.textureID);
    EXPECT_EQ(mine, state->GetFramebuffer(Setup(&color, nullptr)));
    second->ReleaseGLObjects();
}
} // namespace
