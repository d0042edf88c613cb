// A whole frame of 100 columns (984-vertex cylinders, above the dynamic-batching limit) on the OpenGL core device
// (SDL's offscreen driver, hidden main window), the device threaded unless "--gfx-threading=<option>" says
// otherwise: drawn by mesh renderers against the same columns drawn by skinned mesh renderers, which skin each
// frame before they draw. The sample's other objects are off but the camera and the sun. The static side should
// cost no more than the skinned one; the render thread's C heap decides it (see Runtime/Player/CHeapSettings.h),
// so the program makes the player's heap settings first, unless "--default-heap" asks for the library's own.
// Both sides check the draws their frame took and a pixel of a column on the screen. The ratio static / skinned is
// printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/CHeapSettings.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kColumns = 100;
constexpr int kAround = 41, kRings = 24; // 984 vertices
static_assert(kAround * kRings == 984);

std::vector<GameObject*> g_Static, g_Skinned;
int g_ProbeY = 0;

template <typename T> T* FindComponent(GameObject& gameObject)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == T::kClassID)
            return static_cast<T*>(&gameObject.GetComponentAtIndex(i));
    return nullptr;
}

// A closed-round cylinder of radius 0.3 and height 2 standing on its base, its seam doubled for the texture.
Mesh* MakeColumn(bool skinned)
{
    Mesh* mesh = CreateMeshObject(kMemGeometry, 0);
    if (!mesh)
        return nullptr;
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    for (int ring = 0; ring < kRings; ++ring)
        for (int step = 0; step < kAround; ++step) {
            const float angle = 6.2831853f * float(step) / float(kAround - 1);
            const float height = 2.0f * float(ring) / float(kRings - 1);
            positions.emplace_back(0.3f * std::cos(angle), height, 0.3f * std::sin(angle));
            normals.emplace_back(std::cos(angle), 0.0f, std::sin(angle));
            uvs.push_back(float(step) / float(kAround - 1));
            uvs.push_back(float(ring) / float(kRings - 1));
        }
    std::vector<uint16_t> indices;
    for (int ring = 0; ring + 1 < kRings; ++ring)
        for (int step = 0; step + 1 < kAround; ++step) {
            const uint16_t a = uint16_t(ring * kAround + step), b = uint16_t(a + kAround);
            for (uint16_t index : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)})
                indices.push_back(index);
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUVs(0, uvs.data(), 2, positions.size());
    mesh->SetIndices16(indices.data(), indices.size(), 0, 0);
    if (skinned) {
        // One bone at the renderer's own place, every vertex on it in full.
        std::vector<BoneInfluence> weights(positions.size());
        for (BoneInfluence& weight : weights)
            weight = {{1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}};
        if (!mesh->SetBoneWeights(weights.data(), weights.size()))
            return nullptr;
        Matrix4x4f identity;
        identity.SetIdentity();
        mesh->SetBindposes(&identity, 1);
    }
    mesh->RecalculateBounds();
    return mesh;
}

