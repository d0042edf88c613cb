#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/MasterServerFixture.h"

#include <gtest/gtest.h>

namespace master_server_stand_in_tests {

// A game server (network manager over UDP) and its master server interface against the stand-in on 127.0.0.1.
class MasterServerStandInTest : public MasterServerTest
{
protected:
    void SetUp() override
    {
        MasterServerTest::SetUp();
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        MakeManagers();
        ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
        master->SetMasterServerAddressText("127.0.0.1");
        master->SetMasterServerPort(standIn.Port());
    }

    void Frame()
    {
        manager->Update();
        master->Update();
        standIn.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Runs frames until done() (a network arrival, never a time span), at most 10 s.
    bool WaitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            Frame();
        return done();
    }
    void Register(const std::string& name)
    {
        master->RegisterHost("Courtyard", name, "by the gate");
        ASSERT_TRUE(WaitFor([&] { return master->GetRowIdentifier() != -1; }));
    }
    std::vector<DatabaseCellUpdate> RowAtStandIn()
    {
        const std::vector<MasterServerStandIn::Row> rows = standIn.Rows("Courtyard");
        return rows.size() == 1 ? rows[0].cells : std::vector<DatabaseCellUpdate>();
    }
    double CellNumber(size_t index)
    {
        const std::vector<DatabaseCellUpdate> cells = RowAtStandIn();
        return index < cells.size() ? cells[index].cell.number : -1;
    }
    size_t ManagerSends() const { return CountPrefix(manager->GetPeer().GetCallLog(), "Send "); }
    static size_t CountPrefix(const std::vector<std::string>& log, const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& line : log)
            count += line.rfind(prefix, 0) == 0;
        return count;
    }
    // Sends the stand-in's honest reply to the next query; with a hostile reply first, a row identifier after
    // it marks that both were handled.
    void QueryAnswered(const std::vector<uint8_t>& hostile)
    {
        standIn.SetScript([hostile](const DatabaseRequest& request) {
            if (request.id != ID_DATABASE_QUERY_REQUEST)
                return std::vector<std::vector<uint8_t>>();
            return std::vector<std::vector<uint8_t>>{
                hostile, MasterServerStandIn::Reply(ID_MASTER_SERVER_SET_GUID,
                                                    [](BitStream& out) { out.Write(uint32_t(777)); })};
        });
        master->QueryHostList("Courtyard");
        ASSERT_TRUE(WaitFor([&] { return master->GetRowIdentifier() == 777; }));
        standIn.SetScript(nullptr);
    }

    MasterServerStandIn standIn;
};

TEST_F(MasterServerStandInTest, RegistrationSendsTheHostRowAndGetsItsIdentifier)
{
    manager->SetDebugLevel(1);
    ReportCapture capture;
    Register("Yard");
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("Received identifier 1 from master server"), std::string::npos) << text;
    EXPECT_EQ(CountMessages("OnMasterServerEvent 3"), 1u);
    EXPECT_TRUE(master->IsRegistered());
    const std::vector<DatabaseRequest> requests = standIn.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, ID_DATABASE_UPDATE_ROW);
    EXPECT_EQ(std::vector<uint8_t>(requests[0].version, requests[0].version + 3), (std::vector<uint8_t>{2, 0, 0}));
    EXPECT_EQ(requests[0].tableName, "Courtyard");
    EXPECT_EQ(requests[0].updateMode, RUM_UPDATE_OR_ADD_ROW);
    EXPECT_FALSE(requests[0].hasRowId);
    const std::vector<DatabaseCellUpdate>& cells = requests[0].cells;
    ASSERT_EQ(cells.size(), 8u);
    const char* names[] = {"NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
                           "Port", "Comment"};
    const DatabaseCellType types[] = {
        DatabaseCellType::kNumeric, DatabaseCellType::kString, DatabaseCellType::kNumeric, DatabaseCellType::kNumeric,
        DatabaseCellType::kNumeric, DatabaseCellType::kBinary, DatabaseCellType::kNumeric, DatabaseCellType::kString};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(cells[i].columnName, names[i]);
        EXPECT_EQ(cells[i].columnType, types[i]);
        EXPECT_EQ(cells[i].cell.type, types[i]);
    }
    EXPECT_EQ(cells[0].cell.number, 0);
    EXPECT_EQ(cells[1].cell.bytes, "Yard");
    EXPECT_EQ(cells[2].cell.number, 1);
    EXPECT_EQ(cells[3].cell.number, 9);
    EXPECT_EQ(cells[4].cell.number, 0);
    std::string block("10.1.2.3", 8);
    block.resize(16, '\0');
    block += std::string("192.168.7.9");
    block.resize(32, '\0');
    EXPECT_EQ(cells[5].cell.bytes, block);
    EXPECT_EQ(cells[6].cell.number, PortOf(*manager));
    EXPECT_EQ(cells[7].cell.bytes, "by the gate");

    // Within 2 s another registration does nothing, even with other values.
    const size_t sends = ManagerSends();
    now += 1;
    master->RegisterHost("Other", "Other name", "");
    EXPECT_EQ(ManagerSends(), sends);
    EXPECT_EQ(master->GetGameType(), "Courtyard");
    // An unchanged row is not sent again, neither asked for nor periodically.
    master->SendHostUpdate();
    now += 11;
    Frame();
    EXPECT_EQ(ManagerSends(), sends);
}

