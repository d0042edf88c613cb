// A frame of the sample scene on the OpenGL core device with the scene's baked occlusion against the same frame with
// the main camera's occlusion off (the frustum-only path, same scene), the sun's shadows off: 10,000 copies of a
// block at a tenth of its size in the yard behind the wall, below its sight line, and 500 in front, all baked by
// this program as static objects over the sample's cells. Rows: the main camera over the wall (culling pays off)
// and a camera above the courtyard that the wall hides nothing from (the query's cost when it saves nothing). After
// each side's timed frames the camera renders once more with occlusion on and once with it off, both read back: the
// two screens must match. The draws of a whole frame are printed.
// The blocks stand in the yard hidden by the wall, not by the doorway: the sample's warden opens the door's portal
// (and hides the door) in its first frames, so once the scripts have run this program shuts the door again for both
// sides of every row (portal shut, door drawn, the state the warden counts first), and prints it as "doorOpen". The
// marker's command buffer goes too, on both sides: it draws a lit pass with the light state that the forward loop's
// last object left, so its shade follows what was drawn last, not what is visible.
// The lit row: the sun's shadows on and 16 shadowless point lights low in the yard, below the wall's sight line:
// with occlusion the hidden copies stay out of the sun's shadow map and the hidden lights are dropped.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Renderers/Renderer.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/OcclusionDescription.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int kBehind = 10000;
constexpr int kInFront = 500;
const char* const kStaticNames[] = {"Block 1", "Block 2", "Block 3", "Wall", "Door", "Shed 1", "Shed 2", "Shed 3"};

GfxDeviceGLES& Device()
{
    return *static_cast<GfxDeviceGLES*>(GetRealGfxDevice());
}

GameObject* FindGameObject(const char* name)
{
    ObjectPtrArray objects;
    FindObjectsOfClass(GameObject::kClassID, objects, false);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    return nullptr;
}

Camera* g_Camera = nullptr;
OcclusionPortal* g_DoorPortal = nullptr;
Transform* g_CameraTransform = nullptr;
Vector3f g_MainPosition;
Quaternionf g_MainRotation;

// The copies, then the scene's occlusion data baked from the sample's own description with them as static objects.
bool MakeScene(std::string& failure)
{
    GameObject* block = FindGameObject("Block 1");
    if (!block)
        return failure = "the sample has no \"Block 1\"", false;
    std::vector<Object*> renderers;
    for (const char* name : kStaticNames) {
        GameObject* object = FindGameObject(name);
        Component* renderer = object ? object->FindComponentDerivedFrom(Renderer::kClassID) : nullptr;
        if (!renderer)
            return failure = std::string("the sample has no renderer on ") + name, false;
        renderers.push_back(renderer);
    }
    XorShiftRandom random(214);
    for (int i = 0; i < kBehind + kInFront; ++i) {
        const bool behind = i < kBehind;
        const Vector3f at =
            behind ? Vector3f(random.RangeFloat(-5.5f, 5.5f), random.RangeFloat(0.06f, 0.5f),
                              random.RangeFloat(9.5f, 13.5f))
                   : Vector3f(random.RangeFloat(-7, 7), random.RangeFloat(0.06f, 1.5f), random.RangeFloat(-4, 8));
        auto* copy = static_cast<GameObject*>(InstantiateObject(block, at, Quaternionf::Identity()));
        copy->QueryTransform()->SetLocalScale(Vector3f(0.1f, 0.1f, 0.1f));
        renderers.push_back(copy->FindComponentDerivedFrom(Renderer::kClassID));
    }
    std::ifstream file(ORBEL_SAMPLE_SCENE_DESCRIPTION);
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document scene;
    scene.Parse(text.str().c_str());
    if (scene.HasParseError() || !scene.HasMember("objects"))
        return failure = "the sample's description did not parse", false;
    for (rapidjson::Value& object : scene["objects"].GetArray()) {
        if (!object.HasMember("occlusion"))
            continue;
        rapidjson::Value& occlusion = object["occlusion"];
        rapidjson::Value list(rapidjson::kArrayType);
        for (size_t i = 0; i < renderers.size(); ++i) {
            rapidjson::Value reference(rapidjson::kObjectType);
            reference.AddMember("m_PathID", int64_t(i), scene.GetAllocator());
            list.PushBack(reference, scene.GetAllocator());
        }
        occlusion["renderers"] = list;
        // The portal component is the live door's.
        GameObject* door = FindGameObject("Door");
        Component* portal = door ? door->FindComponentDerivedFrom(OcclusionPortal::kClassID) : nullptr;
        const auto objectAt = [&renderers, portal](int64_t pathID) -> Object* {
            if (pathID == 23318)
                return portal;
            return pathID >= 0 && size_t(pathID) < renderers.size() ? renderers[size_t(pathID)] : nullptr;
        };
        SceneSettings* settings = GetActiveSceneSettings();
        if (!settings)
            return failure = "the scene has no scene settings", false;
        std::string error;
        if (!DescribeOcclusion(occlusion, *settings, objectAt, "occlusion.", error))
            return failure = error, false;
        return settings->HasOcclusionData() || (failure = "the baked data was refused", false);
    }
    return failure = "the sample's description has no occlusion member", false;
}

