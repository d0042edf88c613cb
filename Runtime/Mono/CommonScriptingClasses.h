#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

// Handles of well-known managed classes and methods, looked up by name once per script-domain load and cleared
// before the domain goes away.

// The corlib's classes and methods, kept inside the scripting manager.
struct CorlibClassCache
{
    MonoImage* engineImage;
    MonoClass* enumClass;
    MonoClass* iEnumerator;
    MonoClass* object;
    MonoClass* intPtr;
    MonoClass* uInt16;
    MonoClass* uInt32;
    MonoClass* int16;
    MonoClass* int64;
    MonoClass* boolean;
    MonoClass* multicastDelegate;
    MonoClass* hashtable;
    MonoClass* arrayList;
    MonoClass* dateTime;
    MonoClass* iDictionary;
    MonoClass* iList;
    MonoClass* byte;
    MonoClass* character;
    MonoClass* int32;
    MonoClass* string;
    MonoClass* single;
    MonoClass* singleArray;
    MonoClass* doubleClass;
    ScriptingMethod moveNext;
    ScriptingMethod getCurrent;
    ScriptingMethod dispose;
};

// The engine assembly's classes and methods, in lookup order ("OrbelEngine" namespace unless noted).
struct CommonScriptingClasses
{
    MonoClass* _AndroidJNIHelper;
    MonoClass* androidJNIHelper;
    MonoClass* animationCurve;
    MonoClass* animator;
    ScriptingMethod callLogCallback;
    MonoClass* assemblyIsEditorAssembly;
    MonoClass* assetBundleCreateRequest;
    MonoClass* assetBundleRequest;
    MonoClass* asyncOperation;
    ScriptingMethod checkIsEditorScript;
    ScriptingMethod getParentTypeDisallowingMultipleInclusion;
    ScriptingMethod getRequiredComponents;
    ScriptingMethod invokeOnAudioConfigurationChanged;
    MonoClass* bitStream;
    MonoClass* boneWeight;
    MonoClass* bounds;
    MonoClass* cacheIndex;
    MonoClass* camera;
    ScriptingMethod fireOnPostRender;
    ScriptingMethod fireOnPreCull;
    ScriptingMethod fireOnPreRender;
    MonoClass* color;
    MonoClass* color32;
    MonoClass* component;
    MonoClass* coroutine;
    ScriptingMethod cullingGroupSendEvents;
    MonoClass* display;
    ScriptingMethod fireDisplaysUpdated;
    ScriptingMethod recreateDisplayList;
    MonoClass* playable;
    MonoClass* gradient;
    MonoClass* gradientAlphaKey;
    MonoClass* gradientColorKey;
    MonoClass* hideInInspector;
    MonoClass* hostData;
    MonoClass* imageEffectOpaque;
    MonoClass* imageEffectTransformsToLDR;
    MonoClass* iSerializationCallbackReceiver;
    ScriptingMethod onAfterDeserialize;
    ScriptingMethod onBeforeSerialize;
    MonoClass* keyframe;
    MonoClass* layerMask;
    MonoClass* lod;
    MonoClass* matrix4x4;
    MonoClass* monoBehaviour;
    MonoClass* networkMessageInfo;
    MonoClass* networkPlayer;
    MonoClass* networkViewID;
    MonoClass* object;
    MonoClass* proceduralPropertyDescription;
    MonoClass* quaternion;
    MonoClass* rect;
    MonoClass* rectOffset;
    ScriptingMethod sendReapplyDrivenProperties;
    MonoClass* commandBuffer;
    MonoClass* graphicsDeviceType;
    MonoClass* reflectionProbeBlendInfo;
    MonoClass* sphericalHarmonicsL2;
    MonoClass* renderTexture;
    MonoClass* resolution;
    MonoClass* resourceRequest;
    MonoClass* rpc;
    MonoClass* scriptableObject;
    ScriptingMethod doSendMouseEvents;
    ScriptingMethod setMouseMoved;
    MonoClass* formerlySerializedAsAttribute;
    MonoClass* serializeField;
    MonoClass* serializePrivateVariables;
    MonoClass* setupCoroutine;
    ScriptingMethod invokeMember;
    ScriptingMethod invokeMoveNext;
    MonoClass* sharedBetweenAnimatorsAttribute;
    ScriptingMethod extractStackTrace;
    ScriptingMethod postprocessStacktrace;
    ScriptingMethod extractStringFromExceptionInternal;
    ScriptingMethod setProjectFolder;
    MonoClass* stateMachineBehaviour;
    MonoClass* orbelException;
    MonoClass* vector2;
    MonoClass* vector3;
    MonoClass* vector4;
    MonoClass* waitForEndOfFrame;
    MonoClass* waitForFixedUpdate;
    MonoClass* waitForSeconds;
    MonoClass* www;
    // The direct entry point of invokeMoveNext, made on first use (GetInvokeMoveNextThunk).
    void* invokeMoveNextThunk;
};

using ScriptingCacheRoutine = void (*)();

// A module's own cache: the fill routine runs each time the script domain has been loaded (before the corlib cache
// is filled), the clear routine each time it is about to go (before the corlib cache is zeroed). At most 64.
void RegisterScriptingCache(ScriptingCacheRoutine fill, ScriptingCacheRoutine clear);
void UnregisterScriptingCache(ScriptingCacheRoutine fill, ScriptingCacheRoutine clear);

// Run every fill routine, then look the corlib entries up; run every clear routine, then zero the record.
void FillCorlibClassCache(CorlibClassCache& cache);
void ClearCorlibClassCache(CorlibClassCache& cache);

// The record, filled on first use.
const CommonScriptingClasses& GetCommonScriptingClasses();
void FillCommonScriptingClasses();
void ClearCommonScriptingClasses();
// True while a record exists (between a fill and the next clear).
bool HasCommonScriptingClasses();
// The direct entry point of SetupCoroutine.InvokeMoveNext for this domain: bool (enumerator, IntPtr, exception*);
// null when the runtime offers none.
void* GetInvokeMoveNextThunk();

// Lookups by assembly, namespace and name. The silent ones answer null; the others report
// "Unable to find type [%s]%s.%s" or "Unable to find method %s in [%s]%s.%s" as an error when missing. A method
// is the first of that name, with any parameter count, in the class or its bases.
MonoClass* GetScriptingClass(const char* assembly, const char* nameSpace, const char* className);
MonoClass* GetScriptingClassOrError(const char* assembly, const char* nameSpace, const char* className);
ScriptingMethod GetScriptingMethod(const char* assembly, const char* nameSpace, const char* className,
                                   const char* methodName);
ScriptingMethod GetScriptingMethodOrError(const char* assembly, const char* nameSpace, const char* className,
                                          const char* methodName);
