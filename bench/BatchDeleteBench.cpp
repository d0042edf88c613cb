// Main-thread time to destroy a hierarchy of 10,000 objects (5,000 game objects with their transforms)
// through the deletion batches, against deleting the same objects at once with DeleteObject.
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {
constexpr int kGameObjects = 5000;

template <typename T> T* Make()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// A root with rows of 50 children under 100 middle game objects, all inactive, so that neither side pays for
// deactivation.
GameObject* MakeHierarchy(std::vector<Object*>& objects)
{
    objects.clear();
    auto makeOne = [&objects](GameObject* parent) {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        Transform* transform = Make<Transform>();
        gameObject->AddComponentInternal(transform);
        if (parent)
            transform->LinkToParent(parent->QueryTransform());
        objects.push_back(transform);
        objects.push_back(gameObject);
        return gameObject;
    };
    GameObject* root = makeOne(nullptr);
    GameObject* middle = nullptr;
    for (int index = 1; index < kGameObjects; ++index)
        middle = makeOne(index % 50 == 1 ? root : middle);
    return root;
}

size_t LiveObjects()
{
    ObjectPtrArray objects;
    FindObjectsOfClass(Object::kClassID, objects, false);
    return objects.size();
}

void BM_DestroyHierarchyInBatches(benchmark::State& state)
{
    ObjectModelBenchScope scope;
    StartBatchDeleteWorker();
    std::vector<Object*> objects;
    const size_t before = LiveObjects();
    for (auto _ : state) {
        state.PauseTiming();
        // Stopping lets the worker finish the previous hierarchy, so that only this thread's share is timed.
        StopBatchDeleteWorker();
        StartBatchDeleteWorker();
        GameObject* root = MakeHierarchy(objects);
        state.ResumeTiming();
        DestroyGameObjectHierarchy(*root);
    }
    StopBatchDeleteWorker();
    CheckEqual(state, LiveObjects(), before, "the objects left once the batches ran");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects * 2);
}
BENCHMARK(BM_DestroyHierarchyInBatches)->Unit(benchmark::kMicrosecond);

void BM_DeleteObjectsAtOnce(benchmark::State& state)
{
    ObjectModelBenchScope scope;
    std::vector<Object*> objects;
    const size_t before = LiveObjects();
    for (auto _ : state) {
        state.PauseTiming();
        MakeHierarchy(objects);
        state.ResumeTiming();
        for (Object* object : objects)
            DeleteObject(object);
    }
    CheckEqual(state, LiveObjects(), before, "the objects left");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects * 2);
}
BENCHMARK(BM_DeleteObjectsAtOnce)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nmain-thread share of a batched hierarchy destroy / DeleteObject of each = %.2f\n",
                    reporter.Ratio("BM_DestroyHierarchyInBatches", "BM_DeleteObjectsAtOnce"));
    });
}
