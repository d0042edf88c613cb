#include "Runtime/Network/Scripting/NetworkScriptBindings.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Without a network manager the calls answer as a disconnected peer that cannot start.
constexpr int32_t kNoManagerError = -2;

int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, int32_t useNat)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? manager->InitializeServer(connections, listenPort, ScriptingBoolArg(useNat)) : kNoManagerError;
}

int32_t Network_Internal_ConnectToSingleIP(MonoString* ip, int32_t remotePort, int32_t localPort, MonoString* password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!manager)
        return kNoManagerError;
    const EngineString host = ScriptingStringArg(ip).ToUTF8();
    const EngineString secret = ScriptingStringArg(password).ToUTF8();
    return manager->ConnectToAddress(std::string(host.c_str(), host.size()), remotePort, localPort,
                                     std::string(secret.c_str(), secret.size()));
}

void Network_Disconnect(int32_t timeout)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->Disconnect(timeout);
}

int32_t Network_get_peerType()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? manager->GetPeerType() : NetworkManager::kDisconnected;
}

// A new NetworkPlayer array: one player ID per connected player, in list order.
MonoArray* Network_get_connections()
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "NetworkPlayer");
    if (!klass)
        return nullptr;
    const NetworkManager* manager = GetNetworkManagerPtr();
    const std::vector<int> ids = manager ? manager->GetConnectionIDs() : std::vector<int>();
    MonoArray* array = NewScriptingArray(klass, ids.size());
    if (!array || ScriptingArrayElementSize(array) != sizeof(int32_t))
        return array;
    for (size_t index = 0; index < ids.size(); ++index) {
        const int32_t id = ids[index];
        std::memcpy(ScriptingArrayElements(array) + index * sizeof(int32_t), &id, sizeof(id));
    }
    return array;
}

int32_t Network_Internal_GetPlayer()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? manager->GetPlayerID() : -1;
}

const char* const kNetworkScriptNames[] = {
    "OrbelEngine.Network::InitializeServer",
    "OrbelEngine.Network::Internal_ConnectToSingleIP",
    "OrbelEngine.Network::Disconnect",
    "OrbelEngine.Network::get_peerType",
    "OrbelEngine.Network::get_connections",
    "OrbelEngine.Network::Internal_GetPlayer",
    nullptr,
};

const void* const kNetworkScriptFunctions[] = {
    InternalCallEntry(&Network_InitializeServer), InternalCallEntry(&Network_Internal_ConnectToSingleIP),
    InternalCallEntry(&Network_Disconnect),       InternalCallEntry(&Network_get_peerType),
    InternalCallEntry(&Network_get_connections),  InternalCallEntry(&Network_Internal_GetPlayer),
};
static_assert(sizeof(kNetworkScriptNames) / sizeof(kNetworkScriptNames[0]) ==
                  sizeof(kNetworkScriptFunctions) / sizeof(kNetworkScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterNetworkScriptBindings()
{
    RegisterInternalCallFamily(kNetworkScriptNames, kNetworkScriptFunctions);
}
