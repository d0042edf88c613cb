// 1,000 legacy Animations, each playing one looping state of a clip without curves (no pose work): one frame of the
// legacy update (UpdateAnimationList: the list walk, each state's time step with its wrap, the fade step) against
// the same prescribed steps written plainly over plain records of the same states. Both checksum the wrapped times.
// The pose rows: 1,000 more, each playing "Bob" (1 s loop, five linear keys on a child's position and rotation):
// the legacy frame with its pose against the same time step, sampling of the same curves and writes into plain
// records. Both checksum the children's heights.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kComponents = 1000;
constexpr double kFrame = 1.0 / 60.0;

// What the plain loop keeps of a state: the fields its prescribed steps read and write.
struct PlainState
{
    double time = 0.0;
    double lastUpdate = 0.0;
    float wrapped = 0.0f;
    float speed = 1.0f;
    float weight = 1.0f;
    float fadeSpeed = 0.0f;
    float targetWeight = 1.0f;
    float start = 0.0f;
    float stop = 1.0f;
    bool fading = false;
};

// The plain list: the same walk over intrusive links, one record per component.
struct PlainNode
{
    PlainNode* next = nullptr;
    PlainState state;
};

constexpr float kBobTimes[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kBobHeights[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};

// Keys whose slopes make each segment a straight line.
template <typename T> AnimationCurve<T> LinearKeys(const T (&values)[5])
{
    AnimationCurve<T> curve;
    for (int k = 0; k < 5; ++k) {
        Keyframe<T> key(kBobTimes[k], values[k]);
        const int before = k > 0 ? k - 1 : 0;
        const int after = k < 4 ? k : 3;
        key.inSlope = (values[before + 1] - values[before]) * (1.0f / (kBobTimes[before + 1] - kBobTimes[before]));
        key.outSlope = (values[after + 1] - values[after]) * (1.0f / (kBobTimes[after + 1] - kBobTimes[after]));
        curve.AddKey(key);
    }
    return curve;
}

// The bob's height at a time of the loop: piecewise linear through the keys.
double BobHeight(double time)
{
    const double t = time - std::floor(time);
    for (int k = 0; k < 4; ++k)
        if (t <= kBobTimes[k + 1])
            return kBobHeights[k] +
                   (kBobHeights[k + 1] - kBobHeights[k]) * (t - kBobTimes[k]) / (kBobTimes[k + 1] - kBobTimes[k]);
    return 0.0;
}

// What the plain pose loop keeps of one object: its state's time and its child's pose.
struct PlainPose
{
    double time = 0.0;
    double lastUpdate = 0.0;
    Vector3f position;
    Quaternionf rotation;
};

struct Scene
{
    std::unique_ptr<ObjectModelBenchScope> objects;
    TestClock clock;
    std::vector<Animation*> animations;
    std::vector<PlainNode> plain;
    double plainNow = 0.0;
    // Each scene walks its own list.
    LegacyAnimationLists stepLists;
    LegacyAnimationLists poseLists;
    std::vector<Transform*> children;
    AnimationCurve<Vector3f> plainPositions;
    AnimationCurve<Quaternionf> plainRotations;
    std::vector<PlainPose> plainPoses;
    double plainPoseNow = 0.0;

    bool BuildPoses()
    {
        // The player makes the binder's layout cache at start-up.
        if (!GetLegacyTypeTreeCache())
            CreateLegacyTypeTreeCache();
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        clip->SetName("Bob");
        clip->SetLegacy(true);
        clip->SetWrapMode(kWrapLoop);
        Vector3f positions[5];
        Quaternionf rotations[5];
        for (int k = 0; k < 5; ++k) {
            positions[k] = Vector3f(0.0f, kBobHeights[k], 0.0f);
            const float half = 0.5f * 1.5707964f * static_cast<float>(k);
            rotations[k] = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
        }
        Vector3Curve position;
        position.path = "Child";
        position.curve = LinearKeys(positions);
        QuaternionCurve rotation;
        rotation.path = "Child";
        rotation.curve = LinearKeys(rotations);
        clip->GetPositionCurves().push_back(position);
        clip->GetRotationCurves().push_back(rotation);
        plainPositions = position.curve;
        plainRotations = rotation.curve;
        for (int i = 0; i < kComponents; ++i) {
            GameObject* object = CreateGameObjectWithComponents("Bobber", "Transform", "Animation", nullptr);
            GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
            child->QueryTransform()->SetParent(object->QueryTransform(), 0);
            auto* animation = static_cast<Animation*>(object->FindComponentDerivedFrom(Animation::kClassID));
            animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
            if (!animation->Play("Bob", 0) || !animation->IsInAnimationList())
                return false;
            children.push_back(child->QueryTransform());
        }
        poseLists.frame.AppendAll(GetLegacyAnimationLists()->frame);
        plainPoses.resize(kComponents);
        return true;
    }

    float ChecksumOfPoses() const
    {
        float sum = 0.0f;
        for (const Transform* child : children)
            sum += child->GetLocalPosition().y;
        return sum;
    }

    // The prescribed steps of one pose: dt, the loop's wrap, both curves sampled, the rotation normalized, both
    // written.
    void PlainPoseFrame(double now)
    {
        for (PlainPose& pose : plainPoses) {
            const float dt = static_cast<float>(now - pose.lastUpdate);
            pose.lastUpdate = now;
            pose.time += dt;
            const float wrapped = static_cast<float>(pose.time - std::floor(pose.time));
            pose.position = plainPositions.EvaluateClamped(wrapped);
            const Quaternionf q = plainRotations.EvaluateClamped(wrapped);
            pose.rotation = q * (1.0f / Magnitude(q));
        }
    }

    float ChecksumOfPlainPoses() const
    {
        float sum = 0.0f;
        for (const PlainPose& pose : plainPoses)
            sum += pose.position.y;
        return sum;
    }

    bool Build()
    {
        objects = std::make_unique<ObjectModelBenchScope>(&RegisterAnimationClasses);
        SetTimeManagerView(&clock);
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        clip->SetName("Loop");
        clip->SetLegacy(true);
        clip->SetWrapMode(kWrapLoop);
        for (int i = 0; i < kComponents; ++i) {
            GameObject* object = CreateGameObjectWithComponents("Vane", "Transform", "Animation", nullptr);
            auto* animation = static_cast<Animation*>(object->FindComponentDerivedFrom(Animation::kClassID));
            animation->m_Animations.push_back(PPtr<AnimationClip>(clip));
            if (!animation->Play("Loop", 0) || !animation->IsInAnimationList())
                return false;
            animations.push_back(animation);
        }
        plain.resize(kComponents);
        for (size_t i = 0; i + 1 < plain.size(); ++i)
            plain[i].next = &plain[i + 1];
        stepLists.frame.AppendAll(GetLegacyAnimationLists()->frame);
        return BuildPoses();
    }

    void Release()
    {
        animations.clear();
        children.clear();
        objects.reset();
        SetTimeManagerView(nullptr);
    }

    float ChecksumOfStates() const
    {
        float sum = 0.0f;
        for (const Animation* animation : animations)
            sum += animation->GetStates()[0]->GetWrappedTime();
        return sum;
    }

    // The prescribed steps: dt, time by speed, the loop's wrap, the fade step.
    void PlainFrame(double now)
    {
        for (PlainNode* node = &plain[0]; node; node = node->next) {
            PlainState& s = node->state;
            const float dt = static_cast<float>(now - s.lastUpdate);
            s.lastUpdate = now;
            const float delta = s.speed * dt;
            if (delta != 0.0f) {
                s.time += delta;
                const double length = static_cast<double>(s.stop) - s.start;
                const double x = s.time - s.start;
                s.wrapped = static_cast<float>(s.start + (x - std::floor(x / length) * length));
            }
            if (s.fading) {
                s.weight += s.fadeSpeed * dt;
                if (s.fadeSpeed > 0.0f ? s.weight > s.targetWeight : s.weight < s.targetWeight) {
                    s.weight = s.targetWeight;
                    s.fading = false;
                }
            }
        }
    }

    float ChecksumOfPlain() const
    {
        float sum = 0.0f;
        for (const PlainNode& node : plain)
            sum += node.state.wrapped;
        return sum;
    }
};

Scene g_Scene;

// Every state stands where the loop of the time it was given puts it.
bool CheckWrapped(benchmark::State& state, float checksum, double time, const std::string& what)
{
    const double expected = kComponents * (time - std::floor(time));
    return CheckWork(state, std::fabs(checksum - expected) < 0.01 * kComponents,
                     what + " " + std::to_string(checksum) + " against " + std::to_string(expected));
}

void BM_LegacyAnimationFrame(benchmark::State& state)
{
    LegacyAnimationLists& lists = g_Scene.stepLists;
    const double begin = g_Scene.clock.curTime;
    for (auto _ : state) {
        g_Scene.clock.SetAll(g_Scene.clock.curTime + kFrame);
        UpdateAnimationList(lists, g_Scene.clock.curTime, false);
    }
    const double played = g_Scene.animations[0]->GetStates()[0]->GetTime();
    if (CheckWork(state, std::fabs(played - g_Scene.clock.curTime) < 1e-3 && g_Scene.clock.curTime > begin,
                  "the states' time"))
        CheckWrapped(state, g_Scene.ChecksumOfStates(), played, "the wrapped times' checksum");
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void BM_PlainFrame(benchmark::State& state)
{
    for (auto _ : state) {
        g_Scene.plainNow += kFrame;
        g_Scene.PlainFrame(g_Scene.plainNow);
    }
    CheckWrapped(state, g_Scene.ChecksumOfPlain(), g_Scene.plain[0].state.time, "the plain wrapped times' checksum");
    state.SetItemsProcessed(state.iterations() * kComponents);
}

// Every child stands at the bob's height for the time it was given.
bool CheckPoses(benchmark::State& state, float checksum, double time, const std::string& what)
{
    const double expected = kComponents * BobHeight(time);
    return CheckWork(state, std::fabs(checksum - expected) < 0.01 * kComponents,
                     what + " " + std::to_string(checksum) + " against " + std::to_string(expected));
}

void BM_LegacyPoseFrame(benchmark::State& state)
{
    for (auto _ : state) {
        g_Scene.clock.SetAll(g_Scene.clock.curTime + kFrame);
        UpdateAnimationList(g_Scene.poseLists, g_Scene.clock.curTime, false);
    }
    const AnimationState& first =
        *static_cast<const Animation*>(
             g_Scene.children[0]->GetParent()->GetGameObject().FindComponentDerivedFrom(Animation::kClassID))
             ->GetStates()[0];
    CheckPoses(state, g_Scene.ChecksumOfPoses(), first.GetTime(), "the children's heights");
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void BM_PlainPoseFrame(benchmark::State& state)
{
    for (auto _ : state) {
        g_Scene.plainPoseNow += kFrame;
        g_Scene.PlainPoseFrame(g_Scene.plainPoseNow);
    }
    CheckPoses(state, g_Scene.ChecksumOfPlainPoses(), g_Scene.plainPoses[0].time, "the plain heights");
    state.SetItemsProcessed(state.iterations() * kComponents);
}

BENCHMARK(BM_PlainFrame)->Name("Legacy/PlainSteps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPoseFrame)->Name("Legacy/PlainPoses")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyPoseFrame)->Name("Legacy/UpdateAnimationListPoses")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyAnimationFrame)->Name("Legacy/UpdateAnimationList")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    if (!g_Scene.Build()) {
        std::fprintf(stderr, "the legacy animation scene could not be built\n");
        return 1;
    }
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio UpdateAnimationList / plain steps, %d components = %.2f (target at most 1.3)\n",
                    kComponents, reporter.Ratio("Legacy/UpdateAnimationList", "Legacy/PlainSteps"));
        std::printf("ratio UpdateAnimationList with poses / plain poses, %d components = %.2f\n", kComponents,
                    reporter.Ratio("Legacy/UpdateAnimationListPoses", "Legacy/PlainPoses"));
    });
    g_Scene.Release();
    return result;
}
