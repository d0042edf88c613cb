// Camera-facing ribbons. BuildStripGeometry over one polyline of 100,000 points (gradient colours, as trails draw)
// against the same per-point steps written plainly in one loop. And the preparation of 1,000 lines of 16 world
// points for one camera on the recording device, with their fill jobs run and waited, against a plain
// single-thread loop writing the same vertices into one buffer.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Lines/LineRenderer.h"
#include "Runtime/Renderers/Lines/StripGeometry.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kStripPoints = 100000;
constexpr int kLines = 1000;
constexpr int kLinePoints = 16;

std::vector<Vector3f> Spiral(size_t count, float phase)
{
    std::vector<Vector3f> points(count);
    for (size_t i = 0; i < count; ++i) {
        const float a = float(i) * 0.01f + phase;
        points[i] = Vector3f(std::cos(a) * 3.0f, float(i) * 0.001f, -10.0f + std::sin(a) * 3.0f);
    }
    return points;
}

Matrix4x4f CameraToWorld()
{
    Matrix4x4f matrix;
    matrix.SetTR(Vector3f(0.5f, 1.0f, 2.0f), Normalize(Quaternionf(0.1f, 0.2f, 0.0f, 0.95f)));
    return matrix;
}

StripBuildParams TrailParams()
{
    StripBuildParams params;
    params.cameraToWorld = CameraToWorld();
    InvertAffineMatrix(params.cameraToWorld, params.worldToCamera);
    params.startWidth = 0.3f;
    params.endWidth = 0.05f;
    params.useGradient = true;
    const PackedColor32 keys[5] = {
        {255, 240, 200, 255}, {191, 180, 150, 191}, {128, 120, 100, 128}, {64, 60, 50, 64}, {0, 0, 0, 0}};
    for (int i = 0; i < 5; ++i)
        params.gradient[i] = keys[i].ToWord();
    return params;
}

// The same steps as BuildStripGeometry in one loop: view-space point, direction to the next, half width, side,
// gradient colour, the two vertices and the bounds.
inline void PlainStrip(const StripBuildParams& params, const std::vector<Vector3f>& points, StripVertex* vertices)
{
    const Matrix4x4f& toCamera = params.worldToCamera;
    const Matrix4x4f& toWorld = params.cameraToWorld;
    MinMaxBounds bounds;
    const size_t n = points.size();
    Vector3f d(0, 0, 0);
    Vector3f v = toCamera.MultiplyPoint3(points[0]);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        const Vector3f next = i + 1 < n ? toCamera.MultiplyPoint3(points[i + 1]) : v;
        if (i + 1 < n)
            d = v - next;
        const float h = (params.endWidth * t + params.startWidth * (1.0f - t)) * 0.5f;
        float sx = v.y * d.z - v.z * d.y, sy = v.z * d.x - v.x * d.z;
        const float length = std::sqrt(sx * sx + sy * sy);
        if (length > 0.0f) {
            sx /= length;
            sy /= length;
        }
        const uint32_t q = uint32_t(t * 262143.0f);
        const uint32_t k = q >> 16 < 3 ? q >> 16 : 3;
        const uint32_t color = LerpPackedWords(params.gradient[k], params.gradient[k + 1], (q >> 8) & 255u);
        StripVertex* out = &vertices[2 * i];
        out[0].position = toWorld.MultiplyPoint3(Vector3f(v.x - sx * h, v.y - sy * h, v.z));
        out[0].color = color;
        out[0].uv = Vector2f(t, 1.0f);
        out[1].position = toWorld.MultiplyPoint3(Vector3f(v.x + sx * h, v.y + sy * h, v.z));
        out[1].color = color;
        out[1].uv = Vector2f(t, 0.0f);
        bounds.Encapsulate(points[i]);
        v = next;
    }
    benchmark::DoNotOptimize(bounds);
}

// A side's ribbon against the other way of making it, worked out untimed: the same positions.
void CheckStrip(benchmark::State& state, const std::vector<StripVertex>& vertices, bool engineSide)
{
    const std::vector<Vector3f> points = Spiral(kStripPoints, 0.0f);
    std::vector<StripVertex> other(vertices.size());
    StripBuildParams params = TrailParams();
    if (engineSide) {
        PlainStrip(params, points, other.data());
    } else {
        MinMaxBounds bounds;
        params.output = other.data();
        params.bounds = &bounds;
        BuildStripGeometry(params, points.data(), points.size());
    }
    float largest = 0.0f;
    for (size_t i = 0; i < vertices.size(); ++i)
        largest = std::max(largest, Magnitude(vertices[i].position - other[i].position));
    CheckWork(state, largest < 1e-3f, "the ribbon's vertices match the other way's");
}

