#include "Runtime/Mono/MonoShim.h"

#include "Runtime/Foundation/Utilities/LibrarySymbol.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/profiler.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Public exports the shim needs beyond the table.
struct MonoShimSupport
{
    decltype(&::mono_free) mono_free = nullptr;
    decltype(&::mono_object_get_domain) mono_object_get_domain = nullptr;
    decltype(&::mono_install_unhandled_exception_hook) mono_install_unhandled_exception_hook = nullptr;
    decltype(&::mono_gc_walk_heap) mono_gc_walk_heap = nullptr;
    decltype(&::mono_runtime_set_main_args) mono_runtime_set_main_args = nullptr;
    decltype(&::mono_method_get_unmanaged_thunk) mono_method_get_unmanaged_thunk = nullptr;
    decltype(&::mono_jit_info_get_method) mono_jit_info_get_method = nullptr;
    decltype(&::mono_object_to_string) mono_object_to_string = nullptr;
    decltype(&::mono_profiler_create) mono_profiler_create = nullptr;
    decltype(&::mono_profiler_set_gc_finalizing_callback) mono_profiler_set_gc_finalizing_callback = nullptr;
};
MonoShimSupport g_ShimSupport;
std::atomic<MonoFindPluginCallback> g_FindPluginCallback{nullptr};

// Set on the runtime's finalizer thread when it starts a batch of finalizers.
thread_local bool t_OnFinalizerThread = false;
// The runtime keeps a profiler for the whole process, so it is made once.
bool g_FinalizerWatchInstalled = false;

// The class user data: a side table, since no public call reaches a slot inside the runtime's class record.
// Read from any thread once written on the main thread.
std::mutex g_ClassUserDataLock;
std::unordered_map<MonoClass*, void*>* g_ClassUserData = nullptr;

std::string g_EmbeddingHostName;

// A boolean property of a reflection object, false when it cannot be read.
bool ReadBooleanProperty(MonoObject* object, const char* propertyName)
{
    if (!object)
        return false;
    MonoProperty* property =
        Mono().mono_class_get_property_from_name(Mono().mono_object_get_class(object), propertyName);
    MonoMethod* getter = property ? Mono().mono_property_get_get_method(property) : nullptr;
    if (!getter)
        return false;
    MonoObject* exception = nullptr;
    MonoObject* result = Mono().mono_runtime_invoke(getter, object, nullptr, &exception);
    return result && !exception && *static_cast<mono_bool*>(Mono().mono_object_unbox(result));
}

MonoObject* ReflectionTypeOf(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(
        Mono().mono_type_get_object(Mono().mono_domain_get(), Mono().mono_class_get_type(klass)));
}

MonoObject* ReflectionMethodOf(MonoMethod* method)
{
    return reinterpret_cast<MonoObject*>(Mono().mono_method_get_object(Mono().mono_domain_get(), method, nullptr));
}

void ShimThreadsSetShuttingDown()
{
    // mono_jit_cleanup marks the threads as shutting down itself.
}

void ShimThreadPoolCleanup()
{
    // mono_jit_cleanup stops the thread pool.
}

void ShimSuspendAllOtherThreads()
{
    // No public call suspends managed threads; mono_jit_cleanup waits for and stops them instead.
}

void ShimUnhandledExceptionPolicySet(int)
{
    // No public call selects another policy: the unhandled-exception handler the start installs keeps the
    // process running instead.
}

void ShimSetCommandlineArguments(int argumentCount, const char* arguments[], const char*)
{
    if (g_ShimSupport.mono_runtime_set_main_args)
        g_ShimSupport.mono_runtime_set_main_args(argumentCount, const_cast<char**>(arguments));
}

void ShimSetFindPluginCallback(MonoFindPluginCallback callback)
{
    // Kept for the engine's fallback loader, which the runtime calls for the native libraries scripts import.
    g_FindPluginCallback.store(callback);
}

void ShimVerifierSetMode(int)
{
    // Verification stays as the runtime has it.
}

void ShimSecuritySetMode(int)
{
    // Security checks stay as the runtime has them.
}

void ShimSocketSecurityEnabledSet(mono_bool)
{
}

void ShimSetEmbeddingHostName(const char* name)
{
    g_EmbeddingHostName = name ? name : "";
}

void ShimSetUnhandledExceptionHandler(MonoUnhandledExceptionFunc handler, void* userData)
{
    if (g_ShimSupport.mono_install_unhandled_exception_hook)
        g_ShimSupport.mono_install_unhandled_exception_hook(handler, userData);
}

int ShimSehHandler(void*)
{
    // Structured exceptions do not exist here: let the next handler decide.
    return 0;
}

