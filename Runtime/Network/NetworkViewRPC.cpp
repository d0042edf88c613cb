// Scripts' remote calls through a view: the body (view ID, 3-bit mode, relay bit and target for mode 3, the
// arguments), sending by mode, arrival and the run on the game object's scripts.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/GameObject.h"

#include <set>
#include <string>

namespace {
constexpr int kScriptBehaviourClassID = 114;

std::set<std::string>& ScriptRPCNames()
{
    static std::set<std::string> names;
    return names;
}

void WriteMode(BitStream& stream, int mode)
{
    const uint8_t bits = static_cast<uint8_t>(mode & 7);
    stream.WriteBits(&bits, 3);
}

// The method on one behaviour; false when the whole operation stops (reported).
bool LookUp(RPCScriptHost& host, Component& behaviour, const char* name, const RPCMethod*& found)
{
    const RPCMethod& method = host.FindMethod(behaviour, name);
    found = &method;
    switch (method.lookup) {
    case RPCLookup::kNoAttribute:
        ReportRPCCallError(
            "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to "
            "add the RPC attribute in front of the function declaration",
            name, method.className.c_str());
        return false;
    case RPCLookup::kNotLoaded:
        ReportRPCCallError("RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
        return false;
    default:
        return true;
    }
}

const char* GameObjectName(const GameObject& gameObject)
{
    return gameObject.GetName();
}

// Runs one found method; false when the arguments did not unpack or the method raised.
bool InvokeOne(RPCScriptHost& host, Component& behaviour, const RPCMethod& method, const char* name, BitStream& stream,
               const RPCMessageInfo& info)
{
    RPCArgumentArena arena;
    const size_t count = method.parameters.size();
    auto** arguments = static_cast<void**>(arena.Allocate(count * sizeof(void*), alignof(void*)));
    if (!UnpackRPCArguments(method, stream, host, arena, info, arguments)) {
        ReportRPCCallError("Failed to invoke arriving RPC method because the parameters didn't match the function "
                           "declaration. '%s' of '%s'.",
                           name, method.className.c_str());
        return false;
    }
    if (!host.IsThreadAttached()) {
        ReportRPCCallError("Thread is not attached to scripting runtime");
        return true;
    }
    return host.Invoke(behaviour, method, arguments, count);
}
} // namespace

void RegisterScriptRPCName(const char* name)
{
    if (name == nullptr || !ScriptRPCNames().insert(name).second)
        return;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterScriptRPC(name);
}

void NetworkManager::RegisterScriptRPC(const char* name)
{
    RegisterRPC(name, [this](RPCParameters* call) { ReceiveRPC(*this, *call); });
}

void NetworkManager::RegisterKnownScriptRPCs()
{
    for (const std::string& name : ScriptRPCNames())
        RegisterScriptRPC(name.c_str());
}

void InstallScriptRPCNameHook()
{
    SetRPCMethodCallback(&RegisterScriptRPCName);
}

bool PackRPCParameters(GameObject& gameObject, const char* name, BitStream& stream,
                       const std::vector<RPCArgument>& arguments, NetworkView& view)
{
    (void)view;
    RPCScriptHost* host = GetRPCScriptHost();
    bool packed = false;
    for (size_t index = 0; host != nullptr && index < gameObject.GetComponentCount(); ++index) {
        if (gameObject.GetComponentClassIDAtIndex(index) != kScriptBehaviourClassID)
            continue;
        const RPCMethod* method = nullptr;
        if (!LookUp(*host, gameObject.GetComponentAtIndex(index), name, method))
            return false;
        if (method->lookup != RPCLookup::kFound)
            continue;
        // Every script with the method is checked; only the first packs.
        if (!CheckAndPackRPCArguments(name, *method, arguments, packed ? nullptr : &stream))
            return false;
        packed = true;
    }
    if (!packed)
        ReportRPCCallError("RPC call failed because the function '%s' does not exist in the any script attached to'%s'",
                           name, GameObjectName(gameObject));
    return packed;
}

bool InvokeRPCOnScripts(GameObject& gameObject, const char* name, BitStream& stream, const SystemAddress& sender,
                        uint64_t timestampMs, const NetworkViewID& viewID, NetworkView& view)
{
    RPCScriptHost* host = GetRPCScriptHost();
    const size_t start = stream.GetReadOffset();
    NetworkManager* manager = view.GetManager();
    RPCMessageInfo info{static_cast<double>(timestampMs) / 1000.0,
                        manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1, viewID};
    bool found = false;
    for (size_t index = 0; host != nullptr && index < gameObject.GetComponentCount(); ++index) {
        if (gameObject.GetComponentClassIDAtIndex(index) != kScriptBehaviourClassID)
            continue;
        Component& behaviour = gameObject.GetComponentAtIndex(index);
        const RPCMethod* method = nullptr;
        if (!LookUp(*host, behaviour, name, method))
            return false;
        if (method->lookup != RPCLookup::kFound)
            continue;
        found = true;
        stream.SetReadOffset(start);
        if (!InvokeOne(*host, behaviour, *method, name, stream, info))
            return false;
    }
    if (!found)
        ReportRPCCallError("RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                           name, GameObjectName(gameObject));
    return found;
}

NetworkManager* NetworkView::MayCall(const char* name) const
{
    NetworkManager* manager = Manager();
    if (manager == nullptr || manager->GetPeerType() == NetworkManager::kDisconnected) {
        ReportRPCCallError("Can't send RPC function since no connection was started.");
        return nullptr;
    }
    if (!manager->IsGroupSendingEnabled(m_Group)) {
        manager->NetworkInfo("RPC %s is ignored since the group of its network view is disabled.", name);
        return nullptr;
    }
    return manager;
}

void NetworkView::RPC(const char* name, int mode, const std::vector<RPCArgument>& arguments)
{
    NetworkManager* manager = MayCall(name);
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    BitStream stream;
    m_ViewID.Write(stream);
    WriteMode(stream, mode);
    const size_t argumentsStart = stream.GetNumberOfBitsUsed();
    if (!PackRPCParameters(*gameObject, name, stream, arguments, *this))
        return;
    if ((mode & 3) == kRPCAll) {
        // Runs here first, reading the arguments just packed.
        stream.SetReadOffset(argumentsStart);
        InvokeRPCOnScripts(*gameObject, name, stream, manager->GetPeer().GetInternalID(),
                           static_cast<uint64_t>(manager->GetTime() * 1000.0), m_ViewID, *this);
        stream.ResetReadPointer();
    }
    manager->BroadcastRPC(name, mode, &stream, m_ViewID, m_Group);
}

void NetworkView::RPCToPlayer(const char* name, int target, const std::vector<RPCArgument>& arguments)
{
    NetworkManager* manager = MayCall(name);
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr)
        return;
    BitStream stream;
    m_ViewID.Write(stream);
    WriteMode(stream, kRPCOnePlayer);
    const ConnectedPlayer* addressed = nullptr;
    for (const ConnectedPlayer& player : manager->GetPlayerList())
        if (player.playerID == target)
            addressed = &player;
    if (addressed != nullptr)
        stream.WriteBit(false);
    else if (!manager->IsClient()) {
        manager->NetworkError("Can't send RPC function because the target is not connected to the server.");
        return;
    } else {
        stream.WriteBit(true);
        stream.Write(static_cast<int32_t>(target));
        for (const ConnectedPlayer& player : manager->GetPlayerList())
            if (player.playerID == 0)
                addressed = &player;
        if (addressed == nullptr)
            return;
    }
    if (PackRPCParameters(*gameObject, name, stream, arguments, *this))
        manager->SendRPCToPlayer(name, *addressed, &stream, m_Group);
}

void ReceiveRPC(NetworkManager& manager, RPCParameters& call)
{
    const char* name = call.functionName != nullptr ? call.functionName : "";
    BitStream stream;
    stream.WriteStreamBits(call.input, call.numberOfBitsOfData);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.Read(stream) || !stream.ReadBits(&mode, 3)) {
        manager.NetworkError("Refused RPC '%s': its body holds no view ID and mode", name);
        return;
    }
    manager.NetworkLog("Received RPC '%s'- mode %d - sender %s", name, mode & 3, call.sender.ToString(true).c_str());
    const uint64_t* timestamp = call.hasTimestamp ? &call.remoteTimestamp : nullptr;
    if ((mode & 3) == kRPCOnePlayer) {
        bool relay = false;
        if (!stream.ReadBit(relay)) {
            manager.NetworkError("Refused RPC '%s': its body ends before the relay bit", name);
            return;
        }
        if (relay) {
            int32_t target = 0;
            if (!stream.Read(target)) {
                manager.NetworkError("Refused RPC '%s': its body ends before the target player", name);
                return;
            }
            manager.NetworkLog("Relay RPC to specifc target - player ID %s", std::to_string(target).c_str());
            // Only the server relays, and only through a view the sender owns.
            const int senderID = manager.GetPlayerIDForAddress(call.sender);
            if (!manager.IsServer() || senderID == -1 || manager.GetViewIDOwner(viewID) != senderID) {
                manager.NetworkError("Refused to relay RPC '%s' from %s through view %s, which it does not own", name,
                                     call.sender.ToString(true).c_str(), viewID.ToString().c_str());
                return;
            }
            BitStream relayed;
            viewID.Write(relayed);
            WriteMode(relayed, mode);
            relayed.WriteBit(false);
            const size_t rest = stream.GetNumberOfUnreadBits();
            if (rest != 0) {
                std::vector<uint8_t> bits((rest + 7) / 8);
                stream.ReadStreamBits(bits.data(), rest);
                relayed.WriteStreamBits(bits.data(), rest);
            }
            manager.RelayRPCToPlayer(name, &relayed, target);
            return;
        }
    }
    NetworkView* view = manager.FindNetworkView(viewID);
    if (view == nullptr) {
        manager.NetworkError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
                             viewID.ToString().c_str());
        return;
    }
    if (!manager.MayReceiveFrom(call.sender, view->GetGroup())) {
        manager.NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    BitStream whole;
    whole.WriteStreamBits(call.input, call.numberOfBitsOfData);
    if (!manager.ForwardArrivingRPC(name, mode, viewID, view->GetGroup(), timestamp, call.sender, &whole))
        return;
    if (GameObject* gameObject = view->GetGameObjectPtr())
        InvokeRPCOnScripts(*gameObject, name, stream, call.sender, call.remoteTimestamp, viewID, *view);
}
