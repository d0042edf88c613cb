// 1,000 legacy Animations, each playing one looping state of a clip without curves (no pose work): one frame of the
// legacy update (UpdateAnimationList: the list walk, each state's time step with its wrap, the fade step) against
// the same prescribed steps written plainly over plain records of the same states. Both checksum the wrapped times.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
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

struct Scene
{
    std::unique_ptr<ObjectModelBenchScope> objects;
    TestClock clock;
    std::vector<Animation*> animations;
    std::vector<PlainNode> plain;
    double plainNow = 0.0;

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
        return true;
    }

    void Release()
    {
        animations.clear();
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
    LegacyAnimationLists& lists = *GetLegacyAnimationLists();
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

BENCHMARK(BM_PlainFrame)->Name("Legacy/PlainSteps")->Unit(benchmark::kMicrosecond);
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
    });
    g_Scene.Release();
    return result;
}
