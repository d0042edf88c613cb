#include "Runtime/Mono/CommonScriptingClasses.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/CallbackArray.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
CallbackArray<ScriptingCacheRoutine> g_FillRoutines;
CallbackArray<ScriptingCacheRoutine> g_ClearRoutines;
CommonScriptingClasses* g_CommonScriptingClasses = nullptr;
bool g_CommonRoutinesRegistered = false;

constexpr const char* kCorlib = "mscorlib.dll";

void ReportLookupError(const char* format, const char* first, const char* second, const char* third,
                       const char* fourth = nullptr)
{
    char message[1024];
    if (fourth)
        std::snprintf(message, sizeof(message), format, first, second, third, fourth);
    else
        std::snprintf(message, sizeof(message), format, first, second, third);
    ORBEL_ERROR(message);
}

// One entry of a record: a class, or a method of a class when a method name is given.
struct CacheEntry
{
    size_t offset;
    const char* nameSpace;
    const char* className;
    const char* methodName;
    bool optional;
};

#define CLASS_ENTRY(member, nameSpace, name)                                                                           \
    {                                                                                                                  \
        offsetof(CommonScriptingClasses, member), nameSpace, name, nullptr, false                                      \
    }
#define OPTIONAL_CLASS_ENTRY(member, nameSpace, name)                                                                  \
    {                                                                                                                  \
        offsetof(CommonScriptingClasses, member), nameSpace, name, nullptr, true                                       \
    }
#define METHOD_ENTRY(member, name, method)                                                                             \
    {                                                                                                                  \
        offsetof(CommonScriptingClasses, member), "OrbelEngine", name, method, false                                   \
    }
#define OPTIONAL_METHOD_ENTRY(member, name, method)                                                                    \
    {                                                                                                                  \
        offsetof(CommonScriptingClasses, member), "OrbelEngine", name, method, true                                    \
    }

