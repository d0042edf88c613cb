#include "Runtime/Animation/Binding/GenericBindingRegistry.h"

#include "Runtime/Animation/Binding/FieldBindingTable.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"

static_assert(kFieldTableClassSlotCount == MaxClassCount, "one cached table per class ID");

namespace {
constexpr int32_t kGameObjectClassID = 1;
constexpr int32_t kAnimatorClassID = 95;

GenericBindingRegistry* g_GenericBindingRegistry = nullptr;

void ClearScriptTablesAfterReload()
{
    if (g_GenericBindingRegistry)
        g_GenericBindingRegistry->ClearScriptFieldTables();
}

void CreateRegistryAtStartup(void*)
{
    CreateGenericBindingRegistry();
}

void DestroyRegistryAtShutdown(void*)
{
    DestroyGenericBindingRegistry();
}

StartupRegistrar g_GenericBindingRegistryRegistrar(CreateRegistryAtStartup, DestroyRegistryAtShutdown, 0);

// The binding of the texts before any class-specific choice.
GenericBinding HashedBinding(const char* path, int32_t classID, int32_t scriptInstanceID, const char* attribute,
                             bool isPPtrCurve)
{
    GenericBinding binding;
    binding.path = ComputeStringCRC32(path);
    binding.attribute = ComputeStringCRC32(attribute);
    binding.script = scriptInstanceID;
    binding.classID = static_cast<uint16_t>(classID);
    binding.customType = 0;
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    return binding;
}
} // namespace

GenericBindingRegistry::GenericBindingRegistry()
    : m_CustomClasses(kMemAnimation), m_ScriptTables(kMemAnimation), m_IsActiveCRC(ComputeStringCRC32("m_IsActive"))
{
}

GenericBindingRegistry::~GenericBindingRegistry()
{
    ClearScriptFieldTables();
    for (FieldBindingTable*& table : m_ClassTables) {
        FieldBindingTable::Destroy(table);
        table = nullptr;
    }
}

bool GenericBindingRegistry::RegisterCustomBinding(int32_t classID, int32_t index, CustomBindingHandler* handler)
{
    if (index < 0 || index >= kCustomBindingHandlerCount || !handler)
        return false;
    m_Handlers[index] = handler;
    for (const CustomClass& listed : m_CustomClasses)
        if (listed.classID == classID && listed.index == index)
            return true;
    m_CustomClasses.push_back(CustomClass{classID, index});
    return true;
}

void GenericBindingRegistry::UnregisterCustomBinding(int32_t index, const CustomBindingHandler* handler)
{
    if (index >= 0 && index < kCustomBindingHandlerCount && handler && m_Handlers[index] == handler)
        m_Handlers[index] = nullptr;
}

CustomBindingHandler* GenericBindingRegistry::GetHandler(int32_t index) const
{
    return index >= 0 && index < kCustomBindingHandlerCount ? m_Handlers[index] : nullptr;
}

GenericBinding GenericBindingRegistry::CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID,
                                                            const char* attribute, bool isPPtrCurve)
{
    GenericBinding binding = HashedBinding(path, classID, scriptInstanceID, attribute, isPPtrCurve);
    if (!isPPtrCurve && classID == kAnimatorClassID) {
        const int32_t curve = human::FindMuscleCurveIndex(binding.attribute);
        if (curve != -1) {
            binding.attribute = static_cast<uint32_t>(curve);
            binding.customType = kAnimatorCurveCustomType;
            return binding;
        }
    }
    for (const CustomClass& custom : m_CustomClasses) {
        CustomBindingHandler* handler = m_Handlers[custom.index];
        if (!handler || !IsDerivedFromClassID(classID, custom.classID))
            continue;
        // A refusing handler leaves the binding as it was.
        GenericBinding generated = binding;
        if (handler->GenerateBinding(attribute, isPPtrCurve, generated)) {
            binding = generated;
            binding.customType = static_cast<uint8_t>(custom.index);
            break;
        }
    }
    return binding;
}

