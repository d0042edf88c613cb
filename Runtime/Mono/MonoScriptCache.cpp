#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kClassKeySeed = 0xD00DD00D;

ScriptingMethod ValidateRenderImage(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod ValidateSerializeNetworkView(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod ValidateNetworkInstantiate(ScriptingMethod method, MonoClass* klass, Object* context);
ScriptingMethod ValidateAudioFilterRead(ScriptingMethod method, MonoClass* klass, Object* context);

struct SlotEntry
{
    const char* name;
    ScriptMethodValidator validator;
};

SlotEntry g_Slots[kScriptMethodSlotCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &ValidateRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &ValidateSerializeNetworkView},
    {"OnNetworkInstantiate", &ValidateNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &ValidateAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

ScriptRPCMethodCallback g_RPCMethodCallback = nullptr;

int ContextID(Object* context)
{
    return context ? context->GetInstanceID() : 0;
}

void ReportScriptError(const std::string& text, Object* context, int line)
{
    MonoManager* manager = GetMonoManager();
    ReportMessage(text.c_str(), 0, kScriptCacheFileName, line, kScriptCacheReportMode, ContextID(context),
                  manager ? manager->GetInstanceID() : 0);
}

const char* ClassName(MonoClass* klass)
{
    return klass ? Mono().mono_class_get_name(klass) : "";
}

bool DerivesOrImplements(MonoClass* klass, MonoClass* base)
{
    return klass && base && Mono().mono_class_is_subclass_of(klass, base, 1) != 0;
}

bool HasCustomAttribute(MonoCustomAttrInfo* attributes, MonoClass* attribute)
{
    if (!attributes)
        return false;
    const bool found = attribute && Mono().mono_custom_attrs_has_attr(attributes, attribute) != 0;
    Mono().mono_custom_attrs_free(attributes);
    return found;
}

MonoClass* ParameterClass(MonoMethod* method, int index)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    if (!signature)
        return nullptr;
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = Mono().mono_signature_get_params(signature, &iterator);
    return type ? Mono().mono_class_from_mono_type(type) : nullptr;
}

MonoClass* ReturnClass(MonoMethod* method)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    MonoType* type = signature ? Mono().mono_signature_get_return_type(signature) : nullptr;
    return type ? Mono().mono_class_from_mono_type(type) : nullptr;
}

// Every method of the class, then of its bases up to and including the engine's Object class.
void CollectMethodChain(MonoClass* klass, std::vector<ScriptingMethod>& methods)
{
    MonoClass* stop = HasCommonScriptingClasses() ? GetCommonScriptingClasses().object : nullptr;
    for (MonoClass* current = klass; current; current = Mono().mono_class_get_parent(current)) {
        void* iterator = nullptr;
        while (MonoMethod* method = Mono().mono_class_get_methods(current, &iterator))
            if (ScriptingMethod collected = MakeScriptingMethod(method))
                methods.push_back(collected);
        if (current == stop)
            break;
    }
}

// Derived methods hide base methods of the same name; of overloads in one class the first declared wins.
using MethodNameMap = std::map<std::string, ScriptingMethod>;
MethodNameMap BuildNameMap(const std::vector<ScriptingMethod>& methods)
{
    MethodNameMap names;
    for (auto method = methods.rbegin(); method != methods.rend(); ++method)
        if (method->isInstance)
            names[Mono().mono_method_get_name(method->method)] = *method;
    return names;
}

bool ValidateMessageMethod(ScriptingMethod method, const ComponentMessage& message, Object* context)
{
    const int count = GetMethodParameterCount(method.method);
    const std::string head = std::string("Script error: ") + message.name + "\n";
    if (count > 1) {
        ReportScriptError(head + "The message must have 0 or 1 parameters.\nThe message will be ignored.", context,
                          __LINE__);
        return false;
    }
    if (count == 0)
        return true;
    if (message.parameterType == kMessageParameterNone) {
        ReportScriptError(head + "The message may not have any parameters.\nThe message will be ignored.", context,
                          __LINE__);
        return false;
    }
    MonoClass* parameter = ParameterClass(method.method, 0);
    std::string expected;
    if (message.scriptParameterClass) {
        MonoManager* manager = GetMonoManager();
        MonoImage* engine = manager ? manager->GetEngineImage() : nullptr;
        MonoClass* wanted =
            engine ? Mono().mono_class_from_name(engine, "OrbelEngine", message.scriptParameterClass) : nullptr;
        if (wanted && wanted == parameter)
            return true;
        expected = message.scriptParameterClass;
    }
    ScriptingManager* scripting = GetScriptingManager();
    if (scripting && parameter == scripting->GetCorlibClassCache().object)
        return true;
    const int type = message.parameterType;
    if (type >= kMessageParameterInt) {
        if (type == kMessageParameterScriptArgument)
            return true;
        if (scripting && parameter && scripting->GetClassIDForClass(parameter) == type)
            return true;
    } else if (FindClassInfo(type)) {
        const int parameterClassID = GetClassIDForScriptingClass(parameter);
        if (parameterClassID >= 0 && IsDerivedFromClassID(type, parameterClassID))
            return true;
        expected = ClassIDToName(type);
    }
    ReportScriptError(head + "This message parameter has to be of type: " + expected + "\nThe message will be ignored.",
                      context, __LINE__);
    return false;
}

void ReportRPCMethods(const std::vector<ScriptingMethod>& methods)
{
    if (!g_RPCMethodCallback || !HasCommonScriptingClasses() || !GetCommonScriptingClasses().rpc)
        return;
    MonoClass* rpc = GetCommonScriptingClasses().rpc;
    for (const ScriptingMethod& method : methods)
        if (method.isInstance && HasCustomAttribute(Mono().mono_custom_attrs_from_method(method.method), rpc))
            g_RPCMethodCallback(Mono().mono_method_get_name(method.method));
}

void BuildMethodTable(MonoScriptCache& cache, Object* context)
{
    MonoClass* klass = cache.klass;
    const MessageRegistrationList& messages = GetMessageRegistrationList();
    cache.methods.resize_initialized(kScriptMethodSlotCount + messages.size(), ScriptingMethod());
    std::vector<ScriptingMethod> collected;
    CollectMethodChain(klass, collected);
    const MethodNameMap names = BuildNameMap(collected);
    ScriptingManager* scripting = GetScriptingManager();
    MonoClass* enumerator = scripting ? scripting->GetCorlibClassCache().iEnumerator : nullptr;

    for (int slot = 0; slot < kScriptMethodSlotCount; ++slot) {
        const SlotEntry& entry = g_Slots[slot];
        if (!entry.name)
            continue;
        auto found = names.find(entry.name);
        if (found == names.end())
            continue;
        const ScriptingMethod method = found->second;
        if (entry.validator) {
            cache.methods[slot] = entry.validator(method, klass, context);
            continue;
        }
        const std::string head = std::string("Script error (") + ClassName(klass) + "): " + entry.name;
        if (GetMethodParameterCount(method.method) > 0) {
            ReportScriptError(head + "() can not take parameters.", context, __LINE__);
            continue;
        }
        if (enumerator && ReturnClass(method.method) == enumerator) {
            if (slot == kSlotCoroutineStart || slot == kSlotCoroutineMain)
                cache.methods[slot] = method;
            else if (slot != kSlotStart && slot != kSlotMain)
                ReportScriptError(head + "() can not be a coroutine.", context, __LINE__);
            continue;
        }
        cache.methods[slot] = method;
    }

    for (const ComponentMessage* message : messages) {
        if ((message->options & kMessageScriptsMayHandle) == 0 || message->messageID < 0)
            continue;
        auto found = names.find(message->name);
        if (found == names.end())
            continue;
        const size_t index = kScriptMethodSlotCount + static_cast<size_t>(message->messageID);
        if (index < cache.methods.size() && ValidateMessageMethod(found->second, *message, context))
            cache.methods[index] = found->second;
    }
    ReportRPCMethods(collected);
}

MonoScriptCache* CreateMonoScriptCache(const EngineString& key, MonoClass* klass, Object* context)
{
    MonoScriptCache* cache = NewWithLabel<MonoScriptCache>(kMemScriptManager);
    cache->klass = klass;
    cache->classKeyHash = HashScriptClassKey(key);
    if (!klass) {
        cache->scriptType = kScriptTypeMissing;
        return cache;
    }
    if (Mono().mono_orbel_class_is_abstract(klass) || Mono().mono_orbel_class_is_interface(klass)) {
        cache->scriptType = kScriptTypeAbstract;
        return cache;
    }
    if (Mono().mono_class_is_generic(klass) || Mono().mono_class_is_inflated(klass)) {
        cache->scriptType = kScriptTypeGeneric;
        return cache;
    }
    if (!HasCommonScriptingClasses()) {
        cache->scriptType = kScriptTypeNotDerived;
        return cache;
    }
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (DerivesOrImplements(klass, common.monoBehaviour))
        cache->scriptType = kScriptTypeMonoBehaviour;
    else if (DerivesOrImplements(klass, common.scriptableObject))
        cache->scriptType = kScriptTypeScriptableObject;
    else {
        cache->scriptType = kScriptTypeNotDerived;
        return cache;
    }
    BuildMethodTable(*cache, context);
    cache->isStateMachineBehaviour = DerivesOrImplements(klass, common.stateMachineBehaviour);
    cache->isSharedBetweenAnimators =
        HasCustomAttribute(Mono().mono_custom_attrs_from_class(klass), common.sharedBetweenAnimatorsAttribute);
    return cache;
}

std::string ClassNameList(MonoClass* const* classes, int count)
{
    std::string names;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            names += " and ";
        names += classes[i] ? Mono().mono_class_get_name(classes[i]) : "";
    }
    return names;
}