const CacheEntry kCommonEntries[] = {
    OPTIONAL_CLASS_ENTRY(_AndroidJNIHelper, "OrbelEngine", "_AndroidJNIHelper"),
    OPTIONAL_CLASS_ENTRY(androidJNIHelper, "OrbelEngine", "AndroidJNIHelper"),
    CLASS_ENTRY(animationCurve, "OrbelEngine", "AnimationCurve"),
    OPTIONAL_CLASS_ENTRY(animator, "OrbelEngine", "Animator"),
    METHOD_ENTRY(callLogCallback, "Application", "CallLogCallback"),
    CLASS_ENTRY(assemblyIsEditorAssembly, "OrbelEngine", "AssemblyIsEditorAssembly"),
    CLASS_ENTRY(assetBundleCreateRequest, "OrbelEngine", "AssetBundleCreateRequest"),
    CLASS_ENTRY(assetBundleRequest, "OrbelEngine", "AssetBundleRequest"),
    CLASS_ENTRY(asyncOperation, "OrbelEngine", "AsyncOperation"),
    METHOD_ENTRY(checkIsEditorScript, "AttributeHelperEngine", "CheckIsEditorScript"),
    METHOD_ENTRY(getParentTypeDisallowingMultipleInclusion, "AttributeHelperEngine",
                 "GetParentTypeDisallowingMultipleInclusion"),
    METHOD_ENTRY(getRequiredComponents, "AttributeHelperEngine", "GetRequiredComponents"),
    METHOD_ENTRY(invokeOnAudioConfigurationChanged, "AudioSettings", "InvokeOnAudioConfigurationChanged"),
    CLASS_ENTRY(bitStream, "OrbelEngine", "BitStream"),
    OPTIONAL_CLASS_ENTRY(boneWeight, "OrbelEngine", "BoneWeight"),
    OPTIONAL_CLASS_ENTRY(bounds, "OrbelEngine", "Bounds"),
    OPTIONAL_CLASS_ENTRY(cacheIndex, "OrbelEngine", "CacheIndex"),
    OPTIONAL_CLASS_ENTRY(camera, "OrbelEngine", "Camera"),
    METHOD_ENTRY(fireOnPostRender, "Camera", "FireOnPostRender"),
    METHOD_ENTRY(fireOnPreCull, "Camera", "FireOnPreCull"),
    METHOD_ENTRY(fireOnPreRender, "Camera", "FireOnPreRender"),
    OPTIONAL_CLASS_ENTRY(color, "OrbelEngine", "Color"),
    OPTIONAL_CLASS_ENTRY(color32, "OrbelEngine", "Color32"),
    CLASS_ENTRY(component, "OrbelEngine", "Component"),
    CLASS_ENTRY(coroutine, "OrbelEngine", "Coroutine"),
    METHOD_ENTRY(cullingGroupSendEvents, "CullingGroup", "SendEvents"),
    OPTIONAL_CLASS_ENTRY(display, "OrbelEngine", "Display"),
    METHOD_ENTRY(fireDisplaysUpdated, "Display", "FireDisplaysUpdated"),
    METHOD_ENTRY(recreateDisplayList, "Display", "RecreateDisplayList"),
    CLASS_ENTRY(playable, "OrbelEngine.Experimental.Director", "Playable"),
    CLASS_ENTRY(gradient, "OrbelEngine", "Gradient"),
    OPTIONAL_CLASS_ENTRY(gradientAlphaKey, "OrbelEngine", "GradientAlphaKey"),
    OPTIONAL_CLASS_ENTRY(gradientColorKey, "OrbelEngine", "GradientColorKey"),
    OPTIONAL_CLASS_ENTRY(hideInInspector, "OrbelEngine", "HideInInspector"),
    CLASS_ENTRY(hostData, "OrbelEngine", "HostData"),
    OPTIONAL_CLASS_ENTRY(imageEffectOpaque, "OrbelEngine", "ImageEffectOpaque"),
    OPTIONAL_CLASS_ENTRY(imageEffectTransformsToLDR, "OrbelEngine", "ImageEffectTransformsToLDR"),
    CLASS_ENTRY(iSerializationCallbackReceiver, "OrbelEngine", "ISerializationCallbackReceiver"),
    OPTIONAL_METHOD_ENTRY(onAfterDeserialize, "ISerializationCallbackReceiver", "OnAfterDeserialize"),
    OPTIONAL_METHOD_ENTRY(onBeforeSerialize, "ISerializationCallbackReceiver", "OnBeforeSerialize"),
    CLASS_ENTRY(keyframe, "OrbelEngine", "Keyframe"),
    OPTIONAL_CLASS_ENTRY(layerMask, "OrbelEngine", "LayerMask"),
    OPTIONAL_CLASS_ENTRY(lod, "OrbelEngine", "LOD"),
    OPTIONAL_CLASS_ENTRY(matrix4x4, "OrbelEngine", "Matrix4x4"),
    CLASS_ENTRY(monoBehaviour, "OrbelEngine", "MonoBehaviour"),
    CLASS_ENTRY(networkMessageInfo, "OrbelEngine", "NetworkMessageInfo"),
    CLASS_ENTRY(networkPlayer, "OrbelEngine", "NetworkPlayer"),
    CLASS_ENTRY(networkViewID, "OrbelEngine", "NetworkViewID"),
    CLASS_ENTRY(object, "OrbelEngine", "Object"),
    OPTIONAL_CLASS_ENTRY(proceduralPropertyDescription, "OrbelEngine", "ProceduralPropertyDescription"),
    OPTIONAL_CLASS_ENTRY(quaternion, "OrbelEngine", "Quaternion"),
    OPTIONAL_CLASS_ENTRY(rect, "OrbelEngine", "Rect"),
    OPTIONAL_CLASS_ENTRY(rectOffset, "OrbelEngine", "RectOffset"),
    METHOD_ENTRY(sendReapplyDrivenProperties, "RectTransform", "SendReapplyDrivenProperties"),
    OPTIONAL_CLASS_ENTRY(commandBuffer, "OrbelEngine.Rendering", "CommandBuffer"),
    OPTIONAL_CLASS_ENTRY(graphicsDeviceType, "OrbelEngine.Rendering", "GraphicsDeviceType"),
    OPTIONAL_CLASS_ENTRY(reflectionProbeBlendInfo, "OrbelEngine.Rendering", "ReflectionProbeBlendInfo"),
    OPTIONAL_CLASS_ENTRY(sphericalHarmonicsL2, "OrbelEngine.Rendering", "SphericalHarmonicsL2"),
    OPTIONAL_CLASS_ENTRY(renderTexture, "OrbelEngine", "RenderTexture"),
    OPTIONAL_CLASS_ENTRY(resolution, "OrbelEngine", "Resolution"),
    CLASS_ENTRY(resourceRequest, "OrbelEngine", "ResourceRequest"),
    CLASS_ENTRY(rpc, "OrbelEngine", "RPC"),
    CLASS_ENTRY(scriptableObject, "OrbelEngine", "ScriptableObject"),
    METHOD_ENTRY(doSendMouseEvents, "SendMouseEvents", "DoSendMouseEvents"),
    METHOD_ENTRY(setMouseMoved, "SendMouseEvents", "SetMouseMoved"),
    CLASS_ENTRY(formerlySerializedAsAttribute, "OrbelEngine.Serialization", "FormerlySerializedAsAttribute"),
    CLASS_ENTRY(serializeField, "OrbelEngine", "SerializeField"),
    CLASS_ENTRY(serializePrivateVariables, "OrbelEngine", "SerializePrivateVariables"),
    CLASS_ENTRY(setupCoroutine, "OrbelEngine", "SetupCoroutine"),
    METHOD_ENTRY(invokeMember, "SetupCoroutine", "InvokeMember"),
    METHOD_ENTRY(invokeMoveNext, "SetupCoroutine", "InvokeMoveNext"),
    CLASS_ENTRY(sharedBetweenAnimatorsAttribute, "OrbelEngine", "SharedBetweenAnimatorsAttribute"),
    METHOD_ENTRY(extractStackTrace, "StackTraceUtility", "ExtractStackTrace"),
    METHOD_ENTRY(postprocessStacktrace, "StackTraceUtility", "PostprocessStacktrace"),
    METHOD_ENTRY(extractStringFromExceptionInternal, "StackTraceUtility", "ExtractStringFromExceptionInternal"),
    METHOD_ENTRY(setProjectFolder, "StackTraceUtility", "SetProjectFolder"),
    CLASS_ENTRY(stateMachineBehaviour, "OrbelEngine", "StateMachineBehaviour"),
    CLASS_ENTRY(orbelException, "OrbelEngine", "OrbelException"),
    OPTIONAL_CLASS_ENTRY(vector2, "OrbelEngine", "Vector2"),
    OPTIONAL_CLASS_ENTRY(vector3, "OrbelEngine", "Vector3"),
    OPTIONAL_CLASS_ENTRY(vector4, "OrbelEngine", "Vector4"),
    CLASS_ENTRY(waitForEndOfFrame, "OrbelEngine", "WaitForEndOfFrame"),
    CLASS_ENTRY(waitForFixedUpdate, "OrbelEngine", "WaitForFixedUpdate"),
    CLASS_ENTRY(waitForSeconds, "OrbelEngine", "WaitForSeconds"),
    OPTIONAL_CLASS_ENTRY(www, "OrbelEngine", "WWW"),
};

