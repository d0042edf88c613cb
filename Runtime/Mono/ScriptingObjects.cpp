#include "Runtime/Mono/ScriptingObjects.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Logging/ScriptingLogForwarder.h"
#include "Runtime/Foundation/Utilities/StackTraceWalker.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"
#include "Runtime/Serialize/FileReferenceMapping.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

std::atomic<MonoClass*> scripting_object_fields::g_FieldsClass{nullptr};
std::atomic<int> scripting_object_fields::g_CachedPtrOffset{-1};

namespace {
constexpr int kHideFlagDontShow = 4;
// A managed string: the object header, the length in UTF-16 units, then the characters.
constexpr size_t kObjectHeaderSize = 2 * sizeof(void*);
constexpr size_t kStringLengthOffset = kObjectHeaderSize;
constexpr size_t kStringCharsOffset = kStringLengthOffset + sizeof(int32_t);
constexpr int kNarrowStringLimit = 256;

// The engine Object class's two fields, by their runtime offsets (which include the object header).
struct EngineObjectFields
{
    MonoClass* klass = nullptr;
    int instanceIDOffset = -1;
    int cachedPtrOffset = -1;
};
// Read on every liveness test, so the common case (the class seen last time) takes no lock: the offsets are
// published before the class that names them.
std::mutex g_FieldsLock;
using scripting_object_fields::g_CachedPtrOffset;
using scripting_object_fields::g_FieldsClass;
std::atomic<int> g_InstanceIDOffset{-1};

MonoClass* EngineObjectClass()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager ? manager->GetClassForClassID(0) : nullptr;
}

// The offsets looked up (and published) once the class map is new; kept out of line, so that the published case
// below inlines into every liveness test.
[[gnu::noinline]] EngineObjectFields LookUpFields()
{
    MonoClass* klass = EngineObjectClass();
    if (klass != g_FieldsClass.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_FieldsLock);
        if (klass != g_FieldsClass.load(std::memory_order_relaxed)) {
            int instanceIDOffset = -1;
            int cachedPtrOffset = -1;
            if (klass) {
                if (MonoClassField* id = Mono().mono_class_get_field_from_name(klass, "m_InstanceID"))
                    instanceIDOffset = static_cast<int>(Mono().mono_field_get_offset(id));
                if (MonoClassField* ptr = Mono().mono_class_get_field_from_name(klass, "m_CachedPtr"))
                    cachedPtrOffset = static_cast<int>(Mono().mono_field_get_offset(ptr));
            }
            g_InstanceIDOffset.store(instanceIDOffset, std::memory_order_relaxed);
            g_CachedPtrOffset.store(cachedPtrOffset, std::memory_order_relaxed);
            g_FieldsClass.store(klass, std::memory_order_release);
        }
    }
    EngineObjectFields fields;
    fields.klass = klass;
    fields.instanceIDOffset = g_InstanceIDOffset.load(std::memory_order_relaxed);
    fields.cachedPtrOffset = g_CachedPtrOffset.load(std::memory_order_relaxed);
    return fields;
}

inline EngineObjectFields CurrentFields()
{
    // Published offsets stand until the class map changes (InvalidateEngineObjectFields): a binding reads them
    // twice or more per call, and asking the manager each time cost as much as the call's own work.
    if (MonoClass* published = g_FieldsClass.load(std::memory_order_acquire)) {
        EngineObjectFields fields;
        fields.klass = published;
        fields.instanceIDOffset = g_InstanceIDOffset.load(std::memory_order_relaxed);
        fields.cachedPtrOffset = g_CachedPtrOffset.load(std::memory_order_relaxed);
        return fields;
    }
    return LookUpFields();
}

} // namespace

void InvalidateEngineObjectFields()
{
    std::lock_guard<std::mutex> lock(g_FieldsLock);
    g_FieldsClass.store(nullptr, std::memory_order_release);
}

