#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/LibrarySymbol.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Foundation/Utilities/RegularFile.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Plugins/PluginManager.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <span>
#include <string>
#include <unistd.h>

namespace {
constexpr const char* kManagedFolder = "Managed";
constexpr int kAssemblyLoadErrorMode = 68;
// An assembly larger than this is not a script assembly of a player; refusing it keeps the read bounded.
constexpr long kMaxAssemblyFileSize = 512L * 1024 * 1024;

EngineString CurrentFolder()
{
    if (FileSystem* fileSystem = GetFileSystem())
        return EngineString(fileSystem->GetCurrentDirectory());
    char buffer[PATH_MAX];
    return EngineString(getcwd(buffer, sizeof(buffer)) ? buffer : "");
}

EngineString MakeAbsolute(const char* path)
{
    if (FileSystem* fileSystem = GetFileSystem())
        return fileSystem->ToAbsolutePath(path);
    if (path[0] == '/')
        return EngineString(path);
    EngineString result = CurrentFolder();
    if (!result.empty() && result.back() != '/')
        result += '/';
    result += path;
    return result;
}

std::span<const EngineString> SystemRuntimeFolders()
{
    return std::span<const EngineString>(GetSystemRuntimeFolders(), kSystemRuntimeFolderCount);
}

// A regular file only, opened without waiting: a pipe in the data folder must not hold up the start-up.
FILE* OpenRegularFileForReading(const char* absolutePath)
{
    const int descriptor = OpenRegularFile(absolutePath, O_RDONLY);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen(descriptor, "rb");
    if (!file)
        close(descriptor);
    return file;
}

bool IsRegularFile(const char* path)
{
    FILE* file = OpenRegularFileForReading(MakeAbsolute(path).c_str());
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// A relative path names a file of the data folder: a link in it may lead only to the system's runtime folders.
bool IsAssemblyLocationAllowed(const char* path)
{
    if (path[0] == '/')
        return true;
    const DataPathError error = CheckDataPathLocation("", path, SystemRuntimeFolders());
    if (error == DataPathError::kNone)
        return true;
    PrintToLog("The assembly %s is refused: %s\n", path, GetDataPathErrorText(error));
    return false;
}

bool ReadWholeFile(const char* path, std::string& bytes)
{
    FILE* file = OpenRegularFileForReading(path);
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxAssemblyFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

void ReportAssemblyLoadFailure(const char* relativePath, int instanceID)
{
    EngineString message("Loading script assembly \"");
    message += relativePath;
    message += "\" failed!";
    ReportMessage(message.c_str(), 0, "", 0, kAssemblyLoadErrorMode, instanceID);
}
} // namespace

MonoManager* GetMonoManager()
{
    return dynamic_cast<MonoManager*>(GetScriptingManager());
}

bool IsSafeAssemblyName(const char* name)
{
    return name && name[0] != '\0' && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

EngineString ManagedAssemblyPath(const char* name)
{
    EngineString path(kManagedFolder);
    path += '/';
    path += name;
    return path;
}

MonoAssembly* LoadAssemblyFromFile(const char* path)
{
    const EngineString absolute = MakeAbsolute(path);
    std::string bytes;
    if (!IsAssemblyLocationAllowed(path) || !ReadWholeFile(absolute.c_str(), bytes))
        return nullptr;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = Mono().mono_image_open_from_data_with_name(bytes.data(), static_cast<uint32_t>(bytes.size()), 1,
                                                                  &status, 0, absolute.c_str());
    if (status != MONO_IMAGE_OK || !image) {
        PrintToLog("Failed loading assembly %s\n", path);
        return nullptr;
    }
    PrintToLog("Loading %s into Orbel Child Domain\n", absolute.c_str());
    status = MONO_IMAGE_OK;
    MonoAssembly* assembly = Mono().mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
    Mono().mono_image_close(image);
    if (status != MONO_IMAGE_OK || !assembly) {
        PrintToLog("Failed loading assembly '%s'\n", path);
        return nullptr;
    }
    return assembly;
}

bool PlatformAssemblyCallback(const char* path)
{
    std::string folder(path ? path : "");
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    char resolved[PATH_MAX];
    folder = !folder.empty() && realpath(folder.c_str(), resolved) ? resolved : "";
    bool platform = false;
    for (const EngineString& candidate : GetPlatformAssemblyFolders())
        platform = platform || (!folder.empty() && folder == candidate.c_str());
    PrintToLog(platform ? "Platform assembly: %s (this message is harmless)\n"
                        : "Non platform assembly: %s (this message is harmless)\n",
               path ? path : "");
    return platform;
}

namespace {
EngineString g_MonoFallbackFolder;

mono_bool PlatformAssemblyCallbackForRuntime(const char* path)
{
    return PlatformAssemblyCallback(path) ? 1 : 0;
}
} // namespace

const char* MonoFindPluginLibrary(const char* name)
{
    return FindAndLoadPlugin(name, nullptr);
}

void* MonoFallbackLoadLibrary(const char* name, int, char** error, void*)
{
    // A native plug-in of the game first: the engine's finder resolves it inside the data folder and loads it.
    if (MonoFindPluginCallback findPlugin = GetShimFindPluginCallback(); findPlugin && name) {
        const char* path = findPlugin(name);
        if (path && *path && std::strcmp(path, name) != 0) {
            void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            if (!handle && error)
                PrintToLog("Fallback handler could not load library %s\n", path);
            return handle;
        }
    }
    // No folder (nothing installed one) must not turn the name into a path from the root.
    if (!name || name[0] == '/' || g_MonoFallbackFolder.empty())
        return nullptr;
    // The name comes from an assembly; the library must stay in the runtime folder (or the system's).
    EngineString path;
    if (ResolveDataPath(g_MonoFallbackFolder, name, path, SystemRuntimeFolders()) != DataPathError::kNone)
        return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error)
        PrintToLog("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* MonoFallbackGetSymbol(void* handle, const char* name, char** error, void*)
{
    void* symbol = GetLibrarySymbol(handle, name);
    if (!symbol && error)
        PrintToLog("Fallback handler could not load symbol %s\n", name ? name : "");
    return symbol;
}

void* MonoFallbackCloseLibrary(void* handle, void*)
{
    if (handle)
        dlclose(handle);
    return nullptr;
}

void SetMonoFallbackFolder(const char* folder)
{
    g_MonoFallbackFolder = folder ? folder : "";
}

MonoManager::MonoManager(int label, ObjectCreationMode mode)
    : ScriptingManager(label, mode), m_ScriptImages(kMemScriptManager)
{
    // A manager read from data before the runtime is loaded (a broken start, a tool) must not call into it.
    if (Mono().mono_set_find_plugin_callback)
        Mono().mono_set_find_plugin_callback(&MonoFindPluginLibrary);
    if (Mono().mono_dl_fallback_register)
        Mono().mono_dl_fallback_register(&MonoFallbackLoadLibrary, &MonoFallbackGetSymbol, &MonoFallbackCloseLibrary,
                                         nullptr);
    ClearClassCaches();
}

MonoManager::~MonoManager() = default;

void MonoManager::AddScript(const MonoScript* script)
{
    if (script)
        m_Scripts.insert(script->GetInstanceID());
}

template <typename Match> MonoScript* MonoManager::FindScript(Match&& matches)
{
    for (auto entry = m_Scripts.begin(); entry != m_Scripts.end();) {
        MonoScript* script = *entry != 0 ? PPtr<MonoScript>(*entry).Resolve() : nullptr;
        if (!script) {
            entry = m_Scripts.erase(entry);
            continue;
        }
        // A script read from disk after the assemblies (its awake skips the class lookup) gets its class when
        // first met, as a behaviour binding it would give it; otherwise it is found without one.
        if (!script->GetScriptCache())
            script->Rebuild();
        if (matches(*script))
            return script;
        ++entry;
    }
    return nullptr;
}

MonoScript* MonoManager::FindScriptByClass(MonoClass* klass)
{
    if (!klass)
        return nullptr;
    return FindScript([klass](MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* MonoManager::FindScriptByClassName(const char* className)
{
    if (!className)
        return nullptr;
    return FindScript([className](MonoScript& script) { return script.GetScriptClassName() == className; });
}

void MonoManager::ReleaseAllScriptInstances()
{
    ObjectPtrArray behaviours(kMemTempAlloc);
    FindObjectsOfClass(MonoBehaviour::kClassID, behaviours, false);
    for (Object* behaviour : behaviours)
        static_cast<MonoBehaviour*>(behaviour)->ReleaseScriptInstance();
}

void MonoManager::RegisterClass()
{
    RegisterObjectClass(kClassID, GlobalGameManager::kClassID, "MonoManager", static_cast<int>(sizeof(MonoManager)),
                        &ProduceInstance<MonoManager>, false, false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MonoManager)

void MonoManager::AwakeAfterLoad(int)
{
    ReloadAssemblies();
}

void MonoManager::PrepareForDeletion()
{
    ClearClassMap();
    ScriptingManager::PrepareForDeletion();
}

void MonoManager::ClearClassCaches()
{
    ClearClassMap();
    m_CorlibClassCache = {};
}

int MonoManager::ReloadAssemblies()
{
    uint64_t start = 0;
    if (BeginReloadAssembly(start) == kEngineAssemblyFailed)
        return kEngineAssemblyFailed;
    EndReloadAssembly(start, GetAvailableAssemblyMask());
    return 0;
}

int MonoManager::BeginReloadAssembly(uint64_t& startTicks)
{
    PrintToLog("Begin MonoManager ReloadAssembly\n");
    startTicks = GetPerformanceTicks();
    if (m_ScriptImages.size() != 0)
        ORBEL_ERROR("Reload Assembly may not be called multiple times in the player");
    ReleaseAllScriptInstances();
    DetachAllScriptingWrappers();
    ClearCorlibClassCache(m_CorlibClassCache);
    for (MonoImage*& image : m_ScriptImages)
        image = nullptr;

    Mono().mono_security_set_core_clr_platform_callback(&PlatformAssemblyCallbackForRuntime);
    Mono().mono_security_set_mode(0);
    Mono().mono_verifier_set_mode(0);
    Mono().mono_orbel_socket_security_enabled_set(0);

    const bool failed = LoadAssemblies({true, false});
    Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    if (!failed)
        return 0;
    for (size_t i = 0; i < m_ScriptImages.size() && i < 2; ++i)
        m_ScriptImages[i] = nullptr;
    ClearClassCaches();
    return kEngineAssemblyFailed;
}

std::vector<bool> MonoManager::GetAvailableAssemblyMask() const
{
    std::vector<bool> mask(m_AssemblyNames.size(), false);
    if (!mask.empty())
        mask[0] = true;
    for (size_t i = 2; i < m_AssemblyNames.size(); ++i) {
        const char* name = m_AssemblyNames[i].c_str();
        if (!IsSafeAssemblyName(name)) {
            if (name[0] != '\0')
                ReportMessage(("Refusing script assembly name \"" + std::string(name) + "\"").c_str(), 0, "", 0,
                              kReportError, GetInstanceID());
            continue;
        }
        mask[i] = IsRegularFile(ManagedAssemblyPath(name).c_str());
    }
    return mask;
}

bool MonoManager::LoadAssemblies(const std::vector<bool>& mask)
{
    if (m_AssemblyNames.size() == 0)
        return false;
    bool failed = false;
    bool engineAssemblyLoaded = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i) {
        if (!mask[i]) {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        while (m_ScriptImages.size() <= i)
            m_ScriptImages.push_back(nullptr);
        if (i < 2) {
            if (m_ScriptImages[i])
                continue;
            engineAssemblyLoaded = true;
        }
        m_ScriptImages[i] = nullptr;
        const char* name = m_AssemblyNames[i].c_str();
        const EngineString relative = ManagedAssemblyPath(name);
        MonoAssembly* assembly = IsSafeAssemblyName(name) ? LoadAssemblyFromFile(relative.c_str()) : nullptr;
        m_ScriptImages[i] = assembly ? Mono().mono_assembly_get_image(assembly) : nullptr;
        if (!m_ScriptImages[i]) {
            failed = true;
            ReportAssemblyLoadFailure(relative.c_str(), GetInstanceID());
        }
    }
    if (engineAssemblyLoaded) {
        ManagedCall initialize("OrbelEngine.dll", "OrbelEngine", "ClassLibraryInitializer", "Init");
        if (initialize.HasMethod())
            initialize.Invoke(nullptr);
    }
    return failed;
}

void MonoManager::InitializeDomainCaches()
{
    FillCorlibClassCache(m_CorlibClassCache);
    FillCommonScriptingClasses();
    const ScriptingMethod& setProjectFolder = GetCommonScriptingClasses().setProjectFolder;
    if (!setProjectFolder)
        return;
    if (!IsThreadAttachedToScripting()) {
        ORBEL_ERROR("Thread is not attached to scripting runtime");
        return;
    }
    EngineString folder = CurrentFolder();
    if (!folder.empty())
        folder += '/';
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    ManagedCall call(setProjectFolder);
    call.AddString(folder.c_str());
    call.Invoke(nullptr);
}

bool MonoManager::EndReloadAssembly(uint64_t startTicks, const std::vector<bool>& mask)
{
    const bool failed = LoadAssemblies(mask);
    InitializeDomainCaches();
    RebuildClassIDToScriptingClass();
    EngineEventCallbacks::Get().didReloadScripts.Invoke();
    const int64_t elapsed = static_cast<int64_t>(GetPerformanceTicks() - startTicks);
    PrintToLog("- Completed reload, in %6.3f seconds\n", static_cast<double>(TicksToNanoseconds(elapsed)) * 1e-9);
    return failed;
}

void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    RefreshVTables();
}

MonoClass* MonoManager::GetScriptClass(const char* className, const char* nameSpace, const char* assemblyName)
{
    if (!assemblyName || !className)
        return nullptr;
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        return ScriptingManager::GetScriptClass(className, nameSpace, assemblyName);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i) {
        if (m_AssemblyNames[i] != assemblyName)
            continue;
        MonoImage* image = i < m_ScriptImages.size() ? m_ScriptImages[i] : nullptr;
        return image ? Mono().mono_class_from_name(image, nameSpace, className) : nullptr;
    }
    const size_t length = std::strlen(assemblyName);
    if (length < 4 || std::strcmp(assemblyName + length - 4, ".dll") != 0)
        return nullptr;
    // The name parser is not available on this runtime: the base finds loaded assemblies by image name.
    return ScriptingManager::GetScriptClass(className, nameSpace, assemblyName);
}
