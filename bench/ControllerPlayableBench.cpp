// One update of 1,000 controller playables of a controller with one layer and two states that cross-fade into each
// other, against StepStateMachine driven directly, 1,000 times, on the same constant with memories, workspaces and
// playable graphs of its own. Prints the ratio with the load.
#include "bench/BenchTimings.h"

#include "ObjectModelBenchScope.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"
#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineEvaluation.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace animation;

namespace {
constexpr int kPlayables = 1000;
constexpr float kFrame = 1.0f / 60.0f;

ClipMuscleConstant* BuildBenchClip(BlobAllocator& allocator, void*)
{
    std::vector<float> rows;
    for (int frame = 0; frame < 31; ++frame)
        rows.push_back(std::sin(0.1f * float(frame)));
    ClipParts parts;
    parts.samples = rows.data();
    parts.sampleCount = rows.size();
    parts.frameCount = 31;
    parts.denseCurveCount = 1;
    parts.sampleRate = 30.0f;
    ClipMuscleConstant* muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
    if (!muscle)
        return nullptr;
    muscle->m_Clip.Set(BuildClipFromParts(parts, allocator));
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    return muscle;
}

// "A" (clip 0) and "B" (clip 1) hand over to each other at exit time 0.9 with a fade of 0.2.
ControllerConstant* BuildTwoStateController(BlobAllocator& allocator, void*)
{
    StateConstant* states[2] = {};
    for (uint32_t index = 0; index < 2; ++index) {
        TransitionConstant* transition = NewTransitionConstant(1 - index, nullptr, 0, allocator);
        transition->m_HasExitTime = true;
        transition->m_ExitTime = 0.9f;
        transition->m_TransitionDuration = 0.2f;
        BlendTreeConstant* tree = CreateSingleClipBlendTree(index, allocator);
        StateDescription description;
        description.transitions = &transition;
        description.transitionCount = 1;
        description.blendTrees = &tree;
        description.motionSetCount = 1;
        description.m_NameID = 100 + index;
        description.m_Loop = true;
        states[index] = NewStateConstant(description, allocator);
    }
    StateMachineConstant* machine = NewStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    ValueArrayConstant* values = CreateParameterValueConstant(nullptr, 0, allocator);
    ValueArray* defaults = values ? CreateValueArray(*values, allocator) : nullptr;
    return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
}

class QuietDispatcher final : public StateMachineBehaviourDispatcher
{
public:
    bool IsValid() const override { return true; }
    bool HasBehaviours(int32_t) const override { return false; }
    void Send(uint32_t, int32_t, uint32_t) override {}
};

// StateMachineStep driven by hand: the blocks a controller playable makes, and a graph with the one mixer.
struct DirectRig
{
    explicit DirectRig(const ControllerConstant& constant, BlobAllocator& allocator)
        : graph(allocator), constant(constant)
    {
        input = CreateControllerLayerStates(constant, allocator);
        memory = CreateControllerMemory(constant, allocator);
        workspace = CreateControllerWorkspace(constant, allocator);
        graph.CreateTable(1);
        graph.CreateEntry(0, 1);
        mixer = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetInputConnection(nullptr, -1);
        graph.SetMixer(0, 0, mixer);
    }

    void Step(const ControllerClipList& clips)
    {
        StateMachineFrameInput frame;
        frame.deltaTime = kFrame;
        frame.speed = input->m_Speed;
        frame.clips = clips;
        frame.values = memory->m_Values.Get();
        frame.motionSetWeights = workspace->m_MotionSetTimingWeights;
        frame.gotoRequest = &input->m_GotoStateRequests[0];
        frame.firstEval = 1;
        frame.dispatcher = &dispatcher;
        frame.graph = &graph;
        workspace->m_MotionSetTimingWeights[0] = 1.0f;
        StateMachineScratch& scratch = *workspace->m_StateMachineScratch[0];
        scratch.m_ValueConstant = constant.m_Values.Get();
        StateMachineFrameOutput& output = *workspace->m_StateMachineOutput[0];
        output.root = graph.Root(0);
        StepStateMachine(*constant.m_StateMachineArray[0], frame, output, *memory->m_StateMachineMemory[0], scratch);
    }

