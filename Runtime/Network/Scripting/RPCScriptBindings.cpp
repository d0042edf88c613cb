// Scripts' remote calls, network instantiation and view-ID queries: the internal calls, and the scripting host
// that finds [RPC] methods, describes their parameters and arguments by the runtime's type codes and runs them.
#include "Runtime/Network/Scripting/RPCScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace {
// The runtime's type codes.
constexpr int kTypeBoolean = 0x02;
constexpr int kTypeByte = 0x05;
constexpr int kTypeInt32 = 0x08;
constexpr int kTypeSingle = 0x0c;
constexpr int kTypeString = 0x0e;
constexpr int kTypeValueType = 0x11;
constexpr int kTypeArray = 0x1d;

std::string FullName(MonoClass* klass)
{
    if (klass == nullptr)
        return "null";
    const char* nameSpace = Mono().mono_class_get_namespace(klass);
    const char* name = Mono().mono_class_get_name(klass);
    return nameSpace && *nameSpace ? std::string(nameSpace) + "." + name : std::string(name ? name : "");
}

RPCKind KindOfCode(int code, MonoClass* klass)
{
    switch (code) {
    case kTypeBoolean:
        return RPCKind::kBoolean;
    case kTypeByte:
        return RPCKind::kByte;
    case kTypeInt32:
        return RPCKind::kInt32;
    case kTypeSingle:
        return RPCKind::kSingle;
    case kTypeString:
        return RPCKind::kString;
    case kTypeArray:
        return RPCKind::kArray;
    case kTypeValueType: {
        const std::string name = FullName(klass);
        if (name == "OrbelEngine.NetworkPlayer")
            return RPCKind::kNetworkPlayer;
        if (name == "OrbelEngine.NetworkViewID")
            return RPCKind::kNetworkViewID;
        if (name == "OrbelEngine.Vector3")
            return RPCKind::kVector3;
        if (name == "OrbelEngine.Quaternion")
            return RPCKind::kQuaternion;
        if (name == "OrbelEngine.NetworkMessageInfo")
            return RPCKind::kMessageInfo;
        return RPCKind::kOther;
    }
    default:
        return RPCKind::kOther;
    }
}

RPCType TypeOfClass(MonoClass* klass)
{
    RPCType type;
    MonoType* monoType = Mono().mono_class_get_type(klass);
    type.typeCode = monoType ? Mono().mono_type_get_type(monoType) : 0;
    type.kind = KindOfCode(type.typeCode, klass);
    type.valueType = Mono().mono_class_is_valuetype(klass) != 0;
    type.name = FullName(klass);
    if (type.kind == RPCKind::kArray) {
        MonoClass* element = Mono().mono_class_get_element_class(klass);
        type.element = element ? TypeOfClass(element).kind : RPCKind::kOther;
        type.handle = element;
    }
    return type;
}

bool HasRPCAttribute(MonoMethod* method)
{
    MonoClass* rpc = HasCommonScriptingClasses() ? GetCommonScriptingClasses().rpc : nullptr;
    MonoCustomAttrInfo* attributes = Mono().mono_custom_attrs_from_method(method);
    if (attributes == nullptr)
        return false;
    const bool found = rpc != nullptr && Mono().mono_custom_attrs_has_attr(attributes, rpc) != 0;
    Mono().mono_custom_attrs_free(attributes);
    return found;
}

