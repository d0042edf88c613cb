// 1,000 dispatches on the OpenGL core device that keep moving append counters through the shared counter buffer
// (two buffers at offsets 0 and 4, a third taking offset 0, the first moved to offset 8), against the GL calls the
// device made for the same dispatches, journaled once with the tests' call recorder and replayed on the same
// context. Both sides check the counts the kernels left. Runs on the machine's GL driver (SDL's offscreen driver
// unless SDL_VIDEODRIVER says otherwise).
//
// Figures on the shared 15-core machine (llvmpipe single-threaded, see main), medians of 7 interleaved rounds per
// 1,000 dispatches: device 1.62 ms, replay 1.54 ms, device / replay 1.05 at load average 19.8 31.3 33.1 (rounds'
// spread about 27 %); at load 39.3 39.1 29.5 the same program gave 3.37 ms against 2.73 ms, 1.23. Target: at most
// 1.3. A profile (perf, device side) puts the device's own functions at a few per cent of the samples; the rest is
// the driver's work that both sides share.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/ComputeBuffer.h"
#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int kDispatches = 1000;
// One cycle: both at 0 and 4, the third at 0, both again, the first at 8. Counts per cycle: a 3, b 4, c 1.
constexpr int kCycleLength = 4;
constexpr uint32_t kCountsPerCycle[3] = {3, 4, 1};

std::string Appends(const char* body)
{
    return std::string("#version 430\nlayout(local_size_x = 1) in;\n") + body;
}

const std::string kBoth =
    Appends("layout(std430, binding = 0) buffer _A { uint a[]; };\n"
            "layout(binding = 0, offset = 0) uniform atomic_uint _A_counter;\n"
            "layout(std430, binding = 1) buffer _B { uint b[]; };\n"
            "layout(binding = 0, offset = 4) uniform atomic_uint _B_counter;\n"
            "void main() { atomicCounterIncrement(_A_counter); atomicCounterIncrement(_B_counter);"
            " atomicCounterIncrement(_B_counter); }\n");
const std::string kAtZero = Appends("layout(std430, binding = 0) buffer _A { uint a[]; };\n"
                                    "layout(binding = 0, offset = 0) uniform atomic_uint _A_counter;\n"
                                    "void main() { atomicCounterIncrement(_A_counter); }\n");
const std::string kAtEight = Appends("layout(std430, binding = 0) buffer _A { uint a[]; };\n"
                                     "layout(binding = 0, offset = 8) uniform atomic_uint _A_counter;\n"
                                     "void main() { atomicCounterIncrement(_A_counter); }\n");

struct Bench
{
    GfxDeviceGLES* device = nullptr;
    void* programs[3] = {};
    ComputeBufferID buffers[3] = {};
    ComputeBufferID out = 0;
    std::vector<GLCall> journal;
    std::string unknownCall;
};
Bench g_Bench;

void* MakeProgram(const std::string& code)
{
    GfxDeviceGLES& device = *g_Bench.device;
    void* program = device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    ComputeShaderKernel kernel;
    std::vector<ComputeShaderCB> constantBuffers;
    std::vector<ComputeResolvedParam> params;
    device.ResolveComputeProgramResources(program, kernel, constantBuffers, params, false);
    return program;
}

void Dispatch(int step)
{
    GfxDeviceGLES& device = *g_Bench.device;
    const ComputeBufferID* b = g_Bench.buffers;
    const uint32_t bindings[2] = {0, 1};
    const int both[2] = {int(b[0]), int(b[1])};
    const int third[1] = {int(b[2])};
    const int first[1] = {int(b[0])};
    switch (step % kCycleLength) {
    case 0:
    case 2:
        device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 2, bindings, both);
        device.DispatchComputeProgram(g_Bench.programs[0], 1, 1, 1);
        break;
    case 1:
        device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 1, bindings, third);
        device.DispatchComputeProgram(g_Bench.programs[1], 1, 1, 1);
        break;
    default:
        device.UpdateComputeResources(0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 1, bindings, first);
        device.DispatchComputeProgram(g_Bench.programs[2], 1, 1, 1);
        break;
    }
}

