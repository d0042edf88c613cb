// One particle system of 10,000 live particles (rate 10,000 per second, lifetime 1 s, gravity) with a billboard
// renderer, per frame of 0.02 s: the manager's two update halves, then the render preparation for one camera
// with its geometry job writing camera-facing quads into the recording device's CPU-side dynamic buffer. Against
// a plain loop doing the same integration over the same arrays and writing the same 52-byte vertices (and the
// same shared quad index list, which a device without quads gets each frame) into buffers of the same size.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/ParticleBenchSpray.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
using namespace particlebench;
// Quads per shared index list, as the preparation caps it.
constexpr uint32_t kIndexedQuads = 16384;

void RegisterBenchClasses()
{
    RegisterParticlesClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

template <typename T> T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(gameObject.FindComponentExactClass(T::kClassID));
}

// The object model, the recording device, the time manager stepping fixed frames, a camera ten units behind the
// emitter and one playing system with its renderer (billboards, unsorted) at its steady count.
class ParticleRenderScene
{
public:
    ParticleRenderScene() : m_Objects(&RegisterBenchClasses)
    {
        ParticleSystemManager::Initialize();
        m_Device.logCalls = false;
        SetGfxDevice(&m_Device);
        m_Time = Produce<TimeManager>();
        m_Time->Reset();
        m_Time->SetCaptureFramerate(kFrameRate);
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);

        GameObject* cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        cameraObject->QueryTransform()->SetPosition(Vector3f(0.0f, -2.0f, -10.0f));
        camera = ComponentOf<Camera>(*cameraObject);
        // A target of its own gives the camera a view width without a window.
        RenderTexture* target = Produce<RenderTexture>();
        target->SetWidth(640);
        target->SetHeight(360);
        camera->SetTargetTexture(target);

        GameObject* gameObject = CreateGameObjectWithComponents("Spray", "Transform", "ParticleSystem", nullptr);
        system = ComponentOf<ParticleSystem>(*gameObject);
        renderer = ComponentOf<ParticleSystemRenderer>(*gameObject);
        if (!camera || !system || !renderer)
            std::abort();
        renderer->GetSettings().renderMode = ParticleRendererSettings::kBillboard;
        renderer->GetSettings().sortMode = 0;
        StartSpray(*system);
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            RunFrame();
    }
    ~ParticleRenderScene()
    {
        ParticleSystemManager::Cleanup();
        ObjectModelBenchScope::DeleteAll();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        SetGfxDevice(nullptr);
    }

    void RunFrame()
    {
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        m_Time->Update();
        ParticleSystemManager& manager = *GetParticleSystemManager();
        manager.UpdateAll();
        manager.FinishFrame();
        RenderNodeSource* nodes[] = {renderer};
        manager.PrepareRendering(nodes, 1, *camera);
    }

    Camera* camera = nullptr;
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;

private:
    ObjectModelBenchScope m_Objects;
    RecordingGfxDevice m_Device;
    TimeManager* m_Time = nullptr;
};

// A quad's first corner lies within the particle's size of its centre.
bool QuadAtParticle(const ParticleQuadVertex& corner, const ParticleArrays& particles, uint32_t index)
{
    return Magnitude(corner.position - particles.position[index]) <= particles.size[index];
}

void BM_ParticleFrameWithQuads(benchmark::State& state)
{
    ParticleRenderScene scene;
    const uint64_t seeds = SeedSum(*scene.system->GetParticleArrays());
    for (auto _ : state) {
        scene.RunFrame();
        benchmark::ClobberMemory();
    }
    CheckWork(state, SprayRenewed(*scene.system->GetParticleArrays(), seeds), "the frames renewed the spray");
    // The last quad written must surround the last particle: the job ran and wrote every particle.
    const ParticleDrawRecord& record = scene.renderer->GetDrawRecord();
    const ParticleArrays& particles = *scene.system->GetParticleArrays();
    const uint32_t count = particles.GetParticleCount();
    if (!CheckWork(state, record.particleCount == count && count > 0 && record.chunk.vertexData,
                   "the frame drew the particles' quads"))
        return;
    const auto* quads = reinterpret_cast<const ParticleQuadVertex*>(
        static_cast<const uint8_t*>(record.chunk.vertexData) + record.firstVertex);
    CheckWork(state, QuadAtParticle(quads[4 * (count - 1)], particles, count - 1), "the last quad is at its particle");
    state.counters["particles"] = static_cast<double>(scene.system->GetParticleCount());
}