int32_t GenericBindingRegistry::BindFloat(const GenericBinding& binding, Transform& transform, BoundProperty& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    switch (binding.classID) {
    case kGameObjectClassID:
        // A curve never switches off the animated root itself.
        if (binding.attribute != m_IsActiveCRC || binding.path == 0 || !transform.GetGameObjectPtr())
            return kBindingFailed;
        bound = BoundProperty();
        bound.kind = kBoundGameObjectActive;
        bound.targetObject = transform.GetGameObjectPtr();
        return kBoundBoolValue;
    case kAnimatorClassID:
        // The controller consumes these curves itself.
        return kBoundFloatValue;
    case MonoBehaviour::kClassID:
        return BindScriptField(binding, transform, bound);
    default:
        return BindNativeField(binding, transform, bound);
    }
}

int32_t GenericBindingRegistry::BindObjectReference(const GenericBinding& binding, Transform& transform,
                                                    BoundProperty& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (binding.classID == MonoBehaviour::kClassID)
        return BindScriptField(binding, transform, bound);
    return kBindingFailed;
}

namespace {
// The behaviour on the game object that runs the binding's script (its class or a subclass), or null.
MonoBehaviour* FindScriptTarget(GameObject& gameObject, const GenericBinding& binding)
{
    MonoScript* script = PPtr<MonoScript>(binding.script).Resolve();
    if (!script)
        return nullptr;
    Component* component = gameObject.FindComponentOfScriptClass(MonoBehaviour::kClassID, script);
    return component && IsDerivedFrom(*component, MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(component)
                                                                           : nullptr;
}
} // namespace

int32_t GenericBindingRegistry::BindCustom(const GenericBinding& binding, Transform& transform, BoundProperty& bound)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    CustomBindingHandler* handler = GetHandler(binding.customType);
    if (!gameObject || !handler)
        return kBindingFailed;
    Object* target = binding.classID == MonoBehaviour::kClassID
                         ? static_cast<Object*>(FindScriptTarget(*gameObject, binding))
                         : static_cast<Object*>(gameObject->FindComponentDerivedFrom(binding.classID));
    if (!target)
        return kBindingFailed;
    BoundProperty local;
    local.kind = binding.customType;
    local.handler = handler;
    local.targetObject = target;
    const int32_t result = handler->BindValue(*target, binding, local);
    if (result != kBindingFailed)
        bound = local;
    return result;
}

int32_t GenericBindingRegistry::BindNativeField(const GenericBinding& binding, Transform& transform,
                                                BoundProperty& bound)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    Component* target = gameObject ? gameObject->FindComponentDerivedFrom(binding.classID) : nullptr;
    if (!target) {
        bound.kind = kUnboundProperty;
        return kBindingFailed;
    }
    // Tables go by the component's own class: one built from another class derived from the binding's class
    // would place that class's fields on this object.
    const int32_t classID = target->GetClassID();
    if (classID < 0 || classID >= kFieldTableClassSlotCount) {
        bound.kind = kUnboundProperty;
        return kBindingFailed;
    }
    FieldBindingTable*& table = m_ClassTables[classID];
    if (!table)
        table = FieldBindingTable::Build(classID, nullptr, nullptr, *target);
    if (!table) {
        bound.kind = kUnboundProperty;
        return kBindingFailed;
    }
    return table->Lookup(bound, binding, *target, target);
}

int32_t GenericBindingRegistry::BindScriptField(const GenericBinding& binding, Transform& transform,
                                                BoundProperty& bound)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    MonoBehaviour* behaviour = gameObject ? FindScriptTarget(*gameObject, binding) : nullptr;
    MonoObject* instance = behaviour ? behaviour->GetInstance() : nullptr;
    MonoClass* scriptClass = behaviour ? behaviour->GetClass() : nullptr;
    if (!instance || !scriptClass) {
        bound.kind = kUnboundProperty;
        return kBindingFailed;
    }
    FieldBindingTable* table = nullptr;
    for (FieldBindingTable* cached : m_ScriptTables) {
        if (cached->scriptClass == scriptClass) {
            table = cached;
            break;
        }
    }
    if (!table) {
        table = FieldBindingTable::Build(MonoBehaviour::kClassID, instance, scriptClass, *behaviour);
        if (!table) {
            bound.kind = kUnboundProperty;
            return kBindingFailed;
        }
        m_ScriptTables.push_back(table);
    }
    return table->Lookup(bound, binding, *behaviour, instance);
}

void GenericBindingRegistry::ClearScriptFieldTables()
{
    for (FieldBindingTable* table : m_ScriptTables)
        FieldBindingTable::Destroy(table);
    m_ScriptTables.clear_dealloc();
}

