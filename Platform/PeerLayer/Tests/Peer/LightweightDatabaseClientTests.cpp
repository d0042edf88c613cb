#include "Platform/PeerLayer/LightweightDatabaseClient.h"
#include "Platform/PeerLayer/RakPeerInterface.h"

#include <gtest/gtest.h>

#include <memory>

namespace lightweight_database_client_tests {

std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// The requests' leading bytes: the version follows the ID in queries and updates only.
TEST(LightweightDatabaseClient, RequestsCarryTheVersionWhereTheyShould)
{
    BitStream query, update, removal;
    LightweightDatabaseClient::WriteQueryTable(query, "Yard", nullptr);
    DatabaseCellUpdate cell{"Port", DatabaseCellType::kNumeric, {}};
    cell.cell.SetNumber(25000);
    LightweightDatabaseClient::WriteUpdateRow(update, "Yard", nullptr, RUM_UPDATE_OR_ADD_ROW, true, 7, &cell, 1);
    LightweightDatabaseClient::WriteRemoveRow(removal, "Yard", nullptr, 7);
    const std::vector<uint8_t> head{2, 0, 0, 0, 0, 0, 4, 'Y', 'a', 'r', 'd'};
    std::vector<uint8_t> expectedQuery{75};
    expectedQuery.insert(expectedQuery.end(), head.begin(), head.end());
    expectedQuery.insert(expectedQuery.end(), {0, 0, 0, 0}); // no password bit, then three zero counts
    EXPECT_EQ(Bytes(query), expectedQuery);
    const std::vector<uint8_t> updateBytes = Bytes(update);
    EXPECT_EQ(updateBytes[0], 76);
    EXPECT_EQ(std::vector<uint8_t>(updateBytes.begin() + 1, updateBytes.begin() + 12), head);
    // 77, the name, a zero bit and the identifier: the bit shifts the identifier by one.
    EXPECT_EQ(Bytes(removal), (std::vector<uint8_t>{77, 0, 0, 0, 4, 'Y', 'a', 'r', 'd', 0, 0, 0, 3, 0x80}));

    for (BitStream* request : {&query, &update, &removal}) {
        BitStream in(request->GetData(), request->GetNumberOfBytesUsed());
        DatabaseRequest read;
        ASSERT_TRUE(LightweightDatabaseClient::ReadRequest(in, read));
        EXPECT_EQ(read.tableName, "Yard");
        EXPECT_FALSE(read.hasPassword);
        if (read.id != ID_DATABASE_QUERY_REQUEST) {
            EXPECT_EQ(read.rowId, 7u);
        }
        if (read.id == ID_DATABASE_UPDATE_ROW) {
            EXPECT_TRUE(read.hasRowId);
            ASSERT_EQ(read.cells.size(), 1u);
            EXPECT_EQ(read.cells[0].columnName, "Port");
            EXPECT_EQ(read.cells[0].cell, cell.cell);
        }
    }
}

DatabaseTable SampleTable()
{
    DatabaseTable table;
    table.columns = {{"Game name", DatabaseCellType::kString}, {"Port", DatabaseCellType::kNumeric}};
    for (uint32_t id : {1u, 2u}) {
        DatabaseRow row;
        row.rowId = id;
        row.cells.resize(3);
        row.cells[0].SetText("Yard " + std::to_string(id));
        row.cells[1].SetNumber(25000 + id);
        row.cells[2].SetBinary("\0\1\2", 3);
        table.rows.push_back(row);
    }
    table.rows[1].cells[1].Clear();
    return table;
}

TEST(LightweightDatabaseClient, TablesRoundTripAndCutTablesFail)
{
    BitStream out;
    LightweightDatabaseClient::WriteTable(out, SampleTable());
    const std::vector<uint8_t> bytes = Bytes(out);
    BitStream in(bytes.data(), bytes.size());
    DatabaseTable read;
    ASSERT_TRUE(LightweightDatabaseClient::ReadTable(in, read));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.columns[1].name, "Port");
    EXPECT_EQ(read.rows[1].rowId, 2u);
    EXPECT_EQ(read.rows[0].cells[0].bytes, "Yard 1");
    EXPECT_EQ(read.rows[0].cells[1].number, 25001);
    EXPECT_TRUE(read.rows[1].cells[1].isEmpty);
    EXPECT_EQ(read.rows[1].cells[2].bytes, std::string("\0\1\2", 3));
    // Every shorter prefix fails instead of reading past its end.
    for (size_t length = 0; length < bytes.size(); ++length) {
        BitStream cut(bytes.data(), length);
        EXPECT_FALSE(LightweightDatabaseClient::ReadTable(cut, read)) << length;
    }
}

