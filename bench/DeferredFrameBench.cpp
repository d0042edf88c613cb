// A frame of a lit grid on the OpenGL core device (SDL's offscreen driver, hidden main window), rendered by each
// rendering path on the same scene: 20 x 20 unit cubes two units apart on a plane, N point lights of range 3
// (N = 1 to 64, doubling) a unit above them, no shadows, the quality level's pixel light count N so that the
// forward path lights every object with each light per pixel, as the deferred path does. The sample's other
// objects are switched off; the frame is the player loop's, ended with glFinish. Printed after the runs: forward
// / path per N for every other path, and the load average. A path whose shaders the data lacks is skipped with
// the reason.
//
// Another path is one more row of kPaths: its rendering path number and what it needs from the data.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/GLFrameCheck.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/Support/GLCallRecorder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/CHeapSettings.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr int kGridSide = 20;
constexpr float kGridSpacing = 2.0f;
constexpr int kMostLights = 64;
constexpr float kLightRange = 3.0f;

struct GridScene
{
    Camera* camera = nullptr;
    Material* lit = nullptr;
    std::vector<Light*> lights;
};
GridScene g_Scene;

template <typename T> T* FindComponent(GameObject& gameObject)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == T::kClassID)
            return static_cast<T*>(&gameObject.GetComponentAtIndex(i));
    return nullptr;
}

