#include "Runtime/Plugins/PluginManager.h"

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/ELFMachineType.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/PEMachineType.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/EventQueue.h"
#include "Runtime/Foundation/Utilities/LibrarySymbol.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/PluginInterfaceRegistry.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <vector>

namespace {
using SetGraphicsDeviceFunction = void (*)(void* device, int rendererKind, int deviceEvent);
using RenderEventFunction = void (*)(int eventID);
using GetAudioEffectDefinitionsFunction = int (*)(void** definitions);
using PluginLoadFunction = void (*)(PluginInterfaceRegistry* interfaces);
using PluginUnloadFunction = void (*)();
using SetEventQueueFunction = void (*)(EventQueue* queue);

constexpr int kRendererNull = 4;
// The OpenGL core and ES renderers keep state a plug-in's load may change behind the device's back.
constexpr int kRenderersWithCachedState[] = {8, 11, 17};

struct PluginRecord
{
    void* module = nullptr;
    SetGraphicsDeviceFunction setGraphicsDevice = nullptr;
    RenderEventFunction renderEvent = nullptr;
    GetAudioEffectDefinitionsFunction getAudioEffectDefinitions = nullptr;
    PluginLoadFunction pluginLoad = nullptr;
    PluginUnloadFunction pluginUnload = nullptr; // kept, never called: plug-ins stay loaded
};

std::mutex g_PathMutex;
std::map<EngineString, EngineString> g_PluginPaths;
std::mutex g_RecordMutex;
std::vector<PluginRecord> g_Records;
PluginDeviceHooks g_Hooks;

std::vector<PluginRecord> CopyRecords()
{
    std::lock_guard<std::mutex> lock(g_RecordMutex);
    return g_Records;
}

bool HasDevice()
{
    return g_Hooks.hasDevice && g_Hooks.hasDevice();
}

// Runs the call with the real device owned by this thread, as plug-ins may touch it.
template <typename Call> void WithDeviceOwnership(Call call)
{
    const bool acquire =
        HasDevice() && g_Hooks.isRealDeviceThread && !g_Hooks.isRealDeviceThread() && g_Hooks.acquireThreadOwnership;
    if (acquire)
        g_Hooks.acquireThreadOwnership();
    call();
    if (acquire && g_Hooks.releaseThreadOwnership)
        g_Hooks.releaseThreadOwnership();
}

bool IsRefusedName(const char* name)
{
    return !name || !*name || std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..");
}

template <typename Function> Function LookUp(void* module, const char* name)
{
    return reinterpret_cast<Function>(GetLibrarySymbol(module, name));
}

void AddPlugin(void* module, const PluginRecord& record)
{
    {
        std::lock_guard<std::mutex> lock(g_RecordMutex);
        for (const PluginRecord& existing : g_Records) {
            if (existing.module == module)
                return;
        }
        g_Records.push_back(record);
    }
    if (record.pluginLoad) {
        WithDeviceOwnership([&] {
            record.pluginLoad(GetPluginInterfaceRegistry());
            const int kind = g_Hooks.getRendererKind && HasDevice() ? g_Hooks.getRendererKind() : -1;
            for (int cached : kRenderersWithCachedState) {
                if (kind == cached && g_Hooks.invalidateState)
                    g_Hooks.invalidateState();
            }
        });
    }
    if (SetEventQueueFunction setEventQueue = LookUp<SetEventQueueFunction>(module, "OrbelSetEventQueue"))
        setEventQueue(GetGlobalEventQueue());
    if (HasDevice() && record.setGraphicsDevice) {
        WithDeviceOwnership([&] {
            void* device = g_Hooks.getNativeDevice ? g_Hooks.getNativeDevice() : nullptr;
            const int kind = g_Hooks.getRendererKind ? g_Hooks.getRendererKind() : kRendererNull;
            record.setGraphicsDevice(device, kind, 0);
        });
    }
}
} // namespace

void SetPluginDeviceHooks(const PluginDeviceHooks& hooks)
{
    g_Hooks = hooks;
}

EngineString FindPluginPath(const char* name)
{
    if (IsRefusedName(name))
        return EngineString(name ? name : "");
    EngineString base = AppendPathName(GetDataFolderPath(), "Plugins");
    const EngineString x86_64 = AppendPathName(base, "x86_64");
    if (IsDirectoryCreated(x86_64))
        base = x86_64;
    const EngineString candidate = AppendPathNameExtension(AppendPathName(base, name), "so");
    return IsFileCreated(candidate) ? candidate : EngineString(name);
}

