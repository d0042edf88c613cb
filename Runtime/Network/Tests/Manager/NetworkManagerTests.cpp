#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/CallLog.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"

#include <gtest/gtest.h>

namespace network_manager_tests {

class NetworkJoin : public NetworkTest, public testing::WithParamInterface<PeerBackEnd>
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        RakNetworkFactory::SetPeerBackEnd(GetParam());
    }
};

TEST_P(NetworkJoin, ClientsJoinGetPlayerIDsAndLeave)
{
    NetworkManager* server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(server->GetPeerType(), NetworkManager::kServer);
    EXPECT_EQ(server->GetPlayerID(), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"OnServerInitialized 0"}));
    messages.clear();

    NetworkManager* client = MakeManager();
    ASSERT_EQ(client->ConnectToAddress("127.0.0.1", PortOf(*server), 0, ""), 0);
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
    RunFrames({server, client}, [&] { return client->GetPeerType() == NetworkManager::kClient; });
    ASSERT_EQ(client->GetPeerType(), NetworkManager::kClient);
    EXPECT_EQ(client->GetPlayerID(), 1);
    ASSERT_EQ(client->GetPlayerList().size(), 1u);
    EXPECT_EQ(client->GetPlayerList()[0].playerID, 0);
    EXPECT_EQ(client->GetPlayerList()[0].address.port, PortOf(*server));
    EXPECT_EQ(messages, (std::vector<std::string>{"OnPlayerConnected 1", "OnConnectedToServer"}));
    // A second welcome from the server lists nobody twice.
    const uint8_t welcome[] = {NET_WELCOME, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 50, 0, 0, 0, 0};
    client->GetPeer().InjectPacket(client->GetPlayerList()[0].address, UNASSIGNED_RAKNET_GUID, welcome,
                                   sizeof(welcome));
    client->Update();
    EXPECT_EQ(client->GetPlayerList().size(), 1u);
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_EQ(client->GetViewIDAllocator().FindOwner(NetworkViewID::AllocatedID(50)), 1);
    EXPECT_EQ(server->GetViewIDAllocator().FindOwner(NetworkViewID::AllocatedID(149)), 1);
    EXPECT_EQ(server->GetConnectionIDs(), (std::vector<int>{1}));

    NetworkManager* second = MakeManager();
    ASSERT_EQ(second->ConnectToAddress("127.0.0.1", PortOf(*server), 0, ""), 0);
    RunFrames({server, second}, [&] { return second->GetPeerType() == NetworkManager::kClient; });
    EXPECT_EQ(second->GetPlayerID(), 2);
    EXPECT_EQ(server->GetConnectionIDs(), (std::vector<int>{1, 2}));

    messages.clear();
    client->Disconnect(200);
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
    EXPECT_EQ(client->GetPlayerID(), -1);
    RunFrames({server}, [&] { return Received("OnPlayerDisconnected 1"); });
    EXPECT_EQ(messages, (std::vector<std::string>{"OnDisconnectedFromServer 19", "OnPlayerDisconnected 1"}));
    EXPECT_EQ(server->GetConnectionIDs(), (std::vector<int>{2}));

    // The server going away reaches the remaining client as a disconnection.
    messages.clear();
    server->Disconnect(200);
    RunFrames({second}, [&] { return second->GetPeerType() == NetworkManager::kDisconnected; });
    EXPECT_EQ(messages, (std::vector<std::string>{"OnDisconnectedFromServer 19", "OnDisconnectedFromServer 19"}));
    EXPECT_TRUE(second->GetPlayerList().empty());
}

TEST_P(NetworkJoin, AWrongPasswordFailsToConnect)
{
    NetworkManager* server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    server->SetIncomingPassword("gate");
    EXPECT_EQ(server->GetIncomingPassword(), "gate");
    NetworkManager* client = MakeManager();
    messages.clear();
    ReportCapture capture;
    ASSERT_EQ(client->ConnectToAddress("127.0.0.1", PortOf(*server), 0, "wall"), 0);
    RunFrames({server, client}, [&] { return Received("OnFailedToConnect 23"); });
    EXPECT_EQ(messages, (std::vector<std::string>{"OnFailedToConnect 23"}));
    EXPECT_TRUE(capture.Contains("The remote system is using a password and has refused our connection because we "
                                 "did not set the correct password."));
    EXPECT_TRUE(server->GetConnectionIDs().empty());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, NetworkJoin, testing::Values(PeerBackEnd::kInProcess, PeerBackEnd::kUdp),
                         [](const testing::TestParamInfo<PeerBackEnd>& info) {
                             return info.param == PeerBackEnd::kUdp ? std::string("Udp") : std::string("InProcess");
                         });

using NetworkMessages = NetworkTest;

