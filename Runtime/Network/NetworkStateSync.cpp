// The manager's side of network views: their lists, look-ups, scope indices, the send tick and arriving state.
#include "Runtime/Network/NetworkManager.h"

#include "Platform/PeerLayer/PeerTypes.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <string>

NetworkView* NetworkManager::FindNetworkView(const NetworkViewID& viewID) const
{
    const auto match = [&](const NetworkView& view) { return view.GetViewID() == viewID; };
    NetworkView* view = m_SynchronisedViews.Find(match);
    if (view == nullptr)
        view = m_UnsynchronisedViews.Find(match);
    if (view == nullptr)
        ReportMessage(
            ("View ID " + viewID.ToString() + " not found during lookup. Strange behaviour may occur").c_str(), 0, "",
            0, kReportError);
    return view;
}

NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const
{
    const auto same = [&](const NetworkView& other) { return &other != &view && other.GetViewID() == viewID; };
    if (viewID.m_Type == NetworkViewID::kSceneID && viewID.m_ID != 0 && m_SynchronisedViews.Find(same) == nullptr &&
        m_UnsynchronisedViews.Find(same) == nullptr)
        return viewID;
    ReportMessage(("Fixing invalid scene view ID " + viewID.ToString()).c_str(), 0, "", 0, kReportLog);
    return NextSceneViewID();
}

NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t highest = 0;
    m_AllViews.ForEach([&](NetworkView& view) {
        const NetworkViewID& id = view.GetViewID();
        if (id.m_Type == NetworkViewID::kSceneID && id.m_ID > highest)
            highest = id.m_ID;
    });
    return NetworkViewID::SceneID(highest + 1, 0);
}

int NetworkManager::AllocateScopeIndex()
{
    for (size_t index = 0; index < m_UsedScopeIndices.size(); ++index)
        if (!m_UsedScopeIndices[index]) {
            m_UsedScopeIndices[index] = true;
            // The index's last player may have had initial states: its next player starts afresh.
            const int slot = static_cast<int>(index);
            m_AllViews.ForEach([slot](NetworkView& view) {
                view.SetInitialStateSent(slot, false);
                view.SetScopeSlot(slot, true);
            });
            return slot;
        }
    m_UsedScopeIndices.push_back(true);
    const int slot = static_cast<int>(m_UsedScopeIndices.size()) - 1;
    m_AllViews.ForEach([slot](NetworkView& view) { view.SetScopeSlot(slot, true); });
    return slot;
}

void NetworkManager::SendStateUpdates()
{
    const SystemAddress own = m_Peer->GetInternalID();
    m_SynchronisedViews.ForEach([&](NetworkView& view) {
        if (!IsGroupSendingEnabled(view.GetGroup()))
            return;
        if (IsServer())
            view.SendState(view.GetOwnerAddress(), true);
        else if (view.GetOwnerAddress() == own && own != UNASSIGNED_SYSTEM_ADDRESS)
            view.SendState(m_ServerAddress, false);
    });
}

void NetworkManager::ReceiveStateUpdate(const SystemAddress& sender)
{
    m_Scratch.SetData(m_Packet->data, m_Packet->length);
    uint8_t id = 0;
    m_Scratch.Read(id);
    double timestamp = -1.0;
    if (id == ID_TIMESTAMP) {
        uint64_t time = 0;
        m_Scratch.Read(time);
        timestamp = static_cast<double>(time) / 1000.0;
        m_Scratch.Read(id);
    }
    NetworkViewID viewID;
    viewID.Read(m_Scratch);
    const int senderID = GetPlayerIDForAddress(sender);
    NetworkView* view = FindNetworkView(viewID);
    if (view == nullptr) {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist",
                     viewID.ToString().c_str());
        return;
    }
    if (!MayReceiveFrom(sender, view->GetGroup())) {
        NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (IsClient()) {
        if (view->GetOwnerAddress() != UNASSIGNED_SYSTEM_ADDRESS) {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress) {
            NetworkError("State update was received from someone else than the server. Packet was ignored. Sender "
                         "was %s",
                         sender.ToString(true).c_str());
            return;
        }
    } else if (IsServer() && (senderID == -1 || senderID == m_PlayerID || GetViewIDOwner(viewID) != senderID)) {
        // A server takes a view's state only from the player that owns the view.
        NetworkError("State update for view ID %s from player %d, who does not own it, was refused",
                     viewID.ToString().c_str(), senderID);
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    view->ReceiveState(m_Scratch, info, id);
}
