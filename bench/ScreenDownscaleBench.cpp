// A fullscreen frame of 1280 x 720 drawn into the downscale target and presented into a 1920 x 1080 letterbox through
// the screen manager (ScreenManagerWin::PresentScaledImage on the OpenGL core device, as the player's present does
// it), against the same glBlitFramebuffer from that target's framebuffer into the window's, made directly. Runs on
// the machine's GL driver (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise) with one scripted 1920 x
// 1080 monitor. The time ratio and the load average are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ShellScreenBench.h"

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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;
constexpr unsigned kGLReadFramebuffer = 0x8CA8;
constexpr unsigned kGLDrawFramebuffer = 0x8CA9;
constexpr unsigned kGLColorBufferBit = 0x4000;
constexpr unsigned kGLLinear = 0x2601;

constexpr unsigned kGLScissorTest = 0x0C11;
constexpr unsigned kGLRGBA = 0x1908;
constexpr unsigned kGLUnsignedByte = 0x1401;

GLuint g_TargetFramebuffer = 0;

// Before a side runs: the frame a known colour, the window black, so that only the side's own copies can bring the
// frame's colour to the window.
void PaintFrameAndClearWindow()
{
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    gl.glDisable(kGLScissorTest);
    gl.glBindFramebuffer(kGLDrawFramebuffer, g_TargetFramebuffer);
    gl.glViewport(0, 0, kFrameWidth, kFrameHeight);
    gl.glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    gl.glClear(kGLColorBufferBit);
    gl.glBindFramebuffer(kGLDrawFramebuffer, 0);
    gl.glViewport(0, 0, kMonitorWidth, kMonitorHeight);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(kGLColorBufferBit);
    gl.glFinish();
    GetGfxDeviceGLES()->InvalidateState();
}

// After it: the window's middle pixel holds the frame's colour.
void CheckWindowPixel(benchmark::State& state)
{
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    uint8_t pixel[4] = {};
    gl.glBindFramebuffer(kGLReadFramebuffer, 0);
    gl.glReadPixels(kMonitorWidth / 2, kMonitorHeight / 2, 1, 1, kGLRGBA, kGLUnsignedByte, pixel);
    GetGfxDeviceGLES()->InvalidateState();
    CheckWork(state, pixel[0] == 51 && pixel[1] == 153 && pixel[2] == 255,
              "the window's middle pixel holds the frame's colour (" + std::to_string(pixel[0]) + ", " +
                  std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")");
}

void ScreenPresent(benchmark::State& state)
{
    ScreenManagerWin& screen = *GetScreenManager();
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    PaintFrameAndClearWindow();
    for (auto _ : state) {
        screen.PresentScaledImage();
        gl.glFinish();
    }
    CheckWindowPixel(state);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void DirectBlit(benchmark::State& state)
{
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    PaintFrameAndClearWindow();
    for (auto _ : state) {
        gl.glBindFramebuffer(kGLReadFramebuffer, g_TargetFramebuffer);
        gl.glBindFramebuffer(kGLDrawFramebuffer, 0);
        gl.glBlitFramebuffer(0, 0, kFrameWidth, kFrameHeight, 0, 0, kMonitorWidth, kMonitorHeight, kGLColorBufferBit,
                             kGLLinear);
        gl.glFinish();
    }
    CheckWindowPixel(state);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(ScreenPresent)->Name("ScreenDownscale/PresentScaledImage")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectBlit)->Name("ScreenDownscale/DirectBlitFramebuffer")->Unit(benchmark::kMicrosecond);

// The shell's device on a window, switched to fullscreen 1280 x 720 on the 1920 x 1080 monitor: the downscale
// target is the back buffer. False with the reason printed.
bool StartScreen()
{
    static const ScriptedDisplayMode modes[] = {{kFrameWidth, kFrameHeight, 32, 60}, {kMonitorWidth, kMonitorHeight, 32, 60}};
    if (!StartShellScreen(u"ScreenDownscaleBench", kFrameWidth, kFrameHeight, modes, 2, modes[1]))
        return false;
    ScreenManagerWin& screen = *GetScreenManager();
    if (!screen.SetResolutionImmediate(kFrameWidth, kFrameHeight, true, 0) || !screen.GetState().downscaleActive) {
        std::fprintf(stderr, "the downscale target was not made\n");
        return false;
    }
    GfxDeviceGLES* device = GetGfxDeviceGLES();
    g_TargetFramebuffer = device->GetCurrentContextState()->GetFramebufferForColorSurface(
        *AsGLSurface(device->GetBackBufferColorSurface()));
    if (g_TargetFramebuffer == 0)
        std::fprintf(stderr, "the downscale target has no framebuffer\n");
    return g_TargetFramebuffer != 0;
}
} // namespace

int main(int argc, char** argv)
{
    SetUpShellScreenProgram("ScreenDownscaleBench");
    int result = 0;
    if (!StartScreen()) {
        result = 1;
    } else {
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            std::printf("\nratio screen present / direct blit = %.2f (target at most 1.2)\n",
                        reporter.Ratio("ScreenDownscale/PresentScaledImage", "ScreenDownscale/DirectBlitFramebuffer"));
        });
    }
    StopShellScreen();
    return result;
}
