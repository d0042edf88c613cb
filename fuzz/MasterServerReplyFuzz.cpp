// Feeds arbitrary bytes to the master server interface as one of the master server's replies (the first byte pair
// chooses 78, 79, 80, 200, 201 or 202; the rest follows the ID byte). Whatever arrives, every listed host has a
// port, its addresses come from whole 16-byte slots of at most 15 characters, the list is no
// longer than the reply could describe, a redirect changes no address (redirects are off), and the table reader
// reads no further than the bytes present.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/LightweightDatabaseClient.h"
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkAddresses.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "Runtime/Objects/ManagerContext.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

MasterServerInterface* g_Master = nullptr;

MasterServerInterface& Interface()
{
    if (g_Master == nullptr) {
        NetworkManager* manager = MakeNetworkManager();
        manager->SetDebugLevel(-1);
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, manager);
        g_Master = static_cast<MasterServerInterface*>(
            ProduceObject(MasterServerInterface::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        g_Master->Reset();
        g_Master->AwakeAfterLoad(0);
        ManagerContext::Get().SetManager(ManagerContext::kMasterServerInterface, g_Master);
        g_Master->SetMasterServerAddressText("127.0.0.1");
    }
    return *g_Master;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    StartObjectModelOnce(RegisterNetworkClassCallbacks);
    static const uint8_t kReplies[] = {ID_DATABASE_QUERY_REPLY,        ID_DATABASE_UNKNOWN_TABLE,
                                       ID_DATABASE_INCORRECT_PASSWORD, ID_MASTER_SERVER_SET_GUID,
                                       ID_MASTER_SERVER_UPDATE_SERVER, ID_MASTER_SERVER_MSG};
    FuzzInput input(data, size);
    const uint8_t id = kReplies[input.TakeSize(sizeof(kReplies) - 1)];
    Packet packet;
    packet.bytes.push_back(id);
    packet.bytes.insert(packet.bytes.end(), input.Rest(), input.Rest() + input.RestSize());
    packet.data = packet.bytes.data();
    packet.length = static_cast<unsigned int>(packet.bytes.size());
    packet.bitSize = packet.length * 8;
    MasterServerInterface& master = Interface();
    const SystemAddress before = master.GetMasterServerAddress();
    packet.systemAddress = before;
    master.ProcessPacket(packet);

    Check(master.GetMasterServerAddress() == before);
    // A listed row holds at least a game name, a block, a port and a GUID: well over 8 bytes.
    Check(master.GetHostList().size() * 8 <= packet.length);
    for (const HostData& host : master.GetHostList()) {
        Check(host.port != 0 && host.gameType.empty());
        Check(host.IP.size() * kLocalAddressSize <= packet.length);
        for (const std::string& address : host.IP)
            Check(!address.empty() && address.size() <= static_cast<size_t>(kLocalAddressSize) &&
                  address.find('\0') == std::string::npos);
    }

    // The table reader on its own: never past the bytes present.
    BitStream table(packet.data + 1, packet.length - 1);
    DatabaseTable read;
    LightweightDatabaseClient::ReadTable(table, read);
    Check(table.GetReadOffset() <= table.GetNumberOfBitsUsed());
    for (const DatabaseRow& row : read.rows)
        for (const DatabaseCell& cell : row.cells)
            Check(cell.bytes.size() <= LightweightDatabaseClient::kMaxCellBytes && cell.bytes.size() < packet.length);
    master.ClearHostList();
    return 0;
}