namespace {
char* FieldAddress(MonoObject* object, int offset)
{
    return offset < 0 ? nullptr : reinterpret_cast<char*>(object) + offset;
}

uint32_t CreatePinnedHandle(ManagedObjectPtr managed)
{
    return Mono().mono_gchandle_new(static_cast<MonoObject*>(managed), 1);
}

void FreeHandle(uint32_t handle)
{
    Mono().mono_gchandle_free(handle);
}

void ClearCachedNativePointer(ManagedObjectPtr managed)
{
    if (char* field = FieldAddress(static_cast<MonoObject*>(managed), CurrentFields().cachedPtrOffset))
        std::memset(field, 0, sizeof(void*));
}

void ClearCachedInstanceID(ManagedObjectPtr managed)
{
    if (char* field = FieldAddress(static_cast<MonoObject*>(managed), CurrentFields().instanceIDOffset))
        std::memset(field, 0, sizeof(int32_t));
}

const ManagedWrapperCallbacks g_WrapperCallbacks = {&CreatePinnedHandle, &FreeHandle, &ClearCachedNativePointer,
                                                    &ClearCachedInstanceID};

pthread_t g_MainThread;

bool ScriptLogReady()
{
    return IsMonoRuntimeRunning() && GetMonoManager() && HasCommonScriptingClasses() &&
           GetCommonScriptingClasses().callLogCallback && IsThreadAttachedToScripting();
}

void ForwardLogToScripts(const EngineString& message, const EngineString& stackTrace, LogType type)
{
    ManagedCall call(GetCommonScriptingClasses().callLogCallback);
    call.AddString(message);
    call.AddString(stackTrace);
    call.AddEnum(static_cast<int32_t>(type));
    call.AddBoolean(pthread_equal(pthread_self(), g_MainThread) != 0);
    // An exception here would be reported and forwarded again.
    call.SetLogExceptions(false);
    call.Invoke(nullptr);
}

const ScriptingLogHandler g_LogHandler = {&ScriptLogReady, &ForwardLogToScripts};

void SendReapplyDrivenPropertiesToScripts(RectTransform& rectTransform)
{
    if (!GetMonoManager() || !HasCommonScriptingClasses())
        return;
    const ScriptingMethod& method = GetCommonScriptingClasses().sendReapplyDrivenProperties;
    if (!method)
        return;
    ManagedCall call(method);
    call.AddObject(ScriptingWrapperFor(&rectTransform));
    call.SetLogObject(rectTransform.GetInstanceID());
    call.Invoke(nullptr);
}

// The runtime thread table: a thread appears once, however often it attaches.
struct ThreadEntry
{
    pthread_t thread;
    bool used;
    MonoThread* runtimeThread;
    int count;
    int threadID;
};
constexpr int kThreadEntries = 4;
std::mutex g_ThreadTableLock;
ThreadEntry g_ThreadTable[kThreadEntries] = {};
int g_NextThreadID = 1;

bool IsScriptClassBase(MonoClass* klass)
{
    if (!HasCommonScriptingClasses())
        return false;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    auto derives = [&](MonoClass* base) { return base && Mono().mono_class_is_subclass_of(klass, base, 0) != 0; };
    return derives(common.monoBehaviour) || derives(common.scriptableObject);
}
} // namespace

namespace {
bool ResolveManagedStackFrame(uint64_t address, StackEntry& entry);
} // namespace

void InstallScriptingObjectServices()
{
    g_MainThread = pthread_self();
    SetManagedWrapperCallbacks(&g_WrapperCallbacks);
    SetScriptingLogHandler(&g_LogHandler);
    SetReapplyDrivenPropertiesCall(&SendReapplyDrivenPropertiesToScripts);
    SetManagedFrameResolver(&ResolveManagedStackFrame);
}

void RemoveScriptingObjectServices()
{
    SetManagedFrameResolver(nullptr);
    SetScriptingLogHandler(nullptr);
    SetReapplyDrivenPropertiesCall(nullptr);
    if (GetManagedWrapperCallbacks() == &g_WrapperCallbacks)
        SetManagedWrapperCallbacks(nullptr);
}

