// 10,000 bindings of one pass (a GLSL program with four vector uniforms) through the OpenGL core device with its
// parameter buffer of unchanged values, against the same number of raw glUseProgram calls each followed by the four
// glUniform4fv calls. Runs on the machine's GL driver through the device's hidden master context (SDL's offscreen
// driver unless SDL_VIDEODRIVER says otherwise). The time ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kBinds = 10000;
constexpr int kUniforms = 4;

constexpr char kProgramText[] = "#version 330\n"
                                "uniform vec4 _A;\n"
                                "uniform vec4 _B;\n"
                                "uniform vec4 _C;\n"
                                "uniform vec4 _D;\n"
                                "#ifdef VERTEX\n"
                                "in vec4 in_POSITION0;\n"
                                "void main() { gl_Position = in_POSITION0 * _A + _B; }\n"
                                "#endif\n"
                                "#ifdef FRAGMENT\n"
                                "out vec4 SV_Target0;\n"
                                "void main() { SV_Target0 = _C + _D; }\n"
                                "#endif\n";
constexpr const char* kUniformNames[kUniforms] = {"_A", "_B", "_C", "_D"};

struct BindSetup
{
    GfxDeviceGLES* device = nullptr;
    GlslGpuProgramGLES* program = nullptr;
    GpuProgramParamLayout* layout = nullptr;
    std::vector<uint8_t> parameters;
    GLint locations[kUniforms] = {};
    float values[kUniforms][4] = {};
};
BindSetup g_Setup;

void AppendInt(std::vector<uint8_t>& bytes, int32_t value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(value));
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// The parameter buffer GraphicsHelper::SetShaders would write: the four values, no blocks, textures or buffers.
bool MakeParameters(BindSetup& setup)
{
    const auto& params = setup.layout->GetValueParams();
    for (int u = 0; u < kUniforms; ++u) {
        setup.locations[u] =
            setup.device->GetApi().gl.glGetUniformLocation(setup.program->GetProgram(), kUniformNames[u]);
        int32_t index = -1;
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].offset == setup.locations[u])
                index = int32_t(i);
        if (index < 0)
            return false;
        for (int c = 0; c < 4; ++c)
            setup.values[u][c] = 0.125f * float(u * 4 + c);
        AppendInt(setup.parameters, index);
        const size_t at = setup.parameters.size();
        setup.parameters.resize(at + sizeof(setup.values[u]));
        std::memcpy(setup.parameters.data() + at, setup.values[u], sizeof(setup.values[u]));
    }
    AppendInt(setup.parameters, -1);
    for (size_t i = 0; i < setup.layout->GetConstantBuffers().size(); ++i)
        AppendInt(setup.parameters, -1);
    AppendInt(setup.parameters, 0);
    AppendInt(setup.parameters, -1);
    return true;
}

// Before a side runs: no program current, the device told to forget what it bound, so that only the side's own
// binds can make the program current. The raw side's uniforms are cleared too, so that only its own calls can give
// them their values; the device's are left as its cache of the program's values knows them.
void ClearBinding(BindSetup& setup, bool clearValues)
{
    const GLEntryPoints& gl = setup.device->GetApi().gl;
    if (clearValues) {
        const float zero[4] = {};
        gl.glUseProgram(setup.program->GetProgram());
        for (int u = 0; u < kUniforms; ++u)
            gl.glUniform4fv(setup.locations[u], 1, zero);
    }
    gl.glUseProgram(0);
    setup.device->InvalidateState();
}

// After a side ran: its program current, holding the four values.
void CheckBinding(benchmark::State& state, BindSetup& setup)
{
    const GLEntryPoints& gl = setup.device->GetApi().gl;
    GLint current = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    bool values = true;
    for (int u = 0; u < kUniforms; ++u) {
        float value[4] = {};
        gl.glGetUniformfv(setup.program->GetProgram(), setup.locations[u], value);
        values = values && std::memcmp(value, setup.values[u], sizeof(value)) == 0;
    }
    CheckWork(state, GLuint(current) == setup.program->GetProgram(), "the program is current") &&
        CheckWork(state, values, "the program holds the four values");
}

void DeviceBinds(benchmark::State& state)
{
    BindSetup& setup = g_Setup;
    GpuProgram* programs[kShaderStageCount] = {};
    GpuProgramParamLayout* layouts[kShaderStageCount] = {};
    const uint8_t* buffers[kShaderStageCount] = {};
    size_t sizes[kShaderStageCount] = {};
    programs[1] = setup.program;
    layouts[1] = setup.layout;
    buffers[1] = setup.parameters.data();
    sizes[1] = setup.parameters.size();
    ClearBinding(setup, false);
    for (auto _ : state) {
        for (int bind = 0; bind < kBinds; ++bind)
            setup.device->SetShadersThreadable(programs, layouts, buffers, sizes);
        setup.device->GetApi().gl.glFinish();
    }
    CheckBinding(state, setup);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBinds);
}

void RawBinds(benchmark::State& state)
{
    BindSetup& setup = g_Setup;
    const GLEntryPoints& gl = setup.device->GetApi().gl;
    const GLuint program = setup.program->GetProgram();
    ClearBinding(setup, true);
    for (auto _ : state) {
        for (int bind = 0; bind < kBinds; ++bind) {
            gl.glUseProgram(program);
            for (int u = 0; u < kUniforms; ++u)
                gl.glUniform4fv(setup.locations[u], 1, setup.values[u]);
        }
        gl.glFinish();
    }
    CheckBinding(state, setup);
    // The device's cached GL state no longer holds.
    setup.device->InvalidateState();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBinds);
}

BENCHMARK(DeviceBinds)->Name("GLProgramBind/DeviceCached")->Unit(benchmark::kMillisecond);
BENCHMARK(RawBinds)->Name("GLProgramBind/RawUseProgramAndUniforms")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GetGpuCaps().Initialize();
    auto* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, false));
    if (device == nullptr) {
        std::fprintf(stderr, "no OpenGL core device\n");
        return 1;
    }
    GetGpuCapsGLES().canUseProgramBinaryCache = false;
    int result = 0;
    {
        GpuProgramInfo info;
        GlslGpuProgramGLES* program = new GlslGpuProgramGLES(kProgramText, info, "Bench/Bind");
        g_Setup.device = device;
        g_Setup.program = program;
        g_Setup.layout = info.GetParamLayout();
        if (!program->IsSupported() || g_Setup.layout == nullptr || !MakeParameters(g_Setup)) {
            std::fprintf(stderr, "the bench program did not link\n");
            result = 1;
        } else {
            result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
                std::printf("\nratio raw / device cached = %.2f (target at least 2)\n",
                            reporter.Ratio("GLProgramBind/RawUseProgramAndUniforms", "GLProgramBind/DeviceCached"));
            });
        }
        device->DeleteGpuProgram(program);
    }
    DeleteWithLabel(device, kMemGfxDevice);
    return result;
}
