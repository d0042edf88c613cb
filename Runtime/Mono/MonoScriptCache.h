#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/TransferCommands.h"

#include <atomic>
#include <cstdint>

class Object;

// The fixed method slots of every script class; component messages follow at kScriptMethodSlotCount + message ID.
enum ScriptMethodSlot : int
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotStart = 4,
    kSlotMain = 5,
    kSlotRenderObject = 6,
    kSlotOnEnable = 7,
    kSlotOnDisable = 8,
    kSlotOnDisableInternal = 9,
    kSlotCoroutineStart = 10,
    kSlotCoroutineMain = 11,
    kSlotRenderImage = 12,
    kSlotDrawGizmos = 13,
    kSlotGUI = 14,
    kSlotValidate = 15,
    kSlotSerializeNetworkView = 16,
    kSlotNetworkInstantiate = 17,
    kSlotOnDestroy = 18,
    kSlotAudioFilterRead = 19,
    kSlotDidApplyAnimationProperties = 20,
    kSlotFirstStateMessage = 21,
    kScriptMethodSlotCount = 28,
};

// Script types: 0 MonoBehaviour, 1 ScriptableObject, 2 a further ScriptableObject-like kind; negative values are
// the reasons a class cannot be a script.
enum ScriptType : int
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeEditorScriptableObject = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeMissing = -7,
};

using ScriptMethodArray = dynamic_array<ScriptingMethod>;

// Per script class, shared by every behaviour and script of the class through the scripting manager's registry:
// the class, its script type and the method of every slot, looked up and checked once.
struct MonoScriptCache
{
    std::atomic<int> referenceCount{1};
    MonoClass* klass = nullptr;
    ScriptMethodArray methods;
    int scriptType = kScriptTypeNotInitialized;
    uint32_t classKeyHash = 0;
    bool isStateMachineBehaviour = false;
    bool isSharedBetweenAnimators = false;
    // Whether the registry holds it; the first reference belongs to the registry only then.
    bool isRegistered = false;
    // The compiled field-transfer lists of the class, freed with the cache.
    TransferCommandCacheSlot transferCommandCache{nullptr};
    // Direct entry points of Update, LateUpdate, FixedUpdate and OnGUI, made on the main thread at their first
    // call; other slots have none.
    void* perFrameThunks[4] = {};
    bool perFrameThunksResolved[4] = {};

    MonoScriptCache();

    void Retain();
    // The last reference frees the cache; otherwise the registry drops it once only its own reference is left.
    void Release();

    bool HasMethod(int slot) const { return static_cast<size_t>(slot) < methods.size() && methods[slot].method; }
    // The direct entry point of a per-frame slot (0 to 2), null when the runtime cannot make one.
    void* GetPerFrameThunk(int slot);
    const ScriptingMethod& GetMethod(int slot) const { return methods[slot]; }
};

using ScriptMethodValidator = ScriptingMethod (*)(ScriptingMethod method, MonoClass* klass, Object* context);
using ScriptRPCMethodCallback = void (*)(const char* methodName);

// The cache of a class (the missing class's for null), made on first request; not retained for the caller.
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, Object* context);
// "<image name>:<namespace>:<Outer+Inner>", or "ClassNotFound".
EngineString BuildScriptClassKey(MonoClass* klass);
uint32_t HashScriptClassKey(const EngineString& key);

int RegisterScriptMethodSlot(int slot, ScriptMethodValidator validator, const char* name);
void SetRPCMethodCallback(ScriptRPCMethodCallback callback);

inline bool IsValidScriptType(int type)
{
    return type >= 0 && type <= 2;
}
// The text of an invalid script type; an empty display name reads "Unknown".
EngineString FormatScriptTypeError(int type, const char* displayName);

// Checks a validator's parameter list; reports and answers false when it does not match.
bool CheckMethodParameters(ScriptingMethod method, MonoClass* klass, MonoClass* const* expected, int count,
                           Object* context);

// Where the cache's reports come from.
constexpr const char* kScriptCacheFileName = "Runtime/Mono/MonoScriptCache";
constexpr unsigned int kScriptCacheReportMode = 2052;
