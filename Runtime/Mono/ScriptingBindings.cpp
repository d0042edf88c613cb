#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CoreScriptBindings.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingObjectServices.h"

#include <cstring>

EngineString ScriptingStringArg::ToUTF8() const
{
    EngineString text = ScriptingStringToStdString(m_String);
    const size_t zero = text.find('\0');
    if (zero != EngineString::npos)
        text.resize(zero);
    return text;
}

MonoString* ScriptingStringFromUTF8WithLength(const char* utf8, size_t length)
{
    MonoEntryPoints& mono = g_MonoEntryPoints;
    MonoString* string = nullptr;
    if (utf8 && length <= INT32_MAX)
        string = mono.mono_string_new_len(mono.mono_domain_get(), utf8, static_cast<unsigned int>(length));
    return string ? string : mono.mono_string_new_len(mono.mono_domain_get(), "", 0);
}

MonoArray* FillScriptingObjectArray(MonoClass* elementClass, Object* const* objects, size_t count)
{
    MonoEntryPoints& mono = g_MonoEntryPoints;
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), elementClass, count);
    if (!array)
        return nullptr;
    const size_t length = ScriptingArrayLength(array);
    for (size_t index = 0; index < length; ++index) {
        MonoObject* wrapper = index < count ? ScriptingWrapperFor(objects[index]) : nullptr;
        mono.mono_gc_wbarrier_generic_store(mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index), wrapper);
    }
    return array;
}

void WriteComponentFastPathResult(GameObject& gameObject, MonoObject* type, intptr_t slotEnd)
{
    char* slot = reinterpret_cast<char*>(slotEnd) - sizeof(MonoObject*);
    MonoObject* result = nullptr;
    std::memcpy(slot, &result, sizeof(result));
    result = GetComponentFastPathImpl(gameObject, type);
    std::memcpy(slot, &result, sizeof(result));
}

void SendScriptMessageFromBinding(GameObject& gameObject, MonoString* methodName, MonoObject* value,
                                  ScriptMessageSender send)
{
    send(gameObject, ScriptingStringArg(methodName).ToUTF8().c_str(), value);
}

void AddInternalCall(const char* name, const void* function)
{
    g_MonoEntryPoints.mono_add_internal_call(name, function);
}

void RegisterInternalCallFamily(const char* const* names, const void* const* functions)
{
    for (size_t index = 0; names[index]; ++index)
        AddInternalCall(names[index], functions[index]);
}

namespace {
// The core families in registration order; each later issue fills in its routine (an area above this one fills
// its entry at start-up).
InternalCallFamilyEntry kCoreFamilies[] = {
    {"SystemInfo, Coroutine, ScriptableObject, Profiler", &RegisterCoroutineBindings},
    {"LayerMask", nullptr},
    {"SortingLayer", nullptr},
    {"CrashReport", &RegisterCrashReportBindings},
    {"AssetBundle and its requests", nullptr},
    {"AssetBundleManifest", nullptr},
    {"Caching", nullptr},
    {"Gradient", &RegisterGradientBindings},
    {"CullingGroup", nullptr},
    {"Graphics", nullptr},
    {"ReflectionProbe", nullptr},
    {"Rendering.GraphicsSettings", nullptr},
    {"Textures", nullptr},
    {"GUI elements", &RegisterRectOffsetBindings},
    {"Gizmos", nullptr},
    {"Empty", nullptr},
    {"Math", &RegisterMathBindings},
    {"ColorUtility", &RegisterColorUtilityBindings},
    {"AsyncOperation", &RegisterAsyncOperationBindings},
    {"Object", &RegisterObjectBindings},
    {"Camera", &RegisterCameraBindings},
    {"Component", &RegisterComponentBindings},
    {"Compute shaders and buffers", nullptr},
    {"GameObject", &RegisterGameObjectBindings},
    {"MonoBehaviour", &RegisterMonoBehaviourBindings},
    {"Transform", &RegisterTransformBindings},
    {"LODGroup", nullptr},
    {"Shaders and materials", nullptr},
    {"Time", &RegisterTimeBindings},
    {"Behaviour", &RegisterBehaviourBindings},
    {"Debug and its log handler", &RegisterDebugLogHandlerBindings},
    {"Display", nullptr},
    {"Light", nullptr},
    {"DynamicGI", nullptr},
    {"GI debug view", nullptr},
    {"Random", &RegisterRandomBindings},
    {"Input, gyroscope, location and compass", &RegisterInputSensorBindings},
    {"Application and WeakListenerBindings", &RegisterApplicationBindings},
    {"Sprites", nullptr},
    {"LightProbeGroup", nullptr},
    {"Cursor", nullptr},
    {"PlayerPrefs", &RegisterPlayerPrefsBindings},
    {"Billboards", nullptr},
    {"Director player", nullptr},
    {"Playables", nullptr},
    {"Rendering.CommandBuffer", nullptr},
    {"RectTransform", nullptr},
    {"Rendering.SphericalHarmonicsL2", nullptr},
    {"RuntimeUndo", nullptr},
    {"Resources", nullptr},
    {"Networking", nullptr},
    {"TextAsset", &RegisterTextAssetBindings},
    {"Hash128, WWW, OrbelLogWriter and OrbelEventQueueSystem", nullptr},
    {"Procedural materials and textures", nullptr},
    {"WindZone", nullptr},
    {"SceneManagement.Scene", &RegisterSceneBindings},
    {"SceneManagement.SceneManager", &RegisterSceneManagerBindings},
};
} // namespace

bool SetCoreInternalCallFamilyRegistration(const char* family, void (*registration)())
{
    for (InternalCallFamilyEntry& entry : kCoreFamilies)
        if (std::strcmp(entry.family, family) == 0) {
            entry.registration = registration;
            return true;
        }
    return false;
}

const InternalCallFamilyEntry* GetCoreInternalCallFamilies(size_t& count)
{
    count = sizeof(kCoreFamilies) / sizeof(kCoreFamilies[0]);
    return kCoreFamilies;
}
