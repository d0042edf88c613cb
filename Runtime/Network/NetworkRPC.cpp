// Where remote procedure calls go: a client sends everything to its server, which passes calls on to the other
// players, keeps the buffered ones for players that join later and filters both ways by group.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/NetworkManager.h"

namespace {
uint32_t GroupBit(int group)
{
    return 1u << (static_cast<uint32_t>(group) & 31u);
}

void ReportRPCError(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportError);
}

// Every call leaves reliable and in order on channel 0.
bool SendCall(RakPeerInterface& peer, const char* name, const BitStream* stream, PacketPriority priority,
              const SystemAddress& target, const uint64_t* timestamp)
{
    return peer.RPC(name, stream, priority, RELIABLE_ORDERED, 0, target, false, timestamp);
}
} // namespace

void NetworkManager::RegisterRPC(const char* name, RPCFunction handler)
{
    m_Peer->RegisterAsRemoteProcedureCall(name, std::move(handler));
}

void NetworkManager::BroadcastRPC(const char* name, int mode, const BitStream* stream, const NetworkViewID& viewID,
                                  int group)
{
    const uint64_t now = RakNet::GetTime();
    if (m_PeerType == kClient) {
        // Every mode goes to the server, which passes the call on.
        if (!SendCall(*m_Peer, name, stream, HIGH_PRIORITY, m_ServerAddress, &now))
            NetworkError("Couldn't send RPC function '%s' to server\n", name);
    } else if (m_PeerType == kServer) {
        SendRPCToAll(name, stream, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        NetworkInfo("Sent RPC call '%s' to all connected clients\n", name);
        if (mode & kRPCBuffered)
            AddRPCToBuffer(name, m_PlayerID, viewID, group, stream);
    }
}

void NetworkManager::SendRPCToAll(const char* name, const BitStream* stream, PacketPriority priority,
                                  const SystemAddress& excluded, const uint64_t* timestamp, int group)
{
    const uint32_t bit = GroupBit(group);
    for (const ConnectedPlayer& player : m_Players) {
        if (player.address == excluded || (player.sendGroupMask & bit) == 0 || player.disconnecting)
            continue;
        if (!SendCall(*m_Peer, name, stream, priority, player.address, timestamp))
            NetworkError("Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::SendRPCToPlayer(const char* name, const ConnectedPlayer& player, const BitStream* stream,
                                     int group)
{
    const uint64_t now = RakNet::GetTime();
    if (!MaySendTo(player.address, group))
        return;
    if (!SendCall(*m_Peer, name, stream, HIGH_PRIORITY, player.address, &now))
        NetworkError("Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::RelayRPCToPlayer(const char* name, const BitStream* stream, int playerID)
{
    const SystemAddress address = GetPlayerAddress(playerID);
    if (address == UNASSIGNED_SYSTEM_ADDRESS) {
        NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name, playerID);
        return;
    }
    const uint64_t now = RakNet::GetTime();
    if (!SendCall(*m_Peer, name, stream, HIGH_PRIORITY, address, &now))
        NetworkError("Couldn't relay RPC call '%s'", name);
}

bool NetworkManager::ForwardArrivingRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                                        const uint64_t* timestamp, const SystemAddress& sender, const BitStream* stream)
{
    NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString(true).c_str());
    if (m_PeerType != kServer)
        return true;
    // Only players pass calls on or fill the buffer: a peer still joining, or none at all, is refused.
    const int senderID = GetPlayerIDForAddress(sender);
    if (senderID == -1) {
        NetworkError("Refused RPC '%s' from %s, which is not a connected player", name, sender.ToString(true).c_str());
        return false;
    }
    const int targets = mode & 3;
    if (targets == kRPCOthers || targets == kRPCAll)
        SendRPCToAll(name, stream, HIGH_PRIORITY, sender, timestamp, group);
    if (mode & kRPCBuffered)
        AddRPCToBuffer(name, senderID, viewID, group, stream);
    return true;
}

void NetworkManager::SetRPCBufferLimits(size_t calls, size_t bytes)
{
    m_RPCBufferCalls = calls;
    m_RPCBufferBytes = bytes;
}

void NetworkManager::AddRPCToBuffer(const char* name, int senderPlayerID, const NetworkViewID& viewID, int group,
                                    const BitStream* stream)
{
    const size_t bytes = stream != nullptr ? stream->GetNumberOfBytesUsed() : 0;
    BufferUse& use = m_RPCBufferUse[senderPlayerID];
    // One player cannot fill the server's memory: past its share the call still went out, unbuffered.
    if (use.calls + 1 > m_RPCBufferCalls || use.bytes + bytes > m_RPCBufferBytes) {
        if (m_RPCBufferFullReported.insert(senderPlayerID).second)
            NetworkError("The RPC buffer holds the most calls player %d may buffer (%zu calls, %zu bytes): its "
                         "further buffered calls are delivered but not buffered",
                         senderPlayerID, m_RPCBufferCalls, m_RPCBufferBytes);
        return;
    }
    BufferedRPC entry;
    entry.name = name;
    entry.senderPlayerID = senderPlayerID;
    entry.viewID = viewID;
    entry.group = group;
    entry.stream = std::make_unique<BitStream>();
    if (stream != nullptr && stream->GetNumberOfBitsUsed() != 0)
        entry.stream->WriteStreamBits(stream->GetData(), stream->GetNumberOfBitsUsed());
    m_RPCBuffer.push_back(std::move(entry));
    use.calls += 1;
    use.bytes += bytes;
    NetworkInfo("Added RPC '%s' to buffer.", name);
}

void NetworkManager::SendBufferedRPCs(const ConnectedPlayer& player)
{
    const uint64_t now = RakNet::GetTime();
    for (const BufferedRPC& call : m_RPCBuffer)
        if (!SendCall(*m_Peer, call.name.c_str(), call.stream.get(), HIGH_PRIORITY, player.address, &now))
            ReportRPCError("Couldn't send buffered RPCs to client");
}

void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType != kClient) {
        RemoveBufferedRPCs(playerID, viewID, groupMask);
        return;
    }
    m_Scratch.Reset();
    m_Scratch.Write(static_cast<uint8_t>(NET_PURGE_RPCS));
    m_Scratch.Write(static_cast<int32_t>(playerID));
    viewID.Write(m_Scratch);
    m_Scratch.Write(groupMask);
    if (m_Peer->Send(&m_Scratch, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false))
        NetworkInfo("Sent remove RPCs player command to server");
    else
        NetworkError("Failed to send remove RPCs command to network");
}

