#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/MasterServerFixture.h"

#include <gtest/gtest.h>

namespace master_server_interface_tests {

// The interface on the in-process network: what it refuses before anything is sent, how it reads host lists and
// what its clock and quit reset do.
class MasterServerInterfaceTest : public MasterServerTest
{
protected:
    void SetUp() override
    {
        MasterServerTest::SetUp();
        MakeManagers();
    }
    static SystemAddress Somewhere()
    {
        SystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = 23466;
        return address;
    }
    // One row as the master server lists a host: four cells of its own, then the host's cells and its GUID.
    // Empty texts and a port of 0 leave their cells empty.
    static DatabaseRow Row(const std::string& name, const std::string& block, int port, const std::string& guid)
    {
        DatabaseRow row;
        row.cells.resize(13);
        row.cells[4].SetNumber(1);
        if (!name.empty())
            row.cells[5].SetText(name);
        row.cells[6].SetNumber(3.9);
        row.cells[7].SetNumber(8);
        row.cells[8].SetNumber(1);
        if (!block.empty())
            row.cells[9].SetBinary(block.data(), block.size());
        if (port != 0)
            row.cells[10].SetNumber(port);
        row.cells[11].SetText("a comment");
        if (!guid.empty())
            row.cells[12].SetText(guid);
        return row;
    }
    static std::string Slots(const std::vector<std::string>& addresses)
    {
        std::string block;
        for (const std::string& address : addresses) {
            std::string slot = address;
            slot.resize(kLocalAddressSize, '\0');
            block += slot;
        }
        return block;
    }
    static std::vector<uint8_t> HostList(const std::vector<DatabaseRow>& rows)
    {
        DatabaseTable table;
        table.rows = rows;
        return MasterServerStandIn::Reply(ID_DATABASE_QUERY_REPLY,
                                          [&](BitStream& out) { LightweightDatabaseClient::WriteTable(out, table); });
    }
    void Deliver(const std::vector<uint8_t>& bytes) { master->ProcessPacket(PacketOf(bytes, Somewhere())); }
};

TEST_F(MasterServerInterfaceTest, RegistrationRefusalsSendTheirEventAndNothingElse)
{
    const struct
    {
        const char* type;
        const char* name;
        bool running;
        const char* error;
        const char* event;
    } cases[] = {
        {"Courtyard", "Yard", false, "It's not possible to register a host until it is running.",
         "OnMasterServerEvent 2"},
        {"", "Yard", true, "Empty game type given during host registration, aborting", "OnMasterServerEvent 0"},
        {"Courtyard", "", true, "Empty game name given during host registration, aborting", "OnMasterServerEvent 1"},
    };
    master->SetMasterServerAddressText("127.0.0.1");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        if (test.running)
            ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
        else
            manager->Disconnect(0);
        messages.clear();
        manager->GetPeer().ClearCallLog();
        ReportCapture capture;
        master->RegisterHost(test.type, test.name, "");
        EXPECT_TRUE(capture.Contains(test.error)) << capture.Finish();
        EXPECT_EQ(messages, (std::vector<std::string>{test.event}));
        EXPECT_TRUE(manager->GetPeer().GetCallLog().empty());
        EXPECT_FALSE(master->IsRegistrationPending());
        EXPECT_FALSE(master->IsRegistered());
    }
}

// With no address named (the default host is empty) neither peer connects anywhere.
TEST_F(MasterServerInterfaceTest, WithTheDefaultsNothingConnects)
{
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    manager->GetPeer().ClearCallLog();
    ReportCapture capture;
    master->RegisterHost("Courtyard", "Yard", "");
    master->QueryHostList("Courtyard");
    master->SendHostUpdate();
    master->Update();
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("Cannot resolve master server address, you must be connected to the internet before using "
                        "it or set the address to something accessible to you."),
              std::string::npos)
        << text;
    for (RakPeerInterface* peer : {&manager->GetPeer(), &master->GetQueryPeer()}) {
        EXPECT_FALSE(Logged(peer->GetCallLog(), "Connect")) << peer->GetCallLog().size();
        EXPECT_FALSE(Logged(peer->GetCallLog(), "Send"));
    }
    EXPECT_FALSE(master->GetQueryPeer().IsActive());
    EXPECT_FALSE(master->IsRegistrationPending());
    EXPECT_FALSE(master->IsQueryPending());
}

