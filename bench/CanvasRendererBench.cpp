// 1,000 canvas renderers each given a new colour and synced into their elements by the canvas manager, against a
// plain loop copying the same colours into the same element records.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int kRendererCount = 1000;

struct Fixture
{
    Fixture()
    {
        GameObject* top = CreateGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
        canvas = static_cast<Canvas*>(top->FindComponentExactClass(Canvas::kClassID));
        for (int i = 0; i < kRendererCount; ++i) {
            GameObject* image = CreateGameObjectWithComponents("Image", "RectTransform", "CanvasRenderer", nullptr);
            image->QueryTransform()->SetParent(top->QueryTransform());
            renderers.push_back(static_cast<CanvasRenderer*>(image->FindComponentExactClass(CanvasRenderer::kClassID)));
            colors.push_back(ColorRGBAf(float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 1.0f));
        }
        canvas->RebuildRenderData();
        CanvasManager::SyncDirtyRenderers(*canvas);
    }
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
    std::vector<ColorRGBAf> colors;
};

// A different colour on every pass, so that each set is a real change.
ColorRGBAf Shifted(const ColorRGBAf& color, int pass)
{
    const float shift = float(pass & 15) / 16.0f;
    return ColorRGBAf(color.r, color.g, shift, color.a);
}

// Every element carries the blue of the last pass.
bool ElementsColoured(const dynamic_array<CanvasRenderElement>& elements, int pass)
{
    const float blue = Shifted(ColorRGBAf(0, 0, 0, 1), pass).b;
    if (elements.size() != size_t(kRendererCount))
        return false;
    for (const CanvasRenderElement& element : elements)
        if (element.color.b != blue)
            return false;
    return true;
}

void BM_SetAndSync(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterUIClasses);
    Fixture fixture;
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < kRendererCount; ++i)
            fixture.renderers[size_t(i)]->SetColor(Shifted(fixture.colors[size_t(i)], pass));
        CanvasManager::SyncDirtyRenderers(*fixture.canvas);
        benchmark::DoNotOptimize(fixture.canvas->GetRenderData().elements.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, ElementsColoured(fixture.canvas->GetRenderData().elements, pass),
              "every element holds the last colour");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}

void BM_PlainCopy(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterUIClasses);
    Fixture fixture;
    dynamic_array<CanvasRenderElement>& elements = fixture.canvas->GetRenderData().elements;
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < kRendererCount; ++i)
            elements[size_t(i)].color = Shifted(fixture.colors[size_t(i)], pass);
        benchmark::DoNotOptimize(elements.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, ElementsColoured(elements, pass), "every element holds the last colour");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}

BENCHMARK(BM_SetAndSync)->Name("CanvasRenderer/SetColorAndSync")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopy)->Name("CanvasRenderer/PlainColorCopy")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio set and sync / plain copy, 1,000 renderers = %.2f (target at most 2)\n",
                    reporter.Ratio("CanvasRenderer/SetColorAndSync", "CanvasRenderer/PlainColorCopy"));
    });
}
