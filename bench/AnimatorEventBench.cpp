// 1,000 Animators, each on an object with a script whose method takes a float, playing a looping clip that has an
// event in every frame: one frame as the player loop runs the Animators (the time update, phases 3 and 4: the
// evaluation job collects the range, the main thread fires the event into the script). Against a plain loop that
// does each event's work: the method found by name in the script's class, called through ManagedCall with the
// event's float. Both count the calls the script received.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "bench/PlayerJobSystemScope.h"
#include "bench/ScriptBenchSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kAnimators = 1000;
constexpr int kFramesPerSecond = 60;
constexpr double kFrame = 1.0 / kFramesPerSecond;
constexpr const char* kMethod = "Tick";

// One curve on a path no object has: the clip plays without writing anything, so the frame is its events'.
constexpr const char* kClipDescription = R"({ "loop": true, "sampleRate": 60, "curves": [
    { "path": "Nothing", "property": "position",
      "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [0, 1, 0] } ] } ] })";
constexpr const char* kControllerDescription = R"({ "layers": [ { "name": "Base Layer",
    "states": [ { "name": "Play", "clip": { "m_FileID": 0, "m_PathID": 1 }, "loop": true } ] } ] })";

double g_Now = 0.0;
double BenchClock()
{
    return g_Now;
}

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

