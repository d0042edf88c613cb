#pragma once

#include "Runtime/Foundation/Utilities/CallbackArray.h"

// The optional modules in the order their registration routines run; each slot is filled by its module's
// registrar when the module is built, and an empty slot stands for a module with nothing to do.
enum ModuleSlot
{
    kModuleClusterRenderer,
    kModuleClusterInput,
    kModuleUI,
    kModuleTransport,
    kModuleNScreen,
    kModuleWebRequest,
    kModuleAnimation,
    kModuleParticleSystem,
    kModuleLegacyParticles,
    kModuleTerrain,
    kModuleNavigation,
    kModuleTerrainPhysics,
    kModulePhysics,
    kModulePhysics2D,
    kModuleConnectSettings,
    kModuleAdsSettings,
    kModuleCloudWebServices,
    kModuleAnalytics,
    kModuleAudio,
    kModuleTextRendering,
    kModuleOcclusion,
    kModuleVR,
    kModuleIMGUI,
    kModuleJSON,
    kModuleSlotCount,
};

// The registry of module callback arrays, one per process (constant-initialised). Each user (class callbacks,
// engine start, script bindings, engine clean-up) runs RunInitialize first, then fires its own array; firing reads
// the count again before every call, so a callback appended meanwhile runs in the same firing.
struct ModuleCallbacks
{
    using Callback = void (*)();
    using ClassCallback = void (*)(void* unused);
    using OnceCallback = void (*)(ModuleCallbacks& registry);
    using Routine = void (*)();
    using StartupCreateRun = void (*)();

    CallbackArray<Callback> initialize;
    CallbackArray<ClassCallback> registerClasses;
    CallbackArray<Callback> registerInternalCalls;
    CallbackArray<Callback> cleanup;
    CallbackArray<OnceCallback> initializeOnce;
    bool initialized = false;

    static ModuleCallbacks& Get();
    // Once per process; later calls do nothing.
    static void RunInitialize();

    // The routines of the slots (null: not built) in slot order, the start-up table's create run, then the
    // once-only array; `initialized` is set after all of them. Once per registry.
    void Initialize(const Routine* slots, StartupCreateRun runStartupCreates);
    // Each callback of the array in index order, the count read again before every call.
    template <typename Function, typename... Args>
    static void Fire(const CallbackArray<Function>& array, Args&&... args)
    {
        for (int index = 0; index < array.GetCount(); ++index)
            array[index](args...);
    }
};

// What one module does at each of the four points; null where it has nothing to do.
struct ModuleCallbackSet
{
    ModuleCallbacks::Callback initialize = nullptr;
    ModuleCallbacks::ClassCallback registerClasses = nullptr;
    ModuleCallbacks::Callback registerInternalCalls = nullptr;
    ModuleCallbacks::Callback cleanup = nullptr;
};
// Appends exactly one callback to each of the four arrays, an empty one where the set has none.
void AppendModuleCallbacks(ModuleCallbacks& registry, const ModuleCallbackSet& callbacks);
void AppendModuleCallbacks(const ModuleCallbackSet& callbacks);
// The empty callbacks an empty slot (or a module with nothing to do) appends.
bool IsEmptyModuleCallback(ModuleCallbacks::Callback callback);
bool IsEmptyModuleClassCallback(ModuleCallbacks::ClassCallback callback);

// Calls the routine of every slot in order, appending the empty callbacks for an empty slot.
void RegisterAllModuleCallbacks(ModuleCallbacks& registry, const ModuleCallbacks::Routine* slots);

// Fills the module's slot from a static initialiser; the routine appends the module's callbacks.
struct ModuleCallbackRegistrar
{
    ModuleCallbackRegistrar(ModuleSlot slot, ModuleCallbacks::Routine routine);
};
