// Lens flares. 200 sources of 4 elements drawn through RenderFlares for one camera on the recording device (the
// visibility jobs, the vertex fill jobs and the draw) against the same visibility test, fade and 24-byte vertex
// writes done plainly in one loop on the main thread. Legacy GUI textures: 100 of them drawn by the camera's GUI
// layer against 100 immediate texture draws of the same rectangles and borders.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/RecordingDrawBench.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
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
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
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

void RegisterBenchClasses()
{
    RegisterPlayerClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterFlareClassCallbacks();
    RegisterGUIElementClassCallbacks();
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
        m_Shader = std::make_unique<InertBenchShader>(m_Device);
        m_Shader->Answer(kShaderID);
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
        // Its programs belong to this scene's device.
        m_Shader.reset();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SetGfxDevice(nullptr);
    }

    // The number of draws the frame made.
    size_t Render()
    {
        m_Time->Update();
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        FlareManager::Get().RenderFlares();
        return TakeDraws(m_Device);
    }

    Camera* camera = nullptr;
    Flare* flare = nullptr;
    TimeManager* m_Time = nullptr;

private:
    ObjectModelBenchScope m_Objects;
    RecordingGfxDevice m_Device;
    std::unique_ptr<InertBenchShader> m_Shader;
};

void BM_RenderFlares(benchmark::State& state)
{
    FlareScene scene;
    const size_t draws = DrawsOfLastFrame(state, [&] { return scene.Render(); });
    const dynamic_array<float>* fades = FlareManager::Get().GetFades(*scene.camera);
    CheckWork(state, fades && (*fades)[0] == 1.0f, "the first flare is faded in") &&
        CheckWork(state, draws > 0, "the last frame drew the flares");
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
    // Every quad written: the last one's indices and its vertices at the last source's depth.
    const Vector3f lastView = worldToCamera.MultiplyPoint3(manager.GetEntries()[kSources - 1].position);
    CheckWork(state, fades[0] == 1.0f, "the first flare is faded in") &&
        CheckWork(state, indices.back() == kSources * kElements * 4 - 1 && vertices.back().z == lastView.z,
                  "every quad's vertices and indices are written");
}

constexpr int kGUITextures = 100;
constexpr int kGUIBorder = 4;
constexpr float kGUIWidth = 640.0f, kGUIHeight = 360.0f;

// The object model, the recording device and a camera with its GUI layer over 100 bordered GUI textures of one
// texture spread over its view at several depths, registered by a first draw.
class GUIScene
{
public:
    GUIScene() : m_Objects(&RegisterBenchClasses)
    {
        m_Device.logCalls = false;
        SetGfxDevice(&m_Device);
        GameObject* cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        auto* camera = static_cast<Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
        auto* target = Produce<RenderTexture>();
        target->SetWidth(int(kGUIWidth));
        target->SetHeight(int(kGUIHeight));
        camera->SetTargetTexture(target);
        layer = static_cast<GUILayer*>(AddComponentByName(*cameraObject, "GUILayer"));
        m_Shader = std::make_unique<InertBenchShader>(m_Device);
        m_Shader->Answer(kShaderID);
        auto* material = Produce<Material>();
        material->SetShader(kShaderID);
        SetGUITextureMaterial(material);
        texture = Produce<Texture2D>();
        texture->Reset();
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0);
        for (int index = 0; index < kGUITextures; ++index) {
            GameObject* gameObject = CreateGameObjectWithComponents("Element", "Transform", "GUITexture", nullptr);
            Transform* transform = gameObject->QueryTransform();
            transform->SetPosition(
                Vector3f(0.05f + 0.09f * float(index % 10), 0.05f + 0.09f * float(index / 10), float(index % 7)));
            transform->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
            auto* element = static_cast<GUITexture*>(gameObject->FindComponentExactClass(GUITexture::kClassID));
            element->m_PixelInset = Rectf(-20.0f, -12.0f, 40.0f, 24.0f);
            element->m_LeftBorder = element->m_RightBorder = element->m_TopBorder = element->m_BottomBorder =
                kGUIBorder;
            element->SetTexture(texture);
            // The immediate draw's rectangles grow downwards.
            const Rectf rect = element->GetScreenRect(Rectf(0.0f, 0.0f, kGUIWidth, kGUIHeight));
            rects.push_back(Rectf(rect.x, kGUIHeight - rect.y - rect.height, rect.width, rect.height));
        }
        Render();
    }
    ~GUIScene()
    {
        SetGUITextureMaterial(nullptr);
        ObjectModelBenchScope::DeleteAll();
        m_Shader.reset();
        SetGfxDevice(nullptr);
    }

    // The number of draws the frame made.
    size_t Render()
    {
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        layer->Render();
        return TakeDraws(m_Device);
    }

    size_t DrawImmediately()
    {
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        LoadPixelMatrix(m_Device, Rectf(0.0f, 0.0f, kGUIWidth, kGUIHeight));
        const PackedColor32 grey(128, 128, 128, 128);
        for (const Rectf& rect : rects)
            DrawGUITexture(rect, texture, kGUIBorder, kGUIBorder, kGUIBorder, kGUIBorder, grey, nullptr);
        return TakeDraws(m_Device);
    }

    GUILayer* layer = nullptr;
    Texture2D* texture = nullptr;
    std::vector<Rectf> rects;

private:
    ObjectModelBenchScope m_Objects;
    RecordingGfxDevice m_Device;
    std::unique_ptr<InertBenchShader> m_Shader;
};

void BM_GUILayerRender(benchmark::State& state)
{
    GUIScene scene;
    CheckEqual(state, DrawsOfLastFrame(state, [&] { return scene.Render(); }), size_t(kGUITextures),
               "the elements the layer drew");
}

void BM_DrawGUITexture(benchmark::State& state)
{
    GUIScene scene;
    CheckEqual(state, DrawsOfLastFrame(state, [&] { return scene.DrawImmediately(); }), size_t(kGUITextures),
               "the textures drawn");
}
} // namespace

BENCHMARK(BM_RenderFlares)->Name("LensFlares/RenderFlares200x4")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFlareLoop)->Name("LensFlares/PlainLoop200x4")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUILayerRender)->Name("GUITextures/GUILayerRender100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGUITexture)->Name("GUITextures/DrawGUITexture100")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The start-up table makes the global pass context the draws apply their passes with.
    RunStartupCreateCallbacks();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio RenderFlares / plain loop, 200 sources of 4 elements = %.2f (target at most 1.5)\n",
                    reporter.Ratio("LensFlares/RenderFlares200x4", "LensFlares/PlainLoop200x4"));
        std::printf("ratio GUILayer::Render / DrawGUITexture, 100 bordered textures = %.2f (target at most 1.3)\n",
                    reporter.Ratio("GUITextures/GUILayerRender100", "GUITextures/DrawGUITexture100"));
    });
}