TEST_F(MasterServerInterfaceTest, HostListRowsAreReadByPosition)
{
    master->QueryHostList("Courtyard"); // stores the game type; nothing resolves
    const std::string guid = "1234567890";
    ReportCapture capture;
    Deliver(HostList({
        Row("Yard", Slots({"10.1.2.3", "192.168.7.9"}), 25000, guid),
        Row("Short block", std::string(20, '1'), 25001, guid),
        Row("", Slots({"10.0.0.1"}), 25002, guid),
        Row("No port", Slots({"10.0.0.1"}), 0, guid),
        Row("No GUID", Slots({"10.0.0.1"}), 25003, ""),
        Row("No block", "", 25004, guid),
        // A full slot has no terminator; an empty slot ends the list.
        Row("Full slot", Slots({"255.255.255.2551", "", "10.9.9.9"}), 25005, guid),
    }));
    const std::string text = capture.Finish();
    EXPECT_EQ(messages, (std::vector<std::string>{"OnMasterServerEvent 4"}));
    const std::vector<HostData>& hosts = master->GetHostList();
    ASSERT_EQ(hosts.size(), 3u) << text;
    EXPECT_EQ(hosts[0].gameType, "Courtyard");
    EXPECT_EQ(hosts[0].gameName, "Yard");
    EXPECT_EQ(hosts[0].useNat, 1);
    EXPECT_EQ(hosts[0].connectedPlayers, 3);
    EXPECT_EQ(hosts[0].playerLimit, 8);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].IP, (std::vector<std::string>{"10.1.2.3", "192.168.7.9"}));
    EXPECT_EQ(hosts[0].port, 25000);
    EXPECT_EQ(hosts[0].comment, "a comment");
    EXPECT_EQ(hosts[0].guid, guid);
    EXPECT_EQ(hosts[1].gameName, "Short block");
    EXPECT_TRUE(hosts[1].IP.empty());
    EXPECT_NE(text.find("Malformed data inside IP information packet. Size was 20.000000"), std::string::npos);
    EXPECT_EQ(hosts[2].IP, (std::vector<std::string>{"255.255.255.2551"}));
    size_t malformed = 0;
    for (size_t at = 0;
         (at = text.find("Received malformed data in the host list from the master server\n", at)) != std::string::npos;
         ++at)
        ++malformed;
    EXPECT_EQ(malformed, 4u) << text;
}

TEST_F(MasterServerInterfaceTest, AnUnreadableTableStillEmptiesTheListAndReports)
{
    Deliver(HostList({Row("Yard", Slots({"10.1.2.3"}), 25000, "1")}));
    ASSERT_EQ(master->GetHostList().size(), 1u);
    std::vector<uint8_t> cut = HostList({Row("Yard", Slots({"10.1.2.3"}), 25000, "1")});
    cut.resize(cut.size() - 3);
    for (const std::vector<uint8_t>& reply : {cut, std::vector<uint8_t>{ID_DATABASE_QUERY_REPLY}}) {
        Deliver(HostList({Row("Yard", Slots({"10.1.2.3"}), 25000, "1")}));
        messages.clear();
        Deliver(reply);
        EXPECT_TRUE(master->GetHostList().empty());
        EXPECT_EQ(messages, (std::vector<std::string>{"OnMasterServerEvent 4"}));
    }
}

