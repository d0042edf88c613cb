// A command buffer of 1,000 mesh draws executed on the null device, against the same draws made directly through
// Material::SetPass and DrawUtil::DrawMeshRaw with the world matrix set: the cost of replaying the recorded stream
// (reading records, resolving the objects by instance ID, the per-draw sheet) over the draws themselves. The time
// ratio is printed after the runs, with the load average.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdio>
#include <memory>

namespace {
constexpr int kDrawCount = 1000;
constexpr int kShaderID = 434343;

class BenchGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

// The null device counting its draws and keeping the world position of the last, so that each side shows the
// draws it made.
class CountingNullDevice : public NullGfxDevice
{
public:
    int64_t draws = 0;
    float lastWorldX = -1.0f;

    // The null device keeps no matrix: the world position is kept here.
    void SetWorldMatrix(const float matrix[16]) override { m_WorldX = matrix[12]; }
    void DrawBufferRanges(GfxBuffer*, const VertexStreamSource*, int, const DrawBufferRange*, int, VertexDeclaration*,
                          const ShaderChannelMap&) override
    {
        ++draws;
        lastWorldX = m_WorldX;
    }

private:
    float m_WorldX = -1.0f;
};

ParsedShader* g_Shader = nullptr;

bool ResolveBenchShader(int instanceID, ResolvedMaterialShader& out)
{
    if (instanceID != kShaderID)
        return false;
    out.parsed = g_Shader;
    out.instanceID = instanceID;
    return true;
}

void RegisterBenchClasses()
{
    RegisterMaterialClassCallbacks();
    RegisterMeshClassCallbacks();
}

struct DrawScene
{
    ObjectModelBenchScope objectModel{&RegisterBenchClasses};
    std::unique_ptr<CountingNullDevice> device = std::make_unique<CountingNullDevice>();
    std::unique_ptr<ParsedShader> shader = std::make_unique<ParsedShader>();
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    Matrix4x4f matrices[kDrawCount];

    DrawScene()
    {
        RunStartupCreateCallbacks();
        ShaderTag::Initialize();
        SetGfxDevice(device.get());
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        for (int stage : {1, 2}) {
            ShaderProgram* program = new ShaderProgram(*device, 1, stage);
            ShaderProgramVariant* variant = new ShaderProgramVariant();
            variant->gpuProgram = new BenchGpuProgram();
            variant->gpuProgramValid = true;
            if (stage == 1)
                variant->programInfo.CreateChannelMap();
            program->AddVariant(variant);
            pass->SetStageProgram(stage, program, nullptr);
            program->Release();
        }
        SubShader* subShader = new SubShader();
        subShader->AddPass(pass);
        shader->AddSubShader(subShader);
        shader->UpdateActiveSubShader();
        g_Shader = shader.get();
        SetMaterialShaderResolver(&ResolveBenchShader);
        material = Material::CreateMaterial(0, 0);
        material->SetShader(kShaderID);
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        Object::IssueInstanceID(mesh);
        const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(vertices, 3);
        const int32_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, 0);
        for (int i = 0; i < kDrawCount; ++i) {
            matrices[i].SetIdentity();
            matrices[i].Get(0, 3) = float(i);
            buffer->DrawMesh(matrices[i], mesh->GetInstanceID(), material->GetInstanceID(), 0, 0, nullptr);
        }
    }
    ~DrawScene()
    {
        buffer->Release();
        SetMaterialShaderResolver(nullptr);
        SetGfxDevice(nullptr);
    }
};

DrawScene& Scene()
{
    static DrawScene scene;
    return scene;
}

// Every draw of every pass reached the device, the last with the last draw's matrix.
void CheckDraws(benchmark::State& state, const DrawScene& scene, int64_t before)
{
    CheckEqual(state, scene.device->draws - before, int64_t(state.iterations()) * kDrawCount, "the draws made") &&
        CheckEqual(state, scene.device->lastWorldX, float(kDrawCount - 1), "the last draw's world x");
}

void BM_CommandBuffer(benchmark::State& state)
{
    DrawScene& s = Scene();
    ShaderPassContext& context = *GetShaderPassContext();
    const int64_t before = s.device->draws;
    for (auto _ : state) {
        s.buffer->Execute(context);
        benchmark::ClobberMemory();
    }
    CheckDraws(state, s, before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDrawCount);
}

void BM_DirectDraws(benchmark::State& state)
{
    DrawScene& s = Scene();
    ShaderPassContext& context = *GetShaderPassContext();
    const int subShader = g_Shader->GetActiveSubShaderIndex();
    const int64_t before = s.device->draws;
    for (auto _ : state) {
        for (int i = 0; i < kDrawCount; ++i) {
            SetDeviceWorldMatrix(s.matrices[i], 1);
            if (const ShaderChannelMap* channels = s.material->SetPass(0, context, subShader, true))
                DrawUtil::DrawMeshRaw(*channels, *s.mesh, 0, 1);
        }
        benchmark::ClobberMemory();
    }
    CheckDraws(state, s, before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDrawCount);
}

BENCHMARK(BM_DirectDraws)->Name("CommandBuffer/DirectDraws")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandBuffer)->Name("CommandBuffer/Execute")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio command buffer / direct draws = %.2f (target at most 1.2)\n",
                    reporter.Ratio("CommandBuffer/Execute", "CommandBuffer/DirectDraws"));
    });
}