GameObject* FindGameObject(const ObjectPtrArray& all, const char* name)
{
    for (Object* object : all)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// What each path needs beyond the device: an empty reason when it can run.
std::string ForwardReady()
{
    return std::string();
}

bool LitShaderHasPath(int shaderPath)
{
    const ParsedShader* shader = g_Scene.lit ? g_Scene.lit->GetShader().parsed : nullptr;
    return shader && shader->GetPathSubShader(shaderPath) >= 0;
}

std::string DeferredReady()
{
    if (!GetDeferredShadingMaterial())
        return "the data has no deferred shader of two passes";
    if (!LitShaderHasPath(kShaderPathDeferred))
        return "the lit shader has no deferred pass";
    return std::string();
}

std::string PrePassReady()
{
    if (!GetPrePassLightingMaterial())
        return "the data has no light pre-pass lighting shader";
    if (!LitShaderHasPath(kShaderPathPrePass))
        return "the lit shader has no pre-pass passes";
    return std::string();
}

struct PathUnderTest
{
    const char* name;
    int renderingPath;
    std::string (*ready)();
    // From this many lights on the path should beat forward.
    int fasterFrom;
};
// The first row is the one the others are measured against.
const PathUnderTest kPaths[] = {
    {"Forward", 1, ForwardReady, 0},
    {"Deferred", 3, DeferredReady, 8},
    // It draws the geometry twice.
    {"PrePass", 2, PrePassReady, 16},
};

// The sample's camera, lawn, one block and lamp kept, everything else off; the grid made of copies of the block
// without its LOD group (the lawn under it scaled to match) and the lamps of copies of the lamp, flare and shadows
// off.
bool MakeScene(std::string& failure)
{
    ObjectPtrArray all;
    FindObjectsOfClass(GameObject::kClassID, all, false);
    GameObject* cameraObject = FindGameObject(all, "Main Camera");
    GameObject* lawn = FindGameObject(all, "Lawn");
    GameObject* block = FindGameObject(all, "Block 2");
    GameObject* lamp = nullptr;
    for (Object* object : all)
        if (std::strcmp(object->GetName(), "Lamp") == 0 && FindComponent<Light>(*static_cast<GameObject*>(object)))
            lamp = static_cast<GameObject*>(object);
    if (!cameraObject || !lawn || !block || !lamp) {
        failure = "the sample lacks its Main Camera, Lawn, Block 2 or lamp";
        return false;
    }
    for (Object* object : all) {
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject != cameraObject && gameObject != lawn && gameObject != block)
            gameObject->SetActive(false);
    }
    g_Scene.camera = FindComponent<Camera>(*cameraObject);
    MeshRenderer* blockRenderer = FindComponent<MeshRenderer>(*block);
    MeshRenderer* lawnRenderer = FindComponent<MeshRenderer>(*lawn);
    Transform* lawnTransform = FindComponent<Transform>(*lawn);
    Transform* cameraTransform = FindComponent<Transform>(*cameraObject);
    if (!g_Scene.camera || !blockRenderer || !lawnRenderer || !lawnTransform || !cameraTransform ||
        blockRenderer->GetMaterialCount() < 1) {
        failure = "the sample's camera, lawn or block lacks a component";
        return false;
    }
    g_Scene.lit = blockRenderer->GetMaterials()[0].Resolve();
    lawnRenderer->SetMaterial(PPtr<Material>(g_Scene.lit ? g_Scene.lit->GetInstanceID() : 0), 0);
    // The lawn spans 20 x 20 units.
    const float extent = 0.5f * kGridSpacing * kGridSide;
    lawnTransform->SetPosition(Vector3f(0, 0, 0));
    lawnTransform->SetLocalScale(Vector3f(extent / 10.0f, 1.0f, extent / 10.0f));
    // From above the near edge, looking 45 degrees down at the middle: the whole grid in view.
    cameraTransform->SetPositionAndRotation(Vector3f(0, 24, -26),
                                            Quaternionf(std::sin(0.3926991f), 0, 0, std::cos(0.3926991f)));

    // The block's LOD group shows it only down to a twentieth of the screen's height, which at the quality level's
    // bias leaves out the cubes beyond about 35 units: the copies are plain cubes, drawn at any distance.
    if (LODGroup* lod = FindComponent<LODGroup>(*block))
        DestroyObjectWithChecks(lod);
    if (FindComponent<LODGroup>(*block)) {
        failure = "the block's LOD group stayed";
        return false;
    }
    const Quaternionf identity(0, 0, 0, 1);
    for (int row = 0; row < kGridSide; ++row)
        for (int column = 0; column < kGridSide; ++column) {
            const Vector3f at((column - 0.5f * (kGridSide - 1)) * kGridSpacing, 0.5f,
                              (row - 0.5f * (kGridSide - 1)) * kGridSpacing);
            if (row == 0 && column == 0)
                FindComponent<Transform>(*block)->SetPosition(at);
            else
                InstantiateObject(block, at, identity);
        }

    lamp->SetActive(true);
    XorShiftRandom random(185);
    for (int i = 0; i < kMostLights; ++i) {
        const Vector3f at(random.RangeFloat(-extent, extent), 1.0f, random.RangeFloat(-extent, extent));
        GameObject* copy = static_cast<GameObject*>(InstantiateObject(lamp, at, identity));
        Light* light = copy ? FindComponent<Light>(*copy) : nullptr;
        if (!light) {
            failure = "a lamp copy has no light";
            return false;
        }
        light->SetType(kLightPoint);
        light->SetRange(kLightRange);
        light->SetShadows(0);
        light->SetFlare(nullptr);
        light->SetRenderMode(0);
        light->SetColor(ColorRGBAf(random.RangeFloat(0.3f, 1.0f), random.RangeFloat(0.3f, 1.0f),
                                   random.RangeFloat(0.3f, 1.0f), 1.0f));
        g_Scene.lights.push_back(light);
    }
    lamp->SetActive(false);
    return true;
}

// The first count lamps on and the quality level lighting each object with up to count pixel lights, no shadows.
void SetLightCount(int count)
{
    for (size_t i = 0; i < g_Scene.lights.size(); ++i) {
        GameObject& gameObject = g_Scene.lights[i]->GetGameObject();
        if (gameObject.IsSelfActive() != (int(i) < count))
            gameObject.SetActive(int(i) < count);
    }
    if (QualitySettings* quality = GetQualitySettings()) {
        QualitySetting& level = quality->m_QualitySettings[size_t(quality->GetCurrentIndex())];
        level.pixelLightCount = count;
        level.shadows = 0;
    }
}

void DrawFrame()
{
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
}

