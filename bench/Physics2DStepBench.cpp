// One fixed step of the 2D world through Physics2DManager::FixedStep against the library's own world step, each
// on a fresh world of 1,000 dynamic boxes made through the adapter: 40 stacks of 25 on a ground plank, settled
// for 100 steps, never sleeping. The manager's step adds its settings reads and bookkeeping to the library step.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/TimeManager.h"

#include <box2d/box2d.h>

#include <cstdio>

namespace {
constexpr int kStacks = 40;
constexpr int kStackHeight = 25;
constexpr int kSettleSteps = 100;

// A box falling freely far from the stacks: its speed grows with every step taken, the evidence that a side stepped.
b2Body* g_Probe = nullptr;

// A fresh world of kStacks x kStackHeight unit boxes, settled, and the probe.
b2World& MakeBoxWorld()
{
    DestroyPhysics2DWorld();
    CreatePhysics2DWorld();
    b2World& world = *GetPhysics2DWorld();
    Box2DBackend::CreateBoxFixture(*GetPhysics2DGroundBody(), Vector2f(2.0f * kStacks, 1.0f), Vector2f(),
                                   Physics2DShapeDesc());
    for (int stack = 0; stack < kStacks; ++stack) {
        for (int level = 0; level < kStackHeight; ++level) {
            Physics2DBodyDesc desc;
            desc.type = Physics2DBodyType::Dynamic;
            desc.allowSleep = false;
            desc.position = Vector2f(-kStacks + 2.0f * stack, 1.0f + 1.05f * level);
            b2Body* body = Box2DBackend::CreateBody(world, desc);
            Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
        }
    }
    Physics2DBodyDesc probe;
    probe.type = Physics2DBodyType::Dynamic;
    probe.allowSleep = false;
    probe.position = Vector2f(1000.0f, 1000.0f);
    g_Probe = Box2DBackend::CreateBody(world, probe);
    Box2DBackend::CreateBoxFixture(*g_Probe, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
    for (int step = 0; step < kSettleSteps; ++step)
        Box2DBackend::Step(world, TimeManager::kDefaultFixedDeltaTime, 8, 3);
    return world;
}

// The probe gained at least half the speed that gravity gives it over the timed steps.
void CheckStepped(benchmark::State& state, float speedBefore)
{
    const float gained = speedBefore - g_Probe->GetLinearVelocity().y;
    CheckWork(state, gained > 0.5f * 9.81f * TimeManager::kDefaultFixedDeltaTime * float(state.iterations()),
              "every step moved the world");
}

void BM_ManagerFixedStep(benchmark::State& state)
{
    MakeBoxWorld();
    Physics2DModuleInterface& module = *GetPhysics2DModuleInterface();
    const float speed = g_Probe->GetLinearVelocity().y;
    for (auto _ : state)
        module.FixedStep();
    CheckStepped(state, speed);
    state.SetItemsProcessed(state.iterations() * kStacks * kStackHeight);
}

void BM_LibraryStep(benchmark::State& state)
{
    b2World& world = MakeBoxWorld();
    const float speed = g_Probe->GetLinearVelocity().y;
    for (auto _ : state)
        Box2DBackend::Step(world, TimeManager::kDefaultFixedDeltaTime, 8, 3);
    CheckStepped(state, speed);
    state.SetItemsProcessed(state.iterations() * kStacks * kStackHeight);
}

BENCHMARK(BM_ManagerFixedStep)->Name("Physics2DStep/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryStep)->Name("Physics2DStep/Library")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializePhysics2DModule();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio manager fixed step / library step, 1,000 boxes = %.3f (target at most 1.05)\n",
                    reporter.Ratio("Physics2DStep/Manager", "Physics2DStep/Library"));
    });
    DestroyPhysics2DWorld();
    CleanupPhysics2DModule();
    return result;
}
