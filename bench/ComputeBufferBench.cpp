// A 1 MiB compute buffer filled and read back through the native ComputeBuffer on the OpenGL core device, against
// glBufferSubData and glGetBufferSubData of the same bytes on a plain GL buffer of the same context. Runs on the
// machine's GL driver through the device's hidden master context (SDL's offscreen driver unless SDL_VIDEODRIVER
// says otherwise). The time ratio and the load average are printed after the runs.
#include <benchmark/benchmark.h>

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "bench/BenchTimings.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {
constexpr size_t kBytes = size_t(1) << 20;

GfxDeviceGLES* g_Device = nullptr;
ComputeBuffer* g_Buffer = nullptr;
GLuint g_RawBuffer = 0;
PFNGLGETBUFFERSUBDATAPROC g_GetBufferSubData = nullptr;
std::vector<uint8_t> g_Source(kBytes);
std::vector<uint8_t> g_Destination(kBytes);

uint8_t g_Round = 0;

// New bytes for every run, so that only this run's fill can come back; nothing read back yet.
void NewBytes()
{
    std::iota(g_Source.begin(), g_Source.end(), ++g_Round);
    std::fill(g_Destination.begin(), g_Destination.end(), uint8_t(0));
}

void ComputeBufferRoundTrip(benchmark::State& state)
{
    NewBytes();
    for (auto _ : state) {
        g_Buffer->SetData(g_Source.data(), kBytes);
        g_Buffer->GetData(g_Destination.data(), kBytes);
        benchmark::DoNotOptimize(g_Destination.data());
    }
    CheckWork(state, g_Destination == g_Source, "the bytes read back are the bytes filled");
}

void RawBufferRoundTrip(benchmark::State& state)
{
    auto& gl = g_Device->GetApi().gl;
    NewBytes();
    for (auto _ : state) {
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, g_RawBuffer);
        gl.glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kBytes), g_Source.data());
        g_GetBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kBytes), g_Destination.data());
        benchmark::DoNotOptimize(g_Destination.data());
    }
    CheckWork(state, g_Destination == g_Source, "the bytes read back are the bytes filled");
}

BENCHMARK(ComputeBufferRoundTrip)->Name("ComputeBuffer/SetDataGetData1MiB")->Unit(benchmark::kMicrosecond);
BENCHMARK(RawBufferRoundTrip)->Name("ComputeBuffer/RawSubDataGetSubData1MiB")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GetGpuCaps().Initialize();
    g_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, false));
    if (g_Device == nullptr || !GetGpuCaps().hasComputeShader) {
        std::fprintf(stderr, "no OpenGL core device with compute\n");
        return 1;
    }
    SetGfxDevice(g_Device);
    std::iota(g_Source.begin(), g_Source.end(), uint8_t(1));
    g_GetBufferSubData = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(SDL_GL_GetProcAddress("glGetBufferSubData"));
    auto& gl = g_Device->GetApi().gl;
    gl.glGenBuffers(1, &g_RawBuffer);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, g_RawBuffer);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kBytes), nullptr, GL_DYNAMIC_DRAW);
    g_Buffer = new ComputeBuffer(uint32_t(kBytes / 4), 4, 0);
    int result = 0;
    if (!g_GetBufferSubData) {
        std::fprintf(stderr, "no glGetBufferSubData\n");
        result = 1;
    } else {
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            std::printf("\nratio ComputeBuffer / raw GL = %.2f (target at most 1.3)\n",
                        reporter.Ratio("ComputeBuffer/SetDataGetData1MiB", "ComputeBuffer/RawSubDataGetSubData1MiB"));
        });
    }
    delete g_Buffer;
    gl.glDeleteBuffers(1, &g_RawBuffer);
    SetGfxDevice(nullptr);
    DeleteWithLabel(g_Device, kMemGfxDevice);
    return result;
}
