// One frame of N Animators, each on its own hierarchy of a root and B transforms, playing one looping clip with a
// position and a rotation curve on every transform: the time manager's and the director's time update, then
// phases 3 and 4 (one evaluation job per Animator, the write-back batch and the main-thread write-out). The clip
// and its one-state controller are baked by the data writer from their descriptions. Beside it a plain loop over
// the same curves, split per component as the bake splits them: Evaluate, the silent setters and one
// SendPendingChanges per hierarchy, one job per hierarchy on the same workers. Each hierarchy keeps its own copy
// of the curves, since Evaluate writes its cache. The cases: 1,000 Animators of 20 transforms, with the player's
// workers and with one; and the peer comparison's (../shared/peers/animation): 1,000 and 100 Animators of one
// animated child, with the player's workers. The frame of the first case also runs with event firing off, against
// which the frame with firing on (its clip has no events) must cost nothing more.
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
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kMaxBones = 20;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kKeys = 5; // over one second
constexpr int kPlayerWorkers = -1;


std::string BonePath(uint32_t bone)
{
    const std::string name = "Bone" + std::to_string(bone);
    const int32_t parent = ParentBone(bone);
    return parent < 0 ? name : BonePath(uint32_t(parent)) + "/" + name;
}

// Key k of bone i: a bobbing offset and a turn about an axis leaning by bone.
std::array<float, 3> PositionKey(uint32_t bone, int key)
{
    return {0.1f * float(bone), 1.0f + 0.5f * std::sin(1.5f * float(key)), 0.05f * float(key)};
}
std::array<float, 4> RotationKey(uint32_t bone, int key)
{
    const float angle = 0.01f * float(bone + 1) + 0.4f * float(key);
    const float lean = 0.1f * float(bone % 3);
    const float norm = std::sqrt(1.0f + lean * lean);
    const float s = std::sin(angle / 2) / norm;
    return {lean * s, s, 0.0f, std::cos(angle / 2)};
}

template <size_t N> std::string JsonNumbers(const std::array<float, N>& values)
{
    std::string text = "[";
    for (size_t i = 0; i < N; ++i)
        text += (i ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}

std::string ClipDescription(uint32_t bones)
{
    std::string text = R"({ "loop": true, "sampleRate": 60, "curves": [)";
    for (uint32_t bone = 0; bone < bones; ++bone)
        for (const char* property : {"position", "rotation"}) {
            text += std::string(bone || property[0] == 'r' ? ", " : "") + R"({ "path": ")" + BonePath(bone) +
                    R"(", "property": ")" + property + R"(", "keys": [)";
            for (int key = 0; key < kKeys; ++key) {
                const std::string value = property[0] == 'p' ? JsonNumbers(PositionKey(bone, key))
                                                             : JsonNumbers(RotationKey(bone, key));
                text += std::string(key ? ", " : "") + R"({ "time": )" + std::to_string(float(key) / (kKeys - 1)) +
                        R"(, "value": )" + value + " }";
            }
            text += "] }";
        }
    return text + "] }";
}

const char* const kControllerDescription = R"({ "layers": [ { "name": "Base Layer",
    "states": [ { "name": "Play", "clip": { "m_FileID": 0, "m_PathID": 1 }, "loop": true } ] } ] })";

template <typename T> T* Produce(int label = kMemBaseObject)
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, label, ObjectCreationMode::Default));
}

// One float curve per component of a transform curve, keys as the bake takes them.
template <typename Value, int Components>
void SplitCurve(const AnimationCurve<Value>& curve, AnimationCurve<float>* out)
{
    for (int component = 0; component < Components; ++component) {
        std::vector<Keyframe<float>> keys(size_t(curve.GetKeyCount()));
        for (size_t key = 0; key < keys.size(); ++key) {
            const Keyframe<Value>& source = curve.GetKey(int(key));
            keys[key].time = source.time;
            keys[key].value = source.value[component];
            keys[key].inSlope = source.inSlope[component];
            keys[key].outSlope = source.outSlope[component];
        }
        out[component].AssignKeys(keys.data(), keys.data() + keys.size());
    }
}

// One hierarchy's curves for the plain loop: 3 position and 4 rotation components per bone.
struct HierarchyCurves
{
    AnimationCurve<float> position[kMaxBones][3];
    AnimationCurve<float> rotation[kMaxBones][4];
};

// The object model, the time manager on the bench clock, the workers, the director, the baked clip and
// controller, and the hierarchies with their Animators playing.
class AnimatorScene
{
public:
    AnimatorScene(int workers, size_t animators, uint32_t bonesEach)
        : animatorCount(animators), boneCount(std::min(bonesEach, kMaxBones)), m_World(workers)
    {
        if (!BakeAssets())
            return;
        for (size_t index = 0; index < animatorCount; ++index) {
            Transform* root = MakeBenchTransform("Root", nullptr);
            roots.push_back(root);
            const size_t first = bones.size();
            for (uint32_t bone = 0; bone < boneCount; ++bone) {
                const int32_t parent = ParentBone(bone);
                bones.push_back(MakeBenchTransform(("Bone" + std::to_string(bone)).c_str(),
                                              parent < 0 ? root : bones[first + size_t(parent)]));
            }
            root->SendPendingChanges();
        }
    }

