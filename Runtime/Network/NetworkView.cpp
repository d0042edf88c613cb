#include "Runtime/Network/NetworkView.h"

#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

#include <optional>
#include <string>

namespace {
// Observed kinds, tested in this order.
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimationClassID = 111;
constexpr int kMonoBehaviourClassID = 114;
constexpr int kRigidbodyStateFloats = 13;

constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;

ScriptStateSerializer g_ScriptStateSerializer = nullptr;

void SetBit(std::vector<bool>& bits, size_t index, bool value)
{
    if (index >= bits.size())
        bits.resize(index + 1, false);
    bits[index] = value;
}

const char* InText(bool inScope)
{
    return inScope ? "in" : "out of";
}

void SerializeTransform(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    // A short payload changes nothing: only whole states are applied.
    if (packer.IsReading() && packer.IsOK())
        transform.SetLocalPositionRotationScale(position, rotation, scale);
}

void SerializeRigidbody(Component& body, StatePacker& packer)
{
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return;
    float state[kRigidbodyStateFloats] = {};
    if (!packer.IsReading())
        physics->GetRigidbodyState(body, state);
    Vector3f position(state[0], state[1], state[2]);
    Quaternionf rotation(state[3], state[4], state[5], state[6]);
    Vector3f velocity(state[7], state[8], state[9]);
    Vector3f angular(state[10], state[11], state[12]);
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(velocity, kPositionTolerance);
    packer.Serialize(angular, kPositionTolerance);
    if (!packer.IsReading() || !packer.IsOK())
        return;
    const float read[kRigidbodyStateFloats] = {position.x, position.y, position.z, rotation.x, rotation.y,
                                               rotation.z, rotation.w, velocity.x, velocity.y, velocity.z,
                                               angular.x,  angular.y,  angular.z};
    physics->SetRigidbodyState(body, read);
}

// The state count is the receiver's own: nothing about it travels.
void SerializeAnimation(Component& component, StatePacker& packer)
{
    AnimationStateSyncProvider* provider = GetAnimationStateSyncProvider();
    if (provider == nullptr)
        return;
    // Animation derives from Component alone through Behaviour: the same object under its own type.
    Animation& animation = reinterpret_cast<Animation&>(component);
    const int32_t count = provider->GetStateCount(animation);
    if (count <= 0)
        return;
    ScratchSyncRecords scratch(count);
    AnimationStateSyncRecord* records = scratch.Get();
    if (!packer.IsReading())
        provider->ReadStates(animation, records, count);
    for (int32_t i = 0; i < count; ++i) {
        bool enabled = records[i].enabled != 0;
        packer.Serialize(enabled);
        packer.Serialize(records[i].time, kAnimationTolerance);
        packer.Serialize(records[i].weight, kAnimationTolerance);
        records[i].enabled = enabled ? 1 : 0;
    }
    if (packer.IsReading() && packer.IsOK())
        provider->WriteStates(animation, records, count);
}
} // namespace

void SetScriptStateSerializer(ScriptStateSerializer serializer)
{
    g_ScriptStateSerializer = serializer;
}

ScratchSyncRecords::ScratchSyncRecords(int32_t count) : m_Heap(kMemTempAlloc)
{
    const size_t n = static_cast<size_t>(count > 0 ? count : 0);
    if (n * sizeof(AnimationStateSyncRecord) + 15 < kStackBytes)
        m_Data = m_Stack;
    else {
        m_Heap.resize_uninitialized(n);
        m_Data = m_Heap.data();
    }
    for (size_t i = 0; i < n; ++i)
        m_Data[i] = AnimationStateSyncRecord{0, 0.0f, 0.0f};
}

// ---- the list ----

NetworkViewList::NetworkViewList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

NetworkViewList::~NetworkViewList()
{
    Clear();
    m_Head.previous = nullptr;
    m_Head.next = nullptr;
}

void NetworkViewList::Insert(BehaviourListNode& node)
{
    if (&node == &m_Head)
        return;
    node.InsertBefore(m_Head);
}

void NetworkViewList::Clear()
{
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
}