void PathFrame(benchmark::State& state, const PathUnderTest* path)
{
    const std::string why = path->ready();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    SetLightCount(static_cast<int>(state.range(0)));
    g_Scene.camera->SetRenderingPath(path->renderingPath);
    DrawFrame();
    if (g_Scene.camera->CalculateRenderingPath() != path->renderingPath) {
        state.SkipWithError("the device does not render this path");
        return;
    }
    for (auto _ : state)
        DrawFrame();
    // One more frame counted: the draws it took (every cube at least once), and what it left on the screen.
    GfxDevice& device = *GetRealGfxDevice();
    device.BeginFrameStats();
    DrawFrame();
    device.EndFrameStats();
    const int draws = device.GetFrameStats().draws.calls;
    CheckWork(state, draws >= kGridSide * kGridSide,
              "the frame drew every cube (" + std::to_string(draws) + " draws)") &&
        CheckWork(state, CountScreenColours(static_cast<GfxDeviceGLES&>(device)) >= kDrawnFrameColours,
                  "the frame left a lit grid on the screen");
    state.counters["draws"] = double(draws);
}

// "--census=N": the GL calls one frame of each path sends with N lights, busiest first, before the runs.
void PrintCensus(int lights)
{
    SetLightCount(lights);
    for (const PathUnderTest& path : kPaths) {
        if (!path.ready().empty())
            continue;
        g_Scene.camera->SetRenderingPath(path.renderingPath);
        DrawFrame();
        GLCallRecorder recorder(static_cast<GfxDeviceGLES*>(GetRealGfxDevice())->GetApi().gl);
        DrawFrame();
        std::map<std::string, int> calls;
        for (const GLCall& call : recorder.Calls())
            ++calls[call.name];
        std::vector<std::pair<int, std::string>> busiest;
        for (const auto& [name, count] : calls)
            busiest.emplace_back(count, name);
        std::sort(busiest.rbegin(), busiest.rend());
        std::printf("\n%s, %d lights: %zu GL calls\n", path.name, lights, recorder.Calls().size());
        for (size_t i = 0; i < std::min<size_t>(busiest.size(), 40); ++i)
            std::printf("  %7d %s\n", busiest[i].first, busiest[i].second.c_str());
    }
}

std::string BenchmarkName(const PathUnderTest& path)
{
    return std::string("DeferredFrame/") + path.name;
}

std::string RunName(const PathUnderTest& path, int lights)
{
    return BenchmarkName(path) + "/lights:" + std::to_string(lights);
}
} // namespace

int main(int argc, char** argv)
{
    // The C heap as the program sets it, before any thread starts.
    ConfigurePlayerCHeap();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, "-force-gfx-direct")) {
        std::fprintf(stderr, "the sample did not start: %s\n", sample.failure);
        return 1;
    }
    int result = 0;
    std::string failure;
    if (!MakeScene(failure)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        result = 1;
    } else {
        const auto census =
            std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strncmp(a, "--census=", 9) == 0; });
        if (census != argv + argc) {
            PrintCensus(std::clamp(std::atoi(*census + 9), 1, kMostLights));
            std::rotate(census, census + 1, argv + argc);
            --argc;
        }
        for (const PathUnderTest& path : kPaths)
            benchmark::RegisterBenchmark(BenchmarkName(path).c_str(), PathFrame, &path)
                ->ArgName("lights")
                ->RangeMultiplier(2)
                ->Range(1, kMostLights)
                ->Unit(benchmark::kMillisecond);
        result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
            const Rectf screen = g_Scene.camera->GetPixelRect();
            std::printf("\n%d x %d pixels, %d cubes\n", int(screen.width), int(screen.height), kGridSide * kGridSide);
            for (size_t p = 1; p < std::size(kPaths); ++p)
                for (int lights = 1; lights <= kMostLights; lights *= 2) {
                    const double ratio = reporter.Ratio(RunName(kPaths[0], lights), RunName(kPaths[p], lights));
                    std::printf("ratio forward / %s, %2d lights = ", kPaths[p].name, lights);
                    if (ratio > 0.0)
                        std::printf("%.2f%s\n", ratio, lights >= kPaths[p].fasterFrom ? " (target above 1)" : "");
                    else
                        std::printf("not run\n");
                }
        });
    }
    sample.Stop();
    return result;
}
