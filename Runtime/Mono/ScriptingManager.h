#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>
#include <map>

struct MonoScriptCache;

// Pseudo class IDs of non-object message parameter types.
enum ScriptingPseudoClassID : int
{
    kPseudoClassInt32 = 100000,
    kPseudoClassBoolean = 100001,
    kPseudoClassSingle = 100002,
    kPseudoClassCollision = 100004,
    kPseudoClassCollision2D = 100007,
};

// The engine's managed assembly, index 0 of the script manager's assembly names.
constexpr const char* kEngineAssemblyName = "OrbelEngine.dll";

// The two-way map between native class IDs and the engine assembly's managed classes, and the corlib class cache.
// The base of the runtime's manager, which sits in manager-context slot 5; not a registered class itself.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(int label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // The managed class by name: "mscorlib.dll" is the corlib; another name is a loaded assembly whose name, without
    // a ".dll" extension, matches. Null when the assembly or the class is not there.
    virtual MonoClass* GetScriptClass(const char* className, const char* nameSpace, const char* assemblyName);
    // Rebuilds both directions of the class map and tags every mapped class.
    virtual void RebuildClassIDToScriptingClass();

    // Null for a class ID without a managed class, also beyond the largest registered class ID.
    MonoClass* GetClassForClassID(int classID) const;
    // The class ID (or pseudo class ID) of a managed class, -1 when the class is not mapped.
    int GetClassIDForClass(MonoClass* klass) const;
    // The number of class-ID entries (largest registered class ID + 1).
    size_t GetClassIDCount() const { return m_ClassIDToScriptingClass.size(); }

    CorlibClassCache& GetCorlibClassCache() { return m_CorlibClassCache; }
    // Empties both directions of the map and the vtable list.
    void ClearClassMap();

    // The runtime vtable of every mapped class in the current domain, indexed by class ID, published for
    // NewScriptingObjectForClassID. The runtime's manager refreshes it after each rebuild of the map.
    void RefreshVTables();

    // The script-cache registry, keyed by class-key hash. An entry holds one reference of its cache.
    MonoScriptCache* FindScriptCache(uint32_t hash) const;
    // Enters the cache when its hash is absent or its entry empty; whether the entry holds this cache.
    bool RegisterScriptCache(MonoScriptCache* cache);
    // Drops and releases the entry once only the registry's reference is left.
    void UnregisterScriptCache(uint32_t hash);
    size_t GetScriptCacheCount() const { return m_ScriptCaches.size(); }

protected:
    CorlibClassCache m_CorlibClassCache = {};

private:
    struct ClassAndID
    {
        MonoClass* klass;
        int classID;
    };

    dynamic_array<MonoClass*> m_ClassIDToScriptingClass;
    dynamic_array<ClassAndID> m_ScriptingClassToClassID;
    dynamic_array<MonoVTable*> m_VTables;
    std::map<uint32_t, MonoScriptCache*, std::less<uint32_t>,
             stl_allocator<std::pair<const uint32_t, MonoScriptCache*>, kMemScriptManager>>
        m_ScriptCaches;
};

// A new managed object of the class mapped to the class ID, allocated through its vtable without running a
// constructor; null when the class ID has no vtable. Reads only the published vtable list.
MonoObject* NewScriptingObjectForClassID(int classID);

// The manager in slot 5, null before one exists.
ScriptingManager* GetScriptingManager();

// The engine class of a native class's name: namespace "OrbelEngine", then "OrbelEngine.Audio", then
// "OrbelEngine.Experimental.Director"; with a reference class, kept only when it derives from it.
MonoClass* FindEngineManagedClass(const char* className, MonoClass* referenceClass);

// Class tags: class ID x 4 + 1, + 2 when the class registry flags the class sealed.
void SetScriptingClassTag(MonoClass* klass, int classID, bool isSealed);
int GetScriptingClassTag(MonoClass* klass);
bool IsValidScriptingClassTag(int tag);
int ClassIDFromScriptingClassTag(int tag);
bool IsSealedScriptingClassTag(int tag);
