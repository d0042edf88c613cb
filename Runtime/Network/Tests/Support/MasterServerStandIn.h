#pragma once

#include "Platform/PeerLayer/LightweightDatabaseClient.h"
#include "Platform/PeerLayer/RakPeerInterface.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small master server on the peer layer over UDP on 127.0.0.1 (any free port): a table per game type, a row per
// registered host with an identifier (replied as 200), host-list replies (78, or 79 for an unknown game type) and
// removal. A script may answer a request instead (hostile replies). Pumped by the test's frame, or by a thread of
// its own (Start) when other programs talk to it.
class MasterServerStandIn
{
public:
    struct Row
    {
        uint32_t id = 0;
        SystemAddress owner;
        RakNetGUID guid;
        std::vector<DatabaseCellUpdate> cells;
    };
    // Replies to send for a request instead of the normal ones; an empty list lets the request through.
    using Script = std::function<std::vector<std::vector<uint8_t>>(const DatabaseRequest& request)>;

    MasterServerStandIn()
    {
        m_Peer = std::make_unique<RakPeerInterface>(PeerBackEnd::kUdp);
        SocketDescriptor socket(0, nullptr);
        m_Peer->Startup(32, 1, &socket, 1, -99999);
        m_Peer->SetMaximumIncomingConnections(32);
    }
    ~MasterServerStandIn() { Stop(); }

    unsigned short Port() const { return m_Peer->GetInternalID().port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }

    void Start()
    {
        m_Stop = false;
        m_Thread = std::thread([this] {
            while (!m_Stop) {
                Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }

    // Handles everything that arrived.
    void Pump()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        while (Packet* packet = m_Peer->Receive()) {
            Handle(*packet);
            m_Peer->DeallocatePacket(packet);
        }
    }

    void SetScript(Script script)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Script = std::move(script);
    }
    // Sends raw bytes to a connected peer.
    bool SendRaw(const SystemAddress& target, const std::vector<uint8_t>& bytes)
    {
        BitStream out(bytes.data(), bytes.size());
        return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
    }

    std::vector<DatabaseRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    size_t CountRequests(uint8_t id) const
    {
        size_t count = 0;
        for (const DatabaseRequest& request : Requests())
            count += request.id == id;
        return count;
    }
    std::vector<Row> Rows(const std::string& table) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Tables.find(table);
        return found != m_Tables.end() ? found->second : std::vector<Row>();
    }
    // Peers that connected, in order.
    std::vector<SystemAddress> Peers() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Connected;
    }
    RakPeerInterface& Peer() { return *m_Peer; }

    // The table a host-list reply carries: four columns of the server's own, the eight host cells and the GUID.
    static DatabaseTable TableOf(const std::vector<Row>& rows)
    {
        DatabaseTable table;
        const char* own[] = {"System address", "System port", "Last ping", "Created"};
        for (const char* name : own)
            table.columns.push_back({name, DatabaseCellType::kNumeric});
        for (const DatabaseCellUpdate& update : rows.empty() ? std::vector<DatabaseCellUpdate>() : rows[0].cells)
            table.columns.push_back({update.columnName, update.columnType});
        table.columns.push_back({"GUID", DatabaseCellType::kString});
        for (const Row& row : rows) {
            DatabaseRow out;
            out.rowId = row.id;
            out.cells.resize(4);
            out.cells[0].SetNumber(row.owner.binaryAddress);
            out.cells[1].SetNumber(row.owner.port);
            for (const DatabaseCellUpdate& update : row.cells)
                out.cells.push_back(update.cell);
            DatabaseCell guid;
            guid.SetText(row.guid.ToString());
            out.cells.push_back(guid);
            table.rows.push_back(std::move(out));
        }
        return table;
    }
    static std::vector<uint8_t> Reply(uint8_t id, const std::function<void(BitStream&)>& body = nullptr)
    {
        BitStream out;
        out.Write(id);
        if (body)
            body(out);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
    }

private:
    void Handle(const Packet& packet)
    {
        if (packet.length == 0)
            return;
        if (packet.data[0] == ID_NEW_INCOMING_CONNECTION) {
            m_Connected.push_back(packet.systemAddress);
            return;
        }
        BitStream in(packet.data, packet.length);
        DatabaseRequest request;
        if (!LightweightDatabaseClient::ReadRequest(in, request))
            return;
        m_Requests.push_back(request);
        if (m_Script) {
            const std::vector<std::vector<uint8_t>> replies = m_Script(request);
            for (const std::vector<uint8_t>& reply : replies)
                SendRaw(packet.systemAddress, reply);
            if (!replies.empty())
                return;
        }
        std::vector<Row>& rows = m_Tables[request.tableName];
        if (request.id == ID_DATABASE_QUERY_REQUEST) {
            const auto found = m_Tables.find(request.tableName);
            if (found == m_Tables.end() || found->second.empty()) {
                SendRaw(packet.systemAddress, Reply(ID_DATABASE_UNKNOWN_TABLE));
                return;
            }
            const DatabaseTable table = TableOf(rows);
            SendRaw(packet.systemAddress, Reply(ID_DATABASE_QUERY_REPLY, [&](BitStream& out) {
                        LightweightDatabaseClient::WriteTable(out, table);
                    }));
        } else if (request.id == ID_DATABASE_UPDATE_ROW) {
            for (Row& row : rows)
                if (request.hasRowId && row.id == request.rowId && row.owner == packet.systemAddress) {
                    row.cells = request.cells;
                    return;
                }
            Row row;
            row.id = ++m_LastRowId;
            row.owner = packet.systemAddress;
            row.guid = packet.guid;
            row.cells = request.cells;
            rows.push_back(row);
            SendRaw(packet.systemAddress, Reply(ID_MASTER_SERVER_SET_GUID, [&](BitStream& out) { out.Write(row.id); }));
        } else
            for (auto it = rows.begin(); it != rows.end(); ++it)
                if (it->id == request.rowId && it->owner == packet.systemAddress) {
                    rows.erase(it);
                    break;
                }
    }

    std::unique_ptr<RakPeerInterface> m_Peer;
    mutable std::mutex m_Mutex;
    std::map<std::string, std::vector<Row>> m_Tables;
    std::vector<DatabaseRequest> m_Requests;
    std::vector<SystemAddress> m_Connected;
    Script m_Script;
    uint32_t m_LastRowId = 0;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
};
