// One frame of the immediate-mode GUI (a layout and a repaint) dispatched to 100 OnGUI behaviours that ask two
// control IDs each, against a plain C# loop that calls the same controls of the same objects twice inside the
// runtime. Prints the figures and the ratio.
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {
constexpr int kBehaviourCount = 100;
using ScriptBench::kScriptAssembly;

std::vector<MonoBehaviour*> g_Widgets;

bool MakeWidgets()
{
    InitializeIMGUIModule();
    MonoScript* script = ScriptBench::MakeScript("GuiWidget");
    ScriptingMethod add = GetScriptingMethod(kScriptAssembly, "Bench", "GuiLoop", "Add");
    for (int index = 0; index < kBehaviourCount; ++index) {
        MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(script);
        if (!behaviour->IsInGUIList())
            return false;
        g_Widgets.push_back(behaviour);
        ManagedCall call(add);
        call.AddObject(behaviour->GetInstance());
        call.Invoke(nullptr);
    }
    return true;
}

void ReleaseWidgets()
{
    CleanupIMGUIModule();
}

// A layout and a repaint: every behaviour's controls twice per frame.
void CheckControls(benchmark::State& state)
{
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kBehaviourCount * 2,
               "the behaviours' control passes");
}

void BM_GUIFrame(benchmark::State& state)
{
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        RepaintGUI(0);
    CheckControls(state);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

void BM_PlainManagedControls(benchmark::State& state)
{
    ManagedCall frame(GetScriptingMethod(kScriptAssembly, "Bench", "GuiLoop", "RunFrame"));
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        frame.Invoke(nullptr);
    CheckControls(state);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

BENCHMARK(BM_PlainManagedControls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUIFrame)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    AddInternalCallRegistration(&RegisterIMGUIBindings);
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nLayout and repaint of %d OnGUI behaviours with two control IDs each: plain C# loop %.1f us, "
                        "GUI dispatch %.1f us\n",
                        kBehaviourCount, reporter.TimeOf("BM_PlainManagedControls"), reporter.TimeOf("BM_GUIFrame"));
            std::printf("GUI dispatch / plain loop: %.2fx\n", reporter.Ratio("BM_GUIFrame", "BM_PlainManagedControls"));
        },
        &MakeWidgets, &ReleaseWidgets);
}