Object* scripting_object_fields::LookUpCachedPtr(MonoObject* object)
{
    char* field = object ? FieldAddress(object, CurrentFields().cachedPtrOffset) : nullptr;
    Object* pointer = nullptr;
    if (field)
        std::memcpy(&pointer, field, sizeof(pointer));
    return pointer;
}

int ScriptingObjectGetInstanceID(MonoObject* object)
{
    char* field = object ? FieldAddress(object, CurrentFields().instanceIDOffset) : nullptr;
    int32_t instanceID = 0;
    if (field)
        std::memcpy(&instanceID, field, sizeof(instanceID));
    return instanceID;
}

MonoObject* AttachScriptingWrapper(MonoObject* managed, Object* object)
{
    LockObjectCreation();
    MonoObject* result = static_cast<MonoObject*>(object->GetManagedObject());
    if (!result) {
        const EngineObjectFields fields = CurrentFields();
        if (char* pointer = FieldAddress(managed, fields.cachedPtrOffset))
            std::memcpy(pointer, &object, sizeof(object));
        const int32_t instanceID = object->GetInstanceID();
        if (char* id = FieldAddress(managed, fields.instanceIDOffset))
            std::memcpy(id, &instanceID, sizeof(instanceID));
        object->SetManagedObject(managed);
        result = managed;
    }
    UnlockObjectCreation();
    return result;
}

MonoObject* ScriptingWrapperFor(Object* object)
{
    if (!object)
        return nullptr;
    if (MonoObject* cached = static_cast<MonoObject*>(object->GetManagedObject()))
        return cached;
    if (object->GetClassID() == kMonoBehaviourClassID)
        return nullptr;
    MonoObject* managed = NewScriptingObjectForClassID(object->GetClassID());
    return managed ? AttachScriptingWrapper(managed, object) : nullptr;
}

MonoObject* ScriptingWrapperForInstanceID(int instanceID)
{
    return ScriptingWrapperFor(ResolveNullable(instanceID));
}

MonoObject* InstanceIDToScriptingObject(int instanceID, int transferFlags)
{
    if ((transferFlags & kTransferOnLoadingThread) == 0)
        return ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = FindObjectInInstanceIDMap(instanceID);
    MonoObject* managed = ScriptingWrapperFor(object);
    UnlockObjectCreation();
    if (object)
        return managed;
    // Not in the map yet: an object of the load in progress. One not read yet (later in its file, or in a file
    // not read yet) is created unread and read later in the same load, as engine classes' object pointers are;
    // asking only for objects already read left every forward reference null. Nothing is loaded from here.
    if (HasFindOrCreateUnread())
        return ScriptingWrapperFor(FindOrCreateUnreadObject(instanceID));
    return ScriptingWrapperFor(FindThreadLoadedObject(instanceID));
}

void DetachAllScriptingWrappers()
{
    ObjectPtrArray objects(kMemTempAlloc);
    FindObjectsOfClass(0, objects, false);
    for (Object* object : objects)
        if (object->GetManagedObject())
            object->SetManagedObject(nullptr);
}

namespace {
void DisableBehaviours(GameObject& gameObject)
{
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        Component* component = gameObject.GetComponentArray()[index].component;
        if (component && IsDerivedFrom(*component, Behaviour::kClassID))
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}
} // namespace