ScriptingMethod CheckedOrEmpty(ScriptingMethod method, MonoClass* klass, std::vector<MonoClass*> expected,
                               Object* context)
{
    return CheckMethodParameters(method, klass, expected.data(), static_cast<int>(expected.size()), context)
               ? method
               : ScriptingMethod();
}

MonoClass* CommonClass(MonoClass* CommonScriptingClasses::*member)
{
    return HasCommonScriptingClasses() ? GetCommonScriptingClasses().*member : nullptr;
}

ScriptingMethod ValidateRenderImage(ScriptingMethod method, MonoClass* klass, Object* context)
{
    MonoClass* texture = CommonClass(&CommonScriptingClasses::renderTexture);
    return CheckedOrEmpty(method, klass, {texture, texture}, context);
}

ScriptingMethod ValidateSerializeNetworkView(ScriptingMethod method, MonoClass* klass, Object* context)
{
    MonoClass* stream = CommonClass(&CommonScriptingClasses::bitStream);
    if (GetMethodParameterCount(method.method) == 1)
        return CheckedOrEmpty(method, klass, {stream}, context);
    return CheckedOrEmpty(method, klass, {stream, CommonClass(&CommonScriptingClasses::networkMessageInfo)}, context);
}

ScriptingMethod ValidateNetworkInstantiate(ScriptingMethod method, MonoClass* klass, Object* context)
{
    return CheckedOrEmpty(method, klass, {CommonClass(&CommonScriptingClasses::networkMessageInfo)}, context);
}