// The door as the warden finds it (its portal shut, its box drawn), and no marker.
bool ShutTheDoor()
{
    GameObject* door = FindGameObject("Door");
    g_DoorPortal =
        door ? static_cast<OcclusionPortal*>(door->FindComponentDerivedFrom(OcclusionPortal::kClassID)) : nullptr;
    auto* box = door ? static_cast<Renderer*>(door->FindComponentDerivedFrom(Renderer::kClassID)) : nullptr;
    if (!g_DoorPortal || !box)
        return false;
    g_DoorPortal->SetOpen(false);
    box->SetEnabled(true);
    g_Camera->RemoveAllCommandBuffers();
    return true;
}

void PlaceCamera(bool fromAbove)
{
    if (fromAbove)
        g_CameraTransform->SetLocalPositionRotationScale(
            Vector3f(0, 40, 2), Quaternionf(0.70710678f, 0, 0, 0.70710678f), Vector3f(1, 1, 1));
    else
        g_CameraTransform->SetLocalPositionRotationScale(g_MainPosition, g_MainRotation, Vector3f(1, 1, 1));
}

std::vector<uint8_t> ReadScreen()
{
    const RenderSurface* screen = Device().GetBackBufferColorSurface();
    std::vector<uint8_t> pixels;
    if (!screen || screen->width <= 0 || screen->height <= 0)
        return pixels;
    const GLEntryPoints& gl = Device().GetApi().gl;
    pixels.resize(size_t(screen->width) * size_t(screen->height) * 4);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, screen->width, screen->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Device().InvalidateState();
    return pixels;
}

// The main camera rendered again at this moment with occlusion on and off: the same screen.
bool SameScreenEitherWay()
{
    std::vector<uint8_t> screens[2];
    for (const bool occlusion : {true, false}) {
        g_Camera->SetOcclusionCulling(occlusion);
        g_Camera->StandaloneRender(0, nullptr, "");
        GetGfxDevice()->FinishRendering();
        screens[occlusion ? 1 : 0] = ReadScreen();
    }
    return !screens[0].empty() && screens[0] == screens[1];
}

void Frame(benchmark::State& state)
{
    const bool fromAbove = state.range(0) != 0;
    const bool occlusion = state.range(1) != 0;
    PlaceCamera(fromAbove);
    g_Camera->SetOcclusionCulling(occlusion);
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
    for (auto _ : state) {
        PlayerLoop(false);
        GetGfxDevice()->FinishRendering();
    }
    // The frame's draws: one more frame with the statistics recorded.
    Device().BeginFrameStats();
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
    Device().EndFrameStats();
    state.counters["draws"] = double(Device().GetFrameStats().draws.calls);
    state.counters["doorOpen"] = g_DoorPortal->GetOpen() ? 1 : 0;
    CheckWork(state, SameScreenEitherWay(), "the camera's frame is the same with occlusion on and off");
}
// The yard's lights (made inactive by main), switched on with the sun's shadows and the door shut for one run.
std::vector<GameObject*> g_YardLights;
Light* g_Sun = nullptr;

