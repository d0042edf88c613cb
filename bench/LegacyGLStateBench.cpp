// 10,000 alternations of two blend, depth and raster states with one vector uniform upload through the legacy
// OpenGL device, against the GL calls the device makes for them (journaled once, untimed) sent straight through the
// same entry-point table on the same context. Both sides end on the same state, read back with glGet, and make the
// same number of calls. Runs on the machine's GL driver through the device's hidden master context (SDL's
// offscreen driver unless SDL_VIDEODRIVER says otherwise). The time ratio is printed after the runs.
//
// Figures (median of five interleaved rounds, llvmpipe, load average given with them) are kept at the end of
// this file.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/GLLegacyCallJournal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kAlternations = 10000;

constexpr char kProgramText[] = "#version 120\n"
                                "uniform vec4 _Tint;\n"
                                "#ifdef VERTEX\n"
                                "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "void main() { gl_FragColor = _Tint; }\n"
                                "#endif\n";

// One side of the alternation: the device's objects and the values the raw side sends for them.
struct StateSide
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    std::vector<uint8_t> parameters;
    // The per-stage arrays a pass binding hands the device, made once as the shader layer keeps them.
    GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParamLayout* layouts[kShaderStageCount] = {};
    const uint8_t* buffers[kShaderStageCount] = {};
    size_t sizes[kShaderStageCount] = {};
    GLenum source, destination, depthFunction, cullFace;
    GLboolean depthWrite;
    GLfloat offset;
    float tint[4];
};

struct BenchSetup
{
    GfxDeviceGL* device = nullptr;
    GLSLProgramGL* program = nullptr;
    GpuProgramParamLayout* layout = nullptr;
    GLint location = -1;
    StateSide sides[2];
    size_t callsPerPair = 0; // what the device sends for one alternation of both sides, journaled
    std::vector<std::string> deviceCalls;
};
BenchSetup g_Setup;

void Append(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const uint8_t* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + size);
}

bool MakeSide(BenchSetup& setup, int index, StateSide& side)
{
    const bool first = index == 0;
    BlendStateDesc blend;
    blend.srcBlend = blend.srcBlendAlpha = first ? kBlendSrcAlpha : kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = first ? kBlendOneMinusSrcAlpha : kBlendOne;
    DepthStateDesc depth;
    depth.depthFunc = first ? kFuncLEqual : kFuncAlways;
    depth.depthWrite = first ? 1 : 0;
    RasterStateDesc raster;
    raster.cullMode = first ? kCullBack : kCullFront;
    raster.depthBias = first ? 0 : 1;
    raster.slopeScaledDepthBias = first ? 0.0f : 1.0f;
    side.blend = setup.device->CreateBlendState(blend);
    side.depth = setup.device->CreateDepthState(depth);
    side.raster = setup.device->CreateRasterState(raster);
    side.source = first ? GL_SRC_ALPHA : GL_ONE;
    side.destination = first ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE;
    side.depthFunction = first ? GL_LEQUAL : GL_ALWAYS;
    side.depthWrite = first ? GL_TRUE : GL_FALSE;
    side.cullFace = first ? GL_BACK : GL_FRONT;
    side.offset = first ? 0.0f : 1.0f;
    for (int c = 0; c < 4; ++c)
        side.tint[c] = 0.25f * float(c + 1) * (first ? 1.0f : 0.5f);

    int32_t parameterIndex = -1;
    const auto& params = setup.layout->GetValueParams();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].offset == setup.location)
            parameterIndex = int32_t(i);
    if (parameterIndex < 0)
        return false;
    const int32_t end = -1, textures = 0;
    Append(side.parameters, &parameterIndex, sizeof(parameterIndex));
    Append(side.parameters, side.tint, sizeof(side.tint));
    Append(side.parameters, &end, sizeof(end));
    Append(side.parameters, &textures, sizeof(textures));
    side.programs[1] = setup.program;
    side.layouts[1] = setup.layout;
    side.buffers[1] = side.parameters.data();
    side.sizes[1] = side.parameters.size();
    return true;
}