void DestroyObjectFromScript(Object* object, float delay)
{
    if (!IsInPlayMode()) {
        ORBEL_ERROR("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    if (!object)
        return;
    if (delay <= 0.0f) {
        if (IsDerivedFrom(*object, Behaviour::kClassID)) {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        } else if (object->GetClassID() == GameObject::kClassID) {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableBehaviours(gameObject);
            if (Transform* transform = gameObject.QueryTransform())
                for (size_t child = 0; child < transform->GetChildrenCount(); ++child)
                    if (GameObject* childObject = transform->GetChild(child).GetGameObjectPtr())
                        DisableBehaviours(*childObject);
        }
    }
    DestroyObjectDelayed(object, delay);
}

void UnloadAsset(Object* object)
{
    if (!object)
        return;
    if (!object->IsPersistent()) {
        ReportMessage("UnloadAsset can only be used on assets;", 0, "", 0, kReportError, object->GetInstanceID());
        return;
    }
    const int classID = object->GetClassID();
    const bool scriptableObject =
        classID == kMonoBehaviourClassID && static_cast<MonoBehaviour*>(object)->IsScriptableObject();
    const bool unloadable = classID != GameObject::kClassID && classID != kAssetBundleClassID &&
                            (scriptableObject || !IsDerivedFromClassID(classID, Component::kClassID));
    if (!unloadable) {
        ReportMessage("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                      "Components or AssetBundles",
                      0, "", 0, kReportError, object->GetInstanceID());
        return;
    }
    LockObjectCreation();
    DeleteObjectNoLock(object);
    UnlockObjectCreation();
}

void RunDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    ManagedCall call(
        FindMethodInClass(Mono().mono_object_get_class(object), ".ctor", 0, kFindInstanceOnly | kFindNoBaseClasses));
    if (!call.HasMethod())
        return;
    call.SetTarget(object);
    call.SetLogExceptions(false);
    call.Invoke(exception);
}

void RunDefaultConstructorLogged(MonoObject* object)
{
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception)
        LogScriptingException(exception, 0, "");
}

int GetClassIDForScriptingClass(MonoClass* klass)
{
    MonoClass* engineObject = EngineObjectClass();
    if (!klass || !engineObject || !Mono().mono_class_is_subclass_of(klass, engineObject, 0))
        return -1;
    const bool isScriptClass = IsScriptClassBase(klass);
    for (MonoClass* current = klass; current; current = Mono().mono_class_get_parent(current)) {
        const char* name = Mono().mono_class_get_name(current);
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(Mono().mono_class_get_namespace(current), "OrbelEngine") == 0)
            name = "MonoBehaviour";
        const int classID = ClassNameToClassID(name);
        if (classID < 0)
            continue;
        // A script class named like an engine class is not that engine class.
        if (IsDerivedFromClassID(classID, kMonoBehaviourClassID) == isScriptClass)
            return classID;
    }
    return -1;
}

MonoClass* ScriptingClassFromSystemType(MonoObject* type)
{
    if (!type)
        return nullptr;
    // A type object holds its runtime type right after the object header.
    MonoType* runtimeType = nullptr;
    std::memcpy(&runtimeType, reinterpret_cast<const char*>(type) + kObjectHeaderSize, sizeof(runtimeType));
    return runtimeType ? Mono().mono_class_from_mono_type(runtimeType) : nullptr;
}

MonoObject* ScriptingTypeObjectForClass(MonoClass* klass)
{
    if (!klass)
        return nullptr;
    return reinterpret_cast<MonoObject*>(
        Mono().mono_type_get_object(Mono().mono_domain_get(), Mono().mono_class_get_type(klass)));
}

namespace {
// The scene filter of the scene-objects-only search.
bool PassesSceneFilter(Object* object)
{
    if (object->IsPersistent())
        return false;
    if (object->GetClassID() == GameObject::kClassID)
        return static_cast<GameObject*>(object)->IsActive();
    if (!IsDerivedFromClassID(object->GetClassID(), Component::kClassID))
        return true;
    GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (object->GetClassID() == kMonoBehaviourClassID &&
        static_cast<MonoBehaviour*>(object)->GetScriptType() == kScriptTypeScriptableObject)
        return true;
    return gameObject && gameObject->IsActive();
}
} // namespace

