#pragma once

// The managed runtime of the script benchmarks: started on a temporary data folder holding the engine assembly and
// the benchmark scripts, with a MonoManager that loads both.
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <filesystem>
#include <unistd.h>

inline constexpr const char* kBenchScriptAssembly = "BenchScripts.dll";

inline MonoManager* StartBenchScriptRuntime(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    fs::create_directories(root / "Managed");
    fs::copy_file(ORBEL_ENGINE_ASSEMBLY, root / "Managed" / "OrbelEngine.dll", fs::copy_options::overwrite_existing);
    fs::copy_file(ORBEL_BENCH_SCRIPTS_ASSEMBLY, root / "Managed" / kBenchScriptAssembly,
                  fs::copy_options::overwrite_existing);
    if (chdir(root.c_str()) != 0)
        return nullptr;
    const EngineString folders[] = {EngineString((root / "Managed").c_str()), EngineString((root / "Mono").c_str())};
    if (!LoadMono(folders, 2, EngineString((root / "Mono" / "etc").c_str()),
                  EngineString((root / "Mono" / "mono.dll").c_str()), nullptr, false))
        return nullptr;
    MonoManager* manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
    for (const char* name : {"OrbelEngine.dll", "", kBenchScriptAssembly})
        manager->GetAssemblyNames().emplace_back(name);
    if (manager->ReloadAssemblies() != 0) {
        DeleteWithLabel(manager, kMemBaseObject);
        return nullptr;
    }
    return manager;
}