// The sample's camera and sun kept and everything else off; the columns in a 10 x 10 grid before the camera, the
// static ones copies of a block with the column for mesh and without the block's LOD group, the skinned ones new
// objects with the block's material. Each side's columns are active only while it runs.
bool MakeScene(std::string& failure)
{
    ObjectPtrArray all;
    FindObjectsOfClass(GameObject::kClassID, all, false);
    GameObject *cameraObject = nullptr, *sun = nullptr, *block = nullptr;
    for (Object* object : all) {
        const char* name = object->GetName();
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (std::strcmp(name, "Main Camera") == 0)
            cameraObject = gameObject;
        else if (std::strcmp(name, "Sun") == 0)
            sun = gameObject;
        else if (std::strcmp(name, "Block 2") == 0)
            block = gameObject;
    }
    MeshRenderer* blockRenderer = block ? FindComponent<MeshRenderer>(*block) : nullptr;
    Transform* cameraTransform = cameraObject ? FindComponent<Transform>(*cameraObject) : nullptr;
    if (!cameraTransform || !sun || !blockRenderer || blockRenderer->GetMaterialCount() < 1 ||
        !FindComponent<MeshFilter>(*block)) {
        failure = "the sample lacks its Main Camera, Sun or Block 2 with a mesh and a material";
        return false;
    }
    for (Object* object : all)
        if (object != cameraObject && object != sun && object->GetInstanceID() != block->GetInstanceID())
            static_cast<GameObject*>(object)->SetActive(false);
    if (LODGroup* lod = FindComponent<LODGroup>(*block))
        DestroyObjectWithChecks(lod);
    Mesh* plain = MakeColumn(false);
    Mesh* skin = MakeColumn(true);
    if (!plain || !skin) {
        failure = "a column mesh could not be made";
        return false;
    }
    FindComponent<MeshFilter>(*block)->SetSharedMesh(PPtr<Mesh>(plain));
    const PPtr<Material> lit = blockRenderer->GetMaterials()[0];
    // From above the near edge, looking 30 degrees down at the grid's middle.
    cameraTransform->SetPositionAndRotation(Vector3f(0, 9, -14),
                                            Quaternionf(std::sin(0.2617994f), 0, 0, std::cos(0.2617994f)));
    const Quaternionf identity(0, 0, 0, 1);
    for (int i = 0; i < kColumns; ++i) {
        const Vector3f at(float(i % 10) * 1.2f - 5.4f, 0.0f, float(i / 10) * 1.2f - 5.4f);
        auto* copy = static_cast<GameObject*>(InstantiateObject(block, at, identity));
        GameObject* skinned =
            CreateGameObjectWithComponents("Skinned Column", "Transform", "SkinnedMeshRenderer", nullptr);
        SkinnedMeshRenderer* renderer = skinned ? FindComponent<SkinnedMeshRenderer>(*skinned) : nullptr;
        if (!copy || !renderer) {
            failure = "a column could not be made";
            return false;
        }
        Transform* place = FindComponent<Transform>(*skinned);
        place->SetPosition(at);
        renderer->SetMesh(skin);
        dynamic_array<PPtr<Transform>> bones;
        bones.push_back(PPtr<Transform>(place->GetInstanceID()));
        renderer->SetBones(bones);
        renderer->SetRootBoneReference(PPtr<Transform>(place->GetInstanceID()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(lit, 0);
        g_Static.push_back(copy);
        g_Skinned.push_back(skinned);
    }
    block->SetActive(false);
    // The screen's middle row crosses the columns: probed after each side's runs.
    const RenderSurface* screen = static_cast<GfxDeviceGLES*>(GetRealGfxDevice())->GetBackBufferColorSurface();
    g_ProbeY = screen ? screen->height / 2 : 0;
    return true;
}

void ShowSide(bool skinned)
{
    for (GameObject* column : g_Static)
        if (column->IsSelfActive() == skinned)
            column->SetActive(!skinned);
    for (GameObject* column : g_Skinned)
        if (column->IsSelfActive() != skinned)
            column->SetActive(skinned);
}

void DrawFrame()
{
    PlayerLoop(false);
    GetGfxDevice()->FinishRendering();
}

// The frame after the timed ones: its draws reach the columns, and the screen holds more than the clear colour
// along the probe's row (a column, lit or in shade, stands across it).
void CheckFrame(benchmark::State& state)
{
    // The draws are counted where the device draws on this thread; a threaded client's counters come from its
    // worker a frame late, and there the pixel alone checks the frame.
    GfxDevice& device = *GetGfxDevice();
    int draws = -1;
    if (!device.RendersOnOtherThread()) {
        device.BeginFrameStats();
        DrawFrame();
        device.EndFrameStats();
        device.SynchronizeStats();
        draws = device.GetFrameStats().draws.calls;
        state.counters["draws"] = double(draws);
        if (!CheckWork(state, draws >= kColumns, "the frame drew the columns (" + std::to_string(draws) + ")"))
            return;
    } else {
        DrawFrame();
    }
    const RenderSurface* screen = static_cast<GfxDeviceGLES*>(GetRealGfxDevice())->GetBackBufferColorSurface();
    const int width = screen ? screen->width : 0;
    std::vector<uint8_t> row(size_t(std::max(width, 1)) * 4);
    const bool read = width > 0 && GetGfxDevice()->CaptureScreenshot(0, g_ProbeY, width, 1, row.data());
    size_t differing = 0;
    for (int x = 1; read && x < width; ++x)
        differing += std::memcmp(&row[size_t(x) * 4], &row[0], 3) != 0;
    CheckWork(state, differing >= size_t(width / 10),
              "a column crosses the probe's row on the screen (" + std::to_string(differing) + " of " +
                  std::to_string(width) + " pixels, " + std::to_string(draws) + " draws)");
}

void Columns(benchmark::State& state)
{
    const bool skinned = state.range(0) != 0;
    ShowSide(skinned);
    for (int i = 0; i < 30; ++i)
        DrawFrame();
    for (auto _ : state)
        DrawFrame();
    CheckFrame(state);
}

long ResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib;
}

BENCHMARK(Columns)
    ->Name("StaticSkinnedGL/Columns")
    ->ArgName("skinned")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    const auto option = [&](const char* prefix) {
        char** found = std::find_if(argv + 1, argv + argc,
                                    [&](const char* a) { return std::strncmp(a, prefix, std::strlen(prefix)) == 0; });
        if (found == argv + argc)
            return static_cast<const char*>(nullptr);
        const char* value = *found + std::strlen(prefix);
        std::rotate(found, found + 1, argv + argc);
        --argc;
        return value;
    };
    const bool defaultHeap = option("--default-heap") != nullptr;
    const bool residentOnly = option("--resident") != nullptr;
    const char* threading = option("--gfx-threading=");
    if (!defaultHeap)
        ConfigurePlayerCHeap();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SampleOnGLCore sample;
    if (!sample.Start(ORBEL_SAMPLE_DATA, "-force-glcore", kGfxRendererOpenGLCore,
                      threading ? threading : "-force-gfx-mt")) {
        std::fprintf(stderr, "the sample did not start: %s\n", sample.failure);
        return 1;
    }
    // "--resident": the sample's own scene for 100 frames, then the resident memory, to set against the other heap.
    if (residentOnly) {
        for (int i = 0; i < 100; ++i)
            DrawFrame();
        std::printf("resident after 100 frames of the sample: %ld KiB (%s heap)\n", ResidentKiB(),
                    defaultHeap ? "the library's default" : "the player's");
        sample.Stop();
        return 0;
    }
    std::string failure;
    int result = 1;
    if (!MakeScene(failure))
        std::fprintf(stderr, "%s\n", failure.c_str());
    else
        result = RunBenchProgram(argc, argv, [&](const TimingReporter& reporter) {
            const double ratio = reporter.Ratio("StaticSkinnedGL/Columns/skinned:0/iterations:300",
                                                "StaticSkinnedGL/Columns/skinned:1/iterations:300");
            std::printf("static / skinned = %.2f (target at most 1.0; device %s, %s heap)\n", ratio,
                        threading ? threading : "-force-gfx-mt",
                        defaultHeap ? "the library's default" : "the player's");
        });
    sample.Stop();
    return result;
}
