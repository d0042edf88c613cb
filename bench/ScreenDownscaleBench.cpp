// A fullscreen frame of 1280 x 720 drawn into the downscale target and presented into a 1920 x 1080 letterbox through
// the screen manager (ScreenManagerWin::PresentScaledImage on the OpenGL core device, as the player's present does
// it), against the same glBlitFramebuffer from that target's framebuffer into the window's, made directly. Runs on
// the machine's GL driver (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise) with one scripted 1920 x
// 1080 monitor. The time ratio and the load average are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Platform/Registry/Registry.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Program/EngineGlue.h"
#include "Runtime/Player/ScreenManager.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;
constexpr unsigned kGLReadFramebuffer = 0x8CA8;
constexpr unsigned kGLDrawFramebuffer = 0x8CA9;
constexpr unsigned kGLColorBufferBit = 0x4000;
constexpr unsigned kGLLinear = 0x2601;

GLuint g_TargetFramebuffer = 0;

void ScreenPresent(benchmark::State& state)
{
    ScreenManagerWin& screen = *GetScreenManager();
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    for (auto _ : state) {
        screen.PresentScaledImage();
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void DirectBlit(benchmark::State& state)
{
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    for (auto _ : state) {
        gl.glBindFramebuffer(kGLReadFramebuffer, g_TargetFramebuffer);
        gl.glBindFramebuffer(kGLDrawFramebuffer, 0);
        gl.glBlitFramebuffer(0, 0, kFrameWidth, kFrameHeight, 0, 0, kMonitorWidth, kMonitorHeight, kGLColorBufferBit,
                             kGLLinear);
        gl.glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(ScreenPresent)->Name("ScreenDownscale/PresentScaledImage")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectBlit)->Name("ScreenDownscale/DirectBlitFramebuffer")->Unit(benchmark::kMicrosecond);

// The shell's device on a window, switched to fullscreen 1280 x 720 on the 1920 x 1080 monitor: the downscale
// target is the back buffer. False with the reason printed.
bool StartScreen()
{
    static const ScriptedDisplayMode modes[] = {{kFrameWidth, kFrameHeight, 32, 60}, {kMonitorWidth, kMonitorHeight, 32, 60}};
    ScriptedDisplay display;
    display.current = {kMonitorWidth, kMonitorHeight, 32, 60};
    display.modes = modes;
    display.modeCount = 2;
    SetScriptedDisplays(&display, 1);
    UseMemoryRegistry();
    if (!RegisterWindowClass(u"ScreenDownscaleBench", &DefWindowProcW, 0))
        return false;
    WindowHandle window =
        CreateWindowExW(0, u"ScreenDownscaleBench", u"", 0, 0, 0, kFrameWidth, kFrameHeight, nullptr, nullptr);
    InstallPlayerEngineServices();
    SetScreenManagerWindow(window);
    if (!GetPlayerGraphicsDevice()->Create(false)) {
        std::fprintf(stderr, "no OpenGL core device\n");
        return false;
    }
    ScreenManagerWin& screen = *GetScreenManager();
    if (!screen.SetResolutionImmediate(kFrameWidth, kFrameHeight, true, 0) || !screen.GetState().downscaleActive) {
        std::fprintf(stderr, "the downscale target was not made\n");
        return false;
    }
    GfxDeviceGLES* device = GetGfxDeviceGLES();
    g_TargetFramebuffer = device->GetCurrentContextState()->GetFramebufferForColorSurface(
        *AsGLSurface(device->GetBackBufferColorSurface()));
    return g_TargetFramebuffer != 0;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* const options[] = {"ScreenDownscaleBench", "-force-glcore"};
    SetupCommandLine(2, options);
    int result = 0;
    if (!StartScreen()) {
        result = 1;
    } else {
        TimingReporter reporter;
        if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
            result = 1;
        else
            std::printf("\nratio screen present / direct blit = %.2f (target at most 1.2)\n",
                        reporter.Ratio("ScreenDownscale/PresentScaledImage", "ScreenDownscale/DirectBlitFramebuffer"));
        PrintLoadAverage();
    }
    if (PlayerGraphicsDevice* shell = GetPlayerGraphicsDevice())
        shell->Destroy();
    SetScreenManagerWindow(nullptr);
    DestroyScreenManager();
    benchmark::Shutdown();
    return result;
}
