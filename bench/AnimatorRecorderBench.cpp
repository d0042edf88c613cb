// 1,000 recording Animators' record step (each Animator's RecordFrame: a frame's copies of its avatar output and
// controller memory into its ring) against the prescribed copies called directly: CopyBlob of the same avatar
// outputs and of the same controller memories (the copy PackControllerMemory makes) into the same kind of
// allocator, each into a ring of the same size whose oldest copies are freed. Both sides count the bytes they
// copied, which must agree. The Animators play a one-state controller over a clip with one position curve, baked
// by the data writer from their descriptions.
#include "AnimatorBenchSupport.h"
#include "BenchHierarchy.h"
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"
#include "PlayerJobSystemScope.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBuilder.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr size_t kAnimators = 1000;
constexpr int32_t kRingFrames = 8;
constexpr double kFrame = 1.0 / 60.0;

const char* const kClipDescription = R"({ "loop": true, "sampleRate": 60, "curves": [ { "path": "Bone0",
    "property": "position", "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [0, 2, 0] } ] } ] })";
const char* const kControllerDescription = R"({ "parameters": [ { "name": "Speed", "type": "float", "default": 1 } ],
    "layers": [ { "name": "Base Layer",
    "states": [ { "name": "Play", "clip": { "m_FileID": 0, "m_PathID": 1 }, "loop": true } ] } ] })";

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// The Animators in their world, played a few frames and recording.
class RecordingScene
{
public:
    RecordingScene() : m_World(-1)
    {
        if (!BakeAssets())
            return;
        for (size_t index = 0; index < kAnimators; ++index) {
            Transform* root = MakeBenchTransform("Root", nullptr);
            MakeBenchTransform("Bone0", root);
            root->SendPendingChanges();
            Animator* animator = Produce<Animator>();
            animator->Reset();
            root->GetGameObject().AddComponentInternal(animator);
            animator->SetRuntimeAnimatorController(m_Controller);
            animators.push_back(animator);
        }
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        for (Animator* animator : animators)
            animator->StartRecording(kRingFrames);
    }

    void Frame() { m_World.AnimatorFrame(kFrame); }

    // Every Animator records, with its blocks in the form a record copies.
    bool Ready() const
    {
        if (animators.size() != kAnimators)
            return false;
        for (const Animator* animator : animators)
            if (animator->GetRecorderMode() != kRecorderRecording || !animator->GetAvatarSet().output ||
                !animator->GetControllerPlayable() || !animator->GetControllerPlayable()->GetControllerMemory())
                return false;
        return true;
    }

    std::vector<Animator*> animators;

private:
    bool BakeAssets()
    {
        m_Controller = BakeClipAndController(kClipDescription, kControllerDescription, "Lift", "LiftController");
        return m_Controller != nullptr;
    }

    AnimatorBenchWorld m_World;
    AnimatorController* m_Controller = nullptr;
};

// The bytes of the newest frame of every Animator's recorder.
uint64_t NewestFrameBytes(const std::vector<Animator*>& animators)
{
    uint64_t bytes = 0;
    for (const Animator* animator : animators) {
        const AnimatorRecorder& recorder = animator->GetRecorder();
        if (const RecordedFrame* frame = recorder.FrameAt(recorder.GetFrameCount() - 1))
            bytes += uint64_t(frame->avatarOutputSize) + frame->controllerMemorySize;
    }
    return bytes;
}

void BM_RecordStep(benchmark::State& state)
{
    RecordingScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the Animators are not recording");
        return;
    }
    uint64_t bytes = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        for (Animator* animator : scene.animators)
            animator->RecordFrame(float(kFrame));
        bytes += NewestFrameBytes(scene.animators);
        ++steps;
    }
    KeepInMemory(bytes);
    const uint64_t perStep = NewestFrameBytes(scene.animators);
    bool ringsFull = true;
    for (const Animator* animator : scene.animators)
        ringsFull = ringsFull && animator->GetRecorder().GetFrameCount() == std::min<uint64_t>(steps, kRingFrames);
    if (CheckWork(state, perStep > 0 && ringsFull, "every recorder keeps its newest frames") &&
        CheckEqual(state, bytes, perStep * steps, "bytes copied"))
        state.counters["bytes_per_step"] = double(perStep);
}

// One ring slot of the yardstick.
struct CopiedFrame
{
    animation::AvatarOutput* output = nullptr;
    animation::ControllerMemory* memory = nullptr;
};

void BM_DirectCopies(benchmark::State& state)
{
    RecordingScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the Animators are not recording");
        return;
    }
    BlobRegionAllocator allocator;
    std::vector<CopiedFrame> rings(kAnimators * size_t(kRingFrames));
    uint64_t bytes = 0;
    uint64_t steps = 0;
    uint64_t perStep = 0;
    for (auto _ : state) {
        const size_t slot = size_t(steps % uint64_t(kRingFrames));
        uint64_t copied = 0;
        for (size_t index = 0; index < kAnimators; ++index) {
            Animator& animator = *scene.animators[index];
            CopiedFrame& frame = rings[index * size_t(kRingFrames) + slot];
            allocator.Deallocate(frame.output);
            allocator.Deallocate(frame.memory);
            size_t outputSize = 0;
            size_t memorySize = 0;
            frame.output = CopyBlob(*animator.GetAvatarSet().output, allocator, outputSize);
            frame.memory = CopyBlob(
                const_cast<animation::ControllerMemory&>(*animator.GetControllerPlayable()->GetControllerMemory()),
                allocator, memorySize);
            copied += frame.output && frame.memory ? outputSize + memorySize : 0;
        }
        bytes += copied;
        perStep = copied;
        ++steps;
    }
    KeepInMemory(bytes);
    for (CopiedFrame& frame : rings) {
        allocator.Deallocate(frame.output);
        allocator.Deallocate(frame.memory);
    }
    // The blocks a record of the same Animators copies.
    for (Animator* animator : scene.animators)
        animator->RecordFrame(float(kFrame));
    const uint64_t recorded = NewestFrameBytes(scene.animators);
    if (CheckWork(state, perStep > 0, "copies made") && CheckEqual(state, perStep, recorded, "bytes a record copies") &&
        CheckEqual(state, bytes, perStep * steps, "bytes copied"))
        state.counters["bytes_per_step"] = double(perStep);
}

BENCHMARK(BM_RecordStep)->Name("AnimatorRecorder/Record")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCopies)->Name("AnimatorRecorder/DirectCopies")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio record step / direct copies, 1,000 Animators = %.2f (target at most 1.2)\n",
                    reporter.Ratio("AnimatorRecorder/Record", "AnimatorRecorder/DirectCopies"));
    });
}
