// The main thread's part of a script's screenshot of a 1280 x 720 window on the OpenGL core device
// (CaptureScreenshotIfRequested: the back buffer read into a new image and handed to the saver thread), against
// glReadPixels of the same rectangle, rows in the same order, into a buffer held across the runs. The saver's PNG
// encoding and write run off the main thread: each run of either side waits untimed for a store of a screen-sized
// image first (without it the yardstick reads with every cache warm from its last run). Runs on the machine's GL driver
// (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise). The time ratio and the load average are printed
// after the runs.
//
// Figures (llvmpipe, shared 15-core machine, medians of 5 interleaved rounds; target at most 1.2): 1.09 (2673 us
// against 2450 us, load 35.2) and 1.10 (2562 against 2319 us, load 35.2). Before, with a fresh image per capture and
// a yardstick that read with its caches warm: 1.50 (3201 against 2127 us, load 36.0); clearing the fresh 3.6 MB
// image costs about as much as the read-back, so the capture reuses the last screen-sized image once its store has
// ended (1.04 to 1.58 against the warm yardstick, loads 38 to 43).
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ShellScreenBench.h"

#include "Runtime/Files/ScreenshotRequest.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Player/Program/ScreenshotCapture.h"

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr unsigned kGLColorBufferBit = 0x4000;
constexpr unsigned kGLScissorTest = 0x0C11;
constexpr unsigned kGLRGBA = 0x1908;
constexpr unsigned kGLUnsignedByte = 0x1401;
constexpr unsigned kGLReadFramebuffer = 0x8CA8;
constexpr unsigned kGLDrawFramebuffer = 0x8CA9;
// The colour the window is cleared to, as bytes.
constexpr uint8_t kColour[3] = {51, 153, 255};

std::string g_ShotPath;

void PaintWindow()
{
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    gl.glDisable(kGLScissorTest);
    gl.glBindFramebuffer(kGLDrawFramebuffer, 0);
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    gl.glClear(kGLColorBufferBit);
    gl.glFinish();
    GetGfxDeviceGLES()->InvalidateState();
}

// The number of pixels of the window's colour among the RGB or RGBA pixels.
uint64_t PixelsOfTheColour(const uint8_t* pixels, size_t count, int channels)
{
    uint64_t matching = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixel = pixels + i * channels;
        matching += pixel[0] == kColour[0] && pixel[1] == kColour[1] && pixel[2] == kColour[2];
    }
    return matching;
}

void CaptureOnTheMainThread(benchmark::State& state)
{
    PaintWindow();
    std::filesystem::remove(g_ShotPath);
    for (auto _ : state) {
        state.PauseTiming();
        WaitForScreenshotStore();
        RequestScreenshot(g_ShotPath.c_str(), 0);
        state.ResumeTiming();
        CaptureScreenshotIfRequested();
    }
    WaitForScreenshotStore();
    // The last shot as written: every pixel the window's colour.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    bool read = png_image_begin_read_from_file(&image, g_ShotPath.c_str()) != 0;
    if (read) {
        image.format = PNG_FORMAT_RGB;
        pixels.resize(PNG_IMAGE_SIZE(image));
        read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    CheckEqual(state, read ? PixelsOfTheColour(pixels.data(), pixels.size() / 3, 3) : 0, uint64_t(kWidth) * kHeight,
               "pixels of the window's colour in the written shot");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void ReadPixelsIntoAHeldBuffer(benchmark::State& state)
{
    PaintWindow();
    const GLEntryPoints& gl = GetGfxDeviceGLES()->GetApi().gl;
    static std::vector<uint8_t> held(size_t(kWidth) * kHeight * 4);
    std::fill(held.begin(), held.end(), 0);
    for (auto _ : state) {
        // The same surroundings as the capture's: a store of a screen-sized image ran just before (its encoding
        // leaves the caches to the read-back as cold as the capture finds them).
        state.PauseTiming();
        StartScreenshotStore(g_ShotPath.c_str(), std::make_unique<Image>(kWidth, kHeight, kTexFormatRGBA32));
        WaitForScreenshotStore();
        state.ResumeTiming();
        gl.glBindFramebuffer(kGLReadFramebuffer, 0);
        gl.glReadPixels(0, 0, kWidth, kHeight, kGLRGBA, kGLUnsignedByte, held.data());
        benchmark::ClobberMemory();
    }
    GetGfxDeviceGLES()->InvalidateState();
    CheckEqual(state, PixelsOfTheColour(held.data(), held.size() / 4, 4), uint64_t(kWidth) * kHeight,
               "pixels of the window's colour in the held buffer");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(CaptureOnTheMainThread)->Name("Screenshot/CaptureOnTheMainThread")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadPixelsIntoAHeldBuffer)->Name("Screenshot/ReadPixelsIntoAHeldBuffer")->Unit(benchmark::kMicrosecond);

// The shell's device on a 1280 x 720 window over a 1920 x 1080 monitor. False with the reason printed.
bool StartScreen()
{
    static const ScriptedDisplayMode monitor = {1920, 1080, 32, 60};
    if (!StartShellScreen(u"ScreenshotBench", kWidth, kHeight, &monitor, 1, monitor))
        return false;
    ScreenManagerWin& screen = *GetScreenManager();
    if (!screen.SetResolutionImmediate(kWidth, kHeight, false, 0) || screen.GetWidth() != kWidth ||
        screen.GetHeight() != kHeight) {
        std::fprintf(stderr, "the window is not %d x %d\n", kWidth, kHeight);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    SetUpShellScreenProgram("ScreenshotBench");
    // Requests must name a file below the current folder.
    g_ShotPath =
        (std::filesystem::current_path() / ("orbel-screenshot-bench-" + std::to_string(getpid()) + ".png")).string();
    int result = 0;
    if (!StartScreen()) {
        result = 1;
    } else {
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            std::printf("\nratio capture on the main thread / glReadPixels into a held buffer = %.2f (target at most "
                        "1.2)\n",
                        reporter.Ratio("Screenshot/CaptureOnTheMainThread", "Screenshot/ReadPixelsIntoAHeldBuffer"));
        });
    }
    WaitForScreenshotStore();
    std::filesystem::remove(g_ShotPath);
    StopShellScreen();
    return result;
}