ScriptingMethod ValidateAudioFilterRead(ScriptingMethod method, MonoClass* klass, Object* context)
{
    ScriptingManager* scripting = GetScriptingManager();
    MonoClass* singles = scripting ? scripting->GetCorlibClassCache().singleArray : nullptr;
    MonoClass* int32 = scripting ? scripting->GetCorlibClassCache().int32 : nullptr;
    return CheckedOrEmpty(method, klass, {singles, int32}, context);
}
} // namespace

MonoScriptCache::MonoScriptCache() : methods(kMemDynamicArray)
{
}

void* MonoScriptCache::GetPerFrameThunk(int slot)
{
    // Update, LateUpdate, FixedUpdate and OnGUI only; Awake (3) would share OnGUI's entry.
    const int index = slot == kSlotGUI ? 3 : slot;
    if (slot != kSlotGUI && (slot < kSlotUpdate || slot > kSlotFixedUpdate))
        return nullptr;
    if (!perFrameThunksResolved[index]) {
        perFrameThunksResolved[index] = true;
        perFrameThunks[index] = HasMethod(slot) ? GetMonoMethodUnmanagedThunk(methods[slot].method) : nullptr;
    }
    return perFrameThunks[index];
}

void MonoScriptCache::Retain()
{
    referenceCount.fetch_add(1);
    if (ScriptingManager* manager = GetScriptingManager())
        if (manager->RegisterScriptCache(this))
            isRegistered = true;
}