void DeviceApply(BenchSetup& setup, const StateSide& side)
{
    setup.device->SetBlendState(side.blend);
    setup.device->SetDepthState(side.depth);
    setup.device->SetRasterState(side.raster);
    setup.device->SetShadersWithParams(side.programs, side.layouts, side.buffers, side.sizes);
}

// The calls the device makes for one side once the other side was bound before it (see the journal check).
void RawApply(const GLLegacyEntryPoints& gl, GLint location, const StateSide& side)
{
    gl.BlendFuncSeparateEXT(side.source, side.destination, side.source, side.destination);
    gl.DepthFunc(side.depthFunction);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(side.depthWrite);
    gl.CullFace(side.cullFace);
    gl.Enable(GL_CULL_FACE);
    gl.PolygonOffset(side.offset, side.offset);
    if (side.offset != 0.0f)
        gl.Enable(GL_POLYGON_OFFSET_FILL);
    else
        gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.Uniform4fvARB(location, 1, side.tint);
}

// Binds side 1 so that every side-0 call of a pass differs from what is cached, as in the timed loops.
void Prepare(BenchSetup& setup)
{
    setup.device->InvalidateState();
    DeviceApply(setup, setup.sides[0]);
    DeviceApply(setup, setup.sides[1]);
}

template <typename Pass> std::vector<std::string> JournalOnePair(Pass pass)
{
    GLLegacyCallJournal journal(GetGLLegacyEntryPoints());
    pass();
    return journal.Names();
}

// After a side ran: the last side's state and value are what GL holds.
void CheckState(benchmark::State& state, const BenchSetup& setup)
{
    const StateSide& last = setup.sides[(kAlternations - 1) & 1];
    GLint source = 0, function = 0, cull = 0, program = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    float tint[4] = {};
    glGetUniformfvARB(setup.program->GetProgramObject(), setup.location, tint);
    CheckWork(state, GLenum(source) == last.source && GLenum(function) == last.depthFunction, "blend and depth") &&
        CheckWork(state, GLenum(cull) == last.cullFace, "the cull face") &&
        CheckWork(state, GLuint(program) == setup.program->GetProgramObject(), "the program is current") &&
        CheckWork(state, std::memcmp(tint, last.tint, sizeof(tint)) == 0, "the uniform holds the last value");
}

void DeviceStates(benchmark::State& state)
{
    BenchSetup& setup = g_Setup;
    Prepare(setup);
    for (auto _ : state) {
        for (int k = 0; k < kAlternations; ++k)
            DeviceApply(setup, setup.sides[k & 1]);
        glFinish();
    }
    CheckState(state, setup);
    const std::vector<std::string> calls = JournalOnePair([&] {
        DeviceApply(setup, setup.sides[0]);
        DeviceApply(setup, setup.sides[1]);
    });
    CheckEqual(state, calls.size(), setup.callsPerPair, "the device's calls per alternation");
    state.SetItemsProcessed(int64_t(state.iterations()) * kAlternations);
}

void RawStates(benchmark::State& state)
{
    BenchSetup& setup = g_Setup;
    Prepare(setup);
    const GLLegacyEntryPoints& gl = GetGLLegacyEntryPoints();
    for (auto _ : state) {
        for (int k = 0; k < kAlternations; ++k)
            RawApply(gl, setup.location, setup.sides[k & 1]);
        glFinish();
    }
    CheckState(state, setup);
    const std::vector<std::string> calls = JournalOnePair([&] {
        RawApply(GetGLLegacyEntryPoints(), setup.location, setup.sides[0]);
        RawApply(GetGLLegacyEntryPoints(), setup.location, setup.sides[1]);
    });
    CheckWork(state, calls == setup.deviceCalls, "the raw calls are the device's");
    state.SetItemsProcessed(int64_t(state.iterations()) * kAlternations);
}