void ShimSetIgnoreVersionAndKey(mono_bool)
{
}

void ShimPushAppDomainRef(MonoDomain*)
{
    // The player has one domain.
}

void ShimPopAppDomainRef()
{
}

// No public call fills a caller's name record (its layout is private to the runtime): the name is reported as
// not parsable, so a lookup by an unlisted assembly name finds nothing rather than reading a foreign layout.
mono_bool ShimAssemblyNameParse(const char*, MonoAssemblyName*)
{
    return 0;
}

mono_bool ShimClassIsGeneric(MonoClass* klass)
{
    return klass && ReadBooleanProperty(ReflectionTypeOf(klass), "IsGenericTypeDefinition");
}

mono_bool ShimClassIsInflated(MonoClass* klass)
{
    return klass && Mono().mono_type_get_type(Mono().mono_class_get_type(klass)) == MONO_TYPE_GENERICINST;
}

mono_bool ShimClassIsInterface(MonoClass* klass)
{
    return klass && (Mono().mono_class_get_flags(klass) & MONO_TYPE_ATTR_INTERFACE) != 0;
}

mono_bool ShimClassIsAbstract(MonoClass* klass)
{
    return klass && (Mono().mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0;
}

// -1: the user data has no slot inside the class record; use the get and set calls.
int ShimClassGetUserDataOffset()
{
    return -1;
}

void* ShimClassGetUserData(MonoClass* klass)
{
    std::lock_guard<std::mutex> guard(g_ClassUserDataLock);
    if (!g_ClassUserData)
        return nullptr;
    const auto found = g_ClassUserData->find(klass);
    return found == g_ClassUserData->end() ? nullptr : found->second;
}

void ShimClassSetUserData(MonoClass* klass, void* userData)
{
    std::lock_guard<std::mutex> guard(g_ClassUserDataLock);
    if (!g_ClassUserData)
        g_ClassUserData = new std::unordered_map<MonoClass*, void*>();
    (*g_ClassUserData)[klass] = userData;
}

mono_bool ShimMethodIsGeneric(MonoMethod* method)
{
    return method && ReadBooleanProperty(ReflectionMethodOf(method), "IsGenericMethodDefinition");
}

// Inflated: a method of a constructed generic class, or a generic method with its arguments given.
mono_bool ShimMethodIsInflated(MonoMethod* method)
{
    if (!method)
        return 0;
    if (ShimClassIsInflated(Mono().mono_method_get_class(method)))
        return 1;
    MonoObject* reflected = ReflectionMethodOf(method);
    return ReadBooleanProperty(reflected, "IsGenericMethod") &&
           !ReadBooleanProperty(reflected, "IsGenericMethodDefinition");
}

// The runtime reports loader failures through its error records, never through a last-error slot.
void* ShimLoaderGetLastError()
{
    return nullptr;
}

MonoException* ShimLoaderErrorPrepareException(void*)
{
    return nullptr;
}

mono_bool ShimGCHandleIsInDomain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = Mono().mono_gchandle_get_target(handle);
    if (target && g_ShimSupport.mono_object_get_domain)
        return g_ShimSupport.mono_object_get_domain(target) == domain;
    // A handle without a target belongs to the one domain the player has.
    return domain == Mono().mono_get_root_domain();
}
} // namespace

// The liveness calculation of the unused-asset collection. No public call walks the object graph from given
// roots, so the shim never claims an object unreachable: every managed object of the filter class still in the
// heap is reported live, which keeps every native object with a wrapper (reachable or not yet collected).
struct MonoLivenessState
{
    MonoClass* filter = nullptr;
    int batchSize = 1;
    MonoLivenessCallback callback = nullptr;
    void* userData = nullptr;
    bool reported = false;
};

