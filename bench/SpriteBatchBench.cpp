// 10,000 four-vertex sprites drawn by the sprite renderer's batch, and a flush of 10,000 billboards of one asset,
// into the recording device's CPU buffers (fill jobs on the job system's workers, waited for; the buffers packed one
// chunk after another and reused from frame to frame, as the OpenGL device keeps its own), each against a plain
// single-thread loop writing the same vertices and indices.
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
#include "Runtime/Renderers/Billboards/BillboardBatch.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kCount = 10000;

void RegisterClasses()
{
    RegisterMeshClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterSpriteRendererClassCallbacks();
    RegisterBillboardClassCallbacks();
}

template <typename T> T* Make(int classID)
{
    return static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void UseStreamBuffers(RecordingGfxDevice& device)
{
    device.logCalls = false;
    device.dynamicBufferMode = kDynamicBufferStream;
    device.dynamicMinVertexBytes = 1u << 20;
    device.dynamicMinIndexBytes = 1u << 19;
    SetGfxDevice(&device);
}

Vector3f Place(int i)
{
    return Vector3f(float(i % 100) * 0.7f, float(i / 100) * 0.4f, 0.0f);
}

struct SpriteScene
{
    SpriteScene()
    {
        UseStreamBuffers(device);
        auto* texture = Make<Texture2D>(Texture2D::kClassID);
        texture->InitTexture(64, 32, kTexFormatRGBA32, 0);
        sprite = Make<Sprite>(Sprite::kClassID);
        sprite->Initialize(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100, 0, 0, Vector4f(), false);
        sprite->GenerateUVsIfNeeded(true);
        for (int i = 0; i < kCount; ++i) {
            GameObject* object = CreateGameObjectWithComponents("Sprite", "Transform", "SpriteRenderer", nullptr);
            object->QueryTransform()->SetPosition(Place(i));
            auto* renderer = static_cast<SpriteRenderer*>(object->FindComponentExactClass(SpriteRenderer::kClassID));
            renderer->SetSprite(PPtr<Sprite>(sprite));
            renderer->SetFlipX(i % 3 == 0);
            renderer->RefreshTransformInfoIfDirty();
            BatchInstance instance;
            instance.worldMatrix = renderer->m_WorldMatrix;
            instance.source = renderer;
            instance.transformType = renderer->m_TransformType;
            instances.push_back(instance);
        }
    }
    ~SpriteScene() { SetGfxDevice(nullptr); }
    RecordingGfxDevice device;
    Sprite* sprite = nullptr;
    std::vector<BatchInstance> instances;
};

void BM_SpriteRenderBatch(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    CreateJobSystem();
    {
        SpriteScene scene;
        RenderBatchData batch;
        batch.instances = scene.instances.data();
        batch.count = scene.instances.size();
        ShaderPassContext context;
        auto* first = static_cast<SpriteRenderer*>(scene.instances[0].source);
        for (auto _ : state) {
            scene.device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
            scene.device.draws.clear();
            first->RenderBatch(batch, context);
            benchmark::ClobberMemory();
        }
        size_t vertices = 0;
        for (const RecordingGfxDevice::DrawRecord& draw : scene.device.draws)
            vertices += draw.ranges.empty() ? 0 : draw.ranges[0].vertexCount;
        CheckEqual(state, vertices, size_t(kCount) * 4, "the vertices the batch drew");
        state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    }
    DestroyJobSystem();
}

// The sprites' vertices written straight: positions through each sprite's matrix (flipped in x for every third),
// the white colour, the coordinates; indices shifted per sprite.
void BM_SpritePlainWrite(benchmark::State& state)
{
    const float corners[4][3] = {{-0.32f, 0.16f, 0}, {0.32f, 0.16f, 0}, {-0.32f, -0.16f, 0}, {0.32f, -0.16f, 0}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::vector<Matrix4x4f> matrices(kCount);
    for (int i = 0; i < kCount; ++i) {
        Matrix4x4f place, flip;
        place.SetTranslate(Place(i));
        flip.SetScale(Vector3f(i % 3 == 0 ? -1.0f : 1.0f, 1.0f, 1.0f));
        MultiplyMatrices4x4(&place, &flip, &matrices[size_t(i)]);
    }
    std::vector<uint8_t> vertices(size_t(kCount) * 4 * 24);
    std::vector<uint16_t> indices(size_t(kCount) * 6);
    const uint32_t white = 0xFFFFFFFFu;
    for (auto _ : state) {
        uint8_t* out = vertices.data();
        uint16_t* index = indices.data();
        for (int i = 0; i < kCount; ++i) {
            const Matrix4x4f& matrix = matrices[size_t(i)];
            const uint16_t base = uint16_t((i % 8191) * 4);
            for (int v = 0; v < 4; ++v) {
                const Vector3f position = matrix.MultiplyPoint3(Vector3f(corners[v][0], corners[v][1], corners[v][2]));
                std::memcpy(out, &position, 12);
                std::memcpy(out + 12, &white, 4);
                std::memcpy(out + 16, uvs[v], 8);
                out += 24;
            }
            for (int j = 0; j < 6; ++j)
                *index++ = uint16_t(quad[j] + base);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    // The last sprite written: its last corner through its matrix, its last index shifted.
    Vector3f last;
    std::memcpy(&last, vertices.data() + vertices.size() - 24, 12);
    const Vector3f expected = matrices.back().MultiplyPoint3(Vector3f(corners[3][0], corners[3][1], corners[3][2]));
    CheckWork(state, last == expected && indices.back() == uint16_t(quad[5] + ((kCount - 1) % 8191) * 4),
              "the last sprite's vertices and indices are written");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

struct BillboardScene
{
    BillboardScene()
    {
        UseStreamBuffers(device);
        asset = Make<BillboardAsset>(BillboardAsset::kClassID);
        BillboardData& data = asset->GetWritableData();
        const Vector2f corners[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
        const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
        data.vertices.assign(corners, corners + 4);
        data.indices.assign(quad, quad + 6);
        for (int i = 0; i < 8; ++i)
            data.imageTexCoords.push_back(Vector4f(float(i) / 8, 0, 0.125f, 1));
        asset->SetWidth(2);
        asset->SetHeight(4);
    }
    ~BillboardScene() { SetGfxDevice(nullptr); }
    RecordingGfxDevice device;
    BillboardAsset* asset = nullptr;
};

void BM_BillboardFlush(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterClasses);
    CreateJobSystem();
    {
        BillboardScene scene;
        const BillboardData& data = scene.asset->GetData();
        for (auto _ : state) {
            scene.device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
            scene.device.draws.clear();
            Billboard::BeginBatch(kCount);
            for (int i = 0; i < kCount; ++i) {
                const Vector3f position = Place(i);
                Billboard::AddInstance(data, position.x, position.y, position.z, 1.0f, 1.5f, float(i % 6), 0.0f);
            }
            Billboard::FlushBatch(nullptr);
            benchmark::ClobberMemory();
        }
        CheckWork(state,
                  scene.device.draws.size() == 1 && scene.device.draws[0].ranges[0].vertexCount == uint32_t(kCount) * 4,
                  "the flush drew every billboard in one draw");
        state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    }
    DestroyJobSystem();
}

// The same 36-byte vertices and shifted indices written straight.
void BM_BillboardPlainWrite(benchmark::State& state)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::vector<Billboard::Vertex> vertices(size_t(kCount) * 4);
    std::vector<uint16_t> indices(size_t(kCount) * 6);
    for (auto _ : state) {
        Billboard::Vertex* out = vertices.data();
        uint16_t* index = indices.data();
        for (int i = 0; i < kCount; ++i) {
            const Vector3f position = Place(i);
            for (int j = 0; j < 6; ++j)
                *index++ = uint16_t(quad[j] + i * 4);
            for (int v = 0; v < 4; ++v) {
                *out++ = Billboard::Vertex{{position.x, position.y, position.z},
                                           {corners[v][0], corners[v][1]},
                                           {1.0f, 1.5f, float(i % 6), 0.0f}};
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    // The last billboard written: its last vertex at its place, its last index shifted.
    const Vector3f place = Place(kCount - 1);
    const Billboard::Vertex& last = vertices.back();
    CheckWork(state,
              last.position[0] == place.x && last.position[1] == place.y &&
                  indices.back() == uint16_t(quad[5] + (kCount - 1) * 4),
              "the last billboard's vertices and indices are written");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

BENCHMARK(BM_SpriteRenderBatch)->Name("SpriteBatch/RenderBatch")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpritePlainWrite)->Name("SpriteBatch/PlainWrite")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BillboardFlush)->Name("BillboardBatch/Flush")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BillboardPlainWrite)->Name("BillboardBatch/PlainWrite")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializeFastPropertyNames();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio sprite RenderBatch / plain write, 10,000 four-vertex sprites = %.2f (target at most 2)\n",
                    reporter.Ratio("SpriteBatch/RenderBatch", "SpriteBatch/PlainWrite"));
        std::printf("ratio billboard flush / plain write, 10,000 billboards = %.2f (target at most 2)\n",
                    reporter.Ratio("BillboardBatch/Flush", "BillboardBatch/PlainWrite"));
    });
}