void NetworkViewList::ForEach(const std::function<void(NetworkView&)>& visit) const
{
    const BehaviourListNode* node = m_Head.next;
    while (node != &m_Head) {
        const BehaviourListNode* next = node->next;
        visit(*static_cast<NetworkView*>(node->owner));
        node = next;
    }
}

NetworkView* NetworkViewList::Find(const std::function<bool(const NetworkView&)>& match) const
{
    for (const BehaviourListNode* node = m_Head.next; node != &m_Head; node = node->next)
        if (match(*static_cast<const NetworkView*>(node->owner)))
            return static_cast<NetworkView*>(node->owner);
    return nullptr;
}

// ---- class, storage and lifetime ----

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NetworkView)

void NetworkView::RegisterClass()
{
    RegisterDerivedClass<NetworkView, Behaviour>("NetworkView", false);
    InstallScriptRPCNameHook();
}

void RegisterNetworkViewClassCallbacks()
{
    RegisterClassCallbacks(NetworkView::kClassID, &NetworkView::RegisterClass, nullptr, nullptr, nullptr);
}

NetworkView::NetworkView(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this), m_AllNode(this)
{
}

NetworkView::~NetworkView()
{
    m_Node.Unlink();
    m_AllNode.Unlink();
}

void NetworkView::Reset()
{
    Behaviour::Reset();
    m_StateSynchronization = kReliableDeltaCompressed;
    Component* observed = m_Observed;
    if (observed == nullptr && GetGameObjectPtr() != nullptr)
        m_Observed = GetGameObjectPtr()->QueryTransform();
}

NetworkManager* NetworkView::Manager() const
{
    // The manager unlinks every view when it goes: while linked, the one it joined is alive.
    return m_AllNode.IsLinked() && m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
}

void NetworkView::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    manager->AddToAllViews(*this);
    m_Manager = manager;
    if ((mode & 1) != 0 && m_ViewID.m_Type == NetworkViewID::kSceneID)
        m_ViewID.m_LevelPrefix = static_cast<uint32_t>(manager->GetLevelPrefix());
}

void NetworkView::PrepareForDeletion()
{
    m_Node.Unlink();
    m_AllNode.Unlink();
    Behaviour::PrepareForDeletion();
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    if (m_ViewID.m_Type == NetworkViewID::kSceneID)
        m_ViewID = manager->ValidateSceneViewID(*this, m_ViewID);
    if (m_StateSynchronization != kSyncOff)
        manager->AddToSynchronisedViews(*this);
    else
        manager->AddToUnsynchronisedViews(*this);
}

void NetworkView::RemoveFromManager()
{
    m_Node.Unlink();
}

// ---- settings, scope and ownership ----

void NetworkView::SetGroup(int32_t group)
{
    if (static_cast<uint32_t>(group) > 31) {
        ReportMessage("Groups must be between 0 and 31.", 0, "", 0, kReportError, GetInstanceID());
        return;
    }
    m_Group = group;
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = Manager();
    if (manager != nullptr) {
        manager->NetworkLog("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                            viewID.ToString().c_str());
        if (manager->IsViewIDMine(viewID))
            m_OwnerAddress = manager->GetPeer().GetInternalID();
        else if (manager->IsServer())
            m_OwnerAddress = manager->GetPlayerAddress(manager->GetViewIDOwner(viewID));
        else
            m_OwnerAddress = UNASSIGNED_SYSTEM_ADDRESS;
        m_Scope.resize(manager->GetUsedScopeIndexCount(), true);
    }
    m_ViewID = viewID;
}

bool NetworkView::SetScope(int playerID, bool inScope)
{
    NetworkManager* manager = Manager();
    if (manager != nullptr)
        for (const ConnectedPlayer& player : manager->GetPlayerList())
            if (player.playerID == playerID && player.scopeIndex != -1) {
                SetScopeSlot(player.scopeIndex, inScope);
                return true;
            }
    ReportMessage(("Player index " + std::to_string(playerID) + " not found when setting scope in network view " +
                   m_ViewID.ToString())
                      .c_str(),
                  0, "", 0, kReportError, GetInstanceID());
    return false;
}

void NetworkView::SetScopeSlot(int32_t index, bool inScope)
{
    if (index < 0)
        return;
    NetworkManager* manager = Manager();
    const bool within = static_cast<size_t>(index) < m_Scope.size();
    SetBit(m_Scope, static_cast<size_t>(index), inScope);
    if (manager != nullptr)
        manager->NetworkInfo(within ? "Scope index %d is now %s scope for %s"
                                    : "New scope index %d is now %s scope for %s",
                             index, InText(inScope), m_ViewID.ToString().c_str());
}

void NetworkView::SetInitialStateSent(int32_t index, bool sent)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) < m_InitialStateSent.size()) {
        m_InitialStateSent[static_cast<size_t>(index)] = sent;
        if (NetworkManager* manager = Manager())
            manager->NetworkInfo("Initial state being sent to index %d", index);
    } else if (sent)
        SetBit(m_InitialStateSent, static_cast<size_t>(index), true);
}