// The three counts as a script reads them (copied out of wherever each counter lives).
std::vector<uint32_t> Counts()
{
    GfxDeviceGLES& device = *g_Bench.device;
    std::vector<uint32_t> counts(3);
    for (int i = 0; i < 3; ++i) {
        device.CopyComputeBufferCount(g_Bench.buffers[i], g_Bench.out, 0);
        device.GetComputeBufferData(g_Bench.out, &counts[size_t(i)], 4);
    }
    return counts;
}

void CheckCounts(benchmark::State& state, const std::vector<uint32_t>& before)
{
    const std::vector<uint32_t> after = Counts();
    const int64_t cycles = int64_t(state.iterations()) * (kDispatches / kCycleLength);
    bool same = true;
    for (int i = 0; i < 3; ++i)
        same = same && int64_t(after[size_t(i)] - before[size_t(i)]) == int64_t(kCountsPerCycle[i]) * cycles;
    CheckWork(state, same, "the counts the kernels left") &&
        CheckWork(state, g_Bench.unknownCall.empty(), ("a call the replay knows: " + g_Bench.unknownCall).c_str()) &&
        CheckEqual(state, int(g_Bench.device->GetApi().gl.glGetError()), int(GL_NO_ERROR), "the GL error");
}

void DeviceDispatches(benchmark::State& state)
{
    const std::vector<uint32_t> before = Counts();
    for (auto _ : state) {
        for (int step = 0; step < kDispatches; ++step)
            Dispatch(step);
        g_Bench.device->GetApi().gl.glFinish();
    }
    CheckCounts(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatches);
}

// A journaled call decoded once, so that the replay loop only switches on the kind.
enum class CallKind
{
    UseProgram,
    BindBufferBase,
    BindBuffer,
    CopyBufferSubData,
    CopyNamedBufferSubData,
    MemoryBarrier,
    DispatchCompute,
};
struct ReplayCall
{
    CallKind kind;
    int64_t a[5];
};
std::vector<ReplayCall> g_Replay;

// The journal holds only calls without pointers; false for one the replay does not know.
bool Decode(const GLCall& call, ReplayCall& decoded)
{
    static const std::pair<const char*, CallKind> kKinds[] = {
        {"glUseProgram", CallKind::UseProgram},
        {"glBindBufferBase", CallKind::BindBufferBase},
        {"glBindBuffer", CallKind::BindBuffer},
        {"glCopyBufferSubData", CallKind::CopyBufferSubData},
        {"glCopyNamedBufferSubData", CallKind::CopyNamedBufferSubData},
        {"glMemoryBarrier", CallKind::MemoryBarrier},
        {"glDispatchCompute", CallKind::DispatchCompute},
    };
    for (const auto& [name, kind] : kKinds)
        if (std::strcmp(call.name, name) == 0) {
            decoded.kind = kind;
            std::fill(std::begin(decoded.a), std::end(decoded.a), 0);
            std::copy_n(call.args.begin(), std::min<size_t>(call.args.size(), 5), decoded.a);
            return true;
        }
    return false;
}

void Replay(const ReplayCall& call)
{
    GLEntryPoints& gl = g_Bench.device->GetApi().gl;
    const int64_t* a = call.a;
    switch (call.kind) {
    case CallKind::UseProgram:
        gl.glUseProgram(GLuint(a[0]));
        break;
    case CallKind::BindBufferBase:
        gl.glBindBufferBase(GLenum(a[0]), GLuint(a[1]), GLuint(a[2]));
        break;
    case CallKind::BindBuffer:
        gl.glBindBuffer(GLenum(a[0]), GLuint(a[1]));
        break;
    case CallKind::CopyBufferSubData:
        gl.glCopyBufferSubData(GLenum(a[0]), GLenum(a[1]), GLintptr(a[2]), GLintptr(a[3]), GLsizeiptr(a[4]));
        break;
    case CallKind::CopyNamedBufferSubData:
        gl.glCopyNamedBufferSubData(GLuint(a[0]), GLuint(a[1]), GLintptr(a[2]), GLintptr(a[3]), GLsizeiptr(a[4]));
        break;
    case CallKind::MemoryBarrier:
        gl.glMemoryBarrier(GLbitfield(a[0]));
        break;
    case CallKind::DispatchCompute:
        gl.glDispatchCompute(GLuint(a[0]), GLuint(a[1]), GLuint(a[2]));
        break;
    }
}

