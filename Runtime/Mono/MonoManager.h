#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <set>
#include <vector>

class MonoScript;

// The stored form of the manager's script set: a "set" of PPtr<MonoScript>.
struct StoredScriptSet
{
    std::vector<PPtr<MonoScript>, stl_allocator<PPtr<MonoScript>, kMemScriptManager>> scripts;
};

template <> struct SerializeTraits<StoredScriptSet>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(StoredScriptSet& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.scripts, kNoTransferMetaFlags);
    }
};

// The owner of the game's script assemblies (class ID 116, manager-context slot 5). The player has one domain:
// assemblies load into the root domain once per process. Index 0 of the assembly names is the engine assembly,
// index 1 a second engine slot the player never loads, indexes from 2 the game's assemblies.
using AssemblyNameList = std::vector<EngineString, stl_allocator<EngineString, kMemScriptManager>>;

class MonoManager : public ScriptingManager
{
public:
    static constexpr int kClassID = 116;
    static constexpr int kEngineAssemblyFailed = 2;
    static constexpr int kStoredVersion = 2;
    using ScriptSet = std::set<int, std::less<int>, stl_allocator<int, kMemScriptManager>>;

    MonoManager(int label, ObjectCreationMode mode);
    ~MonoManager() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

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

    // Every script asset of the game, by instance ID.
    void AddScript(const MonoScript* script);
    const ScriptSet& GetScripts() const { return m_Scripts; }
    // The first script (ascending instance ID) of the class, or of the class name; a reference that no longer
    // resolves is dropped on the way.
    MonoScript* FindScriptByClass(MonoClass* klass);
    MonoScript* FindScriptByClassName(const char* className);
    // Releases every script component's instance and cache (before the assemblies reload).
    void ReleaseAllScriptInstances();

    static void RegisterClass();

private:
    template <typename Match> MonoScript* FindScript(Match&& matches);
    template <typename TransferFunction> void TransferScripts(TransferFunction& transfer);

    ScriptSet m_Scripts;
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

// The runtime's native-library finder: the path of the game's native plug-in of that name, which it also loads.
const char* MonoFindPluginLibrary(const char* name);
// The runtime's native-library fallback: a name the finder resolves to a plug-in loads from there; any other
// relative name is looked up in the runtime folder set by whoever loads the runtime (the player sets its data
// folder's; absolute names are the runtime's own business). Without a folder nothing is looked up there.
void* MonoFallbackLoadLibrary(const char* name, int flags, char** error, void* userData);
void* MonoFallbackGetSymbol(void* handle, const char* name, char** error, void* userData);
void* MonoFallbackCloseLibrary(void* handle, void* userData);
void SetMonoFallbackFolder(const char* folder);

template <typename TransferFunction> void MonoManager::TransferScripts(TransferFunction& transfer)
{
    StoredScriptSet stored;
    for (int instanceID : m_Scripts)
        stored.scripts.push_back(PPtr<MonoScript>(instanceID));
    transfer.Transfer(stored, "m_Scripts");
    if constexpr (!TransferFunction::kIsReading) {
        if constexpr (requires { transfer.IsWritingBack(); }) {
            if (!transfer.IsWritingBack())
                return;
        } else {
            return;
        }
    }
    m_Scripts.clear();
    for (const PPtr<MonoScript>& script : stored.scripts)
        m_Scripts.insert(script.GetInstanceID());
}

template <typename TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    ScriptingManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    TransferScripts(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    if (transfer.IsStoredVersionAtMost(1)) {
        if (m_AssemblyNames.size() >= 2) {
            m_AssemblyNames[0] = kEngineAssemblyName;
            m_AssemblyNames[1] = "";
        }
        AssemblyNameList customDlls;
        transfer.Transfer(customDlls, "m_CustomDlls");
        // Both lists come from the file: a set keeps the merge from growing with the product of their lengths.
        std::set<EngineString> present(m_AssemblyNames.begin(), m_AssemblyNames.end());
        for (const EngineString& name : customDlls)
            if (present.insert(name).second)
                m_AssemblyNames.push_back(name);
    }
}
