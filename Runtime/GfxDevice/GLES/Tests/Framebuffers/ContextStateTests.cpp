#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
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

intptr_t PlainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Framebuffers are not shared between GL contexts: a window's context gets a state and framebuffers of its own,
// made from the textures it shares with the master, and the master's cache stays as it was.
TEST_F(GLContextStateTest, AWindowContext_MakesItsOwnFramebuffersFromSharedTextures)
{
    RenderSurfaceGLES& color = NewSurface(16, 16);
    const GLuint masterFramebuffer = state->GetFramebuffer(Setup(&color, nullptr));

    ASSERT_NE(RegisterWindowClass(u"FramebufferTestWindow", &PlainWindowProc, 0), 0);
    WindowHandle window = CreateWindowExW(0, u"FramebufferTestWindow", u"second", 0, 0, 0, 16, 16, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(window, 16, 16, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    GLDefaultObjects windowDefaults;
    api.InvalidateState(windowDefaults);
    auto windowState = CreateContextStateGLES(api, nullptr);
    ContextStateDeviceHooks hooks;
    hooks.findTexture = [this](TextureID id) { return GLTexture(id); };
    windowState->SetDeviceHooks(hooks);
    windowState->OnContextCurrent(nullptr, nullptr);

    // The window's framebuffer renders into the shared texture.
    GLCallRecorder recorder(api.gl);
    const GLuint windowFramebuffer = windowState->SetRenderTarget(Setup(&color, nullptr));
    EXPECT_EQ(1u, recorder.Count("glGenFramebuffers"));
    EXPECT_TRUE(api.CheckFramebufferStatus(windowFramebuffer, true));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    windowState->Clear(1, red, 1.0f, 0);
    api.Submit(1);
    windowState->ReleaseGLObjects();
    api.DeleteVertexArray(windowDefaults.vertexArray);

    ReturnToMasterGraphicsContext();
    api.InvalidateState(defaults);
    EXPECT_EQ(masterFramebuffer, state->GetFramebuffer(Setup(&color, nullptr)));
    uint8_t pixel[4] = {};
    api.BindFramebuffer(kGLTargetReadFramebuffer, masterFramebuffer);
    api.gl.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    api.BindFramebuffer(kGLTargetReadFramebuffer, 0);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterWindowClass(u"FramebufferTestWindow"));
}
} // namespace

namespace {
// Tile-based drivers clear discarded surfaces when a pass ends; a whole-surface clear asked for while the pass is
// pending makes that clear unnecessary, and the discard marks stay.
TEST_F(GLContextStateTest, WholeSurfaceClearWithThePowerVRMaliWorkaround_SkipsThePassEndClear)
{
    GetGpuCapsGLES().hasPowerVRMaliClearWorkaround = true;
    GetGpuCapsGLES().isTileBasedGPU = true;
    std::vector<int> clears;
    ContextStateDeviceHooks hooks;
    hooks.findTexture = [this](TextureID id) { return GLTexture(id); };
    hooks.clear = [&clears](int flags, const float*, float, int) { clears.push_back(flags); };
    state->SetDeviceHooks(hooks);

    RenderSurfaceGLES& color = NewSurface(16, 16);
    RenderSurfaceGLES& depth = NewSurface(16, 16, true);
    state->SetRenderTarget(Setup(&color, &depth));
    state->DiscardContents(color);
    state->DiscardContents(depth);
    ASSERT_EQ(2, color.loadAction);
    const float black[4] = {};
    state->Clear(1 | 2 | 4, black, 1.0f, 0);
    EXPECT_EQ(std::vector<int>{7}, clears);
    EXPECT_EQ(1, color.discardOnUnbind);

    // Without the whole-surface clear the pass end clears the discarded surfaces itself.
    clears.clear();
    state->SetRenderTarget(Setup(&color, &depth));
    state->DiscardContents(color);
    state->SetViewport(RectInt{0, 0, 8, 8});
    state->Clear(2, black, 1.0f, 0);
    EXPECT_EQ((std::vector<int>{1, 2}), clears);
}

TEST_F(GLContextStateTest, Renderbuffers_WithAndWithoutDirectStateAccess)
{
    const GLFormatDesc row{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, kGLSwizzleRGBA, 4};
    for (bool directAccess : {true, false}) {
        GetGpuCapsGLES().hasDirectStateAccess = directAccess;
        GLCallRecorder recorder(api.gl);
        GLuint renderbuffer = api.CreateRenderbuffer(4, row, 8, 8);
        GLint samples = 0;
        api.gl.glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_SAMPLES, &samples);
        EXPECT_EQ(4, samples) << directAccess;
        EXPECT_EQ(directAccess ? 0u : 1u, recorder.Count("glBindRenderbuffer", {GL_RENDERBUFFER, 0}));
        api.DeleteRenderbuffer(renderbuffer);
        EXPECT_EQ(static_cast<GLuint>(-1), renderbuffer);
        EXPECT_EQ(1u, recorder.Count("glDeleteRenderbuffers"));
    }
}
} // namespace
