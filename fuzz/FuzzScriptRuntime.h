#pragma once
// The managed runtime for fuzz programs that drive script objects: started once in a fresh temporary folder.
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <unistd.h>

inline std::filesystem::path& FuzzScriptFolder()
{
    static std::filesystem::path folder;
    return folder;
}

// Copies the engine assembly and the given script assemblies into "Managed" of a new folder named after the
// pattern (ending in XXXXXX), works there, starts the object model and the runtime and loads the assemblies.
// The folder is removed at exit. Null when any step fails. `moreClasses` registers the class callbacks of areas
// above the object model (optional).
inline MonoManager* StartFuzzScriptRuntime(const char* folderPattern, std::initializer_list<const char*> scripts,
                                           void (*moreClasses)() = nullptr)
{
    namespace fs = std::filesystem;
    std::string pattern = folderPattern;
    if (!mkdtemp(pattern.data()))
        return nullptr;
    const fs::path folder = pattern;
    FuzzScriptFolder() = folder;
    std::atexit([] { fs::remove_all(FuzzScriptFolder()); });
    fs::create_directories(folder / "Managed");
    fs::copy_file(ORBEL_ENGINE_ASSEMBLY, folder / "Managed" / "OrbelEngine.dll");
    for (const char* script : scripts)
        fs::copy_file(script, folder / "Managed" / fs::path(script).filename());
    if (chdir(folder.c_str()) != 0)
        return nullptr;

    InitializeObjectRegistry();
    EventManager::StaticInitialize();
    RegisterAllClassCallbacks();
    if (moreClasses)
        moreClasses();
    RegisterAllClasses();
    ManagerContext::InitializeClassIDsEntry();
    const EngineString folders[] = {EngineString((folder / "Managed").c_str())};
    if (!LoadMono(folders, 1, EngineString((folder / "Mono" / "etc").c_str()),
                  EngineString((folder / "Mono" / "mono.dll").c_str()), nullptr, false))
        return nullptr;
    MonoManager* manager = NewWithLabel<MonoManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
    manager->GetAssemblyNames().emplace_back("OrbelEngine.dll");
    manager->GetAssemblyNames().emplace_back("");
    for (const char* script : scripts)
        manager->GetAssemblyNames().emplace_back(fs::path(script).filename().c_str());
    return manager->ReloadAssemblies() == 0 ? manager : nullptr;
}