// Counts that claim more than the bytes hold fail without sizing anything by them.
TEST(LightweightDatabaseClient, ClaimedCountsAreBoundedByTheBytesPresent)
{
    const auto table = [](const std::function<void(BitStream&)>& body) {
        BitStream out;
        body(out);
        DatabaseTable read;
        BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        return LightweightDatabaseClient::ReadTable(in, read);
    };
    EXPECT_FALSE(table([](BitStream& out) { out.Write(uint32_t(0xFFFFFFFF)); }));
    EXPECT_FALSE(table([](BitStream& out) {
        out.Write(uint32_t(0));
        out.Write(uint32_t(0xFFFFFFFF));
    }));
    for (uint32_t size : {uint32_t(4), LightweightDatabaseClient::kMaxCellBytes + 1, uint32_t(0xFFFFFFFF)})
        EXPECT_FALSE(table([size](BitStream& out) {
            out.Write(uint32_t(0));
            out.Write(uint32_t(1));
            out.Write(uint32_t(1));
            out.Write(uint32_t(1));
            out.WriteBit(false);
            out.Write(uint8_t(2));
            out.Write(size);
            out.WriteBytes("abc", 3);
        })) << size;
    // A type the table does not know.
    EXPECT_FALSE(table([](BitStream& out) {
        out.Write(uint32_t(0));
        out.Write(uint32_t(1));
        out.Write(uint32_t(1));
        out.Write(uint32_t(1));
        out.WriteBit(false);
        out.Write(uint8_t(3));
    }));
}

TEST(LightweightDatabaseClient, MasterServerRepliesReadOnlyWhatIsPresent)
{
    BitStream out;
    out.Write(int32_t(1000));
    out.WriteBytes("hello", 5);
    BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
    std::string text;
    ASSERT_TRUE(LightweightDatabaseClient::ReadServerMessage(in, text));
    EXPECT_EQ(text, "hello");
    BitStream negative;
    negative.Write(int32_t(-5));
    ASSERT_TRUE(LightweightDatabaseClient::ReadServerMessage(negative, text));
    EXPECT_EQ(text, "");

    SystemAddress address, read;
    address.SetBinaryAddress("10.1.2.3");
    address.port = 23466;
    BitStream redirect;
    LightweightDatabaseClient::WriteAddress(redirect, address);
    EXPECT_EQ(Bytes(redirect), (std::vector<uint8_t>{0xFC, 0xFD, 0xFE, 0xF5, 0x5B, 0xAA}));
    ASSERT_TRUE(LightweightDatabaseClient::ReadAddress(redirect, read));
    EXPECT_EQ(read, address);
    EXPECT_FALSE(LightweightDatabaseClient::ReadAddress(redirect, read));
}

// Plug-ins are attached once, let go on detach and when their peer goes; requests need a peer.
TEST(LightweightDatabaseClient, PluginsFollowTheirPeer)
{
    LightweightDatabaseClient client;
    SystemAddress target;
    target.SetBinaryAddress("127.0.0.1");
    target.port = 9;
    EXPECT_FALSE(client.QueryTable("Yard", nullptr, target));
    auto peer = std::make_unique<RakPeerInterface>(PeerBackEnd::kInProcess);
    SocketDescriptor any(0, nullptr);
    ASSERT_TRUE(peer->Startup(3, 1, &any, 1, -99999));
    EXPECT_EQ(peer->GetMaximumNumberOfPeers(), 3);
    EXPECT_EQ(peer->NumberOfConnections(), 0);
    ASSERT_TRUE(peer->Connect("127.0.0.1", 9, nullptr, 0, 0, 12, 500, 0));
    EXPECT_EQ(peer->NumberOfConnections(), 1);
    peer->AttachPlugin(&client);
    peer->AttachPlugin(&client);
    EXPECT_EQ(client.GetPeer(), peer.get());
    peer->DetachPlugin(&client);
    EXPECT_EQ(client.GetPeer(), nullptr);
    peer->AttachPlugin(&client);
    peer.reset();
    EXPECT_EQ(client.GetPeer(), nullptr);
}

} // namespace lightweight_database_client_tests
