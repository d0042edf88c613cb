// Injects arbitrary bytes as a packet into a server or a client of one in-process game (first input byte pair
// chooses), runs a frame of both, and reads view IDs and packed states from the same bytes, in plain mode and
// against a reference taken from the input. Whatever arrives, the peer types stay 0, 1 or 2, player IDs stay
// unique, and reads never run past the stream.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"

#include <set>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

NetworkManager* g_Server = nullptr;
NetworkManager* g_Client = nullptr;

NetworkManager* MakeManager()
{
    auto* manager = static_cast<NetworkManager*>(
        ProduceObject(NetworkManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    manager->Reset();
    manager->AwakeAfterLoad(0);
    return manager;
}

// A server with one joined client; rebuilt whenever an input left them otherwise.
void JoinedGame()
{
    if (g_Server && g_Client && g_Server->GetPeerType() == NetworkManager::kServer &&
        g_Client->GetPeerType() == NetworkManager::kClient && g_Server->GetPlayerList().size() == 1 &&
        g_Client->GetPlayerList().size() == 1)
        return;
    if (!g_Server) {
        g_Server = MakeManager();
        g_Client = MakeManager();
    }
    g_Server->SetDebugLevel(-1);
    g_Client->SetDebugLevel(-1);
    g_Server->InitializeServer(4, 0, false);
    g_Client->ConnectToAddress("127.0.0.1", g_Server->GetPeer().GetInternalID().port, 0, "");
    for (int frame = 0; frame < 20 && g_Client->GetPeerType() != NetworkManager::kClient; ++frame) {
        g_Server->Update();
        g_Client->Update();
    }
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
    JoinedGame();
    NetworkManager& target = toClient ? *g_Client : *g_Server;
    const SystemAddress sender = toClient ? g_Server->GetPeer().GetInternalID() : g_Client->GetPeer().GetInternalID();
    if (input.RestSize() > 0)
        target.GetPeer().InjectPacket(sender, target.GetPeer().GetGuidFromSystemAddress(sender), input.Rest(),
                                      input.RestSize());
    g_Server->Update();
    g_Client->Update();
    CheckManager(*g_Server);
    CheckManager(*g_Client);
    ReadStates(input.Rest(), input.RestSize());
    return 0;
}