class LitYardScope
{
public:
    LitYardScope()
    {
        GameObject* door = FindGameObject("Door");
        m_Portal =
            door ? static_cast<OcclusionPortal*>(door->FindComponentDerivedFrom(OcclusionPortal::kClassID)) : nullptr;
        m_WasOpen = m_Portal && m_Portal->GetOpen();
        if (m_Portal)
            m_Portal->SetOpen(false);
        g_Sun->SetShadows(2);
        for (GameObject* light : g_YardLights)
            light->SetActive(true);
    }
    ~LitYardScope()
    {
        for (GameObject* light : g_YardLights)
            light->SetActive(false);
        g_Sun->SetShadows(0);
        if (m_Portal)
            m_Portal->SetOpen(m_WasOpen);
    }
    LitYardScope(const LitYardScope&) = delete;
    LitYardScope& operator=(const LitYardScope&) = delete;

    bool DoorOpen() const { return m_Portal && m_Portal->GetOpen(); }

private:
    OcclusionPortal* m_Portal = nullptr;
    bool m_WasOpen = false;
};

// 16 point lights of range 0.55 low in the yard, below the wall's sight line; copies of the sun, inactive.
bool MakeYardLights(GameObject& sun, std::string& failure)
{
    XorShiftRandom random(215);
    for (int i = 0; i < 16; ++i) {
        const Vector3f at(random.RangeFloat(-5.0f, 5.0f), 0.65f, random.RangeFloat(9.8f, 11.5f));
        auto* copy = static_cast<GameObject*>(InstantiateObject(&sun, at, Quaternionf::Identity()));
        auto* light = copy ? static_cast<Light*>(copy->FindComponentDerivedFrom(Light::kClassID)) : nullptr;
        if (!light)
            return failure = "the sun's copy has no light", false;
        light->SetType(kLightPoint);
        light->SetRange(0.55f);
        light->SetShadows(0);
        copy->SetActive(false);
        g_YardLights.push_back(copy);
    }
    return true;
}

// The frame of Frame's camera over the wall with the yard lit.
void FrameWithYardLights(benchmark::State& state)
{
    const LitYardScope lit;
    Frame(state);
    state.counters["doorOpen"] = lit.DoorOpen() ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(FrameWithYardLights)
    ->ArgNames({"above", "occlusion"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Frame)->ArgNames({"above", "occlusion"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore, "-force-gfx-direct")) {
        std::fprintf(stderr, "the sample did not start: %s\n", sample.failure);
        return 1;
    }
    int result = 1;
    std::string failure;
    GameObject* main = FindGameObject("Main Camera");
    g_Camera = main ? static_cast<Camera*>(main->FindComponentDerivedFrom(Camera::kClassID)) : nullptr;
    GameObject* sun = FindGameObject("Sun");
    Light* light = sun ? static_cast<Light*>(sun->FindComponentDerivedFrom(Light::kClassID)) : nullptr;
    if (!g_Camera || !light) {
        std::fprintf(stderr, "the sample has no main camera or sun\n");
    } else if (!MakeScene(failure) || !MakeYardLights(*sun, failure)) {
        std::fprintf(stderr, "the scene was not made: %s\n", failure.c_str());
    } else {
        light->SetShadows(0);
        g_Sun = light;
        g_CameraTransform = main->QueryTransform();
        g_MainPosition = g_CameraTransform->GetLocalPosition();
        g_MainRotation = g_CameraTransform->GetLocalRotation();
        // Past the start's animated changes (a LOD group's cross-fade among them), so that two renders at one moment
        // draw the same.
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
            PlayerLoop(false);
            GetGfxDevice()->FinishRendering();
        }
        // After the warden opened the door: nothing reopens it while the rows run.
        if (ShutTheDoor()) {
            std::printf("door's portal %s\n", g_DoorPortal->GetOpen() ? "open" : "shut");
            result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
                const auto name = [](int above, int occlusion) {
                    return "Frame/above:" + std::to_string(above) + "/occlusion:" + std::to_string(occlusion);
                };
                std::printf("\nratio occlusion / frustum only, over the wall = %.2f (target at most 0.5)",
                            reporter.Ratio(name(0, 1), name(0, 0)));
                std::printf("\nratio occlusion / frustum only, from above = %.2f (target at most 1.1)\n",
                            reporter.Ratio(name(1, 1), name(1, 0)));
                std::printf("ratio occlusion / frustum only, sun shadows and yard lights = %.2f (target at most 0.5)\n",
                            reporter.Ratio("FrameWithYardLights/above:0/occlusion:1",
                                           "FrameWithYardLights/above:0/occlusion:0"));
            });
        } else {
            std::fprintf(stderr, "the sample's door has no portal or renderer\n");
        }
    }
    sample.Stop();
    return result;
}
