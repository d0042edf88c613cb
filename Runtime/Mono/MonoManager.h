#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <vector>

// The owner of the game's script assemblies (class ID 116, manager-context slot 5). The player has one domain:
// assemblies load into the root domain once per process. Index 0 of the assembly names is the engine assembly,
// index 1 a second engine slot the player never loads, indexes from 2 the game's assemblies.
using AssemblyNameList = std::vector<EngineString, stl_allocator<EngineString, kMemScriptManager>>;

class MonoManager : public ScriptingManager
{
public:
    static constexpr int kClassID = 116;
    static constexpr int kEngineAssemblyFailed = 2;

    MonoManager(int label, ObjectCreationMode mode);
    ~MonoManager() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;

    MonoClass* GetScriptClass(const char* className, const char* nameSpace, const char* assemblyName) override;
    void RebuildClassIDToScriptingClass() override;

    // 0, or 2 when the engine assembly failed to load.
    int ReloadAssemblies();
    int BeginReloadAssembly(uint64_t& startTicks);
    // True when an assembly failed to load.
    bool EndReloadAssembly(uint64_t startTicks, const std::vector<bool>& mask);
    bool LoadAssemblies(const std::vector<bool>& mask);
    void InitializeDomainCaches();
    void ClearClassCaches();
    // One entry per assembly name: bit 0 always, bit 1 never, from 2 when "Managed/<name>" is an existing file
    // and the name is a plain file name.
    std::vector<bool> GetAvailableAssemblyMask() const;

    AssemblyNameList& GetAssemblyNames() { return m_AssemblyNames; }
    const dynamic_array<MonoImage*>& GetScriptImages() const { return m_ScriptImages; }
    MonoImage* GetEngineImage() const { return m_ScriptImages.size() > 0 ? m_ScriptImages[0] : nullptr; }

private:
    dynamic_array<MonoImage*> m_ScriptImages;
    AssemblyNameList m_AssemblyNames;
};

// Null unless slot 5 holds a MonoManager.
MonoManager* GetMonoManager();

// Assembly names come from game data: a plain file name only (no "/", "\\" or "..").
bool IsSafeAssemblyName(const char* name);
// "<current folder>/Managed/<name>" made absolute; loads the bytes into the root domain. Null (with the Part's
// messages) when the file cannot be read or is no assembly.
MonoAssembly* LoadAssemblyFromFile(const char* path);
// "Managed" joined with the name, relative to the current folder.
EngineString ManagedAssemblyPath(const char* name);
// Whether the assembly file's folder is one of the platform folders.
bool PlatformAssemblyCallback(const char* path);

// The runtime's native-library fallback: a relative name is looked up in the runtime folder the manager kept at
// construction (absolute names are the runtime's own business).
void* MonoFallbackLoadLibrary(const char* name, int flags, char** error, void* userData);
void* MonoFallbackGetSymbol(void* handle, const char* name, char** error, void* userData);
void* MonoFallbackCloseLibrary(void* handle, void* userData);
void SetMonoFallbackFolder(const char* folder);
