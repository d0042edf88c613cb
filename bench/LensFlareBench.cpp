// Lens flares. 200 sources of 4 elements drawn through RenderFlares for one camera on the recording device (the
// visibility jobs, the vertex fill jobs and the draw) against the same visibility test, fade and 24-byte vertex
// writes done plainly in one loop on the main thread.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kSources = 200;
constexpr int kElements = 4;
constexpr int kShaderID = 310000;

std::unique_ptr<ParsedShader> g_Shader;

bool ResolveBenchShader(int instanceID, ResolvedMaterialShader& out)
{
    if (instanceID != kShaderID || !g_Shader)
        return false;
    out.parsed = g_Shader.get();
    out.instanceID = instanceID;
    return true;
}

void RegisterBenchClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterFlareClassCallbacks();
}

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// The object model, the recording device, a camera with its flare layer and 200 lens flares spread over its view,
// faded in.
class FlareScene
{
public:
    FlareScene() : m_Objects(&RegisterBenchClasses)
    {
        m_Device.logCalls = false;
        SetGfxDevice(&m_Device);
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(60);
        GameObject* cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
        auto* target = Produce<RenderTexture>();
        target->SetWidth(640);
        target->SetHeight(360);
        camera->SetTargetTexture(target);
        AddComponentByName(*cameraObject, "FlareLayer");
        GetCameraRenderList().SetCurrentCamera(camera);
        g_Shader = MakeInertPassShader(m_Device, {1});
        SetMaterialShaderResolver(&ResolveBenchShader);
        auto* material = Produce<Material>();
        material->SetShader(kShaderID);
        FlareManager::Get().SetMaterial(material);

        auto* texture = Produce<Texture2D>();
        texture->Reset();
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        flare = Produce<Flare>();
        flare->Reset();
        flare->m_FlareTextureID = texture->GetInstanceID();
        flare->m_TextureLayout = 3;
        flare->m_UseFog = false;
        flare->m_Elements.clear();
        for (int element = 0; element < kElements; ++element) {
            FlareElement e;
            e.m_ImageIndex = uint32_t(element);
            e.m_Position = 0.5f * float(element);
            e.m_Rotate = element % 2 == 1;
            flare->m_Elements.push_back(e);
        }
        for (int source = 0; source < kSources; ++source) {
            GameObject* gameObject = CreateGameObjectWithComponents("Source", "Transform", "LensFlare", nullptr);
            const float a = float(source) * 0.7f;
            gameObject->QueryTransform()->SetPosition(Vector3f(std::cos(a) * 4.0f, std::sin(a) * 2.0f, 20.0f));
            auto* lens = static_cast<LensFlare*>(gameObject->FindComponentExactClass(LensFlare::kClassID));
            lens->SetFlare(flare);
        }
        for (int frame = 0; frame < 30; ++frame)
            Render();
    }
    ~FlareScene()
    {
        GetCameraRenderList().SetCurrentCamera(nullptr);
        FlareManager::Destroy();
        SetMaterialShaderResolver(nullptr);
        // Its programs belong to this scene's device.
        g_Shader.reset();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SetGfxDevice(nullptr);
    }

    void Render()
    {
        m_Time->Update();
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        FlareManager::Get().RenderFlares();
    }

    Camera* camera = nullptr;
    Flare* flare = nullptr;
    TimeManager* m_Time = nullptr;

private:
    ObjectModelBenchScope m_Objects;
    RecordingGfxDevice m_Device;
};

void BM_RenderFlares(benchmark::State& state)
{
    FlareScene scene;
    for (auto _ : state) {
        scene.Render();
        benchmark::ClobberMemory();
    }
    const dynamic_array<float>* fades = FlareManager::Get().GetFades(*scene.camera);
    if (!fades || (*fades)[0] != 1.0f)
        state.SkipWithError("the first flare is not faded in");
}

// The same steps for the same sources in one loop: viewport point, screen test, fade, four quads of 24-byte
// vertices.
void BM_PlainFlareLoop(benchmark::State& state)
{
    FlareScene scene;
    const FlareManager& manager = FlareManager::Get();
    std::vector<float> fades(kSources, 1.0f);
    std::vector<FlareVertex> vertices(size_t(kSources) * kElements * 4);
    std::vector<uint16_t> indices(size_t(kSources) * kElements * 6);
    const Matrix4x4f worldToCamera = scene.camera->GetWorldToCameraMatrix();
    const float far = scene.camera->GetFar();
    const float step = 3.0f / 60.0f;
    for (auto _ : state) {
        size_t quad = 0;
        for (size_t source = 0; source < size_t(kSources); ++source) {
            const FlareEntry& entry = manager.GetEntries()[source];
            const Vector3f point = scene.camera->WorldToViewportPoint(entry.position);
            const float target = IsFlareOnScreen(point, false, far) ? 1.0f : 0.0f;
            fades[source] = FadeFlare(fades[source], target, step);
            const Vector3f view = worldToCamera.MultiplyPoint3(entry.position);
            for (const FlareElement& element : scene.flare->m_Elements) {
                const FlareQuad q{
                    element,           entry.brightness * fades[source], entry.color, 3, view, 0.125f, 0.125f,
                    uint32_t(quad) * 4};
                WriteFlareQuad(q, false, false, &vertices[quad * 4], &indices[quad * 6]);
                ++quad;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_RenderFlares)->Name("LensFlares/RenderFlares200x4")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlareLoop)->Name("LensFlares/PlainLoop200x4")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nratio RenderFlares / plain loop, 200 sources of 4 elements = %.2f (target at most 1.5)\n",
                reporter.Ratio("LensFlares/RenderFlares200x4", "LensFlares/PlainLoop200x4"));
    PrintLoadAverage();
    return 0;
}