class MonoRPCScriptHost : public RPCScriptHost
{
public:
    const RPCMethod& FindMethod(Component& component, const char* name) override
    {
        static const RPCMethod notLoaded = [] {
            RPCMethod method;
            method.lookup = RPCLookup::kNotLoaded;
            return method;
        }();
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        MonoClass* klass = behaviour.GetClass();
        if (klass == nullptr || behaviour.GetInstance() == nullptr)
            return notLoaded;
        // Described once per class and name while the domain lives: a new domain has new classes.
        MonoDomain* domain = Mono().mono_domain_get();
        if (domain != m_Domain) {
            m_Methods.clear();
            m_Last = nullptr;
            m_Domain = domain;
        }
        // Calls arrive in runs of one name for one class: the last answer first.
        if (m_Last != nullptr && m_LastClass == klass && std::strcmp(m_Last->first.c_str(), name) == 0)
            return m_Last->second;
        std::deque<std::pair<std::string, RPCMethod>>& described = m_Methods[klass];
        m_LastClass = klass;
        for (auto& entry : described)
            if (entry.first == name) {
                m_Last = &entry;
                return entry.second;
            }
        m_Last = &described.emplace_back(name, Describe(behaviour, klass, name));
        return m_Last->second;
    }
    void* NewString(const char* utf8) override { return ScriptingStringFromUTF8(utf8); }
    void* NewArray(const RPCType& arrayType, uint32_t count, uint8_t*& storage) override
    {
        MonoArray* array = NewScriptingArray(static_cast<MonoClass*>(arrayType.handle), count);
        if (array == nullptr || ScriptingArrayElementSize(array) != RPCArrayElementSize(arrayType.element))
            return nullptr;
        storage = ScriptingArrayElements(array);
        return array;
    }
    bool IsThreadAttached() override { return Mono().mono_domain_get() != nullptr; }
    bool Invoke(Component& component, const RPCMethod& method, void** arguments, size_t) override
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        MonoObject* exception = nullptr;
        auto* monoMethod = static_cast<MonoMethod*>(method.method);
        MonoObject* result = Mono().mono_runtime_invoke(monoMethod, behaviour.GetInstance(), arguments, &exception);
        if (exception != nullptr) {
            LogScriptingException(exception, behaviour.GetInstanceID(), "");
            return false;
        }
        if (result != nullptr)
            behaviour.StartCoroutineIfEnumerator(ScriptingMethod{monoMethod, true}, result);
        return true;
    }
    bool HasInstance(Component& component) override
    {
        return static_cast<MonoBehaviour&>(component).GetInstance() != nullptr;
    }
    void SendNetworkInstantiate(Component& component, const RPCMessageInfo& info) override
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (!behaviour.HasMethod(kSlotNetworkInstantiate))
            return;
        RPCMessageInfo copy = info;
        void* arguments[] = {&copy};
        MonoObject* exception = nullptr;
        Mono().mono_runtime_invoke(behaviour.GetScriptCache()->GetMethod(kSlotNetworkInstantiate).method,
                                   behaviour.GetInstance(), arguments, &exception);
        if (exception != nullptr)
            LogScriptingException(exception, behaviour.GetInstanceID(), "");
    }

private:
    static RPCMethod Describe(MonoBehaviour& behaviour, MonoClass* klass, const char* name)
    {
        RPCMethod method;
        method.className = FullName(klass);
        const ScriptingMethod found = behaviour.FindMethod(name);
        if (!found) {
            method.lookup = RPCLookup::kMissing;
            return method;
        }
        method.method = found.method;
        if (!HasRPCAttribute(found.method)) {
            method.lookup = RPCLookup::kNoAttribute;
            return method;
        }
        method.lookup = RPCLookup::kFound;
        MonoMethodSignature* signature = Mono().mono_method_signature(found.method);
        void* iterator = nullptr;
        while (MonoType* parameter = Mono().mono_signature_get_params(signature, &iterator))
            method.parameters.push_back(TypeOfClass(Mono().mono_class_from_mono_type(parameter)));
        return method;
    }

    // Per class the names asked for, searched in turn (a class takes few calls); a deque, so that the answers
    // handed out by reference stay where they are while a called method makes calls of its own.
    std::unordered_map<MonoClass*, std::deque<std::pair<std::string, RPCMethod>>> m_Methods;
    MonoDomain* m_Domain = nullptr;
    MonoClass* m_LastClass = nullptr;
    std::pair<std::string, RPCMethod>* m_Last = nullptr;
};

MonoRPCScriptHost& Host()
{
    static MonoRPCScriptHost host;
    return host;
}

std::vector<RPCArgument> ArgumentsOf(MonoArray* array)
{
    std::vector<RPCArgument> arguments;
    const size_t count = array != nullptr ? ScriptingArrayLength(array) : 0;
    arguments.resize(count);
    for (size_t i = 0; i < count; ++i) {
        MonoObject* value = nullptr;
        std::memcpy(&value, ScriptingArrayElements(array) + i * sizeof(MonoObject*), sizeof(value));
        RPCArgument& argument = arguments[i];
        if (value == nullptr) {
            argument.isNull = true;
            continue;
        }
        MonoClass* klass = Mono().mono_object_get_class(value);
        argument.type = TypeOfClass(klass);
        if (argument.type.kind == RPCKind::kString) {
            const EngineString text = ScriptingStringArg(reinterpret_cast<MonoString*>(value)).ToUTF8();
            argument.text.assign(text.c_str(), text.size());
        } else if (argument.type.kind == RPCKind::kArray) {
            auto* elements = reinterpret_cast<MonoArray*>(value);
            argument.count = static_cast<uint32_t>(ScriptingArrayLength(elements));
            argument.data = ScriptingArrayElements(elements);
        } else if (argument.type.valueType)
            argument.data = Mono().mono_object_unbox(value);
    }
    return arguments;
}

