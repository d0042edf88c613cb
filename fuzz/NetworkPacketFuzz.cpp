// Injects arbitrary bytes as a packet into a server or a client of one in-process game with two clients and a
// filled RPC buffer (first input byte pair chooses), runs a frame of all three, and reads view IDs and packed
// states from the same bytes, in plain mode and against a reference taken from the input. The next byte pair may
// wrap the rest as a remote call (a registered or unknown name, one of the four internal calls of view-ID batches,
// instantiation and destruction, a time stamp or none, the bits) or a purge of
// buffered calls, or a state message (time stamp, update or initial state, then the rest) for the views that the
// server and the first client each hold: a scene view and one of the client's own. Whatever arrives, the peer types
// stay 0, 1 or 2, player IDs stay unique, the buffer stays within its bound, and reads never run past the stream.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "Runtime/Objects/ManagerContext.h"

#include <set>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

NetworkManager* g_Server = nullptr;
NetworkManager* g_Client = nullptr;
NetworkManager* g_Second = nullptr;
constexpr size_t kBufferCalls = 16;

// Routes an arriving call as a script call would be: its view ID and 3-bit mode first.
void RegisterMove(NetworkManager* manager)
{
    manager->RegisterRPC("Move", [manager](RPCParameters* call) {
        ArrivingCall arriving;
        const bool read = arriving.Read(*call);
        Check(arriving.body.GetNumberOfBitsUsed() == call->numberOfBitsOfData);
        if (read)
            arriving.Forward(*manager, *call);
    });
}

// A view in the manager's lists, on a game object of its own.
void MakeView(NetworkManager* manager, const NetworkViewID& id, int mode)
{
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, manager);
    MakeViewedTransform(id, mode);
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, nullptr);
}

// A server with one joined client; rebuilt whenever an input left them otherwise.
void JoinedGame()
{
    if (g_Server && g_Server->GetPeerType() == NetworkManager::kServer &&
        g_Client->GetPeerType() == NetworkManager::kClient && g_Second->GetPeerType() == NetworkManager::kClient &&
        g_Server->GetPlayerList().size() == 2 && g_Client->GetPlayerList().size() == 1 &&
        !g_Server->GetRPCBuffer().empty())
        return;
    if (!g_Server) {
        g_Server = MakeNetworkManager();
        g_Client = MakeNetworkManager();
        g_Second = MakeNetworkManager();
        for (NetworkManager* manager : {g_Server, g_Client, g_Second}) {
            manager->SetDebugLevel(-1);
            RegisterMove(manager);
        }
        g_Server->SetRPCBufferLimits(kBufferCalls, 4096);
        for (NetworkManager* manager : {g_Server, g_Client}) {
            MakeView(manager, NetworkViewID::SceneID(1, 0), 1);
            MakeView(manager, NetworkViewID::AllocatedID(51), 2);
        }
    }
    g_Server->InitializeServer(4, 0, false);
    for (NetworkManager* client : {g_Client, g_Second}) {
        client->ConnectToAddress("127.0.0.1", g_Server->GetPeer().GetInternalID().port, 0, "");
        for (int frame = 0; frame < 20 && client->GetPeerType() != NetworkManager::kClient; ++frame) {
            g_Server->Update();
            client->Update();
        }
    }
    // Buffered calls of both players and the server.
    for (NetworkManager* manager : {g_Server, g_Client, g_Second}) {
        BitStream call;
        NetworkViewID::AllocatedID(7).Write(call);
        const uint8_t mode = 6;
        call.WriteBits(&mode, 3);
        call.Write(static_cast<uint32_t>(manager->GetPlayerID()));
        manager->BroadcastRPC("Move", 6, &call, NetworkViewID::AllocatedID(7), 0);
    }
    for (int frame = 0; frame < 5; ++frame)
        for (NetworkManager* manager : {g_Server, g_Client, g_Second})
            manager->Update();
}

