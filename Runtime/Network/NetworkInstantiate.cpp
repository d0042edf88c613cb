// View-ID batches, network instantiation and destruction, and the four internal calls that carry them.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

#include <string>

namespace {
constexpr int kInstantiatedScriptClassID = 114;
constexpr const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
constexpr const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
constexpr const char* kNetworkInstantiate = "__RPCNetworkInstantiate";
constexpr const char* kNetworkDestroy = "__RPCNetworkDestroy";
// The shortest view ID on the wire: a payload cannot hold more IDs than its bits allow.
constexpr size_t kMinViewIDBits = 16;

void ReportInstantiateError(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportError);
}

BitStream CallArguments(const RPCParameters& call)
{
    BitStream stream;
    stream.WriteStreamBits(call.input, call.numberOfBitsOfData);
    return stream;
}

// Visits the object's views in component order, then its children depth first. Counting adds one per view;
// assigning hands out the next ID per view and sets `count` to -1 when the IDs run out first.
void CountOrAssignViewIDs(GameObject& gameObject, const NetworkViewID*& cursor, int& count, bool assign)
{
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        if (component == nullptr || !IsDerivedFrom(*component, NetworkView::kClassID))
            continue;
        if (!assign) {
            ++count;
            continue;
        }
        if (count <= 0) {
            count = -1;
            return;
        }
        static_cast<NetworkView*>(component)->SetViewID(*cursor++);
        --count;
    }
    Transform* transform = gameObject.QueryTransform();
    for (size_t child = 0; transform != nullptr && child < transform->GetChildrenCount(); ++child) {
        if (assign && count < 0)
            return;
        if (GameObject* next = transform->GetChild(child).GetGameObjectPtr())
            CountOrAssignViewIDs(*next, cursor, count, assign);
    }
}

void SendOnNetworkInstantiate(GameObject& gameObject, const RPCMessageInfo& info)
{
    RPCScriptHost* host = GetRPCScriptHost();
    for (size_t index = 0; host != nullptr && index < gameObject.GetComponentCount(); ++index) {
        if (gameObject.GetComponentClassIDAtIndex(index) != kInstantiatedScriptClassID)
            continue;
        Component& behaviour = gameObject.GetComponentAtIndex(index);
        if (!host->HasInstance(behaviour)) {
            ReportInstantiateError(std::string("Network instantiated object, ") + gameObject.GetName() +
                                   ", has a missing script component attached");
            continue;
        }
        host->SendNetworkInstantiate(behaviour, info);
    }
    Transform* transform = gameObject.QueryTransform();
    for (size_t child = 0; transform != nullptr && child < transform->GetChildrenCount(); ++child)
        if (GameObject* next = transform->GetChild(child).GetGameObjectPtr())
            SendOnNetworkInstantiate(*next, info);
}

// Clones join the lists of the manager in the manager-context slot: while one manager instantiates, the slot
// names it, so that two managers in one process each keep their own views.
class SlotHolder
{
public:
    explicit SlotHolder(Object* manager) : m_Previous(ManagerContext::Get().GetManager(ManagerContext::kNetworkManager))
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, manager);
    }
    ~SlotHolder() { ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, m_Previous); }
    SlotHolder(const SlotHolder&) = delete;
    SlotHolder& operator=(const SlotHolder&) = delete;

private:
    Object* m_Previous;
};

GameObject* GameObjectOf(Object& object)
{
    if (IsDerivedFrom(object, GameObject::kClassID))
        return static_cast<GameObject*>(&object);
    if (IsDerivedFrom(object, Component::kClassID))
        return static_cast<Component&>(object).GetGameObjectPtr();
    return nullptr;
}
} // namespace