NetworkManager& ManagerOrNull()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        RaiseNullExceptionWithMessage("NetworkManager");
    return *manager;
}

void NetworkView_Internal_RPC(MonoObject* view, MonoString* name, int32_t mode, MonoArray* arguments)
{
    NetworkView& native = ScriptingThis<NetworkView>(view);
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    native.RPC(text.c_str(), mode, ArgumentsOf(arguments));
}

void NetworkView_Internal_RPC_Target(MonoObject* view, MonoString* name, int32_t target, MonoArray* arguments)
{
    NetworkView& native = ScriptingThis<NetworkView>(view);
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    native.RPCToPlayer(text.c_str(), target, ArgumentsOf(arguments));
}

MonoObject* NetworkView_INTERNAL_CALL_Find(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? ScriptingWrapperFor(manager->FindNetworkView(*viewID)) : nullptr;
}

MonoObject* Network_INTERNAL_CALL_Instantiate(MonoObject* prefab, const Vector3f* position, const Quaternionf* rotation,
                                              int32_t group)
{
    Object& native = ScriptingThisObject(prefab);
    return ScriptingWrapperFor(ManagerOrNull().Instantiate(native, *position, *rotation, group));
}

void Network_INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    ManagerOrNull().DestroyViewID(*viewID);
}

void Network_DestroyPlayerObjects(int32_t player)
{
    ManagerOrNull().DestroyPlayerObjects(player);
}

void Network_INTERNAL_CALL_Internal_RemoveRPCs(int32_t player, const NetworkViewID* viewID, uint32_t mask)
{
    ManagerOrNull().RemoveRPCs(player, *viewID, mask);
}

void Network_Internal_AllocateViewID(NetworkViewID* viewID)
{
    *viewID = ManagerOrNull().AllocateViewID();
}

int32_t NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID)
{
    return ScriptingBool(ManagerOrNull().IsViewIDMine(*viewID));
}

void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, int32_t* player)
{
    *player = ManagerOrNull().GetViewIDOwner(*viewID);
}

const char* const kRPCScriptNames[] = {
    "OrbelEngine.NetworkView::Internal_RPC",
    "OrbelEngine.NetworkView::Internal_RPC_Target",
    "OrbelEngine.NetworkView::INTERNAL_CALL_Find",
    "OrbelEngine.Network::INTERNAL_CALL_Instantiate",
    "OrbelEngine.Network::INTERNAL_CALL_Destroy",
    "OrbelEngine.Network::DestroyPlayerObjects",
    "OrbelEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs",
    "OrbelEngine.Network::Internal_AllocateViewID",
    "OrbelEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine",
    "OrbelEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner",
    nullptr,
};

const void* const kRPCScriptFunctions[] = {
    InternalCallEntry(&NetworkView_Internal_RPC),
    InternalCallEntry(&NetworkView_Internal_RPC_Target),
    InternalCallEntry(&NetworkView_INTERNAL_CALL_Find),
    InternalCallEntry(&Network_INTERNAL_CALL_Instantiate),
    InternalCallEntry(&Network_INTERNAL_CALL_Destroy),
    InternalCallEntry(&Network_DestroyPlayerObjects),
    InternalCallEntry(&Network_INTERNAL_CALL_Internal_RemoveRPCs),
    InternalCallEntry(&Network_Internal_AllocateViewID),
    InternalCallEntry(&NetworkViewID_INTERNAL_CALL_Internal_IsMine),
    InternalCallEntry(&NetworkViewID_INTERNAL_CALL_Internal_GetOwner),
};
static_assert(sizeof(kRPCScriptNames) / sizeof(kRPCScriptNames[0]) ==
                  sizeof(kRPCScriptFunctions) / sizeof(kRPCScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterRPCScriptBindings()
{
    RegisterInternalCallFamily(kRPCScriptNames, kRPCScriptFunctions);
    SetRPCScriptHost(&Host());
}