GenericBindingRegistry* GetGenericBindingRegistry()
{
    return g_GenericBindingRegistry;
}

void CreateGenericBindingRegistry()
{
    if (g_GenericBindingRegistry)
        return;
    g_GenericBindingRegistry = NewWithLabel<GenericBindingRegistry>(kMemAnimation);
    EngineEventCallbacks::Get().didReloadScripts.Register(&ClearScriptTablesAfterReload);
}

void DestroyGenericBindingRegistry()
{
    if (!g_GenericBindingRegistry)
        return;
    EngineEventCallbacks::Get().didReloadScripts.Unregister(&ClearScriptTablesAfterReload);
    DeleteWithLabel(g_GenericBindingRegistry, kMemAnimation);
    g_GenericBindingRegistry = nullptr;
}

bool RegisterCustomBinding(int32_t classID, int32_t index, CustomBindingHandler* handler)
{
    return g_GenericBindingRegistry && g_GenericBindingRegistry->RegisterCustomBinding(classID, index, handler);
}

void UnregisterCustomBinding(int32_t index, const CustomBindingHandler* handler)
{
    if (g_GenericBindingRegistry)
        g_GenericBindingRegistry->UnregisterCustomBinding(index, handler);
}

GenericBinding CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID, const char* attribute,
                                    bool isPPtrCurve)
{
    if (g_GenericBindingRegistry)
        return g_GenericBindingRegistry->CreateGenericBinding(path, classID, scriptInstanceID, attribute, isPPtrCurve);
    return HashedBinding(path, classID, scriptInstanceID, attribute, isPPtrCurve);
}

int32_t BindFloat(const GenericBinding& binding, Transform& transform, BoundProperty& bound)
{
    return g_GenericBindingRegistry ? g_GenericBindingRegistry->BindFloat(binding, transform, bound) : kBindingFailed;
}

int32_t BindObjectReference(const GenericBinding& binding, Transform& transform, BoundProperty& bound)
{
    return g_GenericBindingRegistry ? g_GenericBindingRegistry->BindObjectReference(binding, transform, bound)
                                    : kBindingFailed;
}

float ReadBoundFloat(const BoundProperty& bound)
{
    switch (bound.kind) {
    case kBoundFloatField:
        return *static_cast<const float*>(bound.targetPtr);
    case kBoundBoolField:
        return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
    case kBoundGameObjectActive:
        return static_cast<const GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return bound.handler ? bound.handler->GetFloatValue(bound) : 0.0f;
    }
}

bool WriteBoundFloat(const BoundProperty& bound, float value)
{
    switch (bound.kind) {
    case kBoundFloatField: {
        float& stored = *static_cast<float*>(bound.targetPtr);
        const bool changed = stored != value;
        stored = value;
        return changed;
    }
    case kBoundBoolField: {
        uint8_t& stored = *static_cast<uint8_t*>(bound.targetPtr);
        const uint8_t set = IsAnimatedBoolSet(value) ? 1 : 0;
        const bool changed = stored != set;
        stored = set;
        return changed;
    }
    case kBoundGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetActive(IsAnimatedBoolSet(value));
        return false;
    default:
        if (bound.handler)
            bound.handler->SetFloatValue(bound, value);
        return false;
    }
}

int32_t ReadBoundObject(const BoundProperty& bound)
{
    if (bound.kind == kBoundScriptObjectReference)
        return ReferenceInstanceID(bound.targetPtr);
    return bound.handler ? bound.handler->GetObjectValue(bound) : 0;
}

bool WriteBoundObject(const BoundProperty& bound, int32_t instanceID)
{
    if (bound.kind != kBoundScriptObjectReference) {
        if (bound.handler)
            bound.handler->SetObjectValue(bound, instanceID);
        return false;
    }
    // Only an object of the field's type goes in: managed code would take another for the declared class.
    Object* object = ResolveNullable(instanceID);
    if (object && !IsDerivedFrom(*object, bound.referencedClassID))
        object = nullptr;
    MonoObject* wrapper = object ? ScriptingWrapperFor(object) : nullptr;
    const bool changed = LoadScriptingReference(bound.targetPtr) != wrapper;
    StoreScriptingReference(bound.targetPtr, wrapper);
    return changed;
}