void RegisterAnimatorScriptClasses()
{
    RegisterAnimationClasses();
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

// The time manager on the bench clock, the player's workers, the director, the clip with an event half-way
// through every frame, and the scripted objects with their Animators.
struct EventScene
{
    std::unique_ptr<PlayerJobSystemScope> jobs;
    TimeManager* time = nullptr;
    std::vector<MonoBehaviour*> receivers;
    std::vector<Animator*> animators;

    bool Build()
    {
        jobs = std::make_unique<PlayerJobSystemScope>(true);
        TimeManager::SetClock(&BenchClock);
        time = Produce<TimeManager>();
        time->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
        CreateDirectorManager();

        rapidjson::Document description;
        std::string error;
        AnimationClip* clip = Produce<AnimationClip>();
        if (!ParseDescriptionJson(kClipDescription, description, error) ||
            !DescribeClipAnimation(description, *clip, "animation.", error))
            return false;
        std::vector<AnimationEvent> events(kFramesPerSecond);
        for (int index = 0; index < kFramesPerSecond; ++index) {
            events[size_t(index)].time = (float(index) + 0.5f) / kFramesPerSecond;
            events[size_t(index)].functionName = kMethod;
            events[size_t(index)].floatParameter = 1.0f;
        }
        clip->SetEvents(events);
        clip->AwakeAfterLoad(0);
        auto* controller = Produce<AnimatorController>();
        const int clipID = clip->GetInstanceID();
        const auto clips = [clipID](int64_t pathID) { return pathID == 1 ? clipID : 0; };
        if (!ParseDescriptionJson(kControllerDescription, description, error) ||
            !DescribeController(description, *controller, clips, "controller.", error))
            return false;
        controller->AwakeAfterLoad(0);

        MonoScript* script = ScriptBench::MakeScript("EventReceiver");
        for (int index = 0; index < kAnimators; ++index) {
            MonoBehaviour* receiver = ScriptBench::MakeScriptedGameObject(script);
            auto* animator = Produce<Animator>();
            animator->Reset();
            receiver->GetGameObject().AddComponentInternal(animator);
            animator->SetRuntimeAnimatorController(controller);
            if (!receiver->GetInstance() || !animator->EnsureInitialized() || !animator->ClipsHaveEvents())
                return false;
            receivers.push_back(receiver);
            animators.push_back(animator);
        }
        return true;
    }

    void Release()
    {
        ObjectModelBenchScope::DeleteAll();
        if (DirectorManager::Get()) {
            DirectorManager::Get()->UpdatePhase(2);
            DestroyDirectorManager();
        }
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        TimeManager::SetClock(nullptr);
        jobs.reset();
    }

    void AnimatorFrame()
    {
        g_Now += kFrame;
        time->Update();
        DirectorManager* director = DirectorManager::Get();
        director->UpdateFrameTime();
        director->UpdatePhase(3);
        director->UpdatePhase(4);
    }
};

EventScene g_Scene;

// The calls of frames that each pass one event per Animator. Every Animator hears as many as the others; the
// count of frames may be off by one every hundred frames or so: the clip time grows without bound as a float, so
// its steps drift from the frame length by a rounding each, and a step now and then passes two events or none.
bool CheckEventFrames(benchmark::State& state, int calls, int frames, const std::string& what)
{
    const int drift = 1 + frames / 100;
    const int fired = calls / kAnimators;
    const bool even = calls % kAnimators == 0;
    const bool inRange = fired >= frames - drift && fired <= frames + drift;
    if (even && inRange)
        return true;
    return CheckWork(state, false,
                     what + " are " + std::to_string(calls) + ", not one per Animator in each of about " +
                         std::to_string(frames) + " frames");
}

void BM_AnimatorEventFrame(benchmark::State& state)
{
    // The first frames start the state machines; from then on every frame passes one event per Animator.
    for (int frame = 0; frame < 3; ++frame)
        g_Scene.AnimatorFrame();
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        g_Scene.AnimatorFrame();
    CheckEventFrames(state, ScriptBench::TakeManagedCalls(), int(state.iterations()), "the event calls");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

// The same frame with firing switched off, which also leaves the ranges uncollected: what the frame costs besides
// its events.
void BM_AnimatorFrameWithoutEvents(benchmark::State& state)
{
    for (Animator* animator : g_Scene.animators)
        animator->SetFireEvents(false);
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        g_Scene.AnimatorFrame();
    CheckEqual(state, ScriptBench::TakeManagedCalls(), 0, "the event calls");
    for (Animator* animator : g_Scene.animators)
        animator->SetFireEvents(true);
    // The Animators played on: with firing on again the next frames call every script.
    constexpr int kFramesAfter = 10;
    for (int frame = 0; frame < kFramesAfter; ++frame)
        g_Scene.AnimatorFrame();
    CheckEventFrames(state, ScriptBench::TakeManagedCalls(), kFramesAfter, "the event calls of the frames after");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

void BM_PlainEventCalls(benchmark::State& state)
{
    ScriptBench::TakeManagedCalls();
    for (auto _ : state)
        for (MonoBehaviour* receiver : g_Scene.receivers) {
            ManagedCall call(receiver->FindMethod(kMethod));
            call.SetTarget(receiver->GetInstance());
            call.AddFloat(1.0f);
            MonoObject* exception = nullptr;
            call.Invoke(&exception);
        }
    CheckEqual(state, ScriptBench::TakeManagedCalls(), int(state.iterations()) * kAnimators, "the event calls");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

BENCHMARK(BM_PlainEventCalls)->Name("Events/PlainCalls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorEventFrame)->Name("Events/AnimatorFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrameWithoutEvents)->Name("Events/AnimatorFrameWithoutEvents")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // As the player does: the main thread's and the workers' temporary stacks exist only after this.
    RecordMainThread();
    ScriptBench::ExtraScriptClasses() = &RegisterAnimatorScriptClasses;
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nratio Animator frame firing one event each / plain calls, %d Animators = %.2f (target at "
                        "most 1.3)\n",
                        kAnimators, reporter.Ratio("Events/AnimatorFrame", "Events/PlainCalls"));
            const double events =
                reporter.TimeOf("Events/AnimatorFrame") - reporter.TimeOf("Events/AnimatorFrameWithoutEvents");
            std::printf("the events' part of the frame (frame - frame without events) / plain calls = %.2f\n",
                        events / reporter.TimeOf("Events/PlainCalls"));
        },
        [] { return g_Scene.Build(); }, [] { g_Scene.Release(); });
}
