#pragma once

// The managed runtime for the script benchmarks: a temporary data folder with the engine assembly and the bench
// scripts, the scripts' MonoManager, and script assets of the "Bench" namespace.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace ScriptBench {
inline constexpr const char* kScriptAssembly = "BenchScripts.dll";

inline MonoManager*& Manager()
{
    static MonoManager* s_Manager = nullptr;
    return s_Manager;
}

inline bool StartRuntime(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root / "Managed");
    fs::copy_file(ORBEL_ENGINE_ASSEMBLY, root / "Managed" / "OrbelEngine.dll", fs::copy_options::overwrite_existing);
    fs::copy_file(ORBEL_BENCH_SCRIPTS_ASSEMBLY, root / "Managed" / kScriptAssembly,
                  fs::copy_options::overwrite_existing);
    if (chdir(root.c_str()) != 0)
        return false;
    const EngineString folders[] = {EngineString((root / "Managed").c_str()), EngineString((root / "Mono").c_str())};
    if (!LoadMono(folders, 2, EngineString((root / "Mono" / "etc").c_str()),
                  EngineString((root / "Mono" / "mono.dll").c_str()), nullptr, false))
        return false;
    Manager() = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
    for (const char* name : {"OrbelEngine.dll", "", kScriptAssembly})
        Manager()->GetAssemblyNames().emplace_back(name);
    return Manager()->ReloadAssemblies() == 0;
}

// A managed method's float answer; not a number when it answered nothing (it threw).
inline float UnboxFloat(MonoObject* result)
{
    float value = std::numeric_limits<float>::quiet_NaN();
    if (result)
        std::memcpy(&value, Mono().mono_object_unbox(result), sizeof(value));
    return value;
}

// The calls the bench scripts counted (Bench.Calls) since the last take: each side's evidence that its managed
// methods ran.
inline int TakeManagedCalls()
{
    ManagedCall take(GetScriptingMethod(kScriptAssembly, "Bench", "Calls", "Take"));
    return take.HasMethod() ? take.InvokeInt(nullptr) : -1;
}

inline MonoScript* MakeScript(const char* className)
{
    MonoScript* script =
        static_cast<MonoScript*>(ProduceObject(MonoScript::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    script->Init(EngineString(), className, "Bench", kScriptAssembly, false);
    script->AwakeAfterLoad(kAwakeCreatedByCode);
    return script;
}

inline void DeleteManager()
{
    DeleteWithLabel(Manager(), kMemBaseObject);
    Manager() = nullptr;
}

// An active game object with a transform and one behaviour of the script, awoken as a load awakes it.
inline MonoBehaviour* MakeScriptedGameObject(MonoScript* script)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    gameObject->Reset();
    gameObject->AddComponentInternal(
        static_cast<Transform*>(ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default)));
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    gameObject->Activate();
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        ProduceObject(MonoBehaviour::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    behaviour->Reset();
    gameObject->AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script));
    behaviour->AwakeAfterLoad(kAwakeActivation);
    return behaviour;
}

// Classes of areas above the scripts that a program's scripts wrap: registered with the script classes, before the
// runtime maps classes to their managed types.
inline void (*&ExtraScriptClasses())()
{
    static void (*s_Extra)() = nullptr;
    return s_Extra;
}

inline void RegisterScriptClasses()
{
    RegisterMonoClassCallbacks();
    if (ExtraScriptClasses())
        ExtraScriptClasses()();
}

// A benchmark program's main: the object model and the runtime in a temporary folder, the program's own set-up
// (optional), the registered benchmarks with repetitions, then the program's report of the timings and its own
// clean-up (optional, before the objects and the runtime go), the rounds and the load average. Exit code 1 when
// anything failed, a side's check included.
inline int RunScriptBenchmarks(int argc, char** argv, void (*report)(const TimingReporter& reporter),
                               bool (*prepare)() = nullptr, void (*release)() = nullptr)
{
    char pattern[] = "/tmp/orbel-script-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path root(pattern);
    int result = 0;
    {
        ObjectModelBenchScope scope(&RegisterScriptClasses);
        const bool started = StartRuntime(root);
        if (!started || (prepare && !prepare())) {
            std::fprintf(stderr, "the managed runtime or the benchmark's set-up was not ready\n");
            result = 1;
        } else {
            TimingReporter reporter;
            if (!RunBenchmarksWithRepetitions(argc, argv, reporter)) {
                result = 1;
            } else {
                report(reporter);
                result = reporter.Finish();
            }
        }
        if (release)
            release();
        ObjectModelBenchScope::DeleteAll();
        if (Manager())
            DeleteManager();
        benchmark::Shutdown();
    }
    std::filesystem::remove_all(root);
    return result;
}
} // namespace ScriptBench