    // Every hierarchy gets its Animator on the baked controller.
    void AddAnimators()
    {
        for (Transform* root : roots) {
            Animator* animator = Produce<Animator>();
            animator->Reset();
            root->GetGameObject().AddComponentInternal(animator);
            animator->SetRuntimeAnimatorController(m_Controller);
            animators.push_back(animator);
        }
    }

    // Each hierarchy's own copy of the clip's curves, per component.
    void SplitCurves()
    {
        HierarchyCurves baked;
        for (const Vector3Curve& record : m_Clip->GetPositionCurves())
            for (uint32_t bone = 0; bone < boneCount; ++bone)
                if (record.path == EngineString(BonePath(bone).c_str()))
                    SplitCurve<Vector3f, 3>(record.curve, baked.position[bone]);
        for (const QuaternionCurve& record : m_Clip->GetRotationCurves())
            for (uint32_t bone = 0; bone < boneCount; ++bone)
                if (record.path == EngineString(BonePath(bone).c_str()))
                    SplitCurve<Quaternionf, 4>(record.curve, baked.rotation[bone]);
        for (size_t index = 0; index < animatorCount; ++index)
            curves.push_back(std::make_unique<HierarchyCurves>(baked));
    }

    // A frame as the player loop runs the Animators: the clock moves, the time updates, phases 3 and 4.
    void AnimatorFrame() { m_World.AnimatorFrame(kFrame); }

    // Every bone of every hierarchy has left its rest pose for a pose on its curves.
    bool EveryBoneAnimated() const
    {
        for (const Transform* bone : bones) {
            const Vector3f position = bone->GetLocalPosition();
            const Quaternionf rotation = bone->GetLocalRotation();
            if (position.y < 0.4f || position.y > 1.6f || rotation.w > 0.999999f)
                return false;
        }
        return !bones.empty();
    }

