// One camera's pass over 10 script culling groups of 1,000 spheres each, two bounding distances: the registry's
// CullForCamera (bands and visibility on the player's job workers, the change scans, two "SendEvents" calls per group
// through the runtime, empty since nothing changes between rounds) against the same band count and plane test written
// plainly over the same spheres on one thread, followed by the same 20 empty "SendEvents" calls. Each side's state-byte
// sum is checked against the plain steps done once untimed, and its call count against 20 a round; the ratio of the
// medians of five interleaved rounds is printed with the load average.
#include <benchmark/benchmark.h>

#include "bench/PlayerJobSystemScope.h"
#include "bench/ScriptBenchSupport.h"

#include "Runtime/Camera/Scripting/CullingGroupScriptBindings.h"
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kGroupCount = 10;
constexpr int kSpheresPerGroup = 1000;
constexpr int kCameraID = 4242;
constexpr int kSendsPerPass = 2 * kGroupCount;

struct GroupsScene
{
    std::vector<CullingGroup*> groups;
    std::vector<MonoObject*> managed;
    Plane planes[6] = {Plane(Vector3f(1, 0, 0), 60.0f), Plane(Vector3f(-1, 0, 0), 60.0f),
                       Plane(Vector3f(0, 1, 0), 15.0f), Plane(Vector3f(0, -1, 0), 15.0f),
                       Plane(Vector3f(0, 0, 1), 10.0f), Plane(Vector3f(0, 0, -1), 70.0f)};
    CameraCullingInput input;
    CameraCullingOutput output;
    // The plain side's state bytes, one array per group.
    std::vector<std::vector<uint8_t>> plainStates;
    uint64_t expectedSum = 0;
};

std::unique_ptr<GroupsScene> g_Scene;
int g_PlainSends = 0;

// The plain steps: |c - p|^2 - r^2 against the two squared distances, the six planes, the cut beyond the last one.
void CullPlainly(const GroupsScene& scene, const CullingGroup& group, uint8_t* states)
{
    const float near = 40.0f * 40.0f, far = 90.0f * 90.0f;
    const Sphere* spheres = group.GetSpheres();
    for (int i = 0; i < group.GetSphereCount(); ++i) {
        const Sphere& sphere = spheres[i];
        const float distance = Dot(sphere.center, sphere.center) - sphere.radius * sphere.radius;
        const uint8_t band = static_cast<uint8_t>((near < distance ? 1 : 0) + (far < distance ? 1 : 0));
        bool visible = band < 2;
        for (const Plane& plane : scene.planes)
            if (plane.GetDistanceToPoint(sphere.center) < -sphere.radius)
                visible = false;
        states[i] = static_cast<uint8_t>(band | (visible ? kCullingGroupVisibleBit : 0));
    }
}

void SendEmpty(MonoObject* group)
{
    ManagedCall call(GetCommonScriptingClasses().cullingGroupSendEvents);
    call.AddObject(group);
    call.AddIntPtr(0);
    call.AddInt(0);
    call.Invoke(nullptr);
    ++g_PlainSends;
}

void PlainPass(GroupsScene& scene)
{
    for (int g = 0; g < kGroupCount; ++g)
        CullPlainly(scene, *scene.groups[static_cast<size_t>(g)], scene.plainStates[static_cast<size_t>(g)].data());
    for (MonoObject* group : scene.managed) {
        SendEmpty(group);
        SendEmpty(group);
    }
}

uint64_t SumOfStates(const uint8_t* states, int count)
{
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += states[i];
    return sum;
}

uint64_t RegistrySum(const GroupsScene& scene)
{
    uint64_t sum = 0;
    for (CullingGroup* group : scene.groups)
        for (int i = 0; i < group->GetSphereCount(); ++i)
            sum += group->GetCurrentState(i);
    return sum;
}