void BM_BuildStripGeometry(benchmark::State& state)
{
    const std::vector<Vector3f> points = Spiral(kStripPoints, 0.0f);
    std::vector<StripVertex> vertices(2 * kStripPoints);
    StripBuildParams params = TrailParams();
    params.output = vertices.data();
    for (auto _ : state) {
        MinMaxBounds bounds;
        params.bounds = &bounds;
        BuildStripGeometry(params, points.data(), points.size());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    CheckStrip(state, vertices, true);
}

void BM_PlainStripLoop(benchmark::State& state)
{
    const std::vector<Vector3f> points = Spiral(kStripPoints, 0.0f);
    std::vector<StripVertex> vertices(2 * kStripPoints);
    const StripBuildParams params = TrailParams();
    for (auto _ : state) {
        PlainStrip(params, points, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    CheckStrip(state, vertices, false);
}

void RegisterBenchClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
}

// The object model, the recording device, a camera and 1,000 world-space lines of 16 points each.
class LineScene
{
public:
    LineScene() : m_Objects(&RegisterBenchClasses)
    {
        m_Device.logCalls = false;
        SetGfxDevice(&m_Device);
        GameObject* cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(cameraObject->FindComponentExactClass(Camera::kClassID));
        RenderTexture* target = static_cast<RenderTexture*>(
            ProduceObject(RenderTexture::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        target->SetWidth(640);
        target->SetHeight(360);
        camera->SetTargetTexture(target);
        for (int line = 0; line < kLines; ++line) {
            GameObject* gameObject = CreateGameObjectWithComponents("Line", "Transform", "LineRenderer", nullptr);
            auto* renderer = static_cast<LineRenderer*>(gameObject->FindComponentExactClass(LineRenderer::kClassID));
            const std::vector<Vector3f> points = Spiral(kLinePoints, float(line));
            renderer->SetVertexCount(kLinePoints);
            renderer->SetPositions(points.data(), points.size());
            renderer->SetWidth(0.2f, 0.1f);
            lines.push_back(renderer);
            sources.push_back(renderer);
        }
    }
    ~LineScene() { SetGfxDevice(nullptr); }

    // One frame's preparation: every line rebuilt (a fresh frame invalidates the chunks).
    void Prepare()
    {
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        StripRenderer::PrepareForCamera(sources.data(), int(sources.size()), *camera, kRendererLine);
    }

    Camera* camera = nullptr;
    std::vector<LineRenderer*> lines;
    std::vector<RenderNodeSource*> sources;

private:
    ObjectModelBenchScope m_Objects;
    RecordingGfxDevice m_Device;
};

void BM_PrepareLines(benchmark::State& state)
{
    LineScene scene;
    for (auto _ : state) {
        scene.Prepare();
        benchmark::ClobberMemory();
    }
    bool ribbons = true;
    for (const LineRenderer* line : scene.lines)
        ribbons = ribbons && line->GetStripCache().vertexCount == 2 * kLinePoints;
    CheckWork(state, ribbons, "every line has its ribbon");
}

// The same vertices for the same lines written by one loop into one buffer.
void BM_PlainLineLoop(benchmark::State& state)
{
    LineScene scene;
    std::vector<StripVertex> vertices(size_t(kLines) * 2 * kLinePoints);
    StripBuildParams params;
    params.worldToCamera = scene.camera->GetWorldToCameraMatrix();
    params.cameraToWorld = scene.camera->GetCameraToWorldMatrix();
    for (auto _ : state) {
        for (int line = 0; line < kLines; ++line) {
            const LineRenderer& renderer = *scene.lines[size_t(line)];
            MinMaxBounds bounds;
            params.output = &vertices[size_t(line) * 2 * kLinePoints];
            params.bounds = &bounds;
            params.startColor = renderer.GetParameters().startColor.ToWord();
            params.endColor = renderer.GetParameters().endColor.ToWord();
            params.startWidth = renderer.GetParameters().startWidth;
            params.endWidth = renderer.GetParameters().endWidth;
            BuildStripGeometry(params, renderer.GetPositions().data(), renderer.GetPositions().size());
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    // The last line's ribbon as a build of its own gives it, untimed.
    std::vector<StripVertex> last(2 * kLinePoints);
    MinMaxBounds bounds;
    params.output = last.data();
    params.bounds = &bounds;
    BuildStripGeometry(params, scene.lines.back()->GetPositions().data(), scene.lines.back()->GetPositions().size());
    CheckWork(state,
              std::memcmp(last.data(), &vertices[size_t(kLines - 1) * 2 * kLinePoints],
                          last.size() * sizeof(StripVertex)) == 0,
              "the last line's ribbon is written");
}
} // namespace

BENCHMARK(BM_BuildStripGeometry)->Name("StripGeometry/Build100k")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStripLoop)->Name("StripGeometry/PlainLoop100k")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareLines)->Name("LinePreparation/Prepare1000x16")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLineLoop)->Name("LinePreparation/PlainLoop1000x16")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio BuildStripGeometry / plain loop, 100,000 points = %.2f (target at most 1.3)\n",
                    reporter.Ratio("StripGeometry/Build100k", "StripGeometry/PlainLoop100k"));
        std::printf("ratio line preparation with fill jobs / plain loop, 1,000 lines of 16 points = %.2f (target at "
                    "most 2)\n",
                    reporter.Ratio("LinePreparation/Prepare1000x16", "LinePreparation/PlainLoop1000x16"));
    });
}