    // Every bone back at rest, so that only the timed frames can animate it again.
    void RestPoses()
    {
        for (Transform* bone : bones) {
            bone->SetLocalPositionWithoutNotification(Vector3f(0.0f, 0.0f, 0.0f));
            bone->SetLocalRotationWithoutNotification(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        }
        for (Transform* root : roots)
            root->SendPendingChanges();
    }

    // Every hierarchy holds the pose its curves give at its Animator's clip time (the clip loops in one second):
    // each Animator evaluated its own curves and wrote them back.
    bool PosesMatchTheCurves()
    {
        if (curves.size() != roots.size() || animators.size() != roots.size())
            return false;
        for (size_t index = 0; index < roots.size(); ++index)
            for (uint32_t bone = 0; bone < boneCount; ++bone) {
                AnimatorStateInfo info;
                if (!animators[index]->GetAnimatorStateInfo(0, 0, info) || !(info.normalizedTime > 0.0f))
                    return false;
                const float time = info.normalizedTime - std::floor(info.normalizedTime);
                AnimationCurve<float>* p = curves[index]->position[bone];
                const Vector3f expected(p[0].Evaluate(time), p[1].Evaluate(time), p[2].Evaluate(time));
                const Vector3f written = bones[index * boneCount + bone]->GetLocalPosition();
                if (SqrMagnitude(written - expected) > 1e-6f)
                    return false;
            }
        return !roots.empty();
    }

    bool Ready() const { return m_Controller != nullptr && roots.size() == animatorCount; }

    size_t animatorCount;
    uint32_t boneCount;
    std::vector<Transform*> roots;
    std::vector<Transform*> bones; // boneCount per root
    std::vector<Animator*> animators;
    std::vector<std::unique_ptr<HierarchyCurves>> curves;

private:
    bool BakeAssets()
    {
        m_Controller =
            BakeClipAndController(ClipDescription(boneCount), kControllerDescription, "Bob", "BobController", &m_Clip);
        return m_Controller != nullptr;
    }

    AnimatorBenchWorld m_World;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

void ReportPerAnimator(benchmark::State& state, size_t animators)
{
    state.counters["per_animator"] = benchmark::Counter(
        double(animators), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments of both sides: workers (-1 the player's), Animators, animated transforms each. The clip has no events;
// with firing off the evaluation job does not even ask whether there are any.
void RunAnimatorFrame(benchmark::State& state, bool fireEvents)
{
    AnimatorScene scene(int(state.range(0)), size_t(state.range(1)), uint32_t(state.range(2)));
    if (!scene.Ready()) {
        state.SkipWithError("the clip or the controller did not bake");
        return;
    }
    scene.SplitCurves();
    scene.AddAnimators();
    for (Animator* animator : scene.animators)
        animator->SetFireEvents(fireEvents);
    for (int frame = 0; frame < 3; ++frame)
        scene.AnimatorFrame();
    if (!scene.EveryBoneAnimated()) {
        state.SkipWithError("the Animators did not write every bone");
        return;
    }
    scene.RestPoses();
    for (auto _ : state)
        scene.AnimatorFrame();
    CheckWork(state, scene.EveryBoneAnimated(), "the timed frames wrote every bone");
    // The timed frames kept every Animator playing: the poses are the curves' at the time reached.
    CheckWork(state, scene.PosesMatchTheCurves(), "the Animators' poses are their curves' at the frames' time");
    ReportPerAnimator(state, scene.animatorCount);
}

void BM_AnimatorFrame(benchmark::State& state)
{
    RunAnimatorFrame(state, true);
}

void BM_AnimatorFrameFiringOff(benchmark::State& state)
{
    RunAnimatorFrame(state, false);
}

struct PlainFrame
{
    AnimatorScene* scene;
    float time;
};

void PlainHierarchyJob(void* userData, unsigned int index)
{
    const PlainFrame& frame = *static_cast<PlainFrame*>(userData);
    HierarchyCurves& curves = *frame.scene->curves[index];
    const uint32_t boneCount = frame.scene->boneCount;
    Transform* const* bones = &frame.scene->bones[size_t(index) * boneCount];
    for (uint32_t bone = 0; bone < boneCount; ++bone) {
        AnimationCurve<float>* p = curves.position[bone];
        AnimationCurve<float>* r = curves.rotation[bone];
        const Vector3f position(p[0].Evaluate(frame.time), p[1].Evaluate(frame.time), p[2].Evaluate(frame.time));
        Quaternionf rotation(r[0].Evaluate(frame.time), r[1].Evaluate(frame.time), r[2].Evaluate(frame.time),
                             r[3].Evaluate(frame.time));
        const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                                       rotation.z * rotation.z + rotation.w * rotation.w);
        rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
        bones[bone]->SetLocalPositionWithoutNotification(position);
        bones[bone]->SetLocalRotationWithoutNotification(rotation);
    }
    frame.scene->roots[index]->SendPendingChanges();
}

void BM_PlainCurveLoop(benchmark::State& state)
{
    AnimatorScene scene(int(state.range(0)), size_t(state.range(1)), uint32_t(state.range(2)));
    if (!scene.Ready()) {
        state.SkipWithError("the clip did not bake");
        return;
    }
    scene.SplitCurves();
    PlainFrame frame{&scene, 0.0f};
    double time = 0.0;
    const auto run = [&] {
        time = std::fmod(time + kFrame, 1.0);
        frame.time = float(time);
        JobTicket ticket;
        SubmitJobRange(ticket, &PlainHierarchyJob, &frame, static_cast<unsigned int>(scene.animatorCount), nullptr);
        WaitForJobTicket(ticket);
    };
    for (int warm = 0; warm < 3; ++warm)
        run();
    if (!scene.EveryBoneAnimated()) {
        state.SkipWithError("the plain loop did not write every bone");
        return;
    }
    scene.RestPoses();
    for (auto _ : state)
        run();
    CheckWork(state, scene.EveryBoneAnimated(), "the timed frames wrote every bone");
    ReportPerAnimator(state, scene.animatorCount);
}

void Cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({kPlayerWorkers, 1000, 20})->Args({1, 1000, 20});
    benchmark->Args({kPlayerWorkers, 1000, 1})->Args({kPlayerWorkers, 100, 1});
    benchmark->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_AnimatorFrame)->Name("Animators/Frame")->Apply(Cases);
BENCHMARK(BM_PlainCurveLoop)->Name("Animators/PlainLoop")->Apply(Cases);
BENCHMARK(BM_AnimatorFrameFiringOff)
    ->Name("Animators/FrameFiringOff")
    ->Args({kPlayerWorkers, 1000, 20})
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // As the player does: the main thread's and the workers' temporary stacks exist only after this.
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio Animator frame / plain curve loop, 1,000 Animators of 20 transforms = %.2f (target at most 2)\n",
                    reporter.Ratio("Animators/Frame/-1/1000/20", "Animators/PlainLoop/-1/1000/20"));
        std::printf("the same with one worker = %.2f (target at most 2)\n",
                    reporter.Ratio("Animators/Frame/1/1000/20", "Animators/PlainLoop/1/1000/20"));
        // The peer comparison's cases, for the trend (its targets are against the peer's frame).
        std::printf("1,000 Animators of one transform = %.2f\n",
                    reporter.Ratio("Animators/Frame/-1/1000/1", "Animators/PlainLoop/-1/1000/1"));
        std::printf("100 Animators of one transform = %.2f\n",
                    reporter.Ratio("Animators/Frame/-1/100/1", "Animators/PlainLoop/-1/100/1"));
        std::printf("Animator frame / the same with event firing off, 1,000 Animators of 20 transforms = %.3f "
                    "(target within 3%%)\n",
                    reporter.Ratio("Animators/Frame/-1/1000/20", "Animators/FrameFiringOff/-1/1000/20"));
    });
}