namespace {
MonoLivenessState* ShimLivenessAllocate(MonoClass* filter, int capacity, MonoLivenessCallback callback, void* userData,
                                        MonoLivenessWorldHook, MonoLivenessWorldHook)
{
    MonoLivenessState* state = new MonoLivenessState();
    state->filter = filter;
    state->batchSize = capacity > 0 ? capacity : 1;
    state->callback = callback;
    state->userData = userData;
    return state;
}

void ShimLivenessFree(MonoLivenessState* state)
{
    delete state;
}

void ShimLivenessStopWorld()
{
}

void ShimLivenessStartWorld()
{
}

void ShimLivenessFinalize(MonoLivenessState*)
{
}

struct HeapWalk
{
    MonoClass* filter;
    std::vector<MonoObject*> found;
};

int CollectFilteredObject(MonoObject* object, MonoClass* klass, uintptr_t, uintptr_t, MonoObject**, uintptr_t*,
                          void* data)
{
    HeapWalk& walk = *static_cast<HeapWalk*>(data);
    if (klass && Mono().mono_class_is_subclass_of(klass, walk.filter, 0))
        walk.found.push_back(object);
    return 0;
}

// Reports the filter class's objects once per calculation, whichever root call comes first.
void ReportAllFilteredObjects(MonoLivenessState* state)
{
    if (!state || state->reported || !state->callback || !state->filter || !g_ShimSupport.mono_gc_walk_heap)
        return;
    state->reported = true;
    HeapWalk walk{state->filter, {}};
    g_ShimSupport.mono_gc_walk_heap(0, &CollectFilteredObject, &walk);
    for (size_t start = 0; start < walk.found.size(); start += static_cast<size_t>(state->batchSize)) {
        const size_t count = std::min(walk.found.size() - start, static_cast<size_t>(state->batchSize));
        state->callback(walk.found.data() + start, static_cast<int>(count), state->userData);
    }
}

void ShimLivenessEnd(MonoLivenessState* state)
{
    ShimLivenessFree(state);
}

void ShimLivenessFromRoot(MonoObject*, MonoLivenessState* state)
{
    ReportAllFilteredObjects(state);
}

void ShimLivenessFromStatics(MonoLivenessState* state)
{
    ReportAllFilteredObjects(state);
}

void ShimGFree(void* memory)
{
    if (g_ShimSupport.mono_free)
        g_ShimSupport.mono_free(memory);
    else
        std::free(memory);
}

struct ShimEntry
{
    const char* name;
    void* function;
};

template <typename Function> void* AsAddress(Function function)
{
    return reinterpret_cast<void*>(function);
}

const ShimEntry kShimEntries[] = {
    {"mono_threads_set_shutting_down", AsAddress(&ShimThreadsSetShuttingDown)},
    {"mono_thread_pool_cleanup", AsAddress(&ShimThreadPoolCleanup)},
    {"mono_thread_suspend_all_other_threads", AsAddress(&ShimSuspendAllOtherThreads)},
    {"mono_runtime_unhandled_exception_policy_set", AsAddress(&ShimUnhandledExceptionPolicySet)},
    {"mono_set_commandline_arguments", AsAddress(&ShimSetCommandlineArguments)},
    {"mono_set_find_plugin_callback", AsAddress(&ShimSetFindPluginCallback)},
    {"mono_verifier_set_mode", AsAddress(&ShimVerifierSetMode)},
    {"mono_security_set_mode", AsAddress(&ShimSecuritySetMode)},
    {"mono_orbel_socket_security_enabled_set", AsAddress(&ShimSocketSecurityEnabledSet)},
    {"mono_orbel_set_embeddinghostname", AsAddress(&ShimSetEmbeddingHostName)},
    {"mono_orbel_set_unhandled_exception_handler", AsAddress(&ShimSetUnhandledExceptionHandler)},
    {"mono_orbel_seh_handler", AsAddress(&ShimSehHandler)},
    {"mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded", AsAddress(&ShimSetIgnoreVersionAndKey)},
    {"mono_thread_push_appdomain_ref", AsAddress(&ShimPushAppDomainRef)},
    {"mono_thread_pop_appdomain_ref", AsAddress(&ShimPopAppDomainRef)},
    {"mono_assembly_name_parse", AsAddress(&ShimAssemblyNameParse)},
    {"mono_class_is_generic", AsAddress(&ShimClassIsGeneric)},
    {"mono_class_is_inflated", AsAddress(&ShimClassIsInflated)},
    {"mono_orbel_class_is_interface", AsAddress(&ShimClassIsInterface)},
    {"mono_orbel_class_is_abstract", AsAddress(&ShimClassIsAbstract)},
    {"mono_class_get_userdata_offset", AsAddress(&ShimClassGetUserDataOffset)},
    {"mono_class_get_userdata", AsAddress(&ShimClassGetUserData)},
    {"mono_class_set_userdata", AsAddress(&ShimClassSetUserData)},
    {"orbel_mono_method_is_generic", AsAddress(&ShimMethodIsGeneric)},
    {"orbel_mono_method_is_inflated", AsAddress(&ShimMethodIsInflated)},
    {"mono_loader_get_last_error", AsAddress(&ShimLoaderGetLastError)},
    {"mono_loader_error_prepare_exception", AsAddress(&ShimLoaderErrorPrepareException)},
    {"mono_gchandle_is_in_domain", AsAddress(&ShimGCHandleIsInDomain)},
    {"mono_orbel_liveness_allocate_struct", AsAddress(&ShimLivenessAllocate)},
    {"mono_orbel_liveness_free_struct", AsAddress(&ShimLivenessFree)},
    {"mono_orbel_liveness_stop_gc_world", AsAddress(&ShimLivenessStopWorld)},
    {"mono_orbel_liveness_start_gc_world", AsAddress(&ShimLivenessStartWorld)},
    {"mono_orbel_liveness_finalize", AsAddress(&ShimLivenessFinalize)},
    {"mono_orbel_liveness_calculation_begin", AsAddress(&ShimLivenessAllocate)},
    {"mono_orbel_liveness_calculation_end", AsAddress(&ShimLivenessEnd)},
    {"mono_orbel_liveness_calculation_from_root", AsAddress(&ShimLivenessFromRoot)},
    {"mono_orbel_liveness_calculation_from_statics", AsAddress(&ShimLivenessFromStatics)},
    {"g_free", AsAddress(&ShimGFree)},
};

template <typename Function> void ResolveSupport(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetLibrarySymbol(library, name));
}
} // namespace