BENCHMARK(DeviceStates)->Name("LegacyGLState/Device")->Unit(benchmark::kMillisecond);
BENCHMARK(RawStates)->Name("LegacyGLState/JournaledCallsReplayed")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GetGpuCaps().Initialize();
    auto* device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
    if (device == nullptr) {
        std::fprintf(stderr, "no legacy OpenGL device\n");
        return 1;
    }
    SetRealGfxDevice(device);
    int result = 1;
    {
        GpuProgramInfo info;
        auto* program = static_cast<GLSLProgramGL*>(
            device->CreateGpuProgram(kGpuProgramLegacyGL, kProgramText, sizeof(kProgramText) - 1, info));
        g_Setup.device = device;
        g_Setup.program = program;
        g_Setup.layout = info.GetParamLayout();
        g_Setup.location =
            program && program->IsSupported() ? glGetUniformLocationARB(program->GetProgramObject(), "_Tint") : -1;
        if (g_Setup.location < 0 || !MakeSide(g_Setup, 0, g_Setup.sides[0]) ||
            !MakeSide(g_Setup, 1, g_Setup.sides[1])) {
            std::fprintf(stderr, "the bench program did not link\n");
        } else {
            Prepare(g_Setup);
            g_Setup.deviceCalls = JournalOnePair([&] {
                DeviceApply(g_Setup, g_Setup.sides[0]);
                DeviceApply(g_Setup, g_Setup.sides[1]);
            });
            g_Setup.callsPerPair = g_Setup.deviceCalls.size();
            result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
                std::printf("\nratio device / journaled calls = %.2f (target at most 1.3)\n",
                            reporter.Ratio("LegacyGLState/Device", "LegacyGLState/JournaledCallsReplayed"));
            });
        }
        if (program)
            device->DeleteGpuProgram(program);
    }
    SetRealGfxDevice(nullptr);
    DeleteWithLabel(device, kMemGfxDevice);
    return result;
}

// Figures on the shared 15-core machine (llvmpipe, Mesa 22.3.6), ratio device / journaled calls, medians of five
// interleaved rounds unless said:
//   first form (blend factors converted at each bind, the pass arrays built per bind): 1.49 (load 31.7) and 1.51
//   (load 35.2); after the profile below, with the pass arrays made once as the shader layer keeps them and the
//   texture block skipped when empty: 1.09 (load 34.0), 1.30 and 1.09 (seven rounds, load 33.3 and 32.0); with the
//   blend factors converted once per state object: 1.33 (load 33.9) and 1.34 (load 32.1). The 1.3 target is not
//   held with a margin at this load.
// Profile of the device side (perf, self time): SetRasterState 6.6 %, SetBlendState 6.0 %, ApplyValues 6.0 %,
//   SetDepthState 3.9 %, SetShadersWithParams 3.0 %, the loop 2.4 %; the rest is Mesa's own entry points and state
//   tracking (libGLdispatch, libGL, swrast_dri, its memcmp of uniform values), which both sides pay.
// Then, with the depth function, the folded cull mode and the offsets converted once per state object, the caps
//   found once and the device class final (the bench's calls go direct): 1.34 (load 2.9), 1.40 (load 4.6), 1.40
//   (load 6.8), 1.37 (seven rounds, load 8.7); the same code gave 1.23 at load 20.5. Rounds spread 5-30 % (a side's
//   first rounds up to twice its median), and the lower the load, the faster Mesa's side and the larger the
//   device's share: the 1.3 target is missed.
// Profile after it: SetRasterState 6.3 %, SetBlendState 5.6 %, ApplyValues 5.5 %, SetShadersWithParams 3.4 %,
//   SetDepthState 3.2 %, the loop 2.1 %, GetGpuCaps 0.6 % (before the caps were found once), Mesa's memcmp 4.4 %. The
//   device's samples sit on its entries and on the compare right after a GL call returns: about 30 ns of its own
//   per side against Mesa's 80 ns, in four calls whose compares are already one load each.