void NetworkManager::RegisterInternalRPCs()
{
    RegisterRPC(kRequestViewIDBatch, [this](RPCParameters* call) { ReceiveViewIDBatchRequest(*call); });
    RegisterRPC(kReceiveViewIDBatch, [this](RPCParameters* call) { ReceiveViewIDBatch(*call); });
    RegisterRPC(kNetworkInstantiate, [this](RPCParameters* call) { ReceiveNetworkInstantiate(*call); });
    RegisterRPC(kNetworkDestroy, [this](RPCParameters* call) { ReceiveNetworkDestroy(*call); });
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_ViewIDAllocator.BatchesNeeded();
    if (m_PeerType == kServer) {
        for (int i = 0; i < needed; ++i)
            m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(m_PlayerID));
    } else if (m_PeerType == kClient) {
        m_ViewIDAllocator.AddOutstandingRequests(needed);
        for (int i = 0; i < needed; ++i)
            if (!m_Peer->RPC(kRequestViewIDBatch, nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false,
                             nullptr))
                ReportInstantiateError("Failed to request view id batch");
    }
    const NetworkViewID id = m_ViewIDAllocator.NextFreeViewID();
    if (id == NetworkViewID::GetUnassignedViewID())
        ReportInstantiateError(
            "Failed to allocate view id because no NetworkView's were available to allocate from. You "
            "should increase the minimum client NetworkViewID count.");
    NetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::ReceiveViewIDBatchRequest(const RPCParameters& call)
{
    const int playerID = GetPlayerIDForAddress(call.sender);
    if (m_PeerType != kServer || playerID == -1) {
        NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // A batch whose IDs would pass what the wire form carries is never handed out.
    const uint64_t size = static_cast<uint64_t>(m_ViewIDAllocator.GetBatchSize());
    if ((static_cast<uint64_t>(m_ViewIDAllocator.GetBatchCount()) + 1) * size > kMaxAllocatedViewID) {
        NetworkError("Refused a view id batch to player %d: every batch is handed out", playerID);
        return;
    }
    const int batch = m_ViewIDAllocator.AllocateBatch(playerID);
    BitStream stream;
    stream.Write(static_cast<int32_t>(batch));
    if (m_Peer->RPC(kReceiveViewIDBatch, &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, call.sender, false, nullptr))
        NetworkLog("Sent batch %d of size %d to %d\n", batch, m_ViewIDAllocator.GetBatchSize(), playerID);
    else
        NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(const RPCParameters& call)
{
    BitStream stream = CallArguments(call);
    int32_t batch = -1;
    const uint64_t size = static_cast<uint64_t>(m_ViewIDAllocator.GetBatchSize());
    if (!stream.Read(batch) || call.sender != m_ServerAddress || m_PeerType != kClient || batch <= 0 ||
        (static_cast<uint64_t>(batch) + 1) * size > kMaxAllocatedViewID) {
        NetworkError("Failed receiving RPC batch index");
        return;
    }
    m_ViewIDAllocator.FeedAvailableBatch(batch);
    m_ViewIDAllocator.AddOutstandingRequests(-1);
}

Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kDisconnected) {
        NetworkError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* gameObject = GameObjectOf(prefab);
    if (gameObject == nullptr) {
        NetworkError("The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    auto found = m_PrefabToAsset.find(gameObject->GetInstanceID());
    if (found == m_PrefabToAsset.end()) {
        NetworkError("The object %s must be a prefab in the project view.", gameObject->GetName());
        return nullptr;
    }
    int componentIndex = -1;
    for (size_t index = 0; &prefab != gameObject && index < gameObject->GetComponentCount(); ++index)
        if (gameObject->GetComponentPtrAtIndex(index) == &prefab)
            componentIndex = static_cast<int>(index);
    int count = 0;
    const NetworkViewID* none = nullptr;
    CountOrAssignViewIDs(*gameObject, none, count, false);
    std::vector<NetworkViewID> ids;
    ids.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ids.push_back(AllocateViewID());

    BitStream payload;
    payload.Write(static_cast<int32_t>(group));
    for (uint32_t word : found->second.data)
        payload.Write(word);
    payload.Write(static_cast<int8_t>(componentIndex));
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        payload.Write(value);
    payload.Write(static_cast<int32_t>(count));
    for (const NetworkViewID& id : ids)
        id.Write(payload);
    BroadcastRPC(kNetworkInstantiate, kRPCAll | kRPCBuffered, &payload,
                 ids.empty() ? NetworkViewID::GetUnassignedViewID() : ids.front(), group);
    payload.ResetReadPointer();
    return InstantiateFromStream(payload, m_Peer->GetInternalID(), RakNet::GetTime());
}

Object* NetworkManager::InstantiateFromStream(BitStream& stream, const SystemAddress& sender, uint64_t timestamp,
                                              bool* wellFormed)
{
    if (wellFormed != nullptr)
        *wellFormed = false;
    int32_t group = 0;
    NetworkAssetGUID guid;
    uint8_t componentIndex = 0;
    float values[7] = {};
    int32_t count = 0;
    bool read = stream.Read(group);
    for (uint32_t& word : guid.data)
        read = read && stream.Read(word);
    read = read && stream.Read(componentIndex);
    for (float& value : values)
        read = read && stream.Read(value);
    read = read && stream.Read(count);
    // The count is checked against the bits present before the IDs are stored.
    if (!read || count < 0 || static_cast<uint64_t>(count) * kMinViewIDBits > stream.GetNumberOfUnreadBits()) {
        NetworkError("Network.Instantiate received a payload that does not hold what it announces");
        return nullptr;
    }
    std::vector<NetworkViewID> ids(static_cast<size_t>(count));
    for (NetworkViewID& id : ids)
        if (!id.Read(stream)) {
            NetworkError("Network.Instantiate received a payload that does not hold what it announces");
            return nullptr;
        }
    if (wellFormed != nullptr)
        *wellFormed = true;

    const NetworkPrefabEntry* entry = nullptr;
    for (const NetworkPrefabEntry& candidate : m_AssetToPrefab.entries)
        if (candidate.first == guid)
            entry = &candidate;
    if (entry == nullptr) {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                     "project");
        return nullptr;
    }
    GameObject* prefab = entry->second;
    if (prefab == nullptr) {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (componentIndex != 255) {
        if (componentIndex >= prefab->GetComponentCount()) {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(componentIndex);
    }
    SlotHolder slot(this);
    CloneRemapTable table;
    Object* clone = InstantiateObjectNoAwake(source, Vector3f(values[0], values[1], values[2]),
                                             Quaternionf(values[3], values[4], values[5], values[6]), table);
    GameObject* cloned = clone != nullptr ? GameObjectOf(*clone) : nullptr;
    if (cloned == nullptr)
        return clone;
    const NetworkViewID* cursor = ids.data();
    int remaining = count;
    CountOrAssignViewIDs(*cloned, cursor, remaining, true);
    if (remaining != 0)
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeAfterClone(table);
    const RPCMessageInfo info{static_cast<double>(timestamp) / 1000.0, GetPlayerIDForAddress(sender),
                              ids.empty() ? NetworkViewID::GetUnassignedViewID() : ids.front()};
    SendOnNetworkInstantiate(*cloned, info);
    return clone;
}

void NetworkManager::ReceiveNetworkInstantiate(const RPCParameters& call)
{
    BitStream stream = CallArguments(call);
    int32_t group = 0;
    if (!stream.Read(group)) {
        NetworkError("Network.Instantiate received a payload that does not hold what it announces");
        return;
    }
    if (!MayReceiveFrom(call.sender, group)) {
        NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    stream.ResetReadPointer();
    bool wellFormed = false;
    InstantiateFromStream(stream, call.sender, call.remoteTimestamp, &wellFormed);
    // A payload that does not read is not passed on or kept for later players.
    if (!wellFormed)
        return;
    stream.ResetReadPointer();
    ForwardArrivingRPC(kNetworkInstantiate, kRPCAll | kRPCBuffered, NetworkViewID::GetUnassignedViewID(), group,
                       call.hasTimestamp ? &call.remoteTimestamp : nullptr, call.sender, &stream);
}

void NetworkManager::DestroyViewID(const NetworkViewID& viewID)
{
    if (m_DebugLevel > 0)
        ReportMessage(("Destroying object with view ID '" + viewID.ToString() + "'").c_str(), 0, "", 0, kReportLog);
    NetworkView* view = FindNetworkView(viewID);
    if (view == nullptr) {
        ReportInstantiateError("Couldn't destroy object because the associate network view was not found");
        return;
    }
    const int group = view->GetGroup();
    DestroyObjectFromScript(view->GetGameObjectPtr(), -1.0f);
    m_Scratch.Reset();
    viewID.Write(m_Scratch);
    if (m_PeerType != kClient) {
        SendRPCToAll(kNetworkDestroy, &m_Scratch, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
        return;
    }
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerID == 0) {
            SendRPCToPlayer(kNetworkDestroy, player, &m_Scratch, group);
            return;
        }
}

void NetworkManager::ReceiveNetworkDestroy(const RPCParameters& call)
{
    BitStream stream = CallArguments(call);
    NetworkViewID viewID;
    if (!viewID.Read(stream)) {
        NetworkError("Network.Destroy received a payload without a view ID");
        return;
    }
    NetworkLog("Network destroying view ID '%s'", viewID.ToString().c_str());
    // A client may destroy only what it owns: the server neither destroys nor passes on anything else.
    const int senderID = GetPlayerIDForAddress(call.sender);
    if (m_PeerType == kServer && (senderID == -1 || GetViewIDOwner(viewID) != senderID)) {
        NetworkError("Refused Network.Destroy of view ID '%s' from player %d, which does not own it",
                     viewID.ToString().c_str(), senderID);
        return;
    }
    int group = 0;
    if (NetworkView* view = FindNetworkView(viewID)) {
        group = view->GetGroup();
        DestroyObjectFromScript(view->GetGameObjectPtr(), -1.0f);
    } else
        NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (m_PeerType == kServer) {
        stream.ResetReadPointer();
        SendRPCToAll(kNetworkDestroy, &stream, HIGH_PRIORITY, call.sender, nullptr, group);
    }
}

void NetworkManager::DestroyPlayerObjects(int playerID)
{
    if (m_PeerType == kClient && playerID != m_PlayerID) {
        NetworkError("A client can only destroy his own player objects, %d is a remote player", playerID);
        return;
    }
    NetworkInfo("Destroying objects belonging to player %d", playerID);
    // The IDs are gathered first: destroying changes the lists.
    std::vector<NetworkViewID> owned;
    for (const NetworkViewList* list : {&m_SynchronisedViews, &m_UnsynchronisedViews})
        list->ForEach([&](NetworkView& view) {
            if (GetViewIDOwner(view.GetViewID()) == playerID)
                owned.push_back(view.GetViewID());
        });
    for (const NetworkViewID& id : owned)
        DestroyViewID(id);
    if (owned.empty())
        ReportMessage(("No objects for the given player ID were deleted " + std::to_string(playerID)).c_str(), 0, "", 0,
                      kReportLog);
}