bool NetworkView::IsInScope(int32_t index) const
{
    return index < 0 || static_cast<size_t>(index) >= m_Scope.size() || m_Scope[static_cast<size_t>(index)];
}

bool NetworkView::WasInitialStateSent(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_InitialStateSent.size() &&
           m_InitialStateSent[static_cast<size_t>(index)];
}

void NetworkView::ClearOwnerState()
{
    m_InitialStateSent.clear();
    m_InitialStateSent.shrink_to_fit();
    m_OwnerAddress = UNASSIGNED_SYSTEM_ADDRESS;
}

// ---- sending ----

bool NetworkView::SerializeObserved(StatePacker& packer, const NetworkMessageInfo& info)
{
    Object* observed = m_Observed;
    if (observed == nullptr)
        return false;
    Component& component = static_cast<Component&>(*observed);
    if (IsDerivedFrom(component, kRigidbodyClassID))
        SerializeRigidbody(component, packer);
    else if (IsDerivedFrom(component, Transform::kClassID))
        SerializeTransform(static_cast<Transform&>(component), packer);
    else if (IsDerivedFrom(component, kAnimationClassID))
        SerializeAnimation(component, packer);
    else if (IsDerivedFrom(component, kMonoBehaviourClassID)) {
        if (g_ScriptStateSerializer != nullptr)
            g_ScriptStateSerializer(component, packer, info);
    } else
        return false;
    return true;
}

bool NetworkView::PackState(BitStream& stream, uint8_t messageID, const std::vector<uint8_t>* reference,
                            std::vector<uint8_t>* output, bool& changed)
{
    NetworkManager& manager = *Manager();
    stream.Reset();
    stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(manager.GetTime() * 1000.0));
    stream.Write(messageID);
    m_ViewID.Write(stream);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    Object* observed = m_Observed;
    if (observed == nullptr)
        return false;
    bool supported = true;
    {
        std::optional<StatePacker> packer;
        if (output != nullptr)
            packer.emplace(stream, false, output, reference ? reference->data() : nullptr,
                           reference ? reference->size() : 0);
        else
            packer.emplace(stream, false);
        supported = SerializeObserved(*packer, info);
        changed = packer->HasChanged();
    }
    if (!supported) {
        const std::string text = "Network View synchronization of  " + std::string(GetClassName(*observed)) +
                                 " is not supported. Pack the state manually from a script.";
        ReportMessage(text.c_str(), 0, "", 0, kReportError, GetInstanceID());
        return false;
    }
    return true;
}

void NetworkView::SendTo(const std::vector<SystemAddress>& recipients, const BitStream& message,
                         PacketReliability reliability, bool initial)
{
    RakPeerInterface& peer = Manager()->GetPeer();
    for (const SystemAddress& recipient : recipients)
        if (!peer.Send(&message, HIGH_PRIORITY, reliability, 0, recipient, false))
            Manager()->NetworkError(initial ? "Failed to send initial update" : "Failed to send state update");
}