void ReplayedCalls(benchmark::State& state)
{
    const std::vector<uint32_t> before = Counts();
    g_Bench.device->InvalidateState();
    for (auto _ : state) {
        for (int cycle = 0; cycle < kDispatches / kCycleLength; ++cycle)
            for (const ReplayCall& call : g_Replay)
                Replay(call);
        g_Bench.device->GetApi().gl.glFinish();
    }
    // The device's state cache does not know what the replay bound.
    g_Bench.device->InvalidateState();
    CheckCounts(state, before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatches);
}

BENCHMARK(DeviceDispatches)->Name("ComputeCounters/Device")->Unit(benchmark::kMillisecond);
BENCHMARK(ReplayedCalls)->Name("ComputeCounters/ReplayedGLCalls")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // llvmpipe runs each dispatch in its own thread pool unless told not to: on a busy machine the wake-ups of its
    // threads took milliseconds per dispatch and buried both sides' own work.
    setenv("LP_NUM_THREADS", "0", 0);
    GetGpuCaps().Initialize();
    InitializeFastPropertyNames();
    g_Bench.device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, false));
    if (!g_Bench.device || !GetGpuCaps().hasComputeShader) {
        std::fprintf(stderr, "no OpenGL core device with compute shaders\n");
        return 1;
    }
    SetGfxDevice(g_Bench.device);
    SetRealGfxDevice(g_Bench.device);
    int result = 1;
    {
        g_Bench.programs[0] = MakeProgram(kBoth);
        g_Bench.programs[1] = MakeProgram(kAtZero);
        g_Bench.programs[2] = MakeProgram(kAtEight);
        for (ComputeBufferID& buffer : g_Bench.buffers) {
            buffer = g_Bench.device->CreateComputeBufferID();
            g_Bench.device->CreateComputeBuffer(buffer, 8, 4, kComputeBufferAppend);
        }
        g_Bench.out = g_Bench.device->CreateComputeBufferID();
        g_Bench.device->CreateComputeBuffer(g_Bench.out, 1, 4, 0);
        // One cycle to reach the steady state, then the journal of the next: each cycle ends where it began.
        for (int step = 0; step < kCycleLength; ++step)
            Dispatch(step);
        // From a forgotten state cache every binding the cycle needs is sent, so the journal replays by itself.
        g_Bench.device->InvalidateState();
        {
            GLCallRecorder recorder(g_Bench.device->GetApi().gl);
            for (int step = 0; step < kCycleLength; ++step)
                Dispatch(step);
            g_Bench.journal = recorder.Calls();
        }
        for (const GLCall& call : g_Bench.journal) {
            ReplayCall decoded{};
            if (Decode(call, decoded))
                g_Replay.push_back(decoded);
            else
                g_Bench.unknownCall = call.name;
        }
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            std::printf("\nratio device / replayed GL calls = %.2f (target at most 1.3)\n",
                        reporter.Ratio("ComputeCounters/Device", "ComputeCounters/ReplayedGLCalls"));
        });
        for (ComputeBufferID buffer : g_Bench.buffers)
            g_Bench.device->DestroyComputeBuffer(buffer);
        g_Bench.device->DestroyComputeBuffer(g_Bench.out);
        for (void*& program : g_Bench.programs)
            g_Bench.device->DestroyComputeProgram(program);
    }
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    DeleteWithLabel(g_Bench.device, kMemGfxDevice);
    CleanupFastPropertyNames();
    return result;
}