// The rest wrapped as the chosen packet.
std::vector<uint8_t> Wrap(size_t kind, FuzzInput& input)
{
    BitStream packet;
    static const char* const kCallNames[] = {"Move",
                                             "Other",
                                             "__RPCNetworkInstantiate",
                                             "__RPCNetworkDestroy",
                                             "__RPCRequestViewIDBatch",
                                             "__RPCReceiveViewIDBatch"};
    if (kind == 1 || kind == 2 || kind >= 5) {
        const BitStream body(input.Rest(), input.RestSize());
        const uint64_t stamp = 12345;
        const char* name = kCallNames[kind <= 2 ? kind - 1 : kind - 3];
        WriteRPCPacket(packet, name, &body, input.RestSize() % 2 ? &stamp : nullptr);
    } else if (kind == 3) {
        packet.Write(static_cast<uint8_t>(NET_PURGE_RPCS));
        packet.WriteBytes(input.Rest(), input.RestSize());
    } else if (kind == 4) {
        packet.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        packet.Write(static_cast<uint64_t>(777));
        packet.Write(static_cast<uint8_t>(input.RestSize() % 2 ? NET_STATE_FULL : NET_STATE_CHANGE));
        packet.WriteBytes(input.Rest(), input.RestSize());
    } else
        return std::vector<uint8_t>(input.Rest(), input.Rest() + input.RestSize());
    return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetNumberOfBytesUsed());
}

void CheckManager(const NetworkManager& manager)
{
    Check(manager.GetPeerType() >= 0 && manager.GetPeerType() <= 2);
    std::set<int> ids;
    for (const ConnectedPlayer& player : manager.GetPlayerList())
        Check(ids.insert(player.playerID).second);
}

void ReadStates(const uint8_t* data, size_t size)
{
    BitStream ids(data, size);
    NetworkViewID id;
    while (id.Read(ids))
        Check(ids.GetReadOffset() <= ids.GetNumberOfBitsUsed());

    // The first half is the reference, the whole input the stream; the kinds follow the input's bytes.
    BitStream stream(data, size);
    std::vector<uint8_t> output;
    StatePacker reference(stream, true, &output, data, size / 2);
    StatePacker plain(stream, true);
    for (size_t i = 0; i < size && i < 64; ++i) {
        StatePacker& packer = (data[i] & 0x80) ? plain : reference;
        switch (data[i] % 9) {
        case 0: {
            bool value = false;
            packer.Serialize(value);
            break;
        }
        case 1: {
            uint8_t value = 0;
            packer.Serialize(value);
            break;
        }
        case 2: {
            int16_t value = 0;
            packer.Serialize(value);
            break;
        }
        case 3: {
            int32_t value = 0;
            packer.Serialize(value);
            break;
        }
        case 4: {
            float value = 0;
            packer.Serialize(value, 0.5f);
            break;
        }
        case 5: {
            Vector3f value;
            packer.Serialize(value, 0.0f);
            break;
        }
        case 6: {
            Quaternionf value;
            packer.Serialize(value, 0.0f);
            break;
        }
        case 7: {
            NetworkViewID value;
            packer.Serialize(value);
            break;
        }
        case 8: {
            std::string value;
            packer.Serialize(value);
            Check(value.size() < 4096);
            break;
        }
        }
        Check(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    StartObjectModelOnce(RegisterNetworkClassCallbacks);
    FuzzInput input(data, size);
    const bool toClient = input.TakeFlag();
    const size_t kind = input.TakeSize(8);
    JoinedGame();
    NetworkManager& target = toClient ? *g_Client : *g_Server;
    const SystemAddress sender = toClient ? g_Server->GetPeer().GetInternalID() : g_Client->GetPeer().GetInternalID();
    const std::vector<uint8_t> packet = Wrap(kind, input);
    if (!packet.empty())
        target.GetPeer().InjectPacket(sender, target.GetPeer().GetGuidFromSystemAddress(sender), packet.data(),
                                      packet.size());
    for (NetworkManager* manager : {g_Server, g_Client, g_Second}) {
        manager->Update();
        CheckManager(*manager);
    }
    // Whatever state arrived is sent on from there.
    g_Server->SendStateUpdates();
    g_Client->SendStateUpdates();
    // Each of the three senders keeps at most its share.
    Check(g_Server->GetRPCBuffer().size() <= 3 * kBufferCalls);
    for (NetworkManager* client : {g_Client, g_Second})
        Check(client->GetRPCBuffer().empty());
    ReadStates(input.Rest(), input.RestSize());
    return 0;
}
