#include "Platform/PeerLayer/LightweightDatabaseClient.h"

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Platform/PeerLayer/StringCompressor.h"

#include <algorithm>

namespace {
void WriteText(BitStream& out, const std::string& text, int maxCharacters)
{
    StringCompressor::Instance().EncodeString(text.c_str(), maxCharacters + 1, &out);
}

bool ReadText(BitStream& in, std::string& text, int maxCharacters)
{
    std::vector<char> buffer(static_cast<size_t>(maxCharacters) + 1);
    if (!StringCompressor::Instance().DecodeString(buffer.data(), maxCharacters + 1, &in))
        return false;
    text = buffer.data();
    return true;
}

void WritePassword(BitStream& out, const char* password)
{
    const bool has = password != nullptr && *password != 0;
    out.WriteBit(has);
    if (has)
        WriteText(out, password, LightweightDatabaseClient::kMaxTableNameLength);
}

bool ReadPassword(BitStream& in, bool& has)
{
    std::string ignored;
    return in.ReadBit(has) && (!has || ReadText(in, ignored, LightweightDatabaseClient::kMaxTableNameLength));
}

bool ValidType(uint8_t type)
{
    return type <= static_cast<uint8_t>(DatabaseCellType::kBinary);
}
} // namespace

void DatabaseCell::SetNumber(double value)
{
    Clear();
    isEmpty = false;
    number = value;
}

void DatabaseCell::SetText(const std::string& text)
{
    Clear();
    isEmpty = false;
    type = DatabaseCellType::kString;
    bytes = text;
}

void DatabaseCell::SetBinary(const void* data, size_t size)
{
    Clear();
    isEmpty = false;
    type = DatabaseCellType::kBinary;
    bytes.assign(static_cast<const char*>(data), size);
}

bool DatabaseCell::operator==(const DatabaseCell& other) const
{
    if (isEmpty || other.isEmpty)
        return isEmpty == other.isEmpty;
    if (type != other.type)
        return false;
    return type == DatabaseCellType::kNumeric ? number == other.number : bytes == other.bytes;
}

void LightweightDatabaseClient::OnDetach(RakPeerInterface* peer)
{
    if (m_Peer == peer)
        m_Peer = nullptr;
}

bool LightweightDatabaseClient::SendRequest(const BitStream& request, const SystemAddress& target)
{
    return m_Peer != nullptr && m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* queryPassword,
                                           const SystemAddress& target)
{
    BitStream out;
    WriteQueryTable(out, tableName, queryPassword);
    return SendRequest(out, target);
}

bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* updatePassword, RowUpdateMode mode,
                                          bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cells,
                                          uint8_t cellCount, const SystemAddress& target)
{
    BitStream out;
    WriteUpdateRow(out, tableName, updatePassword, mode, hasRowId, rowId, cells, cellCount);
    return SendRequest(out, target);
}

bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId,
                                          const SystemAddress& target)
{
    BitStream out;
    WriteRemoveRow(out, tableName, removePassword, rowId);
    return SendRequest(out, target);
}

void LightweightDatabaseClient::WriteQueryTable(BitStream& out, const char* tableName, const char* password)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REQUEST));
    out.WriteBytes(kProtocolVersion, sizeof(kProtocolVersion));
    WriteText(out, tableName != nullptr ? tableName : "", kMaxTableNameLength);
    WritePassword(out, password);
    out.Write(static_cast<uint8_t>(0)); // columns
    out.Write(static_cast<uint8_t>(0)); // filters
    out.Write(static_cast<uint8_t>(0)); // row identifiers
}

void LightweightDatabaseClient::WriteUpdateRow(BitStream& out, const char* tableName, const char* password,
                                               RowUpdateMode mode, bool hasRowId, uint32_t rowId,
                                               const DatabaseCellUpdate* cells, uint8_t cellCount)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_UPDATE_ROW));
    out.WriteBytes(kProtocolVersion, sizeof(kProtocolVersion));
    WriteText(out, tableName != nullptr ? tableName : "", kMaxTableNameLength);
    WritePassword(out, password);
    out.Write(static_cast<uint8_t>(mode));
    out.WriteBit(hasRowId);
    if (hasRowId)
        out.Write(rowId);
    out.Write(cellCount);
    for (uint8_t i = 0; i < cellCount; ++i) {
        WriteText(out, cells[i].columnName, kMaxColumnNameLength);
        out.Write(static_cast<uint8_t>(cells[i].columnType));
        WriteCell(out, cells[i].cell);
    }
}

void LightweightDatabaseClient::WriteRemoveRow(BitStream& out, const char* tableName, const char* password,
                                               uint32_t rowId)
{
    out.Write(static_cast<uint8_t>(ID_DATABASE_REMOVE_ROW));
    WriteText(out, tableName != nullptr ? tableName : "", kMaxTableNameLength);
    WritePassword(out, password);
    out.Write(rowId);
}