MonoArray* FindAllObjectsOfType(MonoObject* type, int mode)
{
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (!klass) {
        ORBEL_ERROR("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = GetClassIDForScriptingClass(klass);
    if (classID < 0) {
        const std::string message = std::string("FindAllObjectsOfType: The type has to be derived from "
                                                "OrbelEngine.Object. Type is ") +
                                    Mono().mono_class_get_name(klass) + ".";
        ORBEL_ERROR(message.c_str());
        return nullptr;
    }
    ObjectPtrArray objects(kMemTempAlloc);
    FindObjectsOfClass(classID, objects, true);
    std::vector<MonoObject*> kept;
    kept.reserve(objects.size());
    for (Object* object : objects) {
        if (mode != 2 && (object->GetHideFlags() & kHideFlagDontShow) != 0)
            continue;
        if (mode == 1 && !PassesSceneFilter(object))
            continue;
        MonoObject* managed = ScriptingWrapperFor(object);
        if (managed && Mono().mono_class_is_subclass_of(Mono().mono_object_get_class(managed), klass, 0))
            kept.push_back(managed);
    }
    MonoArray* array = Mono().mono_array_new(Mono().mono_domain_get(), klass, kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        Mono().mono_gc_wbarrier_generic_store(Mono().mono_array_addr_with_size(array, sizeof(MonoObject*), i), kept[i]);
    return array;
}

size_t ScriptingArrayLength(MonoArray* array)
{
    // A script may pass null for any array argument.
    if (!array)
        return 0;
    uintptr_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + kObjectHeaderSize + sizeof(void*), sizeof(length));
    return length;
}

void SetScriptingArrayLength(MonoArray* array, size_t length)
{
    if (!array)
        return;
    const uintptr_t visible = length;
    std::memcpy(reinterpret_cast<char*>(array) + kObjectHeaderSize + sizeof(void*), &visible, sizeof(visible));
}

MonoDomain* GetScriptingDomain()
{
    return Mono().mono_domain_get ? Mono().mono_domain_get() : nullptr;
}

int AttachThreadToScripting()
{
    return AttachCurrentThreadToDomain(Mono().mono_get_root_domain());
}

int AttachCurrentThreadToDomain(MonoDomain* domain)
{
    if (!domain)
        return 0;
    std::lock_guard<std::mutex> lock(g_ThreadTableLock);
    const pthread_t self = pthread_self();
    for (ThreadEntry& entry : g_ThreadTable) {
        if (entry.used && pthread_equal(entry.thread, self)) {
            ++entry.count;
            return entry.threadID;
        }
    }
    for (ThreadEntry& entry : g_ThreadTable) {
        if (entry.used)
            continue;
        entry.used = true;
        entry.thread = self;
        entry.runtimeThread = Mono().mono_thread_attach(domain);
        entry.count = 1;
        entry.threadID = g_NextThreadID++;
        return entry.threadID;
    }
    return 0;
}

bool DetachCurrentThreadFromDomain()
{
    return DetachThreadFromScripting();
}

bool DetachThreadFromScripting()
{
    std::lock_guard<std::mutex> lock(g_ThreadTableLock);
    const pthread_t self = pthread_self();
    for (ThreadEntry& entry : g_ThreadTable) {
        if (!entry.used || !pthread_equal(entry.thread, self))
            continue;
        if (--entry.count == 0) {
            Mono().mono_thread_detach(entry.runtimeThread);
            entry = ThreadEntry();
        }
        return true;
    }
    return false;
}

bool IsThreadAttachedToScripting()
{
    return Mono().mono_domain_get && Mono().mono_domain_get() != nullptr;
}

MonoString* ScriptingStringFromUTF8(const char* utf8)
{
    const char* text = utf8 ? utf8 : "";
    MonoString* string = Mono().mono_string_new_len(Mono().mono_domain_get(), text, std::strlen(text));
    return string ? string : Mono().mono_string_new_len(Mono().mono_domain_get(), "", 0);
}

MonoString* ScriptingStringFromUTF16(const uint16_t* characters, uint32_t count)
{
    // Made at full length, then the units are written: the runtime's UTF-16 call would stop at a zero unit.
    const std::string placeholder(count, ' ');
    MonoString* string = Mono().mono_string_new_len(Mono().mono_domain_get(), placeholder.data(), count);
    if (string && count > 0)
        std::memcpy(const_cast<uint16_t*>(ScriptingStringCharacters(string)), characters, count * sizeof(uint16_t));
    return string;
}

int ScriptingStringLength(MonoString* string)
{
    int32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kStringLengthOffset, sizeof(length));
    return length;
}

const uint16_t* ScriptingStringCharacters(MonoString* string)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kStringCharsOffset);
}