void NetworkView::SendState(const SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Nothing below changes the player list; the scratch lists and stream are reused from view to view (main thread
    // only), as a tick sends every view in turn.
    const std::vector<ConnectedPlayer>& players = manager->GetPlayerList();
    static std::vector<SystemAddress> updates;
    static std::vector<SystemAddress> initials;
    updates.clear();
    initials.clear();
    const bool client = manager->IsClient();
    for (const ConnectedPlayer& player : players) {
        const bool addressed = broadcast ? player.address != address : player.address == address;
        if (!client && !(addressed && manager->MaySendTo(player.address, m_Group)))
            continue;
        const int32_t s = player.scopeIndex;
        if (s < 0)
            continue;
        if (static_cast<size_t>(s) >= m_Scope.size()) {
            // A player beyond the bits is in scope by default.
            m_Scope.resize(static_cast<size_t>(s) + 1, true);
            manager->NetworkInfo("New scope index %d is now %s scope for %s", s, "in", m_ViewID.ToString().c_str());
        } else if (!m_Scope[static_cast<size_t>(s)])
            continue;
        if (WasInitialStateSent(s))
            updates.push_back(player.address);
        else {
            initials.push_back(player.address);
            SetInitialStateSent(s, true);
        }
    }
    const bool deltas = m_StateSynchronization == kReliableDeltaCompressed;
    static BitStream message;
    if (!updates.empty()) {
        std::vector<uint8_t> output;
        bool changed = false;
        if (PackState(message, NET_STATE_CHANGE, deltas ? &m_LastSentState : nullptr, deltas ? &output : nullptr,
                      changed) &&
            changed) {
            SendTo(updates, message, deltas ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED, false);
            if (manager->GetDebugLevel() >= 2)
                manager->NetworkLog("Sending generic state update, broadcast %s, view ID '%s'\n",
                                    broadcast ? "on" : "off", m_ViewID.ToString().c_str());
            if (deltas)
                m_LastSentState.swap(output);
        }
    }
    if (!initials.empty()) {
        std::vector<uint8_t> output;
        bool changed = false;
        if (PackState(message, NET_STATE_FULL, nullptr, deltas ? &output : nullptr, changed)) {
            SendTo(initials, message, RELIABLE_ORDERED, true);
            if (manager->GetDebugLevel() >= 2)
                manager->NetworkLog("Sending generic initial state update, broadcast %s, view ID '%s'\n",
                                    broadcast ? "on" : "off", m_ViewID.ToString().c_str());
            if (deltas)
                m_LastSentState.swap(output);
        }
    }
}

// ---- receiving ----

void NetworkView::ReceiveState(BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = Manager();
    const bool deltas = m_StateSynchronization == kReliableDeltaCompressed;
    if (messageID == NET_STATE_FULL) {
        m_InitialStateReceived = true;
        m_LastReceivedState.clear();
    } else if (deltas && !m_InitialStateReceived) {
        const std::string text = "Received state update for view ID " + m_ViewID.ToString() +
                                 " but no initial state has ever been sent. Ignoring message.\n";
        ReportMessage(text.c_str(), 0, "", 0, kReportError, GetInstanceID());
        return;
    }
    std::vector<uint8_t> output;
    output.reserve(m_LastReceivedState.size());
    {
        std::optional<StatePacker> packer;
        if (deltas)
            packer.emplace(stream, true, &output, m_LastReceivedState.data(), m_LastReceivedState.size());
        else
            packer.emplace(stream, true);
        Object* observed = m_Observed;
        if (observed == nullptr)
            ReportMessage("Receiving state for an object whose network view exists but the observed object no longer "
                          "exists",
                          0, "", 0, kReportLog, GetInstanceID());
        else if (!SerializeObserved(*packer, info))
            ReportMessage("Network View synchronization error. Received packet but the observed class is not "
                          "supported as a synchronization type",
                          0, "", 0, kReportError, GetInstanceID());
    }
    // The text is made only when the level prints it: a tick receives every view in turn.
    if (manager != nullptr && manager->GetDebugLevel() >= 2)
        manager->NetworkLog("Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    if (deltas)
        m_LastReceivedState.swap(output);
}