bool LightweightDatabaseClient::ReadRequest(BitStream& in, DatabaseRequest& request)
{
    request = DatabaseRequest();
    if (!in.Read(request.id))
        return false;
    const bool versioned = request.id == ID_DATABASE_QUERY_REQUEST || request.id == ID_DATABASE_UPDATE_ROW;
    if (!versioned && request.id != ID_DATABASE_REMOVE_ROW)
        return false;
    if (versioned && !in.ReadBytes(request.version, sizeof(request.version)))
        return false;
    if (!ReadText(in, request.tableName, kMaxTableNameLength) || !ReadPassword(in, request.hasPassword))
        return false;
    if (request.id == ID_DATABASE_REMOVE_ROW)
        return in.Read(request.rowId);
    if (request.id == ID_DATABASE_QUERY_REQUEST) {
        uint8_t columns = 0, filters = 0, rows = 0;
        // Only the empty selection (every column of every row) is sent.
        return in.Read(columns) && in.Read(filters) && in.Read(rows) && columns == 0 && filters == 0 && rows == 0;
    }
    uint8_t count = 0;
    if (!in.Read(request.updateMode) || !in.ReadBit(request.hasRowId) ||
        (request.hasRowId && !in.Read(request.rowId)) || !in.Read(count))
        return false;
    for (uint8_t i = 0; i < count; ++i) {
        DatabaseCellUpdate update;
        uint8_t type = 0;
        if (!ReadText(in, update.columnName, kMaxColumnNameLength) || !in.Read(type) || !ValidType(type) ||
            !ReadCell(in, update.cell))
            return false;
        update.columnType = static_cast<DatabaseCellType>(type);
        request.cells.push_back(std::move(update));
    }
    return true;
}

void LightweightDatabaseClient::WriteCell(BitStream& out, const DatabaseCell& cell)
{
    out.WriteBit(cell.isEmpty);
    if (cell.isEmpty)
        return;
    out.Write(static_cast<uint8_t>(cell.type));
    if (cell.type == DatabaseCellType::kNumeric) {
        out.Write(cell.number);
        return;
    }
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(cell.bytes.size(), kMaxCellBytes));
    out.Write(size);
    out.WriteBytes(cell.bytes.data(), size);
}

bool LightweightDatabaseClient::ReadCell(BitStream& in, DatabaseCell& cell)
{
    cell.Clear();
    bool empty = true;
    uint8_t type = 0;
    if (!in.ReadBit(empty))
        return false;
    if (empty)
        return true;
    if (!in.Read(type) || !ValidType(type))
        return false;
    cell.isEmpty = false;
    cell.type = static_cast<DatabaseCellType>(type);
    if (cell.type == DatabaseCellType::kNumeric)
        return in.Read(cell.number);
    uint32_t size = 0;
    // The count is checked against the bytes present before anything is sized by it.
    if (!in.Read(size) || size > kMaxCellBytes || size > in.GetNumberOfUnreadBits() / 8)
        return false;
    cell.bytes.resize(size);
    return in.ReadBytes(cell.bytes.data(), size);
}

void LightweightDatabaseClient::WriteTable(BitStream& out, const DatabaseTable& table)
{
    out.Write(static_cast<uint32_t>(table.columns.size()));
    for (const DatabaseColumn& column : table.columns) {
        WriteText(out, column.name, kMaxColumnNameLength);
        out.Write(static_cast<uint8_t>(column.type));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows) {
        out.Write(row.rowId);
        out.Write(static_cast<uint32_t>(row.cells.size()));
        for (const DatabaseCell& cell : row.cells)
            WriteCell(out, cell);
    }
}

bool LightweightDatabaseClient::ReadTable(BitStream& in, DatabaseTable& table)
{
    table = DatabaseTable();
    uint32_t columns = 0, rows = 0;
    if (!in.Read(columns))
        return false;
    // Every element takes at least one bit, so each loop ends with the bytes present whatever a count claims.
    for (uint32_t i = 0; i < columns; ++i) {
        DatabaseColumn column;
        uint8_t type = 0;
        if (!ReadText(in, column.name, kMaxColumnNameLength) || !in.Read(type) || !ValidType(type))
            return false;
        column.type = static_cast<DatabaseCellType>(type);
        table.columns.push_back(std::move(column));
    }
    if (!in.Read(rows))
        return false;
    for (uint32_t i = 0; i < rows; ++i) {
        DatabaseRow row;
        uint32_t cells = 0;
        if (!in.Read(row.rowId) || !in.Read(cells))
            return false;
        for (uint32_t j = 0; j < cells; ++j) {
            DatabaseCell cell;
            if (!ReadCell(in, cell))
                return false;
            row.cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(row));
    }
    return true;
}

void LightweightDatabaseClient::WriteAddress(BitStream& out, const SystemAddress& address)
{
    out.Write(~address.binaryAddress);
    out.Write(address.port);
}

bool LightweightDatabaseClient::ReadAddress(BitStream& in, SystemAddress& address)
{
    uint32_t complement = 0;
    uint16_t port = 0;
    if (!in.Read(complement) || !in.Read(port))
        return false;
    address.binaryAddress = ~complement;
    address.port = port;
    return true;
}

bool LightweightDatabaseClient::ReadServerMessage(BitStream& in, std::string& text)
{
    text.clear();
    int32_t length = 0;
    if (!in.Read(length))
        return false;
    if (length <= 0)
        return true;
    const size_t present = std::min<size_t>(static_cast<size_t>(length), in.GetNumberOfUnreadBits() / 8);
    text.resize(present);
    return in.ReadBytes(text.data(), present);
}