// The same frame written plainly over the system's own arrays: one fused pass for gravity, ageing with removal
// and movement, the replacement particles with their five draws and start values, then one camera-facing quad
// per particle with everything the renderer's settings make constant folded in.
void BM_PlainLoop(benchmark::State& state)
{
    ParticleRenderScene scene;
    ParticleArrays& p = *scene.system->GetParticleArrays();
    std::vector<ParticleQuadVertex> vertices(4 * kMaxParticles);
    std::vector<uint16_t> indices(6 * kIndexedQuads);

    const Matrix4x4f& worldToCamera = scene.camera->GetWorldToCameraMatrix();
    Matrix4x4f cameraToWorld;
    InvertAffineMatrix(worldToCamera, cameraToWorld);
    const Vector3f right = cameraToWorld.GetAxisX();
    const Vector3f up = cameraToWorld.GetAxisY();
    const Vector3f normal = cameraToWorld.GetAxisZ();
    // The renderer's depth limit on the size: a share of the view width at the far plane.
    const float far = scene.camera->GetFar();
    const float viewWidth = Magnitude(scene.camera->ViewportToWorldPoint(Vector3f(1.0f, 0.0f, far)) -
                                      scene.camera->ViewportToWorldPoint(Vector3f(0.0f, 0.0f, far)));
    const float maxSizeFactor = scene.renderer->GetSettings().maxParticleSize * -viewWidth / far;
    const float cornerX[4] = {-1, 1, 1, -1};
    const float cornerY[4] = {1, 1, -1, -1};
    const float u[4] = {0, 1, 1, 0};
    const float v[4] = {1, 1, 0, 0};

    PlainSprayFrame spray;
    const uint64_t seeds = SeedSum(p);
    for (auto _ : state) {
        spray.Run(p);

        const uint32_t count = p.GetParticleCount();
        ParticleQuadVertex* out = vertices.data();
        for (uint32_t i = 0; i < count; ++i, out += 4) {
            const Vector3f center = p.position[i];
            const float z = worldToCamera.MultiplyPoint3(center).z;
            const float h = std::min(std::max(0.0f, p.size[i]) * 0.5f, z * maxSizeFactor * 0.5f);
            for (int k = 0; k < 4; ++k) {
                out[k].position = center + right * (cornerX[k] * h) + up * (cornerY[k] * h);
                out[k].normal = normal;
                out[k].color = p.color[i];
                out[k].u = out[k].nextU = u[k];
                out[k].v = out[k].nextV = v[k];
                out[k].blend = 0.0f;
                out[k].unused = 0.0f;
            }
        }
        const uint32_t indexed = std::min(count, kIndexedQuads);
        for (uint32_t q = 0; q < indexed; ++q) {
            const uint16_t first = static_cast<uint16_t>(4 * q);
            uint16_t* index = &indices[6 * q];
            index[0] = first;
            index[1] = static_cast<uint16_t>(first + 1);
            index[2] = static_cast<uint16_t>(first + 2);
            index[3] = first;
            index[4] = static_cast<uint16_t>(first + 2);
            index[5] = static_cast<uint16_t>(first + 3);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    // The spray at its steady count, the last quad at its particle and the last indexed quad's indices written.
    const uint32_t count = p.GetParticleCount();
    const uint32_t indexed = std::min(count, kIndexedQuads);
    CheckWork(state, SprayRenewed(p, seeds), "the frames renewed the spray") &&
        CheckWork(state, QuadAtParticle(vertices[4 * (count - 1)], p, count - 1), "the last quad is at its particle") &&
        CheckWork(state, indices[6 * indexed - 1] == uint16_t(4 * (indexed - 1) + 3), "the quads' indices are written");
    state.counters["particles"] = static_cast<double>(p.GetParticleCount());
}

BENCHMARK(BM_ParticleFrameWithQuads)->Name("ParticleRenderFrame/ManagerWithQuads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("ParticleRenderFrame/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio particle frame with quads / plain loop, 10,000 particles = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleRenderFrame/ManagerWithQuads", "ParticleRenderFrame/PlainLoop"));
    });
}