TEST_F(MasterServerStandInTest, PeriodicUpdatesFollowTheRateAndTheNameLength)
{
    const struct
    {
        const char* name;
        int rate;
        bool updates;
    } cases[] = {{"Yard", 10, true}, {"Yard", 0, false}, {"Y", 10, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " " + std::to_string(test.rate));
        master->SetUpdateRate(test.rate);
        Register(test.name);
        manager->SetMaxConnections(5);
        now += 11;
        const size_t sends = ManagerSends();
        Frame();
        EXPECT_EQ(ManagerSends(), sends + (test.updates ? 1 : 0));
        if (test.updates) {
            ASSERT_TRUE(WaitFor([&] { return CellNumber(3) == 6; }));
            const DatabaseRequest last = standIn.Requests().back();
            EXPECT_TRUE(last.hasRowId);
            EXPECT_EQ(last.rowId, static_cast<uint32_t>(master->GetRowIdentifier()));
        }
        // The next case starts as a fresh registration.
        manager->Disconnect(200);
        ASSERT_TRUE(WaitFor([&] { return standIn.Rows("Courtyard").empty(); }));
        ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
        now += 3;
    }
}

// A non-dedicated host counts itself as a player and in the limit; a dedicated one does not.
TEST_F(MasterServerStandInTest, ADedicatedHostDoesNotCountItself)
{
    std::vector<NetworkManager*> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(JoinedClient(manager));
    ASSERT_EQ(manager->GetConnectionIDs().size(), 3u);
    Register("Yard");
    EXPECT_EQ(CellNumber(2), 4);
    EXPECT_EQ(CellNumber(3), 9);
    master->SetDedicatedServer(true);
    master->SendHostUpdate();
    ASSERT_TRUE(WaitFor([&] { return CellNumber(2) == 3; }));
    EXPECT_EQ(CellNumber(3), 8);
    for (NetworkManager* client : clients)
        client->Disconnect(0);
}

// Disconnecting removes the row first: the request leaves before the peer shuts down.
TEST_F(MasterServerStandInTest, DisconnectUnregistersFirst)
{
    Register("Yard");
    const int64_t row = master->GetRowIdentifier();
    manager->Disconnect(200);
    EXPECT_EQ(master->GetRowIdentifier(), -1);
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_FALSE(manager->GetPeer().IsActive());
    ASSERT_TRUE(WaitFor([&] { return standIn.CountRequests(ID_DATABASE_REMOVE_ROW) == 1; }));
    const DatabaseRequest removal = standIn.Requests().back();
    EXPECT_EQ(removal.tableName, "Courtyard");
    EXPECT_EQ(removal.rowId, static_cast<uint32_t>(row));
    EXPECT_TRUE(standIn.Rows("Courtyard").empty());
}