#undef CLASS_ENTRY
#undef OPTIONAL_CLASS_ENTRY
#undef METHOD_ENTRY
#undef OPTIONAL_METHOD_ENTRY

void FillEntry(void* record, const CacheEntry& entry, const char* assembly)
{
    char* slot = static_cast<char*>(record) + entry.offset;
    if (entry.methodName) {
        *reinterpret_cast<ScriptingMethod*>(slot) =
            entry.optional ? GetScriptingMethod(assembly, entry.nameSpace, entry.className, entry.methodName)
                           : GetScriptingMethodOrError(assembly, entry.nameSpace, entry.className, entry.methodName);
    } else {
        *reinterpret_cast<MonoClass**>(slot) =
            entry.optional ? GetScriptingClass(assembly, entry.nameSpace, entry.className)
                           : GetScriptingClassOrError(assembly, entry.nameSpace, entry.className);
    }
}

MonoClass* CorlibClass(const char* nameSpace, const char* name)
{
    return GetScriptingClassOrError(kCorlib, nameSpace, name);
}
} // namespace

void RegisterScriptingCache(ScriptingCacheRoutine fill, ScriptingCacheRoutine clear)
{
    g_FillRoutines.Register(fill);
    g_ClearRoutines.Register(clear);
}

void UnregisterScriptingCache(ScriptingCacheRoutine fill, ScriptingCacheRoutine clear)
{
    g_FillRoutines.Unregister(fill);
    g_ClearRoutines.Unregister(clear);
}

MonoClass* GetScriptingClass(const char* assembly, const char* nameSpace, const char* className)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? manager->GetScriptClass(className, nameSpace, assembly) : nullptr;
}

MonoClass* GetScriptingClassOrError(const char* assembly, const char* nameSpace, const char* className)
{
    MonoClass* klass = GetScriptingClass(assembly, nameSpace, className);
    if (!klass)
        ReportLookupError("Unable to find type [%s]%s.%s", assembly, nameSpace, className);
    return klass;
}

ScriptingMethod GetScriptingMethod(const char* assembly, const char* nameSpace, const char* className,
                                   const char* methodName)
{
    ScriptingMethod result;
    MonoEntryPoints& mono = g_MonoEntryPoints;
    for (MonoClass* klass = GetScriptingClass(assembly, nameSpace, className); klass;
         klass = mono.mono_class_get_parent(klass)) {
        MonoMethod* method = mono.mono_class_get_method_from_name(klass, methodName, -1);
        if (!method)
            continue;
        result.method = method;
        result.isInstance = mono.mono_signature_is_instance(mono.mono_method_signature(method)) != 0;
        break;
    }
    return result;
}

