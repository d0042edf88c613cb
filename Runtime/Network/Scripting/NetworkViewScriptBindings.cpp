// Internal calls of OrbelEngine.NetworkView, the script BitStream (a pointer wrapper that reaches the packer only
// during OnSerializeNetworkView), NetworkViewID's text and the send rate; and the script state serializer.
#include "Runtime/Network/Scripting/NetworkViewScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"

#include <cstdint>

namespace {
// The managed NetworkMessageInfo: time stamp, sender player and view ID, as the struct lays them out.
struct ScriptMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};
static_assert(sizeof(ScriptMessageInfo) == 24, "the managed struct's layout");

MonoClassField* BitStreamPointerField()
{
    MonoClass* klass = GetCommonScriptingClasses().bitStream;
    return klass ? Mono().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

void StorePacker(MonoObject* stream, StatePacker* packer)
{
    if (MonoClassField* field = BitStreamPointerField())
        Mono().mono_field_set_value(stream, field, &packer);
}

StatePacker& PackerOf(MonoObject* self)
{
    StatePacker* packer = nullptr;
    MonoClassField* field = BitStreamPointerField();
    if (self != nullptr && field != nullptr)
        Mono().mono_field_get_value(self, field, &packer);
    if (packer == nullptr)
        RaiseNullExceptionWithMessage("CHECK_PTR");
    return *packer;
}

bool SerializeScriptState(Component& component, StatePacker& packer, const NetworkMessageInfo& info)
{
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    MonoObject* instance = behaviour.GetInstance();
    MonoClass* streamClass = GetCommonScriptingClasses().bitStream;
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || streamClass == nullptr ||
        !behaviour.HasMethod(kSlotSerializeNetworkView))
        return false;
    MonoObject* stream = Mono().mono_object_new(Mono().mono_domain_get(), streamClass);
    if (stream == nullptr)
        return false;
    StorePacker(stream, &packer);
    ScriptMessageInfo managedInfo{info.timestamp, info.sender, info.viewID};
    ManagedCall call(behaviour.GetScriptCache()->GetMethod(kSlotSerializeNetworkView));
    call.SetTarget(instance);
    call.SetLogObject(behaviour.GetInstanceID());
    call.AddObject(stream);
    call.AddStruct(&managedInfo);
    call.AdjustArgumentCountToMethod();
    call.Invoke(nullptr);
    // A stream the script kept can no longer reach the packer, which is gone after this pass.
    StorePacker(stream, nullptr);
    return true;
}

NetworkView& ViewThis(MonoObject* self)
{
    return ScriptingThis<NetworkView>(self);
}

MonoObject* NetworkView_get_observed(MonoObject* self)
{
    return ScriptingWrapperFor(ViewThis(self).GetObserved());
}

void NetworkView_set_observed(MonoObject* self, MonoObject* observed)
{
    NetworkView& view = ViewThis(self);
    Object* native = ScriptingObjectGetCachedPtr(observed);
    view.SetObserved(native != nullptr && IsDerivedFrom(*native, Component::kClassID) ? static_cast<Component*>(native)
                                                                                      : nullptr);
}

int32_t NetworkView_get_stateSynchronization(MonoObject* self)
{
    return ViewThis(self).GetStateSynchronization();
}

void NetworkView_set_stateSynchronization(MonoObject* self, int32_t mode)
{
    ViewThis(self).SetStateSynchronization(mode);
}

void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewID* viewID)
{
    *viewID = ViewThis(self).GetViewID();
}

int32_t NetworkView_get_group(MonoObject* self)
{
    return ViewThis(self).GetGroup();
}

void NetworkView_set_group(MonoObject* self, int32_t group)
{
    ViewThis(self).SetGroup(group);
}

int32_t NetworkView_SetScope(MonoObject* self, int32_t player, int32_t relevancy)
{
    return ScriptingBool(ViewThis(self).SetScope(player, ScriptingBoolArg(relevancy)));
}

void BitStream_Serializei(MonoObject* self, int32_t* value)
{
    PackerOf(self).Serialize(*value);
}

void BitStream_Serializef(MonoObject* self, float* value, float maxDelta)
{
    PackerOf(self).Serialize(*value, maxDelta);
}

void BitStream_INTERNAL_CALL_Serializev(MonoObject* self, Vector3f* value, float maxDelta)
{
    PackerOf(self).Serialize(*value, maxDelta);
}

void BitStream_INTERNAL_CALL_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    PackerOf(self).Serialize(*value, maxDelta);
}

int32_t BitStream_get_isReading(MonoObject* self)
{
    return ScriptingBool(PackerOf(self).IsReading());
}

int32_t BitStream_get_isWriting(MonoObject* self)
{
    return ScriptingBool(!PackerOf(self).IsReading());
}

MonoString* NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID)
{
    return ScriptingStringFromUTF8(viewID->ToString().c_str());
}

float Network_get_sendRate()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? manager->GetSendRate() : 0.0f;
}

void Network_set_sendRate(float rate)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->SetSendRate(rate);
}

const char* const kNetworkViewScriptNames[] = {
    "OrbelEngine.NetworkView::get_observed",
    "OrbelEngine.NetworkView::set_observed",
    "OrbelEngine.NetworkView::get_stateSynchronization",
    "OrbelEngine.NetworkView::set_stateSynchronization",
    "OrbelEngine.NetworkView::Internal_GetViewID",
    "OrbelEngine.NetworkView::get_group",
    "OrbelEngine.NetworkView::set_group",
    "OrbelEngine.NetworkView::SetScope",
    "OrbelEngine.BitStream::Serializei",
    "OrbelEngine.BitStream::Serializef",
    "OrbelEngine.BitStream::INTERNAL_CALL_Serializev",
    "OrbelEngine.BitStream::INTERNAL_CALL_Serializeq",
    "OrbelEngine.BitStream::get_isReading",
    "OrbelEngine.BitStream::get_isWriting",
    "OrbelEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",
    "OrbelEngine.Network::get_sendRate",
    "OrbelEngine.Network::set_sendRate",
    nullptr,
};

const void* const kNetworkViewScriptFunctions[] = {
    InternalCallEntry(&NetworkView_get_observed),
    InternalCallEntry(&NetworkView_set_observed),
    InternalCallEntry(&NetworkView_get_stateSynchronization),
    InternalCallEntry(&NetworkView_set_stateSynchronization),
    InternalCallEntry(&NetworkView_Internal_GetViewID),
    InternalCallEntry(&NetworkView_get_group),
    InternalCallEntry(&NetworkView_set_group),
    InternalCallEntry(&NetworkView_SetScope),
    InternalCallEntry(&BitStream_Serializei),
    InternalCallEntry(&BitStream_Serializef),
    InternalCallEntry(&BitStream_INTERNAL_CALL_Serializev),
    InternalCallEntry(&BitStream_INTERNAL_CALL_Serializeq),
    InternalCallEntry(&BitStream_get_isReading),
    InternalCallEntry(&BitStream_get_isWriting),
    InternalCallEntry(&NetworkViewID_INTERNAL_CALL_Internal_GetString),
    InternalCallEntry(&Network_get_sendRate),
    InternalCallEntry(&Network_set_sendRate),
};
static_assert(sizeof(kNetworkViewScriptNames) / sizeof(kNetworkViewScriptNames[0]) ==
                  sizeof(kNetworkViewScriptFunctions) / sizeof(kNetworkViewScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterNetworkViewScriptBindings()
{
    RegisterInternalCallFamily(kNetworkViewScriptNames, kNetworkViewScriptFunctions);
    SetScriptStateSerializer(&SerializeScriptState);
}
