// 10,000 get-and-release cycles of 256-byte to 64 KB buffers through the GL buffer pool (each buffer given its
// storage, marked used and released; the frame advanced every 100 cycles) against creating a GL buffer with
// glBufferData and deleting it each time; and the same with the bytes uploaded on both sides. Runs on the machine's GL
// driver through a hidden master context (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise). The time ratio
// is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kCycles = 10000;
constexpr int kCyclesPerFrame = 100;
constexpr int kLevel = 13;

// 256 bytes to 64 KB, in a fixed order that keeps changing size.
size_t CycleSize(int cycle)
{
    return size_t(256) << ((cycle * 5) % 9);
}

GLApi* g_Api = nullptr;

const std::vector<uint8_t>& Bytes()
{
    static const std::vector<uint8_t> bytes(size_t(64) * 1024, 0x5A);
    return bytes;
}

// Every cycle had a GL buffer with storage of its size, and GL reported no error.
void CheckCycles(benchmark::State& state, int64_t ready)
{
    CheckEqual(state, ready, int64_t(state.iterations()) * kCycles, "the cycles with a GL buffer of their size") &&
        CheckEqual(state, int(g_Api->gl.glGetError()), int(GL_NO_ERROR), "the GL error");
}

void PoolCycles(benchmark::State& state)
{
    const bool upload = state.range(0) != 0;
    GLBufferPool& pool = GetGLBufferPool();
    int64_t ready = 0;
    for (auto _ : state) {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const size_t size = CycleSize(cycle);
            DataBufferGLES* buffer = pool.GetBuffer(size, 1, false);
            if (upload)
                buffer->Upload(0, size, Bytes().data());
            else
                buffer->EnsureSize(size);
            ready += buffer->GetGLName() != 0 && buffer->IsAllocated() && buffer->GetSize() >= size;
            buffer->RecordUse();
            buffer->Release();
            if ((cycle + 1) % kCyclesPerFrame == 0)
                pool.AdvanceFrame();
        }
        g_Api->gl.glFinish();
    }
    CheckCycles(state, ready);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}

void CreateAndDeleteCycles(benchmark::State& state)
{
    const void* data = state.range(0) != 0 ? Bytes().data() : nullptr;
    GLApi& api = *g_Api;
    int64_t ready = 0;
    for (auto _ : state) {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const size_t size = CycleSize(cycle);
            GLuint buffer = 0;
            api.gl.glGenBuffers(1, &buffer);
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
            api.gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), data, GL_DYNAMIC_DRAW);
            ready += buffer != 0;
            api.gl.glDeleteBuffers(1, &buffer);
        }
        api.gl.glFinish();
    }
    CheckCycles(state, ready);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}

BENCHMARK(PoolCycles)->Name("GLBuffers/PoolGetAndRelease")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateAndDeleteCycles)->Name("GLBuffers/CreateAndDelete")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(PoolCycles)->Name("GLBuffers/PoolGetUploadAndRelease")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateAndDeleteCycles)->Name("GLBuffers/CreateWithDataAndDelete")->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetGLWindowClassName(u"WindowGLClassName");
    if (CreateMasterGraphicsContext(kLevel) != kLevel) {
        std::fprintf(stderr, "no OpenGL 4.5 context\n");
        return 1;
    }
    GetGpuCaps().Initialize();
    int result = 0;
    {
        GLApi api;
        GLDefaultObjects defaults;
        if (!api.Init(kLevel)) {
            std::fprintf(stderr, "the GL wrapper did not initialise\n");
            result = 1;
        } else {
            api.InvalidateState(defaults);
            g_Api = &api;
            result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
                std::printf("\nratio create-and-delete / pool = %.2f (target at least 3)\n",
                            reporter.Ratio("GLBuffers/CreateAndDelete/0", "GLBuffers/PoolGetAndRelease/0"));
                std::printf(
                    "ratio with the bytes uploaded: create-with-data-and-delete / pool = %.2f\n",
                    reporter.Ratio("GLBuffers/CreateWithDataAndDelete/1", "GLBuffers/PoolGetUploadAndRelease/1"));
            });
            DestroyGLBufferPool();
            api.DeleteVertexArray(defaults.vertexArray);
        }
    }
    DestroyMasterGraphicsContext();
    return result;
}