void BM_Registry(benchmark::State& state)
{
    GroupsScene& scene = *g_Scene;
    CullingGroupRegistry& registry = *GetCullingGroupRegistry();
    PlayerJobSystemScope workers(true);
    // The first pass hears every sphere; the timed ones hear nothing new.
    registry.CullForCamera(scene.input, kCameraID, scene.output, JobTicket());
    int sends = 0;
    for (auto _ : state) {
        registry.CullForCamera(scene.input, kCameraID, scene.output, JobTicket());
        sends += registry.GetLastSendCount();
        benchmark::ClobberMemory();
    }
    CheckEqual(state, RegistrySum(scene), scene.expectedSum, "the state bytes equal the plain steps'");
    CheckEqual(state, sends, int(state.iterations()) * kSendsPerPass, "two sends per group and pass");
    state.counters["jobs"] = registry.GetLastJobCount();
    state.SetItemsProcessed(state.iterations() * kGroupCount * kSpheresPerGroup);
}

void BM_Plain(benchmark::State& state)
{
    GroupsScene& scene = *g_Scene;
    for (std::vector<uint8_t>& states : scene.plainStates)
        std::fill(states.begin(), states.end(), uint8_t(0xFF));
    g_PlainSends = 0;
    for (auto _ : state) {
        PlainPass(scene);
        benchmark::ClobberMemory();
    }
    uint64_t sum = 0;
    for (const std::vector<uint8_t>& states : scene.plainStates)
        sum += SumOfStates(states.data(), static_cast<int>(states.size()));
    CheckEqual(state, sum, scene.expectedSum, "the state bytes equal the plain steps'");
    CheckEqual(state, g_PlainSends, int(state.iterations()) * kSendsPerPass, "two sends per group and pass");
    state.SetItemsProcessed(state.iterations() * kGroupCount * kSpheresPerGroup);
}

BENCHMARK(BM_Registry)->Name("CullingGroups/Registry")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("CullingGroups/Plain")->Unit(benchmark::kMicrosecond);

bool Prepare()
{
    RegisterCullingGroupBindings();
    CreateProcessCullingGroupRegistry();
    g_Scene = std::make_unique<GroupsScene>();
    GroupsScene& scene = *g_Scene;
    SetCullingPlanes(scene.input, scene.planes, 6);
    for (int g = 0; g < kGroupCount; ++g) {
        ManagedCall make(GetScriptingMethod(ScriptBench::kScriptAssembly, "Bench", "CullingGroupSetup", "Make"));
        make.AddInt(g);
        make.AddInt(kSpheresPerGroup);
        MonoObject* managed = make.Invoke(nullptr);
        CullingGroup* group = managed ? GetWrappedNative<CullingGroup>(managed) : nullptr;
        if (!group || group->GetSphereCount() != kSpheresPerGroup || group->GetThresholdCount() != 2)
            return false;
        group->SetTargetCamera(kCameraID);
        scene.groups.push_back(group);
        scene.managed.push_back(managed);
        scene.plainStates.emplace_back(kSpheresPerGroup, uint8_t(0));
    }
    // The expected sum from the plain steps, and a sanity check that the pattern has spheres in every state.
    int visible = 0, beyond = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        std::vector<uint8_t>& states = scene.plainStates[static_cast<size_t>(g)];
        CullPlainly(scene, *scene.groups[static_cast<size_t>(g)], states.data());
        scene.expectedSum += SumOfStates(states.data(), kSpheresPerGroup);
        for (uint8_t value : states) {
            visible += (value & kCullingGroupVisibleBit) != 0 ? 1 : 0;
            beyond += value == 2 ? 1 : 0;
        }
    }
    std::printf("spheres visible %d, beyond the last distance %d, of %d\n", visible, beyond,
                kGroupCount * kSpheresPerGroup);
    return visible > 1000 && beyond > 100;
}

void Release()
{
    // The managed groups stay with the runtime; their native groups go with the registry.
    g_Scene.reset();
    DestroyProcessCullingGroupRegistry();
}
} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nratio registry / plain = %.2f (medians; target at most 1.3)\n",
                        reporter.Ratio("CullingGroups/Registry", "CullingGroups/Plain"));
        },
        &Prepare, &Release);
}
