#pragma once

// The managed runtime for the script benchmarks: a temporary data folder with the engine assembly and the bench
// scripts, the scripts' MonoManager, and script assets of the "Bench" namespace.
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"

#include <filesystem>
#include <unistd.h>

namespace ScriptBench
{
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
} // namespace ScriptBench