    ControllerPlayableGraph graph;
    const ControllerConstant& constant;
    QuietDispatcher dispatcher;
    ControllerInput* input = nullptr;
    ControllerMemory* memory = nullptr;
    ControllerWorkspace* workspace = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
};

struct ControllerBenchData
{
    ObjectModelBenchScope scope{&RegisterAnimationClasses};
    BlobRegionAllocator allocator;
    AnimatorController* controller = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    std::vector<std::unique_ptr<DirectRig>> rigs;
    std::vector<ControllerClip> clips;

    ControllerBenchData()
    {
        AnimationClipReferences references(kMemDynamicArray);
        for (int index = 0; index < 2; ++index) {
            auto* clip = static_cast<AnimationClip*>(
                ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            clip->BuildMuscleClip(&BuildBenchClip, nullptr);
            references.push_back(PPtr<AnimationClip>(clip));
            clips.push_back(ControllerClip{clip, clip->GetMuscleClip()});
        }
        controller = static_cast<AnimatorController*>(
            ProduceObject(AnimatorController::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        controller->SetAnimationClips(references);
        controller->BuildController(&BuildTwoStateController, nullptr);
        controller->AwakeAfterLoad(0);
        for (int index = 0; index < kPlayables; ++index) {
            playables.push_back(NewAnimationPlayable<AnimatorControllerPlayable>(allocator));
            playables.back()->SetController(controller);
            rigs.push_back(std::make_unique<DirectRig>(*controller->GetAsset(), allocator));
        }
    }
};

ControllerBenchData& Data()
{
    static ControllerBenchData data;
    return data;
}

// Where a machine stands: its state and the state's time.
std::pair<int32_t, float> PlaceOf(const StateMachineMemory* memory)
{
    return memory ? std::make_pair(int32_t(memory->m_CurrentStateIndex), float(memory->m_CurrentStatePreviousTime))
                  : std::make_pair(-1, 0.0f);
}

void BM_ControllerPlayables(benchmark::State& state)
{
    ControllerBenchData& data = Data();
    const auto before = PlaceOf(data.playables.back()->LayerStateMachineMemory(0));
    for (auto _ : state)
        for (AnimatorControllerPlayable* playable : data.playables)
            playable->UpdateController(kFrame);
    CheckWork(state, PlaceOf(data.playables.back()->LayerStateMachineMemory(0)) != before,
              "the last playable's machine moved on");
}

void BM_StepStateMachineDirect(benchmark::State& state)
{
    ControllerBenchData& data = Data();
    const ControllerClipList clips{data.clips.data(), uint32_t(data.clips.size())};
    const auto before = PlaceOf(data.rigs.back()->memory->m_StateMachineMemory[0].Get());
    for (auto _ : state)
        for (const std::unique_ptr<DirectRig>& rig : data.rigs)
            rig->Step(clips);
    CheckWork(state, PlaceOf(data.rigs.back()->memory->m_StateMachineMemory[0].Get()) != before,
              "the last rig's machine moved on");
}

// Both sides must do the same work: after the same steps, the first playable's machine stands where the first
// rig's does, and it has been through a transition.
bool SidesAgree()
{
    ControllerBenchData& data = Data();
    const ControllerClipList clips{data.clips.data(), uint32_t(data.clips.size())};
    bool faded = false;
    for (int step = 0; step < 90; ++step) {
        data.playables[0]->UpdateController(kFrame);
        data.rigs[0]->Step(clips);
        faded = faded || data.playables[0]->IsInTransition(0);
    }
    const StateMachineMemory* a = data.playables[0]->LayerStateMachineMemory(0);
    const StateMachineMemory* b = data.rigs[0]->memory->m_StateMachineMemory[0].Get();
    return faded && a && a->m_CurrentStateIndex == b->m_CurrentStateIndex &&
           a->m_CurrentStatePreviousTime == b->m_CurrentStatePreviousTime && a->m_InTransition == b->m_InTransition;
}

BENCHMARK(BM_ControllerPlayables)->Name("ControllerUpdate/Playables")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepStateMachineDirect)->Name("ControllerUpdate/StepStateMachine")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the controller playables and the direct steps did not agree\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\n1,000 controller updates: playables / StepStateMachine = %.2f (target at most 1.2)\n",
                    reporter.Ratio("ControllerUpdate/Playables", "ControllerUpdate/StepStateMachine"));
    });
}
