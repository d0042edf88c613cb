// DelayedCallManager::Update over 10,000 due calls: one-shot calls (scheduled outside the timing) and repeating
// calls that are re-inserted one rate later at every update. Figures are calls per second.

#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/TimeManagerView.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kDueCalls = 10000;

class BenchClock : public TimeManagerView
{
public:
    double GetFixedTime() const override { return time; }
    double GetFrameTime() const override { return time; }
    double GetCurTime() const override { return time; }
    int GetFrameCount() const override { return frame; }

    double time = 0.0;
    int frame = 0;
};

void CountCall(Object*, void* userData)
{
    ++*static_cast<int64_t*>(userData);
}

struct ManagerScope
{
    ManagerScope()
    {
        SetTimeManagerView(&clock);
        manager = static_cast<DelayedCallManager*>(
            ProduceObject(DelayedCallManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        target = ProduceObject(EditorExtension::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    }
    ~ManagerScope() { SetTimeManagerView(nullptr); }

    ObjectModelBenchScope objectModel;
    BenchClock clock;
    DelayedCallManager* manager = nullptr;
    Object* target = nullptr;
};

void BM_DelayedCallUpdateOneShot(benchmark::State& state)
{
    ManagerScope scope;
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int call = 0; call < kDueCalls; ++call)
            scope.manager->CallDelayed(&CountCall, scope.target->GetInstanceID(), static_cast<float>(call % 7), &runs,
                                       0.0f, nullptr, kDelayedCallInvoke);
        scope.clock.time += 7.0;
        state.ResumeTiming();
        scope.manager->Update(kDelayedCallAfterUpdate);
    }
    CheckEqual(state, runs, int64_t(state.iterations()) * kDueCalls, "the calls run");
    state.SetItemsProcessed(runs);
}

void BM_DelayedCallUpdateRepeating(benchmark::State& state)
{
    ManagerScope scope;
    int64_t runs = 0;
    for (int call = 0; call < kDueCalls; ++call)
        scope.manager->CallDelayed(&CountCall, scope.target->GetInstanceID(), 0.0f, &runs, 1.0f, nullptr,
                                   kDelayedCallInvoke);
    for (auto _ : state) {
        scope.manager->Update(kDelayedCallAfterUpdate);
        scope.clock.time += 1.0;
    }
    CheckEqual(state, runs, int64_t(state.iterations()) * kDueCalls, "the calls run, once per update each");
    state.SetItemsProcessed(runs);
}

BENCHMARK(BM_DelayedCallUpdateOneShot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayedCallUpdateRepeating)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv);
}
