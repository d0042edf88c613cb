#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/PeerTypes.h"
#include "Platform/PeerLayer/PluginInterface.h"

#include <cstdint>
#include <string>
#include <vector>

// Requests to a table server and its replies (the first byte of each message).
enum DatabaseMessageID : uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    // A master server's own replies: a row's identifier, a redirect and a text message.
    ID_MASTER_SERVER_SET_GUID = 200,
    ID_MASTER_SERVER_UPDATE_SERVER = 201,
    ID_MASTER_SERVER_MSG = 202,
};

enum class DatabaseCellType : uint8_t
{
    kNumeric = 0,
    kString = 1,
    kBinary = 2,
};

// One cell: empty, or a number (double), a text or raw bytes (both kept in `bytes`).
struct DatabaseCell
{
    bool isEmpty = true;
    DatabaseCellType type = DatabaseCellType::kNumeric;
    double number = 0;
    std::string bytes;

    void Clear() { *this = DatabaseCell(); }
    void SetNumber(double value);
    void SetText(const std::string& text);
    void SetBinary(const void* data, size_t size);
    bool operator==(const DatabaseCell& other) const;
    bool operator!=(const DatabaseCell& other) const { return !(*this == other); }
};

struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseCellType columnType = DatabaseCellType::kNumeric;
    DatabaseCell cell;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = DatabaseCellType::kNumeric;
};

struct DatabaseRow
{
    uint32_t rowId = 0;
    std::vector<DatabaseCell> cells;
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

enum RowUpdateMode : uint8_t
{
    RUM_UPDATE_EXISTING_ROW = 0,
    RUM_UPDATE_OR_ADD_ROW = 1,
    RUM_ADD_NEW_ROW = 2,
};

// A request as the table server reads it back.
struct DatabaseRequest
{
    uint8_t id = 0;
    uint8_t version[3] = {0, 0, 0};
    std::string tableName;
    bool hasPassword = false;
    uint8_t updateMode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<DatabaseCellUpdate> cells;
};

// The client side of a table server, attached to the peer it sends through. Query and update requests carry the
// protocol version after the message ID; the remove request does not. Texts travel through the StringCompressor
// (table names at most 32 characters, column names 64); a cell is an empty bit, then its type byte and a double
// or a 32-bit byte count and the bytes. A table is a 32-bit column count, each column's name and type, a 32-bit
// row count, and per row its 32-bit identifier, a 32-bit cell count and the cells. Readers take counts only as
// far as the bytes present: a count that claims more fails the read, and nothing is sized by it.
class LightweightDatabaseClient : public PluginInterface
{
public:
    static constexpr int kMaxTableNameLength = 32;
    static constexpr int kMaxColumnNameLength = 64;
    // The longest text or byte block one cell carries.
    static constexpr uint32_t kMaxCellBytes = 64u << 10;
    static constexpr uint8_t kProtocolVersion[3] = {2, 0, 0};

    void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
    void OnDetach(RakPeerInterface* peer) override;
    RakPeerInterface* GetPeer() const { return m_Peer; }

    // Each sends one request to the target (high priority, reliable and ordered, channel 0); false when the
    // client is not attached or the peer refused the send. A null password sends none.
    bool QueryTable(const char* tableName, const char* queryPassword, const SystemAddress& target);
    bool UpdateRow(const char* tableName, const char* updatePassword, RowUpdateMode mode, bool hasRowId, uint32_t rowId,
                   const DatabaseCellUpdate* cells, uint8_t cellCount, const SystemAddress& target);
    bool RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, const SystemAddress& target);

    static void WriteQueryTable(BitStream& out, const char* tableName, const char* password);
    static void WriteUpdateRow(BitStream& out, const char* tableName, const char* password, RowUpdateMode mode,
                               bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cells, uint8_t cellCount);
    static void WriteRemoveRow(BitStream& out, const char* tableName, const char* password, uint32_t rowId);
    // Reads a whole request, ID byte included; false for anything else or a short one.
    static bool ReadRequest(BitStream& in, DatabaseRequest& request);

    static void WriteCell(BitStream& out, const DatabaseCell& cell);
    static bool ReadCell(BitStream& in, DatabaseCell& cell);
    // The table after the reply's ID byte.
    static void WriteTable(BitStream& out, const DatabaseTable& table);
    static bool ReadTable(BitStream& in, DatabaseTable& table);

    // The master server's replies after their ID byte. An address is the complement of its 4 bytes, then the
    // port. A message is a signed 32-bit length and its text, of which only the bytes present are read.
    static void WriteAddress(BitStream& out, const SystemAddress& address);
    static bool ReadAddress(BitStream& in, SystemAddress& address);
    static bool ReadServerMessage(BitStream& in, std::string& text);

private:
    bool SendRequest(const BitStream& request, const SystemAddress& target);

    RakPeerInterface* m_Peer = nullptr;
};