const char* FindAndLoadPlugin(const char* name, void** module)
{
    const EngineString key(name ? name : "");
    const EngineString* path = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_PathMutex);
        auto found = g_PluginPaths.find(key);
        if (found == g_PluginPaths.end())
            found = g_PluginPaths.emplace(key, FindPluginPath(key.c_str())).first;
        // Map nodes never move and entries are never removed: the text outlives every caller.
        path = &found->second;
    }
    if (!path->empty() && *path != key) {
        if (void* loaded = LoadPluginLibrary(path->c_str())) {
            RegisterPluginEntryPoints(loaded);
            if (module)
                *module = loaded;
        }
    }
    return path->c_str();
}

void* LoadPluginLibrary(const char* path)
{
    // The library's own dependencies beside it are found through its RUNPATH ($ORIGIN), as the system does.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module)
        return module;
    const char* error = dlerror();
    const EngineString errorText(error ? error : "");
    uint16_t machine = 0;
    EngineString message;
    if (GetELFMachineType(path, machine)) {
        if (machine == kELFMachineX86_64)
            message = FormatString("Failed to load '%s' with error '%s'.", path, errorText.c_str());
        else
            message = FormatString("Failed to load '%s', expected 64 bit architecture (EM_X86_64), but was %s. You "
                                   "must recompile your plugin for 64 bit architecture.",
                                   path, ELFMachineTypeName(machine).c_str());
    } else {
        message = FormatString("Failed to load '%s', expected 64 bit architecture (EM_X86_64), but was %s. You must "
                               "recompile your plugin for 64 bit architecture.",
                               path, MachineTypeName(GetPEMachineType(path)).c_str());
    }
    ReportMessage(message.c_str(), 0, "", 0, kReportError);
    return nullptr;
}

EngineString MachineTypeName(uint16_t machine)
{
    switch (machine) {
    case 0: return "IMAGE_FILE_MACHINE_UNKNOWN";
    case 0x14C: return "IMAGE_FILE_MACHINE_I386";
    case 0x1C0: return "IMAGE_FILE_MACHINE_ARM";
    case 0x200: return "IMAGE_FILE_MACHINE_IA64";
    case 0x8664: return "IMAGE_FILE_MACHINE_AMD64";
    default: return FormatString("unrecognized value 0x%04x (please check WinNT.h for more details)", machine);
    }
}

void RegisterPluginEntryPoints(void* module)
{
    if (!module)
        return;
    PluginRecord record;
    record.module = module;
    record.setGraphicsDevice = LookUp<SetGraphicsDeviceFunction>(module, "OrbelSetGraphicsDevice");
    record.renderEvent = LookUp<RenderEventFunction>(module, "OrbelRenderEvent");
    record.getAudioEffectDefinitions =
        LookUp<GetAudioEffectDefinitionsFunction>(module, "OrbelGetAudioEffectDefinitions");
    record.pluginLoad = LookUp<PluginLoadFunction>(module, "OrbelPluginLoad");
    record.pluginUnload = LookUp<PluginUnloadFunction>(module, "OrbelPluginUnload");
    AddPlugin(module, record);
}

void SendDeviceEventToPlugins(void* device, int rendererKind, int deviceEvent)
{
    for (const PluginRecord& record : CopyRecords()) {
        if (record.setGraphicsDevice)
            record.setGraphicsDevice(device, rendererKind, deviceEvent);
    }
}

void IssuePluginRenderEvent(int eventID)
{
    if (!HasDevice())
        return;
    for (const PluginRecord& record : CopyRecords()) {
        if (!record.renderEvent)
            continue;
        if (g_Hooks.beforePluginRender)
            g_Hooks.beforePluginRender();
        record.renderEvent(eventID);
        if (g_Hooks.afterPluginRender)
            g_Hooks.afterPluginRender();
    }
}

bool IsAddressInLoadedPlugin(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return false;
    // Without loading anything: the handle of the library if it is loaded, which dlopen gives once per library.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_RecordMutex);
        for (const PluginRecord& record : g_Records)
            found = found || record.module == handle;
    }
    dlclose(handle);
    return found;
}

int GetPluginCount()
{
    std::lock_guard<std::mutex> lock(g_RecordMutex);
    return static_cast<int>(g_Records.size());
}

int GetPluginAudioEffectDefinitions(int pluginIndex, void** definitions)
{
    GetAudioEffectDefinitionsFunction get = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_RecordMutex);
        if (pluginIndex < 0 || static_cast<size_t>(pluginIndex) >= g_Records.size())
            return 0;
        get = g_Records[static_cast<size_t>(pluginIndex)].getAudioEffectDefinitions;
    }
    return get ? get(definitions) : 0;
}

void LoadPreloadedPlugins(const EngineString* names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        FindAndLoadPlugin(names[i].c_str(), nullptr);
        if (g_Hooks.sendGraphicsDeviceEvent)
            g_Hooks.sendGraphicsDeviceEvent(kRendererNull, 0);
        else
            SendDeviceEventToPlugins(nullptr, kRendererNull, 0);
    }
}