ScriptingMethod GetScriptingMethodOrError(const char* assembly, const char* nameSpace, const char* className,
                                          const char* methodName)
{
    const ScriptingMethod method = GetScriptingMethod(assembly, nameSpace, className, methodName);
    if (!method)
        ReportLookupError("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className);
    return method;
}

void FillCorlibClassCache(CorlibClassCache& cache)
{
    g_FillRoutines.Invoke();
    MonoEntryPoints& mono = g_MonoEntryPoints;
    MonoClass* engineObject = GetCommonScriptingClasses().object;
    cache.engineImage = engineObject ? mono.mono_class_get_image(engineObject) : nullptr;
    cache.iEnumerator = CorlibClass("System.Collections", "IEnumerator");
    cache.object = CorlibClass("System", "Object");
    cache.string = CorlibClass("System", "String");
    cache.int32 = CorlibClass("System", "Int32");
    cache.single = CorlibClass("System", "Single");
    cache.doubleClass = CorlibClass("System", "Double");
    cache.byte = CorlibClass("System", "Byte");
    cache.character = CorlibClass("System", "Char");
    cache.intPtr = CorlibClass("System", "IntPtr");
    cache.uInt16 = CorlibClass("System", "UInt16");
    cache.uInt32 = CorlibClass("System", "UInt32");
    cache.int16 = CorlibClass("System", "Int16");
    cache.int64 = CorlibClass("System", "Int64");
    cache.boolean = CorlibClass("System", "Boolean");
    cache.multicastDelegate = CorlibClass("System", "MulticastDelegate");
    cache.hashtable = CorlibClass("System.Collections", "Hashtable");
    cache.arrayList = CorlibClass("System.Collections", "ArrayList");
    cache.iList = CorlibClass("System.Collections", "IList");
    cache.iDictionary = CorlibClass("System.Collections", "IDictionary");
    cache.dateTime = CorlibClass("System", "DateTime");
    cache.moveNext = GetScriptingMethodOrError(kCorlib, "System.Collections", "IEnumerator", "MoveNext");
    cache.getCurrent = GetScriptingMethodOrError(kCorlib, "System.Collections", "IEnumerator", "get_Current");
    cache.dispose = GetScriptingMethodOrError(kCorlib, "System", "IDisposable", "Dispose");
    cache.enumClass = mono.mono_get_enum_class();
    cache.singleArray = cache.single ? mono.mono_array_class_get(cache.single, 1) : nullptr;
}

void ClearCorlibClassCache(CorlibClassCache& cache)
{
    g_ClearRoutines.Invoke();
    cache = CorlibClassCache();
}

void FillCommonScriptingClasses()
{
    // A record filled by a first use between a clear and the next fill is replaced, not leaked.
    ClearCommonScriptingClasses();
    void* memory = AllocateWithOptions(sizeof(CommonScriptingClasses), 16, kMemScriptManager, kMemoryOptionsNone,
                                       __FILE__, __LINE__);
    g_CommonScriptingClasses = new (memory) CommonScriptingClasses();
    for (const CacheEntry& entry : kCommonEntries)
        FillEntry(g_CommonScriptingClasses, entry, kEngineAssemblyName);
}

void ClearCommonScriptingClasses()
{
    if (!g_CommonScriptingClasses)
        return;
    FreeWithLabel(g_CommonScriptingClasses, kMemScriptManager);
    g_CommonScriptingClasses = nullptr;
}

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    if (!g_CommonScriptingClasses) {
        FillCommonScriptingClasses();
        // Registered once: a second registration would run the fill twice per domain load.
        if (!g_CommonRoutinesRegistered)
            RegisterScriptingCache(&FillCommonScriptingClasses, &ClearCommonScriptingClasses);
        g_CommonRoutinesRegistered = true;
    }
    return *g_CommonScriptingClasses;
}

bool HasCommonScriptingClasses()
{
    return g_CommonScriptingClasses != nullptr;
}

void* GetInvokeMoveNextThunk()
{
    // Kept in the record, so that a domain reload (which replaces the record) forgets it.
    GetCommonScriptingClasses();
    CommonScriptingClasses& classes = *g_CommonScriptingClasses;
    if (!classes.invokeMoveNextThunk && classes.invokeMoveNext)
        classes.invokeMoveNextThunk = GetMonoMethodUnmanagedThunk(classes.invokeMoveNext.method);
    return classes.invokeMoveNextThunk;
}
