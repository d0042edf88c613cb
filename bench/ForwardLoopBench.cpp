// The forward loop over 10,000 visible objects with one material and one directional light, on the recording
// device with its call log off, against a plain loop that binds the pass and draws each object; the time ratio
// is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {
const int kObjectCount = 10000;
const int kShaderID = 424242;

class BenchGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

class BenchSource : public RenderNodeSource
{
public:
    BenchSource() : RenderNodeSource(kRendererMesh) {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterialInstanceID(int) const override { return material; }
    void Render(int, const ShaderChannelMap*, ShaderPassContext&) override { ++draws; }
    int material = 0;
    int draws = 0;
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
    RegisterCameraClassCallbacks();
    RegisterMaterialClassCallbacks();
}

struct ForwardScene
{
    ObjectModelBenchScope objectModel{&RegisterBenchClasses};
    GpuCaps caps;
    RecordingGfxDevice device{&caps};
    std::unique_ptr<ParsedShader> shader = std::make_unique<ParsedShader>();
    ShaderPass* pass = nullptr;
    std::vector<BenchSource> sources;
    CullResults results;
    Camera* camera = nullptr;
    std::unique_ptr<RenderLoop> loop;
    Material* material = nullptr;

    ForwardScene() : sources(kObjectCount)
    {
        RunStartupCreateCallbacks();
        ShaderTag::Initialize();
        SetGfxDevice(&device);
        device.logCalls = false;

        pass = new ShaderPass(ShaderPass::kNormal);
        pass->tags[kTagLightMode] = ShaderTag::GetOrCreateID("FORWARDBASE");
        for (int stage : {1, 2}) {
            ShaderProgram* program = new ShaderProgram(device, 1, stage);
            ShaderProgramVariant* variant = new ShaderProgramVariant();
            variant->gpuProgram = new BenchGpuProgram();
            variant->gpuProgramValid = true;
            if (stage == 1)
                variant->programInfo.CreateChannelMap();
            program->AddVariant(variant);
            pass->SetStageProgram(stage, program, nullptr);
            program->Release();
        }
        pass->UpdateLightMode();
        SubShader* subShader = new SubShader();
        subShader->AddPass(pass);
        shader->AddSubShader(subShader);
        shader->UpdateActiveSubShader();
        g_Shader = shader.get();
        SetMaterialShaderResolver(&ResolveBenchShader);
        material = Material::CreateMaterial(0, 0);
        material->SetShader(kShaderID);

        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID));
        loop = std::make_unique<RenderLoop>(*camera);

        LightState* sun = LightState::Create();
        sun->m_Type = kLightDirectional;
        SetupLightShaderData(*sun);
        ActiveLight& light = results.activeLights.lights.emplace_back();
        light.state = sun;
        light.type = kLightDirectional;
        results.activeLights.hasMainLight = true;
        results.activeLights.directionalCount = 1;

        XorShiftRandom random(59);
        results.perObjectLights.offsets.push_back(0);
        for (BenchSource& source : sources) {
            source.material = material->GetInstanceID();
            VisibleObject visible;
            visible.worldMatrix.SetIdentity();
            visible.worldAABB =
                AABB(Vector3f(random.RangeFloat(-60, 60), random.RangeFloat(-60, 60), random.RangeFloat(-100, -1)),
                     Vector3f(1, 1, 1));
            visible.source = &source;
            results.visibleObjects.push_back(visible);
            results.perObjectLights.pairs.push_back(LightImportancePair{0, 1.0f});
            results.perObjectLights.offsets.push_back(static_cast<int32_t>(results.perObjectLights.pairs.size()));
        }
        loop->BuildRenderObjectLists(results);
        loop->m_QueueRangeStart = 0;
        loop->m_QueueRangeEnd = 2501;
    }
    ~ForwardScene()
    {
        loop.reset();
        SetMaterialShaderResolver(nullptr);
        SetGfxDevice(nullptr);
    }
};

ForwardScene& Scene()
{
    static ForwardScene scene;
    return scene;
}

// The objects' draws since the last take.
int64_t TakeDraws(ForwardScene& scene)
{
    int64_t draws = 0;
    for (BenchSource& source : scene.sources)
        draws += std::exchange(source.draws, 0);
    return draws;
}

// Every object drawn once per pass.
void CheckDraws(benchmark::State& state, ForwardScene& scene)
{
    CheckEqual(state, TakeDraws(scene), int64_t(state.iterations()) * kObjectCount, "the objects drawn");
}

void BM_ForwardLoop(benchmark::State& state)
{
    ForwardScene& s = Scene();
    TakeDraws(s);
    for (auto _ : state) {
        RenderForwardList(*s.loop, s.loop->GetOpaqueObjects(), true, false, s.results.activeLights, false, 0);
        benchmark::ClobberMemory();
    }
    CheckDraws(state, s);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjectCount);
}

void BM_PlainLoop(benchmark::State& state)
{
    ForwardScene& s = Scene();
    ShaderPassContext& context = *GetShaderPassContext();
    TakeDraws(s);
    for (auto _ : state) {
        for (const RenderObjectData& record : s.loop->GetOpaqueObjects()) {
            const ShaderChannelMap* channels = record.material->ApplyPass(*s.pass, context, record.shader, 0, true);
            if (!channels)
                continue;
            const VisibleObject& visible = *record.visibleNode;
            SetDeviceWorldMatrix(visible.worldMatrix, visible.transformType);
            visible.source->Render(record.subsetIndex, channels, context);
        }
        benchmark::ClobberMemory();
    }
    CheckDraws(state, s);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjectCount);
}

BENCHMARK(BM_PlainLoop)->Name("Forward/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardLoop)->Name("Forward/ForwardLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio forward loop / plain loop = %.2f (target at most 2)\n",
                    reporter.Ratio("Forward/ForwardLoop", "Forward/PlainLoop"));
    });
}
