// One frame of the immediate-mode GUI (a layout and a repaint) with ten windows drawing two labels each, against
// native code drawing the same ten backgrounds with GUIStyle::Draw and calling the same managed
// GUI.CallWindowDelegate for each window in the same order (the same managed window calls and label draws). Both
// sides count the style draws and the window calls. Prints the figures and the ratio.
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr int kWindowCount = 10;
constexpr int kBackgroundID = 1;
using ScriptBench::kScriptAssembly;

// Counts what styles draw; the shared style's background is a texture of its own.
class CountingStyleRenderer : public GUIStyleRenderer
{
public:
    bool GetTextureSize(int id, Vector2f& size) override
    {
        size = Vector2f(8.0f, 8.0f);
        return id == kBackgroundID;
    }
    void DrawTexture(const Rectf&, int, int, int, int, int, PackedColor32) override { ++draws; }
    void DrawText(const Rectf&, CachedText&, Font*) override { ++draws; }
    void SetClipRect(const Rectf&) override {}

    long draws = 0;
};

CountingStyleRenderer g_Renderer;
MonoObject* g_Style = nullptr;
MonoObject* g_Function = nullptr;
uint32_t g_Pins[2] = {};

MonoObject* CallStatic(const char* method)
{
    ManagedCall call(GetScriptingMethod(kScriptAssembly, "Bench", "GuiWindows", method));
    return call.Invoke(nullptr);
}

bool MakeWindows()
{
    InitializeIMGUIModule();
    SetGUIStyleRenderer(&g_Renderer);
    g_Style = CallStatic("Style");
    g_Function = CallStatic("Function");
    if (!g_Style || !g_Function)
        return false;
    g_Pins[0] = NewPinnedGCHandle(g_Style);
    g_Pins[1] = NewPinnedGCHandle(g_Function);
    GetWrappedNative<GUIStyle>(g_Style)->GetStyleState(0)->m_Background.instanceID = kBackgroundID;
    MonoBehaviour* behaviour = ScriptBench::MakeScriptedGameObject(ScriptBench::MakeScript("GuiWindows"));
    return behaviour && behaviour->IsInGUIList();
}

void ReleaseWindows()
{
    FreeGCHandle(g_Pins[0]);
    FreeGCHandle(g_Pins[1]);
    SetGUIStyleRenderer(nullptr);
    CleanupIMGUIModule();
}

// Per frame: every window's function in the layout and in the repaint, and on the repaint ten backgrounds and
// twenty label backgrounds.
void CheckFrames(benchmark::State& state, long drawsBefore)
{
    const long frames = long(state.iterations());
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(frames) * kWindowCount * 2, "the window calls");
    CheckEqual(state, g_Renderer.draws - drawsBefore, frames * kWindowCount * 3, "the style draws");
}

void BM_GUIWindows(benchmark::State& state)
{
    ScriptBench::TakeManagedCalls();
    const long drawsBefore = g_Renderer.draws;
    for (auto _ : state)
        RepaintGUI(0);
    CheckFrames(state, drawsBefore);
    state.SetItemsProcessed(state.iterations() * kWindowCount);
}

void BM_NativeWindowCalls(benchmark::State& state)
{
    GUIDisplayState& display = *FindGUIDisplayState(0);
    GUIStyle& style = *GetWrappedNative<GUIStyle>(g_Style);
    const GUIContent title;
    ScriptBench::TakeManagedCalls();
    const long drawsBefore = g_Renderer.draws;
    for (auto _ : state) {
        for (const int type : {InputEvent::kLayout, InputEvent::kRepaint}) {
            display.GetEvent().type = type;
            // The labels cull against the visible rectangle, which the clip stack's root gives.
            display.clipStack.Begin(display.GetEvent());
            for (int i = 0; i < kWindowCount; ++i) {
                const Rectf rect(i * 30.0f, 0.0f, 25.0f, 25.0f);
                if (type == InputEvent::kRepaint)
                    style.Draw(display, rect, title, false, false, false, false);
                CallWindowDelegate(g_Function, i + 1, nullptr, true, rect.width, rect.height, g_Style);
            }
            display.clipStack.End(display.GetEvent());
        }
    }
    CheckFrames(state, drawsBefore);
    state.SetItemsProcessed(state.iterations() * kWindowCount);
}

BENCHMARK(BM_NativeWindowCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUIWindows)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    AddInternalCallRegistration(&RegisterIMGUIBindings);
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nLayout and repaint of %d windows with two labels each: native draws and window calls %.1f "
                        "us, GUI windows %.1f us\n",
                        kWindowCount, reporter.TimeOf("BM_NativeWindowCalls"), reporter.TimeOf("BM_GUIWindows"));
            std::printf("GUI windows / native window calls: %.2fx\n",
                        reporter.Ratio("BM_GUIWindows", "BM_NativeWindowCalls"));
        },
        &MakeWindows, &ReleaseWindows);
}