void* FindMonoShimEntryPoint(const char* name)
{
    for (const ShimEntry& entry : kShimEntries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

void ResolveMonoShimSupport(void* library)
{
    ResolveSupport(library, "mono_free", g_ShimSupport.mono_free);
    ResolveSupport(library, "mono_object_get_domain", g_ShimSupport.mono_object_get_domain);
    ResolveSupport(library, "mono_install_unhandled_exception_hook",
                   g_ShimSupport.mono_install_unhandled_exception_hook);
    ResolveSupport(library, "mono_gc_walk_heap", g_ShimSupport.mono_gc_walk_heap);
    ResolveSupport(library, "mono_runtime_set_main_args", g_ShimSupport.mono_runtime_set_main_args);
    ResolveSupport(library, "mono_method_get_unmanaged_thunk", g_ShimSupport.mono_method_get_unmanaged_thunk);
    ResolveSupport(library, "mono_jit_info_get_method", g_ShimSupport.mono_jit_info_get_method);
    ResolveSupport(library, "mono_object_to_string", g_ShimSupport.mono_object_to_string);
    ResolveSupport(library, "mono_profiler_create", g_ShimSupport.mono_profiler_create);
    ResolveSupport(library, "mono_profiler_set_gc_finalizing_callback",
                   g_ShimSupport.mono_profiler_set_gc_finalizing_callback);
}

namespace {
void MarkFinalizerThread(MonoProfiler*)
{
    t_OnFinalizerThread = true;
}
} // namespace

bool WatchMonoFinalizerThread()
{
    if (g_FinalizerWatchInstalled)
        return true;
    if (!g_ShimSupport.mono_profiler_create || !g_ShimSupport.mono_profiler_set_gc_finalizing_callback)
        return false;
    MonoProfilerHandle profiler = g_ShimSupport.mono_profiler_create(nullptr);
    if (!profiler)
        return false;
    g_ShimSupport.mono_profiler_set_gc_finalizing_callback(profiler, &MarkFinalizerThread);
    g_FinalizerWatchInstalled = true;
    return true;
}

bool IsMonoFinalizerThread()
{
    return t_OnFinalizerThread;
}

EngineString GetMonoObjectText(MonoObject* object)
{
    if (!object || !g_ShimSupport.mono_object_to_string)
        return EngineString();
    MonoObject* exception = nullptr;
    MonoString* text = g_ShimSupport.mono_object_to_string(object, &exception);
    return text && !exception ? ScriptingStringToStdString(text) : EngineString();
}

MonoMethod* GetMonoJitInfoMethod(MonoJitInfo* info)
{
    return info && g_ShimSupport.mono_jit_info_get_method ? g_ShimSupport.mono_jit_info_get_method(info) : nullptr;
}

void* GetMonoMethodUnmanagedThunk(MonoMethod* method)
{
    return method && g_ShimSupport.mono_method_get_unmanaged_thunk
               ? g_ShimSupport.mono_method_get_unmanaged_thunk(method)
               : nullptr;
}

void ClearMonoShimState()
{
    g_ShimSupport = MonoShimSupport();
    {
        std::lock_guard<std::mutex> guard(g_ClassUserDataLock);
        delete g_ClassUserData;
        g_ClassUserData = nullptr;
    }
    g_EmbeddingHostName.clear();
    g_FindPluginCallback.store(nullptr);
}

MonoFindPluginCallback GetShimFindPluginCallback()
{
    return g_FindPluginCallback.load();
}

const char* GetMonoShimEmbeddingHostName()
{
    return g_EmbeddingHostName.c_str();
}