void MonoScriptCache::Release()
{
    const int left = referenceCount.fetch_sub(1) - 1;
    // Without a registry entry nobody holds the first reference: the last holder frees the cache.
    if (left == 0 || (left == 1 && !isRegistered)) {
        DestroyTransferCommandCache(transferCommandCache.load());
        DeleteWithLabel(this, kMemScriptManager);
        return;
    }
    if (ScriptingManager* manager = GetScriptingManager())
        manager->UnregisterScriptCache(classKeyHash);
}

EngineString BuildScriptClassKey(MonoClass* klass)
{
    if (!klass)
        return EngineString("ClassNotFound");
    std::string nested = Mono().mono_class_get_name(klass);
    // The namespace of a nested class is its outermost class's.
    MonoClass* outermost = klass;
    while (MonoClass* outer = Mono().mono_class_get_nesting_type(outermost)) {
        nested = std::string(Mono().mono_class_get_name(outer)) + "+" + nested;
        outermost = outer;
    }
    MonoImage* image = Mono().mono_class_get_image(klass);
    return FormatString("%s:%s:%s", image ? Mono().mono_image_get_name(image) : "",
                        Mono().mono_class_get_namespace(outermost), nested.c_str());
}

uint32_t HashScriptClassKey(const EngineString& key)
{
    return MurmurHash2A(key.data(), key.size(), kClassKeySeed);
}

MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, Object* context)
{
    const EngineString key = BuildScriptClassKey(klass);
    ScriptingManager* manager = GetScriptingManager();
    if (manager)
        if (MonoScriptCache* cache = manager->FindScriptCache(HashScriptClassKey(key)))
            return cache;
    return CreateMonoScriptCache(key, klass, context);
}

int RegisterScriptMethodSlot(int slot, ScriptMethodValidator validator, const char* name)
{
    if (slot < 0 || slot >= kScriptMethodSlotCount)
        return -1;
    g_Slots[slot] = SlotEntry{name, validator};
    return slot;
}

void SetRPCMethodCallback(ScriptRPCMethodCallback callback)
{
    g_RPCMethodCallback = callback;
}

EngineString FormatScriptTypeError(int type, const char* displayName)
{
    const char* name = displayName && *displayName ? displayName : "Unknown";
    switch (type) {
    case kScriptTypeNotInitialized:
        return FormatString("The class named '%s' is not yet initialized!", name);
    case kScriptTypeNotDerived:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeClassNotFound:
        return FormatString("The class named '%s' does not exist!", name);
    case kScriptTypeAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeInterface:
        return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeMissing:
        return EngineString("The referenced script on this Behaviour is missing!");
    default:
        return EngineString();
    }
}

bool CheckMethodParameters(ScriptingMethod method, MonoClass* klass, MonoClass* const* expected, int count,
                           Object* context)
{
    const char* methodName = Mono().mono_method_get_name(method.method);
    if (GetMethodParameterCount(method.method) != count) {
        const EngineString head = FormatString("Script error (%s): %s.\n", ClassName(klass), methodName);
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                       "The function will be ignored.")
                              .c_str(),
                          context, __LINE__);
        return false;
    }
    ScriptingManager* scripting = GetScriptingManager();
    MonoClass* object = scripting ? scripting->GetCorlibClassCache().object : nullptr;
    for (int i = 0; i < count; ++i) {
        MonoClass* parameter = ParameterClass(method.method, i);
        if (parameter && (parameter == object || DerivesOrImplements(expected[i], parameter)))
            continue;
        const EngineString head = FormatString("Script error(%s): %s.\n", ClassName(klass), methodName);
        ReportScriptError(std::string(head.c_str()) + "The function parameters have to be of type: " +
                              ClassNameList(expected, count) + ".\nThe function will be ignored.",
                          context, __LINE__);
        return false;
    }
    return true;
}
