// Internal calls of OrbelEngine.Application that scripting reaches by itself, and WeakListenerBindings. The
// members that read the player's settings and frame pacing are added by the player shell.
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/ScreenshotRequest.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/LogFile.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Mono/AdvertisingIdentifierRequest.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CoreScriptBindings.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/BuildSettingsQuery.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/SystemInfo/SystemInformation.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr int32_t kApplicationPlatform = 2;
constexpr int32_t kApplicationReachability = 2;

ApplicationQuitRequest g_ApplicationQuitRequest = nullptr;

MonoString* Application_TextResult(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

void Application_Quit()
{
    if (g_ApplicationQuitRequest)
        g_ApplicationQuitRequest(true);
}

void Application_CancelQuit()
{
    if (g_ApplicationQuitRequest)
        g_ApplicationQuitRequest(false);
}

int32_t Application_get_isLoadingLevel()
{
    return GetLoadOperationQueue().IsBusy();
}

float Application_GetStreamProgressForLevelByName(MonoString* /*name*/)
{
    return 1.0f;
}

int32_t Application_ReturnTrue()
{
    return true;
}

int32_t Application_ReturnZero()
{
    return 0;
}

MonoString* Application_ReturnEmptyText()
{
    return ScriptingStringFromUTF8WithLength("", 0);
}

int32_t Application_get_isBatchmode()
{
    return IsBatchMode();
}

int32_t Application_get_isHumanControllingUs()
{
    return IsInteractiveSession();
}

int32_t Application_get_isRunningUnitTests()
{
    return IsRunningNativeTests();
}

MonoString* Application_get_orbelVersion()
{
    return ScriptingStringFromUTF8(kExpectedEngineVersion);
}

int32_t Application_RequestAdvertisingIdentifierAsync(MonoObject* callback)
{
    return GetAdvertisingIdentifierRequest().RequestManaged(callback);
}

void Application_ForceCrash(int32_t mode)
{
    switch (mode) {
    case 0:
        PrintToLog("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
        // The crash handler takes over as for a real access violation, without undefined behaviour here.
        std::raise(SIGSEGV);
        // Not a tail call: the crash's stack shows this function.
        asm volatile("" ::: "memory");
        break;
    case 1:
        ReportMessage("Intentionally caused fatal error", 0, "", __LINE__, kReportFatalError);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}

int32_t Application_get_systemLanguage()
{
    return GetSystemLanguage();
}

int32_t Application_get_stackTraceLogType()
{
    return GetStackTraceLogType();
}

void Application_set_stackTraceLogType(int32_t type)
{
    SetStackTraceLogType(static_cast<StackTraceLogType>(type));
}

int32_t Application_get_backgroundLoadingPriority()
{
    return GetLoadOperationQueue().GetThreadPriority();
}

void Application_set_backgroundLoadingPriority(int32_t priority)
{
    GetLoadOperationQueue().SetThreadPriority(static_cast<ThreadPriority>(priority));
}

int32_t Application_get_platform()
{
    return kApplicationPlatform;
}

int32_t Application_get_internetReachability()
{
    return kApplicationReachability;
}

int32_t Application_HasUserAuthorization(int32_t mode)
{
    return GetUserAuthorization().HasAuthorization(mode);
}

void Application_ReplyToUserAuthorizationRequest(int32_t reply, int32_t remember)
{
    GetUserAuthorization().Reply(ScriptingBoolArg(reply), ScriptingBoolArg(remember));
}

int32_t Application_GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorization().GetRequestedMode();
}

MonoObject* Application_RequestUserAuthorization(int32_t mode)
{
    return NewAsyncOperationWrapper(GetUserAuthorization().Request(mode));
}

bool Application_IsBuildSceneIndex(int32_t index)
{
    const BuildSettingsQuery* build = GetBuildSettingsQuery();
    return build && index >= 0 && index < build->GetSceneCount();
}

float Application_GetStreamProgressForLevel(int32_t index)
{
    return Application_IsBuildSceneIndex(index) ? 1.0f : 0.0f;
}

int32_t Application_CanStreamedLevelBeLoaded(int32_t index)
{
    return Application_IsBuildSceneIndex(index);
}

int32_t Application_CanStreamedLevelBeLoadedByName(MonoString* name)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    const BuildSettingsQuery* build = GetBuildSettingsQuery();
    return (build && build->FindSceneIndex(text) != -1) || SceneManager::IsSceneInLoadedAssetBundle(text);
}

void Application_CaptureScreenshot(MonoString* fileName, int32_t superSize)
{
    RequestScreenshot(ScriptingStringArg(fileName).ToUTF8().c_str(), superSize);
}

int32_t Application_HasARGV(MonoString* name)
{
    return HasCommandLineArgument(ScriptingStringArg(name).ToUTF8().c_str());
}

MonoString* Application_GetValueForARGV(MonoString* name)
{
    const EngineString option = ScriptingStringArg(name).ToUTF8();
    if (!HasCommandLineArgument(option.c_str()))
        return Application_ReturnEmptyText();
    const CommandLineValues values = GetCommandLineArgumentValues(option.c_str());
    return values.empty() ? Application_ReturnEmptyText() : Application_TextResult(values.front());
}

// A null or dead object is ignored.
void Application_DontDestroyOnLoad(MonoObject* object)
{
    Object* native = ScriptingObjectGetCachedPtr(object);
    SceneManager* manager = GetSceneManager();
    if (native && manager)
        manager->DontDestroyOnLoad(*native);
}

MonoString* Application_get_dataPath()
{
    return Application_TextResult(GetApplicationDataPath());
}

MonoString* Application_get_streamingAssetsPath()
{
    return Application_TextResult(GetStreamingAssetsPath());
}

MonoString* Application_get_persistentDataPath()
{
    return Application_TextResult(GetPersistentDataPath());
}

MonoString* Application_get_temporaryCachePath()
{
    return Application_TextResult(GetTemporaryCachePath());
}

// There is no hosting page to run the script in: it is only logged.
void Application_Internal_ExternalCall(MonoString* script)
{
    const EngineString message = "External Call: " + ScriptingStringArg(script).ToUTF8();
    ReportMessage(message.c_str(), 0, "", __LINE__, kReportLog);
}

int32_t Application_GetNumericOrbelVersion(MonoString* version)
{
    return static_cast<int32_t>(VersionToNumber(ScriptingStringArg(version).ToUTF8().c_str()));
}

bool Application_IsOpenableURL(std::string_view url)
{
    for (std::string_view scheme : {"http:", "https:", "mailto:"}) {
        if (url.size() < scheme.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < scheme.size() && same; ++i)
            same = (url[i] | 0x20) == scheme[i] || url[i] == scheme[i];
        if (same)
            return true;
    }
    return false;
}

// Only web and mail addresses go to the desktop's opener, as one argument and never through a shell: a script
// cannot make it open local files or programs.
void Application_OpenURL(MonoString* url)
{
    const EngineString text = ScriptingStringArg(url).ToUTF8();
    if (!Application_IsOpenableURL(text)) {
        ORBEL_ERROR("OpenURL refused: only http, https and mailto URLs are opened");
        return;
    }
    if (const int error = SpawnDesktopOpener(text.c_str()))
        PrintToLog("OpenURL failed with error %i\n", error);
}

void Application_SetLogCallbackDefined(int32_t defined)
{
    SetLogCallbackDefined(ScriptingBoolArg(defined));
}

// Each method of the list runs on the target with the arguments; one that throws is logged and the next runs.
void WeakListenerBindings_InvokeCallbacks(MonoObject* target, intptr_t methodsHandle, MonoArray* arguments)
{
    if (!target)
        return;
    MonoEntryPoints& mono = Mono();
    MonoObject* methods = mono.mono_gchandle_get_target(static_cast<uint32_t>(methodsHandle));
    if (!methods)
        return;
    MonoArray* list = reinterpret_cast<MonoArray*>(methods);
    const size_t count = ScriptingArrayLength(list);
    for (size_t index = 0; index < count; ++index) {
        MonoMethod* method = nullptr;
        std::memcpy(&method, mono.mono_array_addr_with_size(list, sizeof(void*), index), sizeof(method));
        if (!method)
            continue;
        MonoObject* exception = nullptr;
        mono.mono_runtime_invoke_array(method, target, arguments, &exception);
        if (exception)
            LogScriptingException(exception, 0, "Error Invoking OrbelEvent\n");
    }
}

const char* const kApplicationNames[] = {
    "OrbelEngine.Application::Quit",
    "OrbelEngine.Application::CancelQuit",
    "OrbelEngine.Application::get_isLoadingLevel",
    "OrbelEngine.Application::GetStreamProgressForLevelByName",
    "OrbelEngine.Application::get_isPlaying",
    "OrbelEngine.Application::get_isLoomtrack",
    "OrbelEngine.Application::get_isBatchmode",
    "OrbelEngine.Application::get_isHumanControllingUs",
    "OrbelEngine.Application::get_isRunningUnitTests",
    "OrbelEngine.Application::get_orbelVersion",
    "OrbelEngine.Application::get_installMode",
    "OrbelEngine.Application::get_sandboxType",
    "OrbelEngine.Application::RequestAdvertisingIdentifierAsync",
    "OrbelEngine.Application::get_webSecurityHostUrl",
    "OrbelEngine.Application::ForceCrash",
    "OrbelEngine.Application::get_systemLanguage",
    "OrbelEngine.Application::get_stackTraceLogType",
    "OrbelEngine.Application::set_stackTraceLogType",
    "OrbelEngine.Application::get_backgroundLoadingPriority",
    "OrbelEngine.Application::set_backgroundLoadingPriority",
    "OrbelEngine.Application::get_platform",
    "OrbelEngine.Application::get_internetReachability",
    "OrbelEngine.Application::HasUserAuthorization",
    "OrbelEngine.Application::ReplyToUserAuthorizationRequest",
    "OrbelEngine.Application::GetUserAuthorizationRequestMode_Internal",
    "OrbelEngine.Application::GetStreamProgressForLevel",
    "OrbelEngine.Application::CanStreamedLevelBeLoaded",
    "OrbelEngine.Application::CaptureScreenshot",
    "OrbelEngine.Application::HasARGV",
    "OrbelEngine.Application::DontDestroyOnLoad",
    "OrbelEngine.Application::get_dataPath",
    "OrbelEngine.Application::get_streamingAssetsPath",
    "OrbelEngine.Application::get_persistentDataPath",
    "OrbelEngine.Application::get_temporaryCachePath",
    "OrbelEngine.Application::Internal_ExternalCall",
    "OrbelEngine.Application::GetNumericOrbelVersion",
    "OrbelEngine.Application::OpenURL",
    "OrbelEngine.Application::RequestUserAuthorization",
    "OrbelEngine.Application::SetLogCallbackDefined",
    "OrbelEngine.Application::CanStreamedLevelBeLoadedByName",
    "OrbelEngine.WeakListenerBindings::InvokeCallbacks",
    "OrbelEngine.Application::GetValueForARGV",
    "OrbelEngine.Application::get_streamedBytes",
    "OrbelEngine.Application::get_isEditor",
    "OrbelEngine.Application::get_webSecurityEnabled",
    nullptr,
};

const void* const kApplicationFunctions[] = {
    reinterpret_cast<const void*>(&Application_Quit),
    reinterpret_cast<const void*>(&Application_CancelQuit),
    reinterpret_cast<const void*>(&Application_get_isLoadingLevel),
    reinterpret_cast<const void*>(&Application_GetStreamProgressForLevelByName),
    reinterpret_cast<const void*>(&Application_ReturnTrue),
    reinterpret_cast<const void*>(&Application_ReturnZero),
    reinterpret_cast<const void*>(&Application_get_isBatchmode),
    reinterpret_cast<const void*>(&Application_get_isHumanControllingUs),
    reinterpret_cast<const void*>(&Application_get_isRunningUnitTests),
    reinterpret_cast<const void*>(&Application_get_orbelVersion),
    reinterpret_cast<const void*>(&Application_ReturnZero),
    reinterpret_cast<const void*>(&Application_ReturnZero),
    reinterpret_cast<const void*>(&Application_RequestAdvertisingIdentifierAsync),
    reinterpret_cast<const void*>(&Application_ReturnEmptyText),
    reinterpret_cast<const void*>(&Application_ForceCrash),
    reinterpret_cast<const void*>(&Application_get_systemLanguage),
    reinterpret_cast<const void*>(&Application_get_stackTraceLogType),
    reinterpret_cast<const void*>(&Application_set_stackTraceLogType),
    reinterpret_cast<const void*>(&Application_get_backgroundLoadingPriority),
    reinterpret_cast<const void*>(&Application_set_backgroundLoadingPriority),
    reinterpret_cast<const void*>(&Application_get_platform),
    reinterpret_cast<const void*>(&Application_get_internetReachability),
    reinterpret_cast<const void*>(&Application_HasUserAuthorization),
    reinterpret_cast<const void*>(&Application_ReplyToUserAuthorizationRequest),
    reinterpret_cast<const void*>(&Application_GetUserAuthorizationRequestMode_Internal),
    reinterpret_cast<const void*>(&Application_GetStreamProgressForLevel),
    reinterpret_cast<const void*>(&Application_CanStreamedLevelBeLoaded),
    reinterpret_cast<const void*>(&Application_CaptureScreenshot),
    reinterpret_cast<const void*>(&Application_HasARGV),
    reinterpret_cast<const void*>(&Application_DontDestroyOnLoad),
    reinterpret_cast<const void*>(&Application_get_dataPath),
    reinterpret_cast<const void*>(&Application_get_streamingAssetsPath),
    reinterpret_cast<const void*>(&Application_get_persistentDataPath),
    reinterpret_cast<const void*>(&Application_get_temporaryCachePath),
    reinterpret_cast<const void*>(&Application_Internal_ExternalCall),
    reinterpret_cast<const void*>(&Application_GetNumericOrbelVersion),
    reinterpret_cast<const void*>(&Application_OpenURL),
    reinterpret_cast<const void*>(&Application_RequestUserAuthorization),
    reinterpret_cast<const void*>(&Application_SetLogCallbackDefined),
    reinterpret_cast<const void*>(&Application_CanStreamedLevelBeLoadedByName),
    reinterpret_cast<const void*>(&WeakListenerBindings_InvokeCallbacks),
    reinterpret_cast<const void*>(&Application_GetValueForARGV),
    reinterpret_cast<const void*>(&Application_ReturnZero),
    reinterpret_cast<const void*>(&Application_ReturnZero),
    reinterpret_cast<const void*>(&Application_ReturnZero),
};
static_assert(sizeof(kApplicationNames) / sizeof(kApplicationNames[0]) ==
                  sizeof(kApplicationFunctions) / sizeof(kApplicationFunctions[0]) + 1,
              "one function per name");
} // namespace

void SetApplicationQuitRequest(ApplicationQuitRequest request)
{
    g_ApplicationQuitRequest = request;
}

void RegisterApplicationBindings()
{
    RegisterInternalCallFamily(kApplicationNames, kApplicationFunctions);
}