TEST_F(MasterServerInterfaceTest, RepliesAndQueriesThatOnlyReport)
{
    const struct
    {
        std::vector<uint8_t> reply;
        const char* text;
    } cases[] = {
        {{ID_DATABASE_UNKNOWN_TABLE}, "Unkown game type"},
        {{ID_DATABASE_INCORRECT_PASSWORD}, "Incorrect master server password"},
        {MasterServerStandIn::Reply(ID_MASTER_SERVER_MSG,
                                    [](BitStream& out) {
                                        out.Write(int32_t(5));
                                        out.WriteBytes("hello", 5);
                                    }),
         "Message from master server: hello"},
    };
    for (const auto& test : cases) {
        ReportCapture capture;
        Deliver(test.reply);
        EXPECT_TRUE(capture.Contains(test.text)) << capture.Finish();
    }
    ReportCapture capture;
    master->QueryHostList("");
    EXPECT_TRUE(capture.Contains("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_TRUE(messages.empty());
}

// The query peer is shut down once 20 s passed without a query while the host does not register.
TEST_F(MasterServerInterfaceTest, TheQueryPeerShutsDownAfterTwentyIdleSeconds)
{
    master->SetMasterServerAddressText("127.0.0.1");
    master->SetMasterServerPort(9);
    master->QueryHostList("Courtyard");
    ASSERT_TRUE(master->GetQueryPeer().IsActive());
    EXPECT_TRUE(Logged(master->GetQueryPeer().GetCallLog(), "Startup 1 30 port 0 -99999"));
    EXPECT_TRUE(Logged(master->GetQueryPeer().GetCallLog(), "Connect 127.0.0.1:9 attempts 12 interval 500"));
    EXPECT_TRUE(master->IsQueryPending());
    now += MasterServerInterface::kQueryPeerIdleTime;
    master->Update();
    EXPECT_TRUE(master->GetQueryPeer().IsActive());
    now += 1;
    master->Update();
    EXPECT_FALSE(master->GetQueryPeer().IsActive());
    EXPECT_TRUE(Logged(master->GetQueryPeer().GetCallLog(), "Shutdown 50"));
}

TEST_F(MasterServerInterfaceTest, TheQuitResetsTheInterface)
{
    master->SetMasterServerAddressText("10.0.0.7");
    master->SetMasterServerPort(4000);
    master->SetUpdateRate(0);
    master->SetDedicatedServer(true);
    Deliver(MasterServerStandIn::Reply(ID_MASTER_SERVER_SET_GUID, [](BitStream& out) { out.Write(uint32_t(42)); }));
    ASSERT_EQ(master->GetRowIdentifier(), 42);
    Deliver(HostList({Row("Yard", Slots({"10.1.2.3"}), 25000, "1")}));
    master->ApplicationQuitHook();
    EXPECT_EQ(master->GetMasterServerPort(), 23466);
    EXPECT_EQ(master->GetMasterServerAddressText(), "");
    EXPECT_EQ(master->GetUpdateRate(), 10);
    EXPECT_EQ(master->GetRowIdentifier(), -1);
    EXPECT_FALSE(master->GetDedicatedServer());
    EXPECT_TRUE(master->GetHostList().empty());
    EXPECT_TRUE(master->GetGameType().empty());
}

// A server ignores a disconnect from the master server's old address (after a redirect); another peer's
// disconnect is handled as usual.
TEST_F(MasterServerInterfaceTest, AServerIgnoresTheOldMasterServersDisconnect)
{
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    SystemAddress old = Somewhere();
    old.port = 7000;
    manager->SetMasterServerAddress(old);
    SystemAddress other = old;
    other.port = 7001;
    for (const SystemAddress& sender : {old, other}) {
        const uint8_t notice = ID_DISCONNECTION_NOTIFICATION;
        manager->GetPeer().InjectPacket(sender, RakNetGUID(), &notice, 1);
        ReportCapture capture;
        manager->Update();
        EXPECT_EQ(capture.Contains("A client which was not in the connected player list disconnected."),
                  sender == other)
            << capture.Finish();
    }
}

// The peer layer's notices from the master server, on a client (no server running).
TEST_F(MasterServerInterfaceTest, ConnectionNoticesReachScripts)
{
    const struct
    {
        uint8_t id;
        const char* message;
        const char* error;
    } cases[] = {
        {ID_CONNECTION_ATTEMPT_FAILED, "OnFailedToConnectToMasterServer 15", "Failed to connect to master server at "},
        {ID_ALREADY_CONNECTED, "OnFailedToConnectToMasterServer 16", "Already connected to the master server"},
        {ID_DISCONNECTION_NOTIFICATION, "OnDisconnectedFromMasterServer 19", nullptr},
        {ID_CONNECTION_LOST, "OnDisconnectedFromMasterServer 20", "Connection with master server lost"},
        {ID_CONNECTION_BANNED, "OnFailedToConnectToMasterServer 22", "Temporarily banned from the master server"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        messages.clear();
        ReportCapture capture;
        Deliver({test.id});
        EXPECT_EQ(messages, (std::vector<std::string>{test.message}));
        if (test.error != nullptr) {
            EXPECT_TRUE(capture.Contains(test.error)) << capture.Finish();
        }
    }
}

// Allowed, a redirect on a client moves the queries to the new master server and hands the facilitator on.
TEST_F(MasterServerInterfaceTest, AnAllowedRedirectMovesTheQueries)
{
    master->SetFollowRedirects(true);
    master->SetMasterServerAddressText("127.0.0.1");
    master->SetMasterServerPort(9);
    master->QueryHostList("Courtyard");
    SystemAddress next, facilitator;
    next.SetBinaryAddress("127.0.0.1");
    next.port = 10;
    facilitator = next;
    facilitator.port = 11;
    master->ProcessPacket(PacketOf(MasterServerStandIn::Reply(ID_MASTER_SERVER_UPDATE_SERVER,
                                                              [&](BitStream& out) {
                                                                  LightweightDatabaseClient::WriteAddress(out, next);
                                                                  LightweightDatabaseClient::WriteAddress(out,
                                                                                                          facilitator);
                                                              }),
                                   master->GetMasterServerAddress()));
    EXPECT_EQ(master->GetMasterServerAddress(), next);
    EXPECT_EQ(manager->GetFacilitatorAddress(), facilitator);
    const std::vector<std::string>& log = master->GetQueryPeer().GetCallLog();
    EXPECT_TRUE(Logged(log, "Shutdown 200"));
    EXPECT_TRUE(Logged(log, "Connect 127.0.0.1:10 attempts 12 interval 500"));
}

} // namespace master_server_interface_tests