TEST_F(MasterServerStandInTest, AQueryListsTheRegisteredHost)
{
    Register("Yard");
    master->QueryHostList("Courtyard");
    ASSERT_TRUE(WaitFor([&] { return CountMessages("OnMasterServerEvent 4") == 1; }));
    ASSERT_EQ(master->GetHostList().size(), 1u);
    const HostData& host = master->GetHostList()[0];
    EXPECT_EQ(host.gameName, "Yard");
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 9);
    EXPECT_EQ(host.IP, (std::vector<std::string>{"10.1.2.3", "192.168.7.9"}));
    EXPECT_EQ(host.port, PortOf(*manager));
    EXPECT_EQ(host.comment, "by the gate");
    EXPECT_EQ(host.guid, manager->GetPeer().GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).ToString());

    // Replies come in order: once the second list is in, the unknown game type has been answered.
    ReportCapture capture;
    master->QueryHostList("Nobody");
    master->QueryHostList("Courtyard");
    ASSERT_TRUE(WaitFor([&] { return CountMessages("OnMasterServerEvent 4") == 2; }));
    EXPECT_TRUE(capture.Contains("Unkown game type")) << capture.Finish();
}

// Replies that claim more than they hold, and a redirect nobody allowed: bounded or ignored.
TEST_F(MasterServerStandInTest, HostileRepliesAreBoundedOrIgnored)
{
    Register("Yard");
    master->QueryHostList("Courtyard");
    ASSERT_TRUE(WaitFor([&] { return master->GetHostList().size() == 1; }));
    const SystemAddress address = master->GetMasterServerAddress();
    const std::vector<uint8_t> honestList = MasterServerStandIn::Reply(ID_DATABASE_QUERY_REPLY, [&](BitStream& out) {
        LightweightDatabaseClient::WriteTable(out, MasterServerStandIn::TableOf(standIn.Rows("Courtyard")));
    });
    // The honest list with its row count (after the columns) or its first row's cell count raised.
    BitStream columnsOnly;
    LightweightDatabaseClient::WriteTable(
        columnsOnly, DatabaseTable{MasterServerStandIn::TableOf(standIn.Rows("Courtyard")).columns, {}});
    const size_t rowsAt = 1 + columnsOnly.GetNumberOfBytesUsed() - 4;
    std::vector<uint8_t> manyRows = honestList;
    manyRows[rowsAt] = 0x7F;
    std::vector<uint8_t> manyCells = honestList;
    manyCells[rowsAt + 4 + 4] = 0x7F;
    const std::vector<uint8_t> longMessage = MasterServerStandIn::Reply(ID_MASTER_SERVER_MSG, [](BitStream& out) {
        out.Write(int32_t(0x7FFFFFFF));
        out.WriteBytes("short", 5);
    });
    const std::vector<uint8_t> redirect =
        MasterServerStandIn::Reply(ID_MASTER_SERVER_UPDATE_SERVER, [](BitStream& out) {
            SystemAddress elsewhere;
            elsewhere.SetBinaryAddress("127.0.0.2");
            elsewhere.port = 4000;
            LightweightDatabaseClient::WriteAddress(out, elsewhere);
            LightweightDatabaseClient::WriteAddress(out, elsewhere);
        });
    const struct
    {
        const char* name;
        std::vector<uint8_t> reply;
        bool emptiesList;
        const char* text;
    } cases[] = {
        {"rows", manyRows, true, nullptr},
        {"cells", manyCells, true, nullptr},
        {"message", longMessage, false, "Message from master server: short"},
        {"redirect", redirect, false, "Ignored a redirect from the master server at 127.0.0.1:"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Back to one listed host.
        messages.clear();
        master->QueryHostList("Courtyard");
        ASSERT_TRUE(WaitFor([&] { return CountMessages("OnMasterServerEvent 4") == 1; }));
        ASSERT_EQ(master->GetHostList().size(), 1u);
        messages.clear();
        std::string text;
        {
            ReportCapture capture;
            QueryAnswered(test.reply);
            text = capture.Finish();
        }
        EXPECT_EQ(master->GetHostList().empty(), test.emptiesList);
        EXPECT_EQ(CountMessages("OnMasterServerEvent 4"), test.emptiesList ? 1u : 0u);
        EXPECT_EQ(master->GetMasterServerAddress(), address);
        if (test.text != nullptr) {
            EXPECT_NE(text.find(test.text), std::string::npos) << text;
        }
        EXPECT_FALSE(Logged(master->GetQueryPeer().GetCallLog(), "Connect 127.0.0.2"));
        EXPECT_FALSE(Logged(manager->GetPeer().GetCallLog(), "Connect 127.0.0.2"));
        master->ProcessPacket(PacketOf({ID_MASTER_SERVER_SET_GUID, 0, 0, 0, 1}, address));
    }
}

} // namespace master_server_stand_in_tests
