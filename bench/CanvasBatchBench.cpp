// 1,000 canvas quads of one material given a new colour and rebuilt (sync, batch building on the job system, and
// the fill of the recording device's buffers), against a plain loop writing the same 60-byte vertices and indices.
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kQuadCount = 1000;

void RegisterClasses()
{
    RegisterMeshClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterUIClasses();
}

template <typename T> T* Make(int classID)
{
    return static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

struct Fixture
{
    Fixture()
    {
        device.logCalls = false;
        SetGfxDevice(&device);
        material = Make<Material>(Material::kClassID);
        mesh = Make<Mesh>(Mesh::kClassID);
        mesh->Reset();
        mesh->AwakeAfterLoad(0);
        const Vector3f positions[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
        mesh->SetVertices(positions, 4);
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, 0);
        mesh->RecalculateBounds();
        GameObject* top = CreateGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
        canvas = static_cast<Canvas*>(top->FindComponentExactClass(Canvas::kClassID));
        for (int i = 0; i < kQuadCount; ++i) {
            GameObject* image = CreateGameObjectWithComponents("Image", "RectTransform", "CanvasRenderer", nullptr);
            image->QueryTransform()->SetParent(top->QueryTransform());
            image->QueryTransform()->SetLocalPosition(Vector3f(float(i % 40) * 12, float(i / 40) * 12, 0));
            auto* renderer = static_cast<CanvasRenderer*>(image->FindComponentExactClass(CanvasRenderer::kClassID));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material, 0);
            renderer->SetMesh(mesh);
            renderers.push_back(renderer);
        }
        canvas->FindParentCanvas();
        for (CanvasRenderer* renderer : renderers)
            renderer->FindCanvas();
        canvas->UpdateBatches(true);
        canvas->CompleteBatchJobs();
    }
    ~Fixture()
    {
        canvas->ReleaseBatchResources(false);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
};

ColorRGBAf Shifted(int i, int pass)
{
    return ColorRGBAf(float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(pass & 15) / 16.0f, 1.0f);
}

// Every one of the quads' vertices carries the blue of the last pass (the other channels vary per quad), as bytes
// of the 60-byte layout: position, normal, then the colour.
bool VerticesTinted(const std::vector<uint8_t>& bytes, int pass)
{
    const int blue = int(Shifted(0, pass).b * 255 + 0.5f);
    if (bytes.size() < size_t(kQuadCount) * 4 * kCanvasVertexStride)
        return false;
    for (size_t vertex = 0; vertex < size_t(kQuadCount) * 4; ++vertex)
        if (std::abs(int(bytes[vertex * kCanvasVertexStride + 26]) - blue) > 1)
            return false;
    return true;
}

// Argument 1: on the job system's workers, as the player runs it; 0: every job on the main thread, the work alone.
void BM_Rebuild(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    const bool workers = state.range(0) != 0;
    if (workers)
        CreateJobSystem();
    {
        Fixture fixture;
        int pass = 0;
        for (auto _ : state) {
            ++pass;
            for (int i = 0; i < kQuadCount; ++i)
                fixture.renderers[size_t(i)]->SetColor(Shifted(i, pass));
            fixture.canvas->UpdateBatches(false);
            fixture.canvas->CompleteBatchJobs();
            benchmark::ClobberMemory();
        }
        const CanvasBatchData& batches = fixture.canvas->GetBatchData();
        CheckEqual(state, batches.usedSubBatches, 1, "the quads' sub-batches") &&
            CheckWork(state,
                      batches.vertexBuffer &&
                          VerticesTinted(static_cast<RecordingGfxBuffer*>(batches.vertexBuffer)->bytes, pass),
                      "the device's vertex buffer holds the last colours");
        state.SetItemsProcessed(int64_t(state.iterations()) * kQuadCount);
    }
    if (workers)
        DestroyJobSystem();
}

// The same vertices written straight: transformed positions, the default normal and tangent, the tinted white.
void BM_PlainWrite(benchmark::State& state)
{
    std::vector<uint8_t> vertices(size_t(kQuadCount) * 4 * 60);
    std::vector<uint16_t> indices(size_t(kQuadCount) * 6);
    const float corners[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        uint8_t* out = vertices.data();
        for (int i = 0; i < kQuadCount; ++i) {
            const ColorRGBAf color = Shifted(i, pass);
            const float offset[3] = {float(i % 40) * 12, float(i / 40) * 12, 0};
            const uint8_t bytes[4] = {uint8_t(color.r * 255 + 0.5f), uint8_t(color.g * 255 + 0.5f),
                                      uint8_t(color.b * 255 + 0.5f), uint8_t(color.a * 255 + 0.5f)};
            for (int v = 0; v < 4; ++v) {
                float vertex[15];
                for (int c = 0; c < 3; ++c)
                    vertex[c] = corners[v][c] + offset[c];
                vertex[3] = 0;
                vertex[4] = 0;
                vertex[5] = -1;
                std::memcpy(&vertex[6], bytes, 4);
                vertex[7] = vertex[8] = vertex[9] = vertex[10] = 0;
                vertex[11] = 1;
                vertex[12] = vertex[13] = 0;
                vertex[14] = -1;
                std::memcpy(out, vertex, 60);
                out += 60;
            }
            for (int j = 0; j < 6; ++j)
                indices[size_t(i) * 6 + size_t(j)] = uint16_t(quad[j] + i * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, VerticesTinted(vertices, pass) && indices.back() == kQuadCount * 4 - 1,
              "the vertices hold the last colours and the indices every quad");
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuadCount);
}

BENCHMARK(BM_Rebuild)->Name("CanvasBatch/ColorChangeRebuild")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWrite)->Name("CanvasBatch/PlainVertexWrite")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializeFastPropertyNames();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio rebuild on workers / plain write, 1,000 quads = %.2f (target at most 2)\n",
                    reporter.Ratio("CanvasBatch/ColorChangeRebuild/1", "CanvasBatch/PlainVertexWrite"));
        std::printf("ratio rebuild on the main thread / plain write, 1,000 quads = %.2f\n",
                    reporter.Ratio("CanvasBatch/ColorChangeRebuild/0", "CanvasBatch/PlainVertexWrite"));
    });
}