EngineString ScriptingStringToStdString(MonoString* string)
{
    if (!string)
        return EngineString();
    const int length = ScriptingStringLength(string);
    const uint16_t* characters = ScriptingStringCharacters(string);
    if (length <= kNarrowStringLimit) {
        char narrow[kNarrowStringLimit];
        int i = 0;
        for (; i < length && characters[i] < 0x80; ++i)
            narrow[i] = static_cast<char>(characters[i]);
        if (i == length)
            return EngineString(narrow, static_cast<size_t>(length));
    }
    char* utf8 = Mono().mono_string_to_utf8(string);
    EngineString result(utf8 ? utf8 : "");
    Mono().g_free(utf8);
    return result;
}

MonoString* ToManagedString(const UTF16String& text)
{
    return ScriptingStringFromUTF16(text.text, text.length);
}

void BorrowManagedString(UTF16String& text, MonoString* string)
{
    if (!string) {
        text.Borrow(nullptr, 0);
        return;
    }
    text.Borrow(ScriptingStringCharacters(string), static_cast<uint32_t>(ScriptingStringLength(string)));
}

ScriptingMethod MakeScriptingMethod(MonoMethod* method)
{
    ScriptingMethod result;
    if (!method)
        return result;
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    if (!signature)
        return result;
    result.method = method;
    result.isInstance = Mono().mono_signature_is_instance(signature) != 0;
    return result;
}

int GetMethodParameterCount(MonoMethod* method)
{
    MonoMethodSignature* signature = method ? Mono().mono_method_signature(method) : nullptr;
    return signature ? static_cast<int>(Mono().mono_signature_get_param_count(signature)) : 0;
}

ScriptingMethod FindMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags)
{
    for (MonoClass* current = klass; current; current = Mono().mono_class_get_parent(current)) {
        void* iterator = nullptr;
        while (MonoMethod* method = Mono().mono_class_get_methods(current, &iterator)) {
            if (std::strcmp(Mono().mono_method_get_name(method), name) != 0)
                continue;
            if (Mono().orbel_mono_method_is_generic(method))
                continue;
            const ScriptingMethod candidate = MakeScriptingMethod(method);
            if (!candidate)
                continue;
            const int count = GetMethodParameterCount(method);
            if (parameterCount >= 0 && count != parameterCount)
                continue;
            if ((flags & kFindInstanceOnly) && !candidate.isInstance)
                continue;
            if ((flags & kFindStaticOnly) && candidate.isInstance)
                continue;
            if ((flags & kFindParameterless) && count != 0)
                continue;
            return candidate;
        }
        if (flags & kFindNoBaseClasses)
            break;
    }
    return ScriptingMethod();
}

ScriptingMethod FindMethodInHierarchy(const char* name, MonoClass* klass, MonoClass* stop)
{
    for (MonoClass* current = klass; current && current != stop; current = Mono().mono_class_get_parent(current))
        if (ScriptingMethod method = FindMethodInClass(current, name, -1, kFindInstanceOnly | kFindNoBaseClasses))
            return method;
    return ScriptingMethod();
}

MonoClass* SkipParameterizedClasses(MonoClass* klass, MonoClass* stop)
{
    while (klass && klass != stop && (Mono().mono_class_is_generic(klass) || Mono().mono_class_is_inflated(klass)))
        klass = Mono().mono_class_get_parent(klass);
    return klass;
}