void NetworkManager::RemoveBufferedRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    const bool anyView = viewID == NetworkViewID::GetUnassignedViewID();
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();) {
        if ((groupMask & GroupBit(it->group)) == 0 || (!anyView && it->viewID != viewID) ||
            (playerID != -1 && playerID != it->senderPlayerID)) {
            ++it;
            continue;
        }
        NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                    it->viewID.ToString().c_str(), it->senderPlayerID, it->group);
        BufferUse& use = m_RPCBufferUse[it->senderPlayerID];
        use.calls -= 1;
        use.bytes -= it->stream->GetNumberOfBytesUsed();
        it = m_RPCBuffer.erase(it);
        ++removed;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceivePurgeRPCs()
{
    const SystemAddress sender = m_Packet->systemAddress;
    m_Scratch.SetData(m_Packet->data, m_Packet->length);
    m_Scratch.IgnoreBytes(1);
    int32_t playerID = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    m_Scratch.Read(playerID);
    viewID.Read(m_Scratch);
    m_Scratch.Read(groupMask);
    if (m_PeerType != kServer)
        return;
    // A client removes only its own calls: -1 stands for its own ID, any other player's is refused.
    const int senderID = GetPlayerIDForAddress(sender);
    if (senderID == -1) {
        NetworkError("Refused the remove RPCs command from %s, which is not a connected player",
                     sender.ToString(true).c_str());
        return;
    }
    if (playerID == -1)
        playerID = senderID;
    if (playerID != senderID) {
        NetworkError("Refused the remove RPCs command of player %d for the calls of player %d: a client may only "
                     "remove its own calls",
                     senderID, playerID);
        return;
    }
    RemoveBufferedRPCs(playerID, viewID, groupMask);
}

void NetworkManager::ClearRPCBuffer()
{
    m_RPCBuffer.clear();
    m_RPCBufferUse.clear();
    m_RPCBufferFullReported.clear();
}

bool NetworkManager::MayReceiveFrom(const SystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return (player.receiveGroupMask & GroupBit(group)) != 0;
    return false;
}

bool NetworkManager::MaySendTo(const SystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return (player.sendGroupMask & GroupBit(group)) != 0;
    NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected",
                address.ToString(true).c_str());
    return false;
}

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID) {
            player.receiveGroupMask =
                enabled ? player.receiveGroupMask | GroupBit(group) : player.receiveGroupMask & ~GroupBit(group);
            return;
        }
    ReportRPCError("SetReceivingEnabled failed because the player is not connected.");
}

void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID) {
            NetworkInfo(enabled ? "Enabling sending group %d for player %d"
                                : "Disabling sending group %d for player %d",
                        group, playerID);
            player.sendGroupMask =
                enabled ? player.sendGroupMask | GroupBit(group) : player.sendGroupMask & ~GroupBit(group);
            return;
        }
    ReportRPCError("SetSendingEnabled failed because the player is not connected.");
}

void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    m_SendGroupMask = enabled ? m_SendGroupMask | GroupBit(group) : m_SendGroupMask & ~GroupBit(group);
}

bool NetworkManager::IsGroupSendingEnabled(int group) const
{
    return (m_SendGroupMask & GroupBit(group)) != 0;
}
