// Cost of the object registry's hot paths: resolving an instance ID, and making and deleting an object.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
class RegistryScope
{
public:
    RegistryScope()
    {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterAllClasses();
    }
    ~RegistryScope()
    {
        ObjectPtrArray remaining;
        FindObjectsOfClass(Object::kClassID, remaining, false);
        for (Object* object : remaining)
            DeleteObject(object);
        CleanupAllClasses();
        CleanupObjectRegistry();
    }
};

Object* MakeObject()
{
    return ProduceObject(EditorExtension::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
}

void BM_ResolveRegisteredInstanceID(benchmark::State& state)
{
    RegistryScope registry;
    std::vector<int> ids;
    for (int64_t index = 0; index < state.range(0); ++index)
        ids.push_back(MakeObject()->GetInstanceID());
    size_t next = 0;
    int64_t resolved = 0;
    for (auto _ : state) {
        Object* object = ResolveNullable(ids[next]);
        benchmark::DoNotOptimize(object);
        resolved += object != nullptr;
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    CheckEqual(state, resolved, int64_t(state.iterations()), "the IDs resolved");
}
BENCHMARK(BM_ResolveRegisteredInstanceID)->Arg(1000)->Arg(60000);

void BM_ProduceAndDeleteObject(benchmark::State& state)
{
    RegistryScope registry;
    int64_t made = 0;
    for (auto _ : state) {
        Object* object = MakeObject();
        made += ResolveNullable(object->GetInstanceID()) == object;
        DeleteObject(object);
    }
    CheckEqual(state, made, int64_t(state.iterations()), "the objects made and registered");
}
BENCHMARK(BM_ProduceAndDeleteObject);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv);
}