// ---- Script objects for scripts ----

namespace {
MonoBehaviour* NewScriptObject()
{
    Object* object = ProduceObject(MonoBehaviour::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default);
    return object ? static_cast<MonoBehaviour*>(object) : nullptr;
}

MonoObject* FinishScriptObject(MonoBehaviour& behaviour, bool awake)
{
    ResetAndAwakeScriptObject(behaviour, awake);
    return behaviour.GetInstance();
}
} // namespace

MonoObject* CreateScriptableObjectFromType(MonoObject* type, bool awake)
{
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    if (!behaviour)
        return nullptr;
    behaviour->SetScriptClass(klass);
    return FinishScriptObject(*behaviour, awake);
}

MonoObject* CreateScriptableObjectByName(const char* className)
{
    MonoManager* manager = GetMonoManager();
    MonoScript* script = manager ? manager->FindScriptByClassName(className) : nullptr;
    if (!script) {
        ORBEL_ERROR(FormatString("Instance of %s couldn't be created because there is no script with that name.",
                                 className ? className : "")
                        .c_str());
        return nullptr;
    }
    if (script->GetScriptType() != kScriptTypeScriptableObject) {
        const char* format =
            script->GetClass() ? "Instance of %s couldn't be created. The the script class needs to derive from "
                                 "ScriptableObject."
                               : "Instance of %s couldn't be created. All script needs to successfully compile first!";
        ORBEL_ERROR(FormatString(format, className).c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptObject();
    if (!behaviour)
        return nullptr;
    behaviour->SetScript(PPtr<MonoScript>(script));
    return FinishScriptObject(*behaviour, true);
}

void CheckScriptableObjectConstruction(MonoObject* object)
{
    if (!object || ScriptingObjectGetInstanceID(object) != 0)
        return;
    MonoClass* klass = Mono().mono_object_get_class(object);
    const char* nameSpace = Mono().mono_class_get_namespace(klass);
    const char* name = Mono().mono_class_get_name(klass);
    ORBEL_WARNING(
        FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
                     "new %s.",
                     nameSpace, *nameSpace ? "." : "", name, name)
            .c_str());
    MonoBehaviour* behaviour = NewScriptObject();
    if (!behaviour)
        return;
    behaviour->SetScriptClass(klass, object);
    FinishScriptObject(*behaviour, true);
}

MonoObject* GetComponentByTypeName(GameObject& gameObject, const char* typeName)
{
    const char* name = typeName ? typeName : "";
    const GameObject::ComponentArray& components = gameObject.GetComponentArray();
    const int classID = ClassNameToClassID(name);
    if (classID >= 0 && IsDerivedFromClassID(classID, Component::kClassID)) {
        for (const auto& pair : components)
            if (pair.component && IsDerivedFrom(*pair.component, classID))
                return ScriptingWrapperFor(pair.component);
        return nullptr;
    }
    MonoClass* wanted = nullptr;
    MonoManager* manager = GetMonoManager();
    if (MonoScript* script = manager ? manager->FindScriptByClassName(name) : nullptr)
        wanted = script->GetClass();
    if (!wanted && *name) {
        for (const auto& pair : components)
            if (pair.component && IsDerivedFrom(*pair.component, MonoBehaviour::kClassID)) {
                MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(pair.component);
                if (behaviour.GetClass() && behaviour.GetScriptFullClassName() == name)
                    wanted = behaviour.GetClass();
            }
    }
    if (!wanted)
        return nullptr;
    for (const auto& pair : components) {
        if (!pair.component || !IsDerivedFrom(*pair.component, MonoBehaviour::kClassID))
            continue;
        MonoObject* instance = static_cast<MonoObject*>(pair.component->GetManagedObject());
        if (instance && Mono().mono_class_is_subclass_of(Mono().mono_object_get_class(instance), wanted, 0))
            return instance;
    }
    return nullptr;
}

MonoObject* GetOrCreateHandleObject(ScriptingHandleHolder* holder, MonoClass* klass)
{
    if (!holder || !klass)
        return nullptr;
    if (holder->handle != 0) {
        if (MonoObject* target = Mono().mono_gchandle_get_target(holder->handle))
            return target;
        Mono().mono_gchandle_free(holder->handle);
        holder->handle = 0;
    }
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (!object)
        return nullptr;
    holder->handle = Mono().mono_gchandle_new(object, 1);
    std::memcpy(reinterpret_cast<char*>(object) + kObjectHeaderSize, &holder, sizeof(holder));
    return object;
}

namespace {
struct ManagedFrameLookup
{
    MonoDomain* domain = nullptr;
    MonoJitInfo* jitInfo = nullptr;
    MonoMethod* method = nullptr;
};

// The compiled method holding the address. A thread the runtime does not know (a crash's) looks in the root domain.
bool FindManagedFrame(const void* instructionAddress, ManagedFrameLookup& found)
{
    if (!IsMonoRuntimeRunning())
        return false;
    found.domain = Mono().mono_domain_get();
    if (!found.domain)
        found.domain = Mono().mono_get_root_domain();
    if (!found.domain)
        return false;
    found.jitInfo = Mono().mono_jit_info_table_find(found.domain, const_cast<void*>(instructionAddress));
    found.method = GetMonoJitInfoMethod(found.jitInfo);
    return found.method != nullptr;
}

// The source file and line of the address, when the runtime has debugging information for the method.
template <typename Use>
void UseManagedSourceLocation(const ManagedFrameLookup& found, const void* instructionAddress, Use&& use)
{
    const char* codeStart = static_cast<const char*>(Mono().mono_jit_info_get_code_start(found.jitInfo));
    const uint32_t offset = static_cast<uint32_t>(static_cast<const char*>(instructionAddress) - codeStart);
    if (MonoDebugSourceLocation* location =
            Mono().mono_debug_lookup_source_location(found.method, offset, found.domain)) {
        use(location->source_file ? location->source_file : "", static_cast<int>(location->row));
        Mono().mono_debug_free_source_location(location);
    }
}

// The stack walker's resolver: fills fixed text fields only, as it may run in the crash handler.
bool ResolveManagedStackFrame(uint64_t address, StackEntry& entry)
{
    const void* instructionAddress = reinterpret_cast<const void*>(address);
    ManagedFrameLookup found;
    if (!FindManagedFrame(instructionAddress, found))
        return false;
    std::snprintf(entry.name, sizeof(entry.name), "%s", Mono().mono_method_get_name(found.method));
    if (char* fullName = Mono().mono_method_full_name(found.method, 1)) {
        std::snprintf(entry.undecoratedFullName, sizeof(entry.undecoratedFullName), "%s", fullName);
        Mono().g_free(fullName);
    }
    UseManagedSourceLocation(found, instructionAddress, [&entry](const char* file, int line) {
        std::snprintf(entry.lineFileName, sizeof(entry.lineFileName), "%s", file);
        entry.lineNumber = static_cast<uint32_t>(line > 0 ? line : 0);
    });
    return true;
}
} // namespace

bool GetManagedFrameInfo(const void* instructionAddress, ManagedFrameInfo& info)
{
    ManagedFrameLookup found;
    if (!GetMonoManager() || !FindManagedFrame(instructionAddress, found))
        return false;
    MonoMethod* method = found.method;
    info.methodName = Mono().mono_method_get_name(method);
    if (char* fullName = Mono().mono_method_full_name(method, 1)) {
        info.fullMethodName = fullName;
        Mono().g_free(fullName);
    }
    MonoImage* image = Mono().mono_class_get_image(Mono().mono_method_get_class(method));
    info.imageName = image ? Mono().mono_image_get_name(image) : "";
    UseManagedSourceLocation(found, instructionAddress, [&info](const char* file, int line) {
        info.sourceFile = file;
        info.line = line;
    });
    return true;
}
