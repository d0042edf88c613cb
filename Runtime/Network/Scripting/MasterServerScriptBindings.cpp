#include "Runtime/Network/Scripting/MasterServerScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/MasterServerInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
std::string Utf8(MonoString* text)
{
    const EngineString value = ScriptingStringArg(text).ToUTF8();
    return std::string(value.c_str(), value.size());
}

MonoString* MasterServer_get_ipAddress()
{
    const MasterServerInterface* master = GetMasterServerInterfacePtr();
    return ScriptingStringFromUTF8(master ? master->GetMasterServerAddressText().c_str() : "");
}

void MasterServer_set_ipAddress(MonoString* address)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->SetMasterServerAddressText(Utf8(address));
}

int32_t MasterServer_get_port()
{
    const MasterServerInterface* master = GetMasterServerInterfacePtr();
    return master ? master->GetMasterServerPort() : 0;
}

void MasterServer_set_port(int32_t port)
{
    // A port from a script must fit the address's 16 bits.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr(); master && port >= 0 && port <= 0xFFFF)
        master->SetMasterServerPort(port);
}

void MasterServer_RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->RegisterHost(Utf8(gameType), Utf8(gameName), Utf8(comment));
}

void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->UnregisterHost();
}

void MasterServer_RequestHostList(MonoString* gameType)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->QueryHostList(Utf8(gameType));
}

void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name))
        Mono().mono_field_set_value(object, field, value);
}

void SetText(MonoObject* object, MonoClass* klass, const char* name, const std::string& text)
{
    SetField(object, klass, name, ScriptingStringFromUTF8WithLength(text.data(), text.size()));
}

MonoObject* NewHostData(MonoClass* klass, const HostData& host)
{
    MonoObject* object = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (object == nullptr)
        return nullptr;
    int32_t useNat = host.useNat, connected = host.connectedPlayers, limit = host.playerLimit, port = host.port;
    int32_t password = ScriptingBool(host.passwordProtected);
    SetField(object, klass, "useNat", &useNat);
    SetText(object, klass, "gameType", host.gameType);
    SetText(object, klass, "gameName", host.gameName);
    SetField(object, klass, "connectedPlayers", &connected);
    SetField(object, klass, "playerLimit", &limit);
    SetField(object, klass, "port", &port);
    SetField(object, klass, "passwordProtected", &password);
    SetText(object, klass, "comment", host.comment);
    SetText(object, klass, "guid", host.guid);
    MonoArray* addresses = NewScriptingArray(Mono().mono_get_string_class(), host.IP.size());
    for (size_t i = 0; addresses != nullptr && i < host.IP.size(); ++i)
        StoreScriptingReference(
            ScriptingArrayElements(addresses) + i * sizeof(MonoObject*),
            reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8WithLength(host.IP[i].data(), host.IP[i].size())));
    SetField(object, klass, "ip", addresses);
    return object;
}

// A new HostData array from a copy of the host list.
MonoArray* MasterServer_PollHostList()
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "HostData");
    if (!klass)
        return nullptr;
    const MasterServerInterface* master = GetMasterServerInterfacePtr();
    const std::vector<HostData> hosts = master ? master->GetHostList() : std::vector<HostData>();
    MonoArray* array = NewScriptingArray(klass, hosts.size());
    for (size_t i = 0; array != nullptr && i < hosts.size(); ++i)
        StoreScriptingReference(ScriptingArrayElements(array) + i * sizeof(MonoObject*), NewHostData(klass, hosts[i]));
    return array;
}

const char* const kMasterServerScriptNames[] = {
    "OrbelEngine.MasterServer::get_ipAddress",
    "OrbelEngine.MasterServer::set_ipAddress",
    "OrbelEngine.MasterServer::get_port",
    "OrbelEngine.MasterServer::set_port",
    "OrbelEngine.MasterServer::RegisterHost",
    "OrbelEngine.MasterServer::UnregisterHost",
    "OrbelEngine.MasterServer::RequestHostList",
    "OrbelEngine.MasterServer::PollHostList",
    nullptr,
};

const void* const kMasterServerScriptFunctions[] = {
    InternalCallEntry(&MasterServer_get_ipAddress),   InternalCallEntry(&MasterServer_set_ipAddress),
    InternalCallEntry(&MasterServer_get_port),        InternalCallEntry(&MasterServer_set_port),
    InternalCallEntry(&MasterServer_RegisterHost),    InternalCallEntry(&MasterServer_UnregisterHost),
    InternalCallEntry(&MasterServer_RequestHostList), InternalCallEntry(&MasterServer_PollHostList),
};
static_assert(sizeof(kMasterServerScriptNames) / sizeof(kMasterServerScriptNames[0]) ==
                  sizeof(kMasterServerScriptFunctions) / sizeof(kMasterServerScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterMasterServerScriptBindings()
{
    RegisterInternalCallFamily(kMasterServerScriptNames, kMasterServerScriptFunctions);
}