TEST_F(NetworkMessages, TheWelcomeCarriesPlayerIDsAndTheNewPlayersBatches)
{
    NetworkManager* server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // A bare peer joins so the test sees the server's messages as they travel.
    RakPeerInterface peer(PeerBackEnd::kInProcess);
    SocketDescriptor any(0, nullptr);
    ASSERT_TRUE(peer.Startup(2, 1, &any, 1, -99999));
    SystemAddress serverAddress = server->GetPeer().GetInternalID();
    ASSERT_TRUE(peer.Connect("127.0.0.1", serverAddress.port, "", 0, 0, 12, 500, 0));
    std::vector<uint8_t> welcome;
    RunFrames({server}, [&] {
        while (Packet* packet = peer.Receive()) {
            if (packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED) {
                BitStream join;
                join.Write(static_cast<uint8_t>(NET_JOIN_REQUEST));
                join.Write(static_cast<int32_t>(kNetworkProtocolVersion));
                peer.Send(&join, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false);
            } else if (packet->data[0] == NET_WELCOME)
                welcome.assign(packet->data, packet->data + packet->length);
            peer.DeallocatePacket(packet);
        }
        return !welcome.empty();
    });
    ASSERT_EQ(welcome.size(), 1u + 4 * 7);
    // Asking again registers nobody new.
    BitStream again;
    again.Write(static_cast<uint8_t>(NET_JOIN_REQUEST));
    again.Write(static_cast<int32_t>(kNetworkProtocolVersion));
    ReportCapture capture;
    peer.Send(&again, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false);
    RunFrames({server}, [&] { return capture.Contains("Ignored another join request"); });
    EXPECT_EQ(server->GetConnectionIDs(), (std::vector<int>{1}));
    BitStream stream(welcome.data(), welcome.size());
    uint8_t id = 0;
    int32_t fields[7] = {};
    stream.Read(id);
    for (int32_t& field : fields)
        ASSERT_TRUE(stream.Read(field));
    EXPECT_EQ(id, NET_WELCOME);
    // Version 1, server player 0, new player 1, batch size 50, two batches: 1 and 2 (0 is the server's).
    const int32_t expected[7] = {1, 0, 1, 50, 2, 1, 2};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fields[i], expected[i]) << i;
    EXPECT_EQ(messages, (std::vector<std::string>{"OnServerInitialized 0", "OnPlayerConnected 1"}));
}

TEST_F(NetworkMessages, DispatchReportsWhatItCannotHandle)
{
    NetworkManager* server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    SystemAddress sender;
    sender.SetBinaryAddress("127.0.0.1");
    sender.port = 4321;

    ReportCapture capture;
    EXPECT_EQ(server->ConnectToAddressList({}, 25000, 0, ""), -4);
    // Nine bytes that start with a time stamp are too short to hold another ID: 27 itself is unhandled.
    const uint8_t nine[9] = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1};
    server->GetPeer().InjectPacket(sender, UNASSIGNED_RAKNET_GUID, nine, sizeof(nine));
    // Ten bytes dispatch by the tenth: here a server refusing new connections.
    const uint8_t ten[10] = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, ID_NO_FREE_INCOMING_CONNECTIONS};
    server->GetPeer().InjectPacket(sender, UNASSIGNED_RAKNET_GUID, ten, sizeof(ten));
    const uint8_t nat = ID_NAT_TARGET_UNRESPONSIVE;
    server->GetPeer().InjectPacket(sender, UNASSIGNED_RAKNET_GUID, &nat, 1);
    messages.clear();
    server->Update();
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("Empty host IP list given in Connect"), std::string::npos);
    EXPECT_NE(text.find("Unhandled message 27 from 127.0.0.1:4321"), std::string::npos);
    EXPECT_NE(text.find("The system we attempted to connect to is not accepting new connections."), std::string::npos);
    EXPECT_NE(text.find("Unhandled message 70 from 127.0.0.1:4321"), std::string::npos);
    EXPECT_EQ(messages, (std::vector<std::string>{"OnFailedToConnect 18"}));
}

TEST_F(NetworkMessages, AClientClosesIncomingConnections)
{
    NetworkManager* client = MakeManager();
    ASSERT_EQ(client->ConnectToAddress("127.0.0.1", 9, 0, ""), 0);
    SystemAddress sender;
    sender.SetBinaryAddress("127.0.0.1");
    sender.port = 9;
    const uint8_t incoming = ID_NEW_INCOMING_CONNECTION;
    client->GetPeer().InjectPacket(sender, UNASSIGNED_RAKNET_GUID, &incoming, 1);
    client->GetPeer().ClearCallLog();
    ReportCapture capture;
    client->Update();
    EXPECT_TRUE(capture.Contains("New incoming connection but not a server."));
    EXPECT_EQ(FindCallLogLines(client->GetPeer().GetCallLog(), "CloseConnection 127.0.0.1:9 notify").size(), 1u);
}

TEST_F(NetworkMessages, SettingsFollowTheirRules)
{
    NetworkManager* server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    server->SetMaxConnections(-1);
    EXPECT_EQ(server->GetMaxConnections(), 0);
    EXPECT_EQ(server->GetPeer().GetMaximumIncomingConnections(), 0);

    ReportCapture capture;
    server->InitializeSecurity();
    server->CloseConnection(5, true);
    // A second server on the same port cannot start.
    NetworkManager* other = MakeManager();
    EXPECT_EQ(other->InitializeServer(4, PortOf(*server), false), -2);
    // Counts and ports beyond the peer's 16-bit fields cannot start a server either.
    EXPECT_EQ(other->InitializeServer(70000, 0, false), -2);
    EXPECT_EQ(other->InitializeServer(4, 70000, false), -2);
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("You may not be connected when initializing security layer."), std::string::npos);
    EXPECT_NE(text.find("Couldn't close connection because the player is not connected."), std::string::npos);
    EXPECT_NE(text.find("Failed to initialize network interface. Is the listen port already in use?"),
              std::string::npos);
    EXPECT_EQ(other->GetPeerType(), NetworkManager::kDisconnected);

    // A disconnected manager sends nothing when disconnecting again.
    messages.clear();
    other->Disconnect(0);
    EXPECT_TRUE(messages.empty());
}

} // namespace network_manager_tests
